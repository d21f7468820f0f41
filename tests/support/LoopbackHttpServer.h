#pragma once
// A small HTTP server for tests, on 127.0.0.1 and an ephemeral port. It records
// every request's raw bytes (request line, headers, body) and plays back scripted
// answers, one connection per request. In the silent mode it accepts connections
// and never reads or answers them, as a hung peer would.

#include "platform/fd.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace nvtest {

class LoopbackHttpServer {
 public:
  enum class Mode { Answer, Silent };

  // answers[i] answers the i-th request; the last one answers every later one.
  explicit LoopbackHttpServer(std::vector<std::string> answers, Mode mode = Mode::Answer)
      : answers_(std::move(answers)), mode_(mode) {
    listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_ < 0) throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listen_, 16) != 0 ||
        getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length) != 0 || pipe2(wake_, O_CLOEXEC) != 0) {
      close(listen_);
      throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Run(); });
  }

  ~LoopbackHttpServer() {
    const char stop = 1;
    (void)!write(wake_[1], &stop, 1);
    thread_.join();
    for (int fd : held_) close(fd);
    close(listen_);
    close(wake_[0]);
    close(wake_[1]);
  }

  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  int port() const { return port_; }
  std::string HostPort() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string Url(const std::string& path) const { return "http://" + HostPort() + path; }

  std::vector<std::string> Requests() const {
    std::lock_guard<std::mutex> hold(lock_);
    return requests_;
  }
  int Connections() const { return connections_.load(); }

  // A whole answer; the connection is closed after it.
  static std::string Answer(int status, const std::string& body, const std::string& extraHeaders = "") {
    return "HTTP/1.1 " + std::to_string(status) + " Status\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
  }

  // The request's header block (up to the blank line) and its body.
  static std::string HeadOf(const std::string& request) { return request.substr(0, request.find("\r\n\r\n") + 4); }
  static std::string BodyOf(const std::string& request) {
    const std::size_t end = request.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : request.substr(end + 4);
  }

 private:
  // Waits for `fd` to be readable; false on stop or after the wait limit.
  bool WaitReadable(int fd, int ms) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    return poll(fds, 2, ms) > 0 && (fds[1].revents & POLLIN) == 0 && (fds[0].revents & (POLLIN | POLLHUP)) != 0;
  }

  static std::size_t ContentLength(const std::string& head) {
    std::string lower = head;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const std::size_t at = lower.find("\r\ncontent-length:");
    return at == std::string::npos ? 0 : std::strtoull(lower.c_str() + at + 17, nullptr, 10);
  }

  std::string ReadRequest(int fd) {
    std::string request;
    char buffer[65536];
    std::size_t wanted = std::string::npos;
    while (wanted == std::string::npos || request.size() < wanted) {
      if (!WaitReadable(fd, 5000)) break;
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, static_cast<std::size_t>(n));
      const std::size_t end = request.find("\r\n\r\n");
      if (wanted == std::string::npos && end != std::string::npos) wanted = end + 4 + ContentLength(request.substr(0, end + 2));
    }
    return request;
  }

  void Run() {
    for (;;) {
      if (!WaitReadable(listen_, -1)) return;
      const int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      ++connections_;
      if (mode_ == Mode::Silent) {
        held_.push_back(fd);
        continue;
      }
      const std::string request = ReadRequest(fd);
      std::size_t index;
      {
        std::lock_guard<std::mutex> hold(lock_);
        requests_.push_back(request);
        index = requests_.size() - 1;
      }
      const std::string& answer = answers_.empty() ? empty_ : answers_[std::min(index, answers_.size() - 1)];
      nvplatform::WriteAll(fd, answer.data(), answer.size());
      shutdown(fd, SHUT_WR);
      close(fd);
    }
  }

  const std::vector<std::string> answers_;
  const std::string empty_;
  const Mode mode_;
  int listen_ = -1;
  int wake_[2] = {-1, -1};
  int port_ = 0;
  std::vector<int> held_;
  mutable std::mutex lock_;
  std::vector<std::string> requests_;
  std::atomic<int> connections_{0};
  std::thread thread_;
};

}  // namespace nvtest

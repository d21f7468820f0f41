#pragma once
// A POSIX file descriptor that closes with its owner, and the one pair of
// whole-buffer reads and writes that sockets and files share.

#include <cerrno>
#include <cstddef>

#include <sys/socket.h>
#include <unistd.h>

namespace nvplatform {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads exactly `size` bytes, again after interruptions; false at an end or an
// error before that.
inline bool ReadAll(int fd, void* buffer, std::size_t size) {
  auto* at = static_cast<char*>(buffer);
  while (size != 0) {
    ssize_t n = read(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Writes all `size` bytes, again after interruptions; false when the peer or the
// file takes no more. A peer that hung up is an error, never a SIGPIPE.
inline bool WriteAll(int fd, const void* data, std::size_t size) {
  const auto* at = static_cast<const char*>(data);
  bool socket = true;
  while (size != 0) {
    ssize_t n = socket ? send(fd, at, size, MSG_NOSIGNAL) : write(fd, at, size);
    if (n < 0 && errno == ENOTSOCK && socket) {
      socket = false;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace nvplatform

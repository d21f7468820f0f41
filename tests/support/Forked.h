#pragma once
// A function run in a forked copy of the test process that tells the test, line
// by line, what happens to it, and can be told to go on: tests of several
// processes meeting at one point then follow events, not clocks.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

namespace nvtest {

// The child's side: its two pipe ends.
class ForkedLink {
 public:
  ForkedLink(int in, int out) : in_(in), out_(out) {}
  // Sends one line to the test.
  void Say(const std::string& line) const {
    const std::string text = line + "\n";
    for (std::size_t done = 0; done < text.size();) {
      ssize_t put = ::write(out_, text.data() + done, text.size() - done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return;
      done += static_cast<std::size_t>(put);
    }
  }
  // Waits until the test says go on (or is gone).
  void Hear() const {
    char byte;
    while (::read(in_, &byte, 1) < 0 && errno == EINTR) {
    }
  }

 private:
  int in_;
  int out_;
};

class Forked {
 public:
  // Runs `body` in a child that ends when it returns; the child's gtest
  // expectations are not reported, so the body says what it found.
  explicit Forked(const std::function<void(const ForkedLink&)>& body) {
    int down[2], up[2];
    if (::pipe(down) != 0) return;
    if (::pipe(up) != 0) {
      ::close(down[0]);
      ::close(down[1]);
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(down[1]);
      ::close(up[0]);
      body(ForkedLink(down[0], up[1]));
      ::_exit(0);
    }
    ::close(down[0]);
    ::close(up[1]);
    if (pid_ < 0) {
      ::close(down[1]);
      ::close(up[0]);
      return;
    }
    toChild_ = down[1];
    fromChild_ = up[0];
  }
  ~Forked() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
    Close(toChild_);
    Close(fromChild_);
  }
  Forked(const Forked&) = delete;
  Forked& operator=(const Forked&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // The child's next line; "" once it has ended without another.
  std::string NextLine() {
    std::string line;
    char byte;
    for (;;) {
      ssize_t got = fromChild_ < 0 ? 0 : ::read(fromChild_, &byte, 1);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0 || byte == '\n') return line;
      line += byte;
    }
  }
  // Lets a child waiting in Hear() go on.
  void Go() {
    char byte = 'g';
    while (toChild_ >= 0 && ::write(toChild_, &byte, 1) < 0 && errno == EINTR) {
    }
  }
  // Waits for the child's end: its exit code, or -1 when a signal ended it.
  int Wait() {
    if (pid_ <= 0) return -1;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  static void Close(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  pid_t pid_ = -1;
  int toChild_ = -1;
  int fromChild_ = -1;
};

}  // namespace nvtest

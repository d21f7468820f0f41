// A server's accept loop, served in this process: what it does with a
// connection it cannot take (descriptors or memory ran out, or a passing
// error), and that it serves again afterwards. The loop's steps are watched
// through the test hook, so a loop that goes round without end shows as a count,
// never as time.

#include <gtest/gtest.h>

#include "platform/activation.h"
#include "platform/remote.h"
#include "platform/testhooks.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using nvhooks::AcceptStep;

constexpr CLSID kClsid{0x3F6E2A41, 0x7C5B, 0x4E1D, {0x9A, 0x8B, 0x21, 0x43, 0x65, 0x87, 0xA9, 0xCB}};
// Registered nowhere: the server answers E_NOINTERFACE, so an answered
// connection is a served one.
constexpr IID kUnknownIid{0x5D0C7B12, 0x1E2F, 0x4A3B, {0x8C, 0x9D, 0x0E, 0x1F, 0x20, 0x31, 0x42, 0x53}};

// More accepts than this for the connections of one case: the loop goes round
// on a connection it does not take.
constexpr int kSpinning = 1000;

class CNothingFactory : public IClassFactory {
 public:
  static std::span<const InterfaceEntry> Interfaces() {
    static constexpr InterfaceEntry table[] = {Entry<CNothingFactory, IClassFactory>(IID_IClassFactory)};
    return table;
  }
  HRESULT CreateInstance(IUnknown*, REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

// The class served in this process while it lives.
class CListening {
 public:
  CListening() {
    factory_ = ComObject<CNothingFactory>::Create();
    registered_ = CoRegisterClassObject(kClsid, factory_, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie_);
  }
  ~CListening() {
    if (SUCCEEDED(registered_)) CoRevokeClassObject(cookie_);
    factory_->Release();
  }
  CListening(const CListening&) = delete;
  CListening& operator=(const CListening&) = delete;
  HRESULT registered() const { return registered_; }

 private:
  CNothingFactory* factory_ = nullptr;
  DWORD cookie_ = 0;
  HRESULT registered_ = E_FAIL;
};

// The loop's steps in order; the accepts of each step fail with the errors
// queued for it.
class CSteps {
 public:
  CSteps() {
    nvhooks::Set(nvhooks::AcceptSteps{[this](AcceptStep step) { return Tell(step); }});
  }
  ~CSteps() { nvhooks::Set(nvhooks::AcceptSteps{}); }
  CSteps(const CSteps&) = delete;
  CSteps& operator=(const CSteps&) = delete;

  void Fail(AcceptStep step, int error, int count) {
    std::lock_guard<std::mutex> hold(lock_);
    for (int i = 0; i < count; ++i) (step == AcceptStep::kTake ? takeErrors_ : shedErrors_).push_back(error);
  }
  std::vector<AcceptStep> Seen() const {
    std::lock_guard<std::mutex> hold(lock_);
    return seen_;
  }
  int Count(AcceptStep step) const {
    std::lock_guard<std::mutex> hold(lock_);
    return static_cast<int>(std::count(seen_.begin(), seen_.end(), step));
  }
  // Forgets the steps seen and the failures still queued.
  void Clear() {
    std::lock_guard<std::mutex> hold(lock_);
    seen_.clear();
    takeErrors_.clear();
    shedErrors_.clear();
  }

 private:
  int Tell(AcceptStep step) {
    std::lock_guard<std::mutex> hold(lock_);
    // Only the first steps are kept: a loop that spins must not fill memory.
    if (seen_.size() <= kSpinning) seen_.push_back(step);
    std::vector<int>* errors = step == AcceptStep::kTake ? &takeErrors_ : step == AcceptStep::kShed ? &shedErrors_ : nullptr;
    if (errors == nullptr || errors->empty()) return 0;
    const int error = errors->front();
    errors->erase(errors->begin());
    return error;
  }

  mutable std::mutex lock_;
  std::vector<AcceptStep> seen_;
  std::vector<int> takeErrors_;
  std::vector<int> shedErrors_;
};

int NewSocket() { return socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0); }

bool ConnectTo(int fd) {
  const std::string path = nvremote::LocalServerSocketPath(kClsid);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

enum class Outcome {
  kServed,    // answered as the server answers this request
  kClosed,    // closed unanswered
  kSpinning,  // neither, while the loop went round on it
};

const char* Name(Outcome outcome) {
  switch (outcome) {
    case Outcome::kServed: return "served";
    case Outcome::kClosed: return "closed";
    case Outcome::kSpinning: return "spinning";
  }
  return "?";
}

// Asks on connected `fd` for an object and waits for what the server does.
Outcome Request(int fd, const CSteps& steps) {
  nvremote::CFrameWriter w;
  w.U8(1).U32(kUnknownIid.Data1).U16(kUnknownIid.Data2).U16(kUnknownIid.Data3).Raw(kUnknownIid.Data4, 8);
  // A connection closed already refuses the request; what it reads tells.
  (void)nvremote::SendFrame(fd, w.bytes);
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, 10) > 0) break;
    if (steps.Count(AcceptStep::kTake) > kSpinning) return Outcome::kSpinning;
  }
  std::string answer;
  if (!nvremote::ReceiveFrame(fd, answer, 64)) return Outcome::kClosed;
  nvremote::CFrameReader r(answer);
  std::uint32_t hr = 0;
  EXPECT_TRUE(r.U32(hr) && r.Done());
  EXPECT_EQ(static_cast<HRESULT>(hr), E_NOINTERFACE);
  return Outcome::kServed;
}

Outcome ConnectAndRequest(const CSteps& steps) {
  const int fd = NewSocket();
  EXPECT_GE(fd, 0);
  if (fd < 0) return Outcome::kClosed;
  EXPECT_TRUE(ConnectTo(fd));
  const Outcome outcome = Request(fd, steps);
  close(fd);
  return outcome;
}

// Every descriptor of this process taken, below a soft limit lowered to a size
// that is quick to fill; all given back and the limit restored when it goes.
class CDescriptorsUsedUp {
 public:
  CDescriptorsUsedUp() {
    if (getrlimit(RLIMIT_NOFILE, &saved_) != 0) return;
    rlimit lowered = saved_;
    lowered.rlim_cur = std::min<rlim_t>(saved_.rlim_cur, 4096);
    if (setrlimit(RLIMIT_NOFILE, &lowered) != 0) return;
    lowered_ = true;
    const int first = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (first < 0) return;
    held_.push_back(first);
    for (;;) {
      const int fd = fcntl(first, F_DUPFD_CLOEXEC, 0);
      if (fd < 0) {
        full_ = errno == EMFILE;
        return;
      }
      held_.push_back(fd);
    }
  }
  ~CDescriptorsUsedUp() {
    for (int fd : held_) close(fd);
    if (lowered_) setrlimit(RLIMIT_NOFILE, &saved_);
  }
  CDescriptorsUsedUp(const CDescriptorsUsedUp&) = delete;
  CDescriptorsUsedUp& operator=(const CDescriptorsUsedUp&) = delete;
  bool full() const { return full_; }

 private:
  rlimit saved_{};
  bool lowered_ = false;
  bool full_ = false;
  std::vector<int> held_;
};

}  // namespace

namespace nvhooks {
void PrintTo(AcceptStep step, std::ostream* out) {
  *out << (step == AcceptStep::kTake ? "take" : step == AcceptStep::kShed ? "shed" : "pause");
}
}  // namespace nvhooks

TEST(AcceptLoop, OutOfDescriptorsItShedsWhatWaitsAndServesOnceTheyAreBack) {
  CListening server;
  ASSERT_EQ(server.registered(), S_OK);
  CSteps steps;
  // No connection before: one that ended would give its descriptor back when
  // the loop next wakes. The clients' own descriptors are taken first, so the
  // server is the one short.
  int clients[2] = {NewSocket(), NewSocket()};
  ASSERT_GE(clients[0], 0);
  ASSERT_GE(clients[1], 0);
  Outcome outcomes[2] = {Outcome::kServed, Outcome::kServed};
  int connected = 0;
  {
    // Nothing is reported while they are used up: a report may need one.
    CDescriptorsUsedUp used;
    ASSERT_TRUE(used.full());
    for (int i = 0; i < 2; ++i) {
      if (!ConnectTo(clients[i])) break;
      ++connected;
      outcomes[i] = Request(clients[i], steps);
    }
  }
  for (int fd : clients) close(fd);
  ASSERT_EQ(connected, 2);
  // Closed at once rather than left waiting, and not tried again and again.
  for (Outcome outcome : outcomes) EXPECT_STREQ(Name(outcome), "closed");
  EXPECT_EQ(steps.Seen(),
            (std::vector<AcceptStep>{AcceptStep::kTake, AcceptStep::kShed, AcceptStep::kTake, AcceptStep::kShed}));
  steps.Clear();
  EXPECT_STREQ(Name(ConnectAndRequest(steps)), "served");
  EXPECT_EQ(steps.Seen(), std::vector<AcceptStep>{AcceptStep::kTake});
}

TEST(AcceptLoop, WhatAFailedAcceptLeadsTo) {
  using enum AcceptStep;
  struct Case {
    const char* what;
    int error;  // of the accepts that fail
    int takesFailing;
    int shedsFailing;
    Outcome outcome;
    std::vector<AcceptStep> steps;
  };
  const Case cases[] = {
      {"nothing fails", 0, 0, 0, Outcome::kServed, {kTake}},
      // Only shed, the connection stops waiting; its client may try again.
      {"out of descriptors", EMFILE, 1, 0, Outcome::kClosed, {kTake, kShed}},
      {"the system out of descriptors", ENFILE, 1, 0, Outcome::kClosed, {kTake, kShed}},
      {"out of buffers", ENOBUFS, 1, 0, Outcome::kClosed, {kTake, kShed}},
      {"out of memory", ENOMEM, 1, 0, Outcome::kClosed, {kTake, kShed}},
      // Not even shed: the loop pauses before it looks again.
      {"out of descriptors even to shed", EMFILE, 2, 1, Outcome::kClosed, {kTake, kShed, kPause, kTake, kShed}},
      {"out of memory even to shed", ENOMEM, 3, 2, Outcome::kClosed,
       {kTake, kShed, kPause, kTake, kShed, kPause, kTake, kShed}},
      // Passing errors are tried again at once.
      {"connection aborted", ECONNABORTED, 1, 0, Outcome::kServed, {kTake, kTake}},
      {"interrupted", EINTR, 2, 0, Outcome::kServed, {kTake, kTake, kTake}},
      {"nothing waits after all", EAGAIN, 1, 0, Outcome::kServed, {kTake, kTake}},
      {"a network error", EPROTO, 1, 0, Outcome::kServed, {kTake, kTake}},
  };
  CListening server;
  ASSERT_EQ(server.registered(), S_OK);
  CSteps steps;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    steps.Clear();
    steps.Fail(kTake, c.error, c.takesFailing);
    steps.Fail(kShed, c.error, c.shedsFailing);
    EXPECT_STREQ(Name(ConnectAndRequest(steps)), Name(c.outcome));
    EXPECT_EQ(steps.Seen(), c.steps);
    // And the next one is served.
    steps.Clear();
    EXPECT_STREQ(Name(ConnectAndRequest(steps)), "served");
    EXPECT_EQ(steps.Seen(), std::vector<AcceptStep>{kTake});
  }
}

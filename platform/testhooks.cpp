// The switches' storage lives in the platform library, so the test program and
// every module it loads see one value.
#include "platform/testhooks.h"

#include <cstdlib>
#include <mutex>

namespace nvhooks {

namespace detail {
// Static storage starts at zero, so no call fails until a test sets a count.
std::atomic<int> g_failNext[kFailingCount];
}

namespace {
// Until set in process, the program's environment decides.
constexpr DWORD kReadPauseUnset = ~DWORD{0};
std::atomic<DWORD> g_readPause{kReadPauseUnset};

// The switches a plain atomic cannot hold.
std::mutex g_lock;
HttpTimeouts g_httpTimeouts = kDefaultHttpTimeouts;
std::function<LONG(const char* path)> g_registryDelete;
std::function<DWORD(FileChange what)> g_fileChanges;
std::function<void()> g_readPauseRanOut;
// Every file write asks: the lock is taken only while a question is set.
std::atomic<bool> g_fileChangesSet{false};
std::function<void(const char* path)> g_lockWaits;
std::function<int(AcceptStep step)> g_acceptSteps;

// One overload for each alternative of Hook: std::visit does not compile if one is missing. Those
// taking a non-const reference move the function out of the variant.
struct Setter {
  void operator()(const FailNext& fail) const {
    // A new count replaces what is left of the old one: setting 2 while 3 are pending leaves 2.
    detail::g_failNext[fail.what].store(fail.count < 0 ? 0 : fail.count, std::memory_order_relaxed);
  }
  void operator()(ReadPause& pause) const {
    std::lock_guard<std::mutex> hold(g_lock);
    g_readPause = pause.ms;
    g_readPauseRanOut = std::move(pause.ranOut);
  }
  void operator()(const HttpTimeouts& timeouts) const {
    std::lock_guard<std::mutex> hold(g_lock);
    g_httpTimeouts = timeouts;
  }
  void operator()(RegistryDelete& hook) const {
    std::lock_guard<std::mutex> hold(g_lock);
    g_registryDelete = std::move(hook.ask);
  }
  void operator()(FileChanges& hook) const {
    std::lock_guard<std::mutex> hold(g_lock);
    // Taken before the move below, which leaves hook.ask in an unspecified state.
    g_fileChangesSet = static_cast<bool>(hook.ask);
    g_fileChanges = std::move(hook.ask);
  }
  void operator()(LockWaits& hook) const {
    std::lock_guard<std::mutex> hold(g_lock);
    g_lockWaits = std::move(hook.tell);
  }
  void operator()(AcceptSteps& hook) const {
    std::lock_guard<std::mutex> hold(g_lock);
    g_acceptSteps = std::move(hook.tell);
  }
};
}  // namespace

// The hook arrives by value, so the setters empty this copy and not the caller's.
void Set(Hook hook) { std::visit(Setter{}, hook); }

unsigned long Read(const EnvSwitch& env) {
  const char* text = std::getenv(env.name);
  if (text != nullptr && *text != 0) {
    char* end = nullptr;
    unsigned long value = std::strtoul(text, &end, 10);
    // The whole text must be the number: "20x" stops at the x and gives the everyday value. So
    // does a number out of range, such as "5" for kServerIdleMs, whose minimum is 10.
    if (*end == 0 && value >= env.min && value <= env.max) return value;
  }
  return env.everyday;
}

DWORD ReadPauseMs() {
  const DWORD set = g_readPause.load();
  if (set != kReadPauseUnset) return set;
  // Read at the first call that finds no value set; later changes to the variable go unseen, while
  // a value given through Set() still wins above.
  static const DWORD fromEnvironment = static_cast<DWORD>(Read(kReadPauseMs));
  return fromEnvironment;
}

void ReadPauseRanOut() {
  std::function<void()> tell;
  {
    // Copied under the lock but called after it is released: the hook may then call Set() itself,
    // which would otherwise deadlock, and a slow hook holds up no other thread.
    std::lock_guard<std::mutex> hold(g_lock);
    tell = g_readPauseRanOut;
  }
  if (tell) tell();
}

HttpTimeouts CurrentHttpTimeouts() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_httpTimeouts;
}

std::function<LONG(const char* path)> RegistryDeleteAsk() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_registryDelete;
}

DWORD AskFileChange(FileChange what) {
  if (!g_fileChangesSet.load(std::memory_order_relaxed)) return 0;
  std::function<DWORD(FileChange)> ask;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    ask = g_fileChanges;
  }
  // The flag may have been seen just before another thread cleared the question, so the copy can
  // be empty; the change then goes ahead.
  return ask ? ask(what) : 0;
}

void TellLockWait(const char* path) {
  std::function<void(const char*)> tell;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    tell = g_lockWaits;
  }
  if (tell) tell(path);
}

int TellAcceptStep(AcceptStep step) {
  std::function<int(AcceptStep)> tell;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    tell = g_acceptSteps;
  }
  return tell ? tell(step) : 0;
}

}  // namespace nvhooks

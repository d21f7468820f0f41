// Every switch by which a test changes what the production code does, in one
// place, so a reader sees each seam and its everyday value together. Those that
// act in the test's own process sit behind the one setter Set(); those that must
// reach the programs a test starts are environment variables, read through
// Read(). Production code only reads them.
//
// Not switches, and so not here: the machine's own environment (NOLVEX_PLATFORM_ROOT,
// XDG_RUNTIME_DIR, NOLVEX_OFFLINE: see the README), objects that take their
// outside world as members (the uploader's clock, the version check's fetch),
// and the stand-in browser's menu and dialog hooks, which stand for the user.
#pragma once

#include <atomic>
#include <functional>
#include <variant>

#include "platform/sync.h"
#include "platform/types.h"

namespace nvhooks {

// --- In the test's process ---------------------------------------------------

// The next `count` calls of one kind fail; 0 ends the failures.
enum Failing {
  kTaskAllocation,  // CoTaskMemAlloc/Realloc return null
  kStreamSeek,      // seeks of memory streams fail (browser side)
  kSessionRequest,  // the browser session's requests fail with E_FAIL
  kFailingCount
};
struct FailNext {
  Failing what;
  int count;
};

// How long INolvex::Read waits, when nothing is ready and the engine is busy,
// for output or for the engine to ask for input; until set, the value of
// kReadPauseMs below. `ranOut` is told of each wait that lasted the whole pause.
struct ReadPause {
  DWORD ms;
  std::function<void()> ranOut = {};
};

// The time-outs of every HTTP call that starts afterwards, on any thread.
struct HttpTimeouts {
  long connectMs;
  long stallSeconds;  // 0: no stall check
  long fetchTotalMs;
  long postTotalMs;
};
constexpr HttpTimeouts kDefaultHttpTimeouts{15000, 30, 30000, 300000};

// Asked before a registry key is deleted, with the key's full path
// ("HKEY_CLASSES_ROOT\CLSID\..."); a nonzero answer refuses the deletion with
// it. Empty: nothing is asked.
struct RegistryDelete {
  std::function<LONG(const char* path)> ask;
};

// Asked before each change the file layer makes on disk, with its kind; a
// nonzero answer fails that call with it and nothing is done (a full disk, an
// I/O error). A test may also stop its own process there, to leave the disk as
// a kill at that point would. Empty: nothing is asked.
enum class FileChange {
  kCreate,  // an open that may create or truncate a file
  kWrite,
  kSetEnd,
  kFlush,        // a file's data made durable
  kFlushFolder,  // a folder's names made durable
  kRename,
  kDelete,
};
struct FileChanges {
  std::function<DWORD(FileChange what)> ask;
};

// Told, with the path it locks, when a call finds a lock another holds and is
// about to wait for it, so a test knows the wait has begun. Empty: nothing is
// told.
struct LockWaits {
  std::function<void(const char* path)> tell;
};

// The steps of a server's accept loop, told to the hook below.
enum class AcceptStep {
  kTake,   // a connection waits: it is accepted
  kShed,   // descriptors ran out: the waiting one is accepted only to be closed
  kPause,  // nothing could be accepted: the loop leaves its socket alone a while
};
// Told of each step of every server's accept loop, on that loop's thread; for
// an accept, a nonzero answer fails it with that errno, the connection staying
// queued. Empty: nothing is told.
struct AcceptSteps {
  std::function<int(AcceptStep step)> tell;
};

using Hook = std::variant<FailNext, ReadPause, HttpTimeouts, RegistryDelete, FileChanges, LockWaits,
                          AcceptSteps>;

// Sets one switch until it is set again.
void Set(Hook hook);

// --- For the programs a test starts ------------------------------------------

struct EnvSwitch {
  const char* name;
  unsigned long min;
  unsigned long max;
  unsigned long everyday;
};
// How long a client waits for a local server to start (ms).
constexpr EnvSwitch kServerStartMs{"NOLVEX_SERVER_START_MS", 1, 599999, 20000};
// How often a server looks whether anyone still uses it (ms); it stops after
// two such looks in a row.
constexpr EnvSwitch kServerIdleMs{"NOLVEX_SERVER_IDLE_MS", USER_TIMER_MINIMUM, 60000, 2000};
// How long a server's INolvex::Read waits at most when nothing is ready and the
// engine is busy (ms); read once, at the first such wait.
constexpr EnvSwitch kReadPauseMs{"NOLVEX_READ_PAUSE_MS", 0, 1000, 1000};

// The variable as a whole number when it is one within the switch's range, else
// the everyday value.
unsigned long Read(const EnvSwitch& env);

// --- What the steered code reads ---------------------------------------------

namespace detail {
extern std::atomic<int> g_failNext[kFailingCount];
}

// Whether this call must fail; takes one of the pending failures. Inline, since
// every task allocation asks.
inline bool ShouldFail(Failing what) {
  std::atomic<int>& pending = detail::g_failNext[what];
  int n = pending.load(std::memory_order_relaxed);
  while (n > 0) {
    if (pending.compare_exchange_weak(n, n - 1, std::memory_order_relaxed)) return true;
  }
  return false;
}

DWORD ReadPauseMs();
// Tells the test, when it asked, that a Read's wait lasted the whole pause.
void ReadPauseRanOut();
HttpTimeouts CurrentHttpTimeouts();
// The registry's question before a deletion (empty when none is set).
std::function<LONG(const char* path)> RegistryDeleteAsk();
// The answer to the file layer's question before a change: 0 lets it go ahead.
DWORD AskFileChange(FileChange what);
// Tells the test, when it listens, that a wait for the lock on `path` begins.
void TellLockWait(const char* path);
// Tells the accept loop's step; nonzero: the errno that accept fails with.
int TellAcceptStep(AcceptStep step);

}  // namespace nvhooks

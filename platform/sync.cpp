/*
 * Implements events, mutexes, waits, thread message queues and timers on top of the C++ thread
 * library and flock. Waits go through WaitForObjects, which tries to take the objects under one
 * process-wide lock and sleeps on the thread's own condition variable until a change, a poll or
 * the deadline makes it try again. Messages use a separate path: a thread gets its number and
 * queue on first use, other threads reach that queue through a table, and GetMessageA and
 * PeekMessageA both draw from it through TakeMessage. Timers are not posted; TakeMessage makes a
 * WM_TIMER when one is due.
 */
#include "platform/sync.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/kernel.h"

using nvplatform::KernelObject;
using nvplatform::ObjectFromHandle;
using nvplatform::ObjectKind;

namespace {

using Clock = std::chrono::steady_clock;

// ---- Waitable objects ----------------------------------------------------------
// One lock guards the state of every event and mutex, so a wait on several of them
// sees one consistent picture. Each waiting thread has its own condition variable,
// listed with every object it waits on; a change wakes only those threads.

std::mutex& WaitLock() {
  // Created on first use, so it is ready even for code that runs during static initialization.
  static std::mutex lock;
  return lock;
}

// Lives on the stack of WaitForObjects, which must unlist it before returning.
struct Waiter {
  std::condition_variable cv;
};

// What a wait needs from an object. The waiter list is guarded by WaitLock like the rest of the
// state, so the methods that touch it expect the caller to hold that lock.
class Waitable : public KernelObject {
 public:
  using KernelObject::KernelObject;
  // Under WaitLock: takes the object when it is signalled (an auto-reset event
  // resets, a mutex becomes the thread's).
  virtual bool TryTake(DWORD thread) = 0;
  // Under WaitLock: undoes TryTake, for a wait on all that could not take all.
  virtual void GiveBack(DWORD thread) = 0;
  // Another process can change it, so nobody is told: waits look again now and then.
  virtual bool Polled() const { return false; }

  void AddWaiter(Waiter* waiter) { waiters_.push_back(waiter); }
  // Removes a single entry, because a wait for any object may list the same object twice. Call it
  // only after a matching AddWaiter: erasing at end() is undefined.
  void RemoveWaiter(Waiter* waiter) { waiters_.erase(std::find(waiters_.begin(), waiters_.end(), waiter)); }

 protected:
  void WakeWaiters() {
    // One thread waits on each condition variable, so notify_one reaches it. The woken threads
    // compete for WaitLock and those that come too late go back to sleep.
    for (Waiter* waiter : waiters_) waiter->cv.notify_one();
  }

 private:
  std::vector<Waiter*> waiters_;
};

class EventObject final : public Waitable {
 public:
  static constexpr ObjectKind kKind = ObjectKind::Event;
  EventObject(bool manualReset, bool signalled) : Waitable(kKind), manual_(manualReset), signalled_(signalled) {}

  bool TryTake(DWORD) override {
    if (!signalled_) return false;
    // An auto-reset event lets a single wait through for each signal; a manual one stays signalled
    // until Reset.
    if (!manual_) signalled_ = false;
    return true;
  }
  void GiveBack(DWORD) override {
    // Nobody needs waking: WaitLock has been held since TryTake, so no other thread saw the event
    // reset.
    if (!manual_) signalled_ = true;
  }
  void Set() {
    signalled_ = true;
    WakeWaiters();
  }
  void Reset() { signalled_ = false; }

 private:
  bool manual_;
  bool signalled_;
};

// A mutex owned by one thread at a time, taken again by its owner without blocking.
// A named one also holds an flock on its lock file while owned, which is what
// other processes (and other handles of the same name) see.
class MutexObject final : public Waitable {
 public:
  static constexpr ObjectKind kKind = ObjectKind::Mutex;
  // Takes ownership of the descriptor and closes it at the end; -1 stands for an unnamed mutex.
  explicit MutexObject(int lockFd) : Waitable(kKind), fd_(lockFd) {}
  ~MutexObject() override {
    if (fd_ >= 0) close(fd_);
  }

  bool TryTake(DWORD thread) override {
    // While count_ is above 0 the owner is in this process and the flock is left alone. A thread
    // that took the mutex twice has count_ 2 and must release it twice.
    if (count_ > 0) {
      if (owner_ != thread) return false;
      ++count_;
      return true;
    }
    // LOCK_NB matters: the caller holds WaitLock, and blocking here would stall the other waits
    // and SetEvent calls of the process.
    if (fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) != 0) return false;
    owner_ = thread;
    count_ = 1;
    return true;
  }
  void GiveBack(DWORD thread) override { Release(thread); }
  bool Polled() const override { return fd_ >= 0; }

  // False when the thread does not own the mutex. The flock is dropped and waiters are woken only
  // when the count reaches 0.
  bool Release(DWORD thread) {
    if (count_ == 0 || owner_ != thread) return false;
    if (--count_ == 0) {
      owner_ = 0;
      if (fd_ >= 0) flock(fd_, LOCK_UN);
      WakeWaiters();
    }
    return true;
  }

 private:
  int fd_;
  DWORD owner_ = 0;
  unsigned count_ = 0;
};

Waitable* WaitableFromHandle(HANDLE handle) {
  KernelObject* object = nvplatform::AnyObjectFromHandle(handle);
  if (object == nullptr || (object->kind() != ObjectKind::Event && object->kind() != ObjectKind::Mutex)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // The cast holds because the two kinds let through belong to EventObject and MutexObject, which
  // both derive from Waitable.
  return static_cast<Waitable*>(object);
}

// How long a named mutex freed by another process may go unnoticed by a waiting thread.
constexpr auto kPollInterval = std::chrono::milliseconds(10);
// Must differ from the results a wait can return, WAIT_FAILED (0xFFFFFFFF) among them.
constexpr DWORD kNothingTaken = 0xFFFFFFFEu;

// Under WaitLock.
DWORD TryTakeObjects(const std::vector<Waitable*>& objects, bool all, DWORD thread) {
  // The lowest index wins and only that object is taken: with objects 1 and 2 both signalled, the
  // result is WAIT_OBJECT_0 + 1 and object 2 stays signalled.
  if (!all) {
    for (size_t i = 0; i < objects.size(); ++i) {
      if (objects[i]->TryTake(thread)) return WAIT_OBJECT_0 + static_cast<DWORD>(i);
    }
    return kNothingTaken;
  }
  for (size_t i = 0; i < objects.size(); ++i) {
    // All or nothing: if object 2 refuses, objects 1 and 0 are given back in that order, and if
    // object 0 refuses there is nothing to undo.
    if (!objects[i]->TryTake(thread)) {
      while (i-- > 0) objects[i]->GiveBack(thread);
      return kNothingTaken;
    }
  }
  return WAIT_OBJECT_0;
}

// Repeats try, check the deadline, sleep. The objects are plain pointers and must stay alive until
// it returns.
DWORD WaitForObjects(const std::vector<Waitable*>& objects, bool all, DWORD milliseconds) {
  const DWORD me = GetCurrentThreadId();
  const bool forever = milliseconds == INFINITE;
  // Fixed once, so wakeups that end in nothing do not lengthen the wait.
  const Clock::time_point deadline = forever ? Clock::time_point{} : Clock::now() + std::chrono::milliseconds(milliseconds);
  const bool polled = std::any_of(objects.begin(), objects.end(), [](Waitable* o) { return o->Polled(); });
  Waiter waiter;
  bool listed = false;
  std::unique_lock<std::mutex> lock(WaitLock());
  DWORD result;
  for (;;) {
    // Tried before the deadline is looked at, so a timeout of 0 still makes one attempt.
    result = TryTakeObjects(objects, all, me);
    if (result != kNothingTaken) break;
    Clock::time_point now = Clock::now();
    if (!forever && now >= deadline) {
      result = WAIT_TIMEOUT;
      break;
    }
    // Listed only when the thread really has to sleep, and under the same lock as the failed
    // attempt, so a SetEvent cannot slip in between unseen.
    if (!listed) {
      for (Waitable* o : objects) o->AddWaiter(&waiter);
      listed = true;
    }
    if (forever && !polled) {
      waiter.cv.wait(lock);
    } else {
      // With a named mutex the sleep is cut into poll steps: a 25 ms timeout looks at about 0, 10
      // and 20 ms and a last time at 25 ms.
      Clock::time_point until = polled ? now + kPollInterval : deadline;
      if (!forever && until > deadline) until = deadline;
      waiter.cv.wait_until(lock, until);
    }
  }
  // The waiter is about to leave the stack; the lock is still held, so no WakeWaiters can meet a
  // dead entry.
  if (listed) {
    for (Waitable* o : objects) o->RemoveWaiter(&waiter);
  }
  return result;
}

// ---- Threads and their message queues ------------------------------------------

struct Timer {
  HWND window;
  // Unique together with the window, not on its own.
  std::uintptr_t id;
  Clock::duration interval;
  Clock::time_point due;
  TIMERPROC proc;
};

// Like the platform, a queue holds at most this many posted messages.
constexpr size_t kMaxPosted = 10000;

// Other threads only add to `posted`; the quit flag and the timers are changed by the owning
// thread alone.
struct Queue {
  std::mutex lock;
  std::condition_variable cv;
  std::deque<MSG> posted;
  // A flag, not a queued message: two PostQuitMessage calls before the next read give one WM_QUIT
  // with the later code.
  bool quitPending = false;
  int quitCode = 0;
  std::vector<Timer> timers;
  std::uintptr_t nextTimerId = 1;
};

struct ThreadTable {
  std::mutex lock;
  std::unordered_map<DWORD, std::shared_ptr<Queue>> queues;
};

ThreadTable& Threads() {
  static ThreadTable table;
  return table;
}

// Starts at 1, so a mutex can use 0 for having no owner.
std::atomic<DWORD> g_nextThreadId{1};

// A thread's number and queue, from the first time it asks for either until it
// ends; then the queue leaves the table (a poster that still holds it only
// delays its release).
struct ThreadState {
  DWORD id;
  std::shared_ptr<Queue> queue;

  // Entering the table is what makes the thread reachable for PostThreadMessageA.
  ThreadState() : id(g_nextThreadId.fetch_add(1)), queue(std::make_shared<Queue>()) {
    ThreadTable& table = Threads();
    std::lock_guard<std::mutex> guard(table.lock);
    table.queues.emplace(id, queue);
  }
  ~ThreadState() {
    ThreadTable& table = Threads();
    std::lock_guard<std::mutex> guard(table.lock);
    table.queues.erase(id);
  }
  ThreadState(const ThreadState&) = delete;
  ThreadState& operator=(const ThreadState&) = delete;
};

ThreadState& Self() {
  // Built on the thread's first call and destroyed when the thread ends.
  thread_local ThreadState state;
  return state;
}

bool WindowMatches(HWND filter, HWND window) {
  if (filter == nullptr) return true;
  // The value -1 selects messages that belong to no window; a null filter accepts them all.
  if (filter == reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1))) return window == nullptr;
  return filter == window;
}

bool RangeMatches(UINT message, UINT filterMin, UINT filterMax) {
  // 0 and 0 mean no filter; otherwise both ends are included.
  return (filterMin == 0 && filterMax == 0) || (message >= filterMin && message <= filterMax);
}

// Under the queue's lock: posted messages first, then a pending quit, then the
// timer that has been due longest. A timer that fell behind gives one WM_TIMER.
bool TakeMessage(Queue& q, MSG* msg, HWND window, UINT filterMin, UINT filterMax, bool remove, Clock::time_point now) {
  for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
    // A posted WM_QUIT passes any message range but still has to match the window filter.
    if ((it->message == WM_QUIT || RangeMatches(it->message, filterMin, filterMax)) && WindowMatches(window, it->hwnd)) {
      *msg = *it;
      if (remove) q.posted.erase(it);
      return true;
    }
  }
  // Unlike a posted WM_QUIT, this one ignores the window filter as well.
  if (q.quitPending) {
    *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, GetTickCount()};
    if (remove) q.quitPending = false;
    return true;
  }
  if (!RangeMatches(WM_TIMER, filterMin, filterMax)) return false;
  Timer* due = nullptr;
  for (Timer& t : q.timers) {
    // The strict comparison lets the earlier entry win when two timers are due at the same moment.
    if (t.due <= now && WindowMatches(window, t.window) && (due == nullptr || t.due < due->due)) due = &t;
  }
  if (due == nullptr) return false;
  *msg = MSG{due->window, WM_TIMER, due->id, reinterpret_cast<LPARAM>(due->proc), GetTickCount()};
  // Counted from now, not from the missed time: a 100 ms timer due at 100 and taken at 350 is next
  // due at 450. Without `remove` it stays due and is found again.
  if (remove) due->due = now + due->interval;
  return true;
}

}  // namespace

// ---- Events and mutexes --------------------------------------------------------

HANDLE CreateEventA(void* /*security*/, BOOL manualReset, BOOL initialState, const char* name) {
  // These events live in one process, so a name is refused and the caller does not get an event
  // that nobody else could open.
  if (name != nullptr && name[0] != 0) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  SetLastError(ERROR_SUCCESS);
  return nvplatform::ToHandle(std::make_unique<EventObject>(manualReset != FALSE, initialState != FALSE));
}

BOOL SetEvent(HANDLE event) {
  auto* e = ObjectFromHandle<EventObject>(event);
  if (e == nullptr) return FALSE;
  std::lock_guard<std::mutex> guard(WaitLock());
  e->Set();
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  auto* e = ObjectFromHandle<EventObject>(event);
  if (e == nullptr) return FALSE;
  std::lock_guard<std::mutex> guard(WaitLock());
  e->Reset();
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  Waitable* object = WaitableFromHandle(handle);
  if (object == nullptr) return WAIT_FAILED;
  return WaitForObjects({object}, false, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  // The upper limit also keeps the index in the result clear of the other wait codes.
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  // Keeps the order of the handles, since the result of a wait for any object is an index into
  // them. A bad handle ends the call before anything is taken.
  std::vector<Waitable*> objects;
  objects.reserve(count);
  for (DWORD i = 0; i < count; ++i) {
    Waitable* object = WaitableFromHandle(handles[i]);
    if (object == nullptr) return WAIT_FAILED;
    // Taking one object twice for a wait on all could never succeed.
    if (waitAll && std::find(objects.begin(), objects.end(), object) != objects.end()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return WAIT_FAILED;
    }
    objects.push_back(object);
  }
  return WaitForObjects(objects, waitAll != FALSE, milliseconds);
}

// An unnamed mutex lives in this process alone; a named one is tied to a lock file in the runtime
// folder, which processes using the same folder share.
HANDLE CreateMutexA(void* /*security*/, BOOL initialOwner, const char* name) {
  const DWORD me = GetCurrentThreadId();
  if (name == nullptr || name[0] == 0) {
    auto mutex = std::make_unique<MutexObject>(-1);
    // No WaitLock is needed, as no other thread can know this object yet.
    if (initialOwner) mutex->TryTake(me);
    SetLastError(ERROR_SUCCESS);
    return nvplatform::ToHandle(std::move(mutex));
  }
  // The name becomes a file name: it must stay one.
  if (std::strchr(name, '/') != nullptr || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  std::string folder = RuntimeFolder();
  if (folder.empty()) return nullptr;
  std::string path = folder + "/" + name + ".lock";
  // O_CLOEXEC keeps the descriptor out of programs started later, where it would hold the flock
  // after this process closed its own. O_NOFOLLOW refuses a symbolic link in place of the lock
  // file.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
  if (fd < 0) {
    SetLastErrorFromErrno();
    // A failed call must not leave 0 behind, which would read as success.
    if (GetLastError() == 0) SetLastError(ERROR_INVALID_FUNCTION);
    return nullptr;
  }
  auto mutex = std::make_unique<MutexObject>(fd);
  bool ownedElsewhere = false;
  {
    std::lock_guard<std::mutex> guard(WaitLock());
    // Taking the mutex is also the test for another holder. If the caller did not ask for
    // ownership it is given back at once; if the attempt fails the handle is still returned, but
    // not owned.
    if (mutex->TryTake(me)) {
      if (!initialOwner) mutex->Release(me);
    } else {
      ownedElsewhere = true;
    }
  }
  // Set after the file and lock calls, so that the caller finds this value and not a leftover from
  // them.
  SetLastError(ownedElsewhere ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return nvplatform::ToHandle(std::move(mutex));
}

BOOL ReleaseMutex(HANDLE mutex) {
  auto* m = ObjectFromHandle<MutexObject>(mutex);
  if (m == nullptr) return FALSE;
  const DWORD me = GetCurrentThreadId();
  std::lock_guard<std::mutex> guard(WaitLock());
  // Fails for a thread that does not own the mutex, also when nobody does.
  if (!m->Release(me)) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  return TRUE;
}

// ---- Time and identity ---------------------------------------------------------

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  // Taken as a number, INFINITE would end after about 49.7 days.
  if (milliseconds == INFINITE) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

DWORD GetTickCount() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
  // Keeps the low 32 bits, so the count returns to 0 after about 49.7 days; compare two readings
  // by unsigned subtraction.
  return static_cast<DWORD>(ms);
}

DWORD GetCurrentThreadId() { return Self().id; }

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

// ---- Messages and timers -------------------------------------------------------

BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  // Holding a share keeps the queue alive if its thread ends meanwhile, and lets the table's lock
  // go before the queue's is taken.
  std::shared_ptr<Queue> queue;
  {
    ThreadTable& table = Threads();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.queues.find(threadId);
    if (it != table.queues.end()) queue = it->second;
  }
  // A thread that has not yet asked for its number or its queue is not in the table either.
  if (queue == nullptr) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> guard(queue->lock);
    if (queue->posted.size() >= kMaxPosted) {
      SetLastError(ERROR_NOT_ENOUGH_QUOTA);
      return FALSE;
    }
    queue->posted.push_back(MSG{nullptr, message, wParam, lParam, GetTickCount()});
  }
  queue->cv.notify_one();
  return TRUE;
}

BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax) {
  if (msg == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  // The reference stays good for the whole call, because the thread's own state holds the queue.
  Queue& q = *Self().queue;
  std::unique_lock<std::mutex> lock(q.lock);
  for (;;) {
    Clock::time_point now = Clock::now();
    if (TakeMessage(q, msg, window, filterMin, filterMax, true, now)) return msg->message == WM_QUIT ? FALSE : TRUE;
    // Nothing is ready, so the sleep lasts until the nearest timer that passes the filters, or
    // without limit if there is none. A post wakes it early and the loop looks again, even if the
    // new message does not match.
    const Timer* next = nullptr;
    if (RangeMatches(WM_TIMER, filterMin, filterMax)) {
      for (const Timer& t : q.timers) {
        if (WindowMatches(window, t.window) && (next == nullptr || t.due < next->due)) next = &t;
      }
    }
    if (next == nullptr) {
      q.cv.wait(lock);
    } else {
      Clock::time_point due = next->due;
      q.cv.wait_until(lock, due);
    }
  }
}

BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (msg == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Queue& q = *Self().queue;
  std::lock_guard<std::mutex> guard(q.lock);
  // Does not wait. Without PM_REMOVE the message stays, and the next call finds it again.
  return TakeMessage(q, msg, window, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0, Clock::now()) ? TRUE : FALSE;
}

LRESULT DispatchMessageA(const MSG* msg) {
  // Only timers with a procedure are run; TakeMessage put its address in lParam. Other messages
  // are ignored and give 0.
  if (msg != nullptr && msg->message == WM_TIMER && msg->lParam != 0) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
  }
  return 0;
}

void PostQuitMessage(int exitCode) {
  Queue& q = *Self().queue;
  {
    std::lock_guard<std::mutex> guard(q.lock);
    q.quitPending = true;
    q.quitCode = exitCode;
  }
  q.cv.notify_one();
}

std::uintptr_t SetTimer(HWND window, std::uintptr_t id, UINT elapse, TIMERPROC proc) {
  // The platform's bounds on a timer's period.
  elapse = std::clamp<UINT>(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  Queue& q = *Self().queue;
  std::lock_guard<std::mutex> guard(q.lock);
  // Timers are told apart by window and number, so two windows may use the same number.
  auto find = [&](std::uintptr_t wanted) {
    return std::find_if(q.timers.begin(), q.timers.end(),
                        [&](const Timer& t) { return t.window == window && t.id == wanted; });
  };
  // For id 0 a free number is picked, passing over 0 and numbers this window already uses: with 1
  // and 2 taken the timer gets 3.
  if (id == 0) {
    while (q.nextTimerId == 0 || find(q.nextTimerId) != q.timers.end()) ++q.nextTimerId;
    id = q.nextTimerId++;
  }
  auto interval = std::chrono::duration_cast<Clock::duration>(std::chrono::milliseconds(elapse));
  Timer timer{window, id, interval, Clock::now() + interval, proc};
  auto existing = find(id);
  // Setting an existing timer again replaces its interval and procedure and starts its period
  // afresh.
  if (existing != q.timers.end()) *existing = timer;
  else q.timers.push_back(timer);
  return id;
}

// Reaches only timers set by the calling thread. As a WM_TIMER is made when it is read, none is
// left in the queue after this.
BOOL KillTimer(HWND window, std::uintptr_t id) {
  Queue& q = *Self().queue;
  std::lock_guard<std::mutex> guard(q.lock);
  auto it = std::find_if(q.timers.begin(), q.timers.end(),
                         [&](const Timer& t) { return t.window == window && t.id == id; });
  if (it == q.timers.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  q.timers.erase(it);
  return TRUE;
}

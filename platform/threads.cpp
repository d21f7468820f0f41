#include "platform/threads.h"

#include "platform/blockcache.h"

#include <cassert>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>

namespace nvplatform {

struct CPooledThread::STask {
  std::function<void()> run;
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;
};

namespace {

// More kept threads than this end instead of waiting: enough for the calls of a
// few clients at once.
constexpr int kMaxIdle = 16;

// A kept thread waiting for its next task, on that thread's own stack.
struct SIdle {
  std::condition_variable handed;
  std::shared_ptr<CPooledThread::STask> task;
};

// The thread that went idle last takes the next task: a server's calls then
// keep running on the same few threads, and so on the same few malloc arenas,
// instead of spreading the memory each call leaves free over all of them.
struct SPool {
  std::mutex lock;
  std::vector<SIdle*> idle;  // the last went idle last
};

SPool*& PoolSlot();
SPool& Pool() { return *PoolSlot(); }

// A child of fork has none of the kept threads: it starts with a pool of its
// own, or a task would wait for a thread that is not there. The parent's pool is
// left as it is (locked, naming waiters that do not exist here).
void LockBeforeFork() { Pool().lock.lock(); }
void UnlockAfterFork() { Pool().lock.unlock(); }
void FreshPoolInChild() {
  [[maybe_unused]] static SPool* leftBehind;  // still reachable, for the leak check
  leftBehind = PoolSlot();
  PoolSlot() = new SPool;
}

// Never destroyed: kept threads wait on it until the process ends.
SPool*& PoolSlot() {
  static SPool* pool = [] {
    pthread_atfork(LockBeforeFork, UnlockAfterFork, FreshPoolInChild);
    return new SPool;
  }();
  return pool;
}

void Finish(CPooledThread::STask& task) {
  {
    std::lock_guard<std::mutex> guard(task.lock);
    task.done = true;
  }
  task.ended.notify_all();
}

void Serve(std::shared_ptr<CPooledThread::STask> task) {
  SPool& pool = Pool();
  SIdle self;
  for (;;) {
    try {
      task->run();
    } catch (...) {
      // As a thread of its own would, a task that throws ends the process.
      std::terminate();
    }
    task->run = nullptr;
    // Named before the task counts as ended, so a thread named for what it held
    // is gone from the list once its holder has let go; counted idle before it
    // too, so a joined task's thread is there for the next one.
    pthread_setname_np(pthread_self(), "nv-idle");
    blockcache::Trim();
    std::unique_lock<std::mutex> guard(pool.lock);
    const bool keep = pool.idle.size() < static_cast<std::size_t>(kMaxIdle);
    if (keep) pool.idle.push_back(&self);
    guard.unlock();
    Finish(*task);
    task.reset();
    if (!keep) return;
    guard.lock();
    self.handed.wait(guard, [&] { return self.task != nullptr; });
    task = std::move(self.task);
  }
}

}  // namespace

CPooledThread::CPooledThread(std::function<void()> run) : task_(std::make_shared<STask>()) {
  task_->run = std::move(run);
  SPool& pool = Pool();
  {
    std::lock_guard<std::mutex> guard(pool.lock);
    if (!pool.idle.empty()) {
      SIdle* thread = pool.idle.back();
      pool.idle.pop_back();
      thread->task = task_;
      thread->handed.notify_one();
      return;
    }
  }
  std::thread(Serve, task_).detach();
}

CPooledThread& CPooledThread::operator=(CPooledThread&& other) noexcept {
  assert(!joinable() && "a task is joined before its handle is replaced");
  task_ = std::move(other.task_);
  return *this;
}

CPooledThread::~CPooledThread() { assert(!joinable() && "a task is joined before its handle goes"); }

void CPooledThread::join() {
  assert(joinable());
  std::unique_lock<std::mutex> guard(task_->lock);
  task_->ended.wait(guard, [this] { return task_->done; });
  guard.unlock();
  task_.reset();
}

int IdlePooledThreads() {
  SPool& pool = Pool();
  std::lock_guard<std::mutex> guard(pool.lock);
  return static_cast<int>(pool.idle.size());
}

}  // namespace nvplatform

#include "platform/threads.h"

#include <cassert>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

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

struct SPool;
SPool& Pool();

struct SPool {
  std::mutex lock;
  std::condition_variable queued;
  std::deque<std::shared_ptr<CPooledThread::STask>> tasks;
  int idle = 0;
};

SPool* NewPool() {
  auto* pool = new SPool;
  // A child of fork has none of the kept threads: it starts without them, or a
  // task of its own would wait for a thread that is not there.
  pthread_atfork([] { Pool().lock.lock(); }, [] { Pool().lock.unlock(); },
                 [] {
                   SPool& child = Pool();
                   child.idle = 0;
                   child.tasks.clear();
                   child.lock.unlock();
                 });
  return pool;
}

// Never destroyed: kept threads wait on it until the process ends.
SPool& Pool() {
  static SPool* pool = NewPool();
  return *pool;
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
  for (;;) {
    try {
      task->run();
    } catch (...) {
      // As a thread of its own would, a task that throws ends the process.
      std::terminate();
    }
    task->run = nullptr;
    // Named before the task counts as ended, so a thread named for what it held
    // is gone from the list once its holder has let go.
    pthread_setname_np(pthread_self(), "nv-idle");
    Finish(*task);
    task.reset();
    std::unique_lock<std::mutex> guard(pool.lock);
    if (pool.idle >= kMaxIdle) return;
    ++pool.idle;
    pool.queued.wait(guard, [&] { return !pool.tasks.empty(); });
    --pool.idle;
    task = std::move(pool.tasks.front());
    pool.tasks.pop_front();
  }
}

}  // namespace

CPooledThread::CPooledThread(std::function<void()> run) : task_(std::make_shared<STask>()) {
  task_->run = std::move(run);
  SPool& pool = Pool();
  {
    std::lock_guard<std::mutex> guard(pool.lock);
    if (pool.idle > static_cast<int>(pool.tasks.size())) {
      pool.tasks.push_back(task_);
      pool.queued.notify_one();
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
  return pool.idle;
}

}  // namespace nvplatform

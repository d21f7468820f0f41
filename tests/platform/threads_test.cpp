#include <gtest/gtest.h>

#include "platform/threads.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using nvplatform::CPooledThread;
using nvplatform::IdlePooledThreads;

// Lets `count` tasks go on only once all of them run at the same time.
class CAllStarted {
 public:
  explicit CAllStarted(int count) : left_(count) {}
  void ArriveAndWait() {
    std::unique_lock<std::mutex> guard(lock_);
    if (--left_ == 0) all_.notify_all();
    all_.wait(guard, [this] { return left_ == 0; });
  }

 private:
  std::mutex lock_;
  std::condition_variable all_;
  int left_;
};

TEST(PooledThread, JoinWaitsForTheTaskOnAThreadOfItsOwn) {
  for (int round = 0; round < 3; ++round) {
    std::atomic<bool> ran{false};
    std::thread::id where;
    CPooledThread thread([&] {
      where = std::this_thread::get_id();
      ran = true;
    });
    EXPECT_TRUE(thread.joinable());
    thread.join();
    EXPECT_FALSE(thread.joinable());
    EXPECT_TRUE(ran) << round;
    EXPECT_NE(where, std::this_thread::get_id()) << round;
  }
}

// An ended task's thread takes the next task: no thread is started for it.
TEST(PooledThread, AnEndedTasksThreadTakesTheNext) {
  CPooledThread first([] {});
  first.join();
  const int idle = IdlePooledThreads();
  ASSERT_GE(idle, 1);
  std::mutex lock;
  std::condition_variable changed;
  bool running = false, release = false;
  CPooledThread second([&] {
    std::unique_lock<std::mutex> guard(lock);
    running = true;
    changed.notify_all();
    changed.wait(guard, [&] { return release; });
  });
  {
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [&] { return running; });
    EXPECT_EQ(IdlePooledThreads(), idle - 1);
    release = true;
  }
  changed.notify_all();
  second.join();
}

// The thread that went idle last takes the next task, so that a run of calls
// keeps to the same few threads (and their memory) however many are kept.
TEST(PooledThread, TheThreadIdleLastTakesTheNextTask) {
  for (int kept : {2, 5}) {
    CAllStarted all(kept);
    std::vector<CPooledThread> threads;
    std::vector<std::thread::id> ids(static_cast<std::size_t>(kept));
    for (int i = 0; i < kept; ++i)
      threads.emplace_back([&, i] {
        ids[static_cast<std::size_t>(i)] = std::this_thread::get_id();
        all.ArriveAndWait();
      });
    for (CPooledThread& t : threads) t.join();
    threads.clear();
    // Joining waits for a task, not for its thread to go idle: one more task,
    // run and joined, is the last to leave a thread idle.
    std::thread::id last;
    CPooledThread settle([&] { last = std::this_thread::get_id(); });
    settle.join();
    for (int round = 0; round < 20; ++round) {
      std::thread::id where;
      CPooledThread next([&] { where = std::this_thread::get_id(); });
      next.join();
      EXPECT_EQ(where, last) << kept << " kept, round " << round;
    }
  }
}

// Tasks never wait behind one another, however many run at once (tasks that
// wait on each other, as a connection and its object's worker do, would hang),
// and of the threads they leave only a few are kept.
TEST(PooledThread, TasksRunAtOnceAndFewThreadsAreKept) {
  for (int count : {2, 24, 48}) {
    CAllStarted all(count);
    std::vector<CPooledThread> threads;
    for (int i = 0; i < count; ++i) threads.emplace_back([&] { all.ArriveAndWait(); });
    for (CPooledThread& t : threads) t.join();
    EXPECT_LE(IdlePooledThreads(), 16) << count;
  }
}

// A child of fork has none of its parent's kept threads: its tasks still run.
TEST(PooledThread, AChildOfForkRunsItsTasks) {
  CPooledThread kept([] {});
  kept.join();
  ASSERT_GE(IdlePooledThreads(), 1);
  pid_t child = fork();
  if (child == 0) {
    bool ran = false;
    CPooledThread thread([&] { ran = true; });
    thread.join();
    _exit(ran ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace

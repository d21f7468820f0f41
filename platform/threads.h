#pragma once
// CPooledThread: a thread of its own for one task, as std::thread gives, taken
// from threads kept for reuse. A server call starts a connection, its hang-up
// watch and an object's worker; on a loaded machine starting a thread takes
// longer than a short call's own work, so a thread whose task ended waits for
// the next task (a few of them, the rest end).

#include <functional>
#include <memory>

namespace nvplatform {

class CPooledThread {
 public:
  CPooledThread() = default;
  // Runs `task` on a kept thread or a new one; throws as std::thread does when
  // no thread can be had.
  explicit CPooledThread(std::function<void()> task);
  CPooledThread(CPooledThread&&) noexcept = default;
  CPooledThread& operator=(CPooledThread&& other) noexcept;
  CPooledThread(const CPooledThread&) = delete;
  CPooledThread& operator=(const CPooledThread&) = delete;
  // As std::thread, a task must be joined first.
  ~CPooledThread();

  bool joinable() const { return task_ != nullptr; }
  // Waits until the task has returned.
  void join();

  struct STask;

 private:
  std::shared_ptr<STask> task_;
};

// Threads kept waiting for a task (for tests).
int IdlePooledThreads();

}  // namespace nvplatform

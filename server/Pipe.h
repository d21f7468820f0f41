#pragma once
// CPipe: the byte queue between a client and a translation object's worker.
// One thread writes and one reads at a time; both run concurrently. Blocks of
// 8188 data bytes are kept on a free list and reused from job to job.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class CPipe {
 public:
  static constexpr std::uint32_t kBlockData = 8188;
  // What a pipe buffers before a writer waits for the reader.
  static constexpr std::uint32_t kDefaultLimit = 4u << 20;

  CPipe();
  ~CPipe();
  CPipe(const CPipe&) = delete;
  CPipe& operator=(const CPipe&) = delete;

  // Wakes a thread that waits on several pipes at once: each pipe it watches
  // tells it when data comes into the empty pipe, its end is written, it closes,
  // or its reader starts to wait for data.
  class Watcher {
   public:
    // Waits until `ready` holds, at most `ms` milliseconds; whether it held.
    template <class F>
    bool WaitFor(std::uint32_t ms, F ready) {
      std::unique_lock<std::mutex> lock(mutex_);
      return changed_.wait_for(lock, std::chrono::milliseconds(ms), ready);
    }
    void Notify() {
      // Taken so that a waiter between its test and its wait cannot miss this.
      { std::lock_guard<std::mutex> lock(mutex_); }
      changed_.notify_all();
    }

   private:
    std::mutex mutex_;
    std::condition_variable changed_;
  };

  // Write's answer when the pipe is full and its reader is itself held by a
  // full pipe downstream (see Chain): nothing was taken.
  static constexpr int kHeld = -1;

  int Open();
  int Close(int wait);
  int Read(void* buffer, std::uint32_t* length, int block);
  // 1 taken, 0 refused (not open or ended), kHeld. A write waits while the
  // pipe is full and its reader can still make room, then takes all its bytes:
  // the limit is passed by at most one write.
  int Write(const void* data, std::uint32_t length, int waitEmpty);
  int IsReaderWaiting() const { return readerWaiting.load(std::memory_order_relaxed); }
  // A Write waits for room.
  int IsWriterWaiting() const { return writerWaiting.load(std::memory_order_relaxed); }
  int IsEndOfData() const { return endFlag.load(std::memory_order_relaxed); }
  // Bytes are there to read.
  bool HasData() const {
    std::lock_guard<std::mutex> lock(countLock);
    return count != 0;
  }
  // Set before the pipe is used; the watcher outlives the pipe's use.
  void SetWatcher(Watcher* w) { watcher = w; }

  // Bytes buffered beyond which Write waits (never below one block).
  void SetLimit(std::uint32_t bytes) { limit = bytes < kBlockData ? kBlockData : bytes; }
  // `input`'s reader writes into `output`: while that writer waits for room,
  // nobody drains `input` until someone reads `output`, so a writer of `input`
  // is answered kHeld instead of waiting for ever.
  static void Chain(CPipe* input, CPipe* output);
  // Blocks allocated over the pipe's life (chain and free list).
  int AllocatedBlocks() const { return allocated; }

 private:
  struct SBlock {
    SBlock* next;
    char data[kBlockData];
  };

  // 1 when there is room, 0 when the pipe closed, kHeld.
  int WaitForRoom();
  void WakeWriter();
  void NotifyWatcher() {
    if (watcher != nullptr) watcher->Notify();
  }
  void AdjustCount(std::uint32_t n, char sign);
  void AppendBlock();
  void ReleaseFirstBlock();
  // Waits under the count lock until `ready` holds.
  template <class F>
  void WaitCount(std::condition_variable& cv, F ready) {
    std::unique_lock<std::mutex> lock(countLock);
    cv.wait(lock, ready);
  }

  SBlock* first = nullptr;
  SBlock* last = nullptr;
  SBlock* freeList = nullptr;
  std::uint32_t count = 0;
  std::int32_t writeOffset = 0;
  std::uint32_t readOffset = 0;
  std::atomic<int> endFlag{0};
  std::atomic<int> openFlag{0};
  std::atomic<int> readerWaiting{0};
  std::atomic<int> writerWaiting{0};
  CPipe* upstream = nullptr;
  const CPipe* downstream = nullptr;
  // The two manual-reset events, kept as flags under the count lock.
  bool dataEvent = false;
  bool emptyEvent = true;
  std::condition_variable dataChanged;
  std::condition_variable emptyChanged;
  std::condition_variable roomChanged;
  std::mutex readLock;
  std::mutex writeLock;
  mutable std::mutex countLock;
  std::mutex blockLock;
  std::uint32_t limit = kDefaultLimit;
  Watcher* watcher = nullptr;
  int allocated = 0;
};

/*
 * Passes bytes from a writer to a reader through a chain of fixed-size blocks. Write appends at
 * the tail and raises the count, Read copies from the head and lowers it, and emptied blocks go to
 * a free list for reuse. The count, guarded by countLock, is what makes copied bytes visible to
 * the other side, while blockLock guards the links. Open must come before either, and a write of
 * length 0 marks the end of the data. Chained pipes tell each other when a writer is stuck, so
 * that a full pair does not wait on itself.
 */
#include "server/Pipe.h"

#include <cstring>
#include <new>

CPipe::CPipe() {
  auto* block = new SBlock;
  block->next = nullptr;
  freeList = block;
  allocated = 1;
}

CPipe::~CPipe() {
  // A block is on one of the two chains at a time, so none is deleted twice. No lock is taken:
  // both threads must be done with the pipe.
  for (SBlock* chain : {first, freeList}) {
    while (chain != nullptr) {
      SBlock* next = chain->next;
      delete chain;
      chain = next;
    }
  }
}

int CPipe::Open() {
  // Unread blocks of the last job are recycled here, not in Close. openFlag is set last, so Read
  // and Write refuse until the reset is complete.
  if (openFlag.load()) return 0;
  endFlag = 0;
  while (first != nullptr) ReleaseFirstBlock();
  writeOffset = 0;
  readOffset = 0;
  {
    std::lock_guard<std::mutex> lock(countLock);
    count = 0;
    dataEvent = false;
    emptyEvent = true;
  }
  openFlag = 1;
  return 1;
}

int CPipe::Close(int wait) {
  if (!openFlag.load()) return 0;
  {
    // Changed under the lock the waiters test their conditions with, so none can miss the wake-up
    // that follows.
    std::lock_guard<std::mutex> lock(countLock);
    openFlag = 0;
    endFlag = 1;
    dataEvent = true;
    emptyEvent = true;
  }
  dataChanged.notify_all();
  emptyChanged.notify_all();
  roomChanged.notify_all();
  NotifyWatcher();
  // Taking each lock once waits for a Read or Write in progress to leave. A thread inside either
  // must not ask for this.
  if (wait) {
    { std::lock_guard<std::mutex> lock(readLock); }
    { std::lock_guard<std::mutex> lock(writeLock); }
  }
  return 1;
}

int CPipe::Read(void* buffer, std::uint32_t* length, int block) {
  std::lock_guard<std::mutex> guard(readLock);
  if (!openFlag.load()) return 0;
  for (;;) {
    // The count and the end mark are read together: an end seen after an
    // unlocked zero count could hide the writer's last bytes.
    std::uint32_t available;
    bool ended;
    {
      std::lock_guard<std::mutex> lock(countLock);
      available = count;
      ended = endFlag.load();
    }
    if (available != 0) {
      // Returns what is there without waiting to fill the buffer.
      std::uint32_t n = available < *length ? available : *length;
      auto* out = static_cast<char*>(buffer);
      std::uint32_t left = n;
      while (left != 0) {
        // With readOffset 8000 and 500 bytes to copy, 188 come from this block, which is then
        // released, and 312 from the next.
        std::uint32_t piece = kBlockData - readOffset;
        if (piece > left) piece = left;
        std::memcpy(out, first->data + readOffset, piece);
        out += piece;
        left -= piece;
        readOffset += piece;
        if (readOffset == kBlockData) {
          readOffset = 0;
          ReleaseFirstBlock();
        }
      }
      // Lowered after the copy, so the writer does not see room before the bytes are out.
      if (n != 0) AdjustCount(n, '-');
      *length = n;
      return 1;
    }
    if (ended) return 0;
    // Empty but not ended gives 1 with length 0; the end of the data gives 0.
    if (!block) {
      *length = 0;
      return 1;
    }
    // Set before the notification, so a watcher that wakes finds it.
    readerWaiting = 1;
    NotifyWatcher();
    WaitCount(dataChanged, [this] { return dataEvent; });
    readerWaiting = 0;
  }
}

// The links have no lock, so set them before either pipe is in use.
void CPipe::Chain(CPipe* input, CPipe* output) {
  input->downstream = output;
  output->upstream = input;
}

int CPipe::WaitForRoom() {
  std::unique_lock<std::mutex> lock(countLock);
  auto roomOrClosed = [this] { return openFlag.load() == 0 || count < limit; };
  if (!roomOrClosed()) {
    writerWaiting = 1;
    if (upstream != nullptr) {
      // Told to the writer upstream, who may be the only one who could read here.
      lock.unlock();
      upstream->WakeWriter();
      lock.lock();
    }
  }
  bool held = false;
  roomChanged.wait(lock, [&] {
    // Room wins over held: if both are true, the write goes ahead.
    held = downstream != nullptr && downstream->writerWaiting.load() != 0;
    return roomOrClosed() || held;
  });
  writerWaiting = 0;
  if (openFlag.load() == 0) return 0;
  return count < limit ? 1 : kHeld;
}

// The flag that changed belongs to another pipe. Passing through this lock keeps a writer between
// its test and its sleep from missing the notification.
void CPipe::WakeWriter() {
  { std::lock_guard<std::mutex> lock(countLock); }
  roomChanged.notify_all();
}

int CPipe::Write(const void* data, std::uint32_t length, int waitEmpty) {
  std::lock_guard<std::mutex> guard(writeLock);
  if (!openFlag.load() || endFlag.load()) return 0;
  if (length != 0) {
    // A reader that falls behind holds the writer here rather than letting the
    // backlog grow without end; but a reader that is itself held downstream
    // cannot make room, so the writer is told instead of waiting for ever.
    const int ready = WaitForRoom();
    if (ready != 1) return ready;
    const auto* in = static_cast<const char*>(data);
    std::uint32_t left = length;
    while (left != 0) {
      std::uint32_t room = kBlockData - static_cast<std::uint32_t>(writeOffset);
      bool needBlock;
      {
        // Locked because the reader clears last when it releases the final block. It releases a
        // block only once full, so one with room left stays in place during the copy.
        std::lock_guard<std::mutex> lock(blockLock);
        needBlock = room == 0 || last == nullptr;
      }
      if (needBlock) {
        AppendBlock();
        writeOffset = 0;
        room = kBlockData;
      }
      std::uint32_t n = left < room ? left : room;
      std::memcpy(last->data + writeOffset, in, n);
      in += n;
      left -= n;
      writeOffset += static_cast<std::int32_t>(n);
      // Counted piece by piece, after the copy, so the reader can start before a long write is
      // finished.
      AdjustCount(n, '+');
    }
  } else {
    {
      std::lock_guard<std::mutex> lock(countLock);
      endFlag = 1;
      dataEvent = true;
    }
    dataChanged.notify_all();
    NotifyWatcher();
  }
  // Close also sets emptyEvent, so a closed pipe ends this wait although bytes may be left unread.
  if (waitEmpty) WaitCount(emptyChanged, [this] { return emptyEvent; });
  return 1;
}

void CPipe::AdjustCount(std::uint32_t n, char sign) {
  bool toData = false, toEmpty = false;
  {
    std::lock_guard<std::mutex> lock(countLock);
    std::uint32_t old = count;
    count = sign == '+' ? old + n : old - n;
    // The events change only when the count leaves or reaches 0. Going from 0 to 100 wakes the
    // reader; from 100 to 150 does not.
    if (old != 0 && count == 0) {
      dataEvent = false;
      emptyEvent = true;
      toEmpty = true;
    } else if (old == 0 && count != 0) {
      dataEvent = true;
      emptyEvent = false;
      toData = true;
    }
  }
  if (toData) {
    dataChanged.notify_all();
    NotifyWatcher();
  }
  if (toEmpty) emptyChanged.notify_all();
  if (sign == '-') roomChanged.notify_all();
}

void CPipe::AppendBlock() {
  std::lock_guard<std::mutex> lock(blockLock);
  SBlock* block = freeList;
  if (block != nullptr) {
    freeList = block->next;
  } else {
    block = new SBlock;
    ++allocated;
  }
  block->next = nullptr;
  if (last != nullptr) last->next = block;
  last = block;
  if (first == nullptr) first = block;
}

// Needs a non-null first. Releasing the only block clears both ends of the chain, which makes the
// next write append a new one.
void CPipe::ReleaseFirstBlock() {
  std::lock_guard<std::mutex> lock(blockLock);
  SBlock* block = first;
  if (block == last) last = nullptr;
  first = block->next;
  block->next = freeList;
  freeList = block;
}

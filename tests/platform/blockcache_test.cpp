#include <gtest/gtest.h>

#include "platform/blockcache.h"
#include "platform/com.h"
#include "platform/testhooks.h"
#include "platform/threads.h"

#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {

void Fill(void* p, std::size_t n, unsigned char seed) {
  auto* b = static_cast<unsigned char*>(p);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(seed + i * 7);
}

bool Holds(const void* p, std::size_t n, unsigned char seed) {
  const auto* b = static_cast<const unsigned char*>(p);
  for (std::size_t i = 0; i < n; ++i) {
    if (b[i] != static_cast<unsigned char>(seed + i * 7)) return false;
  }
  return true;
}

// Runs `body` on a thread of its own, whose cache starts empty.
template <class F>
void OnFreshThread(F body) {
  std::thread(body).join();
}

constexpr std::size_t kLarge = blockcache::kLargestBlock;

TEST(TaskAllocator, ReallocKeepsContentsAcrossSizes) {
  // From and to sizes around the size steps, the cache's largest block and far beyond.
  const std::size_t sizes[] = {0, 1, 7, 8, 23, 24, 25, 40, 41, 1000, kLarge - 1, kLarge, kLarge + 1, 4096, 1 << 20};
  for (std::size_t from : sizes) {
    for (std::size_t to : sizes) {
      void* p = CoTaskMemAlloc(from);
      ASSERT_NE(p, nullptr) << from;
      Fill(p, from, static_cast<unsigned char>(from));
      void* q = CoTaskMemRealloc(p, to);
      ASSERT_NE(q, nullptr) << from << " -> " << to;
      std::size_t kept = from < to ? from : to;
      EXPECT_TRUE(Holds(q, kept, static_cast<unsigned char>(from))) << from << " -> " << to;
      Fill(q, to == 0 ? 1 : to, 3);  // the whole new size is writable
      CoTaskMemFree(q);
    }
  }
  CoTaskMemFree(nullptr);
}

TEST(TaskAllocator, ReallocKeepsABlockWithRoom) {
  if (!blockcache::kEnabled) GTEST_SKIP() << "the sanitizers' realloc always moves";
  struct Case {
    std::size_t from, to;
  };
  for (Case c : {Case{40, 40}, {40, 30}, {40, 1}, {40, 0}, {kLarge, 100}, {100000, 60000}}) {
    void* p = CoTaskMemAlloc(c.from);
    Fill(p, c.to, 9);
    EXPECT_EQ(CoTaskMemRealloc(p, c.to), p) << c.from << " -> " << c.to;
    EXPECT_TRUE(Holds(p, c.to, 9));
    CoTaskMemFree(p);
  }
  // A big block shrunk to a sliver does not pin its size.
  void* big = CoTaskMemAlloc(1 << 20);
  void* small = CoTaskMemRealloc(big, 16);
  ASSERT_NE(small, nullptr);
  CoTaskMemFree(small);
}

TEST(TaskAllocator, FreedSmallBlocksAreReusedLargeOnesAreNot) {
  if (!blockcache::kEnabled) GTEST_SKIP() << "no cache under the sanitizers";
  struct Case {
    std::size_t size;
    bool cached;
  };
  for (Case c : {Case{1, true}, {24, true}, {25, true}, {500, true}, {kLarge, true}, {kLarge + 1, false}, {1 << 20, false}}) {
    OnFreshThread([c] {
      void* p = CoTaskMemAlloc(c.size);
      CoTaskMemFree(p);
      EXPECT_EQ(blockcache::HeldByThisThread().blocks, c.cached ? 1u : 0u) << c.size;
      void* q = CoTaskMemAlloc(c.size);
      if (c.cached) {
        EXPECT_EQ(q, p) << c.size;
      }
      EXPECT_EQ(blockcache::HeldByThisThread().blocks, 0u) << c.size;
      CoTaskMemFree(q);
    });
  }
  // Growing moves into a cached block of the new size and keeps the old one.
  OnFreshThread([] {
    void* roomy = CoTaskMemAlloc(200);
    void* tight = CoTaskMemAlloc(40);
    CoTaskMemFree(roomy);
    Fill(tight, 40, 1);
    void* grown = CoTaskMemRealloc(tight, 190);
    EXPECT_EQ(grown, roomy);
    EXPECT_TRUE(Holds(grown, 40, 1));
    EXPECT_EQ(CoTaskMemAlloc(33), tight);
    CoTaskMemFree(tight);
    CoTaskMemFree(grown);
  });
}

TEST(TaskAllocator, BlocksFreedOnAnotherThreadAreReusedThere) {
  std::vector<void*> made;
  for (int i = 0; i < 100; ++i) made.push_back(CoTaskMemAlloc(64));
  OnFreshThread([&] {
    for (void* p : made) CoTaskMemFree(p);
    if (!blockcache::kEnabled) {
      made.clear();
      return;
    }
    EXPECT_EQ(blockcache::HeldByThisThread().blocks, made.size());
    std::set<void*> mine(made.begin(), made.end());
    std::vector<void*> again;
    for (std::size_t i = 0; i < made.size(); ++i) again.push_back(CoTaskMemAlloc(60));
    for (void* p : again) EXPECT_EQ(mine.count(p), 1u);
    // and back to the thread that made them first
    made = again;
  });
  for (void* p : made) CoTaskMemFree(p);
}

// Made before the thread's first release, so destroyed after the cache's own
// end-of-thread step: it sees what that step left.
struct EndWatcher {
  blockcache::Held atEnd{};
  blockcache::Held afterLateFree{};
  blockcache::Held* report = nullptr;
  ~EndWatcher() {
    atEnd = blockcache::HeldByThisThread();
    CoTaskMemFree(CoTaskMemAlloc(32));
    afterLateFree = blockcache::HeldByThisThread();
    report[0] = atEnd;
    report[1] = afterLateFree;
  }
};

TEST(TaskAllocator, AThreadsCacheIsEmptiedAtItsEnd) {
  if (!blockcache::kEnabled) GTEST_SKIP() << "no cache under the sanitizers";
  blockcache::Held seen[2] = {{99, 99}, {99, 99}};
  blockcache::Held during{};
  std::thread([&] {
    thread_local EndWatcher watcher;
    watcher.report = seen;
    for (int i = 0; i < 50; ++i) CoTaskMemFree(CoTaskMemAlloc(static_cast<std::size_t>(i) * 20));
    during = blockcache::HeldByThisThread();
  }).join();
  EXPECT_GT(during.blocks, 0u);
  EXPECT_EQ(seen[0].blocks, 0u);
  EXPECT_EQ(seen[0].bytes, 0u);
  EXPECT_EQ(seen[1].blocks, 0u) << "a free after the cache's end goes straight to the C library";
}

TEST(TaskAllocator, AnIdlePooledThreadHoldsNoCachedBlocks) {
  if (!blockcache::kEnabled) GTEST_SKIP() << "no cache under the sanitizers";
  auto freeSome = [] {
    for (int i = 1; i < 40; ++i) CoTaskMemFree(CoTaskMemAlloc(static_cast<std::size_t>(i) * 24));
  };
  OnFreshThread([&] {
    freeSome();
    EXPECT_GT(blockcache::HeldByThisThread().blocks, 0u);
    blockcache::Trim();
    EXPECT_EQ(blockcache::HeldByThisThread().blocks, 0u);
    EXPECT_EQ(blockcache::HeldByThisThread().bytes, 0u);
    freeSome();  // the cache stays open after a trim
    EXPECT_GT(blockcache::HeldByThisThread().blocks, 0u);
  });
  pthread_t first{}, second{};
  blockcache::Held busy{}, next{99, 99};
  nvplatform::CPooledThread work([&] {
    first = pthread_self();
    freeSome();
    busy = blockcache::HeldByThisThread();
  });
  work.join();
  // The thread just kept is the one the next task gets.
  nvplatform::CPooledThread again([&] {
    second = pthread_self();
    next = blockcache::HeldByThisThread();
  });
  again.join();
  EXPECT_GT(busy.blocks, 0u);
  ASSERT_TRUE(pthread_equal(first, second));
  EXPECT_EQ(next.blocks, 0u);
}

TEST(TaskAllocator, ACacheStaysWithinItsBound) {
  if (!blockcache::kEnabled) GTEST_SKIP() << "no cache under the sanitizers";
  struct Case {
    std::size_t size;
    unsigned count;
    std::size_t held;
  };
  // Many tiny blocks meet the count bound; many big ones the byte bound.
  for (Case c : {Case{16, 2 * blockcache::kBlocksPerSize, blockcache::kBlocksPerSize},
                 Case{kLarge, 2 * blockcache::kThreadBytes / kLarge, blockcache::kThreadBytes / kLarge}}) {
    OnFreshThread([c] {
      std::vector<void*> blocks;
      for (unsigned i = 0; i < c.count; ++i) blocks.push_back(CoTaskMemAlloc(c.size));
      for (void* p : blocks) CoTaskMemFree(p);
      blockcache::Held held = blockcache::HeldByThisThread();
      // The C library hands out a slightly bigger block now and then, filed one size up.
      EXPECT_GE(held.blocks, c.held) << c.size;
      EXPECT_LE(held.blocks, c.held + c.held / 100) << c.size;
      EXPECT_LE(held.bytes, blockcache::kThreadBytes) << c.size;
    });
  }
}

TEST(TaskAllocator, FailureHookStillFailsAndAFailedReallocKeepsTheBlock) {
  // With and without a cached block of the wanted size at hand.
  for (bool cached : {false, true}) {
    if (cached) CoTaskMemFree(CoTaskMemAlloc(200));
    void* p = CoTaskMemAlloc(50);
    Fill(p, 50, 5);
    nvhooks::Set(nvhooks::FailNext{nvhooks::kTaskAllocation, 4});
    EXPECT_EQ(CoTaskMemAlloc(200), nullptr);
    EXPECT_EQ(CoTaskMemRealloc(p, 200), nullptr);
    EXPECT_EQ(CoTaskMemRealloc(p, 10), nullptr);
    EXPECT_EQ(CoTaskMemRealloc(p, 1 << 20), nullptr);
    EXPECT_TRUE(Holds(p, 50, 5)) << cached;
    void* q = CoTaskMemRealloc(p, 200);
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(Holds(q, 50, 5)) << cached;
    CoTaskMemFree(q);
  }
}

}  // namespace

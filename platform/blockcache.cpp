// The cache asks the C library how big a block really is (malloc_usable_size),
// so it needs no header of its own and a block may be handed to free() at any
// time. A block is filed under the largest list size it can hold, so any block
// of a list serves any request up to that size.
#include "platform/blockcache.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>

namespace blockcache {
namespace {

// Sizes step by 16 bytes, as the C library's blocks do (16n + 8 usable bytes).
constexpr std::size_t kStep = 16;
constexpr std::size_t kSmallestBlock = kStep + 8;
constexpr unsigned kLists = (kLargestBlock - 8) / kStep + 1;
static_assert((kLargestBlock - 8) % kStep == 0);

constexpr unsigned ListServing(std::size_t size) {
  return size <= kSmallestBlock ? 1 : static_cast<unsigned>((size + kStep - 9) / kStep);
}
constexpr unsigned ListHolding(std::size_t usable) { return static_cast<unsigned>((usable - 8) / kStep); }
constexpr std::size_t ListBytes(unsigned list) { return list * kStep + 8; }

enum State : unsigned char { kUnused, kLive, kGone };

// Room rather than counts, so that one test per release both bounds the cache
// and turns away releases into the stand-ins below, which have none.
struct Cache {
  void* head[kLists];
  unsigned short room[kLists];
  std::size_t bytesRoom;
  State state;
};
static_assert(kBlocksPerSize <= 0xFFFF);

// Stand-ins before a thread's first release and after its end: empty and
// without room, never written.
Cache g_unused{{}, {}, 0, kUnused};
Cache g_gone{{}, {}, 0, kGone};

// Only a pointer lives in thread-local storage, in the initial-exec model: one
// load reaches it, and a library loaded late still finds room for 8 bytes.
__attribute__((tls_model("initial-exec"))) constinit thread_local Cache* t_cache = &g_unused;

void Empty(Cache& c) {
  for (unsigned list = 0; list < kLists; ++list) {
    for (void* p = c.head[list]; p != nullptr;) {
      void* next = *static_cast<void**>(p);
      std::free(p);
      p = next;
    }
    c.head[list] = nullptr;
    c.room[list] = kBlocksPerSize;
  }
  c.bytesRoom = kThreadBytes;
}

// Thread-local destructors run in the reverse order of construction, so
// releases from destructors that run after this one find the cache gone and go
// straight to free(); so do those at process exit.
struct Reaper {
  Cache* cache;
  explicit Reaper(Cache* c) : cache(c) {}
  Reaper(const Reaper&) = delete;
  Reaper& operator=(const Reaper&) = delete;
  ~Reaper() {
    t_cache = &g_gone;
    Empty(*cache);
    std::free(cache);
  }
};

// The calling thread's own cache, made at its first release; null once it ended
// or when there is no memory for one.
Cache* Open() {
  if (t_cache->state != kUnused) return nullptr;
  auto* c = static_cast<Cache*>(std::calloc(1, sizeof(Cache)));
  if (c == nullptr) return nullptr;
  for (unsigned short& room : c->room) room = kBlocksPerSize;
  c->bytesRoom = kThreadBytes;
  c->state = kLive;
  thread_local Reaper reaper(c);
  t_cache = c;
  return c;
}

// Unused, and so marked, where the cache is off.
[[maybe_unused]] void* Take(std::size_t size) {
  if (size > kLargestBlock) return nullptr;
  Cache& c = *t_cache;
  unsigned list = ListServing(size);
  void* p = c.head[list];
  if (p == nullptr) return nullptr;
  c.head[list] = *static_cast<void**>(p);
  ++c.room[list];
  c.bytesRoom += ListBytes(list);
  return p;
}

bool Push(Cache& c, void* block, unsigned list) {
  if (c.room[list] == 0 || c.bytesRoom < ListBytes(list)) return false;
  *static_cast<void**>(block) = c.head[list];
  c.head[list] = block;
  --c.room[list];
  c.bytesRoom -= ListBytes(list);
  return true;
}

// When the thread's cache is full, not made yet or gone.
[[gnu::noinline]] void KeepElsewhere(void* block, unsigned list) {
  if (Cache* c = Open(); c != nullptr && Push(*c, block, list)) return;
  std::free(block);
}

[[maybe_unused]] void Keep(void* block, std::size_t usable) {
  if (usable - kSmallestBlock > kLargestBlock - kSmallestBlock) return std::free(block);
  unsigned list = ListHolding(usable);
  if (!Push(*t_cache, block, list)) KeepElsewhere(block, list);
}

}  // namespace

void* Allocate(std::size_t size) {
  if constexpr (kEnabled) {
    if (void* p = Take(size)) return p;
  }
  return std::malloc(size);
}

void* Reallocate(void* block, std::size_t size) {
  if (block == nullptr) return Allocate(size);
  if constexpr (kEnabled) {
    std::size_t usable = malloc_usable_size(block);
    // A big block shrunk far is handed back to the C library to split.
    if (size <= usable && (usable <= kLargestBlock || size >= usable / 2)) return block;
    if (usable <= kLargestBlock) {
      if (void* fresh = Take(size)) {
        std::memcpy(fresh, block, usable < size ? usable : size);
        Keep(block, usable);
        return fresh;
      }
    }
  }
  return std::realloc(block, size);
}

void Release(void* block) {
  if (block == nullptr) return;
  if constexpr (kEnabled) {
    Keep(block, malloc_usable_size(block));
  } else {
    std::free(block);
  }
}

void Trim() {
  if (t_cache->state == kLive) Empty(*t_cache);
}

Held HeldByThisThread() {
  const Cache& c = *t_cache;
  if (c.state != kLive) return Held{0, 0};
  Held held{0, kThreadBytes - c.bytesRoom};
  for (unsigned short room : c.room) held.blocks += kBlocksPerSize - room;
  return held;
}

}  // namespace blockcache

// A per-thread cache of freed small blocks under the task allocator. A
// sentence's storage is freed in one burst of hundreds of blocks and rebuilt at
// once, which overflows the C library's own small per-thread cache and sends
// most frees down its slow path; keeping them here makes the rebuild a list pop.
//
// Blocks stay ordinary malloc blocks: one freed on another thread than the one
// that allocated it joins the freeing thread's cache, and anything not cached
// goes to free(). Each thread's cache is bounded and emptied when the thread
// ends. Under AddressSanitizer the cache is off, so it hides no use-after-free.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define NV_BLOCK_CACHE 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define NV_BLOCK_CACHE 0
#endif
#endif
#ifndef NV_BLOCK_CACHE
#define NV_BLOCK_CACHE 1
#endif

namespace blockcache {

constexpr bool kEnabled = NV_BLOCK_CACHE != 0;
// The largest block (usable bytes) a cache keeps; larger ones go to free().
constexpr std::size_t kLargestBlock = 2048 + 8;
// What one thread's cache may hold at most, in all and of one size; closing a
// translation object frees some thousands of blocks of the smallest size.
constexpr std::size_t kThreadBytes = std::size_t{1} << 20;
constexpr unsigned kBlocksPerSize = 8192;

// malloc, realloc and free with the cache between. Sizes are at least 1.
// Reallocate keeps a block that already has room, and on failure returns null
// and leaves the block as it was. Private to the platform library, so the task
// allocator reaches them without going through the symbol table.
#define NV_BLOCK_CACHE_LOCAL __attribute__((visibility("hidden")))
NV_BLOCK_CACHE_LOCAL void* Allocate(std::size_t size);
NV_BLOCK_CACHE_LOCAL void* Reallocate(void* block, std::size_t size);
NV_BLOCK_CACHE_LOCAL void Release(void* block);
#undef NV_BLOCK_CACHE_LOCAL

// Hands what the calling thread's cache holds back to free(), as a thread does
// before it waits idle: a pool of idle threads then holds no cached memory.
void Trim();

// What the calling thread's cache holds now.
struct Held {
  std::size_t blocks;
  std::size_t bytes;
};
Held HeldByThisThread();

}  // namespace blockcache

#pragma once
// The three collections of the system's modules: TVector (a counted array),
// TList (a doubly linked list whose nodes live in one array, addressed by index,
// -1 for none, freed nodes reused) and TSet (distinct elements, linear search).
//
// Vector and list arrays come from the task allocator, because vectors of texts
// cross module boundaries inside text and property lists. Elements are moved
// bitwise when an array grows, shrinks or shifts: an element type must not
// point into itself (texts, numbers, pointers and records of them are fine).
// Allocation failure throws std::bad_alloc and leaves the container as it was;
// shrinking never fails (a refused smaller block keeps the larger one).
// Containers are used by one thread at a time.
//
// A vector's array has room for at least Room(count) elements, the count
// rounded up to a power of two, so that appending one by one reallocates only
// when the count reaches a power of two: feature lists and node lists are built
// an element at a time on every sentence. The room is not stored (the layout
// of a vector is two fields that modules share), so every array of a vector
// comes from AllocItems or ReallocItems; an array may have more room than that.

#include "platform/com.h"

#include <bit>
#include <cstring>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

namespace nvcontainers {
inline void* Allocate(std::size_t size) {
  void* block = CoTaskMemAlloc(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
// Grows a block, or makes the first one: most arrays grow from nothing, and a
// plain allocation costs less than reallocating nothing. Throws on failure,
// leaving the old block as it was.
inline void* Grow(void* block, std::size_t size) {
  void* grown = block == nullptr ? CoTaskMemAlloc(size) : CoTaskMemRealloc(block, size);
  if (grown == nullptr) throw std::bad_alloc();
  return grown;
}
}  // namespace nvcontainers

#define NV_TASK_ALLOCATED                                                                          \
  static void* operator new(std::size_t size) { return nvcontainers::Allocate(size); }            \
  static void* operator new[](std::size_t size) { return nvcontainers::Allocate(size); }          \
  static void operator delete(void* block) noexcept { CoTaskMemFree(block); }                     \
  static void operator delete[](void* block) noexcept { CoTaskMemFree(block); }

template <class T>
class TVector {
 public:
  NV_TASK_ALLOCATED

  TVector() noexcept = default;
  TVector(const TVector& other) : count(0), items(nullptr) {
    items = CopyItems(other.items, other.count);
    count = other.count;
  }
  TVector(TVector&& other) noexcept
      : count(std::exchange(other.count, 0)), items(std::exchange(other.items, nullptr)) {}
  ~TVector() {
    FreeItems(items, count);
    count = 0;
    items = nullptr;
  }

  TVector& operator=(const TVector& other) {
    if (this == &other) return *this;
    if (count == other.count) {
      for (int i = 0; i < count; ++i) items[i] = other.items[i];
      return *this;
    }
    T* fresh = CopyItems(other.items, other.count);
    FreeItems(items, count);
    items = fresh;
    count = other.count;
    return *this;
  }
  TVector& operator=(TVector&& other) noexcept {
    if (this != &other) {
      FreeItems(items, count);
      count = std::exchange(other.count, 0);
      items = std::exchange(other.items, nullptr);
    }
    return *this;
  }

  int Count() const { return count; }
  T& operator[](int i) { return items[i]; }
  const T& operator[](int i) const { return items[i]; }

  // The room an array of `count` elements has at least: 0, then the count
  // rounded up to a power of two, never below a 64-byte block's worth of small
  // elements, since most feature and child lists stay that short.
  static int Room(int count) {
    if (count <= 0) return 0;
    constexpr unsigned kMinRoom = std::bit_floor(sizeof(T) >= 64 ? 1u : static_cast<unsigned>(64 / sizeof(T)));
    const unsigned room = std::bit_ceil(static_cast<unsigned>(count));
    return static_cast<int>(room < kMinRoom ? kMinRoom : room);
  }

  // A new array of `count` default-constructed elements (room for Room(count));
  // null for 0.
  static T* AllocItems(int count) {
    if (count <= 0) return nullptr;
    T* fresh = AllocRaw(count);
    try {
      ConstructRange(fresh, 0, count);
    } catch (...) {
      CoTaskMemFree(fresh);
      throw;
    }
    return fresh;
  }
  // Resizes an array, destroying the elements cut off and default-constructing
  // the new ones; elements that stay move bitwise. A failed grow throws and
  // keeps the old array; a shrink never fails.
  static T* ReallocItems(T* items, int oldCount, int newCount) {
    if (newCount <= 0) {
      FreeItems(items, oldCount);
      return nullptr;
    }
    if (items == nullptr) return AllocItems(newCount);
    if (newCount == oldCount) return items;
    if (newCount < oldCount) {
      for (int i = newCount; i < oldCount; ++i) items[i].~T();
      return Shrunk(items, oldCount, newCount);
    }
    T* grown = newCount > Room(oldCount) ? GrowRaw(items, newCount) : items;
    ConstructRange(grown, oldCount, newCount);
    return grown;
  }
  static void FreeItems(T* items, int count) noexcept {
    if (items == nullptr) return;
    if constexpr (!std::is_trivially_destructible_v<T>)
      for (int i = 0; i < count; ++i) items[i].~T();
    CoTaskMemFree(items);
  }

  int Find(const T& item, int from = 0) const {
    for (int i = from < 0 ? 0 : from; i < count; ++i)
      if (items[i] == item) return i;
    return -1;
  }

  // Inserts before element `index` (0 <= index <= count) and returns `index`.
  // `item` may be an element of this vector.
  int Insert(int index, const T& item) {
    if (Holds(&item)) {
      T copy(item);
      return Insert(index, copy);
    }
    if (count + 1 > Room(count)) items = GrowRaw(items, count + 1);
    T* slot = items + index;
    // Most inserts append (feature lists): nothing to shift.
    const std::size_t after = sizeof(T) * static_cast<std::size_t>(count - index);
    if (after != 0) std::memmove(static_cast<void*>(slot + 1), static_cast<const void*>(slot), after);
    try {
      ::new (static_cast<void*>(slot)) T(item);
    } catch (...) {
      if (after != 0) std::memmove(static_cast<void*>(slot), static_cast<const void*>(slot + 1), after);
      throw;
    }
    ++count;
    return index;
  }

  // Inserts at the end and returns the new element's index. Feature lists are
  // built by appending on every parse action, so a step into room the array
  // already has stays inline; only a full array takes Insert's path.
  int Append(const T& item) {
    if (items == nullptr) return AppendFirst(item);
    if (count >= Room(count)) return Insert(count, item);
    ::new (static_cast<void*>(items + count)) T(item);
    return count++;
  }

  // Removes n elements at `index` (index + n <= count).
  void Remove(int index, int n = 1) {
    if (n <= 0) return;
    if constexpr (!std::is_trivially_destructible_v<T>)
      for (int i = index; i < index + n; ++i) items[i].~T();
    std::memmove(static_cast<void*>(items + index), static_cast<const void*>(items + index + n),
                 sizeof(T) * static_cast<std::size_t>(count - index - n));
    const int oldCount = count;
    count -= n;
    if (count == 0) {
      CoTaskMemFree(items);
      items = nullptr;
    } else {
      items = Shrunk(items, oldCount, count);
    }
  }

  // Moves element `from` to stand just before the element that was at `to`
  // (to may be count: the end).
  void Move(int from, int to) {
    if (from == to || from + 1 == to) return;
    alignas(T) unsigned char held[sizeof(T)];
    std::memcpy(held, static_cast<const void*>(items + from), sizeof(T));
    if (from < to) {
      std::memmove(static_cast<void*>(items + from), static_cast<const void*>(items + from + 1),
                   sizeof(T) * static_cast<std::size_t>(to - from - 1));
      std::memcpy(static_cast<void*>(items + to - 1), held, sizeof(T));
    } else {
      std::memmove(static_cast<void*>(items + to + 1), static_cast<const void*>(items + to),
                   sizeof(T) * static_cast<std::size_t>(from - to));
      std::memcpy(static_cast<void*>(items + to), held, sizeof(T));
    }
  }

  int count = 0;
  T* items = nullptr;

 private:
  // Most lists are appended to from empty; the first array needs none of the
  // general insert's care (nothing to shift, `item` cannot be an element).
  int AppendFirst(const T& item) {
    T* fresh = AllocRaw(1);
    try {
      ::new (static_cast<void*>(fresh)) T(item);
    } catch (...) {
      CoTaskMemFree(fresh);
      throw;
    }
    items = fresh;
    count = 1;
    return 0;
  }
  bool Holds(const T* p) const {
    return count > 0 && std::less_equal<const T*>()(items, p) && std::less<const T*>()(p, items + count);
  }
  static void ConstructRange(T* array, int from, int to) {
    int i = from;
    try {
      for (; i < to; ++i) ::new (static_cast<void*>(array + i)) T();
    } catch (...) {
      while (i > from) array[--i].~T();
      throw;
    }
  }
  static T* CopyItems(const T* source, int n) {
    if (n <= 0) return nullptr;
    T* fresh = AllocRaw(n);
    int i = 0;
    try {
      for (; i < n; ++i) ::new (static_cast<void*>(fresh + i)) T(source[i]);
    } catch (...) {
      while (i > 0) fresh[--i].~T();
      CoTaskMemFree(fresh);
      throw;
    }
    return fresh;
  }
  static T* AllocRaw(int n) {
    return static_cast<T*>(nvcontainers::Allocate(sizeof(T) * static_cast<std::size_t>(Room(n))));
  }
  static T* GrowRaw(T* array, int n) {
    return static_cast<T*>(nvcontainers::Grow(static_cast<void*>(array), sizeof(T) * static_cast<std::size_t>(Room(n))));
  }
  // The array of a vector that went from `oldCount` elements down to `n` (> 0):
  // given back only when it has shrunk to a quarter or less, so that a count
  // going up and down across a power of two does not reallocate each time.
  static T* Shrunk(T* array, int oldCount, int n) noexcept {
    if (Room(n) * 4 > Room(oldCount)) return array;
    void* block = CoTaskMemRealloc(static_cast<void*>(array), sizeof(T) * static_cast<std::size_t>(Room(n)));
    return block != nullptr ? static_cast<T*>(block) : array;
  }
};

template <class T>
class TList {
 public:
  NV_TASK_ALLOCATED

  struct SNode {
    T value;
    int next;
    int prev;
  };

  explicit TList(int growBy = 16) : growBy(growBy < 1 ? 1 : growBy) {
    nodes = static_cast<SNode*>(nvcontainers::Allocate(sizeof(SNode) * static_cast<std::size_t>(this->growBy)));
    try {
      ConstructFree(0, this->growBy);
    } catch (...) {
      CoTaskMemFree(nodes);
      throw;
    }
    capacity = this->growBy;
    freeHead = 0;
  }
  // A list that takes its first nodes on its first Add: for lists made by the
  // thousand that mostly stay empty.
  struct SNoNodes {};
  TList(SNoNodes, int growBy) noexcept : growBy(growBy < 1 ? 1 : growBy) {}
  TList(const TList& other)
      : growBy(other.growBy), capacity(other.capacity), count(other.count), head(other.head),
        tail(other.tail), freeHead(other.freeHead) {
    if (capacity == 0) return;
    nodes = static_cast<SNode*>(nvcontainers::Allocate(sizeof(SNode) * static_cast<std::size_t>(capacity)));
    int i = 0;
    try {
      for (; i < capacity; ++i) ::new (static_cast<void*>(nodes + i)) SNode(other.nodes[i]);
    } catch (...) {
      while (i > 0) nodes[--i].~SNode();
      CoTaskMemFree(nodes);
      throw;
    }
  }
  TList(TList&& other) noexcept
      : growBy(other.growBy), capacity(std::exchange(other.capacity, 0)), count(std::exchange(other.count, 0)),
        nodes(std::exchange(other.nodes, nullptr)), head(std::exchange(other.head, -1)),
        tail(std::exchange(other.tail, -1)), freeHead(std::exchange(other.freeHead, -1)) {}
  ~TList() { Destroy(); }

  TList& operator=(const TList& other) {
    if (this != &other) {
      TList copy(other);
      Swap(copy);
    }
    return *this;
  }
  TList& operator=(TList&& other) noexcept {
    if (this != &other) {
      Destroy();
      growBy = other.growBy;
      capacity = std::exchange(other.capacity, 0);
      count = std::exchange(other.count, 0);
      nodes = std::exchange(other.nodes, nullptr);
      head = std::exchange(other.head, -1);
      tail = std::exchange(other.tail, -1);
      freeHead = std::exchange(other.freeHead, -1);
    }
    return *this;
  }
  void Swap(TList& other) noexcept {
    std::swap(growBy, other.growBy);
    std::swap(capacity, other.capacity);
    std::swap(count, other.count);
    std::swap(nodes, other.nodes);
    std::swap(head, other.head);
    std::swap(tail, other.tail);
    std::swap(freeHead, other.freeHead);
  }

  int Count() const { return count; }
  T& operator[](int node) { return nodes[node].value; }
  const T& operator[](int node) const { return nodes[node].value; }

  // Takes a free node (growing the array by growBy when none is left), appends
  // it at the tail and returns it. The node keeps its old value.
  int Add() {
    if (freeHead < 0) Grow();
    int node = freeHead;
    freeHead = nodes[node].next;
    if (freeHead >= 0) nodes[freeHead].prev = -1;
    nodes[node].prev = tail;
    nodes[node].next = -1;
    if (tail >= 0)
      nodes[tail].next = node;
    else
      head = node;
    tail = node;
    ++count;
    return node;
  }

  // Relinks `item` right after `where`; where -1: to the front; item -1: moves
  // `where` to the end.
  void MoveAfter(int where, int item) {
    if (where == item) return;
    if (item < 0) {
      Unlink(where);
      LinkAfter(tail, where);
      return;
    }
    Unlink(item);
    LinkAfter(where, item);
  }
  // Relinks `item` right before `where`; where -1: to the end; item -1: moves
  // `where` to the front.
  void MoveBefore(int where, int item) {
    if (where == item) return;
    if (item < 0) {
      Unlink(where);
      LinkAfter(-1, where);
      return;
    }
    Unlink(item);
    if (where < 0)
      LinkAfter(tail, item);
    else
      LinkAfter(nodes[where].prev, item);
  }

  // Returns the node to the front of the free chain; its value stays.
  void Remove(int node) {
    Unlink(node);
    nodes[node].prev = -1;
    nodes[node].next = freeHead;
    if (freeHead >= 0) nodes[freeHead].prev = node;
    freeHead = node;
  }

  // Grows the array by exactly `n` nodes when no node is free, so that a copy
  // of a short list takes no more nodes than it needs.
  void ReserveFree(int n) {
    if (freeHead < 0 && n > 0) Grow(n);
  }

  // Splices the whole used chain in front of the free chain.
  void Clear() {
    if (head < 0) return;
    nodes[tail].next = freeHead;
    if (freeHead >= 0) nodes[freeHead].prev = tail;
    freeHead = head;
    head = tail = -1;
    count = 0;
  }

  int growBy = 16;
  int capacity = 0;
  int count = 0;
  SNode* nodes = nullptr;
  int head = -1;
  int tail = -1;
  int freeHead = -1;

 private:
  void ConstructFree(int from, int to) {
    int i = from;
    try {
      for (; i < to; ++i) {
        ::new (static_cast<void*>(&nodes[i].value)) T();
        nodes[i].next = i + 1 < to ? i + 1 : -1;
        nodes[i].prev = i > from ? i - 1 : -1;
      }
    } catch (...) {
      while (i > from) nodes[--i].value.~T();
      throw;
    }
  }
  void Grow() { Grow(growBy); }
  void Grow(int by) {
    int grown = capacity + by;
    nodes = static_cast<SNode*>(nvcontainers::Grow(static_cast<void*>(nodes), sizeof(SNode) * static_cast<std::size_t>(grown)));
    ConstructFree(capacity, grown);
    freeHead = capacity;
    capacity = grown;
  }
  void Unlink(int node) {
    int prev = nodes[node].prev;
    int next = nodes[node].next;
    if (prev >= 0)
      nodes[prev].next = next;
    else
      head = next;
    if (next >= 0)
      nodes[next].prev = prev;
    else
      tail = prev;
    --count;
  }
  // where -1: at the front.
  void LinkAfter(int where, int node) {
    int next = where >= 0 ? nodes[where].next : head;
    nodes[node].prev = where;
    nodes[node].next = next;
    if (where >= 0)
      nodes[where].next = node;
    else
      head = node;
    if (next >= 0)
      nodes[next].prev = node;
    else
      tail = node;
    ++count;
  }
  void Destroy() noexcept {
    if (nodes == nullptr) return;
    if constexpr (!std::is_trivially_destructible_v<T>)
      for (int i = 0; i < capacity; ++i) nodes[i].value.~T();
    CoTaskMemFree(nodes);
    nodes = nullptr;
  }
};

template <class T>
class TSet {
 public:
  NV_TASK_ALLOCATED

  // Thrown by the index operator outside the elements.
  struct eBoundary {};

  TSet() noexcept = default;
  TSet(const TSet& other) : count(0), items(nullptr) {
    items = CopyOf(other.items, other.count, other.count);
    count = other.count;
  }
  TSet(TSet&& other) noexcept
      : count(std::exchange(other.count, 0)), items(std::exchange(other.items, nullptr)) {}
  ~TSet() {
    if (count > 0) FreeItems(items);
  }

  TSet& operator=(const TSet& other) {
    if (this == &other) return *this;
    T* fresh = CopyOf(other.items, other.count, other.count);
    if (count > 0) FreeItems(items);
    items = fresh;
    count = other.count;
    return *this;
  }
  TSet& operator=(TSet&& other) noexcept {
    if (this != &other) {
      if (count > 0) FreeItems(items);
      count = std::exchange(other.count, 0);
      items = std::exchange(other.items, nullptr);
    }
    return *this;
  }

  int Count() const { return count; }

  int Find(const T& item) const { return FindFrom(item, 0); }
  int FindFrom(const T& item, int from) const {
    for (int i = from < 0 ? 0 : from; i < count; ++i)
      if (items[i] == item) return i;
    return -1;
  }

  // The index of an equal element, else appends `item` (which may be one of
  // this set's own elements) and returns its index.
  int Add(const T& item) {
    int found = Find(item);
    if (found >= 0) return found;
    if constexpr (kPlain) {
      // Grown in place; a refused block leaves the set as it was.
      items = static_cast<T*>(nvcontainers::Grow(count > 0 ? items : nullptr, sizeof(T) * static_cast<std::size_t>(count + 1)));
      items[count] = item;  // not one of ours: Find would have returned it
      return count++;
    }
    T* fresh = CopyOf(items, count, count + 1);
    try {
      fresh[count] = item;
    } catch (...) {
      FreeItems(fresh);
      throw;
    }
    if (count > 0) FreeItems(items);
    items = fresh;
    return count++;
  }

  T& operator[](int i) {
    if (i < 0 || i >= count) throw eBoundary();
    return items[i];
  }
  const T& operator[](int i) const {
    if (i < 0 || i >= count) throw eBoundary();
    return items[i];
  }

  // Same elements, in any order.
  bool operator==(const TSet& other) const {
    if (count != other.count) return false;
    for (int i = 0; i < count; ++i)
      if (other.Find(items[i]) < 0) return false;
    return true;
  }
  bool operator!=(const TSet& other) const { return !(*this == other); }

  int count = 0;
  T* items = nullptr;

  // An array for `items` of `size` elements (uninitialised for plain types);
  // every array of a set comes from here, so that the set frees it in kind.
  static T* AllocItems(int size) {
    if constexpr (kPlain) {
      return static_cast<T*>(nvcontainers::Allocate(sizeof(T) * static_cast<std::size_t>(size)));
    } else {
      return new T[static_cast<std::size_t>(size)];
    }
  }

 private:
  // Plain elements live in task blocks, cheap to make and grow per parse node.
  static constexpr bool kPlain = std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>;

  static void FreeItems(T* array) noexcept {
    if constexpr (kPlain) {
      CoTaskMemFree(array);
    } else {
      delete[] array;
    }
  }

  // A new array of `size` elements holding the first n of `source`.
  static T* CopyOf(const T* source, int n, int size) {
    if (size <= 0) return nullptr;
    T* fresh = AllocItems(size);
    try {
      for (int i = 0; i < n; ++i) fresh[i] = source[i];
    } catch (...) {
      FreeItems(fresh);
      throw;
    }
    return fresh;
  }
};

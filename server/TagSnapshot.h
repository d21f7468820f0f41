#pragma once
// CTagSnapshot: the inline tags open at one point of a page, shared by every
// word read under them. A page changes its open tags far less often than it
// reads words, so each change makes one snapshot that the words until the next
// change hold. Counted without atomics (a scanner is used by one thread) and
// handed back to its pool once no word holds it; the pool keeps free snapshots
// by their number of tags, so that a new one mostly keeps its arrays.

#include "include/Strs.h"

#include <memory>
#include <vector>

class CTagSnapshotPool;

class CTagSnapshot {
 public:
  CTagSnapshot() noexcept = default;
  CTagSnapshot(const CTagSnapshot& other) noexcept : p(other.p) { Hold(); }
  CTagSnapshot& operator=(const CTagSnapshot& other) noexcept {
    if (p != other.p) {
      SNode* old = p;
      p = other.p;
      Hold();
      Drop(old);
    }
    return *this;
  }
  ~CTagSnapshot() { Drop(p); }
  const CStrs& operator*() const { return p->tags; }
  explicit operator bool() const { return p != nullptr; }
  bool operator==(const CTagSnapshot& other) const { return p == other.p; }
  bool operator!=(const CTagSnapshot& other) const { return p != other.p; }

 private:
  friend class CTagSnapshotPool;
  struct SNode {
    CStrs tags;
    int refs = 0;
    SNode* nextFree = nullptr;
    CTagSnapshotPool* pool = nullptr;
  };
  explicit CTagSnapshot(SNode* s) noexcept : p(s) { Hold(); }
  void Hold() const noexcept {
    if (p != nullptr) ++p->refs;
  }
  static void Drop(SNode* s) noexcept;
  SNode* p = nullptr;
};

// Owns every snapshot: it must outlive all that are held.
class CTagSnapshotPool {
 public:
  // A snapshot of `tags`, from a free one of the same size when there is one.
  CTagSnapshot Take(const CStrs& tags);

 private:
  friend class CTagSnapshot;
  using SNode = CTagSnapshot::SNode;
  // Free snapshots by their number of tags (the last: that many or more).
  static constexpr int kBuckets = 4;
  static int Bucket(int count) { return count < kBuckets - 1 ? count : kBuckets - 1; }
  void Free(SNode* s) noexcept {
    SNode*& head = free[Bucket(s->tags.Count())];
    s->nextFree = head;
    head = s;
  }
  // Makes `to` a copy of `from`; a list of the same size keeps its arrays.
  static void AssignTags(CStrs& to, const CStrs& from) {
    if (to.Count() != from.Count() || to.owns != 0) {
      to = from;
      return;
    }
    for (int i = 0; i < from.Count(); ++i) {
      if (to[i].Text() != from[i].Text()) to.SetText(i, from[i]);
      to.data.items[i] = from.data.items[i];
    }
  }

  std::vector<std::unique_ptr<SNode>> all;
  SNode* free[kBuckets] = {};
};

inline void CTagSnapshot::Drop(SNode* s) noexcept {
  if (s != nullptr && --s->refs == 0) s->pool->Free(s);
}

inline CTagSnapshot CTagSnapshotPool::Take(const CStrs& tags) {
  int bucket = Bucket(tags.Count());
  for (int b = 0; b < kBuckets && free[bucket] == nullptr; ++b)
    if (free[b] != nullptr) bucket = b;
  SNode* snap = free[bucket];
  if (snap != nullptr) {
    free[bucket] = snap->nextFree;
  } else {
    all.push_back(std::make_unique<SNode>());
    snap = all.back().get();
    snap->pool = this;
  }
  snap->nextFree = nullptr;
  try {
    AssignTags(snap->tags, tags);
  } catch (...) {
    Free(snap);
    throw;
  }
  return CTagSnapshot(snap);
}

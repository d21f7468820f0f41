#include "engine/TextAttr.h"

namespace {

inline bool SameTags(const CStrs& a, const CStrs& b) {
  if (a.Count() != b.Count()) return false;
  for (int i = 0; i < a.Count(); ++i)
    if (a.GetValue(i) != b.GetValue(i) || (a[i].Text() != b[i].Text() && a[i] != b[i])) return false;
  return true;
}

// Runs reuse their nodes' tag sets; most words carry the same tags as the last.
inline void AssignTags(CStrs& to, const CStrs& from) {
  if (to.Count() == from.Count() && to.owns == 0) {
    // Item by item: a set of the same size keeps its arrays.
    for (int i = 0; i < from.Count(); ++i) {
      if (to.GetValue(i) == from.GetValue(i) && (to[i].Text() == from[i].Text() || to[i] == from[i])) continue;
      to.SetText(i, from[i]);
      to.data.items[i] = from.data.items[i];
    }
    return;
  }
  to = from;
}

// The run of no tags over the whole word. Never written: lists that change
// take nodes of their own first.
CTextAttr::SNode plainRun{CTextAttrRun{}, -1, -1};

}  // namespace

bool CTextAttr::IsPlain() const {
  return count == 1 && (*this)[head].tags.Count() == 0 && (*this)[head].last == -1;
}

void CTextAttr::SharePlain() {
  nodes = &plainRun;
  capacity = 0;
  count = 1;
  head = tail = 0;
  freeHead = -1;
}

void CTextAttr::Unshare() {
  if (!Shared()) return;
  nodes = nullptr;
  count = 0;
  head = tail = freeHead = -1;
}

void CTextAttr::Own() {
  if (!Shared()) return;
  Unshare();
  try {
    (*this)[Add()].last = -1;
  } catch (...) {
    SharePlain();
    throw;
  }
}

void CTextAttr::PreferFree(const CStrs& tags) {
  // A free node that already holds these tags, or as many, saves building
  // the set anew; a word's runs take turns among a few sets.
  if (freeHead < 0) return;
  const int wanted = tags.Count();
  if (nodes[freeHead].value.tags.Count() == wanted && (wanted == 0 || SameTags(nodes[freeHead].value.tags, tags)))
    return;
  int best = -1;
  int looked = 0;
  for (int node = nodes[freeHead].next; node >= 0 && looked < 6; node = nodes[node].next, ++looked) {
    const CStrs& held = nodes[node].value.tags;
    if (held.Count() != wanted) continue;
    best = node;
    if (wanted == 0 || SameTags(held, tags)) break;
  }
  if (best < 0) return;
  SNode& chosen = nodes[best];
  nodes[chosen.prev].next = chosen.next;
  if (chosen.next >= 0) nodes[chosen.next].prev = chosen.prev;
  chosen.prev = -1;
  chosen.next = freeHead;
  nodes[freeHead].prev = best;
  freeHead = best;
}

CTextAttr::CTextAttr(const CStrs& tags) : TList<SAttr>(5) { AppendRun(tags, -1); }

CTextAttr& CTextAttr::operator=(const CTextAttr& other) {
  if (this == &other) return *this;
  if (capacity == 0 && other.IsPlain()) {
    // Copies by the thousand per sentence: no nodes to take or free.
    SharePlain();
    source = other.source;
    return *this;
  }
  if (Shared()) {
    // Built aside, so that a failed copy leaves the shared run as it was.
    CTextAttr copy;
    copy = other;
    Swap(copy);
    source = other.source;
    return *this;
  }
  bool fits = count == other.count;
  for (int mine = head, theirs = other.head; fits && theirs >= 0;
       mine = nodes[mine].next, theirs = other.nodes[theirs].next)
    fits = (*this)[mine].tags.Count() == other[theirs].tags.Count();
  if (fits) {
    // Runs of the same sizes: each takes over its counterpart's tags in place.
    for (int mine = head, theirs = other.head; theirs >= 0;
         mine = nodes[mine].next, theirs = other.nodes[theirs].next) {
      SAttr& run = (*this)[mine];
      AssignTags(run.tags, other[theirs].tags);
      run.last = other[theirs].last;
    }
    source = other.source;
    return *this;
  }
  if (capacity == 0) {
    // A fresh copy (a vertex taking its word's or child's runs) takes just the
    // nodes it needs: such copies are made and freed by the thousand per
    // sentence. Its new nodes hold no tags, so none is worth preferring.
    ReserveFree(other.count);
    for (int node = other.head; node >= 0; node = other.nodes[node].next) {
      SAttr& run = (*this)[Add()];
      if (other[node].tags.Count() != 0) run.tags = other[node].tags;
      run.last = other[node].last;
    }
    source = other.source;
    return *this;
  }
  Clear();
  for (int node = other.head; node >= 0; node = other.nodes[node].next) {
    PreferFree(other[node].tags);
    SAttr& run = (*this)[Add()];
    AssignTags(run.tags, other[node].tags);
    run.last = other[node].last;
  }
  source = other.source;
  return *this;
}

void CTextAttr::Clear() {
  // The nodes keep their tag sets for reuse; no run is left to show them.
  Unshare();
  TList<SAttr>::Clear();
  source = 0;
}

CTextAttr::SAttr& CTextAttr::NewRun(int index, const CStrs& tags) {
  if (tail >= 0) {
    if (index <= 0 || (nodes[tail].prev >= 0 && (*this)[nodes[tail].prev].last >= index - 1)) {
      // The previous run would end before it starts: it covers nothing.
      SAttr& run = (*this)[tail];
      run.last = -1;
      return run;
    }
    (*this)[tail].last = static_cast<short>(index - 1);
  }
  PreferFree(tags);
  SAttr& run = (*this)[Add()];
  run.last = -1;
  return run;
}

void CTextAttr::AppendRun(const CStrs& tags, int index) {
  if (tail < 0 && capacity == 0 && tags.Count() == 0) {
    SharePlain();
    return;
  }
  Own();
  if (tail < 0 && freeHead >= 0 && SameTags(nodes[freeHead].value.tags, tags)) {
    // The first run, and the next free node already holds its tags: the
    // common case of a word read under the same tags as one before.
    (*this)[Add()].last = -1;
    return;
  }
  SAttr& run = NewRun(index, tags);
  AssignTags(run.tags, tags);
}

void CTextAttr::AppendShifted(const CTextAttr& other, int offset) {
  if (other.count == 0) return;
  Own();
  bool first = true;
  for (int node = other.head; node >= 0; node = other.nodes[node].next) {
    const SAttr& from = other[node];
    if (!first) PreferFree(from.tags);
    SAttr& run = first ? NewRun(offset, from.tags) : (*this)[Add()];
    first = false;
    AssignTags(run.tags, from.tags);
    run.last = from.last == -1 ? -1 : static_cast<short>(from.last + offset);
  }
}

int CTextAttr::GetRun(int n, SAttr*& run, short& last) {
  int node = head;
  for (int i = 0; i < n && node >= 0; ++i) node = nodes[node].next;
  if (node < 0 || n < 0) return 0;
  run = &(*this)[node];
  last = run->last;
  return 1;
}

void CTextAttr::CopyRange(const CTextAttr& other, int start, int count) {
  Clear();
  int covered = 0;
  int remaining = count;
  for (int node = other.head; node >= 0 && remaining > 0; node = other.nodes[node].next) {
    const SAttr& run = other[node];
    if (run.last != -1 && run.last < start) continue;
    AppendRun(run.tags, covered);
    if (run.last == -1) break;
    int d = run.last - covered - start + 1;
    covered += d;
    remaining -= d;
  }
}

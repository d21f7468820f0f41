#pragma once
// CTextAttr: which inline tags are open over which characters of a word. A run
// is a set of open tags and the index of the last character it covers (-1: to
// the end of the word); runs follow the word's characters from the head.

#include "include/Containers.h"
#include "include/Strs.h"

#include <cstdint>

struct CTextAttrRun {
  // Open tags in opening order: text without angle brackets, datum the tag's id.
  CStrs tags;
  short last = -1;
};

class CTextAttr : public TList<CTextAttrRun> {
 public:
  using SAttr = CTextAttrRun;

  // Most words and analyses carry no tags: their runs are made on demand, and
  // the common run of no tags over the whole word is shared, not copied.
  CTextAttr() noexcept : TList<SAttr>(SNoNodes(), 5) {}
  explicit CTextAttr(const CStrs& tags);
  CTextAttr(const CTextAttr& other) : TList<SAttr>(SNoNodes(), 5) { *this = other; }
  CTextAttr(CTextAttr&& other) noexcept : TList<SAttr>(std::move(other)), source(other.source) {}
  ~CTextAttr() { Clear(); }
  CTextAttr& operator=(const CTextAttr& other);

  void Clear();
  void AppendRun(const CStrs& tags, int index);
  void AppendShifted(const CTextAttr& other, int offset);
  int GetRun(int n, SAttr*& run, short& last);
  void CopyRange(const CTextAttr& other, int start, int count);

  // The scanner's record of how the word stood in the page (0: none), so that
  // a word written back unchanged comes out as it came in. Copies carry it;
  // cutting the runs drops it.
  std::uint64_t source = 0;

 private:
  // A shared run points at one read-only node it does not own and holds no
  // capacity; each library linking this file has its own such node, so the
  // state is told by its shape, not the node's address.
  bool Shared() const { return capacity == 0 && nodes != nullptr; }
  bool IsPlain() const;
  void SharePlain();
  // Drops a shared run without taking nodes.
  void Unshare();
  // Turns a shared run into one of its own before the list changes.
  void Own();
  // Appends a run for `tags`; a run before it that would cover nothing is
  // replaced.
  SAttr& NewRun(int index, const CStrs& tags);
  // Moves a free node suited to hold `tags` to the front of the free chain.
  void PreferFree(const CStrs& tags);
};

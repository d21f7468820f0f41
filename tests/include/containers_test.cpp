/*
 * Drives TVector, TList and TSet through edits, copies and refused allocations, and checks their
 * public fields as well as their results. Counted keeps a tally of live elements, which must be
 * back at 0 once a test's inner scope has closed, and UsedChain verifies the links of a whole
 * list. FailNext with 1 arms a failure of the next task allocation and with 0 disarms it. A test
 * therefore arms it just before the call under test, and disarms it where the failure may not have
 * been used up.
 */
#include <gtest/gtest.h>

#include "include/Containers.h"
#include "include/Str.h"
#include "platform/testhooks.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

// An element that counts live objects, so leaks and double destruction show.
struct Counted {
  // Shared by the tests, so each one that counts sets it to 0 before it makes any element.
  static int live;
  std::int32_t value = 0;
  Counted() { ++live; }
  Counted(int v) : value(v) { ++live; }  // NOLINT
  Counted(const Counted& other) : value(other.value) { ++live; }
  // Assignment changes an object that is already counted, so the tally stays as it is.
  Counted& operator=(const Counted& other) = default;
  ~Counted() { --live; }
  bool operator==(const Counted& other) const { return value == other.value; }
};
int Counted::live = 0;

std::string Texts(const TVector<CStr>& v) {
  std::string out;
  for (int i = 0; i < v.count; ++i) out += v.items[i].Text();
  return out;
}

// Makes one element per character, so that an expected order can be written as a plain string.
TVector<CStr> Letters(const char* letters) {
  TVector<CStr> v;
  for (const char* p = letters; *p != 0; ++p) v.Insert(v.count, CStr(*p));
  return v;
}

// Walks the used chain both ways and checks that every node is in exactly one chain.
template <class T>
std::vector<int> UsedChain(const TList<T>& list) {
  // The backward walk puts each node in front, so the two lists match only when the next and prev
  // links agree.
  std::vector<int> forward, backward;
  for (int n = list.head; n >= 0; n = list.nodes[n].next) forward.push_back(n);
  for (int n = list.tail; n >= 0; n = list.nodes[n].prev) backward.insert(backward.begin(), n);
  EXPECT_EQ(forward, backward);
  EXPECT_EQ(static_cast<int>(forward.size()), list.count);
  // One tally per node, used or free. A 0 at the end means a node lost from both chains, a 2 one
  // that is linked twice.
  std::vector<int> seen(static_cast<std::size_t>(list.capacity), 0);
  for (int n : forward) ++seen[static_cast<std::size_t>(n)];
  // The free chain keeps its prev links too, starting from -1 at its head.
  int previous = -1;
  for (int n = list.freeHead; n >= 0; n = list.nodes[n].next) {
    EXPECT_EQ(list.nodes[n].prev, previous);
    previous = n;
    ++seen[static_cast<std::size_t>(n)];
  }
  for (int s : seen) EXPECT_EQ(s, 1);
  return forward;
}

}  // namespace

TEST(Vector, MoveInsertRemove) {
  struct Case {
    int from, to;
    const char* expected;
  };
  // The target is a gap counted before the element is taken out: Move(0, 3) puts a in front of d
  // and gives bcad. Hence 4 means the end, and moving 1 to gap 1 or 2 changes nothing.
  for (const Case& c : {Case{0, 3, "bcad"}, Case{3, 0, "dabc"}, Case{1, 4, "acdb"}, Case{2, 2, "abcd"},
                        Case{1, 2, "abcd"}, Case{0, 4, "bcda"}, Case{3, 1, "adbc"}}) {
    TVector<CStr> v = Letters("abcd");
    v.Move(c.from, c.to);
    EXPECT_EQ(Texts(v), c.expected) << c.from << "->" << c.to;
  }
  TVector<CStr> v = Letters("abc");
  EXPECT_EQ(v.Insert(v.count, CStr("z")), 3);
  EXPECT_EQ(v.Insert(1, CStr("y")), 1);
  EXPECT_EQ(Texts(v), "aybcz");
  EXPECT_EQ(v.Find(CStr("c"), 0), 3);
  EXPECT_EQ(v.Find(CStr("a"), 1), -1);
  // Takes an index and a number of elements: from aybcz it removes y and b.
  v.Remove(1, 2);
  EXPECT_EQ(Texts(v), "acz");
  v.Remove(0, v.count);
  EXPECT_EQ(v.count, 0);
  // Removing the last elements also gives the array back.
  EXPECT_EQ(v.items, nullptr);
}

TEST(Vector, InsertingItsOwnElementReadsNoFreedMemory) {
  TVector<CStr> v = Letters("abc");
  for (int i = 0; i < 20; ++i) v.Insert(0, v.items[v.count - 1]);  // each insert reallocates
  EXPECT_EQ(v.count, 23);
  // The last element, c, went to the front 20 times, which makes 20 c's, then ab, then the first
  // c.
  EXPECT_EQ(Texts(v), std::string(21, 'c').insert(20, "ab"));
  // Appending an element to a full array: the copy is taken before it moves.
  TVector<CStr> w = Letters("ab");
  // The source is always the last but one, so ab grows to aba, then abab, up to 42 elements.
  for (int i = 0; i < 40; ++i) EXPECT_EQ(w.Append(w.items[w.count - 2]), i + 2);
  std::string alternating;
  for (int i = 0; i < 21; ++i) alternating += "ab";
  EXPECT_EQ(Texts(w), alternating);
}

TEST(Vector, CopiesAreDeepAndSurviveSelfAssignment) {
  Counted::live = 0;
  {
    TVector<Counted> a;
    for (int i = 0; i < 5; ++i) a.Insert(a.count, Counted(i));
    TVector<Counted> b(a);
    b.items[0].value = 99;
    EXPECT_EQ(a.items[0].value, 0);
    TVector<Counted>& alias = a;
    // Source and target are one object here, so an assignment that emptied the target first would
    // lose the elements.
    a = alias;
    EXPECT_EQ(a.count, 5);
    EXPECT_EQ(a.items[4].value, 4);
    b = a;
    EXPECT_EQ(b.items[0].value, 0);
    TVector<Counted> empty;
    b = empty;
    EXPECT_EQ(b.items, nullptr);
    a.Move(0, 5);
    a.Remove(1, 3);
    // Five elements less the three removed leaves two. The vector b is empty by now and adds none.
    EXPECT_EQ(Counted::live, 2);
    // ReallocItems works on the array alone: it creates or destroys elements to reach the new
    // count, and the caller must store both the pointer and the count. With a stale count the
    // destructor would see the wrong number of elements.
    a.items = TVector<Counted>::ReallocItems(a.items, a.count, 4);
    a.count = 4;
    EXPECT_EQ(Counted::live, 4);
    a.items = TVector<Counted>::ReallocItems(a.items, a.count, 1);
    a.count = 1;
    EXPECT_EQ(Counted::live, 1);
  }
  EXPECT_EQ(Counted::live, 0);
}

// Appending one at a time allocates only when the count reaches a power of
// two, and the elements survive every move of the array up and down.
TEST(Vector, GrowsGeometricallyAndKeepsItsElements) {
  Counted::live = 0;
  {
    TVector<Counted> v;
    for (int i = 0; i < 1000; ++i) {
      // A power of two shares no bit with the number below it: 8 & 7 is 0, but 6 & 5 is 4.
      const bool full = i > 0 && (i & (i - 1)) == 0;
      // The failure is armed just where no allocation is expected, so an unneeded one throws and
      // fails the test.
      nvhooks::Set(nvhooks::FailNext{nvhooks::kTaskAllocation, full || i == 0 ? 0 : 1});
      // Within room neither way of appending reaches the armed failure.
      ASSERT_EQ(i % 2 == 0 ? v.Insert(v.count, Counted(i)) : v.Append(Counted(i)), i);
      nvhooks::Set(nvhooks::FailNext{nvhooks::kTaskAllocation, 0});
    }
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(v.items[i].value, i);
    while (v.count > 1) {
      v.Remove(0, v.count / 2);
      // Each pass removes from the front, so what is left is the tail of 0 to 999. With 500 left,
      // element 0 is 500.
      for (int i = 0; i < v.count; ++i) ASSERT_EQ(v.items[i].value, 1000 - v.count + i);
    }
    for (int i = 0; i < 100; ++i) v.Insert(0, Counted(-i));
    EXPECT_EQ(v.count, 101);
    EXPECT_EQ(v.items[0].value, -99);
    EXPECT_EQ(v.items[100].value, 999);
    EXPECT_EQ(Counted::live, 101);
  }
  EXPECT_EQ(Counted::live, 0);
}

TEST(Vector, FailedGrowAndShrinkLeaveTheVectorValid) {
  Counted::live = 0;
  {
    // The first array refused: the vector stays empty.
    TVector<Counted> v;
    for (bool append : {false, true}) {
      nvhooks::Set(nvhooks::FailNext{nvhooks::kTaskAllocation, 1});
      // The two ways of appending must fail alike, with neither a count nor an array left behind.
      EXPECT_THROW(append ? v.Append(Counted(1)) : v.Insert(0, Counted(1)), std::bad_alloc);
      EXPECT_EQ(v.count, 0);
      EXPECT_EQ(v.items, nullptr);
    }
    // A full array four times the smallest room, so that one more element
    // grows it and cutting it to one element gives the block back.
    const int full = TVector<Counted>::Room(1) * 4;
    for (int i = 0; i < full; ++i) v.Insert(v.count, Counted(i));
    nvhooks::Set(nvhooks::FailNext{nvhooks::kTaskAllocation, 1});
    // The larger block must be obtained before any element shifts, or element 0 would no longer be
    // 0.
    EXPECT_THROW(v.Insert(0, Counted(7)), std::bad_alloc);
    EXPECT_EQ(v.count, full);
    EXPECT_EQ(v.items[0].value, 0);
    nvhooks::Set(nvhooks::FailNext{nvhooks::kTaskAllocation, 1});
    // The throw comes before the assignment, so v.items still points to the old array.
    EXPECT_THROW(v.items = TVector<Counted>::ReallocItems(v.items, v.count, full + 6), std::bad_alloc);
    EXPECT_EQ(v.items[3].value, 3);
    nvhooks::Set(nvhooks::FailNext{nvhooks::kTaskAllocation, 1});
    TVector<Counted> copy;
    EXPECT_THROW(copy = v, std::bad_alloc);
    EXPECT_EQ(copy.count, 0);
    // A refused smaller block keeps the larger one (a block is given back
    // once the vector is down to a quarter of it).
    nvhooks::Set(nvhooks::FailNext{nvhooks::kTaskAllocation, 1});
    // Remove must not throw here: the smaller block is only a saving, and the old one still holds
    // the remaining element.
    v.Remove(0, full - 1);
    EXPECT_EQ(v.count, 1);
    EXPECT_EQ(v.items[0].value, full - 1);
    EXPECT_EQ(Counted::live, 1);
  }
  nvhooks::Set(nvhooks::FailNext{nvhooks::kTaskAllocation, 0});
  EXPECT_EQ(Counted::live, 0);
}

TEST(List, GrowsInStepsAndReusesFreedNodes) {
  TList<CStr> list(3);
  EXPECT_EQ(list.capacity, 3);
  EXPECT_EQ(list.Add(), 0);
  EXPECT_EQ(list.Add(), 1);
  EXPECT_EQ(list.Add(), 2);
  EXPECT_EQ(list.capacity, 3);
  // The step is 3, so the fourth Add takes the capacity from 3 to 6. Node numbers given out
  // earlier stay valid.
  EXPECT_EQ(list.Add(), 3);
  EXPECT_EQ(list.capacity, 6);
  for (int n = 0; n < 4; ++n) list.nodes[n].value = CStr(n);

  list.Remove(1);
  EXPECT_EQ(UsedChain(list), (std::vector<int>{0, 2, 3}));
  EXPECT_EQ(list.Add(), 1);  // last removed, first reused
  EXPECT_STREQ(list[1].Text(), "1");  // the old value waits for its owner
  EXPECT_EQ(UsedChain(list), (std::vector<int>{0, 2, 3, 1}));

  list.Remove(2);
  list.Remove(0);
  // Freed nodes come back last in, first out: 0, then 2, and only then the unused node 4. Each
  // joins the end of the used chain, whatever its number.
  EXPECT_EQ(list.Add(), 0);
  EXPECT_EQ(list.Add(), 2);
  EXPECT_EQ(list.Add(), 4);
  EXPECT_EQ(UsedChain(list), (std::vector<int>{3, 1, 0, 2, 4}));
}

TEST(List, AListMadeWithoutNodesTakesThemOnItsFirstAdd) {
  TList<CStr> list(TList<CStr>::SNoNodes(), 3);
  EXPECT_EQ(list.capacity, 0);
  EXPECT_EQ(list.nodes, nullptr);
  // The copy must take over the step as well, since its first Add below also brings 3 nodes.
  TList<CStr> copy(list);
  EXPECT_EQ(copy.nodes, nullptr);

  nvhooks::Set(nvhooks::FailNext{nvhooks::kTaskAllocation, 1});
  EXPECT_THROW(list.Add(), std::bad_alloc);
  // A refused first block leaves the list as it was, and the same list is filled below.
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.capacity, 0);
  nvhooks::Set(nvhooks::FailNext{nvhooks::kTaskAllocation, 0});

  for (TList<CStr>* l : {&list, &copy}) {
    EXPECT_EQ(l->Add(), 0);
    EXPECT_EQ(l->capacity, 3);
    (*l)[0] = CStr("a");
    EXPECT_EQ(UsedChain(*l), (std::vector<int>{0}));
  }
}

TEST(List, MovesAndClear) {
  // The first argument is the anchor and the second the node that moves: MoveAfter(2, 0) turns 0,
  // 1, 2, 3 into 1, 2, 0, 3. If the second is -1, the first is moved instead, to the end by
  // MoveAfter and to the front by MoveBefore.
  struct Case {
    const char* name;
    void (*apply)(TList<long>&);
    std::vector<int> expected;
  };
  // Nodes 0..3 in order.
  const Case cases[] = {
      {"after -1: to the front", [](TList<long>& l) { l.MoveAfter(-1, 2); }, {2, 0, 1, 3}},
      {"before -1: to the end", [](TList<long>& l) { l.MoveBefore(-1, 1); }, {0, 2, 3, 1}},
      {"after, item -1: to the end", [](TList<long>& l) { l.MoveAfter(0, -1); }, {1, 2, 3, 0}},
      {"before, item -1: to the front", [](TList<long>& l) { l.MoveBefore(3, -1); }, {3, 0, 1, 2}},
      {"after", [](TList<long>& l) { l.MoveAfter(2, 0); }, {1, 2, 0, 3}},
      {"after the tail", [](TList<long>& l) { l.MoveAfter(3, 1); }, {0, 2, 3, 1}},
      {"before", [](TList<long>& l) { l.MoveBefore(1, 3); }, {0, 3, 1, 2}},
      {"before the head", [](TList<long>& l) { l.MoveBefore(0, 2); }, {2, 0, 1, 3}},
      {"after its own predecessor", [](TList<long>& l) { l.MoveAfter(1, 2); }, {0, 1, 2, 3}},
      {"onto itself", [](TList<long>& l) { l.MoveAfter(2, 2); l.MoveBefore(1, 1); }, {0, 1, 2, 3}},
      {"both -1", [](TList<long>& l) { l.MoveAfter(-1, -1); l.MoveBefore(-1, -1); }, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    TList<long> list(2);
    for (int i = 0; i < 4; ++i) list.Add();
    c.apply(list);
    EXPECT_EQ(UsedChain(list), c.expected) << c.name;
  }

  TList<long> list(4);
  list.Clear();
  EXPECT_EQ(list.freeHead, 0);
  EXPECT_EQ(UsedChain(list), std::vector<int>{});
  list.Add();
  list.Add();
  // The used chain is now 1, 0, so the first node reused after Clear shows that the chain's head,
  // not the lowest number, leads the free chain.
  list.MoveAfter(-1, 1);
  list.Clear();
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.head, -1);
  EXPECT_EQ(UsedChain(list), std::vector<int>{});
  EXPECT_EQ(list.Add(), 1);  // the old head
}

TEST(List, CopiesAreDeepAndSurviveSelfAssignment) {
  Counted::live = 0;
  {
    TList<Counted> a(2);
    for (int i = 0; i < 3; ++i) a[a.Add()].value = i;
    // Three nodes are in use, but two steps of 2 make four, and an unused node holds a constructed
    // value too.
    EXPECT_EQ(Counted::live, 4);
    TList<Counted> b(a);
    b[0].value = 50;
    EXPECT_EQ(a[0].value, 0);
    TList<Counted>& alias = a;
    a = alias;
    EXPECT_EQ(UsedChain(a), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(a[2].value, 2);
    b = a;
    EXPECT_EQ(b[0].value, 0);
    nvhooks::Set(nvhooks::FailNext{nvhooks::kTaskAllocation, 1});
    // Takes the fourth node, which is already there, so the armed failure waits for the next Add,
    // which has to grow.
    a.Add();
    EXPECT_THROW(a.Add(), std::bad_alloc);
    nvhooks::Set(nvhooks::FailNext{nvhooks::kTaskAllocation, 0});
    EXPECT_EQ(a.capacity, 4);
    EXPECT_EQ(UsedChain(a), (std::vector<int>{0, 1, 2, 3}));
  }
  EXPECT_EQ(Counted::live, 0);
}

TEST(Set, AddFindIndexAndEquality) {
  TSet<long> set;
  EXPECT_THROW(set[0], TSet<long>::eBoundary);
  EXPECT_EQ(set.Add(5), 0);
  EXPECT_EQ(set.Add(7), 1);
  // A value already present is not added again, and its existing index comes back.
  EXPECT_EQ(set.Add(5), 0);
  EXPECT_EQ(set.count, 2);
  EXPECT_EQ(set.Find(7), 1);
  // The search starts at index 1 and so misses the 5 at index 0.
  EXPECT_EQ(set.FindFrom(5, 1), -1);
  EXPECT_EQ(set[1], 7);
  EXPECT_THROW(set[2], TSet<long>::eBoundary);
  EXPECT_THROW(set[-1], TSet<long>::eBoundary);

  TSet<long> other;
  other.Add(7);
  EXPECT_FALSE(set == other);
  other.Add(5);
  // Equality ignores order: 5, 7 equals 7, 5.
  EXPECT_TRUE(set == other);

  TSet<std::int64_t> wide;
  // The low 32 bits of this value are all 0, so a comparison cut to 32 bits would take it for 0.
  wide.Add(0x100000000LL);
  EXPECT_EQ(wide.Find(0), -1);
  EXPECT_EQ(wide.Find(0x100000000LL), 0);

  // A plain set grows in place; a refused block leaves it whole, empty or not.
  for (TSet<long>* grown : {&other, new TSet<long>()}) {
    // It is 2 for the first set and 0 for the new one, and also the index that the successful Add
    // must return.
    const int before = grown->count;
    nvhooks::Set(nvhooks::FailNext{nvhooks::kTaskAllocation, 1});
    EXPECT_THROW(grown->Add(9), std::bad_alloc);
    nvhooks::Set(nvhooks::FailNext{nvhooks::kTaskAllocation, 0});
    EXPECT_EQ(grown->count, before);
    EXPECT_EQ(grown->Find(9), -1);
    EXPECT_EQ(grown->Add(9), before);
    TSet<long> copy(*grown);
    EXPECT_TRUE(copy == *grown);
    if (grown != &other) delete grown;
  }
  EXPECT_EQ(other[2], 9);
}

TEST(Set, TextsAliasingAndSelfAssignment) {
  TSet<CStr> set;
  set.Add(CStr("a"));
  set.Add(CStr("b"));
  // The argument refers to an element of the set itself and must be found as a duplicate.
  EXPECT_EQ(set.Add(set[1]), 1);
  set.Add(CStr("c"));
  TSet<CStr>& alias = set;
  set = alias;
  EXPECT_EQ(set.count, 3);
  EXPECT_STREQ(set[2].Text(), "c");
  TSet<CStr> copy(set);
  copy[0] = "z";
  EXPECT_STREQ(set[0].Text(), "a");
  copy = set;
  EXPECT_TRUE(copy == set);
  // The text set's arrays come from the task allocator; a failure leaves the set.
  nvhooks::Set(nvhooks::FailNext{nvhooks::kTaskAllocation, 1});
  // The text set reports a refused block with the exception of CStr, where the plain set above
  // throws std::bad_alloc.
  EXPECT_THROW(set.Add(CStr("d")), CStr::eOutOfMemory);
  nvhooks::Set(nvhooks::FailNext{nvhooks::kTaskAllocation, 0});
  EXPECT_EQ(set.count, 3);
  EXPECT_THROW(set[3], TSet<CStr>::eBoundary);
}

TEST(Containers, ObjectsLiveInTheTaskAllocator) {
  auto* v = new TVector<CStr>();
  v->Insert(0, CStr("x"));
  delete v;
  auto* l = new TList<CStr>(2);
  delete l;
  auto* s = new TSet<long>();
  s->Add(1);
  delete s;
  nvhooks::Set(nvhooks::FailNext{nvhooks::kTaskAllocation, 1});
  // The object itself is on the heap here, so the refused allocation is the one made by new.
  EXPECT_THROW(new TVector<long>(), std::bad_alloc);
  nvhooks::Set(nvhooks::FailNext{nvhooks::kTaskAllocation, 0});
}

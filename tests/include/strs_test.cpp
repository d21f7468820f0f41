/*
 * Exercises CStrs, a list whose entries pair a text with one pointer-sized datum that can hold a
 * pointer, a number or two halves. Tests change a list and then compare its texts through Items,
 * while data are read entry by entry. Ownership is measured by counting deletions in Tracked
 * objects, and the split tests run tables of inputs against the expected pieces.
 */
#include <gtest/gtest.h>

#include "include/Strs.h"

#include <string>
#include <vector>

namespace {

// Copies the texts into std::string values so that expectations compare contents, not pointers.
std::vector<std::string> Items(const CStrs& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.Count(); ++i) out.emplace_back(list[i].Text());
  return out;
}

// Counts its deletions.
struct Tracked : CStrData {
  explicit Tracked(int* deletions) : deletions(deletions) {}
  // Ends in `delete this`, so an owning list may only be given heap objects. The count goes up
  // first because the member pointer is gone after the delete.
  void Delete() override {
    ++*deletions;
    delete this;
  }
  // Borrowed counter; it must outlive the object.
  int* deletions;
};

const char* kBrackets = ",(){}[]<>\"'";
// '-' and '/' are also in kPunctuation, so which rule cuts them depends on where they stand in the
// word.
const char* kJoiners = "-/&'";
const char* kPunctuation = ".;:!?-+/=*|";

}  // namespace

TEST(Strs, DatumHoldsAPointerAndTwoHalves) {
  static_assert(sizeof(CStrs::UData) == sizeof(void*));
  int deletions = 0;
  CStrs list;
  Tracked* object = new Tracked(&deletions);
  list.Add(CStr("p"), object);
  list.Add(CStr("n"));
  list.SetValue(1, -7);
  // The low half comes first, the high half second, and both keep their sign.
  list.Add(CStr("h"), CStrs::UData::Halves(3, -4));
  EXPECT_EQ(list.GetData(0), object);
  EXPECT_EQ(list.GetValue(1), -7);
  EXPECT_EQ(list.GetLow(2), 3);
  EXPECT_EQ(list.GetHigh(2), -4);
  list.SetHigh(2, 9);
  EXPECT_EQ(list.GetLow(2), 3);
  EXPECT_EQ(list.GetHigh(2), 9);
  // -1 has all its bits set, so a write that spilled past the low half would destroy the 9 above
  // it.
  list.SetLow(2, -1);
  EXPECT_EQ(list.GetHigh(2), 9);
  // A number written over a pointer leaves no stale pointer bits.
  list.SetValue(0, 1);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(list.GetData(0)), 1u);
  // The list was never made an owner, and its slot 0 now holds 1, so the test frees the object
  // itself.
  delete object;
}

TEST(Strs, AddInsertRemoveFind) {
  CStrs list;
  EXPECT_EQ(list.Insert(0, CStr("b"), 2), 0);
  // Inserting at Count() is allowed and appends.
  EXPECT_EQ(list.Insert(list.Count(), CStr("c"), 3), 1);
  EXPECT_EQ(list.Insert(0, CStr("a"), 1), 0);
  EXPECT_EQ(list.Add(CStr("d")), 3);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(list.GetValue(2), 3);
  EXPECT_EQ(list.GetData(3), nullptr);
  EXPECT_EQ(list.Find(CStr("c")), 2);
  EXPECT_EQ(list.Find(CStr("C")), -1);
  list.Add(list[0]);  // an item of the same list
  // With "a" now at 0 and 4, the first match wins.
  EXPECT_EQ(list.Find(CStr("a")), 0);
  list.RemoveAt(1);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "c", "d", "a"}));
  // Data move together with their texts: the 3 that came in with "c" goes from index 2 to 1.
  EXPECT_EQ(list.GetValue(1), 3);
  list.SetText(3, CStr("e"));
  EXPECT_EQ(list.Join(0).Text(), std::string("acde"));
  // SetCount does not keep the leading items: all three entries come back blank, with null data.
  list.SetCount(3);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(list.GetData(2), nullptr);
}

TEST(Strs, OwnedDataAreDeletedOnceAndCopiesBorrow) {
  int deletions = 0;
  {
    CStrs owner;
    owner.owns = 1;
    owner.Add(CStr("a"), new Tracked(&deletions));
    owner.Add(CStr("b"));
    owner.Add(CStr("c"), new Tracked(&deletions));
    owner.Add(CStr("d"), new Tracked(&deletions));
    {
      // Both copies share the owner's pointers but get owns 0, so the end of this scope deletes
      // nothing. Had the flag been copied as well, each object would be deleted more than once.
      CStrs borrower;
      borrower = owner;
      CStrs copied(owner);
      EXPECT_EQ(borrower.owns, 0);
      EXPECT_EQ(copied.owns, 0);
      EXPECT_EQ(borrower.GetData(0), owner.GetData(0));
    }
    EXPECT_EQ(deletions, 0);
    CStrs& alias = owner;
    // Assignment that cleared its target first would delete the three objects here and lose the
    // items.
    owner = alias;
    EXPECT_EQ(deletions, 0);
    EXPECT_EQ(owner.Count(), 4);
    owner.RemoveAt(2);
    EXPECT_EQ(deletions, 1);
    // After the last removal index 1 is still "b", whose datum is null, so the count stays at 1.
    owner.RemoveAt(1);
    EXPECT_EQ(deletions, 1);
    // Deletes the objects of "a" and "d", taking the count from 1 to 3. The list remains an owner,
    // so its destructor deletes the object of "e" as the fourth.
    owner.Clear();
    EXPECT_EQ(deletions, 3);
    EXPECT_EQ(owner.owns, 1);
    owner.Add(CStr("e"), new Tracked(&deletions));
  }
  EXPECT_EQ(deletions, 4);
  // A list that owns nothing deletes nothing.
  Tracked kept(&deletions);
  {
    CStrs plain;
    // `kept` lives on the stack, so a list that called Delete on it would free memory that never
    // came from new.
    plain.Add(CStr("x"), &kept);
    plain.RemoveAt(0);
    plain.Add(CStr("y"), &kept);
  }
  EXPECT_EQ(deletions, 4);
}

TEST(Strs, Split) {
  struct Case {
    const char* text;
    char separator;
    std::vector<std::string> items;
  };
  const Case cases[] = {
      {"a,,b", ',', {"a", "", "b"}}, {"a,", ',', {"a"}},       {",", ',', {""}},          {",a", ',', {"", "a"}},
      {"abc", ',', {"abc"}},         {"", ',', {}},            {"a\xFF" "b\xFF", '\xFF', {"a", "b"}},
      {"a,,", ',', {"a", ""}},
  };
  // A separator ends an item instead of standing between two: "a," gives one item and "a,," gives
  // "a" and "". Split takes a writable buffer, yet must leave its contents as they were, and the
  // stale item must be gone afterwards.
  for (const Case& c : cases) {
    std::string buffer = c.text;
    CStrs list;
    list.Add(CStr("stale"));
    EXPECT_EQ(list.Split(buffer.data(), c.separator), static_cast<int>(c.items.size())) << c.text;
    EXPECT_EQ(Items(list), c.items) << c.text;
    EXPECT_EQ(buffer, c.text);
    for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(list.GetData(i), nullptr);
  }
  CStrs list;
  EXPECT_EQ(list.Split(nullptr, ','), 0);
}

TEST(Strs, SplitListAndFormatList) {
  struct Case {
    const char* text;
    std::vector<std::string> items;
  };
  const Case cases[] = {
      {"()", {""}},
      {"(a)", {"a"}},
      {"(a,b,(c,d))", {"a", "b", "(c,d)"}},
      {"(a,(b,c),d)", {"a", "(b,c)", "d"}},
      {"( a , b )", {" a ", " b "}},
      {"(,)", {"", ""}},
      {"(a,(b,c)", {"a", "(b,c"}},  // unbalanced inside: only depth-0 commas split
      {"(a),b,(c)", {"a),b,(c"}},  // a closing parenthesis first takes the depth below 0
      {"", {}},
  };
  // The outer parentheses are dropped and commas at depth 0 separate items, so "(,)" gives two
  // empty items where Split gives one for ",". "()" is one empty item, while an empty string is
  // none.
  for (const Case& c : cases) {
    CStrs list;
    EXPECT_EQ(list.SplitList(c.text), static_cast<int>(c.items.size())) << c.text;
    EXPECT_EQ(Items(list), c.items) << c.text;
  }
  // Text that does not both open and close with a parenthesis is refused, even with just a leading
  // blank, and the list keeps its old items.
  for (const char* bad : {"a,b", "(a", "a)", "(", ")", " (a)"}) {
    CStrs list;
    list.Add(CStr("kept"));
    EXPECT_THROW(list.SplitList(bad), CStrs::eInvalidKeyString) << bad;
    EXPECT_EQ(Items(list), std::vector<std::string>{"kept"}) << bad;
  }
  // Longer than a 16-bit length.
  std::string big = "(" + std::string(70000, 'x') + ",y)";
  CStrs list;
  EXPECT_EQ(list.SplitList(big.c_str()), 2);
  EXPECT_EQ(list[0].Length(), 70000);
  EXPECT_STREQ(list[1].Text(), "y");

  CStrs empty;
  // An empty list formats as empty text, not "()", which would read back as one empty item.
  EXPECT_TRUE(empty.FormatList().IsEmpty());
  EXPECT_TRUE(empty.Join(';').IsEmpty());
  CStrs one;
  one.Add(CStr("x"));
  EXPECT_STREQ(one.FormatList().Text(), "(x)");
  CStrs two;
  two.Add(CStr("a"));
  two.Add(CStr("b"));
  // Join writes the separator after each item, including the last, which matches the way Split
  // reads.
  EXPECT_STREQ(two.Join(';').Text(), "a;b;");
  EXPECT_STREQ(two.Join(0).Text(), "ab");
  // Round trip for items without top-level commas.
  CStrs nested;
  nested.Add(CStr("a"));
  nested.Add(CStr("(b,c)"));
  nested.Add(CStr(""));
  nested.Add(CStr(" d "));
  CStr text = nested.FormatList();
  EXPECT_STREQ(text.Text(), "(a,(b,c),, d )");
  CStrs back;
  back.SplitList(text.Text());
  EXPECT_EQ(Items(back), Items(nested));
}

TEST(Strs, SplitWord) {
  struct Piece {
    std::string text;
    // Offset of the piece within the word, which SplitWord stores in the low half of the datum.
    int start;
    bool operator==(const Piece&) const = default;
  };
  struct Case {
    const char* word;
    std::vector<Piece> pieces;
  };
  const Case cases[] = {
      {"well-known", {{"well", 0}, {"-", 4}, {"known", 5}}},
      {"(word", {{"(", 0}, {"word", 1}}},
      {"word.", {{"word", 0}, {".", 4}}},
      {".", {{".", 0}}},
      {"a--b", {{"a", 0}, {"-", 1}, {"-", 2}, {"b", 3}}},
      {"word", {{"word", 0}}},
      {"and/or", {{"and", 0}, {"/", 3}, {"or", 4}}},
      {"(a)", {{"(", 0}, {"a)", 1}}},
      {"", {}},
  };
  for (const Case& c : cases) {
    CStrs list;
    list.Add(CStr("stale"));
    // An opening bracket is cut off the front, a joiner inside and punctuation at the end. Each
    // joiner is a piece of its own, so "a--b" has dashes at 1 and 2. The ")" of "(a)" stays with
    // "a".
    EXPECT_EQ(list.SplitWord(CStr(c.word), kBrackets, kJoiners, kPunctuation), static_cast<int>(c.pieces.size()))
        << c.word;
    std::vector<Piece> pieces;
    for (int i = 0; i < list.Count(); ++i) pieces.push_back({list[i].Text(), list.GetLow(i)});
    EXPECT_EQ(pieces, c.pieces) << c.word;
  }
  // Positions are 16-bit: a longer word comes back whole.
  std::string longWord = std::string(40000, 'a') + "-b";
  CStrs list;
  // The dash at 40000 would not fit a signed 16-bit half, which ends at 32767.
  EXPECT_EQ(list.SplitWord(CStr(longWord.c_str()), kBrackets, kJoiners, kPunctuation), 1);
  EXPECT_EQ(list[0].Length(), 40002);
  EXPECT_EQ(list.GetLow(0), 0);
}

TEST(Strs, SelfAssignmentAndObjects) {
  CStrs list;
  list.Add(CStr("a"), CStrs::UData::Value(4));
  CStrs& alias = list;
  list = alias;
  EXPECT_EQ(Items(list), std::vector<std::string>{"a"});
  EXPECT_EQ(list.GetValue(0), 4);
  CStrs* heap = new CStrs();
  heap->Add(CStr("x"));
  *heap = list;
  EXPECT_EQ(Items(*heap), std::vector<std::string>{"a"});
  delete heap;
}

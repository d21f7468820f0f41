/*
 * Tests the CStr text class, its 256-entry byte tables and the case-folding comparisons. Copies of
 * a CStr share one block until one of them is written to, so many tests look at two things: the
 * text, through S, and the identity of the block, through BlockOf. Most others run tables of
 * inputs and expected results that fix the edge cases of positions, counts, null and empty texts.
 * The last tests make allocations fail on purpose and check that a text survives a failed edit
 * unchanged.
 */
#include <gtest/gtest.h>

#include "include/Str.h"
#include "platform/testhooks.h"

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// The block a text points at, to see sharing.
const void* BlockOf(const CStr& s) {
  const void* block;
  // Takes the first pointer-sized bytes of the object as the block pointer, so it depends on that
  // pointer being the first thing in a CStr. An empty text gives null.
  std::memcpy(&block, &s, sizeof block);
  return block;
}

// The length is passed along, so the comparison covers the whole text and also checks Length,
// instead of stopping at a zero byte.
std::string S(const CStr& s) { return std::string(s.Text(), static_cast<std::size_t>(s.Length())); }

// The tables as their byte ranges describe them.
struct Ranges {
  int first, last, to;  // to < 0: identity over the range (letters)
};

void ExpectTable(const SByteTable& table, std::vector<int> expected, const char* name) {
  // The cast selects the table's unsigned char index, so entries 0x80 to 0xFF are reached as 128
  // to 255.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(table[static_cast<unsigned char>(i)], expected[i]) << name << " at " << i;
}

std::vector<int> IdentityBytes() {
  std::vector<int> t(256);
  for (int i = 0; i < 256; ++i) t[i] = i;
  return t;
}

}  // namespace

TEST(CaseTables, MatchTheirRanges) {
  auto upper = IdentityBytes();
  for (int i = 0x61; i <= 0x7A; ++i) upper[i] = i - 0x20;
  for (int i = 0xE0; i <= 0xF6; ++i) upper[i] = i - 0x20;
  // 0xF7 is left out between the two ranges because it is the division sign and has no upper case.
  // It keeps its identity value.
  for (int i = 0xF8; i <= 0xFE; ++i) upper[i] = i - 0x20;
  // In this code page the capital of 0xFF lies at 0x9F, not 0x20 below it as with the other
  // letters.
  upper[0xFF] = 0x9F;
  // Upper-casing also turns grave, acute and curly quotation marks into the plain ones. MakeUpper
  // therefore changes such marks as well as letters.
  upper[0x60] = upper[0x91] = upper[0x92] = upper[0xB4] = 0x27;
  upper[0x93] = upper[0x94] = 0x22;
  ExpectTable(UpperCaseTable, upper, "upper");

  auto lower = IdentityBytes();
  for (int i = 0x41; i <= 0x5A; ++i) lower[i] = i + 0x20;
  for (int i = 0xC0; i <= 0xD6; ++i) lower[i] = i + 0x20;
  for (int i = 0xD8; i <= 0xDE; ++i) lower[i] = i + 0x20;
  // Only the letter pair is reversed here. The quotation marks stay as they are, so lower-casing
  // an upper-cased text does not always bring back the original.
  lower[0x9F] = 0xFF;
  ExpectTable(LowerCaseTable, lower, "lower");

  auto unaccent = IdentityBytes();
  // Folding keeps the case of most letters, such as 0xC9 to 'E' and 0xE9 to 'e'. The last three
  // rows map to another accented or joined letter instead. One lookup is not always final: 0x9F
  // gives 0xFF, while 0xFF itself gives 'y'.
  const Ranges folds[] = {{0xC0, 0xC5, 'A'}, {0xC7, 0xC7, 'C'}, {0xC8, 0xCB, 'E'}, {0xCC, 0xCF, 'I'},
                          {0xD0, 0xD0, 'O'}, {0xD1, 0xD1, 'N'}, {0xD2, 0xD6, 'O'}, {0xD9, 0xDC, 'U'},
                          {0xDD, 0xDD, 'Y'}, {0xE0, 0xE5, 'a'}, {0xE7, 0xE7, 'c'}, {0xE8, 0xEB, 'e'},
                          {0xEC, 0xEF, 'i'}, {0xF0, 0xF0, 'o'}, {0xF1, 0xF1, 'n'}, {0xF2, 0xF6, 'o'},
                          {0xF9, 0xFC, 'u'}, {0xFD, 0xFD, 'y'}, {0xFF, 0xFF, 'y'}, {0xC6, 0xC6, 0xE6},
                          {0x9F, 0x9F, 0xFF}, {0xFE, 0xFE, 0xDE}};
  for (const auto& r : folds)
    for (int i = r.first; i <= r.last; ++i) unaccent[i] = r.to;
  ExpectTable(UnaccentTable, unaccent, "unaccent");

  std::vector<int> letters(256, 0);
  // Bytes outside these ranges give 0, and those inside give themselves. The blank counts as a
  // letter, which is why "a b" can have a case class further down, while 0xC5, 0xC6, 0xE5 and 0xE6
  // do not count.
  const Ranges ranges[] = {{0x20, 0x20, -1}, {0x41, 0x5A, -1}, {0x61, 0x7A, -1}, {0xC0, 0xC4, -1},
                           {0xC7, 0xCF, -1}, {0xD1, 0xD6, -1}, {0xD9, 0xDC, -1}, {0xE0, 0xE4, -1},
                           {0xE7, 0xEF, -1}, {0xF0, 0xF6, -1}, {0xF9, 0xFC, -1}};
  for (const auto& r : ranges)
    for (int i = r.first; i <= r.last; ++i) letters[i] = i;
  ExpectTable(LetterTable, letters, "letter");
}

TEST(Str, ConstructionAndEmptyText) {
  // All four ways to make an empty text end without a block, and reading any index of it gives 0.
  for (const CStr& empty : {CStr(), CStr(""), CStr(static_cast<const char*>(nullptr)), CStr('\0')}) {
    EXPECT_STREQ(empty.Text(), "");
    EXPECT_EQ(empty.Length(), 0);
    EXPECT_EQ(empty.IsEmpty(), 1);
    EXPECT_EQ(BlockOf(empty), nullptr);
    EXPECT_EQ(empty[0], 0);
    EXPECT_EQ(empty[5], 0);
  }
  EXPECT_EQ(S(CStr(-5)), "-5");
  // The smallest int is written as a subtraction because 2147483648 alone does not fit an int.
  EXPECT_EQ(S(CStr(-2147483647 - 1)), "-2147483648");
  EXPECT_EQ(S(CStr(4294967295u)), "4294967295");
  EXPECT_EQ(S(CStr('x')), "x");
  CStr abc("abc");
  // An index at the length or below 0 reads as 0 and not as memory outside the text.
  EXPECT_EQ(abc[3], 0);
  EXPECT_EQ(abc[-1], 0);
  EXPECT_EQ(abc.IsEmpty(), 0);
}

TEST(Str, CopiesShareUntilOneSideWrites) {
  CStr a("hello");
  CStr b = a;
  CStr c;
  c = a;
  EXPECT_EQ(BlockOf(a), BlockOf(b));
  EXPECT_EQ(BlockOf(a), BlockOf(c));
  // Mid over the whole text hands back the same block instead of copying it.
  EXPECT_EQ(BlockOf(a.Mid(0, 5)), BlockOf(a));

  // Each kind of write unshares and leaves the sharers as they were.
  struct Edit {
    const char* name;
    void (*apply)(CStr&);
    const char* result;
  };
  const Edit edits[] = {
      {"append", [](CStr& s) { s += "!"; }, "hello!"},
      {"append text", [](CStr& s) { s += CStr("?"); }, "hello?"},
      {"upper", [](CStr& s) { s.MakeUpper(); }, "HELLO"},
      {"capitalised", [](CStr& s) { s.MakeCapitalised(); }, "Hello"},
      {"translate", [](CStr& s) { s.TranslateChars("l", "L"); }, "heLLo"},
      {"delete", [](CStr& s) { s.Delete(1, 2); }, "hlo"},
      {"cut", [](CStr& s) { s.Delete(2, -1); }, "he"},
      {"replace", [](CStr& s) { s.Replace(0, 1, CStr("j")); }, "jello"},
      {"remove", [](CStr& s) { s.RemoveChars("l"); }, "heo"},
      {"assign", [](CStr& s) { s.Assign("world", 5); }, "world"},
  };
  for (const Edit& edit : edits) {
    // Each round starts with a fresh copy that shares the block of a. The edit must move the copy
    // to another block, leaving both a and the untouched sharer b with their text.
    CStr copy = a;
    edit.apply(copy);
    EXPECT_EQ(S(copy), edit.result) << edit.name;
    EXPECT_NE(BlockOf(copy), BlockOf(a)) << edit.name;
    EXPECT_EQ(S(a), "hello") << edit.name;
    EXPECT_EQ(S(b), "hello") << edit.name;
  }
  // An edit that changes nothing keeps the share.
  CStr same = a;
  // These edits find nothing to change, so they return 0 or do nothing, and the block stays
  // shared.
  EXPECT_EQ(same.MakeLower(), 0);
  EXPECT_EQ(same.TranslateChars("xyz", "XYZ"), 0);
  same.RemoveChars("xyz");
  same.CollapseBlanks();
  EXPECT_EQ(BlockOf(same), BlockOf(a));
}

// Common texts are one block for the whole process, shared by every thread;
// writing to one gives the writer a block of its own.
TEST(Str, CommonTextsShareOneBlock) {
  CStr first = CStr::Common("Tense");
  CStr fromThread;
  // The thread has been joined before fromThread is read, so there is no race on it.
  std::thread([&] { fromThread = CStr::Common("Tense"); }).join();
  EXPECT_EQ(BlockOf(first), BlockOf(fromThread));
  // The argument lies in a different block with the same characters, so Common must look the text
  // up by content and not by address.
  EXPECT_EQ(BlockOf(first), BlockOf(CStr::Common(CStr("Tense").Text())));
  EXPECT_NE(BlockOf(first), BlockOf(CStr::Common("Tens")));
  EXPECT_EQ(S(CStr::Common("Tens")), "Tens");

  CStr edited = CStr::Common("Tense");
  edited += "s";
  EXPECT_EQ(S(edited), "Tenses");
  EXPECT_EQ(S(CStr::Common("Tense")), "Tense");

  // Texts up to 32 bytes are shared, longer ones are plain copies.
  for (std::size_t length : {31u, 32u, 33u, 100u}) {
    const std::string text(length, 'x');
    CStr a = CStr::Common(text.c_str()), b = CStr::Common(text.c_str());
    EXPECT_EQ(S(a), text);
    EXPECT_EQ(BlockOf(a) == BlockOf(b), length <= 32) << length;
  }
  EXPECT_TRUE(CStr::Common("").IsEmpty());
  EXPECT_TRUE(CStr::Common(nullptr).IsEmpty());
}

TEST(Str, SelfAliasing) {
  CStr s("abcdef");
  s = s;
  EXPECT_EQ(S(s), "abcdef");
  // Source and target overlap: three characters from offset 2 of "abcdef" have to become the whole
  // text, "cde".
  s.Assign(s.Text() + 2, 3);
  EXPECT_EQ(S(s), "cde");
  // The length to add has to be fixed before the text grows, or the append would chase its own
  // end.
  s += s;
  EXPECT_EQ(S(s), "cdecde");
  s += s.Text() + 4;  // a pointer into the text that the grow may move
  EXPECT_EQ(S(s), "cdecdede");
  CStr shared = s;
  s += shared;
  EXPECT_EQ(S(s), "cdecdedecdecdede");
  EXPECT_EQ(S(shared), "cdecdede");
  // The replacement is the text being edited. Its 16 characters take the place of the first 3, and
  // the 13 that remain follow, 29 in all.
  s.Replace(0, 3, s);
  EXPECT_EQ(S(s), "cdecdedecdecdede" "cdedecdecdede");
  CStr t("xy");
  t = t.Text();
  EXPECT_EQ(S(t), "xy");
}

TEST(Str, SubTexts) {
  const CStr abcdef("abcdef");
  struct Case {
    int pos, count;
    const char* expected;
  };
  // A count that reaches past the end is cut, and one of 0 or less gives an empty text. A negative
  // position becomes 0 without shortening the count, so Mid(-2, 2) gives "ab" and not "".
  for (const Case& c : {Case{2, 100, "cdef"}, Case{6, 1, ""}, Case{0, 0, ""}, Case{1, -3, ""}, Case{0, 6, "abcdef"},
                        Case{5, 1, "f"}, Case{-2, 2, "ab"}}) {
    EXPECT_EQ(S(abcdef.Mid(c.pos, c.count)), c.expected) << c.pos << "," << c.count;
  }
  EXPECT_EQ(S(CStr().Mid(0, 3)), "");
  const CStr abc("abc");
  // UpTo includes the character at its index and From starts with it, so UpTo(1) and From(1) on
  // "abc" both hold the 'b'.
  EXPECT_EQ(S(abc.UpTo(1)), "ab");
  EXPECT_EQ(S(abc.UpTo(-1)), "");
  EXPECT_EQ(S(abc.From(1)), "bc");
  EXPECT_EQ(S(abc.From(3)), "");
  EXPECT_EQ(S(abc + CStr("de")), "abcde");
  EXPECT_EQ(S(abc + "de"), "abcde");
  EXPECT_EQ(S(CStr() + abc), "abc");
  EXPECT_EQ(S(abc + static_cast<const char*>(nullptr)), "abc");
}

TEST(Str, Edits) {
  struct Case {
    const char* text;
    int pos, count;
    const char* expected;
  };
  // A count of -1 deletes to the end, so Delete(2, -1) leaves "ab". A position at the end deletes
  // nothing.
  for (const Case& c : {Case{"abcd", 1, 2, "ad"}, Case{"abcd", 2, -1, "ab"}, Case{"abcd", 0, 4, ""},
                        Case{"abcd", 0, -1, ""}, Case{"abcd", 3, 10, "abc"}, Case{"abcd", 4, 1, "abcd"},
                        Case{"", 0, 1, ""}}) {
    CStr s(c.text);
    s.Delete(c.pos, c.count);
    EXPECT_EQ(S(s), c.expected) << "Delete " << c.text << " " << c.pos << "," << c.count;
  }
  struct ReplaceCase {
    const char* text;
    int pos, count;
    const char* with;
    const char* expected;
  };
  // A position past the end is pulled back to the end, so Replace(10, 1, "d") appends to "abc". A
  // count of 0 inserts without removing, and a count that is too large stops at the end.
  for (const ReplaceCase& c : {ReplaceCase{"abc", 1, 1, "xyz", "axyzc"}, ReplaceCase{"abc", 1, 100, "", "a"},
                               ReplaceCase{"abc", 0, 3, "", ""}, ReplaceCase{"", 5, 5, "new", "new"},
                               ReplaceCase{"abc", 10, 1, "d", "abcd"}, ReplaceCase{"abc", 0, 0, "_", "_abc"}}) {
    CStr s(c.text);
    s.Replace(c.pos, c.count, CStr(c.with));
    EXPECT_EQ(S(s), c.expected) << "Replace " << c.text;
  }
  CStr r("abc");
  r.ReplaceFrom(1, CStr());
  EXPECT_EQ(S(r), "a");

  // Runs of blanks shrink to one, and those at either end vanish. Only the blank itself counts, so
  // the tabs below stay.
  CStr blanks("  a   b  c   ");
  blanks.CollapseBlanks();
  EXPECT_EQ(S(blanks), "a b c");
  CStr onlyBlanks("   ");
  onlyBlanks.CollapseBlanks();
  EXPECT_EQ(onlyBlanks.IsEmpty(), 1);
  CStr tabs("a\t\tb");
  tabs.CollapseBlanks();
  EXPECT_EQ(S(tabs), "a\t\tb");

  CStr chars("a-b_c-d");
  // The argument is a set of single characters, not a sequence: "-_" does not occur in the text,
  // yet both marks go.
  chars.RemoveChars("-_");
  EXPECT_EQ(S(chars), "abcd");
  CStr all("--");
  all.RemoveChars("-");
  EXPECT_EQ(all.IsEmpty(), 1);

  CStr tr("abcab");
  EXPECT_EQ(tr.TranslateChars("ab", "Ab"), 4);  // b maps to itself and still counts
  EXPECT_EQ(S(tr), "AbcAb");

  CStr grow;
  grow += "";
  grow += CStr();
  EXPECT_EQ(grow.IsEmpty(), 1);
  grow += "ab";
  grow += CStr("cd");
  EXPECT_EQ(S(grow), "abcd");
}

TEST(Str, Comparisons) {
  const CStr a("a"), b("b"), ab("ab"), empty;
  EXPECT_TRUE(a == CStr("a"));
  EXPECT_TRUE(a != b);
  EXPECT_TRUE(empty == "");
  // A null pointer compares as an empty text, here and in Compare and CompareNoCase.
  EXPECT_TRUE(empty == static_cast<const char*>(nullptr));
  EXPECT_FALSE(a == static_cast<const char*>(nullptr));
  EXPECT_TRUE(a == "a");
  EXPECT_TRUE(b > a);
  EXPECT_TRUE(ab > a);
  EXPECT_FALSE(a > ab);
  EXPECT_FALSE(empty > empty);
  EXPECT_TRUE(a > empty);
  EXPECT_FALSE(empty > a);
  // As signed chars, 0xE9 would be negative and sort before 'z'. As unsigned bytes it is 233
  // against 122.
  EXPECT_TRUE(CStr("\xE9") > CStr("z"));  // unsigned byte order

  EXPECT_EQ(a.Compare("b"), -1);
  EXPECT_EQ(b.Compare("a"), 1);
  EXPECT_EQ(a.Compare("a"), 0);
  EXPECT_EQ(empty.Compare(""), 0);
  EXPECT_EQ(empty.Compare(nullptr), 0);
  EXPECT_EQ(empty.Compare("a"), -1);
  EXPECT_EQ(a.Compare(""), 1);
  EXPECT_EQ(CStr("\xE9t\xE9").CompareNoCase("\xC9T\xC9"), 0);
  EXPECT_EQ(empty.CompareNoCase(""), 0);
  EXPECT_EQ(empty.CompareNoCase("x"), -1);
  EXPECT_EQ(a.CompareNoCase(nullptr), 1);
  EXPECT_LT(CStr("abc").CompareNoCase("ABD"), 0);
  EXPECT_GT(CStr("abcd").CompareNoCase("ABC"), 0);

  // The curly quotation marks 0x93 and 0x94 fold to the plain one, as in the upper-case table, so
  // the two texts are equal.
  EXPECT_EQ(CaseFoldCompare("\x93quote\x94", "\"QUOTE\""), 0);
  // With a limit of 2 the comparison ends before the X and y that differ.
  EXPECT_EQ(CaseFoldCompareN("abX", "ABy", 2), 0);
  EXPECT_NE(CaseFoldCompareN("abX", "ABy", 3), 0);
  EXPECT_EQ(CaseFoldCompareN("a\0b", "A\0B", 3), 0);  // runs past the 0 byte

  EXPECT_EQ(CStr("abcd").FirstDifference(CStr("abxd")), 2);
  // Only the characters of the text itself are looked at, so -1 means that it equals the start of
  // the other. The order matters: "ab" against "abc" gives -1, but "abc" against "ab" gives 2.
  EXPECT_EQ(CStr("ab").FirstDifference(CStr("abc")), -1);
  EXPECT_EQ(CStr("abc").FirstDifference(CStr("abc")), -1);
  EXPECT_EQ(CStr("abc").FirstDifference(CStr("ab")), 2);
  EXPECT_EQ(empty.FirstDifference(a), -1);

  EXPECT_EQ(CStr("0123").IsDigits(), 1);
  EXPECT_EQ(CStr("12a").IsDigits(), 0);
  // An empty text is not a number, although it holds no character that fails the test.
  EXPECT_EQ(empty.IsDigits(), 0);
  EXPECT_EQ(CStr("banana").Count('a'), 3);
  EXPECT_EQ(empty.Count('a'), 0);
}

TEST(Str, StartsAndEnds) {
  const CStr running("running"), x("x"), empty;
  // The result is the position where the ending begins, here 7 - 3 = 4, and -1 if there is none. A
  // second argument of 0 ignores case. An empty or null ending begins at the length, 7.
  EXPECT_EQ(running.EndsWith("ING", 0), 4);
  EXPECT_EQ(running.EndsWith("ING", 1), -1);
  EXPECT_EQ(running.EndsWith(CStr("ing"), 1), 4);
  EXPECT_EQ(running.EndsWith("", 1), 7);
  EXPECT_EQ(running.EndsWith(static_cast<const char*>(nullptr), 1), 7);
  EXPECT_EQ(running.EndsWith("xrunning", 0), -1);
  // An empty text ends with nothing, not even an empty ending. StartsWith holds to the same rule
  // below.
  EXPECT_EQ(empty.EndsWith("", 1), -1);
  // 0 means "starts with": callers test for it.
  EXPECT_EQ(x.StartsWith(nullptr, 1), 0);
  EXPECT_EQ(empty.StartsWith("x", 1), -1);
  EXPECT_EQ(empty.StartsWith(nullptr, 1), -1);
  EXPECT_EQ(running.StartsWith("RUN", 0), 0);
  EXPECT_EQ(running.StartsWith("RUN", 1), -1);
  EXPECT_EQ(running.StartsWith("runningg", 1), -1);
}

TEST(Str, Searching) {
  const CStr abc("abc"), abca("abca"), empty;
  // The second argument is the first position tried, so 3 is already past the end of "abc".
  EXPECT_EQ(abc.Find('c', 3), -1);
  EXPECT_EQ(abc.Find('c', 0), 2);
  // An empty text is found right where the search starts, except in an empty text, where the
  // result is -1.
  EXPECT_EQ(abc.Find("", 1), 1);
  EXPECT_EQ(abc.Find("bc", 0), 1);
  EXPECT_EQ(abc.Find("bc", 2), -1);
  EXPECT_EQ(abc.Find(CStr("c"), 1), 2);
  EXPECT_EQ(abc.Find(CStr(), 2), 2);
  EXPECT_EQ(empty.Find("", 0), -1);
  EXPECT_EQ(empty.Find('a', 0), -1);
  EXPECT_EQ(abca.ReverseFind('a', 0), 3);
  // The second argument is the lowest position accepted, not the place to start from: the 'b' at 1
  // lies below 2, so it is not found.
  EXPECT_EQ(abca.ReverseFind('b', 2), -1);
  EXPECT_EQ(abca.ReverseFind("a", 0), 3);
  EXPECT_EQ(CStr("abab").ReverseFind("ab", 0), 2);
  EXPECT_EQ(CStr("abab").ReverseFind("ab", 3), -1);
  EXPECT_EQ(abca.ReverseFind('a', 4), -1);
}

TEST(Str, CaseClasses) {
  struct Case {
    const char* text;
    int caseClass;
  };
  // A single capital has class 8 and not 2. Class 8 also allows some capitals inside, as in
  // "WoRd", but "WoRD" is 3. A mark at the end can change the class: "AB." stays 2, while "ab."
  // becomes 3.
  for (const Case& c : {Case{"word", 1}, Case{"WORD", 2}, Case{"Word", 8}, Case{"wORD", 9}, Case{"WoRd", 8},
                        Case{"WoRD", 3}, Case{"A", 8}, Case{"a", 1}, Case{"9th", 5}, Case{"A.", 7}, Case{"ab.", 3},
                        Case{"AB.", 2}, Case{"", 0}, Case{"-x", 7}, Case{"a b", 3} /* the blank is an upper-case letter */, Case{"\xC9t\xE9", 8}}) {
    EXPECT_EQ(CStr(c.text).CaseClass(), c.caseClass) << c.text;
  }
}

TEST(Str, CapitalStyles) {
  struct Case {
    const char* text;
    int style;
  };
  // -1 stands for no capital at the start, 0 for a capital start with small letters after it, and
  // 1 for all capitals. Digits pass as capitals, so "12" gives 1 and "1st" gives 0. A single
  // capital gives 1 here, although its CaseClass is 8.
  for (const Case& c : {Case{"", -1}, Case{"word", -1}, Case{"Word", 0}, Case{"WORD", 1}, Case{"W", 1},
                        Case{"1st", 0}, Case{"12", 1}}) {
    EXPECT_EQ(CStr(c.text).CapitalStyle(), c.style) << c.text;
  }
}

TEST(Str, CaseMapping) {
  struct Case {
    const char* text;
    // A member function pointer lets one table cover several operations. They return 1 if the text
    // changed and 0 if it did not.
    int (CStr::*op)();
    const char* expected;
    int changed;
  };
  // MakeCapitalised raises the first character and those after a blank, and lowers the rest. A
  // full stop does not begin a word, so "a.b c" becomes "A.b C", and a quotation mark in front
  // keeps 'h' small.
  for (const Case& c : {Case{"hELLO wORLD", &CStr::MakeCapitalised, "Hello World", 1},
                        Case{"'hello", &CStr::MakeCapitalised, "'hello", 0},
                        Case{"Hello World", &CStr::MakeCapitalised, "Hello World", 0},
                        Case{"a.b c", &CStr::MakeCapitalised, "A.b C", 1},
                        Case{"hello world", &CStr::MakeInverse, "hELLO wORLD", 1},
                        Case{"\x93x\x92\x94", &CStr::MakeUpper, "\"X'\"", 1},
                        Case{"\xE9t\xE9 \xFF", &CStr::MakeUpper, "\xC9T\xC9 \x9F", 1},
                        Case{"ABC", &CStr::MakeUpper, "ABC", 0}, Case{"\xC9T\x9F", &CStr::MakeLower, "\xE9t\xFF", 1},
                        Case{"", &CStr::MakeLower, "", 0}}) {
    CStr s(c.text);
    // The parentheses are needed because a call binds tighter than the .* operator.
    EXPECT_EQ((s.*c.op)(), c.changed) << c.text;
    EXPECT_EQ(S(s), c.expected) << c.text;
  }
  struct SetCase {
    int caseClass;
    const char* expected;
    int result;
  };
  // Classes 1, 2, 8 and 9 name a form that can be applied. For 3 and 0 the call returns 0 and
  // leaves the text alone.
  for (const SetCase& c : {SetCase{1, "mixed case", 1}, SetCase{2, "MIXED CASE", 1}, SetCase{8, "Mixed Case", 1},
                           SetCase{9, "mIXED cASE", 1}, SetCase{3, "mIxed cAse", 0}, SetCase{0, "mIxed cAse", 0}}) {
    CStr s("mIxed cAse");
    EXPECT_EQ(s.SetCaseClass(c.caseClass), c.result) << c.caseClass;
    EXPECT_EQ(S(s), c.expected) << c.caseClass;
  }
}

TEST(Str, TokenClasses) {
  // The sets overlap: the apostrophe is both bracket and joiner, and '-' and '/' are both joiners
  // and punctuation. Their meaning in a token thus depends on where they stand.
  const char* brackets = ",(){}[]<>\"'\x91\x92\x93\x94";
  const char* joiners = "-/&'";
  const char* punctuation = ".;:!?-+/=*|";
  struct Case {
    const char* text;
    int tokenClass;
  };
  // One joiner between letters gives 3, as in "a&b", but two in a row give 6, as does "a--b".
  // Numbers may hold single marks inside, so "1,000" and "3.14" are 5, while "1..2" is 6. The two
  // ends are not treated alike: "(123" is still 5, but "123)" is 4.
  for (const Case& c : {Case{"dog", 1}, Case{"Dog", 8}, Case{"DOG", 2}, Case{"dOG", 9}, Case{"well-known", 3},
                        Case{"dog.", 4}, Case{"(dog)", 4}, Case{"1,000", 5}, Case{"12-34", 6}, Case{"a1", 6},
                        Case{"((", 7}, Case{"-5", 5}, Case{"(123", 5}, Case{"123)", 4}, Case{"", 0}, Case{"x", 1},
                        Case{"X", 8}, Case{"7", 5}, Case{".", 7}, Case{"3.14", 5}, Case{".5", 5}, Case{"1.5.", 4}, Case{",5", 5}, Case{"1..2", 6},
                        Case{"a--b", 6}, Case{"-dog", 4}, Case{"dog-", 4}, Case{"a&b", 3}}) {
    EXPECT_EQ(CStr(c.text).TokenClass(brackets, joiners, punctuation), c.tokenClass) << c.text;
  }
}

TEST(Str, FailedAllocationLeavesTheTextAsItWas) {
  struct Op {
    const char* name;
    void (*apply)(CStr&);
  };
  const Op ops[] = {
      {"append", [](CStr& s) { s += "more"; }},
      {"append text", [](CStr& s) { s += CStr("more"); }},
      {"assign", [](CStr& s) { s.Assign("other text", 10); }},
      {"replace", [](CStr& s) { s.Replace(1, 1, CStr("xyz")); }},
      {"delete", [](CStr& s) { s.Delete(0, 1); }},
      {"upper", [](CStr& s) { s.MakeUpper(); }},
      {"collapse", [](CStr& s) { s.CollapseBlanks(); }},
      {"remove", [](CStr& s) { s.RemoveChars("a"); }},
  };
  for (bool shared : {false, true}) {
    for (const Op& op : ops) {
      // The double blank and the blank at the end give CollapseBlanks something to do, so every
      // operation in the list changes this text.
      CStr s("a  text ");
      CStr other;
      if (shared) other = s;
      // The failure is armed only after both texts exist, so it hits the first allocation made by
      // the operation itself.
      nvhooks::Set(nvhooks::FailNext{nvhooks::kTaskAllocation, 1});
      bool threw = false;
      try {
        op.apply(s);
      } catch (const CStr::eOutOfMemory&) {
        threw = true;
      }
      // Disarmed before the checks, because an operation that needed no memory would leave the
      // failure waiting for later code.
      nvhooks::Set(nvhooks::FailNext{nvhooks::kTaskAllocation, 0});
      // An unshared text may shrink in place without a new block.
      if (threw || shared) {
        // A shared text cannot be edited in place, so each operation had to ask for a new block
        // and must have thrown.
        EXPECT_TRUE(threw) << op.name;
        EXPECT_EQ(S(s), "a  text ") << op.name;
      }
      if (shared) {
        EXPECT_EQ(S(other), "a  text ") << op.name;
      }
    }
  }
  nvhooks::Set(nvhooks::FailNext{nvhooks::kTaskAllocation, 1});
  EXPECT_THROW(CStr("fresh"), CStr::eOutOfMemory);
  nvhooks::Set(nvhooks::FailNext{nvhooks::kTaskAllocation, 1});
  // Empty texts hold no block, so the allocation that fails here is the one for the array of
  // objects.
  EXPECT_THROW(delete[] new CStr[4], CStr::eOutOfMemory);
  nvhooks::Set(nvhooks::FailNext{nvhooks::kTaskAllocation, 0});
}

TEST(Str, ObjectsLiveInTheTaskAllocator) {
  CStr* many = new CStr[3];
  // Only the middle element owns a block, so delete[] meets both empty and filled texts.
  many[1] = "one";
  delete[] many;
  CStr* one = new CStr("x");
  EXPECT_EQ(S(*one), "x");
  delete one;
}

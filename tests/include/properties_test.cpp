#include <gtest/gtest.h>

#include "include/Properties.h"
#include "platform/testhooks.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

Entries All(const CProperties& p) {
  Entries out;
  for (int i = 0; i < p.Count(); ++i) out.emplace_back(p.names[i].Text(), p.values[i].Text());
  return out;
}

}  // namespace

TEST(Properties, GetSetAndOverwrite) {
  CProperties p;
  EXPECT_TRUE(p.Get("x").IsEmpty());
  EXPECT_EQ(p.Has("x"), 0);
  EXPECT_EQ(p.Set("x", "1", 0), 0);
  EXPECT_STREQ(p.Get("x").Text(), "1");
  EXPECT_EQ(p.Has(CStr("x")), 1);
  EXPECT_EQ(p.Set("x", "2", 0), 0);
  EXPECT_STREQ(p.Get("x").Text(), "1");
  EXPECT_EQ(p.Set("x", "2", 1), 0);
  EXPECT_STREQ(p.Get(CStr("x")).Text(), "2");
  // An empty value is refused and deletes nothing.
  EXPECT_EQ(p.Set("x", "", 1), -1);
  EXPECT_EQ(p.Set(CStr("x"), CStr(), 1), -1);
  EXPECT_STREQ(p.Get("x").Text(), "2");
  EXPECT_EQ(p.Set("y", nullptr, 1), -1);
  EXPECT_EQ(p.Has("y"), 0);
  EXPECT_EQ(p.Count(), 1);
  // Names compare exactly.
  EXPECT_EQ(p.Set("Word", "a", 0), 1);
  EXPECT_EQ(p.Set(CStr("word"), CStr("b"), 0), 2);
  EXPECT_EQ(All(p), (Entries{{"x", "2"}, {"Word", "a"}, {"word", "b"}}));
  // A value read shares the stored text.
  CStr value = p.Get("Word");
  EXPECT_EQ(std::memcmp(&value, &p.values[1], sizeof value), 0);
}

TEST(Properties, MergeRemoveClear) {
  CProperties from, into;
  from.Set("a", "1", 0);
  from.Set("b", "2", 0);
  into.Set("b", "9", 0);
  EXPECT_EQ(into.Merge(from, 0), 2);
  EXPECT_EQ(All(into), (Entries{{"b", "9"}, {"a", "1"}}));
  EXPECT_EQ(into.Merge(from, 1), 2);
  EXPECT_EQ(All(into), (Entries{{"b", "2"}, {"a", "1"}}));
  EXPECT_EQ(into.Merge(into, 1), 2);
  EXPECT_EQ(All(into), (Entries{{"b", "2"}, {"a", "1"}}));

  CProperties three;
  three.Set("p", "1", 0);
  three.Set("q", "2", 0);
  three.Set("r", "3", 0);
  three.Remove("p");
  three.Remove("absent");
  EXPECT_EQ(All(three), (Entries{{"q", "2"}, {"r", "3"}}));
  three.Clear();
  EXPECT_EQ(three.Count(), 0);
  EXPECT_TRUE(three.Get("q").IsEmpty());
}

TEST(Properties, CopiesAreDeepAndAliasingIsSafe) {
  CProperties p;
  p.Set("n", "v", 0);
  CProperties copy(p);
  copy.Set("n", "w", 1);
  EXPECT_STREQ(p.Get("n").Text(), "v");
  CProperties& alias = p;
  p = alias;
  EXPECT_EQ(All(p), (Entries{{"n", "v"}}));
  copy = p;
  EXPECT_EQ(All(copy), (Entries{{"n", "v"}}));
  // A stored name or value given back to Set while the arrays grow.
  for (int i = 0; i < 10; ++i) p.Set(CStr(i) + p.names[0], p.values[p.Count() - 1], 0);
  EXPECT_EQ(p.Count(), 11);
  EXPECT_STREQ(p.Get("9n").Text(), "v");
  // A failed add leaves names and values in step.
  nvhooks::Set(nvhooks::FailNext{nvhooks::kTaskAllocation, 2});
  EXPECT_ANY_THROW(p.Set("new", "value", 0));
  nvhooks::Set(nvhooks::FailNext{nvhooks::kTaskAllocation, 0});
  EXPECT_EQ(p.names.count, p.values.count);
  EXPECT_EQ(p.Has("new"), 0);
  CProperties* heap = new CProperties(p);
  EXPECT_EQ(heap->Count(), 11);
  delete heap;
}

// Names that share first letters, last letters, prefixes and lengths find only
// their own entry, through a literal, a text built at run time, a copied text
// and the shared block alike.
TEST(Properties, IndexFindsExactNamesOnly) {
  CProperties p;
  const char* stored[] = {"A_e", "A_st", "A_nc", "n", "num", "number", "nu", "axb", "ayb", "aXYb"};
  for (int i = 0; i < 10; ++i) ASSERT_EQ(p.Set(stored[i], "v", 0), i);
  struct SCase {
    const char* name;
    int index;
  };
  const SCase cases[] = {{"A_e", 0},  {"A_st", 1},  {"A_nc", 2},    {"n", 3},    {"num", 4},      {"number", 5},
                         {"nu", 6},   {"axb", 7},   {"ayb", 8},     {"aXYb", 9}, {"A_", -1},      {"A_s", -1},
                         {"A_ncx", -1}, {"a_e", -1}, {"numbers", -1}, {"N", -1},  {"azb", -1},     {"aXZb", -1},
                         {"aZYb", -1}, {"", -1}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(p.Index(c.name), c.index);
    EXPECT_EQ(p.Index(std::string(c.name).c_str()), c.index);
    EXPECT_EQ(p.Index(CStr(c.name)), c.index);
    EXPECT_EQ(p.Index(CStr::Common(c.name)), c.index);
    EXPECT_EQ(p.Has(c.name), c.index >= 0 ? 1 : 0);
    EXPECT_EQ(p.Get(c.name).IsEmpty(), c.index < 0);
  }
  EXPECT_EQ(p.Index(static_cast<const char*>(nullptr)), -1);
  // An entry with an empty name answers to "" and to null.
  EXPECT_EQ(p.Set("", "w", 0), 10);
  EXPECT_EQ(p.Index(""), 10);
  EXPECT_EQ(p.Index(static_cast<const char*>(nullptr)), 10);
  EXPECT_EQ(p.Index(CStr()), 10);
  EXPECT_STREQ(p.Get("").Text(), "w");
}

TEST(Properties, AddAppendsWithoutLookingAndRefusesEmptyValues) {
  CProperties p;
  p.Set("a", "1", 0);
  EXPECT_EQ(p.Add(CStr("b"), CStr("2")), 1);
  EXPECT_EQ(p.Add(CStr("c"), CStr()), -1);
  EXPECT_EQ(All(p), (Entries{{"a", "1"}, {"b", "2"}}));
  EXPECT_STREQ(p.Get("b").Text(), "2");
}

// Entries appended one by one across the points where the arrays grow keep
// their order and values.
TEST(Properties, AppendsAcrossGrowthKeepEveryEntry) {
  CProperties p;
  Entries expected;
  for (int i = 0; i < 40; ++i) {
    std::string name = "n" + std::to_string(i), value = "v" + std::to_string(i);
    if (i % 2 == 0)
      EXPECT_EQ(p.Set(name.c_str(), value.c_str(), 0), i);
    else
      EXPECT_EQ(p.Add(CStr(name.c_str()), CStr(value.c_str())), i);
    expected.emplace_back(name, value);
  }
  EXPECT_EQ(All(p), expected);
  CProperties copy(p);
  EXPECT_EQ(copy.Set("n40", "v40", 0), 40);
  EXPECT_EQ(All(p), expected);
}

/*
 * Checks that condition texts turn into SCondition records and back without loss. Reading resolves
 * the names of meta frames, attributes and values to indexes in a small paradigm set up for each
 * test, and writing turns the indexes back into names. One test looks at the fields directly; the
 * others mostly compare texts after a round trip.
 */
#include "dictionary/Conditions.h"

#include <gtest/gtest.h>

#include <string>

#include "dictionary/MetaFrame.h"

namespace {

class ConditionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The order matters: the tests expect n at index 0 and pn at 1, with g and m first in their
    // lists.
    frames.ReadText(
        "(n,noun,(g,gender,(m,masculine,f,feminine),num,number,(sg,singular,pl,plural)),)\n"
        "(pn,pronoun,,)\n"
        "(v,verb,,)\n"
        "(adv,adverb,(kind,kind,(manner,manner)),)\n");
  }
  std::string RoundTrip(const char* text, int* count = nullptr) {
    TVector<SCondition> conditions;
    nvdic::ReadConditions(text, &frames, conditions);
    if (count != nullptr) *count = conditions.Count();
    return nvdic::WriteConditions(conditions, &frames).Text();
  }
  CMetaFrames frames;
};

TEST_F(ConditionsTest, ReadsTheConditionFields) {
  TVector<SCondition> c;
  nvdic::ReadConditions("2~n g m", &frames, c);
  ASSERT_EQ(c.Count(), 1);
  EXPECT_EQ(c[0].joiner, 0);
  EXPECT_EQ(c[0].kind, 2);
  EXPECT_EQ(c[0].negated, 1);
  EXPECT_EQ(c[0].metaFrame, 0);
  EXPECT_EQ(c[0].attribute, 0);
  EXPECT_EQ(c[0].value, 0);

  // The vector still holds the earlier condition, so a count of 2 shows that reading replaces the
  // content. For kind 0 the number itself lands in metaFrame, and an absent attribute is -1.
  nvdic::ReadConditions("0 5|2 pn", &frames, c);
  ASSERT_EQ(c.Count(), 2);
  EXPECT_EQ(c[0].kind, 0);
  EXPECT_EQ(c[0].metaFrame, 5);
  EXPECT_EQ(c[0].attribute, -1);
  EXPECT_EQ(c[1].joiner, 0);
  EXPECT_EQ(c[1].kind, 2);
  EXPECT_EQ(c[1].metaFrame, 1);
  EXPECT_EQ(c[1].negated, 0);
}

TEST_F(ConditionsTest, WrittenConditionsReadBackTheSame) {
  struct Row {
    const char* text;
    int count;
  } rows[] = {
      {"2~n g m", 1},          {"0 5|2 pn", 2},        {"2 v|0 3", 2},   {"2 v&1~7", 2},
      {"3 adv kind manner", 1}, {"2 n num&2 n g f|0 -4", 3}, {"", 0},
  };
  for (const Row& row : rows) {
    int count = -1;
    EXPECT_EQ(RoundTrip(row.text, &count), row.text);
    EXPECT_EQ(count, row.count) << row.text;
  }
}

// A condition is kept whole or not at all: "2 n g q|0 1" gives nothing, since q is unknown and the
// valid part after it is no longer read.
TEST_F(ConditionsTest, UnknownNamesEndTheReadingAndKeepWhatCameBefore) {
  struct Row {
    const char* text;
    const char* kept;
  } rows[] = {
      {"2 v|2 zz", "2 v"},      {"2 n x", ""},           {"2 n g q|0 1", ""}, {"0 1;0 2", "0 1"},
      {"0 1|2+n", "0 1"},       {"2 n g m ", "2 n g m"}, {"x", ""},
  };
  for (const Row& row : rows) EXPECT_EQ(RoundTrip(row.text), row.kept) << row.text;

  // What the meta frames do not have is not written at all.
  TVector<SCondition> c;
  c.Insert(0, SCondition{0, 2, 0, 9, -1, -1});
  EXPECT_TRUE(nvdic::WriteConditions(c, &frames).IsEmpty());
  // Frame and attribute exist here, but g has two values, so value 7 drops the whole condition.
  c[0] = SCondition{0, 2, 0, 0, 0, 7};
  EXPECT_TRUE(nvdic::WriteConditions(c, &frames).IsEmpty());
}

}  // namespace

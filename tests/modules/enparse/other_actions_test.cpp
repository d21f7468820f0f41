// The actions of prepositional and adverb phrases, clock times, dates and time
// expressions, and how every action copes with children it cannot read.

#include <set>

#include "tests/modules/enparse/ActionHarness.h"

namespace {

using namespace enparse_test;

TEST(EnglishOtherActions, FeaturesAndRejections) {
  const Kid np = P({{"first", "n"}});
  const Kid number = L("10", {{"A_t", "06"}});
  RunCases({
      // 60, 61 PP -> p NP, p S
      {"preposition", 60, {L("in"), np}, true, {{"p", "in"}, {"first", ""}, {"case", ""}}},
      {"until clause", 61, {L("until"), P({{"case", "NP VP"}})}, true, {{"p", "until"}, {"case", ""}}},
      {"other clause", 61, {L("after"), P({{"case", "NP VP"}})}, false},
      {"purpose", 61, {L("to"), P({{"case", "VP"}, {"time", "infinitive"}})}, true, {{"p", "to"}, {"to_purpose", "yes"}}},
      {"by and a gerund", 61, {L("by"), P({{"case", "VP"}, {"time", "gerund"}})}, true, {{"p", "by"}, {"to_purpose", ""}}},
      {"for and a gerund", 61, {L("for"), P({{"case", "VP"}, {"time", "gerund"}})}, true, {{"to_purpose", "yes"}}},
      {"by and a bare gerund", 61, {L("by"), P({{"case", "VP"}, {"time", "gerund"}, {"open_gerund", "yes"}})}, true,
       {{"open_gerund", "yes"}}},
      {"without and a gerund", 61, {L("without"), P({{"case", "VP"}, {"time", "gerund"}})}, true},
      {"with and a gerund", 61, {L("with"), P({{"case", "VP"}, {"time", "gerund"}})}, false},
      {"by and an infinitive", 61, {L("by"), P({{"case", "VP"}, {"time", "infinitive"}})}, false},
      // After "by", "without", "before", "after" a word of "-ing" is the gerund
      // (PP -> p S), not a noun or an adjective.
      {"by pressing as adjective", 60, {L("by"), P({{"case", "a NP"}, {"a", "pressing"}})}, false},
      {"before opening as noun", 60, {L("before"), P({{"case", "n"}, {"n", "opening"}})}, false},
      {"before evening", 60, {L("before"), P({{"case", "n"}, {"n", "evening"}})}, true},
      {"on existing files", 60, {L("on"), P({{"case", "a NP"}, {"a", "existing"}})}, true},
      // 62 PP -> /at HR
      {"at a clock time", 62, {L("at"), P()}, true, {{"p", ""}, {"case", ""}}},
      // 63 PP -> p NP p NP
      {"from to", 63, {L("from"), np, L("to"), np}, true, {{"p", ""}}},
      {"from into", 63, {L("from"), np, L("into"), np}, false},
      {"between and", 63, {L("between"), np, L("to"), np}, false},
      // 64 AV -> av
      {"adverb", 64, {L("often", {{"A_t", "02"}, {"seq", "last"}})}, true,
       {{"A_t", "02"}, {"seq", "last"}, {"av", "often"}, {"case", "av"}}},
      {"not", 64, {L("not")}, false},
      // 65, 66 AV -> pn a, pn av
      {"quantifier and adjective", 65, {L("all", {{"type", "q"}}), L("alone", {{"A_st", "y"}})}, true,
       {{"A_st", "y"}, {"av", ""}, {"case", ""}, {"type", ""}}},
      {"personal pronoun and adjective", 65, {L("it", {{"type", "p"}}), L("alone")}, false},
      {"quantifier and adverb", 66, {L("all", {{"type", "q"}}), L("together", {{"A_t", "02"}})}, true,
       {{"A_t", "02"}, {"av", ""}, {"case", ""}}},
      {"demonstrative and adverb", 66, {L("this", {{"type", "d"}}), L("together")}, false},
      // 67 AV -> av AV
      {"adverb before adverb", 67, {L("very", {{"A_t", "01"}}), P({{"case", "av"}, {"av", "often"}})}, true,
       {{"A_t", "01"}, {"av", "very"}, {"case", "av AV"}}},
      {"not before adverb", 67, {L("not"), P({{"case", "av AV"}})}, true, {{"av", "not"}}},
      {"before a clock time", 67, {L("just"), P({{"case", "AV HR"}})}, true},
      {"before a quantified phrase", 67, {L("very"), P({{"A_st", "y"}})}, false},
      // 68 AV -> AV HR
      {"adverb and clock time", 68, {P({{"av", "today"}, {"case", "av"}}), P()}, true,
       {{"av", "today"}, {"case", "AV HR"}}},
      // 69, 70 DT -> HR DT, DT HR
      {"clock time and date", 69, {P(), P()}, true},
      {"date and clock time", 70, {P(), P()}, true},
      // 71 HR -> n av
      {"10 PM", 71, {number, L("pm", {}, "PM")}, true, {{"A_t", ""}}},
      {"3:05 am", 71, {L("3:05", {{"A_t", "08"}}), L("am", {}, "am")}, true},
      {"10 Am", 71, {number, L("am", {}, "Am")}, true},
      {"10 today", 71, {number, L("today")}, false},
      {"June pm", 71, {L("june", {{"A_t", "04"}}), L("pm")}, false},
      // 72 HR -> n av n
      {"10 pm EST", 72, {number, L("pm"), L("EST", {}, "EST")}, true},
      {"10 am Gmt", 72, {number, L("am"), L("gmt", {}, "Gmt")}, true},
      {"10 pm pt", 72, {number, L("pm"), L("pt")}, true},
      {"10 pm UTC", 72, {number, L("pm"), L("UTC")}, false},
      {"10 now EST", 72, {number, L("now"), L("EST")}, false},
      // 73 HR -> n /o'clock
      {"5 o'clock", 73, {L("5", {{"A_t", "06"}}), L("o'clock")}, true},
      {"token o'clock", 73, {L("5:00", {{"A_t", "08"}}), L("o'clock")}, false},
      // 74 DT -> n n
      {"June 5", 74, {L("june", {{"A_t", "04"}}), L("5", {{"A_t", "06"}})}, true},
      {"5 June", 74, {L("5", {{"A_t", "06"}}), L("june", {{"A_t", "04"}})}, false},
      // 75 T -> NP
      {"time unit", 75, {P({{"type", "12"}})}, true, {{"type", ""}}},
      {"month", 75, {P({{"type", "04"}})}, false},
  });
}

// Every action, over children that have no analysis (nodes without vertices),
// phrases where a word is expected (no frame, no word), missing node pointers or
// a parser that gives no features: no crash, no read outside what exists.
TEST(EnglishActions, ChildrenWithoutAnalysis) {
  const SParserTables& t = Tables();
  for (int p = 0; p < t.ruleCount; ++p) {
    SCOPED_TRACE(p);
    int n = RhsLength(p);
    {
      ActionHarness h(std::vector<Kid>(static_cast<size_t>(n), N()), "?");
      int r = h.Run(p);
      EXPECT_TRUE(r == 0 || r == 1);
    }
    {
      ActionHarness h(std::vector<Kid>(static_cast<size_t>(n), P()), "?");
      int r = h.Run(p);
      EXPECT_TRUE(r == 0 || r == 1);
    }
    {
      ActionHarness h(std::vector<Kid>(static_cast<size_t>(n), L("be", {{"time", "present"}})), "?");
      h.parse.words.clear();  // word indices that name no word
      for (int k = 0; k < h.children.Count(); ++k) h.children[k] = nullptr;
      h.Run(p);
    }
    {
      // Fewer children than the production has.
      ActionHarness h({}, "");
      h.Run(p);
    }
  }
}

// A child whose features the parser cannot give reads as empty, and what the
// action sets on it is dropped rather than written elsewhere.
TEST(EnglishActions, SetsOnChildWithoutAnalysisAreDropped) {
  ActionHarness h({P({{"person", "1PS"}, {"gender", "feminine"}}), N()});
  ASSERT_EQ(h.Run(3), 1);  // S -> NP VP pushes agreement into the verb phrase
  EXPECT_EQ(h.features.Get("agent").Length(), 0);
  EXPECT_EQ(h.features.Get("time").Length(), 0);
  EXPECT_EQ(h.features.Get("case"), "NP VP");
}

// Only the actions that push features down change a child's own list.
TEST(EnglishActions, OnlyTheirOwnChildrenAreChanged) {
  const std::set<int> pushDown = {3, 7, 8, 10, 11, 24, 32};
  const Features rich = {{"case", "v"}, {"time", "infinitive"}, {"agent_hidden", "yes"}, {"A_t", "p"},
                         {"first", "n"}, {"seq", "first"}};
  const SParserTables& t = Tables();
  int pushed = 0;
  for (int p = 0; p < t.ruleCount; ++p) {
    SCOPED_TRACE(p);
    std::vector<Kid> kids;
    for (int k = 0; k < RhsLength(p); ++k) kids.push_back(k % 2 ? P(rich) : L("be", rich));
    ActionHarness h(kids, "?");
    h.Run(p);
    bool changed = false;
    for (int k = 0; k < RhsLength(p); ++k) changed = changed || ToFeatures(h.Child(k)) != rich;
    if (pushDown.count(p) == 0) {
      EXPECT_FALSE(changed);
    }
    pushed += changed ? 1 : 0;
  }
  EXPECT_GT(pushed, 0);  // the children were writable at all
}

}  // namespace

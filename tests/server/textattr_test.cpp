/*
 * Checks how CTextAttr divides the positions of a word into tagged runs, and that lists which were
 * copied, moved or cleared do not disturb one another. The tests build lists with AppendRun,
 * change them, and compare the text that Runs makes of them. A run is given by its first position
 * but read back by its last, with -1 for one open to the end of the word. Appending a run
 * therefore closes the one before it just ahead of the new start. The last test also makes an
 * allocation fail through nvhooks, which is process state it must put back before going on.
 */
#include "engine/TextAttr.h"
#include "platform/testhooks.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <utility>

namespace {

// Builds a set of one tag. Runs prints the tag's name but not its id, so the expected texts tell
// runs apart by name alone.
CStrs Tags(const char* name, int id) {
  CStrs tags;
  tags.Add(name, CStrs::UData::Value(id));
  return tags;
}

// "tag:last|tag:last" from the head; an empty tag set reads as "-".
std::string Runs(CTextAttr& attr) {
  // Stays empty for a list without runs, which is how the tests tell such a list from one untagged
  // run, "-:-1".
  std::string out;
  CTextAttr::SAttr* run;
  short last;
  // GetRun gives 0 once n is past the last run, and that ends the loop; until then it fills in run
  // and last.
  for (int n = 0; attr.GetRun(n, run, last); ++n) {
    if (!out.empty()) out += "|";
    // An untagged run has no tags[0] to read, so the count is asked first.
    out += run->tags.Count() ? run->tags[0].Text() : "-";
    out += ":" + std::to_string(last);
  }
  return out;
}

// Follows one list through appending and shifting, then takes ranges and a copy of another. The
// checks on attr build on each other, so their order matters.
TEST(TextAttr, RunsAppendShiftCopyAndStayIndependent) {
  CTextAttr attr;
  CTextAttr::SAttr* run;
  short last;
  EXPECT_EQ(attr.GetRun(0, run, last), 0);
  attr.AppendRun(Tags("a", 1), -1);
  EXPECT_EQ(Runs(attr), "a:-1") << "one run over the whole word";
  // The new run starts at 3, so "a" now ends at 2 and "b" takes over the open end.
  attr.AppendRun(Tags("b", 2), 3);
  EXPECT_EQ(Runs(attr), "a:2|b:-1");

  CTextAttr empty;
  attr.AppendShifted(empty, 7);
  EXPECT_EQ(Runs(attr), "a:2|b:-1") << "shifting in nothing changes nothing";

  CTextAttr other;
  other.AppendRun(Tags("c", 3), -1);
  other.AppendRun(Tags("d", 4), 2);
  // Positions of the shifted list move up by 5: "c" ended at 1 and now ends at 6, while "b", open
  // until now, is closed at 4. The open end of "d" stays -1 and is not shifted.
  attr.AppendShifted(other, 5);
  EXPECT_EQ(Runs(attr), "a:2|b:4|c:6|d:-1");

  CTextAttr word;
  word.AppendRun(Tags("x", 1), -1);
  word.AppendRun(Tags("y", 2), 2);
  word.AppendRun(Tags("z", 3), 4);
  // The ranges below are worked out from these runs, so the test stops here if they are wrong.
  ASSERT_EQ(Runs(word), "x:1|y:3|z:-1");
  CTextAttr part;
  // The arguments are a start and a count: positions 2, 3 and 4 hold two of "y" and one of "z".
  // Positions in the result count from 0 again, so "y" ends at 1, and the last run is left open.
  part.CopyRange(word, 2, 3);
  EXPECT_EQ(Runs(part), "y:1|z:-1");
  part.CopyRange(word, 0, 1);
  EXPECT_EQ(Runs(part), "x:-1") << "a range inside the first run";
  // The count may reach past the last closed run. Only position 3 is left of "y", which becomes
  // position 0.
  part.CopyRange(word, 3, 10);
  EXPECT_EQ(Runs(part), "y:0|z:-1");

  CTextAttr copy;
  copy = word;
  copy.source = 9;
  copy.Clear();
  // Clear resets source as well as the runs.
  EXPECT_EQ(copy.source, 0u);
  EXPECT_EQ(Runs(word), "x:1|y:3|z:-1") << "clearing a copy leaves the source";
}

// A run starting where the one before it starts would leave that one without a position, so the
// newer run takes its place. This holds at the head, where "b" at 0 replaces "a", and further on,
// where "d" at 2 replaces "c" while "b" keeps its end at 1.
TEST(TextAttr, ARunThatWouldCoverNothingIsReplaced) {
  CTextAttr attr;
  attr.AppendRun(Tags("a", 1), -1);
  attr.AppendRun(Tags("b", 2), 0);
  EXPECT_EQ(Runs(attr), "b:-1");
  attr.AppendRun(Tags("c", 3), 2);
  attr.AppendRun(Tags("d", 4), 2);
  EXPECT_EQ(Runs(attr), "b:1|d:-1");
}

// Moving hands over both the runs and source. The list moved from must read as empty and remain
// usable, which the loop checks beside a list that never held a run.
TEST(TextAttr, AMovedListKeepsItsRunsAndTheEmptiedOneTakesNewOnes) {
  CTextAttr word;
  word.AppendRun(Tags("x", 1), -1);
  word.AppendRun(Tags("y", 2), 2);
  word.source = 7;
  CTextAttr moved(std::move(word));
  EXPECT_EQ(Runs(moved), "x:1|y:-1");
  EXPECT_EQ(moved.source, 7u);
  EXPECT_EQ(Runs(word), "");

  // The emptied list and a fresh one, never given runs, work as any other.
  for (CTextAttr* attr : {&word, new CTextAttr}) {
    CTextAttr copy(*attr);
    EXPECT_EQ(Runs(copy), "");
    copy = moved;
    EXPECT_EQ(Runs(copy), "x:1|y:-1");
    attr->AppendRun(Tags("z", 3), -1);
    // "z" is closed at 1 by the shifted start 2, and "x" moves from an end of 1 to 3.
    attr->AppendShifted(moved, 2);
    EXPECT_EQ(Runs(*attr), "z:1|x:3|y:-1");
    *attr = CTextAttr();
    EXPECT_EQ(Runs(*attr), "");
    // Only the list made with new in the loop's braces is deleted; word is a local.
    if (attr != &word) delete attr;
  }
}

// A fresh copy takes only the nodes its source uses; it must still grow, be
// cleared and take a longer list like any other.
TEST(TextAttr, AFreshCopyGrowsPastTheRunsItCopied) {
  // Seven names, one for each run of the longest list; expectedRuns and the loops index them by
  // run number.
  const char* names[] = {"a", "b", "c", "d", "e", "f", "g"};
  // "name:last|..." for runs starting at offset, offset + 2, ...; the last run
  // open to the end of the word.
  auto expectedRuns = [&](int runs, int offset, bool open) {
    // For three runs from offset 0 this gives "a:1|b:3|c:-1" when open and "a:1|b:3|c:5" when
    // closed.
    std::string out;
    for (int r = 0; r < runs; ++r)
      out += std::string(out.empty() ? "" : "|") + names[r] + ":" +
             (r + 1 < runs || !open ? std::to_string(offset + 2 * r + 1) : "-1");
    return out;
  };
  // Goes through every length from 1 to 7, so that growth is tried from several node counts rather
  // than one.
  for (int runs = 1; runs <= 7; ++runs) {
    CTextAttr word;
    for (int r = 0; r < runs; ++r) word.AppendRun(Tags(names[r], r + 1), 2 * r);
    ASSERT_EQ(Runs(word), expectedRuns(runs, 0, true));
    CTextAttr copy;
    copy = word;
    EXPECT_EQ(Runs(copy), expectedRuns(runs, 0, true)) << runs << " runs";
    // The start 2 * runs is the first position after the copied runs, so their last run closes at
    // 2 * runs - 1, as the closed form of expectedRuns has it.
    copy.AppendShifted(word, 2 * runs);
    EXPECT_EQ(Runs(copy), expectedRuns(runs, 0, false) + "|" + expectedRuns(runs, 2 * runs, true))
        << runs << " runs: the copy grew past the nodes it took";
    EXPECT_EQ(Runs(word), expectedRuns(runs, 0, true)) << "growing the copy leaves the source";
    CTextAttr longer;
    // Names run backwards and starts are 3 apart, so a run left over from word would show in the
    // text.
    for (int r = 0; r < 7; ++r) longer.AppendRun(Tags(names[6 - r], 7 - r), 3 * r);
    CTextAttr fresh;
    fresh = word;
    fresh = longer;
    EXPECT_EQ(Runs(fresh), Runs(longer)) << runs << " runs, then seven";
    fresh.Clear();
    EXPECT_EQ(Runs(fresh), "");
  }
}

// Copies of a word without tags share its one run; each must change on its
// own, leaving the word and the other copies as they were.
TEST(TextAttr, CopiesOfAnUntaggedWordChangeAlone) {
  // Reads "t:0|u:-1"; the cases shift it in or assign it.
  CTextAttr tagged;
  tagged.AppendRun(Tags("t", 5), -1);
  tagged.AppendRun(Tags("u", 6), 1);
  struct SCase {
    const char* what;
    // A plain function pointer, so the lambdas can capture nothing and get the tagged list as a
    // parameter.
    void (*change)(CTextAttr& copy, const CTextAttr& tagged);
    const char* expected;
  };
  const SCase cases[] = {
      {"a run appended", [](CTextAttr& c, const CTextAttr&) { c.AppendRun(Tags("a", 1), 2); }, "-:1|a:-1"},
      {"a run appended at the head", [](CTextAttr& c, const CTextAttr&) { c.AppendRun(Tags("a", 1), 0); }, "a:-1"},
      {"runs shifted in", [](CTextAttr& c, const CTextAttr& t) { c.AppendShifted(t, 3); }, "-:2|t:3|u:-1"},
      {"cleared", [](CTextAttr& c, const CTextAttr&) { c.Clear(); }, ""},
      {"cleared and given a run", [](CTextAttr& c, const CTextAttr&) { c.Clear(); c.AppendRun(Tags("b", 2), -1); },
       "b:-1"},
      {"assigned tagged runs", [](CTextAttr& c, const CTextAttr& t) { c = t; }, "t:0|u:-1"},
      {"a range of itself", [](CTextAttr& c, const CTextAttr&) { CTextAttr w(c); c.CopyRange(w, 1, 2); }, "-:-1"},
      {"assigned a fresh list", [](CTextAttr& c, const CTextAttr&) { c = CTextAttr(); }, ""},
  };
  for (const SCase& test : cases) {
    for (bool ownNodes : {false, true}) {
      CTextAttr word;
      if (ownNodes) {
        // A word read after a tagged one holds nodes of its own.
        word.AppendRun(Tags("x", 1), -1);
        word.Clear();
      }
      word.AppendRun(CStrs(), -1);
      word.source = 4;
      // One copy is constructed and the other assigned from that copy, so both ways of sharing are
      // covered and three lists are alike before the change.
      CTextAttr copy(word), other;
      other = copy;
      EXPECT_EQ(copy.source, 4u);
      test.change(copy, tagged);
      EXPECT_EQ(Runs(copy), test.expected) << test.what;
      EXPECT_EQ(Runs(word), "-:-1") << test.what << ": the word";
      EXPECT_EQ(Runs(other), "-:-1") << test.what << ": another copy";
      // The second copy is changed after the first, to show that the first change left it able to
      // part from the word too.
      other.AppendRun(Tags("c", 3), 1);
      EXPECT_EQ(Runs(other), "-:0|c:-1") << test.what;
      EXPECT_EQ(Runs(word), "-:-1") << test.what << ": the word after another copy changed";
    }
  }
}

// A shared run that fails to take nodes of its own stays as it was.
TEST(TextAttr, ACopyThatCannotTakeNodesKeepsItsRun) {
  CTextAttr tagged;
  tagged.AppendRun(Tags("t", 5), -1);
  struct SCase {
    const char* what;
    void (*change)(CTextAttr& copy, const CTextAttr& tagged, const CStrs& tags);
  };
  const SCase cases[] = {
      {"a run appended", [](CTextAttr& c, const CTextAttr&, const CStrs& a) { c.AppendRun(a, 2); }},
      {"runs shifted in", [](CTextAttr& c, const CTextAttr& t, const CStrs&) { c.AppendShifted(t, 3); }},
      {"assigned tagged runs", [](CTextAttr& c, const CTextAttr& t, const CStrs&) { c = t; }},
  };
  // Made before the failure is armed, so that building the tags does not fall between arming and
  // the change under test.
  const CStrs tags = Tags("a", 1);
  for (const SCase& test : cases) {
    CTextAttr word;
    word.AppendRun(CStrs(), -1);
    CTextAttr copy(word);
    copy.source = 3;
    // Armed only now, after the word and its copy exist, so the failure meets the change itself.
    nvhooks::Set(nvhooks::FailNext{nvhooks::kTaskAllocation, 1});
    EXPECT_THROW(test.change(copy, tagged, tags), std::bad_alloc) << test.what;
    // Disarmed before anything else runs, or a failure still pending could hit the later steps.
    nvhooks::Set(nvhooks::FailNext{nvhooks::kTaskAllocation, 0});
    EXPECT_EQ(Runs(copy), "-:-1") << test.what;
    EXPECT_EQ(copy.source, 3u) << test.what;
    // The same change is tried again on the same copy, which shows that the failed attempt left it
    // usable.
    test.change(copy, tagged, tags);
    EXPECT_NE(Runs(copy), "-:-1") << test.what << ": changes once nodes can be had";
  }
}

}  // namespace

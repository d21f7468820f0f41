// The parser on the English tables with rule actions that only accept: every word
// of a sentence ends up in the chosen tree, costs never fall along the stack, and
// the work of one sentence stays within its bounds.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/GlrParser.h"
#include "modules/enparse/EnglishTables.h"
#include "tests/engine/GlrFakes.h"

namespace {

// Returning 1 accepts a reduction and the weight stays untouched, so the choice of tree rests on
// the tables and the words alone. Choosy below returns 0 to reject.
int AcceptAll(IParse*, CProperties*, TVector<SStackNode*>*, float*) { return 1; }

// The tables with one accepting action for each rule. The action pointer leads into this object's
// own vector, so the object has to outlive every use of its tables, and a plain copy would still
// point into the original's vector.
struct English {
  English() {
    enparse_tables::FillTables(tables);
    actions.assign(static_cast<std::size_t>(tables.ruleCount), &AcceptAll);
    tables.ruleActions = actions.data();
  }
  SParserTables tables{};
  std::vector<RuleAction> actions;
};

// Readings of the English terminal classes and literal words.
const char* const kWords[] = {
    "w:n",   "w:v",    "w:a",      "w:av",    "w:p",   "w:c",   "w:u",  "w:x",       "w:pn",  "w:at",
    "w:n,v", "w:n;v",  "w:a,n,v",  "of:p",    "not:av", "please:v", "at:p", "o'clock:n", "w:x,v", "w:pn,at",
    "?",     "w:$;n",
};

// One sentence and its parse. The lexicon owns the dictionary results that the words point to, so
// they are kept together for as long as the words and nodes are in use.
struct Built {
  glrtest::Lexicon lexicon;
  std::vector<SGlrWord> words;
  TList<SStackNode> nodes{200};
};

// Positions count from 1 while indexes count from 0: two descriptions give words 0 and 1 with
// positions 1 and 2, then the end word at index 2. A "?" leaves the word with a null result.
void Build(Built& b, const std::vector<std::string>& descs) {
  for (const std::string& desc : descs) {
    SGlrWord w;
    w.result = b.lexicon.Word(desc);
    w.position = static_cast<int>(b.words.size()) + 1;
    b.words.push_back(w);
  }
  SGlrWord end;  // the appended end word
  b.words.push_back(end);
}

// Walks down the best vertex of each node, children from left to right, so the words come out in
// sentence order. Rule -1 marks a vertex that stands for a word. The depth bound turns a tree that
// loops back on itself into a failure instead of endless recursion.
void Leaves(TList<SStackNode>& nodes, int node, std::vector<int>& out, int depth = 0) {
  ASSERT_LT(depth, 100000);
  SStackNode& n = nodes[node];
  int v = glr::BestVertex(n);
  ASSERT_GE(v, 0);
  const SVertex& x = n.vertices[v];
  if (x.rule == -1) out.push_back(x.word);
  for (int k = 0; k < x.children.Count(); ++k) Leaves(nodes, static_cast<int>(x.children[k]), out, depth + 1);
}

// The leaves must be every word index once and in order, without the end word: three words and the
// end word make a size of 4 and expect 0, 1, 2. A lost, doubled or swapped word fails here.
void Check(Built& b, int root, const std::string& what) {
  ASSERT_GE(root, 0) << what;
  std::vector<int> leaves;
  Leaves(b.nodes, root, leaves);
  std::vector<int> expected;
  for (int w = 0; w + 1 < static_cast<int>(b.words.size()); ++w) expected.push_back(w);
  ASSERT_EQ(leaves, expected) << what;
  // A vertex costs at least each of its children: a wrapped sum would fall below.
  for (int n = b.nodes.head; n >= 0; n = b.nodes.nodes[n].next) {
    if (n == root) continue;
    const SStackNode& node = b.nodes[n];
    for (int v = 0; v < node.vertices.Count(); ++v) {
      const SVertex& x = node.vertices[v];
      for (int k = 0; k < x.children.Count(); ++k) ASSERT_GE(x.cost, b.nodes[x.children[k]].cost) << what;
    }
  }
}

TEST(GlrEnglish, EveryWordOfRandomSentencesIsALeafOfTheChosenTree) {
  English en;
  glrtest::NullParse callbacks;
  CGlrParser glr(en.tables, &callbacks);
  // A fixed seed gives the same sentences on each run, so the round named in a failure can be
  // repeated.
  std::mt19937 random(20261217);
  const int kinds = static_cast<int>(sizeof(kWords) / sizeof(kWords[0]));
  int stopped = 0;
  for (int round = 0; round < 400; ++round) {
    // Rounds 49, 99 and so on take 150 to 399 words, to put pressure on the limits; the others
    // take 1 to 40.
    int length = round % 50 == 49 ? 150 + static_cast<int>(random() % 250) : 1 + static_cast<int>(random() % 40);
    std::vector<std::string> descs;
    for (int k = 0; k < length; ++k) descs.push_back(kWords[random() % static_cast<unsigned>(kinds)]);
    Built b;
    Build(b, descs);
    int root = glr.Parse(b.nodes, b.words.data(), static_cast<int>(b.words.size()), length);
    std::string what = "round " + std::to_string(round);
    Check(b, root, what);
    if (glr.Counters().stoppedAt >= 0) ++stopped;
    // A parse that stops early must still take in the remaining words, so the count may pass the
    // limit by two nodes a word and 16 more. With 40 words and the end word that allows 98 extra.
    ASSERT_LE(glr.Counters().nodes, glr.limits.maxNodes + 2 * static_cast<std::int64_t>(b.words.size()) + 16);
  }
  // Only reported: the test does not demand that a certain number of rounds reach the limits.
  RecordProperty("stopped", stopped);
}

// Rejects some reductions and varies weights by what the children cost, so that
// recovery and ties of every kind come up.
int Choosy(IParse*, CProperties*, TVector<SStackNode*>* children, float* weight) {
  std::uint32_t cost = 0;
  for (int k = 0; k < children->Count(); ++k) cost += (*children)[k]->cost;
  // Children costing 4 and 6 sum to 10, and 10 % 7 is 3, so that pair is rejected. Otherwise the
  // weight changes by -0.5 to 0.5: a sum of 14 gives 14 % 5 = 4 and adds 0.5. The answer depends
  // on nothing but the children, so two parses of one sentence can be compared.
  if (children->Count() == 2 && cost % 7 == 3) return 0;
  *weight += static_cast<float>(cost % 5) * 0.25f - 0.5f;
  return 1;
}

// Writes the root, the counters and the nodes in list order, with their predecessors and vertices
// in stored order. Equal texts therefore mean equal order and equal work, not just the same tree.
std::string Dump(TList<SStackNode>& nodes, int root, const CGlrParser::SCounters& c) {
  std::string out = std::to_string(root) + ":" + std::to_string(c.nodes) + "," + std::to_string(c.paths) + "," +
                    std::to_string(c.work) + "," + std::to_string(c.ranked) + "," + std::to_string(c.stoppedAt) + "\n";
  for (int n = nodes.head; n >= 0; n = nodes.nodes[n].next) {
    const SStackNode& node = nodes[n];
    out += std::to_string(n) + " " + std::to_string(node.state) + " " + std::to_string(node.cost) + " <";
    for (int k = 0; k < node.predecessors.Count(); ++k) out += std::to_string(node.predecessors.items[k]) + " ";
    for (int v = 0; v < node.vertices.Count(); ++v) {
      const SVertex& x = node.vertices[v];
      out += "| " + std::to_string(x.rule) + " " + std::to_string(x.word) + " " + std::to_string(x.cost) + " " +
             std::to_string(x.weight) + " (";
      for (int k = 0; k < x.children.Count(); ++k) out += std::to_string(x.children[k]) + " ";
      out += ")";
    }
    out += "\n";
  }
  return out;
}

// The ranking kept through a parse gives the parse of ranking the whole frontier
// at every pruning: same nodes, vertices, order and work.
TEST(GlrEnglish, AKeptRankingParsesAsRankingEveryTime) {
  English en;
  std::vector<RuleAction> choosy(en.actions.size(), &Choosy);
  glrtest::NullParse callbacks;
  std::mt19937 random(1217);
  const int kinds = static_cast<int>(sizeof(kWords) / sizeof(kWords[0]));
  for (int round = 0; round < 120; ++round) {
    // Actions alternate by twos and beams by threes, so six rounds cover each pairing: round 2
    // accepts all with beam 3, round 5 is choosy with beam 3.
    en.tables.ruleActions = round % 2 ? choosy.data() : en.actions.data();
    const short beam = round % 3 == 2 ? 3 : 6;
    int length = round % 40 == 39 ? 120 : 1 + static_cast<int>(random() % 30);
    std::vector<std::string> descs;
    for (int k = 0; k < length; ++k) descs.push_back(kWords[random() % static_cast<unsigned>(kinds)]);
    std::string dumps[2];
    for (int kept = 0; kept < 2; ++kept) {
      // Both runs start from a new parser and an empty node list, since the dumps compare node
      // indexes and counters, which anything left from the first run could shift.
      CGlrParser glr(en.tables, &callbacks);
      glr.beamWidth = beam;
      glr.keepRanking = kept == 1;
      Built b;
      Build(b, descs);
      int root = glr.Parse(b.nodes, b.words.data(), static_cast<int>(b.words.size()), length);
      dumps[kept] = Dump(b.nodes, root, glr.Counters());
    }
    ASSERT_EQ(dumps[1], dumps[0]) << "round " << round;
  }
}

TEST(GlrEnglish, AWorstCaseSentenceStopsAtItsBoundsWithEveryWord) {
  English en;
  glrtest::NullParse callbacks;
  CGlrParser glr(en.tables, &callbacks);
  // The same ambiguous word throughout: one frame, three frames in one reading, or four separate
  // readings.
  for (const char* word : {"w:n", "w:a,n,v", "w:n;v;a;av"}) {
    for (int length : {60, 300}) {
      Built b;
      Build(b, std::vector<std::string>(static_cast<std::size_t>(length), word));
      int root = glr.Parse(b.nodes, b.words.data(), static_cast<int>(b.words.size()), length);
      Check(b, root, std::string(word) + " x " + std::to_string(length));
      const CGlrParser::SCounters& c = glr.Counters();
      EXPECT_LE(c.nodes, glr.limits.maxNodes + 2 * length + 16);
      // The work may pass its limit by up to a million, so this holds the overrun to a fixed
      // amount that does not grow with the sentence.
      EXPECT_LE(c.work, glr.limits.maxWork + 1000000);
    }
  }
}

TEST(GlrEnglish, TighterBoundsStopEarlierAndKeepEveryWord) {
  English en;
  glrtest::NullParse callbacks;
  CGlrParser glr(en.tables, &callbacks);
  glr.limits.maxNodes = 50;
  Built b;
  Build(b, std::vector<std::string>(40, "w:a,n,v"));
  int root = glr.Parse(b.nodes, b.words.data(), static_cast<int>(b.words.size()), 40);
  // A value of 0 or more means the parse was stopped; below 40 means that it happened before the
  // sentence ran out.
  EXPECT_GE(glr.Counters().stoppedAt, 0);
  EXPECT_LT(glr.Counters().stoppedAt, 40);
  Check(b, root, "tight");
}

TEST(GlrEnglish, AVeryLongSentenceEndsInAFlatChainOfFragments) {
  English en;
  glrtest::NullParse callbacks;
  CGlrParser glr(en.tables, &callbacks);
  glr.limits.maxNodes = 100;
  const int length = 50000;
  Built b;
  Build(b, std::vector<std::string>(static_cast<std::size_t>(length), "w:n,v"));
  int root = glr.Parse(b.nodes, b.words.data(), static_cast<int>(b.words.size()), length);
  ASSERT_GE(root, 0);
  const SStackNode& r = b.nodes[root];
  ASSERT_EQ(r.vertices.Count(), 1);
  // More than 49,900 of the 50,000 words' fragments must hang directly under the root. Nesting
  // them one inside another instead would make the tree as deep as the sentence is long, and
  // Leaves recurses once for each level.
  EXPECT_GT(r.vertices[0].children.Count(), length - 100);
  std::vector<int> leaves;
  Leaves(b.nodes, root, leaves);
  // The count is checked first because the loop below indexes the leaves up to the sentence
  // length.
  ASSERT_EQ(static_cast<int>(leaves.size()), length);
  for (int w = 0; w < length; ++w) ASSERT_EQ(leaves[static_cast<std::size_t>(w)], w);
}

}  // namespace

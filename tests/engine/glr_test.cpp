// The parser on a small grammar of its own: trees of small sentences, ambiguity
// packed and resolved by weight, recovery into fragments, the ranking of pending
// actions, fragments, the best vertex and the features of leaves.

#include <gtest/gtest.h>

#include <deque>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dictionary/MetaFrame.h"
#include "engine/GlrParser.h"
#include "tests/engine/GlrFakes.h"
#include "tests/engine/GlrTestTables.h"

using glrtest::Lexicon;
using glrtest::NullParse;

namespace {

// Test hooks of the rule actions.
int gRejectProduction = -1;
// Like the hook above, it is compared with production numbers from 0 up, so -1 switches the hook
// off.
int gBoostProduction = -1;
// Production numbers in the order their actions ran. A test that compares it relies on SetUp
// having emptied it.
std::vector<int> gCalls;

// Shared body of the ten actions. It checks that an action starts with no features and with at
// least one child, then leaves the production number in "case", so a test can see which action
// filled a vertex. The result 0 rejects the reduction and 1 accepts it. The weight is written
// through the pointer only for the boosted production, otherwise it stays as the parser passed it.
int TestAction(int production, CProperties* features, TVector<SStackNode*>* children, float* weight) {
  gCalls.push_back(production);
  EXPECT_EQ(features->Count(), 0);
  EXPECT_GT(children->Count(), 0);
  if (production == gBoostProduction) *weight = 2.0f;
  features->Set("case", std::to_string(production).c_str(), 1);
  return production == gRejectProduction ? 0 : 1;
}

// An action is not told which production it runs for, so the number is baked into a function of
// its own. Action<6> calls TestAction with 6.
template <int P>
int Action(IParse*, CProperties* features, TVector<SStackNode*>* children, float* weight) {
  return TestAction(P, features, children, weight);
}

// Indexed by production, so entry i must be Action<i>; a swapped pair would record, boost or
// reject the wrong production.
const RuleAction kActions[] = {Action<0>, Action<1>, Action<2>, Action<3>, Action<4>,
                               Action<5>, Action<6>, Action<7>, Action<8>, Action<9>};

// The braces zero the members first, then the fixture grammar is filled in. The actions are set
// last, so that nothing written by the fill can replace them.
SParserTables TestTables() {
  SParserTables tables{};
  glr_test_tables::FillTables(tables);
  tables.ruleActions = kActions;
  return tables;
}

// One sentence: "text:frame,frame;frame" per word (see Lexicon), or "?".
struct Sentence {
  // The members below are initialised before this body runs, so the lexicon is ready when the
  // first word asks it for a result.
  explicit Sentence(const std::vector<std::string>& descs, IMetaFrame* meta = nullptr) {
    for (const std::string& desc : descs) {
      SGlrWord w;
      w.result = lexicon.Word(desc, meta);
      // Positions count from 1 while indices count from 0: the size is read before the word is
      // pushed, so the first word gets 0 + 1 = 1.
      w.position = static_cast<int>(words.size()) + 1;
      // "dogs:n" gives "dogs". For "?" there is no colon, find returns npos and the whole string
      // is kept. Texts and words grow together, so a leaf's word index fits both.
      texts.push_back(desc.substr(0, desc.find(':')));
      words.push_back(w);
    }
  }
  Lexicon lexicon;
  std::vector<SGlrWord> words;
  std::vector<std::string> texts;
  TList<SStackNode> nodes{100};
  // Stays -1 until GlrTest::Parse stores the parser's answer, which the tree helpers then start
  // from.
  int root = -1;
};

// Holds a parser over the small grammar. Tests build a Sentence, pass it to Parse and compare the
// chosen tree; Tree and Leaves both follow the best vertex of a node, so packed alternatives do
// not show in them.
class GlrTest : public ::testing::Test {
 protected:
  // The hooks are globals and outlive a test object. Without this reset, a boost or a rejection
  // set by one test would change the trees of the next.
  void SetUp() override {
    gRejectProduction = -1;
    gBoostProduction = -1;
    gCalls.clear();
  }

  int Parse(Sentence& s) {
    // Both counts are the full number of words, the end word included. Nodes are written into the
    // sentence's own list, so the returned root is an index into s.nodes.
    s.root = glr.Parse(s.nodes, s.words.data(), static_cast<int>(s.words.size()),
                       static_cast<int>(s.words.size()));
    return s.root;
  }

  // The chosen tree: "(LHS children)" for a production, "[children]" for joins
  // and fragments, the word's text for a leaf.
  std::string Tree(Sentence& s, int node) {
    SStackNode& n = s.nodes[node];
    int v = glr::BestVertex(n);
    // A node without vertices has no best one. This is what the root of a lone end word looks
    // like.
    if (v < 0) return "?";
    const SVertex& x = n.vertices[v];
    // Rule -1 marks a leaf. Its word is a zero-based index, not the position that counts from 1.
    if (x.rule == -1) return s.texts[static_cast<std::size_t>(x.word)];
    // Rule -2 has the left side -1, which would index before the symbol names, so the name is
    // looked up for real productions only. A production S over "(NP dogs)" and "(VP bark)" comes
    // out as "(S (NP dogs) (VP bark))".
    std::string out = x.rule == -2 ? "[" : "(" + std::string(tables.symbolNames[x.lhs]) + " ";
    for (int k = 0; k < x.children.Count(); ++k) {
      if (k > 0) out += " ";
      out += Tree(s, static_cast<int>(x.children[k]));
    }
    return out + (x.rule == -2 ? "]" : ")");
  }

  // Collects word indices from left to right through the chosen vertices. Taking one vertex per
  // node matters: walking the packed alternatives too would list the same words several times.
  static void Leaves(TList<SStackNode>& nodes, int node, std::vector<int>& out) {
    SStackNode& n = nodes[node];
    int v = glr::BestVertex(n);
    // A fatal assertion leaves this call only. The callers up the recursion go on, and the test is
    // still marked as failed.
    ASSERT_GE(v, 0);
    const SVertex& x = n.vertices[v];
    if (x.rule == -1) out.push_back(x.word);
    for (int k = 0; k < x.children.Count(); ++k) Leaves(nodes, static_cast<int>(x.children[k]), out);
  }

  // Every word but the end word, once, in order.
  void ExpectAllWords(Sentence& s) {
    ASSERT_GE(s.root, 0);
    std::vector<int> leaves;
    Leaves(s.nodes, s.root, leaves);
    std::vector<int> expected;
    // The bound w + 1 leaves out the last word. For "dogs bark ." the expected indices are 0 and
    // 1.
    for (int w = 0; w + 1 < static_cast<int>(s.words.size()); ++w) expected.push_back(w);
    EXPECT_EQ(leaves, expected);
  }

  // Must stay above glr, as must callbacks: members are initialised in the order of declaration,
  // and the parser is built from both.
  SParserTables tables = TestTables();
  NullParse callbacks;
  CGlrParser glr{tables, &callbacks};
};

TEST_F(GlrTest, TableAccessAnswersThePseudoValues) {
  // State -1 answers a reduction by the join rule -2 whatever the symbol, and symbol -1 answers a
  // shift to state -1. Neither index may reach the real table, where it would lie outside.
  EXPECT_EQ(*glr::ActionCell(tables, -1, 5), MakeAction(ACTION_REDUCE, -2));
  EXPECT_EQ(*glr::ActionCell(tables, 3, -1), MakeAction(ACTION_SHIFT, -1));
  // Addresses are compared here, not values: the pseudo cells are shared constants, and the
  // SkipWord test recognises recovery actions by the same pointers.
  EXPECT_EQ(glr::ActionCell(tables, -1, 0), &glr::kJoinReduce);
  EXPECT_EQ(glr::ActionCell(tables, 0, -1), &glr::kJoinShift);
  EXPECT_EQ(*glr::ActionCell(tables, 0, 1), MakeAction(ACTION_GOTO, 1));
  // The join rule takes two children and yields the pseudo symbol -1 at weight 0, so a join adds
  // nothing to the weight of an analysis.
  EXPECT_EQ(glr::RuleLength(tables, -2), 2);
  EXPECT_EQ(glr::RuleLhs(tables, -2), -1);
  EXPECT_EQ(glr::RuleWeight(tables, -2), 0.0f);
  EXPECT_EQ(glr::ShiftWeight(tables, -1), 0.0f);
  EXPECT_EQ(glr::RuleLength(tables, 0), 2);
  EXPECT_EQ(glr::RuleLhs(tables, 3), glr::SymbolIndex(tables, "NP"));
  EXPECT_FLOAT_EQ(glr::RuleWeight(tables, 6), 0.6f);
  EXPECT_STREQ(glr::SymbolName(tables, 10), "/the");
  // An index without a name gives an empty string rather than a null pointer, on both sides of the
  // range.
  EXPECT_STREQ(glr::SymbolName(tables, 11), "");
  EXPECT_STREQ(glr::SymbolName(tables, -1), "");
  // The grammar has a literal for "the" but none for "of"; a name that is no symbol gives -1.
  EXPECT_EQ(glr::SymbolIndex(tables, "/of"), -1);

  // A word can stand for its literal, for the class its frame names, for both or for neither.
  // "the" with frame "d" gives 10 and then 8, and the order is part of the expectation.
  struct Case {
    const char* key;
    const char* frame;
    std::vector<long> terminals;
  } cases[] = {
      {"the", "d", {10, 8}},   // the literal first
      {"dog", "n", {5}},
      {"the", "zz", {10}},     // a frame that is no symbol
      {"", "$", {0}},          // a word without result
      {"", "nothing", {}},
  };
  for (const Case& c : cases) {
    TVector<long> out;
    glr::TerminalsForFrame(tables, CStr(c.key), CStr(c.frame), out);
    std::vector<long> got(out.items, out.items + out.Count());
    EXPECT_EQ(got, c.terminals) << c.key << " " << c.frame;
    // Two slots are enough for these cases: one literal and one class.
    std::int32_t mapped[2];
    // The parser's own lookup takes a null pointer for a word without text, where the free
    // function takes an empty string. Both must give the same terminals.
    int count = glr.TerminalsFor(*c.key != 0 ? c.key : nullptr, c.frame, mapped);
    EXPECT_EQ(std::vector<long>(mapped, mapped + count), c.terminals) << c.key << " " << c.frame;
  }
}

TEST_F(GlrTest, SmallSentencesGiveTheirTrees) {
  // The second case ends with a word that has no result instead of ".:$". Such a word reads as
  // "$", so it closes the sentence just as well and the tree is the same.
  struct Case {
    std::vector<std::string> words;
    const char* tree;
  } cases[] = {
      {{"dogs:n", "bark:v", ".:$"}, "[(S (NP dogs) (VP bark))]"},
      {{"dogs:n", "bark:v", "?"}, "[(S (NP dogs) (VP bark))]"},
      {{"dogs:n", "chase:v", "cats:n", ".:$"}, "[(S (NP dogs) (VP chase (NP cats)))]"},
      {{"a:d", "dog:n", "barks:v", ".:$"}, "[(S (NP a dog) (VP barks))]"},
      {{"dogs:n", "bark:v", "and:c", "cats:n", "mew:v", ".:$"},
       "[(S (S (NP dogs) (VP bark)) and (S (NP cats) (VP mew)))]"},
  };
  for (Case& c : cases) {
    Sentence s(c.words);
    ASSERT_GE(Parse(s), 0);
    EXPECT_EQ(Tree(s, s.root), c.tree);
    ExpectAllWords(s);
    // A complete analysis: one root vertex with one child, cost 0, the S weight.
    const SStackNode& root = s.nodes[s.root];
    ASSERT_EQ(root.vertices.Count(), 1);
    EXPECT_EQ(root.isJoin, 1);
    EXPECT_EQ(root.vertices[0].children.Count(), 1);
    EXPECT_EQ(root.vertices[0].cost, 0u);
    EXPECT_GT(root.vertices[0].weight, 0.0f);
    // The counter keeps -1 when the parse reaches the end of the sentence without being stopped.
    EXPECT_EQ(glr.Counters().stoppedAt, -1);
  }
}

TEST_F(GlrTest, RuleActionsSeeEmptyFeaturesAndTheirFeaturesStay) {
  Sentence s({"dogs:n", "bark:v", ".:$"});
  ASSERT_GE(Parse(s), 0);
  // Reductions run from the bottom up: 1 makes the noun phrase, 4 the verb phrase, and 0 joins
  // them to S. One call per production also shows that no reduction ran twice.
  EXPECT_EQ(gCalls, (std::vector<int>{1, 4, 0}));
  // The root is a join around the sentence, so the S node is the first child of its first vertex.
  int sNode = static_cast<int>(s.nodes[s.root].vertices[0].children[0]);
  EXPECT_EQ(s.nodes[sNode].vertices[0].features.Get("case"), "0");
  EXPECT_FLOAT_EQ(s.nodes[sNode].vertices[0].weight, 1.0f);
}

TEST_F(GlrTest, AmbiguityIsPackedAndResolvedByWeight) {
  const std::vector<std::string> words = {"I:n", "saw:v", "men:n", "with:p", "guns:n", ".:$"};
  {
    Sentence s(words);
    ASSERT_GE(Parse(s), 0);
    // VP -> v NP (1.0) over VP -> VP PP (0.6): the phrase attaches to the noun.
    EXPECT_EQ(Tree(s, s.root), "[(S (NP I) (VP saw (NP (NP men) (PP with (NP guns)))))]");
    // Steps from the root to S and from there to its second child, the verb phrase, where the two
    // readings meet.
    int sNode = static_cast<int>(s.nodes[s.root].vertices[0].children[0]);
    const SVertex& sv = s.nodes[sNode].vertices[glr::BestVertex(s.nodes[sNode])];
    const SStackNode& vp = s.nodes[sv.children[1]];
    ASSERT_EQ(vp.vertices.Count(), 2);  // both attachments kept in one node
    // A vertex knows its place: node is the index of the node that holds it, index its position
    // there. Packing must keep both in step.
    EXPECT_EQ(vp.vertices[0].node, sv.children[1]);
    EXPECT_EQ(vp.vertices[1].index, 1);
    ExpectAllWords(s);
  }
  {
    // A rule action that raises its weight wins the node.
    gBoostProduction = 6;
    // Production 6 is VP -> VP PP with 0.6 in the tables. The hook raises it to 2.0, which beats
    // the 1.0 of the other reading, so the phrase now attaches to the verb.
    Sentence s(words);
    ASSERT_GE(Parse(s), 0);
    EXPECT_EQ(Tree(s, s.root), "[(S (NP I) (VP (VP saw (NP men)) (PP with (NP guns))))]");
  }
}

TEST_F(GlrTest, LiteralAndClassReadingsPackIntoOneNode) {
  Sentence s({"the:d", "dog:n", "barks:v", ".:$"});
  ASSERT_GE(Parse(s), 0);
  int sNode = static_cast<int>(s.nodes[s.root].vertices[0].children[0]);
  const SVertex& sv = s.nodes[sNode].vertices[0];
  // The word "the" is read both as the literal and as class d. The two noun phrases span the same
  // words and share a node instead of doubling the S above them.
  const SStackNode& np = s.nodes[sv.children[0]];
  ASSERT_EQ(np.vertices.Count(), 2);
  std::vector<int> rules = {np.vertices[0].rule, np.vertices[1].rule};
  // The order of the vertices is checked as well, since it shows the order in which the reductions
  // were packed.
  EXPECT_EQ(rules, (std::vector<int>{8, 2}));
  ExpectAllWords(s);
}

TEST_F(GlrTest, WordsOutsideTheGrammarEndInFragments) {
  struct Case {
    std::vector<std::string> words;
    const char* tree;
  } cases[] = {
      // A noun where a verb should come: the first is joined, the rest parses.
      {{"dogs:n", "cats:n", "bark:v", ".:$"}, "[[dogs] (S (NP cats) (VP bark))]"},
      // A word the dictionary does not know reads as "$" and is skipped.
      // Then a verb alone is no sentence here: each is joined to what stands before.
      {{"dogs:n", "?", "bark:v", ".:$"}, "[[[[(NP dogs)] ?] bark]]"},
      {{"with:p", "with:p", "with:p", ".:$"}, "[[[[with] with] with]]"},
      {{"?", "?", "dogs:n", "bark:v", ".:$"}, "[[[?] ?] (S (NP dogs) (VP bark))]"},
  };
  for (Case& c : cases) {
    Sentence s(c.words);
    ASSERT_GE(Parse(s), 0);
    EXPECT_EQ(Tree(s, s.root), c.tree);
    ExpectAllWords(s);
  }
  // Fragments weigh a hundredth of the best sentence among them.
  Sentence s(cases[0].words);
  // The first case again: "dogs" is joined alone and the rest is an S of weight 1.0, so the root
  // gets 1.0 / 100 = 0.01.
  Parse(s);
  EXPECT_FLOAT_EQ(s.nodes[s.root].vertices[0].weight, 0.01f);
  EXPECT_EQ(s.nodes[s.root].vertices[0].cost, 2u);  // the join: its cost 0 + 2
}

TEST_F(GlrTest, TheWordsBeforeAWordThatFitsNowhereCloseAsASentence) {
  struct Case {
    std::vector<std::string> words;
    const char* tree;
  } cases[] = {
      // The sentence ends where a sentence cannot: what stands before the last
      // words still closes, as the end of the sentence would close it there.
      {{"the:d", "dogs:n", "chase:v", "the:d", "cats:n", "with:p", ".:$"},
       "[(S (NP the dogs) (VP chase (NP the cats))) with]"},
      {{"dogs:n", "bark:v", "with:p", "the:d", ".:$"}, "[(S (NP dogs) (VP bark)) with the]"},
      {{"dogs:n", "chase:v", "cats:n", "and:c", ".:$"}, "[(S (NP dogs) (VP chase (NP cats))) and]"},
      // A noun phrase alone is no sentence in this grammar: it stays as it was.
      {{"dogs:n", "?", "bark:v", ".:$"}, "[[[[(NP dogs)] ?] bark]]"},
  };
  for (Case& c : cases) {
    Sentence s(c.words);
    ASSERT_GE(Parse(s), 0);
    EXPECT_EQ(Tree(s, s.root), c.tree);
    ExpectAllWords(s);
  }
  // The closing runs the rule actions: a rejected sentence leaves the words open.
  gRejectProduction = 0;
  // The same words gave "(S (NP dogs) (VP bark)) with the" above. With production 0 rejected, no S
  // may appear, yet the words must still be covered in order.
  Sentence s({"dogs:n", "bark:v", "with:p", "the:d", ".:$"});
  ASSERT_GE(Parse(s), 0);
  EXPECT_EQ(Tree(s, s.root).find("(S"), std::string::npos);
  ExpectAllWords(s);
}

TEST_F(GlrTest, ARejectedReductionRecovers) {
  // Production 0 is the one way to an S over these two words, so rejecting it forces recovery.
  gRejectProduction = 0;
  Sentence s({"dogs:n", "bark:v", ".:$"});
  ASSERT_GE(Parse(s), 0);
  ExpectAllWords(s);
  EXPECT_EQ(Tree(s, s.root).find("(S"), std::string::npos);
}

TEST_F(GlrTest, AnEndWordAloneLeavesARootWithoutAnalysis) {
  Sentence s({".:$"});
  // The parse still succeeds with a valid root index. A caller has to ask for the best vertex, and
  // get -1, to learn that there is no analysis.
  ASSERT_GE(Parse(s), 0);
  EXPECT_EQ(s.nodes[s.root].vertices.Count(), 0);
  EXPECT_EQ(glr::BestVertex(s.nodes[s.root]), -1);
}

// ---------------------------------------------------------------------------
// Ranking and pruning of pending actions

class PruneTest : public GlrTest {
 protected:
  // Begin makes the parser work on s.nodes and puts the start node into the active list. The tests
  // then add nodes and actions by hand and call single steps of the parser.
  void SetUp() override {
    GlrTest::SetUp();
    glr.Begin(s.nodes, s.words.data(), 3, 3, active);
    // The start node is in state 0. The reduction tests hang their nodes below it, because the
    // goto is taken from the state beneath the popped children.
    initial = active[active.head];
  }
  // Adds the node to the active list too, so a test can see whether pruning takes it out again.
  // Nodes are passed as indices, which stay right when the list grows.
  int Node(int state = 5) {
    int n = glr.NewNode();
    s.nodes[n].state = state;
    glr.AddActive(active, n);
    return n;
  }
  // An action of `kind` with `argument`; the cell lives in the test.
  int Add(int node, DWORD kind, int argument, std::uint32_t cost, float weight, int pruneable = 1,
          IFrame* frame = nullptr) {
    // A deque keeps references to its elements valid when it grows at the end. In a vector, a
    // later Add could move the cells and leave earlier actions pointing at freed memory.
    cells.push_back(MakeAction(kind, argument));
    CGlrParser::SFrontier a;
    a.node = node;
    a.word = 0;
    a.frame = frame;
    a.action = &cells.back();
    a.cost = cost;
    a.weight = weight;
    a.pruneable = pruneable;
    int item = frontier.Add();
    frontier[item] = a;
    // A node counts the actions waiting on it. Pruning lowers the count for each action it drops,
    // so an action added without this step would upset the bookkeeping.
    ++s.nodes[node].refCount;
    return item;
  }
  // Follows the links, not the slots: ranking relinks the items while their indices stay, so the
  // result can be compared with the values Add returned.
  std::vector<int> Order() {
    std::vector<int> out;
    for (int i = frontier.head; i >= 0; i = frontier.nodes[i].next) out.push_back(i);
    return out;
  }
  bool IsActive(int node) {
    for (int i = active.head; i >= 0; i = active.nodes[i].next)
      if (active[i] == node) return true;
    return false;
  }

  // Three words with the end word last, which makes index 2 the last word for SkipWord.
  Sentence s{{"a:n", "b:n", ".:$"}};
  TList<long> active{8};
  TList<CGlrParser::SFrontier> frontier{8};
  std::deque<DWORD> cells;
  int initial = -1;
};

TEST_F(PruneTest, TheChosenActionMovesUpAndThePlaceHolderFollowsIt) {
  // The three actions are not pruneable, so nothing can be dropped and the order alone is tested.
  int n = Node();
  int a = Add(n, ACTION_SHIFT, 1, 2, 0.5f, 0);
  int b = Add(n, ACTION_SHIFT, 2, 2, 0.5f, 0);
  int c = Add(n, ACTION_SHIFT, 3, 1, 0.5f, 0);
  glr.PruneFrontier(frontier, active);
  EXPECT_EQ(Order(), (std::vector<int>{c, a, b}));  // a swap would give c, b, a
}

TEST_F(PruneTest, EqualKeysRankShiftsFirstAndReductionsByWeight) {
  int n = Node();
  int accept = Add(n, ACTION_ACCEPT, 0, 5, 0.0f, 0);
  int r1 = Add(n, ACTION_REDUCE, 1, 5, 0.3f, 0);
  int r2 = Add(n, ACTION_REDUCE, 2, 5, 0.9f, 0);
  int sh = Add(n, ACTION_SHIFT, 1, 5, 0.1f, 0);
  int cheap = Add(n, ACTION_REDUCE, 3, 4, 0.0f, 0);
  // The cheap action leads with key 4 against 5, in spite of its weight 0. Nothing left beats the
  // accept, so it comes next. Of the rest the shift beats both reductions, and then 0.9 goes
  // before 0.3.
  glr.PruneFrontier(frontier, active);
  // The accept and the shift are not ranked against each other: the accept keeps
  // its place before them.
  EXPECT_EQ(Order(), (std::vector<int>{cheap, accept, sh, r2, r1}));
}

TEST_F(PruneTest, RecoveryActionsRankAThousandTimesTheirCost) {
  int n = Node(), m = Node();
  int recovery = Add(n, ACTION_REDUCE, -2, 99, -1.0f);
  int shift = Add(m, ACTION_SHIFT, 1, 5, 0.5f);
  glr.PruneFrontier(frontier, active);
  EXPECT_EQ(Order(), (std::vector<int>{shift}));  // 99000 behind 5: dropped
  EXPECT_FALSE(IsActive(n));                      // its node lost its only action
  EXPECT_TRUE(IsActive(m));
  EXPECT_EQ(s.nodes[n].refCount, 0);
  (void)recovery;

  // Emptying the list by hand does not touch the nodes, so the count has to be set back as well.
  frontier.Clear();
  s.nodes[m].refCount = 0;
  // The same kind of action stays when no ordinary one competes with it; otherwise the parse would
  // have nothing left to go on with.
  int alone = Add(m, ACTION_SHIFT, -1, 99, -1.0f);
  glr.PruneFrontier(frontier, active);
  EXPECT_EQ(Order(), (std::vector<int>{alone}));
}

TEST_F(PruneTest, TheBeamKeepsSixAndOneActionPerFrameAndNode) {
  // Eight pruneable reductions of weight 0.5 ranked by cost on four nodes, two each.
  int n[4] = {Node(), Node(), Node(), Node()};
  std::vector<int> items;
  // Items 6 and 7 fall on n[2] and n[3], where items 2 and 3 are already kept with the same null
  // frame. Past the beam of six, that drops both.
  for (int k = 0; k < 8; ++k) items.push_back(Add(n[k % 4], ACTION_REDUCE, 1, 10 + k, 0.5f));
  glr.PruneFrontier(frontier, active);
  EXPECT_EQ(Order(), (std::vector<int>(items.begin(), items.begin() + 6)));

  // The seventh and eighth stay when their (frame, node) pair has nothing kept.
  frontier.Clear();
  for (int k : n) s.nodes[k].refCount = 0;
  int fresh[2] = {Node(), Node()};
  items.clear();
  for (int k = 0; k < 6; ++k) items.push_back(Add(n[k % 4], ACTION_REDUCE, 1, 10 + k, 0.5f));
  // This one is seventh, but its node has no kept action yet, so its pair is new and it stays. The
  // next one shares n[0] with items 0 and 4 and goes.
  items.push_back(Add(fresh[0], ACTION_REDUCE, 1, 20, 0.5f));
  items.push_back(Add(n[0], ACTION_REDUCE, 1, 21, 0.5f));
  glr.PruneFrontier(frontier, active);
  EXPECT_EQ(Order(), (std::vector<int>{items[0], items[1], items[2], items[3], items[4], items[5], items[6]}));
  EXPECT_TRUE(IsActive(fresh[0]));
}

TEST_F(PruneTest, HeavyReductionsAndUnpruneableActionsAlwaysStay) {
  int n = Node();
  std::vector<int> items;
  // Six cheap shifts fill the beam and occupy the pair of this node, so what follows can stay only
  // by an exemption.
  for (int k = 0; k < 6; ++k) items.push_back(Add(n, ACTION_SHIFT, 1, 1, 0.5f));
  // A reduction of weight 0.8 or more is exempt from pruning; 0.79 falls just short and is
  // dropped. The action of cost 60 is marked as not pruneable and stays in spite of its rank and
  // low weight.
  int heavy = Add(n, ACTION_REDUCE, 1, 50, 0.8f);
  int light = Add(n, ACTION_REDUCE, 2, 50, 0.79f);
  int fixed = Add(n, ACTION_REDUCE, 3, 60, 0.1f, 0);
  glr.PruneFrontier(frontier, active);
  items.push_back(heavy);
  items.push_back(fixed);
  EXPECT_EQ(Order(), items);
  // The exemption is written into the action, so a later pruning treats it as not pruneable from
  // the start.
  EXPECT_EQ(frontier[heavy].pruneable, 0);
  (void)light;
}

TEST_F(PruneTest, SkipWordAddsOneRecoveryActionButNotAtTheLastWord) {
  int n = Node(7);
  // Tries the three outcomes: state 0 shifts the word as a leaf, state 7 first joins what it has,
  // and the last word adds nothing, which is why two actions are expected below.
  glr.SkipWord(initial, 0, active, frontier);
  glr.SkipWord(n, 1, active, frontier);
  glr.SkipWord(n, 2, active, frontier);  // the last word
  std::vector<int> order = Order();
  ASSERT_EQ(order.size(), 2u);
  const CGlrParser::SFrontier& first = frontier[order[0]];
  EXPECT_EQ(first.action, &glr::kJoinShift);  // state 0: the word becomes a leaf
  EXPECT_EQ(first.node, initial);
  // High cost and negative weight put recovery behind normal actions. With the negative argument
  // of its cell the cost counts as 99000 when ranked.
  EXPECT_EQ(first.cost, 99u);
  EXPECT_EQ(first.weight, -1.0f);
  EXPECT_EQ(first.pruneable, 1);
  EXPECT_EQ(first.pending, 1);
  EXPECT_EQ(first.frame, s.words[0].result->GetItem(0)->GetFrame(0));
  EXPECT_EQ(frontier[order[1]].action, &glr::kJoinReduce);  // other states join first
  EXPECT_EQ(frontier[order[1]].node, n);
}

TEST_F(PruneTest, ReducedCostsStopAtTheLargestValue) {
  // Builds the path start node <- below <- top. Reducing two children from top pops both and ends
  // at the start node.
  int below = Node(0);
  s.nodes[below].predecessors.Add(initial);
  int top = Node(3);
  s.nodes[top].predecessors.Add(below);
  // The sum is 6,000,000,000, above the 32-bit maximum of 4,294,967,295. Without the stop it would
  // wrap to 1,705,032,704, and a very costly analysis would look cheaper than its parts.
  s.nodes[below].cost = 3000000000u;
  s.nodes[top].cost = 3000000000u;
  for (int k : {below, top}) {
    SVertex leaf;
    s.nodes[k].vertices.Insert(0, leaf);
  }
  // S -> NP VP over the two nodes.
  CGlrParser::SFrontier reduce;
  reduce.node = top;
  reduce.word = 1;
  reduce.action = &tables.conflicts[0];
  cells.push_back(MakeAction(ACTION_REDUCE, 0));
  reduce.action = &cells.back();
  reduce.weight = 1.0f;
  TList<long> newNodes(4);
  glr.Reduce(reduce, 1, newNodes, frontier, active);
  ASSERT_EQ(newNodes.Count(), 1);
  const SStackNode& made = s.nodes[newNodes[newNodes.head]];
  EXPECT_EQ(made.cost, std::numeric_limits<std::uint32_t>::max());
  EXPECT_EQ(made.vertices[0].cost, std::numeric_limits<std::uint32_t>::max());
  // The path is walked from the top down, but the children have to be stored from left to right.
  std::vector<long> children(made.vertices[0].children.items, made.vertices[0].children.items + 2);
  EXPECT_EQ(children, (std::vector<long>{below, top}));
  EXPECT_EQ(made.state, 1);  // goto of state 0 on S
}

TEST_F(PruneTest, EveryPathOfTheProductionIsACandidateAndEqualSpansPack) {
  // Makes a node with the given predecessors, a cost and one vertex. It is not put into the active
  // list, as Reduce reaches it through the predecessors.
  auto node = [&](std::initializer_list<int> preds, std::uint32_t cost) {
    int n = glr.NewNode();
    for (int p : preds) s.nodes[n].predecessors.Add(p);
    s.nodes[n].cost = cost;
    SVertex v;
    s.nodes[n].vertices.Insert(0, v);
    return n;
  };
  // With b2 standing on both a1 and a2, and top on b1 and b2, there are three ways to pop three
  // nodes, and they end at the same start node.
  int a1 = node({initial}, 5), a2 = node({initial}, 1);
  int b1 = node({a1}, 0), b2 = node({a1, a2}, 0);
  int top = node({b1, b2}, 0);
  cells.push_back(MakeAction(ACTION_REDUCE, 9));  // S -> S c S
  CGlrParser::SFrontier reduce;
  reduce.node = top;
  reduce.word = 1;
  reduce.action = &cells.back();
  reduce.weight = 0.7f;
  TList<long> newNodes(4);
  gCalls.clear();
  glr.Reduce(reduce, 1, newNodes, frontier, active);
  EXPECT_EQ(gCalls, (std::vector<int>{9, 9, 9}));  // (a1 b1 top), (a1 b2 top), (a2 b2 top)
  ASSERT_EQ(newNodes.Count(), 1);                   // all three over {initial}: one node
  const SStackNode& made = s.nodes[newNodes[newNodes.head]];
  ASSERT_EQ(made.vertices.Count(), 3);
  std::vector<std::vector<long>> children;
  for (int v = 0; v < 3; ++v)
    children.emplace_back(made.vertices[v].children.items, made.vertices[v].children.items + 3);
  EXPECT_EQ(children, (std::vector<std::vector<long>>{{a1, b1, top}, {a1, b2, top}, {a2, b2, top}}));
  // The paths over a1 cost 5 + 0 + 0 and the one over a2 costs 1 + 0 + 0. The node takes the
  // smallest, while the three vertices are kept.
  EXPECT_EQ(made.cost, 1u);  // the cheapest candidate's
  EXPECT_EQ(made.vertices[2].index, 2);
  EXPECT_EQ(made.isNew, 1);
  // The goto of state 0 on S, because the start node lies beneath the three popped children.
  EXPECT_EQ(made.state, 1);
}

TEST_F(PruneTest, EachActiveNodeGivesAChainOfFragments) {
  // initial <- a (S) <- b ; initial <- c <- d (S): two chains of two fragments.
  auto node = [&](int pred, int lhs, float weight, std::uint32_t cost) {
    // A negative left side makes a leaf vertex, another value a production. Symbol 1 is S here,
    // and the weight and cost of the chains depend on that difference.
    int n = glr.NewNode();
    s.nodes[n].predecessors.Add(pred);
    s.nodes[n].cost = cost;
    SVertex v;
    v.lhs = lhs;
    v.rule = lhs >= 0 ? 0 : -1;
    v.weight = weight;
    s.nodes[n].vertices.Insert(0, v);
    return n;
  };
  int a = node(initial, 1, 0.5f, 4);
  int b = node(a, -1, 0.0f, 7);
  int c = node(initial, 2, 0.9f, 3);
  int d = node(c, 1, 0.8f, 1);
  // A second S on d. Its 0.9 beats the 0.8 already there, so the chain through d has to weigh 0.9
  // / 100 = 0.009.
  SVertex extra;
  extra.lhs = 1;
  extra.weight = 0.9f;
  s.nodes[d].vertices.Insert(1, extra);
  while (active.head >= 0) active.Remove(active.head);
  for (int n : {b, d}) {
    int item = active.Add();
    active[item] = n;
  }
  int root = glr.BuildFragmentRoot(active);
  const SStackNode& r = s.nodes[root];
  EXPECT_EQ(r.isJoin, 1);
  EXPECT_EQ(r.predecessors.Count(), 2);
  ASSERT_EQ(r.vertices.Count(), 2);
  const SVertex& first = r.vertices[0];
  EXPECT_EQ(first.rule, -2);
  EXPECT_EQ(first.lhs, -1);
  EXPECT_EQ(first.node, root);
  EXPECT_EQ(first.index, 0);
  EXPECT_EQ(std::vector<long>(first.children.items, first.children.items + 2), (std::vector<long>{a, b}));
  // The best S of this chain is a with 0.5, a hundredth of which is 0.005.
  EXPECT_FLOAT_EQ(first.weight, 0.005f);
  EXPECT_EQ(first.cost, 7u + 2u);  // b: its cost and 2 for its leaf vertex; a holds an S
  const SVertex& second = r.vertices[1];
  EXPECT_EQ(second.index, 1);
  EXPECT_EQ(std::vector<long>(second.children.items, second.children.items + 2), (std::vector<long>{c, d}));
  EXPECT_FLOAT_EQ(second.weight, 0.009f);
  // Only fragments that are no S count: c brings its cost 3 and 1 more for being a phrase rather
  // than a leaf. The cost 1 of d is left out, as the 4 of a was in the first chain.
  EXPECT_EQ(second.cost, 3u + 1u);
  EXPECT_EQ(glr::BestVertex(s.nodes[root]), 1);

  // The cheapest predecessor is followed, the first of equals.
  int e = node(initial, 2, 0.0f, 2);
  int f = node(c, -1, 0.0f, 0);
  s.nodes[f].predecessors.Add(e);
  while (active.head >= 0) active.Remove(active.head);
  int item = active.Add();
  active[item] = f;
  int root2 = glr.BuildFragmentRoot(active);
  EXPECT_EQ(s.nodes[root2].vertices[0].children[0], e);
}

// The selection as it stands, on a copy: for each position the first best of the
// rest is moved to it. PruneFrontier must give this order for any frontier.
std::vector<int> SelectionOrder(const TList<CGlrParser::SFrontier>& frontier) {
  // A slow but plain model of the ranking, which the random tests hold PruneFrontier against. It
  // works on a copy of the indices and leaves the frontier as it is.
  std::vector<int> items;
  for (int i = frontier.head; i >= 0; i = frontier.nodes[i].next) items.push_back(i);
  auto key = [&](int i) {
    const CGlrParser::SFrontier& a = frontier[i];
    // Widened to 64 bits before the multiplication: in 32 bits a cost from 4,294,968 up would
    // overflow when taken a thousand times.
    return ActionArgument(*a.action) < 0 ? std::uint64_t{a.cost} * 1000 : std::uint64_t{a.cost};
  };
  auto better = [&](int x, int y) {
    if (key(x) != key(y)) return key(x) < key(y);
    DWORD kx = ActionKind(*frontier[x].action), ky = ActionKind(*frontier[y].action);
    // An accept is not ranked against a shift or a reduction of equal key, although a shift does
    // beat a reduction. That is no strict weak ordering, so std::sort must not be used with this
    // comparison; the scan below keeps the earlier item unless a later one is better.
    if (kx == ACTION_SHIFT && ky == ACTION_REDUCE) return true;
    return kx == ky && frontier[x].weight > frontier[y].weight;
  };
  for (std::size_t pos = 0; pos < items.size(); ++pos) {
    std::size_t best = pos;
    for (std::size_t k = pos + 1; k < items.size(); ++k)
      if (better(items[k], items[best])) best = k;
    int chosen = items[best];
    // Taking the chosen item out and putting it in front moves the others back by one and keeps
    // their order. A swap would change which of two equal items is found first later.
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(best));
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(pos), chosen);
  }
  return items;
}

TEST_F(PruneTest, AnyFrontierIsRankedAsTheSelectionRanksIt) {
  // The fixed seed gives the same frontiers on each run, so a failing round can be repeated.
  std::mt19937 random(11);
  const float weights[] = {0.1f, 0.5f, 0.5f, 0.9f, 1.0f};
  int n = Node();
  for (int round = 0; round < 300; ++round) {
    while (frontier.head >= 0) frontier.Remove(frontier.head);
    s.nodes[n].refCount = 0;
    const bool accepts = round % 3 == 0;
    // Twice: a ranked frontier with actions added behind it, as the actor does.
    for (int pass = 0; pass < 2; ++pass) {
      // Gives 0 to 29 actions, so an empty frontier is covered too.
      int count = static_cast<int>(random() % 30);
      for (int k = 0; k < count; ++k) {
        DWORD kind = random() % 2 ? ACTION_SHIFT : ACTION_REDUCE;
        if (accepts && random() % 5 == 0) kind = ACTION_ACCEPT;
        // About one in six shifts and reductions gets the argument -1 and so ranks as recovery.
        int argument = kind == ACTION_ACCEPT ? 0 : (random() % 6 == 0 ? -1 : 1);
        // Costs of 0 to 3 and few weights make many ties, where the order rules matter. A recovery
        // action of cost 0 has the key 0 * 1000 = 0 and ties with ordinary ones. None is
        // pruneable, so the order must hold the whole frontier.
        Add(n, kind, argument, static_cast<std::uint32_t>(random() % 4), weights[random() % 5], 0);
      }
      // Has to be taken before the pruning, which relinks the list it reads.
      std::vector<int> expected = SelectionOrder(frontier);
      glr.PruneFrontier(frontier, active);
      ASSERT_EQ(Order(), expected) << "round " << round << " pass " << pass;
    }
  }
}

// The pruning walk written plainly over the selection order: past the beam a
// pruneable action stays only when no action kept before it has its (frame, node)
// pair; recovery actions go once an ordinary one is kept.
std::vector<int> PlainPruning(const TList<CGlrParser::SFrontier>& frontier, int beam) {
  std::vector<int> order = SelectionOrder(frontier), kept;
  // The rank of the last pruneable action. What ranks behind it cannot be dropped, so the walk
  // simply keeps the tail.
  int last = -1;
  for (int k = 0; k < static_cast<int>(order.size()); ++k)
    if (frontier[order[static_cast<std::size_t>(k)]].pruneable != 0) last = k;
  std::set<std::pair<IFrame*, int>> seen;
  bool ordinaryKept = false;
  for (int k = 0; k < static_cast<int>(order.size()); ++k) {
    const int item = order[static_cast<std::size_t>(k)];
    const CGlrParser::SFrontier& a = frontier[item];
    if (k > last) {
      kept.push_back(item);
      continue;
    }
    const bool ordinary = ActionArgument(*a.action) >= 0;
    // The same exemption that the heavy reduction test shows: from 0.8 up a reduction counts as
    // not pruneable. A shift of that weight does not.
    const bool pruneable = a.pruneable != 0 && !(ActionKind(*a.action) == ACTION_REDUCE && a.weight >= 0.8f);
    const bool open = !ordinaryKept || ordinary;
    // The rank k counts dropped actions as well, so the beam covers the first ranks, not the first
    // kept actions. With a beam of 3, the action at k = 3 needs a new (frame, node) pair even if
    // one before it was dropped.
    const bool keep = !pruneable || (k < beam ? open : open && seen.count({a.frame, a.node}) == 0);
    if (!keep) continue;
    // Kept actions that are not pruneable also take their pair and close the door to recovery.
    // Dropped ones leave no trace here.
    seen.insert({a.frame, a.node});
    ordinaryKept = ordinaryKept || ordinary;
    kept.push_back(item);
  }
  return kept;
}

TEST_F(PruneTest, AnyFrontierIsPrunedAsThePlainWalkPrunesIt) {
  std::mt19937 random(29);
  const float weights[] = {0.1f, 0.5f, 0.5f, 0.8f, 1.0f};
  // Their three addresses serve as distinct frames. No frame object stands behind them, so the
  // pointers may be compared but not followed.
  char frameIds[3];
  int n[5] = {Node(), Node(), Node(), Node(), Node()};
  for (int round = 0; round < 400; ++round) {
    while (frontier.head >= 0) frontier.Remove(frontier.head);
    for (int k : n) s.nodes[k].refCount = 0;
    // Alternates between a narrow and a wider beam, so that the rules past the beam are met often
    // even with short frontiers.
    glr.beamWidth = round % 2 ? 3 : 6;
    const int count = 1 + static_cast<int>(random() % 40);
    for (int k = 0; k < count; ++k) {
      DWORD kind = random() % 2 ? ACTION_SHIFT : ACTION_REDUCE;
      int argument = random() % 6 == 0 ? -1 : 1;
      // Three in four actions are pruneable. Five nodes and three frames give 15 pairs for up to
      // 40 actions, so repeated pairs are common.
      Add(n[random() % 5], kind, argument, static_cast<std::uint32_t>(random() % 6), weights[random() % 5],
          random() % 4 != 0, reinterpret_cast<IFrame*>(&frameIds[random() % 3]));
    }
    std::vector<int> expected = PlainPruning(frontier, glr.beamWidth);
    glr.PruneFrontier(frontier, active);
    ASSERT_EQ(Order(), expected) << "round " << round;
    // The count on a node must equal its actions still in the frontier, whatever was dropped; a
    // wrong count would retire a node too early or keep it too long.
    for (int k : n) {
      int actions = 0;
      for (int i = frontier.head; i >= 0; i = frontier.nodes[i].next) actions += frontier[i].node == k;
      ASSERT_EQ(s.nodes[k].refCount, actions) << "round " << round;
    }
  }
}

// ---------------------------------------------------------------------------

TEST(GlrBestVertex, HighestWeightThenLowestCostCachedUntilAVertexIsAdded) {
  SStackNode node;
  SVertex v;
  // Both vertices weigh 0.8, so the cost decides: 3 beats 5 and vertex 1 wins.
  v.weight = 0.8f;
  v.cost = 5;
  node.vertices.Insert(0, v);
  v.cost = 3;
  node.vertices.Insert(1, v);
  EXPECT_EQ(glr::BestVertex(node), 1);
  EXPECT_EQ(node.bestVertex, 1);
  v.weight = 0.9f;
  node.vertices.Insert(2, v);
  EXPECT_EQ(glr::BestVertex(node), 1);  // cached
  // Inserting a vertex does not clear the stored answer. Code that adds one has to set this back
  // to -1, or the new vertex of weight 0.9 is not considered.
  node.bestVertex = -1;
  EXPECT_EQ(glr::BestVertex(node), 2);
  SStackNode empty;
  EXPECT_EQ(glr::BestVertex(empty), -1);
}

TEST(GlrLeaf, FeaturesComeFromTheFrameAndTheModule) {
  // Create hands out a reference, which the Release at the end of the test gives back, after the
  // frame has been used.
  CMetaFrame* meta = ComObject<CMetaFrame>::Create();
  meta->SetName("n");
  short number = meta->AddAttribute("N", "number", 0);
  short plural = meta->AddValue(number, "P", "plural", 0);
  meta->AddValue(number, "S", "singular", 0);
  short gender = meta->AddAttribute("G", "gender", 0);
  // A code too long for a shared name is named all the same.
  const char* const kLongCode = "CODE_OF_FORTY_LETTERS_FOR_A_PLAIN_NAME__";
  short longAttribute = meta->AddAttribute(kLongCode, "long", 0);
  short inflection = meta->AddInflection("PL", "plural");
  CStrs none;
  meta->AddRule(inflection, "s", "add s", none, none);
  // The second rule of the inflection. The frame below selects it, so the feature I_PL must read
  // "es" and not "s".
  short es = meta->AddRule(inflection, "es", "add es", none, none);

  glrtest::FakeFrame frame("n", meta);
  // With a value index the feature takes the code of the value, "P". With -1, as in the next two,
  // it takes the free text.
  frame.attributes.push_back({number, plural, ""});
  frame.attributes.push_back({gender, -1, "free text"});
  frame.attributes.push_back({longAttribute, -1, "long text"});
  frame.inflection = inflection;
  frame.rule = es;

  // Static, so that the lambda below can write to it without a capture.
  static std::string seenName;
  SParserTables tables = TestTables();
  tables.WordProperties = [](CStr* metaName, CProperties* features) {
    seenName = metaName->Text();
    // Reads a feature made from the frame, so it works only if the module is called after the
    // attributes are filled in. A wrong order would leave "number" unset.
    if (features->Get("A_N") == "P") features->Set("number", "plural", 1);
  };

  // The second number is the position of the last counted word. A word that is both first and last
  // reads "first", and one in between gets an empty "seq".
  struct Case {
    int position, lastCounted, kind;
    const char* seq;
    const char* type;
  } cases[] = {
      {1, 1, 0, "first", "Word"},  // a one-word sentence: first, not last
      {3, 3, 1, "last", "WordLinked"},
      {2, 3, 2, "", "WordSentence"},
  };
  for (const Case& c : cases) {
    SGlrWord word;
    word.position = c.position;
    word.kind = c.kind;
    CProperties features;
    // Left over from an earlier use; filling a leaf has to clear it first.
    features.Set("stale", "x", 1);
    glr::LeafProperties(tables, word, c.lastCounted, &frame, features);
    EXPECT_EQ(features.Get("stale"), "");
    EXPECT_EQ(features.Get("seq"), c.seq);
    EXPECT_EQ(features.Get("WordType"), c.type);
    EXPECT_EQ(features.Get("A_N"), "P");
    EXPECT_EQ(features.Get("A_G"), "free text");
    EXPECT_EQ(features.Get((std::string("A_") + kLongCode).c_str()), "long text");
    EXPECT_EQ(features.Get("I_PL"), "es");
    EXPECT_EQ(features.Get("number"), "plural");
    EXPECT_EQ(seenName, "n");
  }
  CProperties features;
  features.Set("stale", "x", 1);
  // Without a frame the old features are still cleared, but none are added, not even "seq" or
  // "WordType".
  glr::LeafProperties(tables, SGlrWord(), 1, nullptr, features);
  EXPECT_EQ(features.Count(), 0);
  meta->Release();
}

}  // namespace

// IParse as the modules use it (child slots, moves, links), template expansion
// record by record, and generation's re-inflection, callbacks and flags.

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "dictionary/Dic.h"
#include "tests/engine/XferFixture.h"

namespace nvfake {
namespace {

// --- IParse on a hand-built tree ----------------------------------------------

std::string Map(const TVector<long>& map) {
  std::string out;
  for (int k = 0; k < map.Count(); ++k) out += std::to_string(map[k]);
  return out;
}

class TreeTest : public ::testing::Test {
 protected:
  // Node `n` with one vertex whose lhs names it, spaceBefore n and one tag "t<n>".
  int AddNode(int n, bool withVertex = true) {
    CSentence& s = parser.SentenceForTest();
    int node = s.nodes.Add();
    s.nodes[node] = SStackNode();
    if (withVertex) {
      SVertex v;
      v.node = node;
      v.index = 0;
      v.lhs = n;
      v.spaceBefore = n;
      CStrs tags;
      tags.Add(CStr(("t" + std::to_string(n)).c_str()));
      v.attrs = CTextAttr(tags);
      s.nodes[node].vertices.Insert(0, v);
    }
    return node;
  }
  // A parent vertex over children made by AddNode(0 .. n-1).
  SVertex& Parent(int n) {
    for (int i = 0; i < n; ++i) kids.push_back(AddNode(i));
    parent = AddNode(100);
    SVertex& v = parser.SentenceForTest().nodes[parent].vertices[0];
    for (int k : kids) v.children.Insert(v.children.Count(), k);
    return v;
  }
  // The children as their lhs; the map; the formatting at each position.
  std::string Children(const SVertex& v) {
    std::string out;
    for (int k = 0; k < v.children.Count(); ++k) {
      const SStackNode& n = parser.SentenceForTest().nodes[v.children[k]];
      out += n.vertices.Count() > 0 ? std::to_string(n.vertices[0].lhs) : "-";
    }
    return out;
  }
  std::string Formatting(const SVertex& v) {
    std::string out;
    for (int k = 0; k < v.children.Count(); ++k) {
      const SVertex& c = parser.SentenceForTest().nodes[v.children[k]].vertices[0];
      out += std::to_string(c.spaceBefore) + c.attrs[c.attrs.head].tags[0].Text() + " ";
    }
    return out;
  }

  CParse parser;
  std::vector<int> kids;
  int parent = -1;
};

TEST_F(TreeTest, MoveChildMovesChildAndMapButNotTheFormatting) {
  struct SMove {
    int from, to;
    const char* children;
    const char* map;
  };
  const SMove moves[] = {
      {0, 2, "102", "102"},  // a later position: before the child that stood there
      {2, 0, "201", "201"},
      {0, 3, "120", "120"},  // behind the last child
      {1, 1, "012", "012"},
  };
  for (const SMove& m : moves) {
    parser.ClearSentence();
    kids.clear();
    SVertex& v = Parent(3);
    TVector<long> map;
    for (long i = 0; i < 3; ++i) map.Insert(map.Count(), i);
    parser.MoveChild(&v, &map, m.from, m.to);
    EXPECT_EQ(Children(v), m.children) << m.from << "->" << m.to;
    EXPECT_EQ(Map(map), m.map) << m.from << "->" << m.to;
  }
}

TEST_F(TreeTest, TwoMovesKeepTheFormattingAtItsPositions) {
  // Children NP, av, a made from source children 2, 0, 1.
  SVertex& v = Parent(3);
  TVector<long> map;
  for (long i : {2L, 0L, 1L}) map.Insert(map.Count(), i);
  const std::string before = Formatting(v);
  parser.MoveChild(&v, &map, 1, 0);
  parser.MoveChild(&v, &map, 2, 1);
  EXPECT_EQ(Children(v), "120");
  EXPECT_EQ(Map(map), "012");
  EXPECT_EQ(Formatting(v), before);
}

TEST_F(TreeTest, AWordAlreadyMadeForAChildTakesItsNewPositionsFormatting) {
  SVertex& v = Parent(2);
  CSentence& s = parser.SentenceForTest();
  for (int k = 0; k < 2; ++k) {
    SVertex& child = s.nodes[v.children[k]].vertices[0];
    child.word = s.AddWord();
    s.words[child.word].spaceBefore = child.spaceBefore;
    s.words[child.word].attributes = child.attrs;
  }
  parser.MoveChild(&v, nullptr, 1, 0);
  for (int k = 0; k < 2; ++k) {
    const SVertex& child = s.nodes[v.children[k]].vertices[0];
    const CWord& word = s.words[child.word];
    EXPECT_EQ(word.spaceBefore, k) << "position " << k;
    EXPECT_EQ(word.attributes[word.attributes.head].tags[0], ("t" + std::to_string(k)).c_str()) << "position " << k;
  }
}

TEST_F(TreeTest, BadIndicesAndChildrenWithoutAnalysisAreRefused) {
  SVertex& v = Parent(2);
  int bare = AddNode(7, false);
  v.children.Insert(v.children.Count(), bare);
  TVector<long> map;
  for (long i = 0; i < 3; ++i) map.Insert(map.Count(), i);
  for (auto [from, to] : {std::pair{-1, 0}, {3, 0}, {0, 4}, {0, -1}}) parser.MoveChild(&v, &map, from, to);
  EXPECT_EQ(Children(v), "01-");
  EXPECT_EQ(Map(map), "012");
  parser.MoveChild(&v, &map, 2, 0);  // no first vertex to trade with: only the move
  EXPECT_EQ(v.children[0], bare);
  parser.MoveChild(&v, &map, 0, 3);

  for (int k : {-1, 2, 3, 99}) {
    EXPECT_EQ(parser.GetChildProperties(&v, k), nullptr) << k;
    ASSERT_NE(parser.GetChildWordText(&v, k), nullptr);
    EXPECT_TRUE(parser.GetChildWordText(&v, k)->IsEmpty());
    CStr key("stale");
    EXPECT_EQ(parser.GetChildKey(&v, k, &key), &key);
    EXPECT_TRUE(key.IsEmpty());
  }
  EXPECT_NE(parser.GetChildProperties(&v, 0), nullptr);
  EXPECT_EQ(parser.GetNodeProperties(nullptr), nullptr);
  EXPECT_TRUE(parser.GetWordText(12345)->IsEmpty());
  EXPECT_TRUE(parser.GetWordText(-1)->IsEmpty());

  // Links to a child without analysis or outside the children go nowhere.
  parser.LinkProperty(&v, 2, "gender", 0, "gender");
  parser.LinkProperty(&v, 5, "gender", 0, "gender");
  parser.LinkProperty(&v, 0, "gender", -7, "gender");
  parser.LinkProperty(&v, 0, "", 1, "gender");
  parser.SentenceForTest().nodes[v.children[0]].vertices[0].features.Set("gender", "feminine", 1);
  parser.ResolveProperties();
  EXPECT_EQ(parser.PendingLinkCount(), 0);
}

TEST_F(TreeTest, LinksAreResolvedUntilNothingChanges) {
  SVertex& v = Parent(3);
  auto features = [&](int k) -> CProperties& { return parser.SentenceForTest().nodes[kids[k]].vertices[0].features; };
  // Child 0 from the vertex, the vertex from child 1: listed in the order that
  // a single pass cannot complete.
  parser.LinkProperty(&v, 0, "gender", -1, "gender");
  parser.LinkProperty(&v, -1, "gender", 1, "gender");
  parser.LinkProperty(&v, 2, "number", 1, "number");  // never set: stays pending
  features(1).Set("gender", "feminine", 1);
  EXPECT_EQ(features(0).Get("gender"), "");  // nothing until resolved
  parser.ResolveProperties();
  EXPECT_EQ(v.features.Get("gender"), "feminine");
  EXPECT_EQ(features(0).Get("gender"), "feminine");
  EXPECT_EQ(parser.PendingLinkCount(), 1);
  features(1).Set("number", "plural", 1);
  parser.ResolveProperties();
  EXPECT_EQ(features(2).Get("number"), "plural");
  EXPECT_EQ(parser.PendingLinkCount(), 0);
  parser.LinkProperty(&v, 2, "x", 1, "never");
  parser.ClearSentence();
  EXPECT_EQ(parser.PendingLinkCount(), 0);
}

// A chain of links resolves whatever order they were made in, with a link
// that never resolves anywhere among them.
TEST_F(TreeTest, LinkChainsResolveInEveryOrder) {
  struct SLink {
    int to;
    int from;
  };
  // child 1 -> vertex -> child 0 -> child 2; child 3 never gets the feature.
  const SLink chain[] = {{-1, 1}, {0, -1}, {2, 0}};
  const SLink never{1, 3};
  SVertex& v = Parent(4);
  auto features = [&](int k) -> CProperties& {
    return k < 0 ? v.features : parser.SentenceForTest().nodes[kids[static_cast<std::size_t>(k)]].vertices[0].features;
  };
  int order[] = {0, 1, 2};
  do {
    for (int neverAt = 0; neverAt <= 3; ++neverAt) {
      for (int k = -1; k < 4; ++k) features(k).Clear();
      for (int i = 0; i <= 3; ++i) {
        if (i == neverAt) parser.LinkProperty(&v, never.to, "gender", never.from, "gender");
        if (i < 3) parser.LinkProperty(&v, chain[order[i]].to, "gender", chain[order[i]].from, "gender");
      }
      features(1).Set("gender", "feminine", 1);
      parser.ResolveProperties();
      const std::string where = std::to_string(order[0]) + std::to_string(order[1]) + std::to_string(order[2]) +
                                " never at " + std::to_string(neverAt);
      for (int k : {-1, 0, 2}) EXPECT_EQ(features(k).Get("gender"), "feminine") << where << ", child " << k;
      EXPECT_EQ(features(3).Get("gender"), "") << where;
      EXPECT_EQ(parser.PendingLinkCount(), 1) << where;
      features(3).Set("gender", "masculine", 1);  // lets the last link go
      parser.ResolveProperties();
      ASSERT_EQ(parser.PendingLinkCount(), 0) << where;
    }
  } while (std::next_permutation(std::begin(order), std::end(order)));
}

// After a rule ran on one node, only links touching that node or its children
// are looked at again, and those the resolve itself feeds: the same outcome as
// looking at every link.
TEST_F(TreeTest, ResolvingAfterOneRuleMatchesResolvingEverything) {
  struct SCase {
    const char* name;
    int setOn;  // 0: A, 1: B, 2: P
    const char* expected;
  };
  const SCase cases[] = {
      {"a child feeds a chain back to a link listed first", 0, "A:g=f P: B: Q:g=f C:g=f n=2"},
      {"the vertex feeds a child", 2, "A: P:g=f B:n=f Q: C: n=3"},
      {"a child no link reads", 1, "A: P: B:g=f Q: C: n=4"},
  };
  for (const SCase& c : cases) {
    std::string outcomes[2];
    for (int scoped = 0; scoped < 2; ++scoped) {
      parser.ClearSentence();
      kids.clear();
      // P over A and B; Q over C and A, outside P.
      SVertex& p = Parent(2);
      CSentence& s = parser.SentenceForTest();
      const int q = AddNode(200), child = AddNode(201);
      SVertex& qv = s.nodes[q].vertices[0];
      qv.children.Insert(0, child);
      qv.children.Insert(1, kids[0]);
      CTransferBuilder builder;
      builder.LinkProperty(s, &qv, 0, "g", -1, "g");  // C <- Q
      builder.LinkProperty(s, &qv, -1, "g", 1, "g");  // Q <- A
      builder.LinkProperty(s, &p, 1, "n", -1, "g");   // B <- P
      builder.LinkProperty(s, &qv, -1, "h", 0, "h");  // Q <- C, never set
      builder.ResolveProperties(s);
      ASSERT_EQ(builder.PendingLinkCount(), 4) << c.name;
      const int setOn = c.setOn == 2 ? parent : kids[static_cast<std::size_t>(c.setOn)];
      s.nodes[setOn].vertices[0].features.Set("g", "f", 1);
      if (scoped != 0)
        builder.ResolveChanged(s, parent);
      else
        builder.ResolveProperties(s);
      std::string out;
      const std::pair<const char*, int> nodes[] = {{"A", kids[0]}, {"P", parent}, {"B", kids[1]}, {"Q", q}, {"C", child}};
      for (auto [label, node] : nodes) {
        out += std::string(label) + ":";
        const CProperties& f = s.nodes[node].vertices[0].features;
        for (int i = 0; i < f.Count(); ++i) out += std::string(f.names[i].Text()) + "=" + f.values[i].Text();
        out += " ";
      }
      outcomes[scoped] = out + "n=" + std::to_string(builder.PendingLinkCount());
    }
    EXPECT_EQ(outcomes[0], c.expected) << c.name;
    EXPECT_EQ(outcomes[1], c.expected) << c.name;
  }
}

// A rule may hand in a name from a buffer it writes again: a link reads the
// name it was given, whatever stood at that address before.
TEST_F(TreeTest, LinkNamesAreTheTextsHandedIn) {
  struct SCase {
    const char* first;
    const char* second;
  };
  const SCase cases[] = {
      {"gender", "number"},
      {"gender", "gender"},
      {"agent", "agent_gender"},
      {"a_name_longer_than_thirty_two_bytes_x", "a_name_longer_than_thirty_two_bytes_y"},
  };
  for (const SCase& c : cases) {
    parser.ClearSentence();
    kids.clear();
    SVertex& v = Parent(2);
    CProperties& from = parser.SentenceForTest().nodes[kids[1]].vertices[0].features;
    CProperties& to = parser.SentenceForTest().nodes[kids[0]].vertices[0].features;
    char name[64];
    std::strcpy(name, c.first);
    parser.LinkProperty(&v, 0, name, 1, name);
    std::strcpy(name, c.second);
    parser.LinkProperty(&v, 0, name, 1, name);
    std::strcpy(name, "overwritten");
    from.Set(c.first, "1", 1);
    from.Set(c.second, "2", 1);
    parser.ResolveProperties();
    EXPECT_EQ(to.Get(c.first), std::strcmp(c.first, c.second) == 0 ? "2" : "1") << c.first;
    EXPECT_EQ(to.Get(c.second), "2") << c.second;
    EXPECT_EQ(to.Has("overwritten"), 0);
    EXPECT_EQ(parser.PendingLinkCount(), 0) << c.first;
  }
}

TEST_F(TreeTest, LastWordText) {
  CSentence& s = parser.SentenceForTest();
  CStr out("stale");
  EXPECT_TRUE(parser.GetLastWordText(&out)->IsEmpty());
  s.words[s.AddWord()].text = "dog";
  s.AddWord();  // an end word added for the parse
  EXPECT_TRUE(parser.GetLastWordText(&out)->IsEmpty());
  s.RemoveWord(s.words.tail);
  EXPECT_EQ(*parser.GetLastWordText(&out), "dog");
}

// --- Template expansion against a parsed source sentence -------------------------

class ExpandTest : public XferTest {
 protected:
  void SetUp() override {
    XferTest::SetUp();
    if (HasFatalFailure()) return;
    scanner.script = CFakeScanner::Words("the dog sees the house .");
    ASSERT_EQ(source.ParseNextSentence(), 1);
    CSentence& s = source.SentenceForTest();
    // root -> [S] -> (S NP VP); VP -> v NP.
    const SVertex& top = s.nodes[s.root].vertices[0];
    const SVertex& sentence = Best(top.children[0]);
    ASSERT_EQ(sentence.rule, 0);
    vp = &Best(sentence.children[1]);
    ASSERT_EQ(vp->rule, 5);
    target.ClearSentence();
    target.SetSourceForTest(&source);
    source.SetCurrentSentence(&source.SentenceForTest());
    CSentence& t = target.SentenceForTest();
    node = t.nodes.Add();
    t.nodes[node] = SStackNode();
    t.nodes[node].vertices.Insert(0, SVertex());
    CStrs tags;
    tags.Add(CStr("b"));
    attrs = CTextAttr(tags);
  }
  SVertex& Best(long n) {
    SStackNode& sn = source.SentenceForTest().nodes[static_cast<int>(n)];
    return sn.vertices[glr::BestVertex(sn)];
  }
  SVertex& Target() { return target.SentenceForTest().nodes[node].vertices[0]; }
  SVertex& Child(int k) { return target.SentenceForTest().nodes[Target().children[k]].vertices[0]; }
  CWord& WordOf(int k) { return target.SentenceForTest().words[Child(k).word]; }
  void Expand(std::vector<STemplateNode> records, int copyFeatures = 0, SVertex* from = nullptr) {
    target.ExpandTemplate(from != nullptr ? from : vp, &Target(), &attrs, 1, &map, records.data(), copyFeatures);
  }
  static CStr MetaName(IFrame* frame) { return frame->GetMetaFrame()->GetName(); }

  SVertex* vp = nullptr;
  int node = -1;
  CTextAttr attrs;
  TVector<long> map;
};

TEST_F(ExpandTest, NewWordsAndTranslations) {
  Expand({{"VP", 2, 0, 0}, {"/zo", -1, 0, 0}, {"v", 0, 0, 0}});
  EXPECT_EQ(Target().lhs, target.SymbolIndex("VP"));
  EXPECT_EQ(Target().rule, -1);
  ASSERT_EQ(Target().children.Count(), 2);
  EXPECT_EQ(Map(map), "-10");
  // "zo": a new target word from the dictionary, with the call's formatting.
  ASSERT_NE(Child(0).frame, nullptr);
  EXPECT_EQ(MetaName(Child(0).frame), "d");
  EXPECT_EQ(Child(0).frame->GetFrameSet()->GetKey(), "zo");
  EXPECT_EQ(Child(0).spaceBefore, 1);
  EXPECT_EQ(Child(0).attrs[Child(0).attrs.head].tags[0], "b");
  EXPECT_EQ(Child(0).features.Get("WordType"), "Word");
  EXPECT_EQ(Child(0).features.Get("seq"), "last");
  EXPECT_NE(WordOf(0).result, nullptr);
  EXPECT_TRUE(WordOf(0).text.IsEmpty());
  // The verb's translation, with the formatting of source child 0.
  ASSERT_NE(Child(1).frame, nullptr);
  EXPECT_EQ(Child(1).frame->GetFrameSet()->GetKey(), "vizi");
  EXPECT_EQ(Child(1).spaceBefore, Best(vp->children[0]).spaceBefore);
}

TEST_F(ExpandTest, AWordAddedBesideAnotherTakesNoneOfItsMarkup) {
  CWord& sees = const_cast<CWord&>(WordAt(source.SentenceForTest().words, 2));
  sees.innerAttributes = attrs;
  sees.hasInner = 1;
  // "zo" beside the verb it takes its surface from: added, no tags of its own.
  Expand({{"VP", 2, 0, 0}, {"/zo", -1, 0, 0}, {"v", 0, 0, 0}});
  EXPECT_EQ(WordOf(0).hasInner, 0);
  EXPECT_EQ(WordOf(0).innerAttributes.Count(), 0);
  EXPECT_EQ(WordOf(1).hasInner, 1);
  // "zo" in place of the verb, which no record translates: it stands for it.
  Expand({{"VP", 1, 0, 0}, {"/zo", -1, 0, 0}});
  ASSERT_EQ(WordOf(0).hasInner, 1);
  EXPECT_EQ(WordOf(0).innerAttributes[WordOf(0).innerAttributes.head].tags[0], "b");
}

// The transfer hands a child's own formatting to its template in place; the
// node list grows under it while the template adds its children.
TEST_F(ExpandTest, FormattingHandedInPlaceSurvivesNewNodes) {
  CSentence& t = target.SentenceForTest();
  while (t.nodes.Count() < t.nodes.capacity) t.nodes[t.nodes.Add()] = SStackNode();
  Target().attrs = attrs;
  Target().spaceBefore = 1;
  target.ExpandTemplate(vp, &Target(), &Target().attrs, 1, &map,
                        std::vector<STemplateNode>{{"VP", 2, 0, 0}, {"/zo", -1, 0, 0}, {"v", 0, 0, 0}}.data(), 0);
  ASSERT_EQ(Target().children.Count(), 2);
  for (const CTextAttr* a : {&Target().attrs, &Child(0).attrs, &WordOf(0).attributes}) {
    ASSERT_EQ(a->Count(), 1);
    EXPECT_EQ((*a)[a->head].tags[0], "b");
  }
}

TEST_F(ExpandTest, CategoriesAndTheEmptyWord) {
  CWord& sees = const_cast<CWord&>(WordAt(source.SentenceForTest().words, 2));
  sees.innerAttributes = attrs;
  sees.hasInner = 1;
  Expand({{"X", 2, 0, 0}, {"NP", 1, 1, 1}, {"/", 0, 0, 0}});
  EXPECT_EQ(Target().lhs, -1);  // not a target category
  EXPECT_EQ(Map(map), "10");
  EXPECT_EQ(Child(0).lhs, target.SymbolIndex("NP"));
  EXPECT_EQ(Child(0).word, -1);
  EXPECT_EQ(Child(0).frame, nullptr);
  // The dropped verb: an empty word that keeps its source word's surface.
  ASSERT_GE(Child(1).word, 0);
  EXPECT_EQ(Child(1).frame, nullptr);
  EXPECT_TRUE(WordOf(1).text.IsEmpty());
  EXPECT_EQ(WordOf(1).result, nullptr);
  EXPECT_EQ(WordOf(1).hasInner, 1);
  EXPECT_EQ(WordOf(1).innerAttributes[WordOf(1).innerAttributes.head].tags[0], "b");
}

TEST_F(ExpandTest, LiteralsTheDictionaryLacks) {
  // With a source word: an entry made on the spot in the source word's class.
  Expand({{"VP", 1, 0, 0}, {"/xyz", 0, 0, 0}});
  ASSERT_NE(Child(0).frame, nullptr);
  EXPECT_EQ(MetaName(Child(0).frame), "v");
  EXPECT_EQ(Child(0).frame->GetFrameSet()->GetKey(), "xyz");
  // Without one: a plain word of that text.
  Expand({{"VP", 1, 0, 0}, {"/xyz", -1, 0, 0}});
  EXPECT_EQ(Child(0).frame, nullptr);
  EXPECT_EQ(WordOf(0).text, "xyz");
  EXPECT_EQ(WordOf(0).kind, 0);
  EXPECT_EQ(WordOf(0).result, nullptr);
}

TEST_F(ExpandTest, FieldsOutOfRangeAreNoSourceChild) {
  STemplateNode unterminated{};
  std::memset(unterminated.label, 'N', sizeof(unterminated.label));
  unterminated.source = 1;
  Expand({{"VP", 3, 0, 0}, {"n", 7, 9, 9}, {"v", -5, -1, -1}, unterminated});
  EXPECT_EQ(Map(map), "-1-11");
  ASSERT_EQ(Target().children.Count(), 3);
  EXPECT_EQ(WordOf(0).result, nullptr);
  EXPECT_EQ(Child(1).spaceBefore, 1);
  EXPECT_EQ(Child(2).lhs, -1);  // a phrase under a label of no category
  // A count the records cannot hold is cut.
  Expand({{"VP", -3, 0, 0}});
  EXPECT_EQ(Target().children.Count(), 0);
  EXPECT_EQ(map.Count(), 0);
}

// The map handed in may hold the entries of an earlier expansion, fewer or
// more than the template has children: it comes out as this template's map.
TEST_F(ExpandTest, TheMapIsTheTemplatesWhateverItHeld) {
  for (int held : {0, 1, 2, 8, 9, 40}) {
    map = TVector<long>();
    for (int i = 0; i < held; ++i) map.Insert(i, 7);
    Expand({{"VP", 2, 0, 0}, {"n", 1, 1, 1}, {"v", 0, 0, 0}});
    EXPECT_EQ(Map(map), "10") << held;
    Expand({{"VP", 3, 0, 0}, {"/zo", -1, 0, 0}, {"n", 1, 1, 1}, {"v", 0, 0, 0}});
    EXPECT_EQ(Map(map), "-110") << held;
  }
  // A template of more children than a short list has room for.
  std::vector<STemplateNode> records{{"VP", 12, 0, 0}};
  for (int i = 0; i < 12; ++i) records.push_back({"/zo", i % 2 == 0 ? 0 : -1, 0, 0});
  Expand(records);
  EXPECT_EQ(Map(map), "0-10-10-10-10-10-1");
  Expand({{"VP", 1, 0, 0}, {"v", 0, 0, 0}});
  EXPECT_EQ(Map(map), "0");
}

// A label that fills its record without a 0 byte reads as all its bytes.
TEST_F(ExpandTest, AnUnterminatedLabelIsReadWhole) {
  STemplateNode literal{};
  literal.label[0] = '/';
  std::memset(literal.label + 1, 'x', sizeof(literal.label) - 1);
  literal.source = -1;
  Expand({{"VP", 1, 0, 0}, literal});
  EXPECT_EQ(WordOf(0).text, std::string(sizeof(literal.label) - 1, 'x').c_str());
}

TEST_F(ExpandTest, IdentityTemplatesCopyPhrasesAndMergeLeaves) {
  SVertex& object = Best(vp->children[1]);  // "the house"
  ASSERT_EQ(object.rule, 7);
  Best(object.children[1]).features.Set("gender", "neuter", 1);
  Best(object.children[1]).features.Set("extra", "1", 1);
  Expand({{"", 2, 0, 0}, {"", 0, 0, 0}, {"", 1, 1, 1}}, 1, &object);
  // The target frame's own gender stays; the source's other features join it.
  EXPECT_EQ(Child(1).features.Get("gender"), "feminine");
  EXPECT_EQ(Child(1).features.Get("extra"), "1");
  Expand({{"", 2, 0, 0}, {"", 0, 0, 0}, {"NP", 1, 1, 1}}, 1);
  EXPECT_EQ(Child(1).features.Get("rule"), "7");
  EXPECT_EQ(Child(1).features.Count(), object.features.Count());
}

// --- Generation ------------------------------------------------------------------------

// The target leaf whose frame's entry has this key.
SVertex* LeafOf(CSentence& t, const char* key) {
  for (int n = t.nodes.head; n >= 0; n = t.nodes.nodes[n].next)
    for (int v = 0; v < t.nodes[n].vertices.Count(); ++v) {
      SVertex& x = t.nodes[n].vertices[v];
      if (x.frame != nullptr && x.frame->GetFrameSet()->GetKey() == key) return &x;
    }
  return nullptr;
}

TEST_F(XferTest, FormsGoThroughTheModuleAndTheCallbackGoes) {
  scanner.script = CFakeScanner::Words("the dogs run .");
  ASSERT_TRUE(TransferNext());
  SVertex* dog = LeafOf(target.SentenceForTest(), "brak");
  ASSERT_NE(dog, nullptr);
  dog->features.Set("mark", "yes", 1);
  target.GenerateOutput();
  EXPECT_EQ(scanner.written, "zos braks* korim .|");
  EXPECT_EQ(target.SentenceForTest().words[dog->word].category, "n");
  // The frame no longer calls back into the module with this leaf's features.
  EXPECT_EQ(dog->frame->GetForm(0, 1, 1, 0), "braks");
}

TEST_F(XferTest, OmittedAndEmptyLeaves) {
  scanner.script = CFakeScanner::Words("The dog runs .");
  ASSERT_TRUE(TransferNext());
  SVertex* article = LeafOf(target.SentenceForTest(), "zo");
  ASSERT_NE(article, nullptr);
  article->features.Set("omit", "yes", 1);  // keeps the empty text transfer gave it
  target.GenerateOutput();
  // The first word written takes the left-out first word's place: no blank before it.
  EXPECT_EQ(scanner.written, "Brak kori .|");
}

TEST_F(XferTest, LinkedWords) {
  EXPECT_EQ(Translate("the dog ~- ~cat runs ."), "zo brak-felko kori .|");
  // The last part of a group read as its end mark keeps its link.
  EXPECT_EQ(Translate("the dog runs ~- ~."), "zo brak kori-.|");
  scanner.script = CFakeScanner::Words("the dog runs well ~- ~known .");
  scanner.next = 0;
  scanner.written.clear();
  ASSERT_TRUE(TransferNext());
  CSentence& t = target.SentenceForTest();
  bool found = false;
  for (int n = t.nodes.head; n >= 0; n = t.nodes.nodes[n].next)
    for (int v = 0; v < t.nodes[n].vertices.Count(); ++v) {
      SVertex& x = t.nodes[n].vertices[v];
      if (x.word >= 0 && t.words[x.word].kind == CWord::kLinked) {
        x.features.Set("Linked", "no", 1);
        found = true;
      }
    }
  ASSERT_TRUE(found) << Tree(t, t.root) << " " << Show(t) << " end " << t.endWord;
  target.GenerateOutput();
  EXPECT_EQ(scanner.written, "zo brak kori well known .|");
}

}  // namespace
}  // namespace nvfake

namespace nvfake {
namespace {

// Leaves whose texts hold blanks: the module sees the last piece of one and the
// first piece of the next, and only those pieces change (the blank before an
// emptied piece stays; a word emptied whole loses its blank).
// A sentence of leaves built by hand: text, then its runs as "tag#id" lists
// ending at a character ("-1": the end), or no runs at all (a word the
// transfer added).
class LeafTest : public XferTest {
 protected:
  struct SRun {
    std::vector<std::pair<const char*, LONG>> tags;
    short last;
  };
  int Leaf(const char* text, std::vector<SRun> runs, bool added = false, const char* runText = "") {
    CSentence& t = target.SentenceForTest();
    int w = t.AddWord();
    CWord& word = t.words[w];
    word.text = text;
    word.caseClass = static_cast<BYTE>(word.text.CaseClass());
    word.spaceBefore = 1;
    word.runText = runText;
    if (!added) {
      word.hasInner = 1;
      int start = 0;
      for (const SRun& r : runs) {
        CStrs tags;
        for (const auto& [name, id] : r.tags) tags.Add(CStr(name), CStrs::UData::Value(id));
        word.innerAttributes.AppendRun(tags, start);
        word.innerAttributes[word.innerAttributes.tail].last = r.last;
        start = r.last + 1;
      }
    }
    int n = t.nodes.Add();
    t.nodes[n] = SStackNode();
    SVertex v;
    v.word = w;
    t.nodes[n].vertices.Insert(0, v);
    return n;
  }
  void Generate(const std::vector<int>& leaves) {
    CSentence& t = target.SentenceForTest();
    t.root = t.nodes.Add();
    t.nodes[t.root] = SStackNode();
    SVertex top;
    for (int n : leaves) top.children.Insert(top.children.Count(), n);
    t.nodes[t.root].vertices.Insert(0, top);
    target.GenerateOutput();
  }
  std::string Marked() {
    std::string out;
    for (const std::string& m : scanner.marked) out += m + " ";
    return out;
  }
  void SetUp() override {
    XferTest::SetUp();
    target.ClearSentence();
  }
};

TEST_F(LeafTest, AnAddedWordStandsInsideTheTagsOpenOnBothSidesOfIt) {
  struct SCase {
    std::vector<std::pair<const char*, LONG>> before, after;
    const char* expected;
  } cases[] = {
      {{{"b", 1}}, {{"b", 1}}, "x{b} o{b} y{b} "},      // one run over both: the word joins it
      {{}, {{"a", 2}}, "x{} o{} y{a} "},                // a link that begins after it
      {{{"b", 1}}, {{"b", 3}}, "x{b} o{} y{b} "},       // two elements of one name
      {{{"b", 1}, {"i", 4}}, {{"i", 4}}, "x{b,i} o{i} y{i} "},
  };
  for (const SCase& c : cases) {
    target.ClearSentence();
    scanner.marked.clear();
    Generate({Leaf("x", {{c.before, -1}}), Leaf("o", {}, true), Leaf("y", {{c.after, -1}})});
    EXPECT_EQ(Marked(), c.expected);
  }
}

TEST_F(LeafTest, AnAddedWordIsInCapitalsOnlyAmidCapitals) {
  struct SCase {
    const char *before, *after, *expected;
  } cases[] = {
      {"ABRA", "ARQUIVO", "ABRA O ARQUIVO|"},
      {"Abra", "Linux", "Abra o Linux|"},
      {"Conecte", "USB", "Conecte o USB|"},
  };
  for (const SCase& c : cases) {
    target.ClearSentence();
    scanner.written.clear();
    Generate({Leaf(c.before, {{{}, -1}}), Leaf("o", {}, true), Leaf(c.after, {{{}, -1}})});
    EXPECT_EQ(scanner.written, std::string(" ") + c.expected);
  }
}

TEST_F(LeafTest, RunsOverAPhraseFollowItsPiecesIntoTheTranslation) {
  // "Click <a>here</a>" read as one phrase, translated as "clique aqui".
  Generate({Leaf("clique aqui", {{{}, 5}, {{{"a", 1}}, -1}}, false, "Click here"),
            Leaf("incr\xedvel", {{{}, 1}, {{{"b", 2}}, 6}, {{}, -1}}, false, "unbelievable")});
  const CSentence& t = target.SentenceForTest();
  const CTextAttr& phrase = t.words[t.words.head].innerAttributes;
  EXPECT_EQ(phrase[phrase.head].last, 6) << "the blank stays with the first piece";
  const CTextAttr& word = t.words[t.words.nodes[t.words.head].next].innerAttributes;
  EXPECT_EQ(word[word.head].last, 1) << "runs inside a word keep their places";
}

// A phrase's runs over its translation, as "{tags}text" for each run.
std::string RunsOver(const CWord& w) {
  std::string out;
  int begin = 0;
  const CTextAttr& runs = w.innerAttributes;
  for (int node = runs.head; node >= 0; node = runs.nodes[node].next) {
    const int end = runs[node].last < 0 ? w.text.Length() : runs[node].last + 1;
    out += "{";
    const CStrs& tags = runs[node].tags;
    for (int i = 0; i < tags.Count(); ++i) out += (i != 0 ? "," : "") + std::string(tags[i].Text());
    out += "}" + std::string(w.text.Text() + begin, static_cast<std::size_t>(std::max(0, end - begin)));
    begin = end;
  }
  return out;
}

TEST_F(LeafTest, RunsOfAPhraseLandOnWholeTranslatedWords) {
  using STags = std::vector<std::pair<const char*, LONG>>;
  const STags none, b{{"b", 1}}, i{{"i", 2}}, ab{{"a", 3}, {"b", 1}}, a{{"a", 3}}, bi{{"b", 1}, {"i", 2}};
  struct SCase {
    const char *translation, *phrase;
    std::vector<SRun> runs;
    const char* expected;
  } cases[] = {
      // Fewer words: a word stands inside every tag over what it took.
      {"ative", "Turn on", {{none, 4}, {b, -1}}, "{b}ative"},
      {"ative", "Turn on", {{b, 4}, {none, -1}}, "{b}ative"},
      {"ative", "Turn on", {{b, 4}, {i, -1}}, "{b,i}ative"},
      {"ative", "Turn on", {{none, 4}, {bi, -1}}, "{b,i}ative"},
      {"configure", "Set up", {{ab, 3}, {a, -1}}, "{a,b}configure"},
      {"ative", "Turn on", {{none, 3}, {b, 4}, {none, -1}}, "{b}ative"},  // over the blank alone
      {"sum\xe1rio", "table of contents", {{none, 0}, {b, 1}, {none, -1}}, "{b}sum\xe1rio"},
      {"entre no", "Log in to", {{none, 3}, {b, 6}, {none, -1}}, "{b}entre{} no"},
      {"desligue o computador", "Turn off the computer", {{none, 4}, {b, 8}, {none, -1}}, "{b}desligue{} o computador"},
      {"desligue o computador", "Turn off the computer", {{none, 8}, {b, -1}}, "{}desligue {b}o computador"},
      // As many or more words: a blank or added word takes the tags on both sides.
      {"clique aqui", "Click here", {{b, 5}, {none, -1}}, "{b}clique{} aqui"},
      {"clique aqui", "Click here", {{b, 5}, {i, -1}}, "{b}clique{} {i}aqui"},
      {"clique aqui", "Click here", {{b, 5}, {bi, -1}}, "{b}clique {b,i}aqui"},
      {"verifique a ortografia", "Check spelling", {{none, 5}, {a, -1}}, "{}verifique a {a}ortografia"},
      {"verifique a ortografia", "Check spelling", {{b, 5}, {none, -1}}, "{b}verifique{} a ortografia"},
      {"verifique a ortografia", "Check spelling", {{b, 5}, {i, -1}}, "{b}verifique{} a {i}ortografia"},
  };
  for (const SCase& c : cases) {
    target.ClearSentence();
    Generate({Leaf(c.translation, c.runs, false, c.phrase)});
    const CSentence& t = target.SentenceForTest();
    EXPECT_EQ(RunsOver(t.words[t.words.head]), c.expected) << c.phrase << " -> " << c.translation;
  }
}

TEST_F(LeafTest, AWordEmptiedByJoiningOpensNoTagALaterWordOpens) {
  // "em" + "a" gave "na" and "": the link of "a pasta" opens with "pasta";
  // a dropped word's tags that no later word carries are still written.
  Generate({Leaf("na", {{{}, -1}}), Leaf("", {{{{"a", 1}}, -1}}), Leaf("pasta", {{{{"a", 1}}, -1}}),
            Leaf("", {{{{"b", 2}}, -1}}), Leaf("fim", {{{}, -1}})});
  EXPECT_EQ(Marked(), "na{} pasta{a} {b} fim{} ");
}

TEST_F(XferTest, JoinWordsSeesTheNeighbouringPieces) {
  CSentence& t = target.SentenceForTest();
  target.ClearSentence();
  auto leaf = [&](const char* text) {
    int w = t.AddWord();
    t.words[w].text = text;
    t.words[w].spaceBefore = 1;
    int n = t.nodes.Add();
    t.nodes[n] = SStackNode();
    SVertex v;
    v.word = w;
    t.nodes[n].vertices.Insert(0, v);
    return n;
  };
  int a = leaf("takka ka");
  int b = leaf("zo felko");
  int c = leaf("ka");
  int d = leaf("za");
  t.root = t.nodes.Add();
  t.nodes[t.root] = SStackNode();
  SVertex top;
  for (int n : {a, b, c, d}) top.children.Insert(top.children.Count(), n);
  t.nodes[t.root].vertices.Insert(0, top);
  target.GenerateOutput();
  EXPECT_EQ(scanner.written, " takka  kazo felko kaza|");
}

// Each leaf's text takes its case class; a capitalised one changes its first
// letter alone, so phrases and names keep the dictionary's own letters.
TEST_F(XferTest, CaseClassesOfLeaves) {
  struct Case {
    const char* text;
    BYTE caseClass;
    const char* written;
  };
  const Case cases[] = {
      {"clicar com o bot\xe3o direito", CStr::CASE_CAPITALISED, "Clicar com o bot\xe3o direito"},
      {"LibreOffice", CStr::CASE_CAPITALISED, "LibreOffice"},
      {"Estados Unidos", CStr::CASE_CAPITALISED, "Estados Unidos"},
      {"ARQUIVO de Texto", CStr::CASE_LOWER, "arquivo de texto"},
      {"barra de t\xedtulo", CStr::CASE_UPPER, "BARRA DE T\xcdTULO"},
      {"MoUse", CStr::CASE_MIXED, "MoUse"},
  };
  for (const Case& c : cases) {
    CSentence& t = target.SentenceForTest();
    target.ClearSentence();
    scanner.written.clear();
    int w = t.AddWord();
    t.words[w].text = c.text;
    t.words[w].caseClass = c.caseClass;
    int n = t.nodes.Add();
    t.nodes[n] = SStackNode();
    SVertex v;
    v.word = w;
    t.nodes[n].vertices.Insert(0, v);
    t.root = t.nodes.Add();
    t.nodes[t.root] = SStackNode();
    SVertex top;
    top.children.Insert(0, n);
    t.nodes[t.root].vertices.Insert(0, top);
    target.GenerateOutput();
    EXPECT_EQ(scanner.written, std::string(c.written) + "|") << c.text;
  }
}

}  // namespace
}  // namespace nvfake

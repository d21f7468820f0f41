// The parser object parses what it reads: trees over the sentence's own words, the
// end word added for the parse and taken away again, sentences too unknown to
// parse, and groups parsed on their own.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/GlrParser.h"
#include "tests/engine/fixtures/EngineFixture.h"

namespace nvfake {
namespace {

class ParseTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    LoadSource(parser);
  }
  // Reads and parses the next sentence of `text`.
  void ParseOne(const std::string& text) {
    scanner.script = CFakeScanner::Words(text);
    scanner.next = 0;
    parser.SetScanner(&scanner);
    ASSERT_EQ(parser.ParseNextSentence(), 1);
  }
  // The chosen tree over word texts: "(rule children)", "[...]" for fragments.
  std::string Tree(CSentence& s, int node) {
    int v = glr::BestVertex(s.nodes[node]);
    if (v < 0) return "?";
    const SVertex& x = s.nodes[node].vertices[v];
    if (x.rule == -1) return s.words[x.word].text.Text();
    std::string out = x.rule == -2 ? "[" : "(" + std::to_string(x.rule) + " ";
    for (int k = 0; k < x.children.Count(); ++k) out += (k > 0 ? " " : "") + Tree(s, static_cast<int>(x.children[k]));
    return out + (x.rule == -2 ? "]" : ")");
  }

  CParse parser;
  CFakeScanner scanner;
};

TEST_F(ParseTest, ASentenceIsParsedOverItsOwnWords) {
  ParseOne("the dog runs .");
  CSentence& s = parser.SentenceForTest();
  ASSERT_GE(s.root, 0);
  EXPECT_EQ(Tree(s, s.root), "[(0 (7 the dog) (4 runs))]");
  EXPECT_EQ(Show(s), "the dog runs .");
}

TEST_F(ParseTest, AnEndWordIsAddedForTheParseOnly) {
  ParseOne("the dog runs");
  CSentence& s = parser.SentenceForTest();
  EXPECT_EQ(Show(s), "the dog runs");
  EXPECT_EQ(s.words.Count(), 3);
  ASSERT_GE(s.root, 0);
  EXPECT_EQ(Tree(s, s.root), "[(0 (7 the dog) (4 runs))]");
}

TEST_F(ParseTest, ASentenceOfUnknownWordsIsNotParsed) {
  ParseOne("xyz abc .");
  EXPECT_EQ(parser.SentenceForTest().root, -1);
}

TEST_F(ParseTest, GroupsAreParsedOnTheirOwn) {
  ParseOne("xyz \" the dog runs \" .");
  CSentence& s = parser.SentenceForTest();
  const CWord* group = nullptr;
  for (int w = s.words.head; w >= 0; w = s.words.nodes[w].next)
    if (s.words[w].subSentence != nullptr) group = &s.words[w];
  ASSERT_NE(group, nullptr);
  CSentence& inner = *group->subSentence;
  ASSERT_GE(inner.root, 0);
  EXPECT_EQ(Tree(inner, inner.root), "[(0 (7 the dog) (4 runs))]");
  EXPECT_EQ(Show(inner.words), "the dog runs");
}

TEST_F(ParseTest, WordsOutsideTheGrammarAreKeptInFragments) {
  ParseOne("dog dog runs and cat .");
  CSentence& s = parser.SentenceForTest();
  ASSERT_GE(s.root, 0);
  std::string tree = Tree(s, s.root);
  for (const char* word : {"dog", "runs", "and", "cat"}) EXPECT_NE(tree.find(word), std::string::npos) << tree;
  EXPECT_EQ(tree, "[[dog] (0 (1 dog) (4 runs)) and (1 cat)]");  // "and cat" is no sentence
}

}  // namespace
}  // namespace nvfake

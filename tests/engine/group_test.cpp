// Word grouping after reading: dictionary phrases, runs of tagged words, linked
// words and quoted groups.

#include <string>
#include <vector>

#include "engine/WordGrouper.h"
#include "tests/engine/fixtures/EngineFixture.h"

namespace nvfake {
namespace {

class GroupTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    dic.AddWord("New", {{"new", 1, {"a"}}});
    dic.AddWord("new", {{"New", 1, {"a"}}});
    dic.AddWord("York", {{"York", 0, {"n"}}});
    dic.AddWord("york", {{"York", 0, {"n"}}});
    dic.AddPhrase("New York", {{"New York", 0, {"n"}}});
    dic.AddWord("big", {{"big", 0x5, {"a"}}});
    dic.AddPhrase("big a", {{"big a", 0, {"n"}}});
    dic.AddWord("etc", {{"etc", 1, {"av"}}});
    dic.AddPhrase("etc .", {{"etc.", 0, {"av"}}});
    LoadSource(parser);
  }

  std::vector<std::string> Unknown() const {
    std::vector<std::string> out;
    const TList<CStr>& list = *parser.UnknownWords();
    for (int n = list.head; n >= 0; n = list.nodes[n].next) out.push_back(list[n].Text());
    return out;
  }

  CParse parser;
  CFakeScanner scanner;
};

TEST_F(GroupTest, GroupsAsTheyAreRead) {
  struct SCase {
    const char* input;
    const char* grouped;
    int words;  // at the top of the sentence
  } cases[] = {
      // phrases: the longest phrase with an entry wins
      {"New York is big", "New York is big", 3},
      {"new york", "new york", 1},
      {"big a b c d e", "big a b c d e", 5},
      {"big x", "big x", 2},
      {"big a b", "big a b", 2},
      {"x big", "x big", 2},
      {"New big a", "New big a", 2},
      {"big a New York", "big a New York", 2},
      // runs of tagged words (the module tags capitalised words)
      {"Foo Bar Baz runs", "Foo Bar Baz runs", 2},
      // linked words
      {"well ~- ~known", "1[well known / -]", 1},
      {"A - B", "A - B", 3},
      {"a ~- ~b ~- c", "1[a b / -] - c", 3},
      {"a ~- ~b ~-", "a - b -", 4},
      {"a ~/ ~b ~/ ~c .", "1[a b c / / /] .", 2},
      {"a ~- ~- ~b", "a 1[- b / -]", 2},
      {"Foo ~- ~Bar runs", "1[Foo-Bar / -] runs", 2},
      // quoted groups
      {"\" hello \"", "2[hello / \" \"]", 1},
      {"\" good day \" .", "2[good day / \" \"] .", 2},
      {"( a b ]", "2[a b / ( ]]", 1},
      {"( a b", "( a b", 3},
      {"\" \"", "\" \"", 2},
      {"\x93 a \x94 ' b `", "2[a / \x93 \x94] 2[b / ' `]", 2},
      {"( a ' b c ' )", "2[a 2[b c / ' '] / ( )]", 1},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(ReadOne(parser, scanner, c.input), c.grouped);
    // Phrases and tagged runs are one word each.
    EXPECT_EQ(parser.View().Words().Count(), c.words);
    parser.ClearSentence();
    parser.ClearUnknownList();
  }
  EXPECT_EQ(LiveObjects(), 0);
}

TEST_F(GroupTest, PhrasesTakeThePhraseResult) {
  EXPECT_EQ(ReadOne(parser, scanner, "New York is big"), "New York is big");
  const CWord& city = WordAt(parser.View().Words(), 0);
  ASSERT_NE(city.result, nullptr);
  EXPECT_STREQ(city.result->GetItem(0)->GetKey().Text(), "New York");
  // Every spelling is looked up; what each finds is merged.
  EXPECT_EQ(dic.phraseLookups, (std::vector<std::string>{"New York", "new York"}));

  // Typed in lower case: as written first, then through the readings' keys.
  dic.phraseLookups.clear();
  dic.phraseWritten.clear();
  EXPECT_EQ(ReadOne(parser, scanner, "new york"), "new york");
  EXPECT_EQ(parser.View().Words().Count(), 1);
  EXPECT_EQ(dic.phraseLookups, (std::vector<std::string>{"new york", "new York", "New york", "New York"}));
  EXPECT_EQ(dic.phraseWritten, (std::vector<std::string>(4, "new york")));

  // Bits 0 and 2 with five words behind: four words first, then two.
  dic.phraseLookups.clear();
  EXPECT_EQ(ReadOne(parser, scanner, "big a b c d e"), "big a b c d e");
  EXPECT_EQ(dic.phraseLookups, (std::vector<std::string>{"big a b c", "big a"}));
  EXPECT_EQ(parser.View().Words().Count(), 5);
}

TEST_F(GroupTest, PhraseLookupTriesABoundedNumberOfSpellings) {
  // Twelve words of three readings each would give 4^12 spellings.
  std::string input = "w0";
  dic.AddWord("w0", {{"k0", 0x400, {"n"}}, {"l0", 0, {"n"}}, {"m0", 0, {"n"}}});
  for (int i = 1; i < 12; ++i) {
    std::string w = "w" + std::to_string(i);
    dic.AddWord(w, {{"k" + std::to_string(i), 0, {"n"}}, {"l" + std::to_string(i), 0, {"n"}},
                    {"m" + std::to_string(i), 0, {"n"}}});
    input += " " + w;
  }
  ReadOne(parser, scanner, input);
  EXPECT_EQ(dic.phraseLookups.size(), static_cast<std::size_t>(CParse::kMaxPhraseSpellings));
  EXPECT_EQ(dic.phraseLookups.front(), "w0 w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11");
  EXPECT_EQ(dic.phraseLookups[1], "w0 w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 k11");
}

// A group that takes in the end word leaves the sentence without one, so the
// word is written once, inside its group.
TEST_F(GroupTest, AGroupThatTakesTheEndWordLeavesNoEndWord) {
  EXPECT_EQ(ReadOne(parser, scanner, "etc ~. dog"), "etc.");
  EXPECT_EQ(parser.View().EndWord(), -1);
  EXPECT_EQ(parser.View().Words().Count(), 1);
  EXPECT_EQ(ReadOne(parser, scanner, "dog ~- ~!"), "1[dog ! / -]");
  EXPECT_EQ(parser.View().EndWord(), -1);
}

TEST_F(GroupTest, TaggedRunsAreLoggedOnceAsAWhole) {
  ReadOne(parser, scanner, "Foo Bar Baz runs . Foo runs . the dog");
  EXPECT_EQ(Unknown(), (std::vector<std::string>{"Foo Bar Baz"}));
  ASSERT_EQ(parser.ReadSentence(), 1);
  EXPECT_EQ(Unknown(), (std::vector<std::string>{"Foo Bar Baz", "Foo"}));
  ASSERT_EQ(parser.ReadSentence(), 1);
  EXPECT_EQ(Unknown().size(), 2u);
}

TEST_F(GroupTest, GroupWordsShareOrMakeTheirResults) {
  ReadOne(parser, scanner, "\" hello \" well ~- ~known \" good day \"");
  const CSentenceView s = parser.View();
  ASSERT_EQ(s.Words().Count(), 3);
  const CWord& quoted = WordAt(s.Words(), 0);
  const CWord& linked = WordAt(s.Words(), 1);
  const CWord& several = WordAt(s.Words(), 2);
  EXPECT_EQ(quoted.kind, CWord::kSentence);
  EXPECT_EQ(quoted.result, WordAt(quoted.subSentence->words, 0).result);
  EXPECT_EQ(quoted.text.Length(), 0);
  EXPECT_EQ(linked.kind, CWord::kLinked);
  ASSERT_NE(linked.result, nullptr);
  EXPECT_NE(linked.result->GetItem(0)->FindFrameByMetaName(CStr("n")), nullptr);
  EXPECT_EQ(linked.spaceBefore, 1);
  ASSERT_NE(several.result, nullptr);
  ASSERT_EQ(several.result->GetCount(), 1);
  EXPECT_NE(several.result->GetItem(0)->FindFrameByMetaName(CStr("$")), nullptr);
  EXPECT_EQ(CSentenceReader::IsEndMark(several), 1);
  // Sub-sentences are numbered on their own.
  EXPECT_EQ(WordAt(linked.subSentence->words, 1).position, 2);
  EXPECT_EQ(linked.position, 2);
}

TEST_F(GroupTest, QuotingTheEndWordLeavesNoEndWord) {
  CSentence& s = parser.SentenceForTest();
  parser.ClearSentence();
  for (const char* text : {"(", "a", ".", ")"}) s.words[s.AddWord()].text = text;
  s.endWord = s.words.nodes[s.words.head].next;
  s.endWord = s.words.nodes[s.endWord].next;  // "."
  // Quoting makes its group's result from the dictionary; no module is needed.
  const SParserTables noModule{};
  CWordGrouper grouper(&dic, kSource, noModule, parser);
  grouper.GroupQuotedWords(s);
  EXPECT_EQ(Show(s), "2[a . / ( )]");
  EXPECT_EQ(s.endWord, -1);
}

}  // namespace
}  // namespace nvfake

// The sentence reader: where sentences end, what carries from one to the next,
// unknown words and the module's analysis, and the count of known words.

#include <string>
#include <vector>

#include "tests/engine/fixtures/EngineFixture.h"

namespace nvfake {
namespace {

using ReadTest = EngineTest;

std::vector<std::string> Unknown(const CParse& parser) {
  std::vector<std::string> out;
  if (parser.UnknownWords() == nullptr) return out;
  const TList<CStr>& list = *parser.UnknownWords();
  for (int n = list.head; n >= 0; n = list.nodes[n].next) out.push_back(list[n].Text());
  return out;
}

const char* Trace(const CParse& parser, int clear = 1) {
  auto trace = reinterpret_cast<const char* (*)(int)>(GetProcAddress(parser.ParserModule(), "FixtureTrace"));
  return trace != nullptr ? trace(clear) : "";
}

TEST_F(ReadTest, SentencesEndAtEndMarksBreaksAndTheEndOfInput) {
  struct SCase {
    const char* input;
    std::vector<std::string> sentences;  // each with its end word after '#'
  } cases[] = {
      {"the dog runs . the cat runs", {"the dog runs .#.", "the cat runs#"}},
      {"hello .", {"hello .#."}},
      {"hello", {"hello#"}},
      {"the dog | runs !", {"the dog#", "runs !#!"}},
      // A "$" reading that is not the first does not end the sentence.
      {"the mid cat . dog", {"the mid cat .#.", "dog#"}},
  };
  dic.AddWord("mid", {{"mid", 0, {"n"}}, {"mid", 0, {"$"}}});
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.input);
    CParse parser;
    LoadSource(parser);
    CFakeScanner scanner(CFakeScanner::Words(c.input));
    parser.SetScanner(&scanner);
    std::vector<std::string> read;
    while (parser.ReadSentence() != 0) {
      const CSentenceView s = parser.View();
      read.push_back(Show(s) + "#" + (s.EndWord() >= 0 ? s.Words()[s.EndWord()].text.Text() : ""));
    }
    EXPECT_EQ(read, c.sentences);
    EXPECT_EQ(parser.View().Words().Count(), 0);
    EXPECT_EQ(parser.ReadSentence(), 0);
  }
  EXPECT_EQ(LiveObjects(), 0);
}

// The end of input after a blank comes as an empty word, which is not kept: the
// scanner writes the page's trailing blank itself.
TEST_F(ReadTest, TheEmptyWordAtTheEndOfInputIsNotKept) {
  CParse parser;
  LoadSource(parser, 0);
  std::vector<SScriptWord> script = CFakeScanner::Words("hello world");
  script.back().code = CWordScanner::kBlank;
  CFakeScanner scanner(script);
  parser.SetScanner(&scanner);
  ASSERT_EQ(parser.ReadSentence(), 1);
  EXPECT_EQ(Show(parser.View()), "hello world");
  EXPECT_EQ(parser.View().EndWord(), -1);
  EXPECT_EQ(parser.Reader().PendingBlank(), 0);
  EXPECT_EQ(parser.ReadSentence(), 0);
}

TEST_F(ReadTest, BlanksAndOpenTagsCarryUntilABreak) {
  CParse parser;
  LoadSource(parser);
  std::vector<SScriptWord> script = CFakeScanner::Words("the dog . cat | dog");
  script[1].nextTag = "b";  // <b> opens after "dog"
  script[2].nextTag = "i";  // <i> opens after "."
  CFakeScanner scanner(script);
  parser.SetScanner(&scanner);

  ASSERT_EQ(parser.ReadSentence(), 1);
  EXPECT_EQ(WordAt(parser.View().Words(), 2).attributes.Count(), 1);  // "." under <b>
  EXPECT_EQ(WordAt(parser.View().Words(), 1).attributes.Count(), 0);
  ASSERT_EQ(parser.ReadSentence(), 1);
  const CWord& cat = WordAt(parser.View().Words(), 0);
  EXPECT_EQ(cat.spaceBefore, 1);
  ASSERT_EQ(cat.attributes.Count(), 1);
  EXPECT_STREQ(cat.attributes[cat.attributes.head].tags[0].Text(), "i");
  // The break ended the sentence: nothing carries over it.
  EXPECT_EQ(parser.Reader().PendingBlank(), 0);
  EXPECT_EQ(parser.Reader().PendingAttributes().Count(), 0);
  ASSERT_EQ(parser.ReadSentence(), 1);
  EXPECT_EQ(WordAt(parser.View().Words(), 0).spaceBefore, 0);
  EXPECT_EQ(WordAt(parser.View().Words(), 0).attributes.Count(), 0);
}

TEST_F(ReadTest, UnknownWordsGoToTheModuleAndAreLoggedOnce) {
  CParse parser;
  LoadSource(parser);
  CFakeScanner scanner;
  Trace(parser);
  EXPECT_EQ(ReadOne(parser, scanner, "the qux zzz Paris ."), "the qux zzz Paris .");
  // Only words the dictionary lacks reach the module; the first has no previous result.
  EXPECT_STREQ(Trace(parser), "qux<p>zzz<p>Paris<->");
  const CSentenceView s = parser.View();
  const CWord& qux = WordAt(s.Words(), 1);
  const CWord& zzz = WordAt(s.Words(), 2);
  const CWord& paris = WordAt(s.Words(), 3);
  ASSERT_NE(qux.result, nullptr);
  EXPECT_EQ(qux.createdNew, 1);
  EXPECT_EQ(qux.result->GetTag(), 0);
  EXPECT_EQ(zzz.result, nullptr);
  ASSERT_NE(paris.result, nullptr);
  EXPECT_EQ(paris.result->GetTag(), 1);
  EXPECT_EQ(paris.createdNew, 1);
  // qux and zzz asked to be logged; the tagged Paris is logged by the tag pass.
  EXPECT_EQ(Unknown(parser), (std::vector<std::string>{"qux", "zzz", "Paris"}));
  // Counted: the, qux, Paris (zzz and "." have no reading to count); known: the.
  EXPECT_FLOAT_EQ(s.KnownRatio(), 1.0f / 3.0f);
  EXPECT_EQ(s.LastCounted(), 4);
  EXPECT_EQ(WordAt(s.Words(), 4).position, 5);
}

// A word in capitals among small letters that the dictionary has only under
// other letters, as a noun or verb, is an acronym or a name: the module
// analyses it as a word it does not know.
TEST_F(ReadTest, CapitalsAmongSmallLettersReadAsNames) {
  dic.AddWord("DOG", {{"dog", 0, {"n"}}});   // found under small letters
  dic.AddWord("USA", {{"USA", 0, {"n"}}});   // the dictionary's own spelling
  dic.AddWord("AND", {{"and", 0, {"c"}}});   // a conjunction in capitals
  dic.AddWord("THE", {{"the", 0, {"d"}}});
  struct SCase {
    const char* input;
    const char* analysed;  // the module's trace
    int word;              // the word in capitals
    int createdNew;
  };
  const SCase cases[] = {
      {"the DOG runs .", "DOG<->", 1, 1},
      {"the USA runs .", "", 1, 0},
      {"the dog AND cat .", "", 2, 0},
      {"THE DOG .", "", 1, 0},  // a heading in capitals
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.input);
    CParse parser;
    LoadSource(parser);
    CFakeScanner scanner;
    Trace(parser);
    ReadOne(parser, scanner, c.input);
    EXPECT_STREQ(Trace(parser), c.analysed);
    const CWord& word = WordAt(parser.View().Words(), c.word);
    EXPECT_EQ(word.createdNew, c.createdNew);
    ASSERT_NE(word.result, nullptr);
  }
}

TEST_F(ReadTest, KnownWordRatioAndTheOneTenthRule) {
  struct SCase {
    const char* input;
    float ratio;
    bool parsed;  // at least one tenth of the counted words known
  } cases[] = {
      {"the qux", 0.5f, true},
      {"the qux qux qux qux qux qux qux qux qux", 0.1f, true},
      {"the qux qux qux qux qux qux qux qux qux qux", 1.0f / 11.0f, false},
      {"zzz .", 0.0f, false},
      {"the dog .", 1.0f, true},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.input);
    CParse parser;
    LoadSource(parser, 0);
    CFakeScanner scanner;
    ReadOne(parser, scanner, c.input);
    EXPECT_FLOAT_EQ(parser.View().KnownRatio(), c.ratio);
    EXPECT_EQ(!(parser.View().KnownRatio() < 0.1f), c.parsed);
  }
  EXPECT_EQ(LiveObjects(), 0);
}

TEST_F(ReadTest, SplitWordsBecomeTheirParts) {
  CParse parser;
  LoadSource(parser, 0);
  CFakeScanner scanner;

  // "'s" gets neither entry nor parts and stays, without result.
  Trace(parser);
  EXPECT_EQ(ReadOne(parser, scanner, "John's dog"), "John 's dog");
  EXPECT_STREQ(Trace(parser), "John's<->John<->'s<p>");
  EXPECT_EQ(WordAt(parser.View().Words(), 1).result, nullptr);
  EXPECT_EQ(WordAt(parser.View().Words(), 1).spaceBefore, 0);

  // Three parts: the first takes the word's blank and tags, the others the
  // flags in the parts' data; each part is looked up in turn.
  std::vector<SScriptWord> script = CFakeScanner::Words("x ~ab+cd+ef");
  script[0].nextTag = "b";
  script[1].innerTag = "i";
  scanner.script = script;
  scanner.next = 0;
  dic.lookups.clear();
  ASSERT_EQ(parser.ReadSentence(), 1);
  EXPECT_EQ(Show(parser.View()), "x ab cd ef");
  EXPECT_EQ(dic.lookups, (std::vector<std::string>{"x", "ab+cd+ef", "ab", "cd", "ef"}));
  const CWord& ab = WordAt(parser.View().Words(), 1);
  const CWord& cd = WordAt(parser.View().Words(), 2);
  EXPECT_EQ(ab.spaceBefore, 0);
  EXPECT_EQ(ab.attributes.Count(), 1);
  EXPECT_EQ(cd.spaceBefore, 1);
  EXPECT_EQ(cd.attributes.Count(), 0);
  for (int i = 1; i <= 3; ++i) {
    const CWord& part = WordAt(parser.View().Words(), i);
    EXPECT_EQ(part.hasInner, 1);
    ASSERT_EQ(part.innerAttributes.Count(), 1);
    EXPECT_STREQ(part.innerAttributes[part.innerAttributes.head].tags[0].Text(), "i");
  }

  // A module that splits a word into itself cannot hold the reader.
  EXPECT_EQ(ReadOne(parser, scanner, "loopy ."), "loopy .");
  EXPECT_EQ(WordAt(parser.View().Words(), 0).result, nullptr);
  EXPECT_EQ(LiveObjects() > 0, true);  // the sentence still holds its results
  parser.ClearSentence();
  EXPECT_EQ(LiveObjects(), 0);
}

TEST_F(ReadTest, AnEntryForAFramelessReadingKeepsItsFlags) {
  dic.AddWord("qframe", {{"qframe", 0x4, {}}});
  CParse parser;
  LoadSource(parser);
  CFakeScanner scanner;
  ReadOne(parser, scanner, "qframe .");
  const CWord& word = WordAt(parser.View().Words(), 0);
  ASSERT_NE(word.result, nullptr);
  ASSERT_EQ(word.result->GetCount(), 1);
  EXPECT_EQ(word.result->GetItem(0)->GetFlags(), 0x4);
  EXPECT_EQ(word.result->GetItem(0)->GetFrameCount(), 1);
  EXPECT_EQ(word.createdNew, 0);
  EXPECT_FLOAT_EQ(parser.View().KnownRatio(), 1.0f);
  EXPECT_EQ(Unknown(parser), (std::vector<std::string>{"qframe"}));
}

// A run without end marks is cut into sentences of the longest length; no word
// is lost and nothing but a real break or the end clears the carried blank.
TEST_F(ReadTest, LongRunsAreCutIntoSentences) {
  std::string input;
  for (int i = 0; i < 450; ++i) input += "dog ";
  CParse parser;
  LoadSource(parser, 0);
  CFakeScanner scanner(CFakeScanner::Words(input));
  parser.SetScanner(&scanner);
  std::vector<int> lengths;
  std::vector<int> firstBlank;
  while (parser.ReadSentence() != 0) {
    lengths.push_back(parser.View().Words().Count());
    firstBlank.push_back(WordAt(parser.View().Words(), 0).spaceBefore);
  }
  EXPECT_EQ(lengths, (std::vector<int>{CParse::kMaxSentenceWords, CParse::kMaxSentenceWords, 50}));
  EXPECT_EQ(firstBlank, (std::vector<int>{0, 1, 1}));
}

TEST_F(ReadTest, WithoutAnUnknownListNothingIsLogged) {
  CParse parser;
  LoadSource(parser, 0);
  CFakeScanner scanner;
  ReadOne(parser, scanner, "qux zzz Paris Texas .");
  EXPECT_EQ(parser.UnknownWords(), nullptr);
}

}  // namespace
}  // namespace nvfake

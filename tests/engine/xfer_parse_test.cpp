// Sentences through the whole engine with the test modules and the test
// dictionary: reading, parsing, transfer and generation, written through a
// scripted scanner ("|" marks the end of each sentence).

#include "tests/engine/XferFixture.h"

namespace nvfake {
namespace {

struct SCase {
  const char* in;
  const char* out;
};

TEST_F(XferTest, SentencesAreTranslated) {
  const SCase cases[] = {
      // Words translated, re-inflected, recased; the end word copied.
      {"The dog runs .", "Zo brak kori .|"},
      {"THE DOG RUNS .", "ZO BRAK KORI .|"},
      {"New York sees the house .", "Nuva Yorka vizi za dunta .|"},
      // Number from the subject's noun through the verb phrase to the verb.
      {"The dogs run .", "Zos braks korim .|"},
      // The determiner's gender waits for its phrase's, which its noun sets: at
      // the end of the sentence (the object) as well as at its start.
      {"the dog sees the house .", "zo brak vizi za dunta .|"},
      {"the house sees the dog .", "za dunta vizi zo brak .|"},
      // A literal word in place of a source word, joined with its neighbour.
      {"the dog and the cat run .", "zo brak kazo felko kori .|"},
      {"the dog and the house run .", "zo brak kaza dunta kori .|"},
      // Two sentences, the marks split off by the module.
      {"the dog runs. the cat runs!", "zo brak kori.| zo felko kori!|"},
  };
  for (const SCase& c : cases) EXPECT_EQ(Translate(c.in), c.out) << c.in;
  EXPECT_EQ(LiveObjects(), 0);
}

TEST_F(XferTest, NoSourceWordIsLost) {
  const SCase cases[] = {
      // A translation that the target dictionary lacks is written as text.
      {"the bird runs .", "zo pipex kori .|"},
      // A word class the target lacks keeps the translation, not the English.
      {"the dog runs very .", "zo brak kori takka .|"},
      // A word the dictionary does not know is written as it stood, in the
      // middle of a sentence and as its last word without an end mark.
      {"the dog zzz runs .", "zo brak zzz kori .|"},
      {"the dog runs zzz", "zo brak kori zzz|"},
      // Groups: a quoted sentence translated on its own, a linked word of
      // unknown parts copied.
      {"the dog sees \" the cat \" .", "zo brak vizi \" zo felko \" .|"},
      {"the dog runs well ~- ~known .", "zo brak kori well-known .|"},
      // Too little known to parse: written as read.
      {"xyz abc zzz .", "xyz abc zzz .|"},
  };
  for (const SCase& c : cases) EXPECT_EQ(Translate(c.in), c.out) << c.in;
}

TEST_F(XferTest, TheTargetTreeFollowsTheRules) {
  scanner.script = CFakeScanner::Words("the dog sees the house .");
  ASSERT_TRUE(TransferNext());
  CSentence& t = target.SentenceForTest();
  ASSERT_GE(t.root, 0);
  // The fragment root (no category) keeps its one chain; "VP -> v NP" put the object first
  // and moved the verb back; words stay empty until generation.
  EXPECT_EQ(Tree(t, t.root), "( (S (NP '' '') (VP '' (NP '' ''))))");
  ASSERT_GE(t.endWord, 0);
  EXPECT_STREQ(t.words[t.endWord].text.Text(), ".");
  EXPECT_EQ(t.words[t.endWord].result, nullptr);
  EXPECT_EQ(t.firstCaseClass, source.View().FirstCaseClass());
}

// Sentence after sentence, a group's own sentence among them, each tree's
// categories are those its rules' templates name.
TEST_F(XferTest, TreesOfSentencesInARowKeepTheirCategories) {
  struct SCase {
    const char* in;
    const char* tree;
    const char* group;  // the tree of the group's sentence, if any
  };
  const SCase cases[] = {
      {"the dog sees the house .", "( (S (NP '' '') (VP '' (NP '' ''))))", ""},
      {"the dog sees \" the cat \" .", "( ( ( (S (NP '' '') (VP ''))) ''))", "( (NP '' ''))"},
      {"the bird runs .", "( (S (NP '' '') (VP '')))", ""},
  };
  std::string script;
  for (const SCase& c : cases) script += std::string(c.in) + " ";
  scanner.script = CFakeScanner::Words(script);
  for (const SCase& c : cases) {
    ASSERT_TRUE(TransferNext()) << c.in;
    CSentence& t = target.SentenceForTest();
    EXPECT_EQ(Tree(t, t.root), c.tree) << c.in;
    std::string group;
    for (int w = t.words.head; w >= 0; w = t.words.nodes[w].next)
      if (CSentence* inner = t.words[w].subSentence) group += Tree(*inner, inner->root);
    EXPECT_EQ(group, c.group) << c.in;
    target.GenerateOutput();
  }
}

TEST_F(XferTest, AnUnparsedSentenceIsCopied) {
  scanner.script = CFakeScanner::Words("xyz \" the cat \" zzz .");
  ASSERT_TRUE(TransferNext());
  CSentence& t = target.SentenceForTest();
  EXPECT_EQ(t.root, -1);
  // The group's words are target words, empty until generation.
  EXPECT_EQ(Show(t), "xyz 2[ / \" \"] zzz .");
  for (int w = t.words.head; w >= 0; w = t.words.nodes[w].next) EXPECT_EQ(t.words[w].result, nullptr);
  // The group's own sentence was parsed, so it is transferred on its own.
  const CWord& group = WordAt(t.words, 1);
  ASSERT_NE(group.subSentence, nullptr);
  EXPECT_NE(group.subSentence, WordAt(source.View().Words(), 1).subSentence);
  EXPECT_GE(group.subSentence->root, 0);
  target.GenerateOutput();
  EXPECT_EQ(scanner.written, "xyz \" zo felko \" zzz .|");
}

}  // namespace
}  // namespace nvfake

// The reader against the test dictionary written through the dictionary's code.

#include "tests/engine/fixtures/EngineFixture.h"
#include "tests/engine/fixtures/TestDictionary.h"

namespace nvfake {
namespace {

// Writes the dictionary to disk, opens it again and lets a parser look words up in it, so that a
// fault in writing, opening or reading shows up as a wrong word.
TEST(TestDictionary, ReadsSentencesWithRealLookups) {
  nvtest::TempDir folders;
  ASSERT_EQ(WriteTestDictionary(folders.str() + "/system/", folders.str() + "/user/"), S_OK);
  IDic* dic = OpenTestDictionary();
  ASSERT_NE(dic, nullptr);
  CParse::SetModuleFolder(NOLVEX_TEST_MODULE_DIR);
  CParse::SetUserFolder((folders.str() + "/user/").c_str());
  {
    // The parser gets its own scope so that it is destroyed before the dictionary it looks words
    // up in is closed and released.
    CParse parser;
    ASSERT_EQ(parser.LoadLanguageModules(dic, kSource, 0, 1), S_OK);
    CFakeScanner scanner(CFakeScanner::Words("The dog runs . New York and the cats !"));
    parser.SetScanner(&scanner);

    ASSERT_EQ(parser.ReadSentence(), 1);
    const CSentenceView s = parser.View();
    EXPECT_EQ(Show(s), "The dog runs .");
    ASSERT_GE(s.EndWord(), 0);
    EXPECT_STREQ(s.Words()[s.EndWord()].text.Text(), ".");
    EXPECT_FLOAT_EQ(s.KnownRatio(), 1.0f);
    // Words count from 0 here, so 2 is "runs"; its entry has the key "run", which shows that an
    // inflected form finds its base word.
    const CWord& runs = WordAt(s.Words(), 2);
    ASSERT_NE(runs.result, nullptr);
    EXPECT_STREQ(runs.result->GetItem(0)->GetKey().Text(), "run");

    ASSERT_EQ(parser.ReadSentence(), 1);
    EXPECT_EQ(Show(s), "New York and the cats !");
    // Six pieces of text make five words, because "New York" is one dictionary entry.
    EXPECT_EQ(s.Words().Count(), 5);
    const CWord& city = WordAt(s.Words(), 0);
    ASSERT_NE(city.result, nullptr);
    EXPECT_STREQ(city.result->GetItem(0)->GetKey().Text(), "New York");
    EXPECT_EQ(parser.ReadSentence(), 0);
    parser.ClearSentence();
  }
  dic->Close();
  dic->Release();
  CParse::SetUserFolder("");
}

}  // namespace
}  // namespace nvfake

// Loading language modules by language code, the checks of their tables, and
// what a parser without usable modules does with a page.

#include <cstring>
#include <set>
#include <utility>

#include "engine/TranslatePage.h"
#include "platform/module.h"
#include "tests/engine/fixtures/EngineFixture.h"

namespace nvfake {
namespace {

// Looks at raw bytes, padding included, so a record passes only if its whole storage is zero. A
// size of 0 gives true.
bool IsZero(const void* record, std::size_t size) {
  const unsigned char* bytes = static_cast<const unsigned char*>(record);
  for (std::size_t i = 0; i < size; ++i)
    if (bytes[i] != 0) return false;
  return true;
}

// Null handles alone would not do: a callback or table pointer left in a record would point into a
// module that is gone. The unknown-word list is not looked at, as a failed load keeps it.
void ExpectNoModules(const CParse& parser) {
  EXPECT_EQ(parser.ParserModule(), nullptr);
  EXPECT_EQ(parser.TransferModule(), nullptr);
  EXPECT_TRUE(IsZero(&parser.ParserTables(), sizeof(parser.ParserTables())));
  EXPECT_TRUE(IsZero(&parser.TransferTables(), sizeof(parser.TransferTables())));
}

TEST(ModuleNames, LowerThenUpperHexDigits) {
  // Codes are padded to two digits. The first code of a name is written in lower case and the
  // second in upper, so 0x1A with 0x2B gives T1a2B.
  EXPECT_STREQ(CParse::ParserModuleName(0x09).Text(), "P09.DLL");
  EXPECT_STREQ(CParse::ParserModuleName(0x16).Text(), "P16.DLL");
  EXPECT_STREQ(CParse::ParserModuleName(0x1A).Text(), "P1a.DLL");
  EXPECT_STREQ(CParse::TransferModuleName(0x09, 0x16).Text(), "T0916.DLL");
  EXPECT_STREQ(CParse::TransferModuleName(0x1A, 0x2B).Text(), "T1a2B.DLL");
}

using LoadTest = EngineTest;

TEST_F(LoadTest, SourceAndTargetModulesFillTheirRecords) {
  CParse source;
  CParse target;
  // With 0 as the other language no transfer module is loaded. The last argument, 1, asks for an
  // unknown-word list, while the target parser passes 0 and has none.
  ASSERT_EQ(source.LoadLanguageModules(&dic, kSource, 0, 1), S_OK);
  ASSERT_EQ(target.LoadLanguageModules(&dic, kTarget, kSource, 0), S_OK);

  EXPECT_NE(source.ParserModule(), nullptr);
  EXPECT_EQ(source.TransferModule(), nullptr);
  const SParserTables& t = source.ParserTables();
  EXPECT_EQ(t.ruleCount, 8);
  EXPECT_EQ(t.symbolCount, 9);
  EXPECT_EQ(t.actionCount, 8);
  EXPECT_STREQ(t.symbolNames[0], "$");
  EXPECT_STREQ(t.symbolNames[8], "/the");
  // The callbacks have different types, so each is cast to a plain pointer to let one loop check
  // them.
  for (auto callback : {reinterpret_cast<const void*>(t.AnalyseWord), reinterpret_cast<const void*>(t.WordProperties),
                        reinterpret_cast<const void*>(t.InflectionCode), reinterpret_cast<const void*>(t.JoinWords),
                        reinterpret_cast<const void*>(t.NewWordEntry), reinterpret_cast<const void*>(t.WordPredicate),
                        reinterpret_cast<const void*>(t.FinishWordForm)})
    EXPECT_NE(callback, nullptr);
  EXPECT_NE(source.UnknownWords(), nullptr);
  EXPECT_EQ(source.Dictionary(), &dic);
  EXPECT_EQ(source.OtherLanguage(), 0);

  EXPECT_EQ(target.ParserTables().ruleCount, 7);
  // The transfer rules have to match the source grammar's rules in number.
  // FailuresLeaveNothingBehind has a transfer module with too few of them refused.
  EXPECT_EQ(target.TransferTables().ruleCount, source.ParserTables().ruleCount);
  EXPECT_NE(target.TransferTables().transferRules, nullptr);
  EXPECT_EQ(target.UnknownWords(), nullptr);
  EXPECT_EQ(target.OtherLanguage(), kSource);
}

TEST_F(LoadTest, ReloadingReplacesTheModules) {
  CParse parser;
  ASSERT_EQ(parser.LoadLanguageModules(&dic, kTarget, kSource, 0), S_OK);
  HMODULE first = parser.TransferModule();
  // Must not be null, or the comparison at the end would hold for a parser that never had a
  // transfer module.
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(parser.LoadLanguageModules(&dic, kSource, 0, 0), S_OK);
  EXPECT_EQ(parser.ParserTables().ruleCount, 8);
  // The transfer module of the earlier pair stays until the next pair asks for one.
  EXPECT_EQ(parser.TransferModule(), first);
}

// Every failure is a failure code, and leaves no module, table or callback behind;
// the unknown-word list stays as it was.
TEST_F(LoadTest, FailuresLeaveNothingBehind) {
  // A row with other set to 0 loads a parser module alone. With another language given, the
  // transfer module and that language's own parser module are needed too, so the last two rows
  // fail although kTarget itself loads. The codes are the Windows errors 126 (module not found),
  // 127 (procedure not found) and 193 (bad image format) as HRESULTs. The casts are needed because
  // the literals exceed a signed 32-bit value.
  struct SCase {
    WORD language, other;
    HRESULT expected;
    const char* what;
  } cases[] = {
      {0x11, 0, static_cast<HRESULT>(0x8007007E), "missing parser module"},
      {0x3C, 0, static_cast<HRESULT>(0x8007007F), "no GetParserTables export"},
      {0x4D, 0, static_cast<HRESULT>(0x800700C1), "action count differs from the rule count"},
      {0x5E, 0, static_cast<HRESULT>(0x800700C1), "a shift to a state out of range"},
      {0x6F, kSource, static_cast<HRESULT>(0x800700C1), "transfer module with too few rules"},
      {0x7A, kSource, static_cast<HRESULT>(0x8007007E), "missing transfer module"},
      {kTarget, 0x3C, static_cast<HRESULT>(0x8007007F), "source module without export"},
      {kTarget, 0x11, static_cast<HRESULT>(0x8007007E), "missing source module"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    CParse parser;
    // Starts from a full load with a word in the list, so the checks below show that the failing
    // call cleared the modules and not that they were never there.
    ASSERT_EQ(parser.LoadLanguageModules(&dic, kTarget, kSource, 1), S_OK);
    parser.LogUnknownWord("kept");
    HRESULT hr = parser.LoadLanguageModules(&dic, c.language, c.other, 0);
    EXPECT_EQ(hr, c.expected);
    EXPECT_TRUE(FAILED(hr));
    ExpectNoModules(parser);
    ASSERT_NE(parser.UnknownWords(), nullptr);
    // The failing call passes 0 for the list, which neither drops the existing one nor empties it.
    EXPECT_EQ(parser.UnknownWords()->Count(), 1);
  }
}

TEST_F(LoadTest, NoFolderIsAFailure) {
  // The subfolder is not created here, so the load has no place to find a module.
  CParse::SetModuleFolder((user.str() + "/none").c_str());
  CParse parser;
  HRESULT hr = parser.LoadLanguageModules(&dic, kSource, 0, 0);
  EXPECT_TRUE(FAILED(hr));
  ExpectNoModules(parser);
}

TEST_F(LoadTest, InstalledPairsComeFromTheTransferModules) {
  // A set, because the order in which the pairs are reported is not part of the test.
  std::set<std::pair<int, int>> pairs;
  HANDLE iterator = nullptr;
  BYTE source = 0, target = 0;
  HRESULT hr;
  // The handle starts as null and carries the position between calls. Each S_OK delivers one pair.
  // S_FALSE ends the walk and sets the handle back to null, which lets the second walk below reuse
  // it.
  while ((hr = CParse::EnumLanguagePairs(NOLVEX_TEST_MODULE_DIR, &iterator, &source, &target)) == S_OK)
    pairs.insert({source, target});
  EXPECT_EQ(hr, S_FALSE);
  EXPECT_EQ(iterator, nullptr);
  EXPECT_EQ(pairs, (std::set<std::pair<int, int>>{{0x1A, 0x2B}, {0x1A, 0x6F}}));

  // Names are matched without regard to case; other names are skipped.
  for (const char* name : {"t0916.dll", "T1a2BX.DLL", "Tzz16.DLL", "T0a0C.DLL", "P0916.DLL"})
    nvtest::WriteFile(user.path() / name, "");
  pairs.clear();
  while (CParse::EnumLanguagePairs(user.str().c_str(), &iterator, &source, &target) == S_OK)
    pairs.insert({source, target});
  // t0916.dll and T0a0C.DLL count. The others fall out for an extra letter before the dot, digits
  // that are not hexadecimal, and the P of a parser module.
  EXPECT_EQ(pairs, (std::set<std::pair<int, int>>{{0x09, 0x16}, {0x0A, 0x0C}}));

  nvtest::TempDir empty;
  iterator = nullptr;
  // A folder without a single pair fails on the first call, unlike the S_FALSE that follows the
  // last pair of a folder that has some.
  hr = CParse::EnumLanguagePairs(empty.str().c_str(), &iterator, &source, &target);
  EXPECT_TRUE(FAILED(hr));
  EXPECT_EQ(iterator, nullptr);
}

// A parser whose modules failed to load passes the page through untranslated.
TEST_F(LoadTest, WithoutModulesWordsPassThrough) {
  CParse source;
  CParse target;
  ASSERT_EQ(source.LoadLanguageModules(&dic, kSource, 0, 1), S_OK);
  // The same parser loaded well just before, so this also covers a page read after its modules
  // were taken away.
  ASSERT_TRUE(FAILED(source.LoadLanguageModules(&dic, 0x11, 0, 1)));
  ASSERT_TRUE(FAILED(target.LoadLanguageModules(&dic, 0x7A, kSource, 0)));
  CFakeScanner scanner(CFakeScanner::Words("Hello zzz well ~- ~known ( qux ) . the dog"));
  EXPECT_EQ(TranslatePage(source, target, scanner), 2);
  // The tilde marks a word with no space before it, so the three parts of well-known come out
  // joined. The bar follows each of the two sentences: one ends at the full stop, the other with
  // the input.
  EXPECT_EQ(scanner.written, "Hello zzz well-known ( qux ) .| the dog|");
  EXPECT_EQ(LiveObjects(), 0);
}

// With the test modules loaded, the interim copy writes every word as read too.
TEST_F(LoadTest, LoadedModulesWriteEveryWord) {
  CParse source;
  CParse target;
  ASSERT_EQ(source.LoadLanguageModules(&dic, kSource, 0, 1), S_OK);
  ASSERT_EQ(target.LoadLanguageModules(&dic, kTarget, kSource, 0), S_OK);
  CFakeScanner scanner(CFakeScanner::Words("The dog runs well ~- ~known . \" a b \" John's cat !"));
  TranslatePage(source, target, scanner);
  // Comes before the count of live objects, which is taken once the target parser's run has been
  // reset.
  target.ResetRun();
  EXPECT_EQ(scanner.written, "The dog runs well-known .| \" a b \" John's cat !|");
  EXPECT_EQ(LiveObjects(), 0);
}

}  // namespace
}  // namespace nvfake

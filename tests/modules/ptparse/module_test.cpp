// The built module P16.DLL as the engine loads it: its one export and the record
// it fills.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "modules/ptparse/PortugueseModule.h"
#include "modules/ptparse/PortugueseTables.h"
#include "platform/module.h"
#include "platform/testhooks.h"
#include "tests/modules/ptparse/Fakes.h"
#include "tests/support/TestEnv.h"

namespace {

// Loads the built library afresh for each test, finds its exported function by name and has it
// fill a record, whose counts, tables and callbacks the tests then examine. Some checks compare
// the record with the same code and tables linked into the test program. The callbacks live in the
// library, so it must stay loaded until the test body has ended, and TearDown frees it only then.
// A fatal failure in SetUp skips the body but still runs TearDown, which is why the handle is
// tested there.
class PortugueseModuleFile : public testing::Test {
 protected:
  void SetUp() override {
    std::string path = (nvtest::BinDir() / "P16.DLL").string();
    module = LoadLibraryA(path.c_str());
    ASSERT_NE(module, nullptr) << path << ": error " << GetLastError();
    auto get = reinterpret_cast<GetParserTablesFunc>(GetProcAddress(module, GET_PARSER_TABLES));
    ASSERT_NE(get, nullptr);
    // Clearing first makes a field the module leaves unset show up as zero or null in the checks.
    std::memset(&tables, 0, sizeof tables);
    EXPECT_EQ(get(&tables), &tables);
  }
  void TearDown() override {
    if (module != nullptr) FreeLibrary(module);
  }

  // Gives the symbol's number, which is also its column in the action table, or -1 if the grammar
  // has no such name.
  int Symbol(const char* name) const {
    for (int i = 0; i < tables.symbolCount; ++i)
      if (std::strcmp(tables.symbolNames[i], name) == 0) return i;
    return -1;
  }

  HMODULE module = nullptr;
  SParserTables tables;
};

TEST_F(PortugueseModuleFile, ExportsOnlyGetParserTables) {
  EXPECT_EQ(GetProcAddress(module, GET_TRANSLATOR_TABLES), nullptr);
  // These are C++ mangled names of internal functions, parameters included. If a signature
  // changes, its name here must change too, because a name that no longer exists also gives null.
  EXPECT_EQ(GetProcAddress(module, "_ZN7ptparse9JoinWordsEP4CStrS1_S1_S1_"), nullptr);
  EXPECT_EQ(GetProcAddress(module, "_ZN7ptparse16FillParserTablesER13SParserTables"), nullptr);
  EXPECT_EQ(GetProcAddress(module, "_ZN14ptparse_tables10FillTablesER13SParserTables"), nullptr);
}

TEST_F(PortugueseModuleFile, FillsTheWholeRecord) {
  EXPECT_EQ(tables.ruleCount, 16);
  EXPECT_EQ(tables.symbolCount, 14);
  EXPECT_EQ(tables.stateCount, 25);
  EXPECT_EQ(tables.actionCount, 16);
  ASSERT_NE(tables.symbolNames, nullptr);
  ASSERT_NE(tables.rules, nullptr);
  ASSERT_NE(tables.ruleWeights, nullptr);
  ASSERT_NE(tables.stateOpenness, nullptr);
  ASSERT_NE(tables.actions, nullptr);
  ASSERT_NE(tables.conflicts, nullptr);
  ASSERT_NE(tables.ruleActions, nullptr);
  for (int i = 0; i < tables.actionCount; ++i) EXPECT_NE(tables.ruleActions[i], nullptr) << i;
  EXPECT_NE(tables.AnalyseWord, nullptr);
  EXPECT_NE(tables.WordProperties, nullptr);
  EXPECT_NE(tables.InflectionCode, nullptr);
  EXPECT_NE(tables.JoinWords, nullptr);
  EXPECT_NE(tables.NewWordEntry, nullptr);
  EXPECT_NE(tables.WordPredicate, nullptr);
  EXPECT_NE(tables.FinishWordForm, nullptr);

  // The accept-only productions share one action; the others have their own.
  for (int p : {1, 3, 12, 14, 15}) EXPECT_EQ(tables.ruleActions[p], tables.ruleActions[0]) << p;
  for (int p : {2, 4, 5, 6, 7, 8, 9, 10, 11, 13})
    EXPECT_NE(tables.ruleActions[p], tables.ruleActions[0]) << p;
}

TEST_F(PortugueseModuleFile, HoldsThePortugueseGrammar) {
  // The order is part of the check, since rules and action cells refer to symbols by their
  // position here.
  const char* const names[] = {"$", "S", "NP", "VP", "PP", "n", "a", "at", "pn", "/de", "u", "/e", "v", "p"};
  for (int i = 0; i < 14; ++i) EXPECT_STREQ(tables.symbolNames[i], names[i]) << i;
  EXPECT_EQ(Symbol("/of"), -1);

  // NP -> NP /de NP and VP -> v NP: {n, lhs, right-hand side}.
  const short* de = tables.rules[10];
  // The leading count includes the left-hand side: NP plus three symbols on the right gives 4, and
  // VP plus two gives 3.
  EXPECT_EQ(de[0], 4);
  EXPECT_EQ(de[1], Symbol("NP"));
  EXPECT_EQ(de[2], Symbol("NP"));
  EXPECT_EQ(de[3], Symbol("/de"));
  EXPECT_EQ(de[4], Symbol("NP"));
  const short* verb = tables.rules[14];
  EXPECT_EQ(verb[0], 3);
  EXPECT_EQ(verb[1], Symbol("VP"));
  EXPECT_EQ(verb[2], Symbol("v"));
  EXPECT_EQ(verb[3], Symbol("NP"));
  for (int i = 0; i < tables.ruleCount; ++i) EXPECT_EQ(tables.ruleWeights[i], 0.0f) << i;

  // The same arrays the build derived from the grammar.
  for (int i = 0; i < tables.stateCount * tables.symbolCount; ++i)
    ASSERT_EQ(tables.actions[i], ptparse_tables::actions[i]) << "cell " << i;
  // The number of conflict entries is taken from the linked tables, while the loops around it use
  // the record's own counts.
  for (int i = 0; i < ptparse_tables::conflictCount; ++i)
    ASSERT_EQ(tables.conflicts[i], ptparse_tables::conflicts[i]) << "conflict " << i;
  for (int i = 0; i < tables.stateCount; ++i)
    EXPECT_EQ(tables.stateOpenness[i], ptparse_tables::stateOpenness[i]) << "state " << i;

  EXPECT_EQ(tables.actions[1 * 14 + Symbol("$")], MakeAction(ACTION_ACCEPT, 0));
  // Cells lie row by row, one row of 14 symbols per state: state 5 and "a", symbol 6, give cell
  // 76. This cell holds several actions, so its argument is an offset into conflicts, where the
  // run lists a reduce and a shift and ends with ACTION_ERROR_CELL.
  DWORD cell = tables.actions[5 * 14 + Symbol("a")];
  ASSERT_EQ(ActionKind(cell), ACTION_SEVERAL);
  const DWORD* run = tables.conflicts + ActionArgument(cell);
  EXPECT_EQ(run[0], MakeAction(ACTION_REDUCE, 4));
  EXPECT_EQ(run[1], MakeAction(ACTION_SHIFT, 16));
  EXPECT_EQ(run[2], ACTION_ERROR_CELL);
}

TEST_F(PortugueseModuleFile, SameRecordAsTheLinkedCode) {
  SParserTables linked;
  std::memset(&linked, 0, sizeof linked);
  // Only counts are compared with the linked record, because the library and the test program each
  // have their own copy of the code at different addresses.
  ptparse::FillParserTables(linked);
  EXPECT_EQ(linked.ruleCount, tables.ruleCount);
  EXPECT_EQ(linked.symbolCount, tables.symbolCount);
  EXPECT_EQ(linked.stateCount, tables.stateCount);
  EXPECT_EQ(linked.actionCount, tables.actionCount);
}

// Texts made inside the module are freed here: one task allocator for both.
TEST_F(PortugueseModuleFile, CallbacksWorkAcrossTheModuleBoundary) {
  // The contraction goes into the first text and the second is emptied, so both strings are
  // changed by the module and later destroyed by the test.
  CStr c1("p"), t1("de"), c2("at"), t2("aquilo");
  tables.JoinWords(&c1, &t1, &c2, &t2);
  EXPECT_EQ(t1, "daquilo");
  EXPECT_EQ(t2, "");

  CStr meta("v"), key, value;
  CProperties f = pttest::Features("time=participio agent=3PP agent_gender=feminine A_r=y");
  tables.InflectionCode(&meta, &f, &key, &value);
  EXPECT_EQ(key, "13");
  EXPECT_EQ(value, "04");

  CStr form("lembradas");
  tables.FinishWordForm(&form, &meta, &f);
  EXPECT_EQ(form, "lembradas");  // a participle takes no reflexive pronoun

  CStr noun("n");
  CProperties leaf = pttest::Features("I_f=04 A_t=03");
  // The callback keeps the features it is given and appends to them: form code 04 yields feminine
  // plural, and A_t=03 returns as type=03.
  tables.WordProperties(&noun, &leaf);
  EXPECT_EQ(pttest::Format(leaf), "I_f=04 A_t=03 A_g=f A_n=p gender=feminine number=plural type=03");

  pttest::FakeDic dic;
  // The capital is dropped when the contraction is split, and no dictionary entry is set: the
  // result is the two parts alone.
  CStr word("Nisso");
  CStrs parts;
  IFrameSet* entry = nullptr;
  int tag = -1, log = -1;
  tables.AnalyseWord(0x16, &dic, &word, nullptr, &entry, &parts, &tag, &log);
  ASSERT_EQ(parts.Count(), 2);
  EXPECT_EQ(parts[0], "em");
  EXPECT_EQ(parts[1], "isso");
  EXPECT_EQ(entry, nullptr);

  EXPECT_EQ(tables.WordPredicate(CStr("x")), 0);
}

// A text the module cannot allocate reaches the engine as the foundation's
// exception, and the texts stay as they were.
TEST_F(PortugueseModuleFile, AllocationFailureReachesTheCallerWithTextsKept) {
  struct Case {
    const char *category1, *text1, *category2, *text2;
  };
  const Case cases[] = {
      {"p", "de", "at", "aquilo"},
      {"pn", "isto", "at", "as"},
      {"v", "quero", "pn", "isto"},
      {"v", "d\xE1", "pn", "mim"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text1) + " + " + c.text2);
    CStr c1(c.category1), t1(c.text1), c2(c.category2), t2(c.text2);
    // Armed only after the four texts exist, so that the allocation that fails is one made inside
    // JoinWords.
    nvhooks::Set(nvhooks::FailNext{nvhooks::kTaskAllocation, 1});
    EXPECT_THROW(tables.JoinWords(&c1, &t1, &c2, &t2), CStr::eOutOfMemory);
    // Disarmed before anything else allocates, so a failure that was not used up cannot hit the
    // comparisons or the next case.
    nvhooks::Set(nvhooks::FailNext{nvhooks::kTaskAllocation, 0});
    EXPECT_EQ(t1, c.text1);
    EXPECT_EQ(t2, c.text2);
  }
}

}  // namespace

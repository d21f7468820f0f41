// The installed module P09.DLL as the engine loads it: one export that fills a
// consistent record, and callbacks and actions that work across the boundary.

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "include/Strs.h"
#include "modules/enparse/EnglishTables.h"
#include "platform/module.h"
#include "tests/modules/enparse/Fakes.h"
#include "tests/support/TestEnv.h"

namespace {

using namespace enparse_test;

class EnglishModuleFile : public testing::Test {
 protected:
  void SetUp() override {
    std::string path = (nvtest::BinDir() / "P09.DLL").string();
    module = LoadLibraryA(path.c_str());
    ASSERT_NE(module, nullptr) << path << " error " << GetLastError();
    auto get = reinterpret_cast<GetParserTablesFunc>(GetProcAddress(module, GET_PARSER_TABLES));
    ASSERT_NE(get, nullptr);
    std::memset(&tables, 0, sizeof tables);
    ASSERT_EQ(get(&tables), &tables);
  }
  void TearDown() override {
    if (module != nullptr) FreeLibrary(module);
  }

  HMODULE module = nullptr;
  SParserTables tables;
};

TEST_F(EnglishModuleFile, ExportsOnlyGetParserTables) {
  // The module's own functions and its copy of the foundation library stay private.
  for (const char* name : {"AnalyseWord", "_ZN7enparse4S_NPEP6IParseP11CPropertiesP7TVectorIP10SStackNodeEPf",
                           "_ZN14enparse_tables10FillTablesER13SParserTables", "_ZNK4CStr7CompareEPKc"}) {
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(module, name), nullptr) << name;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND)) << name;
  }
}

TEST_F(EnglishModuleFile, FillsAConsistentRecord) {
  const SParserTables& t = tables;
  ASSERT_EQ(t.ruleCount, 76);
  ASSERT_EQ(t.symbolCount, 24);
  ASSERT_EQ(t.stateCount, 139);
  ASSERT_EQ(t.actionCount, 76);
  ASSERT_NE(t.symbolNames, nullptr);
  ASSERT_NE(t.rules, nullptr);
  ASSERT_NE(t.ruleWeights, nullptr);
  ASSERT_NE(t.stateOpenness, nullptr);
  ASSERT_NE(t.actions, nullptr);
  ASSERT_NE(t.conflicts, nullptr);
  ASSERT_NE(t.ruleActions, nullptr);
  EXPECT_NE(t.AnalyseWord, nullptr);
  EXPECT_NE(t.WordProperties, nullptr);
  EXPECT_NE(t.InflectionCode, nullptr);
  EXPECT_NE(t.JoinWords, nullptr);
  EXPECT_NE(t.NewWordEntry, nullptr);
  EXPECT_NE(t.WordPredicate, nullptr);
  EXPECT_NE(t.FinishWordForm, nullptr);

  EXPECT_STREQ(t.symbolNames[0], "$");
  EXPECT_STREQ(t.symbolNames[1], "S");
  EXPECT_STREQ(t.symbolNames[16], "/of");
  EXPECT_STREQ(t.symbolNames[23], "/o'clock");
  const short s12[] = {5, 1, 9, 10, 2, 1};  // S -> pn x NP S
  EXPECT_EQ(std::memcmp(t.rules[12], s12, sizeof s12), 0);
  EXPECT_EQ(t.ruleWeights[57], 1.01f);
  EXPECT_EQ(t.ruleWeights[0], 0.25f);
  EXPECT_EQ(t.actions[0 * 24 + 11], MakeAction(ACTION_SHIFT, 9));  // (0, "n")
  EXPECT_EQ(t.actions[0 * 24 + 1], MakeAction(ACTION_GOTO, 1));    // (0, "S")
  EXPECT_EQ(t.actions[1 * 24 + 0], MakeAction(ACTION_ACCEPT, 0));  // (1, "$")

  // Every production has a left-hand nonterminal and symbols in range, and an action.
  std::set<RuleAction> distinct;
  for (int p = 0; p < t.ruleCount; ++p) {
    SCOPED_TRACE(p);
    const short* rule = t.rules[p];
    ASSERT_GE(rule[0], 2);
    for (int i = 1; i < rule[0] + 1; ++i) {
      EXPECT_GE(rule[i], 0);
      EXPECT_LT(rule[i], t.symbolCount);
    }
    EXPECT_GT(t.ruleWeights[p], 0.0f);
    ASSERT_NE(t.ruleActions[p], nullptr);
    distinct.insert(t.ruleActions[p]);
  }
  EXPECT_EQ(t.ruleActions[69], t.ruleActions[70]);  // DT -> HR DT and DT -> DT HR share one
  EXPECT_LE(distinct.size(), 75u);

  // Every cell names a state, a production or a run that exists; runs hold only
  // shifts and reductions and end with an error cell.
  const int conflictCount = enparse_tables::conflictCount;
  auto checkSimple = [&](DWORD cell) {
    int arg = ActionArgument(cell);
    switch (ActionKind(cell)) {
      case ACTION_SHIFT:
      case ACTION_GOTO:
        EXPECT_TRUE(arg >= 0 && arg < t.stateCount) << std::hex << cell;
        break;
      case ACTION_REDUCE:
        EXPECT_TRUE(arg >= 0 && arg < t.ruleCount) << std::hex << cell;
        break;
      case ACTION_ACCEPT:
      case ACTION_ERROR:
        break;
      default:
        ADD_FAILURE() << "cell " << std::hex << cell;
    }
  };
  int accepts = 0;
  for (int s = 0; s < t.stateCount; ++s) {
    EXPECT_GE(t.stateOpenness[s], 0.0f);
    EXPECT_LE(t.stateOpenness[s], 1.0f);
    for (int y = 0; y < t.symbolCount; ++y) {
      DWORD cell = t.actions[s * t.symbolCount + y];
      if (ActionKind(cell) == ACTION_ACCEPT) ++accepts;
      if (ActionKind(cell) != ACTION_SEVERAL) {
        checkSimple(cell);
        continue;
      }
      int run = ActionArgument(cell);
      ASSERT_TRUE(run >= 0 && run < conflictCount);
      int i = run;
      for (; i < conflictCount && t.conflicts[i] != ACTION_ERROR_CELL; ++i) {
        DWORD alt = t.conflicts[i];
        EXPECT_TRUE(ActionKind(alt) == ACTION_SHIFT || ActionKind(alt) == ACTION_REDUCE);
        checkSimple(alt);
      }
      EXPECT_LT(i, conflictCount) << "run at " << run << " does not end";
      EXPECT_GE(i - run, 2);
    }
  }
  EXPECT_EQ(accepts, 1);
}

// The module's callbacks and actions work on the caller's texts and lists: every
// block comes from the one task allocator of the process.
TEST_F(EnglishModuleFile, CallbacksAcrossTheBoundary) {
  FakeDic dic;
  CStr word("can't");
  CStrs parts;
  IFrameSet* entry = nullptr;
  int tag = -1, log = -1;
  tables.AnalyseWord(0x09, &dic, &word, nullptr, &entry, &parts, &tag, &log);
  ASSERT_EQ(parts.Count(), 2);
  EXPECT_TRUE(parts[0] == "ca");
  EXPECT_TRUE(parts[1] == "not");
  EXPECT_EQ(parts.GetLow(1), 2);
  EXPECT_EQ(parts.GetHigh(1), 1);
  EXPECT_EQ(entry, nullptr);

  CStr smith("Smith");
  CStrs none;
  tables.AnalyseWord(0x09, &dic, &smith, nullptr, &entry, &none, &tag, &log);
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->GetKey() == "Smith");
  EXPECT_EQ(tag, 1);
  entry->Release();
  EXPECT_EQ(dic.live, 0);

  CStr meta("v");
  CProperties f;
  f.Set("I_pt", "03", 1);
  tables.WordProperties(&meta, &f);
  EXPECT_TRUE(f.Get("time") == "past_tense");
  EXPECT_TRUE(f.Get("agent") == "3PS");

  // S -> NP through the module's own action.
  FakeParse parse;
  SStackNode np;
  SVertex v;
  v.features.Set("first", "n", 1);
  v.features.Set("person", "3PP", 1);
  np.vertices.Insert(0, v);
  TVector<SStackNode*> children;
  children.Insert(0, &np);
  CProperties made;
  float weight = tables.ruleWeights[0];
  EXPECT_EQ(tables.ruleActions[0](&parse, &made, &children, &weight), 1);
  EXPECT_TRUE(made.Get("agent") == "3PP");
  EXPECT_TRUE(made.Get("case") == "NP");
}

}  // namespace

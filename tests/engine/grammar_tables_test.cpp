// The English and Portuguese parse tables as the build derived them: their shape,
// named cells, the layout of the conflict runs and the openness values.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "modules/enparse/EnglishTables.h"
#include "modules/ptparse/PortugueseTables.h"

namespace {

struct TableView {
  const char* name;
  int ruleCount, symbolCount, stateCount, conflictCount;
  const char* const* symbolNames;
  const short* const* rules;
  const float* ruleWeights;
  const float* stateOpenness;
  const std::uint32_t* actions;
  const std::uint32_t* conflicts;

  int Symbol(const char* text) const {
    for (int i = 0; i < symbolCount; ++i)
      if (std::strcmp(symbolNames[i], text) == 0) return i;
    return -1;
  }
  std::uint32_t At(int state, const char* symbol) const {
    int column = Symbol(symbol);
    EXPECT_GE(column, 0) << symbol;
    return actions[state * symbolCount + column];
  }
  // The actions of a cell: the cell itself, or its run without the end cell.
  std::vector<std::uint32_t> Actions(int state, const char* symbol) const {
    std::uint32_t cell = At(state, symbol);
    if ((cell & 0xFF) != 4) return {cell};
    std::vector<std::uint32_t> run;
    for (int i = static_cast<std::int16_t>(cell >> 16); conflicts[i] != 0xFFu; ++i)
      run.push_back(conflicts[i]);
    return run;
  }
};

#define VIEW(ns, label)                                                               \
  TableView {                                                                         \
    label, ns::ruleCount, ns::symbolCount, ns::stateCount, ns::conflictCount,         \
        ns::symbolNames, ns::rules, ns::ruleWeights, ns::stateOpenness, ns::actions, \
        ns::conflicts                                                                 \
  }
const TableView kEnglish = VIEW(enparse_tables, "English");
const TableView kPortuguese = VIEW(ptparse_tables, "Portuguese");

constexpr std::uint32_t Shift(int state) { return static_cast<std::uint32_t>(state) << 16 | 1; }
constexpr std::uint32_t Reduce(int rule) { return static_cast<std::uint32_t>(rule) << 16 | 2; }
constexpr std::uint32_t Goto(int state) { return static_cast<std::uint32_t>(state) << 16 | 3; }
constexpr std::uint32_t kAccept = 0;
constexpr std::uint32_t kError = 0xFF;

struct Stats {
  int accept = 0, shift = 0, reduce = 0, gotos = 0, several = 0, error = 0;
  std::map<int, int> runsByLength;
  int shiftsInRuns = 0, reducesInRuns = 0, acceptsInRuns = 0;
};

Stats Count(const TableView& t) {
  Stats s;
  for (int i = 0; i < t.stateCount * t.symbolCount; ++i) {
    std::uint32_t cell = t.actions[i];
    switch (cell & 0xFF) {
      case 0: ++s.accept; break;
      case 1: ++s.shift; break;
      case 2: ++s.reduce; break;
      case 3: ++s.gotos; break;
      case 4: ++s.several; break;
      case 0xFF: ++s.error; break;
      default: ADD_FAILURE() << "cell " << i << " has kind " << (cell & 0xFF);
    }
  }
  int length = 0;
  for (int i = 0; i < t.conflictCount; ++i) {
    switch (t.conflicts[i] & 0xFF) {
      case 0: ++s.acceptsInRuns; ++length; break;
      case 1: ++s.shiftsInRuns; ++length; break;
      case 2: ++s.reducesInRuns; ++length; break;
      case 0xFF: ++s.runsByLength[length]; length = 0; break;
      default: ADD_FAILURE() << "run cell " << i << " has kind " << (t.conflicts[i] & 0xFF);
    }
  }
  EXPECT_EQ(length, 0) << "the last run has no end cell";
  return s;
}

struct Expected {
  const TableView* table;
  int rules, symbols, states, cells, accept, shift, reduce, gotos, several, error;
  int conflictValues;
  std::map<int, int> runsByLength;
  int shiftsInRuns, reducesInRuns;
};

const Expected kFigures[] = {
    {&kEnglish, 76, 24, 139, 3336, 1, 267, 459, 469, 983, 1157, 3418,
     {{2, 615}, {3, 274}, {4, 87}, {5, 7}}, 808, 1627},
    {&kPortuguese, 16, 14, 25, 350, 1, 51, 36, 13, 25, 224, 75, {{2, 25}}, 25, 25},
};

TEST(GrammarTables, FiguresOfBothGrammars) {
  for (const Expected& e : kFigures) {
    const TableView& t = *e.table;
    SCOPED_TRACE(t.name);
    EXPECT_EQ(t.ruleCount, e.rules);
    EXPECT_EQ(t.symbolCount, e.symbols);
    EXPECT_EQ(t.stateCount, e.states);
    EXPECT_EQ(t.stateCount * t.symbolCount, e.cells);
    EXPECT_EQ(t.conflictCount, e.conflictValues);
    Stats s = Count(t);
    EXPECT_EQ(s.accept, e.accept);
    EXPECT_EQ(s.shift, e.shift);
    EXPECT_EQ(s.reduce, e.reduce);
    EXPECT_EQ(s.gotos, e.gotos);
    EXPECT_EQ(s.several, e.several);
    EXPECT_EQ(s.error, e.error);
    EXPECT_EQ(s.runsByLength, e.runsByLength);
    EXPECT_EQ(s.shiftsInRuns, e.shiftsInRuns);
    EXPECT_EQ(s.reducesInRuns, e.reducesInRuns);
    EXPECT_EQ(s.acceptsInRuns, 0);
    // The one accept is (state 1, "$"); a zero-filled table would accept everywhere.
    EXPECT_EQ(t.actions[1 * t.symbolCount + 0], kAccept);
    EXPECT_NE(kError, kAccept);
  }
}

TEST(GrammarTables, NamedCells) {
  EXPECT_EQ(kEnglish.At(0, "n"), Shift(9));
  EXPECT_EQ(kEnglish.At(0, "S"), Goto(1));
  for (int symbol = 0; symbol < kEnglish.symbolCount; ++symbol)
    EXPECT_NE(kEnglish.actions[symbol] & 0xFF, 4u) << "state 0 has a run";

  // The first English run, then the next one three cells further.
  EXPECT_EQ(kEnglish.At(2, "c"), 0u << 16 | 4);
  EXPECT_EQ(kEnglish.Actions(2, "c"), (std::vector<std::uint32_t>{Reduce(0), Shift(22)}));
  EXPECT_EQ(kEnglish.At(2, "pn"), 3u << 16 | 4);
  EXPECT_EQ(kEnglish.Actions(2, "pn"),
            (std::vector<std::uint32_t>{Reduce(0), Shift(24), Reduce(75)}));

  EXPECT_EQ(kPortuguese.At(5, "a"), 0u << 16 | 4);
  EXPECT_EQ(kPortuguese.Actions(5, "a"), (std::vector<std::uint32_t>{Reduce(4), Shift(16)}));
  // Every Portuguese run is a reduction followed by a shift.
  for (int i = 0; i < kPortuguese.conflictCount; i += 3) {
    EXPECT_EQ(kPortuguese.conflicts[i] & 0xFF, 2u) << i;
    EXPECT_EQ(kPortuguese.conflicts[i + 1] & 0xFF, 1u) << i;
    EXPECT_EQ(kPortuguese.conflicts[i + 2], kError) << i;
  }
}

// A kind-4 cell's argument is the index, in cells, of its run's first cell; runs are
// laid out in row-major cell order with nothing between them.
TEST(GrammarTables, RunsFollowTheCellsThatNameThem) {
  for (const TableView* t : {&kEnglish, &kPortuguese}) {
    SCOPED_TRACE(t->name);
    int next = 0;
    for (int i = 0; i < t->stateCount * t->symbolCount; ++i) {
      std::uint32_t cell = t->actions[i];
      EXPECT_EQ(cell & 0xFF00, 0u) << "cell " << i;
      if ((cell & 0xFF) != 4) continue;
      ASSERT_EQ(static_cast<int>(cell >> 16), next) << "cell " << i;
      while (t->conflicts[next] != kError) ++next;
      ++next;
    }
    EXPECT_EQ(next, t->conflictCount);
  }
}

TEST(GrammarTables, ArgumentsStayInRange) {
  for (const TableView* t : {&kEnglish, &kPortuguese}) {
    SCOPED_TRACE(t->name);
    std::vector<bool> nonterminal(t->symbolCount, false);
    for (int p = 0; p < t->ruleCount; ++p) nonterminal[t->rules[p][1]] = true;
    auto check = [&](std::uint32_t cell, int column) {
      int arg = static_cast<std::int16_t>(cell >> 16);
      switch (cell & 0xFF) {
        case 1:
          EXPECT_FALSE(nonterminal[column]);
          EXPECT_LT(arg, t->stateCount);
          EXPECT_GE(arg, 0);
          break;
        case 2:
          EXPECT_FALSE(nonterminal[column]);
          EXPECT_LT(arg, t->ruleCount);
          EXPECT_GE(arg, 0);
          break;
        case 3:
          EXPECT_TRUE(nonterminal[column]);
          EXPECT_LT(arg, t->stateCount);
          EXPECT_GE(arg, 0);
          break;
      }
    };
    for (int i = 0; i < t->stateCount * t->symbolCount; ++i) {
      int column = i % t->symbolCount;
      std::uint32_t cell = t->actions[i];
      if ((cell & 0xFF) != 4) {
        check(cell, column);
        continue;
      }
      EXPECT_FALSE(nonterminal[column]);
      for (int r = static_cast<int>(cell >> 16); t->conflicts[r] != kError; ++r)
        check(t->conflicts[r], column);
    }
  }
}

// Openness: non-error cells of the row over the symbol count, rounded to six places.
TEST(GrammarTables, OpennessBitForBit) {
  for (const TableView* t : {&kEnglish, &kPortuguese}) {
    SCOPED_TRACE(t->name);
    for (int s = 0; s < t->stateCount; ++s) {
      int open = 0;
      for (int c = 0; c < t->symbolCount; ++c) open += t->actions[s * t->symbolCount + c] != kError;
      char text[32];
      std::snprintf(text, sizeof text, "%.6f", static_cast<double>(open) / t->symbolCount);
      float expected = std::strtof(text, nullptr);
      EXPECT_EQ(std::memcmp(&t->stateOpenness[s], &expected, sizeof expected), 0)
          << "state " << s << ": " << t->stateOpenness[s] << " vs " << text;
    }
  }
  // One cell in fourteen is stored as 0.071429.
  bool seen = false;
  for (int s = 0; s < kPortuguese.stateCount; ++s)
    seen |= kPortuguese.stateOpenness[s] == 0.071429f;
  EXPECT_TRUE(seen);
}

TEST(GrammarTables, SymbolsAndProductions) {
  EXPECT_STREQ(kPortuguese.symbolNames[13], "p");
  EXPECT_EQ(kPortuguese.Symbol("/of"), -1);
  EXPECT_EQ(kEnglish.Symbol("/of"), 16);
  for (const TableView* t : {&kEnglish, &kPortuguese}) {
    EXPECT_STREQ(t->symbolNames[0], "$");
    EXPECT_STREQ(t->symbolNames[1], "S");
  }
  const short s12[] = {5, 1, 9, 10, 2, 1};  // S -> pn x NP S
  EXPECT_EQ(std::memcmp(kEnglish.rules[12], s12, sizeof s12), 0);
  const short hr73[] = {3, 22, 11, 23};  // HR -> n /o'clock
  EXPECT_EQ(std::memcmp(kEnglish.rules[73], hr73, sizeof hr73), 0);
  EXPECT_EQ(kEnglish.ruleWeights[57], 1.01f);
  EXPECT_EQ(kEnglish.ruleWeights[0], 0.25f);
  EXPECT_EQ(kEnglish.ruleWeights[75], 0.8f);
  for (int p = 0; p < kPortuguese.ruleCount; ++p) EXPECT_EQ(kPortuguese.ruleWeights[p], 0.0f);
}

std::uint32_t Crc32(const void* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// Checksums of the whole tables (little-endian cells and floats), as an independent
// derivation of the same rule gave them: any changed cell, run or float shows here.
TEST(GrammarTables, WholeTablesChecksums) {
  struct Case {
    const TableView* t;
    std::uint32_t actions, conflicts, openness;
  } cases[] = {
      {&kEnglish, 0x419f204d, 0x142bdf0b, 0xd7c225b4},
      {&kPortuguese, 0xb3cb1665, 0x16da6c7b, 0x98f2b383},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t->name);
    EXPECT_EQ(Crc32(c.t->actions, sizeof(std::uint32_t) * c.t->stateCount * c.t->symbolCount),
              c.actions);
    EXPECT_EQ(Crc32(c.t->conflicts, sizeof(std::uint32_t) * c.t->conflictCount), c.conflicts);
    EXPECT_EQ(Crc32(c.t->stateOpenness, sizeof(float) * c.t->stateCount), c.openness);
  }
}

}  // namespace

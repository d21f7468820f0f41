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
#include "engine/ParseShared.h"

namespace {

// The tables as the engine sees them: the record a module's export fills.
struct TableView {
  const char* name;
  // Counts cells of the conflict array with the end cells included, so a run of two actions adds
  // three.
  int conflictCount;
  SParserTables record;

  // Searches by exact spelling from column 0 up. The index found is the symbol's column in the
  // action table, or -1 when the grammar lacks the name.
  int Symbol(const char* text) const {
    for (int i = 0; i < record.symbolCount; ++i)
      if (std::strcmp(record.symbolNames[i], text) == 0) return i;
    return -1;
  }
  // Rows are states and columns are symbols, so with 24 symbols the cell of state 2, column 3 is
  // at 2 * 24 + 3 = 51. The state is taken as given.
  DWORD At(int state, const char* symbol) const {
    int column = Symbol(symbol);
    EXPECT_GE(column, 0) << symbol;
    return record.actions[state * record.symbolCount + column];
  }
  // The actions of a cell: the cell itself, or its run without the end cell.
  std::vector<DWORD> Actions(int state, const char* symbol) const {
    DWORD cell = At(state, symbol);
    // A cell with one meaning is returned as it stands, error and accept cells included, so
    // callers can compare vectors in either case.
    if (ActionKind(cell) != ACTION_SEVERAL) return {cell};
    std::vector<DWORD> run;
    // The argument is an index into the conflict array, and the run goes on until its end cell,
    // which has the same value as an error cell.
    for (int i = ActionArgument(cell); record.conflicts[i] != ACTION_ERROR_CELL; ++i)
      run.push_back(record.conflicts[i]);
    return run;
  }
};

template <void (*Fill)(SParserTables&)>
TableView Filled(const char* name, int conflictCount) {
  // The empty braces zero the record before the fill. SymbolsAndProductions relies on this when it
  // expects null for the members that the generated tables leave alone.
  TableView view{name, conflictCount, {}};
  Fill(view.record);
  return view;
}
const TableView kEnglish =
    Filled<enparse_tables::FillTables>("English", enparse_tables::conflictCount);
const TableView kPortuguese =
    Filled<ptparse_tables::FillTables>("Portuguese", ptparse_tables::conflictCount);

// These build expected cells through the engine's own encoder. CellEncoding pins the bits, so the
// other tests can speak of states and rules.
constexpr DWORD Shift(int state) { return MakeAction(ACTION_SHIFT, state); }
constexpr DWORD Reduce(int rule) { return MakeAction(ACTION_REDUCE, rule); }
constexpr DWORD Goto(int state) { return MakeAction(ACTION_GOTO, state); }
constexpr DWORD Several(int run) { return MakeAction(ACTION_SEVERAL, run); }
constexpr DWORD kAccept = MakeAction(ACTION_ACCEPT, 0);

struct Stats {
  int accept = 0, shift = 0, reduce = 0, gotos = 0, several = 0, error = 0;
  // Maps the number of actions in a run, without its end cell, to how many runs have that length.
  std::map<int, int> runsByLength;
  int shiftsInRuns = 0, reducesInRuns = 0, acceptsInRuns = 0;
};

// Tallies the action table by kind, then walks the conflict array as one stream and splits it into
// runs at the end cells.
Stats Count(const TableView& view) {
  const SParserTables& t = view.record;
  Stats s;
  for (int i = 0; i < t.stateCount * t.symbolCount; ++i) {
    switch (ActionKind(t.actions[i])) {
      case ACTION_ACCEPT: ++s.accept; break;
      case ACTION_SHIFT: ++s.shift; break;
      case ACTION_REDUCE: ++s.reduce; break;
      case ACTION_GOTO: ++s.gotos; break;
      case ACTION_SEVERAL: ++s.several; break;
      case ACTION_ERROR: ++s.error; break;
      default: ADD_FAILURE() << "cell " << i << " has kind " << ActionKind(t.actions[i]);
    }
  }
  // Holds the actions seen since the last end cell. For Reduce(0), Shift(22), end it reaches 2, is
  // filed under 2 and starts again at 0. Two end cells in a row would file a run of length 0,
  // which the expected maps do not list.
  int length = 0;
  for (int i = 0; i < view.conflictCount; ++i) {
    switch (ActionKind(t.conflicts[i])) {
      case ACTION_ACCEPT: ++s.acceptsInRuns; ++length; break;
      case ACTION_SHIFT: ++s.shiftsInRuns; ++length; break;
      case ACTION_REDUCE: ++s.reducesInRuns; ++length; break;
      case ACTION_ERROR: ++s.runsByLength[length]; length = 0; break;
      // A goto or a nested run lands here, as neither may stand inside a run.
      default: ADD_FAILURE() << "run cell " << i << " has kind " << ActionKind(t.conflicts[i]);
    }
  }
  EXPECT_EQ(length, 0) << "the last run has no end cell";
  return s;
}

struct Expected {
  // The rows of kFigures fill these members by position, so a change of order here must be made
  // there too.
  const TableView* table;
  int rules, symbols, states, cells, accept, shift, reduce, gotos, several, error;
  int conflictValues;
  std::map<int, int> runsByLength;
  int shiftsInRuns, reducesInRuns;
};

// The figures check one another. English has 139 * 24 = 3336 cells, and its six kinds add up to
// that. Its runs number 615 + 274 + 87 + 7 = 983, one for each several cell, and with end cells
// they take 615 * 3 + 274 * 4 + 87 * 5 + 7 * 6 = 3418 values. The 808 shifts and 1627 reductions
// are the 2435 actions in them.
const Expected kFigures[] = {
    {&kEnglish, 76, 24, 139, 3336, 1, 267, 459, 469, 983, 1157, 3418,
     {{2, 615}, {3, 274}, {4, 87}, {5, 7}}, 808, 1627},
    {&kPortuguese, 16, 14, 25, 350, 1, 51, 36, 13, 25, 224, 75, {{2, 25}}, 25, 25},
};

TEST(GrammarTables, FiguresOfBothGrammars) {
  for (const Expected& e : kFigures) {
    const SParserTables& t = e.table->record;
    SCOPED_TRACE(e.table->name);
    EXPECT_EQ(t.ruleCount, e.rules);
    EXPECT_EQ(t.actionCount, e.rules);
    EXPECT_EQ(t.symbolCount, e.symbols);
    EXPECT_EQ(t.stateCount, e.states);
    EXPECT_EQ(t.stateCount * t.symbolCount, e.cells);
    EXPECT_EQ(e.table->conflictCount, e.conflictValues);
    Stats s = Count(*e.table);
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
  }
}

// Accept is the zero cell, so "no action" must be a cell of its own.
TEST(GrammarTables, CellEncoding) {
  EXPECT_EQ(kAccept, 0u);
  EXPECT_EQ(ACTION_ERROR_CELL, 0xFFu);
  EXPECT_NE(ACTION_ERROR_CELL, kAccept);
  // The argument sits in the upper 16 bits and the kind in the low byte: state 9 with kind 1 gives
  // 0x00090001.
  EXPECT_EQ(Shift(9), 0x00090001u);
  EXPECT_EQ(Goto(1), 0x00010003u);
  // The argument is signed. -2 is stored as 0xFFFE and must come back as -2, not 65534, without
  // disturbing the kind.
  EXPECT_EQ(MakeAction(ACTION_REDUCE, -2), 0xFFFE0002u);
  EXPECT_EQ(ActionArgument(MakeAction(ACTION_REDUCE, -2)), -2);
  EXPECT_EQ(ActionArgument(MakeAction(ACTION_SHIFT, -1)), -1);
  EXPECT_EQ(ActionKind(MakeAction(ACTION_SHIFT, -1)), ACTION_SHIFT);
  // The largest index a signed 16-bit argument can hold, which bounds the conflict array. The
  // English runs, at 3418 cells, fit well below it.
  EXPECT_EQ(ActionArgument(Several(0x7FFF)), 0x7FFF);
}

// Transfer modules write their templates as static arrays; the engine reads them as
// 64-byte records.
TEST(GrammarTables, TemplateRecordsKeepTheirLayout) {
  static const STemplateNode nodes[] = {{"NP", 2, 0, 0}, {"/o", -1, 0, 0}, {"n", 0, 0, 1}};
  // Fatal, because the byte offsets below mean nothing unless each record takes exactly 64 bytes.
  ASSERT_EQ(sizeof nodes, 3 * 64u);
  const auto* bytes = reinterpret_cast<const unsigned char*>(nodes);
  std::int32_t fields[3];
  // The three integers fill the last 12 bytes of a record, from offset 52, after the label. For
  // node 2 that is byte 2 * 64 + 52 = 180. Copying them out avoids reading the bytes through a
  // pointer of another type.
  std::memcpy(fields, bytes + 2 * 64 + 52, sizeof fields);
  EXPECT_EQ(fields[0], 0);
  EXPECT_EQ(fields[2], 1);
  std::memcpy(fields, bytes + 64 + 52, sizeof fields);
  EXPECT_EQ(fields[0], -1);
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 64), "/o");
  EXPECT_EQ(bytes[64 + 2], 0);  // the rest of the label is zero
}

TEST(GrammarTables, NamedCells) {
  EXPECT_EQ(kEnglish.At(0, "n"), Shift(9));
  // State 1 is also where "$" accepts, so a finished S seen from the start state leads to the
  // accepting row.
  EXPECT_EQ(kEnglish.At(0, "S"), Goto(1));
  for (int symbol = 0; symbol < kEnglish.record.symbolCount; ++symbol)
    EXPECT_NE(ActionKind(kEnglish.record.actions[symbol]), ACTION_SEVERAL) << "state 0 has a run";

  // The first English run, then the next one three cells further.
  EXPECT_EQ(kEnglish.At(2, "c"), Several(0));
  // Order counts in this comparison. The two actions and their end cell fill cells 0 to 2, which
  // is why the next run begins at 3.
  EXPECT_EQ(kEnglish.Actions(2, "c"), (std::vector<DWORD>{Reduce(0), Shift(22)}));
  EXPECT_EQ(kEnglish.At(2, "pn"), Several(3));
  EXPECT_EQ(kEnglish.Actions(2, "pn"), (std::vector<DWORD>{Reduce(0), Shift(24), Reduce(75)}));

  EXPECT_EQ(kPortuguese.At(5, "a"), Several(0));
  EXPECT_EQ(kPortuguese.Actions(5, "a"), (std::vector<DWORD>{Reduce(4), Shift(16)}));
  // Every Portuguese run is a reduction followed by a shift.
  const DWORD* runs = kPortuguese.record.conflicts;
  // Steps by three because a run here is two actions and an end cell. The 75 values thus make 25
  // runs.
  for (int i = 0; i < kPortuguese.conflictCount; i += 3) {
    EXPECT_EQ(ActionKind(runs[i]), ACTION_REDUCE) << i;
    EXPECT_EQ(ActionKind(runs[i + 1]), ACTION_SHIFT) << i;
    EXPECT_EQ(runs[i + 2], ACTION_ERROR_CELL) << i;
  }
}

// A kind-4 cell's argument is the index, in cells, of its run's first cell; runs are
// laid out in row-major cell order with nothing between them.
TEST(GrammarTables, RunsFollowTheCellsThatNameThem) {
  for (const TableView* view : {&kEnglish, &kPortuguese}) {
    const SParserTables& t = view->record;
    SCOPED_TRACE(view->name);
    // The index at which the next run has to begin, moved on by reading the runs themselves and
    // not by trusting the cells.
    int next = 0;
    for (int i = 0; i < t.stateCount * t.symbolCount; ++i) {
      DWORD cell = t.actions[i];
      // Bits 8 to 15 belong to neither kind nor argument and must stay clear. The error cell,
      // 0xFF, meets this as well.
      EXPECT_EQ(cell & 0xFF00, 0u) << "cell " << i;
      if (ActionKind(cell) != ACTION_SEVERAL) continue;
      // Fatal, since after one misplaced run the later positions would be compared against a wrong
      // start.
      ASSERT_EQ(ActionArgument(cell), next) << "cell " << i;
      while (t.conflicts[next] != ACTION_ERROR_CELL) ++next;
      // Steps over the end cell. The first English run starts at 0, the loop stops at 2, and the
      // next run must start at 3.
      ++next;
    }
    // Equality shows that no values are left over after the last run.
    EXPECT_EQ(next, view->conflictCount);
  }
}

TEST(GrammarTables, ArgumentsStayInRange) {
  for (const TableView* view : {&kEnglish, &kPortuguese}) {
    const SParserTables& t = view->record;
    SCOPED_TRACE(view->name);
    // Marks the symbols that stand on the left of some rule. It must be complete before the cells
    // are checked, because the column decides which kinds are allowed.
    std::vector<bool> nonterminal(t.symbolCount, false);
    for (int p = 0; p < t.ruleCount; ++p) {
      // The first number of a rule counts the symbols after it, left side included. At least 2
      // therefore means that no rule has an empty right side.
      ASSERT_GE(t.rules[p][0], 2) << p;
      for (int i = 1; i <= t.rules[p][0]; ++i) {
        EXPECT_GE(t.rules[p][i], 0) << p;
        EXPECT_LT(t.rules[p][i], t.symbolCount) << p;
      }
      nonterminal[t.rules[p][1]] = true;
    }
    // Shifts and reductions belong under terminals, gotos under nonterminals. Shift and goto
    // arguments are states, a reduction's is a rule. Accept and error cells pass through
    // unchecked.
    auto check = [&](DWORD cell, int column) {
      int arg = ActionArgument(cell);
      switch (ActionKind(cell)) {
        case ACTION_SHIFT:
          EXPECT_FALSE(nonterminal[column]);
          EXPECT_TRUE(arg >= 0 && arg < t.stateCount) << arg;
          break;
        case ACTION_REDUCE:
          EXPECT_FALSE(nonterminal[column]);
          EXPECT_TRUE(arg >= 0 && arg < t.ruleCount) << arg;
          break;
        case ACTION_GOTO:
          EXPECT_TRUE(nonterminal[column]);
          EXPECT_TRUE(arg >= 0 && arg < t.stateCount) << arg;
          break;
      }
    };
    for (int i = 0; i < t.stateCount * t.symbolCount; ++i) {
      int column = i % t.symbolCount;
      DWORD cell = t.actions[i];
      if (ActionKind(cell) != ACTION_SEVERAL) {
        check(cell, column);
        continue;
      }
      // Runs occur under terminals alone, so a goto inside one would also fail in check.
      EXPECT_FALSE(nonterminal[column]);
      for (int r = ActionArgument(cell); t.conflicts[r] != ACTION_ERROR_CELL; ++r)
        check(t.conflicts[r], column);
    }
  }
}

// Openness: non-error cells of the row over the symbol count, rounded to six places.
TEST(GrammarTables, OpennessBitForBit) {
  for (const TableView* view : {&kEnglish, &kPortuguese}) {
    const SParserTables& t = view->record;
    SCOPED_TRACE(view->name);
    for (int s = 0; s < t.stateCount; ++s) {
      int open = 0;
      for (int c = 0; c < t.symbolCount; ++c)
        open += t.actions[s * t.symbolCount + c] != ACTION_ERROR_CELL;
      char text[32];
      // The detour through text reproduces the rounding. 1/14 is 0.0714285..., printed as
      // 0.071429, and the float nearest to that text differs from the float nearest to 1/14.
      std::snprintf(text, sizeof text, "%.6f", static_cast<double>(open) / t.symbolCount);
      float expected = std::strtof(text, nullptr);
      // Compares the bytes, so a value that is merely close fails.
      EXPECT_EQ(std::memcmp(&t.stateOpenness[s], &expected, sizeof expected), 0)
          << "state " << s << ": " << t.stateOpenness[s] << " vs " << text;
    }
  }
  // One cell in fourteen is stored as 0.071429.
  bool seen = false;
  // A fixed literal, so that this value does not rest on the rounding repeated above.
  for (int s = 0; s < kPortuguese.record.stateCount; ++s)
    seen |= kPortuguese.record.stateOpenness[s] == 0.071429f;
  EXPECT_TRUE(seen);
}

TEST(GrammarTables, SymbolsAndProductions) {
  EXPECT_STREQ(kPortuguese.record.symbolNames[13], "p");
  // A name that only the English table has must give -1 here, not some column.
  EXPECT_EQ(kPortuguese.Symbol("/of"), -1);
  EXPECT_EQ(kEnglish.Symbol("/of"), 16);
  for (const TableView* view : {&kEnglish, &kPortuguese}) {
    EXPECT_STREQ(view->record.symbolNames[0], "$");
    EXPECT_STREQ(view->record.symbolNames[1], "S");
  }
  const SParserTables& en = kEnglish.record;
  const short s12[] = {5, 1, 9, 10, 2, 1};  // S -> pn x NP S
  // Compares just the numbers listed, the count and the symbols it covers. Whatever follows them
  // in the row is not looked at.
  EXPECT_EQ(std::memcmp(en.rules[12], s12, sizeof s12), 0);
  const short hr73[] = {3, 22, 11, 23};  // HR -> n /o'clock
  EXPECT_EQ(std::memcmp(en.rules[73], hr73, sizeof hr73), 0);
  EXPECT_EQ(en.ruleWeights[57], 1.01f);
  EXPECT_EQ(en.ruleWeights[0], 0.25f);
  EXPECT_EQ(en.ruleWeights[75], 0.8f);
  for (int p = 0; p < kPortuguese.record.ruleCount; ++p)
    EXPECT_EQ(kPortuguese.record.ruleWeights[p], 0.0f);
  // The module's own parts are not the generated tables' to fill.
  EXPECT_EQ(en.ruleActions, nullptr);
  EXPECT_EQ(en.AnalyseWord, nullptr);
  EXPECT_EQ(en.FinishWordForm, nullptr);
}

// The common reflected CRC-32, worked bit by bit without a lookup table: it starts from all ones
// and inverts the result.
std::uint32_t Crc32(const void* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= bytes[i];
    // The subtraction yields all ones when the low bit is set and zero otherwise, so the
    // polynomial is applied without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// Checksums of the whole tables (little-endian cells and floats), as an independent
// derivation of the same rule gave them: any changed cell, run or float shows here.
TEST(GrammarTables, WholeTablesChecksums) {
  struct Case {
    const TableView* view;
    std::uint32_t actions, conflicts, openness;
  } cases[] = {
      {&kEnglish, 0x419f204d, 0x142bdf0b, 0xd7c225b4},
      {&kPortuguese, 0xb3cb1665, 0x16da6c7b, 0x98f2b383},
  };
  for (const Case& c : cases) {
    const SParserTables& t = c.view->record;
    SCOPED_TRACE(c.view->name);
    // Sizes are in bytes, and the checksum runs over the cells as they lie in memory, so byte
    // order matters.
    EXPECT_EQ(Crc32(t.actions, sizeof(DWORD) * t.stateCount * t.symbolCount), c.actions);
    EXPECT_EQ(Crc32(t.conflicts, sizeof(DWORD) * c.view->conflictCount), c.conflicts);
    EXPECT_EQ(Crc32(t.stateOpenness, sizeof(float) * t.stateCount), c.openness);
  }
}

}  // namespace

// The table generator: same output on every run, refusal of malformed grammars and
// of tables that break the cell rules, and the contract of named productions and
// features.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/tablegen/GrammarTables.h"
#include "tests/support/Program.h"
#include "tests/support/TestEnv.h"

namespace {

namespace fs = std::filesystem;

// Runs the generator; returns its exit status (-1 when it could not run).
int RunGenerator(std::vector<std::string> args) {
  args.insert(args.begin(), NOLVEX_TABLEGEN);
  nvtest::ProgramRun how;
  how.errors = "/dev/null";
  return nvtest::RunProgram(args, how);
}

struct GrammarFiles {
  const char* grammar;
  const char* source;
  const char* header;
  const char* nameSpace;
  const char* include;
};
const GrammarFiles kGrammars[] = {
    {NOLVEX_EN_GRAMMAR, NOLVEX_EN_SOURCE, NOLVEX_EN_HEADER, "enparse_tables",
     "modules/enparse/EnglishTables.h"},
    {NOLVEX_PT_GRAMMAR, NOLVEX_PT_SOURCE, NOLVEX_PT_HEADER, "ptparse_tables",
     "modules/ptparse/PortugueseTables.h"},
};

TEST(TableGenerator, SameSourceOnEveryRun) {
  nvtest::TempDir dir;
  for (const GrammarFiles& g : kGrammars) {
    SCOPED_TRACE(g.grammar);
    std::string outputs[2][2];
    for (int run = 0; run < 2; ++run) {
      fs::path header = dir.path() / ("t" + std::to_string(run) + ".h");
      fs::path source = dir.path() / ("t" + std::to_string(run) + ".cpp");
      ASSERT_EQ(RunGenerator({g.grammar, header.string(), source.string(), g.nameSpace,
                              g.include}),
                0);
      outputs[run][0] = nvtest::ReadFile(header);
      outputs[run][1] = nvtest::ReadFile(source);
    }
    EXPECT_EQ(outputs[0][0], outputs[1][0]);
    EXPECT_EQ(outputs[0][1], outputs[1][1]);
    // And the same as the build's own.
    EXPECT_EQ(outputs[0][0], nvtest::ReadFile(g.header));
    EXPECT_EQ(outputs[0][1], nvtest::ReadFile(g.source));
  }
}

TEST(TableGenerator, FailedRunLeavesOutputsAlone) {
  nvtest::TempDir dir;
  fs::path grammar = dir.path() / "bad.grammar";
  nvtest::WriteFile(grammar, "symbols\n $ S n\nproductions\n 0 1 S -> m\n");
  fs::path header = dir.path() / "t.h", source = dir.path() / "t.cpp";
  nvtest::WriteFile(header, "old header");
  nvtest::WriteFile(source, "old source");
  EXPECT_EQ(RunGenerator({grammar.string(), header.string(), source.string(), "ns", "t.h"}), 1);
  EXPECT_EQ(nvtest::ReadFile(header), "old header");
  EXPECT_EQ(nvtest::ReadFile(source), "old source");
  EXPECT_FALSE(fs::exists(dir.path() / "t.h.tmp"));
  EXPECT_EQ(RunGenerator({(dir.path() / "missing.grammar").string(), header.string(),
                          source.string(), "ns", "t.h"}),
            1);
  EXPECT_EQ(RunGenerator({grammar.string()}), 2);
}

tablegen::Grammar Read(const std::string& text) {
  std::istringstream in(text);
  return tablegen::ReadGrammar(in, "test.grammar");
}

TEST(TableGenerator, RefusesMalformedGrammars) {
  const char* bad[] = {
      "",                                                              // nothing
      "symbols\n $ S n\n",                                             // no productions
      "productions\n 0 1 S -> n\n",                                    // no symbols
      "symbols\n S $ n\nproductions\n 0 1 S -> n\n",                   // $ not first
      "symbols\n $ S n n\nproductions\n 0 1 S -> n\n",                 // listed twice
      "symbols\n $ S n\nproductions\n 0 1 S -> m\n",                   // unknown symbol
      "symbols\n $ S n\nproductions\n 0 1 S ->\n",                     // empty right side
      "symbols\n $ S n\nproductions\n 0 1 S n\n",                      // no arrow
      "symbols\n $ S n\nproductions\n 1 1 S -> n\n",                   // numbering
      "symbols\n $ S n\nproductions\n 0 1 S -> n\n 0 1 S -> n n\n",    // numbering
      "symbols\n $ S n\nproductions\n 0 heavy S -> n\n",               // weight
      "symbols\n $ S n\nproductions\n 0 1 $ -> n\n",                   // "$" on the left
      "symbols\n $ S n T\nproductions\n 0 1 T -> n\n",                 // no "S" production
      "symbols\n $ S n\nsymbols\n",                                    // section twice
      "symbols\n $ S\n n0123456789012345678901234567890123456789012345678901\n"
      "productions\n 0 1 S -> $\n",                                    // name too long
      "symbols\n $ S : n\nproductions\n 0 1 S -> n\n",                 // ":" as a symbol
      "symbols\n $ S n m\nproductions\n 0 1 S -> n : S_m\n 1 1 S -> m : S_n\n",  // swapped
      "symbols\n $ S /o'clock\nproductions\n 0 1 S -> /o'clock : S_o_clock\n",   // misspelt
      "symbols\n $ S n m\nproductions\n 0 1 S -> n : S_n\n 1 1 S -> m\n",       // one unnamed
      "symbols\n $ S n m\nproductions\n 0 1 S -> n\n 1 1 S -> m : S_m\n",       // one named
      "symbols\n $ S n\nproductions\n 0 1 S -> n :\n",              // ":" without a name
  };
  for (const char* text : bad) {
    EXPECT_THROW(Read(text), tablegen::Error) << text;
  }
  tablegen::Grammar g = Read(
      "# comment\nsymbols\n $ S\n n   # nouns\nproductions\n 0 0.5 S -> n\n 1 1 S -> S n\n");
  ASSERT_EQ(g.symbols.size(), 3u);
  ASSERT_EQ(g.productions.size(), 2u);
  EXPECT_EQ(g.productions[0].weight, 0.5f);
  EXPECT_EQ(g.productions[1].rhs, (std::vector<int>{1, 2}));
}

// The grammar's names, "reads" texts and shared actions, and the feature list, give
// the contract header the modules take their names from.
TEST(TableGenerator, WritesTheContractOfNamedProductionsAndFeatures) {
  tablegen::Grammar g = Read(
      "symbols\n $ S NP /o'clock n\nproductions\n"
      " 0 1 S -> NP /o'clock : S_NP_oclock reads \"NP at\"\n"
      " 1 1 NP -> n : NP_n  # nouns\n"
      " 2 1 NP -> n n : NP_n_n same action as NP_n\n");
  EXPECT_EQ(g.productions[0].rhs, (std::vector<int>{2, 3}));
  EXPECT_EQ(g.productions[1].name, "NP_n");
  EXPECT_EQ(tablegen::CaseText(g, g.productions[0]), "NP at");
  EXPECT_EQ(tablegen::CaseText(g, g.productions[2]), "n n");
  EXPECT_EQ(g.productions[2].action, 1);
  std::istringstream list(
      "# A list of features.\n\n"
      "# The tense,\n#  said twice.\ntime present\n   past  gerund\n"
      "# Where it stands.\nA_t 01\nA_v 02 03\n\n# Alone.\nv_be yes\n");
  std::vector<tablegen::Feature> features = tablegen::ReadFeatures(list, "test.features");
  std::ostringstream out;
  tablegen::WriteContract(out, g, features, {"test", "TEST_PRODUCTIONS", "test.grammar", "test.features"});
  EXPECT_EQ(out.str(),
            "// Generated from test.grammar and test.features by nvtablegen; do not edit.\n"
            "#pragma once\n\n"
            "#include \"modules/GrammarContract.h\"\n\n"
            "namespace test {\n\n"
            "// The grammar's productions, by the names its lines give them.\n"
            "enum class Production : int {\n"
            "  S_NP_oclock = 0,  // S -> NP /o'clock\n"
            "  NP_n = 1,  // NP -> n\n"
            "  NP_n_n = 2,  // NP -> n n\n"
            "};\n"
            "inline constexpr int kProductionCount = 3;\n\n"
            "// The \"case\" text a phrase of each production carries: its right-hand side,\n"
            "// or what the grammar line says it reads as.\n"
            "inline constexpr const char* kCaseTexts[kProductionCount] = {\n"
            "    \"NP at\",  // S_NP_oclock\n"
            "    \"n\",  // NP_n\n"
            "    \"n n\",  // NP_n_n\n"
            "};\n"
            "constexpr const char* CaseText(Production p) { return kCaseTexts[static_cast<int>(p)]; }\n\n"
            "// The production whose rule action each production runs.\n"
            "inline constexpr Production kActions[kProductionCount] = {\n"
            "    Production::S_NP_oclock,\n"
            "    Production::NP_n,\n"
            "    Production::NP_n,\n"
            "};\n"
            "constexpr Production ActionOf(Production p) { return kActions[static_cast<int>(p)]; }\n\n"
            "// The feature a phrase keeps its \"case\" text in. The code reads and writes it\n"
            "// only through a Production, never as a text.\n"
            "inline constexpr const char kCaseFeature[] = \"case\";\n\n"
            "// The features of the grammar's phrases. Only these names exist, so a feature\n"
            "// the list does not declare does not compile.\n"
            "struct Grammar;\n"
            "using Feature = grammar::FeatureName<Grammar>;\n\n"
            "// The tense,\n"
            "//  said twice.\n"
            "// Values: present past gerund\n"
            "inline constexpr Feature kTime{\"time\"};\n\n"
            "// Where it stands.\n"
            "// Values: 01\n"
            "inline constexpr Feature kA_t{\"A_t\"};\n"
            "// Values: 02 03\n"
            "inline constexpr Feature kA_v{\"A_v\"};\n\n"
            "// Alone.\n"
            "// Values: yes\n"
            "inline constexpr Feature kVBe{\"v_be\"};\n\n"
            "}  // namespace test\n\n"
            "// X(number, name, action) for each production, in production order.\n"
            "#define TEST_PRODUCTIONS(X) \\\n"
            "  X(0, S_NP_oclock, S_NP_oclock) \\\n"
            "  X(1, NP_n, NP_n) \\\n"
            "  X(2, NP_n_n, NP_n)\n");

  // A grammar without names has no contract to give.
  std::ostringstream none;
  EXPECT_THROW(tablegen::WriteContract(none, Read("symbols\n $ S n\nproductions\n 0 1 S -> n\n"),
                                       features, {"test", "TEST_PRODUCTIONS", "test.grammar",
                                                  "test.features"}),
               tablegen::Error);
}

// What a name column may say, and what it may not.
TEST(TableGenerator, RefusesMalformedNameColumns) {
  const char* const bad[] = {
      "0 1 S -> n : S_n reads \"n\"",                       // reads as its right side
      "0 1 S -> n : S_n reads \"\"",                        // empty text
      "0 1 S -> n : S_n reads n",                           // text unquoted
      "0 1 S -> n : S_n reads \"n m",                       // quote unclosed
      "0 1 S -> n : S_n same action as S_n",                // its own
      "0 1 S -> n : S_n same action as S_m",                // no such production
      "0 1 S -> n : S_n same action",                       // no name
      "0 1 S -> n : S_n tail",                              // an unknown column
      "0 1 S -> n : S_n same action as S_m reads \"m\"\n 1 1 S -> m : S_m",  // columns out of order
      "0 1 S -> n : S_n same action as S_n_n\n 1 1 S -> n n : S_n_n same action as S_m\n"
      " 2 1 S -> m : S_m",                                  // a chain of shares
  };
  for (const char* line : bad) {
    const std::string text = std::string("symbols\n $ S n m\nproductions\n ") + line + "\n";
    EXPECT_THROW(Read(text.c_str()), tablegen::Error) << line;
  }
  tablegen::Grammar g = Read(
      "symbols\n $ S n m\nproductions\n"
      " 0 1 S -> n : S_n reads \"n m\" same action as S_m  # a comment\n 1 1 S -> m : S_m\n");
  EXPECT_EQ(g.productions[0].readsAs, "n m");
  EXPECT_EQ(g.productions[0].action, 1);
  EXPECT_EQ(g.productions[1].action, 1);
}

// A feature list with a feature the code could not name, or that says nothing of
// it, is refused.
TEST(TableGenerator, RefusesMalformedFeatureLists) {
  const char* const bad[] = {
      "time present\n",                           // no comment
      "# The tense.\ntime\n",                     // no values
      "# The tense.\ntime present\n# Again.\ntime past\n",  // declared twice
      "# A.\nagent_gender m\n# B.\nagentGender m\n",        // one code name
      "# A.\nagent-gender m\n",                   // not a name
      "# A.\n_agent m\n",                          // not a name
      "# A.\nagent__gender m\n",                   // not a name
      "# A.\n  present past\n",                    // values of no feature
      "# A.\ntime present\n\n  past\n",            // values after a blank line
      "# Nothing declared.\n",                     // no features
      "# The shape.\ncase n\n",                    // the grammar's own
  };
  for (const char* text : bad) {
    std::istringstream in(text);
    EXPECT_THROW(tablegen::ReadFeatures(in, "test.features"), tablegen::Error) << text;
  }
  std::istringstream in("# The subject.\nagent_gender m f\n# Its type.\nNP_first n\n# Code.\nI_01 01\n");
  std::vector<tablegen::Feature> features = tablegen::ReadFeatures(in, "test.features");
  ASSERT_EQ(features.size(), 3u);
  EXPECT_EQ(features[0].codeName, "kAgentGender");
  EXPECT_EQ(features[1].codeName, "kNPFirst");
  EXPECT_EQ(features[2].codeName, "kI_01");
  EXPECT_EQ(features[0].values, "m f");
}

// Two names traded in the shipped English grammar stop the build: neither the
// tables nor the contract are written.
TEST(TableGenerator, RefusesTradedNamesInTheEnglishGrammar) {
  nvtest::TempDir dir;
  std::string text = nvtest::ReadFile(NOLVEX_EN_GRAMMAR);
  const std::string first = ": S_NP\n", second = ": S_VP\n";
  std::size_t a = text.find(first), b = text.find(second);
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  text.replace(b, second.size(), first);
  text.replace(a, first.size(), second);
  fs::path grammar = dir.path() / "traded.grammar";
  nvtest::WriteFile(grammar, text);
  fs::path header = dir.path() / "t.h", source = dir.path() / "t.cpp";
  EXPECT_EQ(RunGenerator({"--contract", grammar.string(), NOLVEX_EN_FEATURES, header.string(), "english",
                          "ENGLISH_PRODUCTIONS"}),
            1);
  EXPECT_EQ(RunGenerator({grammar.string(), header.string(), source.string(), "ns", "t.h"}), 1);
  EXPECT_FALSE(fs::exists(header));
  EXPECT_FALSE(fs::exists(source));

  // Untouched, the same grammar gives the build's own contract.
  EXPECT_EQ(RunGenerator({"--contract", NOLVEX_EN_GRAMMAR, NOLVEX_EN_FEATURES, header.string(), "english",
                          "ENGLISH_PRODUCTIONS"}),
            0);
  EXPECT_EQ(nvtest::ReadFile(header), nvtest::ReadFile(NOLVEX_EN_CONTRACT));
}

// The checks that stop the build: a table that is not what the rule produces, in any
// of these ways, is refused.
TEST(TableGenerator, RefusesInconsistentTables) {
  tablegen::Grammar g = Read(
      "symbols\n $ S NP n\nproductions\n 0 1 S -> NP\n 1 1 NP -> n\n 2 1 NP -> NP n\n"
      " 3 1 S -> n\n");
  const tablegen::Tables good = tablegen::DeriveTables(g);
  ASSERT_NO_THROW(tablegen::ValidateTables(g, good));
  ASSERT_FALSE(good.conflicts.empty());

  using tablegen::Cell;
  struct Corruption {
    const char* what;
    void (*apply)(tablegen::Tables&);
  } corruptions[] = {
      {"all zero (accept everywhere)",
       [](tablegen::Tables& t) {
         std::fill(t.actions.begin(), t.actions.end(), 0u);
         std::fill(t.conflicts.begin(), t.conflicts.end(), 0u);
       }},
      {"shift past the states",
       [](tablegen::Tables& t) { t.actions[3] = Cell(tablegen::kShift, t.stateCount); }},
      {"reduce past the productions",
       [](tablegen::Tables& t) { t.actions[3] = Cell(tablegen::kReduce, 4); }},
      {"goto in a terminal column",
       [](tablegen::Tables& t) { t.actions[3] = Cell(tablegen::kGoto, 1); }},
      {"unknown kind", [](tablegen::Tables& t) { t.actions[3] = Cell(7, 0); }},
      {"bits 8-15 set", [](tablegen::Tables& t) { t.actions[3] |= 0x100; }},
      {"run index off",
       [](tablegen::Tables& t) {
         for (auto& c : t.actions)
           if ((c & 0xFF) == tablegen::kSeveral) c += 1 << 16;
       }},
      {"run without end",
       [](tablegen::Tables& t) { t.conflicts.back() = Cell(tablegen::kShift, 1); }},
      {"stray run cells", [](tablegen::Tables& t) { t.conflicts.push_back(tablegen::kErrorCell); }},
      {"openness", [](tablegen::Tables& t) { t.stateOpenness[0] += 0.25f; }},
      {"sizes", [](tablegen::Tables& t) { t.stateOpenness.pop_back(); }},
  };
  for (const Corruption& c : corruptions) {
    tablegen::Tables t = good;
    c.apply(t);
    EXPECT_THROW(tablegen::ValidateTables(g, t), tablegen::Error) << c.what;
  }
}

}  // namespace

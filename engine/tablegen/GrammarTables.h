#pragma once
// Build-time derivation of a grammar module's parse tables. The parser follows
// every alternative in parallel, so the tables keep all conflicts as runs of
// actions; their order (items, states, runs) is part of what the modules ship.

#include <cstdint>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

namespace tablegen {

// Raised for a malformed grammar description or a table that breaks its limits.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Production {
  int lhs = -1;
  std::vector<int> rhs;
  float weight = 0.0f;
  std::string weightText;  // as written, for messages
  std::string name;        // empty in a grammar that names none
  std::string readsAs;     // the "case" text it gives its phrase, when not its right side
  int action = -1;         // the production whose action it runs: its own unless shared
};

struct Grammar {
  std::vector<std::string> symbols;  // index order; 0 is "$", 1 is "S"
  std::vector<Production> productions;
  std::vector<bool> nonterminal;  // per symbol: left-hand side of some production
};

// Text form:
//   symbols
//     $ S NP ...                      (names in index order, any line breaks)
//   productions
//     <index> <weight> <lhs> -> <rhs symbols...> [: <name> [reads "<text>"]
//                                                   [same action as <name>]]
// "#" at the start of a token begins a comment to the end of the line. A grammar
// names every production or none; a name spells its production (lhs, then each
// right-hand symbol without its non-alphanumerics, joined by "_"), so two names
// cannot trade places unnoticed. "reads" gives the "case" text of a production
// whose phrase reads as something other than its right-hand side; "same action
// as" names a production whose rule action this one runs, itself running its own.
// `source` names the input in messages.
Grammar ReadGrammar(std::istream& in, const std::string& source);

// The "case" text a phrase of production p carries: its "reads" text, else its
// right-hand symbols joined by single blanks ("a /of NP").
std::string CaseText(const Grammar& grammar, const Production& p);

// One feature a grammar's phrases carry, as its feature list declares it.
struct Feature {
  std::string name;      // as stored ("agent_gender")
  std::string codeName;  // as the code names it ("kAgentGender")
  std::string values;    // what it takes, as written
  std::string comment;   // what it says, as written above it
};

// Text form, one feature per line:
//   # <what it says, one or more comment lines right above the feature>
//   <name> <values...>
//     <more values on lines that start with blanks>
// Features on the lines that follow one comment share it; a blank line ends a
// comment, one that belongs to no feature included. Every feature has a
// comment; names are letters, digits and "_", and are unique; "case" is not one,
// as the grammar's productions give it. The code name is
// "k" and the name's "_"-separated parts each with a capital ("kAgentGender"),
// but a dictionary code (one capital, "_", the code: "A_t") keeps its spelling
// ("kA_t").
std::vector<Feature> ReadFeatures(std::istream& in, const std::string& source);

// Cell encoding shared with the engine: kind in the low byte, signed 16-bit
// argument in the high 16 bits.
enum CellKind : std::uint32_t {
  kAccept = 0,
  kShift = 1,
  kReduce = 2,
  kGoto = 3,
  kSeveral = 4,
  kError = 0xFF,
};
constexpr std::uint32_t Cell(std::uint32_t kind, int arg) {
  return (static_cast<std::uint32_t>(static_cast<std::uint16_t>(arg)) << 16) | kind;
}
constexpr std::uint32_t kErrorCell = Cell(kError, 0);

struct Tables {
  int stateCount = 0;
  std::vector<std::uint32_t> actions;    // stateCount x symbolCount, row by row
  std::vector<std::uint32_t> conflicts;  // runs ending with an error cell
  std::vector<float> stateOpenness;
};

Tables DeriveTables(const Grammar& grammar);

// Throws Error naming the first cell, run or value out of range.
void ValidateTables(const Grammar& grammar, const Tables& tables);

struct Names {
  std::string nameSpace;   // C++ namespace of the arrays
  std::string headerPath;  // as the source includes it
  std::string grammarName; // for the banner
};

void WriteHeader(std::ostream& out, const Grammar& grammar, const Tables& tables,
                 const Names& names);
void WriteSource(std::ostream& out, const Grammar& grammar, const Tables& tables,
                 const Names& names);

// What the code that works on a grammar's phrases names from it, in C++ namespace
// `names.nameSpace`: the productions by name, the "case" text of each, the
// action each runs, the features; and the X-macro <macro>(X) expanding to
// X(number, name, action) per production in order, from which a module declares
// and lists its actions. Throws Error if the grammar names no production.
struct ContractNames {
  std::string nameSpace;     // C++ namespace of the names
  std::string macro;         // name of the X-macro
  std::string grammarName;   // for the banner
  std::string featuresName;  // for the banner
};
void WriteContract(std::ostream& out, const Grammar& grammar,
                   const std::vector<Feature>& features, const ContractNames& names);

}  // namespace tablegen

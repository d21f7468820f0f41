#include "engine/tablegen/GrammarTables.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <istream>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <utility>

namespace tablegen {

namespace {

// Arguments are signed 16-bit in a cell; template labels hold 51 characters.
constexpr int kMaxArgument = 0x7FFF;
constexpr std::size_t kMaxNameLength = 51;

std::string Where(const std::string& source, int line) {
  return source + ":" + std::to_string(line) + ": ";
}

bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Words separated by blanks, up to a "#" that starts a word; a word that starts
// with a double quote runs to the next one, blanks included, quotes kept.
std::vector<std::string> Tokens(const std::string& line) {
  std::vector<std::string> out;
  std::size_t i = 0;
  for (;;) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size() || line[i] == '#') break;
    const std::size_t start = i;
    if (line[i] == '"') {
      const std::size_t close = line.find('"', i + 1);
      i = close == std::string::npos ? line.size() : close + 1;
    } else {
      while (i < line.size() && !IsBlank(line[i])) ++i;
    }
    out.push_back(line.substr(start, i - start));
  }
  return out;
}

bool IsQuoted(const std::string& token) {
  return token.size() >= 2 && token.front() == '"' && token.back() == '"';
}

bool ParseInt(const std::string& text, int& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

bool ParseWeight(const std::string& text, float& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// Shortest text that reads back as the same float, written as a C++ float literal.
std::string FloatLiteral(float value) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, ec == std::errc() ? end : buffer);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text + "f";
}

std::string CString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\%03o", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string Hex(std::uint32_t cell) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08Xu", cell);
  return buffer;
}

// The name a production must carry: "NP -> a /of NP" is NP_a_of_NP.
std::string Spelling(const Grammar& g, const Production& p) {
  std::string out = g.symbols[p.lhs];
  for (int symbol : p.rhs) {
    out += '_';
    for (char c : g.symbols[symbol])
      if (std::isalnum(static_cast<unsigned char>(c))) out += c;
  }
  return out;
}

// "a /of NP": the right-hand symbols joined by single blanks.
std::string RightSide(const Grammar& g, const Production& p) {
  std::string out;
  for (int symbol : p.rhs) out += (out.empty() ? "" : " ") + g.symbols[symbol];
  return out;
}

int Kind(std::uint32_t cell) { return static_cast<int>(cell & 0xFF); }
int Argument(std::uint32_t cell) { return static_cast<std::int16_t>(cell >> 16); }

// An item is (production, dot); the augmented start production is numbered -1.
using Item = std::pair<int, int>;

struct State {
  std::vector<Item> items;
};

class Deriver {
 public:
  explicit Deriver(const Grammar& grammar) : g_(grammar) {}

  Tables Run() {
    BuildStates();
    BuildFollow();
    Tables tables;
    tables.stateCount = static_cast<int>(states_.size());
    BuildCells(tables);
    return tables;
  }

 private:
  int Length(int production) const {
    return production < 0 ? 1 : static_cast<int>(g_.productions[production].rhs.size());
  }
  int SymbolAt(const Item& item) const {
    if (item.second >= Length(item.first)) return -1;
    return item.first < 0 ? 1 : g_.productions[item.first].rhs[item.second];
  }

  void Close(std::vector<Item>& items) const {
    std::set<Item> present(items.begin(), items.end());
    for (std::size_t i = 0; i < items.size(); ++i) {
      int symbol = SymbolAt(items[i]);
      if (symbol < 0 || !g_.nonterminal[symbol]) continue;
      for (int p = 0; p < static_cast<int>(g_.productions.size()); ++p) {
        if (g_.productions[p].lhs != symbol) continue;
        Item added{p, 0};
        if (present.insert(added).second) items.push_back(added);
      }
    }
  }

  void BuildStates() {
    const int symbols = static_cast<int>(g_.symbols.size());
    std::map<std::vector<Item>, int> byKernel;  // kernels as sorted sets
    std::vector<Item> start{{-1, 0}};
    byKernel[start] = 0;
    Close(start);
    states_.push_back({start});
    for (std::size_t s = 0; s < states_.size(); ++s) {
      std::vector<int> row(symbols, -1);
      for (int symbol = 0; symbol < symbols; ++symbol) {
        std::vector<Item> kernel;
        for (const Item& item : states_[s].items)
          if (SymbolAt(item) == symbol) kernel.push_back({item.first, item.second + 1});
        if (kernel.empty()) continue;
        std::vector<Item> key = kernel;
        std::sort(key.begin(), key.end());
        auto found = byKernel.find(key);
        if (found != byKernel.end()) {
          row[symbol] = found->second;
          continue;
        }
        int target = static_cast<int>(states_.size());
        if (target > kMaxArgument)
          throw Error("the grammar needs more than " + std::to_string(kMaxArgument + 1) +
                      " states");
        byKernel.emplace(std::move(key), target);
        Close(kernel);
        states_.push_back({std::move(kernel)});
        row[symbol] = target;
      }
      transitions_.push_back(std::move(row));
    }
  }

  void BuildFollow() {
    const std::size_t symbols = g_.symbols.size();
    first_.assign(symbols, std::vector<bool>(symbols, false));
    for (std::size_t x = 0; x < symbols; ++x)
      if (!g_.nonterminal[x]) first_[x][x] = true;
    for (bool changed = true; changed;) {
      changed = false;
      for (const Production& p : g_.productions)
        changed |= Merge(first_[p.lhs], first_[p.rhs.front()]);
    }
    follow_.assign(symbols, std::vector<bool>(symbols, false));
    follow_[1][0] = true;
    for (bool changed = true; changed;) {
      changed = false;
      for (const Production& p : g_.productions) {
        for (std::size_t i = 0; i < p.rhs.size(); ++i) {
          int x = p.rhs[i];
          if (!g_.nonterminal[x]) continue;
          changed |= Merge(follow_[x], i + 1 < p.rhs.size() ? first_[p.rhs[i + 1]]
                                                           : follow_[p.lhs]);
        }
      }
    }
  }

  static bool Merge(std::vector<bool>& into, const std::vector<bool>& from) {
    bool changed = false;
    for (std::size_t i = 0; i < into.size(); ++i) {
      if (from[i] && !into[i]) {
        into[i] = true;
        changed = true;
      }
    }
    return changed;
  }

  void BuildCells(Tables& tables) const {
    const int symbols = static_cast<int>(g_.symbols.size());
    tables.actions.reserve(states_.size() * symbols);
    for (std::size_t s = 0; s < states_.size(); ++s) {
      int open = 0;
      for (int t = 0; t < symbols; ++t) {
        std::uint32_t cell = g_.nonterminal[t] ? GotoCell(s, t) : TerminalCell(s, t, tables);
        if (cell != kErrorCell) ++open;
        tables.actions.push_back(cell);
      }
      // The openness is stored as its six-decimal rounding.
      char text[32];
      std::snprintf(text, sizeof text, "%.6f", static_cast<double>(open) / symbols);
      tables.stateOpenness.push_back(std::strtof(text, nullptr));
    }
  }

  std::uint32_t GotoCell(std::size_t state, int symbol) const {
    int target = transitions_[state][symbol];
    return target < 0 ? kErrorCell : Cell(kGoto, target);
  }

  std::uint32_t TerminalCell(std::size_t state, int t, Tables& tables) const {
    std::vector<std::uint32_t> found;
    bool shifted = false;
    for (const Item& item : states_[state].items) {
      int symbol = SymbolAt(item);
      if (symbol == t) {
        if (!shifted) found.push_back(Cell(kShift, transitions_[state][t]));
        shifted = true;
      } else if (symbol < 0) {
        if (item.first < 0) {
          if (t == 0) found.push_back(Cell(kAccept, 0));
        } else if (follow_[g_.productions[item.first].lhs][t]) {
          found.push_back(Cell(kReduce, item.first));
        }
      }
    }
    if (found.empty()) return kErrorCell;
    if (found.size() == 1) return found.front();
    int index = static_cast<int>(tables.conflicts.size());
    if (index > kMaxArgument)
      throw Error("the conflict runs outgrow a cell's argument (state " +
                  std::to_string(state) + ", " + g_.symbols[t] + ")");
    tables.conflicts.insert(tables.conflicts.end(), found.begin(), found.end());
    tables.conflicts.push_back(kErrorCell);
    return Cell(kSeveral, index);
  }

  const Grammar& g_;
  std::vector<State> states_;
  std::vector<std::vector<int>> transitions_;
  std::vector<std::vector<bool>> first_, follow_;
};

}  // namespace

Grammar ReadGrammar(std::istream& in, const std::string& source) {
  Grammar g;
  enum { kNone, kSymbols, kProductions } section = kNone;
  std::map<std::string, int> index;
  struct Pending {
    int line;
    std::vector<std::string> tokens;
  };
  std::vector<Pending> lines;
  struct Shared {
    int line;
    int production;
    std::string action;
  };
  std::vector<Shared> shared;
  std::string text;
  for (int number = 1; std::getline(in, text); ++number) {
    std::vector<std::string> tokens = Tokens(text);
    if (tokens.empty()) continue;
    if (tokens.size() == 1 && tokens[0] == "symbols") {
      if (section != kNone) throw Error(Where(source, number) + "\"symbols\" must come first");
      section = kSymbols;
    } else if (tokens.size() == 1 && tokens[0] == "productions") {
      if (section != kSymbols)
        throw Error(Where(source, number) + "\"productions\" must follow \"symbols\"");
      section = kProductions;
    } else if (section == kSymbols) {
      for (const std::string& name : tokens) {
        if (name.size() > kMaxNameLength)
          throw Error(Where(source, number) + "symbol name longer than " +
                      std::to_string(kMaxNameLength) + " characters: " + name);
        if (name == "->" || name == ":")
          throw Error(Where(source, number) + "\"" + name + "\" is punctuation, not a symbol");
        if (!index.emplace(name, static_cast<int>(g.symbols.size())).second)
          throw Error(Where(source, number) + "symbol listed twice: " + name);
        g.symbols.push_back(name);
      }
    } else if (section == kProductions) {
      lines.push_back({number, std::move(tokens)});
    } else {
      throw Error(Where(source, number) + "expected \"symbols\"");
    }
  }
  if (in.bad()) throw Error(source + ": read error");
  if (section != kProductions) throw Error(source + ": no \"productions\" section");
  if (g.symbols.size() < 2 || g.symbols[0] != "$" || g.symbols[1] != "S")
    throw Error(source + ": symbol 0 must be \"$\" and symbol 1 \"S\"");
  if (g.symbols.size() > static_cast<std::size_t>(kMaxArgument))
    throw Error(source + ": too many symbols");

  auto symbolOf = [&](const std::string& name, int line) {
    auto found = index.find(name);
    if (found == index.end()) throw Error(Where(source, line) + "unknown symbol: " + name);
    return found->second;
  };
  for (const Pending& line : lines) {
    const auto& t = line.tokens;
    int number = 0;
    if (!ParseInt(t[0], number) || number != static_cast<int>(g.productions.size()))
      throw Error(Where(source, line.line) + "production number " +
                  std::to_string(g.productions.size()) + " expected, found " + t[0]);
    std::size_t end = std::find(t.begin(), t.end(), ":") - t.begin();
    Production p;
    if (end < t.size()) {
      // After the name: [reads "<text>"] [same action as <name>].
      const std::vector<std::string> columns(t.begin() + end + 1, t.end());
      const std::size_t n = columns.size();
      std::size_t i = 0;
      if (i < n) p.name = columns[i++];
      if (i + 1 < n && columns[i] == "reads" && IsQuoted(columns[i + 1])) {
        p.readsAs = columns[i + 1].substr(1, columns[i + 1].size() - 2);
        if (p.readsAs.empty()) throw Error(Where(source, line.line) + "empty \"reads\" text");
        i += 2;
      }
      if (i + 3 < n && columns[i] == "same" && columns[i + 1] == "action" && columns[i + 2] == "as") {
        shared.push_back({line.line, static_cast<int>(g.productions.size()), columns[i + 3]});
        i += 4;
      }
      if (p.name.empty() || i != n)
        throw Error(Where(source, line.line) +
                    "expected after \":\": <name> [reads \"<text>\"] [same action as <name>]");
    }
    if (end < 5 || t[3] != "->")
      throw Error(Where(source, line.line) +
                  "expected: <number> <weight> <lhs> -> <symbols...> [: <name>]");
    p.weightText = t[1];
    if (!ParseWeight(t[1], p.weight))
      throw Error(Where(source, line.line) + "bad weight: " + t[1]);
    p.lhs = symbolOf(t[2], line.line);
    for (std::size_t i = 4; i < end; ++i) p.rhs.push_back(symbolOf(t[i], line.line));
    if (p.lhs == 0) throw Error(Where(source, line.line) + "\"$\" cannot be a left-hand side");
    if (!g.productions.empty() && p.name.empty() != g.productions.front().name.empty())
      throw Error(Where(source, line.line) + "name every production or none");
    if (!p.name.empty() && p.name != Spelling(g, p))
      throw Error(Where(source, line.line) + "production " + t[0] + " is named " + p.name +
                  ", not " + Spelling(g, p));
    p.action = static_cast<int>(g.productions.size());
    if (!p.readsAs.empty() && p.readsAs == RightSide(g, p))
      throw Error(Where(source, line.line) + "production " + t[0] +
                  " reads as its own right-hand side");
    g.productions.push_back(std::move(p));
  }
  if (g.productions.empty()) throw Error(source + ": no productions");
  for (const Shared& share : shared) {
    auto named = std::find_if(g.productions.begin(), g.productions.end(),
                              [&](const Production& p) { return p.name == share.action; });
    const int target = static_cast<int>(named - g.productions.begin());
    if (named == g.productions.end() || target == share.production)
      throw Error(Where(source, share.line) + "no other production is named " + share.action);
    g.productions[share.production].action = target;
  }
  // Only after all are known: a production whose action another runs runs its own.
  for (const Shared& share : shared)
    if (g.productions[g.productions[share.production].action].action !=
        g.productions[share.production].action)
      throw Error(Where(source, share.line) + share.action +
                  " runs another's action itself; name that one");
  if (g.productions.size() > static_cast<std::size_t>(kMaxArgument))
    throw Error(source + ": too many productions");

  g.nonterminal.assign(g.symbols.size(), false);
  for (const Production& p : g.productions) g.nonterminal[p.lhs] = true;
  if (!g.nonterminal[1]) throw Error(source + ": \"S\" has no production");
  return g;
}

Tables DeriveTables(const Grammar& grammar) { return Deriver(grammar).Run(); }

void ValidateTables(const Grammar& g, const Tables& tables) {
  const int symbols = static_cast<int>(g.symbols.size());
  const int states = tables.stateCount;
  const int rules = static_cast<int>(g.productions.size());
  const int runCells = static_cast<int>(tables.conflicts.size());
  if (states <= 0 || states > kMaxArgument + 1 ||
      tables.actions.size() != static_cast<std::size_t>(states) * symbols ||
      tables.stateOpenness.size() != static_cast<std::size_t>(states))
    throw Error("table sizes disagree with the state count");

  auto fail = [&](int state, int symbol, const std::string& what) {
    throw Error("cell (" + std::to_string(state) + ", " + g.symbols[symbol] + "): " + what);
  };
  // A plain action: accept, shift into a state, reduce by a production.
  auto checkAction = [&](int state, int symbol, std::uint32_t cell) {
    if ((cell & 0xFF00) != 0) fail(state, symbol, "bits 8-15 set");
    int arg = Argument(cell);
    switch (Kind(cell)) {
      case kAccept:
        if (arg != 0 || symbol != 0) fail(state, symbol, "accept outside \"$\"");
        break;
      case kShift:
        if (arg < 0 || arg >= states) fail(state, symbol, "shift to a state out of range");
        break;
      case kReduce:
        if (arg < 0 || arg >= rules) fail(state, symbol, "reduce by a production out of range");
        break;
      default:
        fail(state, symbol, "unexpected kind " + std::to_string(Kind(cell)));
    }
  };

  int nextRun = 0;
  int accepts = 0;
  for (int s = 0; s < states; ++s) {
    int open = 0;
    for (int t = 0; t < symbols; ++t) {
      std::uint32_t cell = tables.actions[static_cast<std::size_t>(s) * symbols + t];
      if (cell == kErrorCell) continue;
      ++open;
      if (g.nonterminal[t]) {
        if (Kind(cell) != kGoto || (cell & 0xFF00) != 0 || Argument(cell) < 0 ||
            Argument(cell) >= states)
          fail(s, t, "a nonterminal column holds no valid goto");
        continue;
      }
      if (Kind(cell) != kSeveral) {
        checkAction(s, t, cell);
        accepts += Kind(cell) == kAccept;
        continue;
      }
      // Runs follow each other in cell order, so each one starts where the last ended.
      int run = Argument(cell);
      if ((cell & 0xFF00) != 0 || run != nextRun || run >= runCells)
        fail(s, t, "run index out of place");
      int length = 0;
      int i = run;
      for (; i < runCells && tables.conflicts[i] != kErrorCell; ++i, ++length) {
        checkAction(s, t, tables.conflicts[i]);
        accepts += Kind(tables.conflicts[i]) == kAccept;
      }
      if (i == runCells) fail(s, t, "run without its end cell");
      if (length < 2) fail(s, t, "run of fewer than two actions");
      nextRun = i + 1;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", static_cast<double>(open) / symbols);
    if (tables.stateOpenness[s] != std::strtof(text, nullptr))
      throw Error("openness of state " + std::to_string(s) + " disagrees with its row");
  }
  if (nextRun != runCells) throw Error("conflict cells that no cell points to");
  if (accepts != 1) throw Error("the table must accept exactly once");
}

void WriteHeader(std::ostream& out, const Grammar& g, const Tables& tables,
                 const Names& names) {
  out << "// Generated from " << names.grammarName << " by nvtablegen; do not edit.\n"
      << "#pragma once\n\n"
      << "#include <cstdint>\n\n"
      << "struct SParserTables;\n\n"
      << "namespace " << names.nameSpace << " {\n\n"
      << "inline constexpr int ruleCount = " << g.productions.size() << ";\n"
      << "inline constexpr int symbolCount = " << g.symbols.size() << ";\n"
      << "inline constexpr int stateCount = " << tables.stateCount << ";\n"
      << "inline constexpr int conflictCount = " << tables.conflicts.size() << ";\n\n"
      << "extern const char* const symbolNames[symbolCount];\n"
      << "extern const short* const rules[ruleCount];\n"
      << "extern const float ruleWeights[ruleCount];\n"
      << "extern const float stateOpenness[stateCount];\n"
      << "extern const std::uint32_t actions[stateCount * symbolCount];\n"
      << "extern const std::uint32_t conflicts[];\n\n"
      << "// Stores the counts and the arrays above; the rule actions and the word\n"
      << "// callbacks are the module's own.\n"
      << "void FillTables(SParserTables& tables);\n\n"
      << "}  // namespace " << names.nameSpace << "\n";
}

void WriteSource(std::ostream& out, const Grammar& g, const Tables& tables,
                 const Names& names) {
  const std::size_t symbols = g.symbols.size();
  out << "// Generated from " << names.grammarName << " by nvtablegen; do not edit.\n"
      << "#include \"" << names.headerPath << "\"\n\n"
      << "#include \"engine/ParseShared.h\"\n\n"
      << "namespace " << names.nameSpace << " {\n\n";

  out << "const char* const symbolNames[symbolCount] = {\n";
  for (std::size_t i = 0; i < symbols; ++i)
    out << "    " << CString(g.symbols[i]) << ",  // " << i << "\n";
  out << "};\n\n";

  // Each production: {length + 1, lhs, rhs...}.
  out << "namespace {\n";
  for (std::size_t p = 0; p < g.productions.size(); ++p) {
    const Production& prod = g.productions[p];
    out << "const short rule" << p << "[] = {" << prod.rhs.size() + 1 << ", " << prod.lhs;
    for (int symbol : prod.rhs) out << ", " << symbol;
    out << "};  // " << g.symbols[prod.lhs] << " ->";
    for (int symbol : prod.rhs) out << " " << g.symbols[symbol];
    out << "\n";
  }
  out << "}  // namespace\n\n";
  out << "const short* const rules[ruleCount] = {\n";
  for (std::size_t p = 0; p < g.productions.size(); ++p) out << "    rule" << p << ",\n";
  out << "};\n\n";

  out << "const float ruleWeights[ruleCount] = {\n";
  for (std::size_t p = 0; p < g.productions.size(); ++p)
    out << "    " << FloatLiteral(g.productions[p].weight) << ",  // " << p << "\n";
  out << "};\n\n";

  out << "const float stateOpenness[stateCount] = {\n";
  for (int s = 0; s < tables.stateCount; ++s)
    out << "    " << FloatLiteral(tables.stateOpenness[s]) << ",  // " << s << "\n";
  out << "};\n\n";

  out << "const std::uint32_t actions[stateCount * symbolCount] = {\n";
  for (int s = 0; s < tables.stateCount; ++s) {
    out << "    // state " << s << "\n";
    for (std::size_t t = 0; t < symbols; ++t) {
      out << (t % 6 == 0 ? "    " : " ") << Hex(tables.actions[s * symbols + t]) << ",";
      if (t % 6 == 5 || t + 1 == symbols) out << "\n";
    }
  }
  out << "};\n\n";

  // A grammar without conflicts still gets an (unused) end cell: no empty arrays.
  out << "const std::uint32_t conflicts[] = {\n";
  if (tables.conflicts.empty()) out << "    " << Hex(kErrorCell) << ",\n";
  std::size_t start = 0;
  for (std::size_t i = 0; i < tables.conflicts.size(); ++i) {
    if (i == start) out << "    /* " << i << " */";
    out << " " << Hex(tables.conflicts[i]) << ",";
    if (tables.conflicts[i] == kErrorCell) {
      out << "\n";
      start = i + 1;
    }
  }
  out << "};\n\n";

  out << "void FillTables(SParserTables& tables) {\n"
      << "  tables.ruleCount = ruleCount;\n"
      << "  tables.symbolCount = symbolCount;\n"
      << "  tables.stateCount = stateCount;\n"
      << "  tables.actionCount = ruleCount;\n"
      << "  tables.symbolNames = symbolNames;\n"
      << "  tables.rules = rules;\n"
      << "  tables.ruleWeights = ruleWeights;\n"
      << "  tables.stateOpenness = stateOpenness;\n"
      << "  tables.actions = actions;\n"
      << "  tables.conflicts = conflicts;\n"
      << "}\n\n"
      << "}  // namespace " << names.nameSpace << "\n";
}

std::string CaseText(const Grammar& g, const Production& p) {
  return p.readsAs.empty() ? RightSide(g, p) : p.readsAs;
}

namespace {

bool IsFeatureName(const std::string& name) {
  if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0])) || name.back() == '_' ||
      name.find("__") != std::string::npos)
    return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  });
}

// "agent_gender" is kAgentGender, "NP_first" kNPFirst; a dictionary code ("A_t")
// keeps its spelling, kA_t.
std::string CodeName(const std::string& name) {
  if (name.size() > 2 && std::isupper(static_cast<unsigned char>(name[0])) && name[1] == '_')
    return "k" + name;
  std::string out = "k";
  bool capital = true;
  for (char c : name) {
    if (c == '_') {
      capital = true;
      continue;
    }
    out += capital ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    capital = false;
  }
  return out;
}

// `text` as comment lines of at most `width` characters after the prefix.
void WriteWrapped(std::ostream& out, const std::string& prefix, const std::string& text,
                  std::size_t width) {
  std::istringstream words(text);
  std::string word, line;
  while (words >> word) {
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      out << prefix << line << "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) out << prefix << line << "\n";
}

}  // namespace

std::vector<Feature> ReadFeatures(std::istream& in, const std::string& source) {
  std::vector<Feature> features;
  std::set<std::string> names, codeNames;
  std::string comment;
  bool continuing = false;  // the line before declared a feature or continued one
  std::string text;
  for (int number = 1; std::getline(in, text); ++number) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
      comment.clear();
      continuing = false;
      continue;
    }
    if (text[first] == '#') {
      std::string line = text.substr(first + 1);
      if (!line.empty() && line[0] == ' ') line.erase(0, 1);
      while (!line.empty() && IsBlank(line.back())) line.pop_back();
      if (continuing) comment.clear();  // a new comment after features
      comment += (comment.empty() ? "" : "\n") + line;
      continuing = false;
      continue;
    }
    std::istringstream words(text);
    std::string word, values;
    if (first > 0) {
      if (!continuing) throw Error(Where(source, number) + "values that continue no feature");
      while (words >> word) values += " " + word;
      features.back().values += values;
      continue;
    }
    Feature feature;
    words >> feature.name;
    while (words >> word) values += (values.empty() ? "" : " ") + word;
    if (!IsFeatureName(feature.name))
      throw Error(Where(source, number) + "not a feature name: " + feature.name);
    if (comment.empty())
      throw Error(Where(source, number) + "feature " + feature.name +
                  " has no comment above it");
    if (values.empty())
      throw Error(Where(source, number) + "feature " + feature.name + " lists no values");
    if (feature.name == "case")
      throw Error(Where(source, number) + "\"case\" is the grammar's: its productions give it");
    feature.codeName = CodeName(feature.name);
    if (!names.insert(feature.name).second)
      throw Error(Where(source, number) + "feature declared twice: " + feature.name);
    if (!codeNames.insert(feature.codeName).second)
      throw Error(Where(source, number) + "feature " + feature.name + " is named " +
                  feature.codeName + " in the code, as another is");
    feature.values = values;
    feature.comment = comment;
    features.push_back(std::move(feature));
    continuing = true;
  }
  if (in.bad()) throw Error(source + ": read error");
  if (features.empty()) throw Error(source + ": no features");
  return features;
}

void WriteContract(std::ostream& out, const Grammar& g, const std::vector<Feature>& features,
                   const ContractNames& names) {
  if (g.productions.front().name.empty())
    throw Error(names.grammarName + ": the productions carry no names");
  const std::size_t count = g.productions.size();
  out << "// Generated from " << names.grammarName << " and " << names.featuresName
      << " by nvtablegen; do not edit.\n"
      << "#pragma once\n\n"
      << "#include \"modules/GrammarContract.h\"\n\n"
      << "namespace " << names.nameSpace << " {\n\n";

  out << "// The grammar's productions, by the names its lines give them.\n"
      << "enum class Production : int {\n";
  for (std::size_t p = 0; p < count; ++p) {
    const Production& prod = g.productions[p];
    out << "  " << prod.name << " = " << p << ",  // " << g.symbols[prod.lhs] << " ->";
    for (int symbol : prod.rhs) out << " " << g.symbols[symbol];
    out << "\n";
  }
  out << "};\n"
      << "inline constexpr int kProductionCount = " << count << ";\n\n";

  out << "// The \"case\" text a phrase of each production carries: its right-hand side,\n"
      << "// or what the grammar line says it reads as.\n"
      << "inline constexpr const char* kCaseTexts[kProductionCount] = {\n";
  for (std::size_t p = 0; p < count; ++p)
    out << "    " << CString(CaseText(g, g.productions[p])) << ",  // " << g.productions[p].name
        << "\n";
  out << "};\n"
      << "constexpr const char* CaseText(Production p) { return kCaseTexts[static_cast<int>(p)]; "
         "}\n\n";

  out << "// The production whose rule action each production runs.\n"
      << "inline constexpr Production kActions[kProductionCount] = {\n";
  for (std::size_t p = 0; p < count; ++p)
    out << "    Production::" << g.productions[g.productions[p].action].name << ",\n";
  out << "};\n"
      << "constexpr Production ActionOf(Production p) { return kActions[static_cast<int>(p)]; }"
         "\n\n";

  out << "// The feature a phrase keeps its \"case\" text in. The code reads and writes it\n"
      << "// only through a Production, never as a text.\n"
      << "inline constexpr const char kCaseFeature[] = \"case\";\n\n";

  out << "// The features of the grammar's phrases. Only these names exist, so a feature\n"
      << "// the list does not declare does not compile.\n"
      << "struct Grammar;\n"
      << "using Feature = grammar::FeatureName<Grammar>;\n";
  // Features under one comment follow it together.
  const Feature* previous = nullptr;
  for (const Feature& feature : features) {
    if (previous == nullptr || feature.comment != previous->comment) {
      out << "\n";
      std::istringstream lines(feature.comment);
      std::string line;
      while (std::getline(lines, line)) out << "// " << line << "\n";
    }
    previous = &feature;
    WriteWrapped(out, "// ", "Values: " + feature.values, 80);
    out << "inline constexpr Feature " << feature.codeName << "{" << CString(feature.name)
        << "};\n";
  }
  out << "\n}  // namespace " << names.nameSpace << "\n\n";

  out << "// X(number, name, action) for each production, in production order.\n"
      << "#define " << names.macro << "(X)";
  for (std::size_t p = 0; p < count; ++p)
    out << " \\\n  X(" << p << ", " << g.productions[p].name << ", "
        << g.productions[g.productions[p].action].name << ")";
  out << "\n";
}

}  // namespace tablegen

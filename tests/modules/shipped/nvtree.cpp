// nvtree: a language worker's look inside the shipped pair. Each line of
// standard input (UTF-8 English) is translated in process, and its best
// analysis is printed as a tree of production names with the features asked
// for (-f time,agent,...), so a wrong translation can be traced to the parse,
// the actions or the transfer rules. Not installed; run from the build:
//     build/tests/nvtree [-f feature,feature] < sentences.txt
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "server/HtmlChars.h"
#include "tests/modules/shipped/ShippedPair.h"

namespace {

// Typographic quotes and dashes are Windows-1252 too (0x80-0x9F); a character
// the code page lacks becomes "?".
std::string ToCp1252(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    unsigned long cp = length == 1 ? c : c & (0x7F >> length);
    for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    const int byte = length == 1 ? c : html::ByteOfUnicode(cp);
    out += static_cast<char>(byte >= 0 ? byte : '?');
    i += length;
  }
  return out;
}

// Windows-1252 text as UTF-8, the typographic characters included.
std::string ToUtf8(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    unsigned long cp = c >= 0x80 && c <= 0x9F ? html::kCp1252High[c - 0x80] : c;
    if (cp == 0) cp = '?';
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

std::map<int, std::string> ProductionNames(const std::string& grammar) {
  std::map<int, std::string> names;
  std::ifstream in(grammar);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    int number;
    if (!(s >> number)) continue;
    std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::istringstream name(line.substr(colon + 1));
    name >> names[number];
  }
  return names;
}

std::string Named(std::string tree, const std::map<int, std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < tree.size(); ++i) {
    out += tree[i];
    if (tree[i] != '(') continue;
    std::size_t j = i + 1;
    bool negative = j < tree.size() && tree[j] == '-';
    std::size_t k = negative ? j + 1 : j;
    while (k < tree.size() && isdigit(static_cast<unsigned char>(tree[k]))) ++k;
    if (k == j || (negative && k == j + 1)) continue;
    int number = std::stoi(tree.substr(j, k - j));
    auto found = names.find(number);
    out += number == -2 ? std::string("ROOT") : found != names.end() ? found->second : tree.substr(j, k - j);
    i = k - 1;
  }
  return out;
}

// The scanner writes accented letters and typographic marks as entities; a reader
// wants the characters (Latin-1 names, in code order from 0xC0).
std::string Unescaped(const std::string& html) {
  static const char* const kNames[] = {
      "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring", "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",
      "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",   "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde",
      "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc", "Uuml",   "Yacute", "THORN",  "szlig"};
  std::string out;
  for (std::size_t i = 0; i < html.size(); ++i) {
    const std::size_t end = html[i] == '&' ? html.find(';', i) : std::string::npos;
    std::string name = end != std::string::npos && end - i <= 8 ? html.substr(i + 1, end - i - 1) : "";
    int code = name == "amp" ? '&' : name == "lt" ? '<' : name == "gt" ? '>' : name == "quot" ? '"' : 0;
    if (name.size() > 1 && name[0] == '#' && std::isdigit(static_cast<unsigned char>(name[1])) &&
        std::stoi(name.substr(1)) < 256)
      code = std::stoi(name.substr(1));  // "&#147;": a typographic quote
    for (int k = 0; code == 0 && !name.empty() && k < 32; ++k) {
      std::string upper = kNames[k], lower = upper;
      lower[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[0])));
      if (name == upper) code = 0xC0 + k;
      else if (name == lower && k != 31) code = 0xE0 + k;
    }
    if (code == 0) {
      out += html[i];
      continue;
    }
    out += static_cast<char>(code);
    i = end;
  }
  return out;
}

// A paragraph opens with a sentence of one empty word, which is no sentence
// that failed to parse.
bool HasText(CSentence& sentence) {
  const TList<CWord>& words = sentence.words;
  for (int w = words.head; w >= 0; w = words.nodes[w].next)
    if (words[w].text.Text()[0] != '\0') return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> features = {"case", "time", "agent", "number"};
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) != "-f") continue;
    features.clear();
    std::stringstream list(argv[i + 1]);
    for (std::string name; std::getline(list, name, ',');) features.push_back(name);
  }
  nvtest::TempDir root;
  std::filesystem::create_directories(root.path() / "platform");
  setenv("NOLVEX_PLATFORM_ROOT", (root.path() / "platform").c_str(), 1);
  setenv("NOLVEX_BIN_DIR", NV_TOOL_BIN_DIR, 0);
  const auto names = ProductionNames(NV_TOOL_SOURCE_DIR "/modules/enparse/english.grammar");
  nvshipped::ShippedPair pair(NOLVEX_DATA_DIC_DIR);
  if (!pair.Ready()) {
    std::fprintf(stderr, "nvtree: the compiled pair or the modules did not load\n");
    return 1;
  }
  for (std::string line; std::getline(std::cin, line);) {
    if (line.empty()) continue;
    const std::string text = ToCp1252(line);
    std::string trees;
    std::string out = pair.Translate("<p>" + text + "</p>", [&](CParse& p) {
      if (p.SentenceForTest().root < 0) {
        if (HasText(p.SentenceForTest())) trees += "  <no parse>\n";
        return;
      }
      trees += "  " + Named(nvshipped::ShippedPair::Tree(p, p.SentenceForTest().root, features), names) + "\n";
    });
    if (out.size() >= 7) out = out.substr(3, out.size() - 7);
    std::cout << line << "\n" << trees << "  => " << ToUtf8(Unescaped(out)) << "\n";
  }
  return 0;
}

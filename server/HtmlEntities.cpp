// The tables behind character references: the names of the Latin-1 half, the
// names of the Windows-1252 additions, and the reverse table built at compile
// time so that writing a character is one look-up.
#include "server/HtmlEntities.h"

#include "server/HtmlChars.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

namespace html {
namespace {

// HTML 4 Latin-1 names, characters 160 to 255.
constexpr const char* Latin1Names[96] = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",   "ordf",
    "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",
    "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave",
    "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",
    "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",
    "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute",
    "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave",
    "iacute", "icirc",  "iuml",   "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
    "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};

struct SEntity {
  const char* name;
  unsigned char code;
  bool legacy;  // recognised without its ';', as browsers do
};

// Every named reference whose character exists in Windows-1252, sorted by name.
const std::vector<SEntity>& NamedEntities() {
  // Built on the first call and unchanged afterwards, so pointers to its entries stay valid for
  // the life of the program.
  static const std::vector<SEntity> table = [] {
    std::vector<SEntity> t;
    // The position gives the character: "eacute" at index 73 becomes byte 233.
    for (int i = 0; i < 96; ++i) t.push_back({Latin1Names[i], static_cast<unsigned char>(160 + i), true});
    const SEntity more[] = {{"amp", '&', true},     {"gt", '>', true},      {"lt", '<', true},
                            {"quot", '"', true},    {"apos", '\'', false},  {"euro", 0x80, false},
                            {"sbquo", 0x82, false}, {"fnof", 0x83, false},  {"bdquo", 0x84, false},
                            {"hellip", 0x85, false}, {"dagger", 0x86, false}, {"Dagger", 0x87, false},
                            {"circ", 0x88, false},  {"permil", 0x89, false}, {"Scaron", 0x8A, false},
                            {"lsaquo", 0x8B, false}, {"OElig", 0x8C, false}, {"Zcaron", 0x8E, false},
                            {"lsquo", 0x91, false}, {"rsquo", 0x92, false}, {"ldquo", 0x93, false},
                            {"rdquo", 0x94, false}, {"bull", 0x95, false},  {"ndash", 0x96, false},
                            {"mdash", 0x97, false}, {"tilde", 0x98, false}, {"trade", 0x99, false},
                            {"scaron", 0x9A, false}, {"rsaquo", 0x9B, false}, {"oelig", 0x9C, false},
                            {"zcaron", 0x9E, false}, {"Yuml", 0x9F, false}};
    t.insert(t.end(), std::begin(more), std::end(more));
    // Byte order, capitals before small letters, so "Dagger" and "dagger" stay distinct.
    // FindEntity's binary search compares in the same order and would miss names if the two
    // differed.
    std::sort(t.begin(), t.end(), [](const SEntity& a, const SEntity& b) { return std::strcmp(a.name, b.name) < 0; });
    return t;
  }();
  return table;
}

const SEntity* FindEntity(std::string_view name) {
  const auto& t = NamedEntities();
  auto it = std::lower_bound(t.begin(), t.end(), name,
                             [](const SEntity& e, std::string_view n) { return std::string_view(e.name) < n; });
  // lower_bound yields the first name not less than the one sought, which may be a different name
  // or the end, hence both tests.
  return it != t.end() && name == it->name ? &*it : nullptr;
}

// The name each character is written with, built once at compile time.
struct SEntityNames {
  // Eight bytes hold the longest name, six characters, and the zero filling ends each string. An
  // entry left empty means the byte has no name.
  char name[256][8] = {};
  constexpr SEntityNames() {
    for (int i = 0; i < 256; ++i) {
      if (i < 32 || i == 127 || (i >= 128 && i < 160)) {
        char digits[4] = {};
        int n = 0;
        // Digits come out last first, so 150 is gathered as 0, 5, 1 and turned round below into
        // "#150". The n == 0 test lets character 0 still yield one digit.
        for (int v = i; v != 0 || n == 0; v /= 10) digits[n++] = static_cast<char>('0' + v % 10);
        name[i][0] = '#';
        for (int k = 0; k < n; ++k) name[i][1 + k] = digits[n - 1 - k];
      } else if (i >= 160) {
        const char* text = Latin1Names[i - 160];
        for (int k = 0; text[k] != 0; ++k) name[i][k] = text[k];
      }
    }
    Set('"', "quot");
    Set('&', "amp");
    Set('<', "lt");
    Set('>', "gt");
  }
  constexpr void Set(int i, const char* text) {
    for (int k = 0; text[k] != 0; ++k) name[i][k] = text[k];
  }
};
constexpr SEntityNames EntityNames;

}  // namespace

// Tries a numeric reference first, then the whole run of letters and digits as a name, and last a
// shorter known name at its start.
int DecodeReference(const char* s, std::size_t n, std::size_t& used) {
  used = 0;
  if (n == 0) return kNoReference;
  if (s[0] == '#') {
    std::size_t i = 1;
    bool hex = i < n && (s[i] == 'x' || s[i] == 'X');
    if (hex) ++i;
    std::size_t digits = i;
    unsigned long value = 0;
    while (i < n && (hex ? IsHexDigit(s[i]) : IsDigit(s[i]))) {
      int d = IsDigit(s[i]) ? s[i] - '0' : Lower(s[i]) - 'a' + 10;
      // Once the value has passed the Unicode range it stops growing, so a long row of digits
      // cannot overflow, yet the digits are still consumed.
      if (value < 0x110000) value = value * (hex ? 16 : 10) + static_cast<unsigned long>(d);
      ++i;
    }
    if (i == digits) {
      // "&#" without a digit names no character: kept as the page wrote it.
      used = i < n && s[i] == ';' ? i + 1 : i;
      return kVerbatim;
    }
    if (i < n && s[i] == ';') ++i;
    used = i;
    // Numbers below 256 are taken as Windows-1252 bytes, so 150 and 8211 both give 0x96. The -1
    // for a character without a byte fails IsTextByte and ends as kVerbatim, as control characters
    // do.
    int b = value < 0x100 ? static_cast<int>(value) : ByteOfUnicode(value);
    return IsTextByte(b) ? b : kVerbatim;
  }
  std::size_t k = 0;
  while (k < n && k < 10 && IsAlnum(s[k])) ++k;
  if (k == 0) return kNoReference;
  bool semicolon = k < n && s[k] == ';';
  if (const SEntity* e = FindEntity(std::string_view(s, k))) {
    used = k + (semicolon ? 1 : 0);
    return e->code;
  }
  if (semicolon) {
    // A name this system does not know: left as the page wrote it.
    used = k + 1;
    return kVerbatim;
  }
  // Longest prefix first: "notin" without a semicolon matches at "not", gives byte 172 and leaves
  // "in" as text. Two is the length of the shortest names, "lt" and "gt"; with k at 1 the loop
  // does not run.
  for (std::size_t p = k - 1; p >= 2; --p) {
    const SEntity* e = FindEntity(std::string_view(s, p));
    if (e != nullptr && e->legacy) {
      used = p;
      return e->code;
    }
  }
  return kNoReference;
}

const char* EntityName(unsigned char ch) {
  // The pointer leads into the constant table, so the caller must not free it.
  return EntityNames.name[ch][0] != 0 ? EntityNames.name[ch] : nullptr;
}

}  // namespace html

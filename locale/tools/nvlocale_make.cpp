// nvlocale-make: writes the installation's locale file from its plain source.
//
//   nvlocale-make --ui XX SOURCE OUTPUT
//
// The source is UTF-8, one "key = text" a line; '#' starts a comment line.
// Lines before the first section are texts of every installation; a section
// "[ui XX]" holds the texts of the user-interface language XX (two lower-case
// hex digits), and only the section chosen by --ui is written. Every section
// must hold the same keys, so no language misses a text. Texts are stored in
// Windows-1252; a character it lacks is an error, as are 0xFF (the file's
// separator) and control characters. Button captions ("..._Html...") go into
// page markup as attribute values, so they may not hold '"', '<', '>' or '&'.
// A text fits the smallest buffer a caller offers (the server's 256 bytes).

#include "locale/LocaleFile.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// One less than the 256 bytes of the smallest buffer, which leaves room for the terminating null.
// Windows-1252 takes one byte a character, so the limit counts characters too.
constexpr std::size_t kMaxTextLength = 255;

struct Entry {
  std::string text;  // Windows-1252
  // Kept so that the comparison of sections, made after the whole source is read, can still name a
  // line.
  int line;
};

// Parse keeps the keys of `common` and of the sections apart, so main can append one section to
// the common texts without a duplicate. The maps also put the output in key order, whatever the
// order of the source.
struct Source {
  std::map<std::string, Entry> common;
  std::map<std::string, std::map<std::string, Entry>> byLanguage;  // "09" -> texts
};

[[noreturn]] void Fail(const std::string& where, int line, const std::string& what) {
  throw std::runtime_error(where + ":" + std::to_string(line) + ": " + what);
}

std::string Trim(const std::string& s) {
  const std::size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Windows-1252 byte of a code point, or -1.
int To1252(unsigned cp) {
  // Entry i is the character of byte 0x80 + i: 0x20AC at index 0 is byte 0x80, 0x0178 at index 31
  // is 0x9F. A 0 marks a byte without a character.
  static const unsigned kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                     0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  if (cp < 0x80) return static_cast<int>(cp);
  // From 0xA0 to 0xFF the byte equals the code point. The code points 0x80 to 0x9F are not in the
  // table either and end as -1.
  if (cp >= 0xA0 && cp <= 0xFF) return static_cast<int>(cp);
  for (int i = 0; i < 32; ++i) {
    if (kHigh[i] != 0 && kHigh[i] == cp) return 0x80 + i;
  }
  return -1;
}

std::string Utf8To1252(const std::string& utf8, const std::string& where, int line) {
  std::string out;
  // The index moves at the bottom of the loop, by the length of the whole sequence.
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // The number of continuation bytes after the lead. It stays -1 for a byte that cannot begin a
    // sequence: a stray continuation byte, or 0xF8 and above.
    int extra = -1;
    if (lead < 0x80) {
      extra = 0;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3;
    }
    // Must come before the loop below, which reads `extra` bytes past i: a sequence cut off by the
    // end of the text stops here.
    if (extra < 0 || utf8.size() - i < static_cast<std::size_t>(extra) + 1) Fail(where, line, "not UTF-8");
    // The shift leaves the lead's payload bits: 0x1F, 0x0F or 0x07 for 1, 2 or 3 further bytes.
    // The euro sign E2 82 AC gives 0x2, then 0x82, then 0x20AC, which To1252 turns into byte 0x80.
    unsigned cp = extra == 0 ? lead : lead & (0x3Fu >> extra);
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) Fail(where, line, "not UTF-8");
      cp = cp << 6 | (next & 0x3Fu);
    }
    static const unsigned kShortest[4] = {0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms: C0 AF would decode to 0x2F, which needs only one byte.
    if (cp < kShortest[extra]) Fail(where, line, "not UTF-8");
    i += static_cast<std::size_t>(extra) + 1;
    const int byte = To1252(cp);
    if (byte < 0) Fail(where, line, "a character that Windows-1252 lacks (U+" + std::to_string(cp) + ")");
    // A tab inside a text fails here too, since Trim takes tabs only from the ends.
    if (byte < 0x20 || byte == 0x7F) Fail(where, line, "a control character");
    if (byte == 0xFF) Fail(where, line, "the character 0xFF separates the file's texts and cannot be stored");
    out += static_cast<char>(byte);
  }
  return out;
}

bool ValidKey(const std::string& key) {
  if (key.empty()) return false;
  for (char c : key) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

// The size is tested first, so both digits exist when they are read. An empty code, as main has
// without --ui, is invalid.
bool ValidLanguage(const std::string& code) {
  return code.size() == 2 && std::string("0123456789abcdef").find(code[0]) != std::string::npos &&
         std::string("0123456789abcdef").find(code[1]) != std::string::npos;
}

// Reads the source in one pass, filling the map that `scope` points to, then compares the sections
// with each other. The first error throws, so a returned Source has passed every check.
Source Parse(const std::string& path) {
  // Binary mode gives the same bytes on every platform; the '\r' of a CRLF line end is removed by
  // hand below.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path + ": cannot open");
  Source source;
  // Moves to a section at its header and never back to the common texts. Adding further sections
  // leaves the pointer valid, as a std::map does not move its elements.
  std::map<std::string, Entry>* scope = &source.common;
  std::string raw;
  int line = 0;
  while (std::getline(in, raw)) {
    ++line;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    const std::string text = Trim(raw);
    if (text.empty() || text[0] == '#') continue;
    if (text[0] == '[') {
      // The length is tested first, so text[6] exists: in "[ui 09]" the digits stand at 4 and 5
      // and the bracket at 6.
      if (text.size() != 7 || text.compare(0, 4, "[ui ") != 0 || text[6] != ']' || !ValidLanguage(text.substr(4, 2)))
        Fail(path, line, "a section is written \"[ui XX]\" with two lower-case hex digits");
      const std::string code = text.substr(4, 2);
      if (source.byLanguage.count(code) != 0) Fail(path, line, "section [ui " + code + "] given twice");
      // Creates the section even if no key follows, so an empty one still takes part in the final
      // comparison and is reported as missing the others' keys.
      scope = &source.byLanguage[code];
      continue;
    }
    // Only the first '=' divides the line: "a = b = c" is key "a" with the text "b = c".
    const std::size_t eq = text.find('=');
    if (eq == std::string::npos) Fail(path, line, "expected \"key = text\"");
    const std::string key = Trim(text.substr(0, eq));
    const std::string value = Utf8To1252(Trim(text.substr(eq + 1)), path, line);
    if (!ValidKey(key)) Fail(path, line, "a key is made of letters, digits and '_'");
    if (value.empty()) Fail(path, line, "key \"" + key + "\" has no text");
    // Measured after conversion, so an accented letter of two UTF-8 bytes counts once.
    if (value.size() > kMaxTextLength)
      Fail(path, line, "key \"" + key + "\": longer than " + std::to_string(kMaxTextLength) + " characters");
    if (key.find("_Html") != std::string::npos && value.find_first_of("\"<>&") != std::string::npos)
      Fail(path, line, "key \"" + key + "\" is written into pages: no '\"', '<', '>' or '&'");
    if (scope->count(key) != 0) Fail(path, line, "key \"" + key + "\" given twice");
    if (scope != &source.common && source.common.count(key) != 0)
      Fail(path, line, "key \"" + key + "\" is already a text of every language");
    (*scope)[key] = Entry{value, line};
  }
  // Each section is held against all the others, so a key missing on either side is found. This
  // covers sections that --ui did not choose, since Parse does not know the choice.
  for (const auto& [code, texts] : source.byLanguage) {
    for (const auto& [key, entry] : texts) {
      if (source.common.count(key) != 0)
        Fail(path, entry.line, "key \"" + key + "\" is already a text of every language");
      for (const auto& [other, otherTexts] : source.byLanguage) {
        if (otherTexts.count(key) == 0)
          Fail(path, entry.line, "key \"" + key + "\" of [ui " + code + "] is missing from [ui " + other + "]");
      }
    }
  }
  return source;
}

// Writes beside the target and then renames over it, so a failed write leaves the previous output
// as it was. The temporary has the target's path plus ".tmp", which keeps both in one directory.
void WriteAtomically(const std::string& path, const std::vector<char>& bytes) {
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closed before the test because buffered bytes may reach the disk only now, and a full disk
    // shows only then. A failed open is caught by the same test.
    out.close();
    if (!out) throw std::runtime_error(temporary + ": cannot write");
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  if (error) {
    std::filesystem::remove(temporary, error);
    throw std::runtime_error(path + ": cannot write");
  }
}

// Status 2 means a wrong command line; main returns 1 for a source or output that failed.
int Usage() {
  std::fprintf(stderr, "usage: nvlocale-make --ui XX SOURCE OUTPUT\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string language;
  // The option is recognised only in first place; elsewhere `language` stays empty and the usage
  // text is printed.
  if (args.size() >= 2 && args[0] == "--ui") {
    language = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.size() != 2 || !ValidLanguage(language)) return Usage();
  try {
    const Source source = Parse(args[0]);
    std::vector<nvlocale::TextPair> pairs;
    for (const auto& [key, entry] : source.common) pairs.emplace_back(key, entry.text);
    const auto chosen = source.byLanguage.find(language);
    if (chosen == source.byLanguage.end()) throw std::runtime_error(args[0] + ": no section [ui " + language + "]");
    for (const auto& [key, entry] : chosen->second) pairs.emplace_back(key, entry.text);
    const std::string reserved = "Nolvex user-interface texts, language " + language;
    // The file's bytes are complete before the output is touched, so an error in the source or in
    // building them leaves an existing file alone.
    WriteAtomically(args[1], nvlocale::BuildLocaleFile(std::move(pairs), reserved));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "nvlocale-make: %s\n", e.what());
    return 1;
  }
  return 0;
}

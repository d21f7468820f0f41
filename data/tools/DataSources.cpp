/*
 * Reads the text sources of an English and a Portuguese lexicon into memory and writes entries
 * back as nested list text. Load checks the folders, reads the paradigms, then takes the .lex
 * files of a folder before its .pairs files, so that translations join frames already there. Lines
 * are converted to Windows-1252 before they are split, and both readers reach their entries
 * through SourceLexicon::Get, which holds the rules for keys. Bad input ends the load with a
 * DataError that names the place, and what was read until then stays in the data.
 */
#include "data/tools/DataSources.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace nvdata {

namespace fs = std::filesystem;

// Decodes one character at a time and throws invalid_argument for what it cannot place. Bytes C3
// A9 give (3 << 6) | 0x29 = 0xE9, which is stored as it is; E2 82 AC give 0x20AC, which the table
// turns into 0x80.
std::string ToWindows1252(const std::string& utf8) {
  // The code points that Windows-1252 places in 0x80-0x9F.
  static const std::pair<unsigned, unsigned char> kHigh[] = {
      {0x20AC, 0x80}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84}, {0x2026, 0x85}, {0x2020, 0x86},
      {0x2021, 0x87}, {0x02C6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8A}, {0x2039, 0x8B}, {0x0152, 0x8C},
      {0x017D, 0x8E}, {0x2018, 0x91}, {0x2019, 0x92}, {0x201C, 0x93}, {0x201D, 0x94}, {0x2022, 0x95},
      {0x2013, 0x96}, {0x2014, 0x97}, {0x02DC, 0x98}, {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B},
      {0x0153, 0x9C}, {0x017E, 0x9E}, {0x0178, 0x9F}};
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    unsigned cp = 0;
    int extra = 0;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      extra = 3;
    } else {
      throw std::invalid_argument("malformed UTF-8");
    }
    // i + extra is the index of the character's last byte, so this test keeps the loop below
    // inside the text.
    if (extra > 0 && i + extra >= utf8.size())
      throw std::invalid_argument("truncated UTF-8 sequence");
    for (int k = 1; k <= extra; ++k) {
      unsigned char next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) throw std::invalid_argument("malformed UTF-8");
      cp = (cp << 6) | (next & 0x3F);
    }
    i += 1 + extra;
    // These ranges have the same numbers in Windows-1252. Code points 0x80 to 0x9F are control
    // characters in Unicode; they fall through to the table, which does not list them, and are
    // refused.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      out.push_back(static_cast<char>(cp));
      continue;
    }
    auto found = std::find_if(std::begin(kHigh), std::end(kHigh), [cp](const auto& p) { return p.first == cp; });
    if (found == std::end(kHigh)) throw std::invalid_argument("character outside Windows-1252");
    out.push_back(static_cast<char>(found->second));
  }
  return out;
}

// Splits at the commas of the outer level and leaves inner lists as text for a further call:
// "(a,(b,c),)" gives "a", "(b,c)" and an empty item. An empty text has no items, but "()" has one
// empty item.
std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  if (text.empty()) return items;
  if (text.size() < 2 || text.front() != '(' || text.back() != ')')
    throw std::invalid_argument("not a list text: " + text.substr(0, 40));
  int depth = 0;
  std::string current;
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    char ch = text[i];
    if (ch == '(') ++depth;
    if (ch == ')') --depth;
    // Tested at each character, because a text such as "(a)(b)" begins and ends properly and its
    // depth is back at 0 by the end.
    if (depth < 0) throw std::invalid_argument("unbalanced list text: " + text.substr(0, 40));
    if (ch == ',' && depth == 0) {
      items.push_back(std::move(current));
      // A string that was moved from has no certain content, so it is cleared before the next
      // item.
      current.clear();
    } else {
      current.push_back(ch);
    }
  }
  if (depth != 0) throw std::invalid_argument("unbalanced list text: " + text.substr(0, 40));
  // The last item has no comma after it and is added here.
  items.push_back(std::move(current));
  return items;
}

namespace {

// The reverse of SplitList. No items become an empty text and not "()", which would read back as
// one empty item.
std::string FormatList(const std::vector<std::string>& items) {
  if (items.empty()) return std::string();
  std::string out = "(";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ',';
    out += items[i];
  }
  return out + ")";
}

// Removes the '*' marks, so "ab*c" becomes "abc". A key of one character is kept, so that "*" can
// be an entry itself.
std::string PlainKey(const std::string& key) {
  if (key.size() <= 1) return key;
  std::string plain;
  for (char c : key)
    if (c != '*') plain.push_back(c);
  return plain;
}

// Declared as not returning, so functions with a result may end in a call to it.
[[noreturn]] void Fail(const std::string& where, const std::string& message) {
  throw DataError(where + ": " + message);
}

// Reads "(meta,attributes,forms,translations)", where the last three are lists or empty.
// "(n,(A_g,f),,(casa,))" gives meta n, the attribute A_g with value f, no forms and the
// translation casa.
SourceFrame ParseFrame(const std::string& text, const std::string& where) {
  try {
    std::vector<std::string> items = SplitList(text);
    if (items.size() != 4) Fail(where, "a frame has 4 items");
    SourceFrame frame;
    frame.meta = items[0];
    std::vector<std::string> attrs = SplitList(items[1]);
    if (attrs.size() % 2 != 0) Fail(where, "attributes are not pairs");
    for (std::size_t k = 0; k < attrs.size(); k += 2) frame.attributes.emplace_back(attrs[k], attrs[k + 1]);
    frame.forms = SplitList(items[2]);
    if (frame.forms.size() % 3 != 0) Fail(where, "forms are not triples");
    std::vector<std::string> translations = SplitList(items[3]);
    if (translations.size() % 2 != 0) Fail(where, "translations are not pairs");
    for (std::size_t k = 0; k < translations.size(); k += 2) {
      // A translation is followed by its condition, which must be empty; SourceFrame::Text writes
      // the empty item back.
      if (!translations[k + 1].empty()) Fail(where, "translation conditions are not used in the data");
      frame.translations.push_back(translations[k]);
    }
    return frame;
  } catch (const std::invalid_argument& e) {
    Fail(where, e.what());
  }
}

std::vector<std::string> Lines(const fs::path& path) {
  // Binary mode leaves carriage returns in the lines, so that Converted can refuse them on any
  // platform.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw DataError(path.string() + ": cannot be read");
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw DataError(path.string() + ": cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  try {
    return ToWindows1252(text.str());
  } catch (const std::invalid_argument& e) {
    throw DataError(path.string() + ": " + e.what());
  }
}

// A '#' starts a comment only in the first column. The test for an empty line comes first because
// the next one reads its first character.
bool Skipped(const std::string& line) {
  return line.empty() || line[0] == '#' || line.find_first_not_of(" \t") == std::string::npos;
}

std::string Converted(const std::string& line, const std::string& where) {
  if (line.find('\r') != std::string::npos) Fail(where, "carriage return");
  try {
    return ToWindows1252(line);
  } catch (const std::invalid_argument& e) {
    Fail(where, e.what());
  }
}

void ReadLex(const fs::path& path, SourceLexicon* lexicon) {
  std::vector<std::string> lines = Lines(path);
  for (std::size_t n = 0; n < lines.size(); ++n) {
    if (Skipped(lines[n])) continue;
    std::string where = path.string() + ":" + std::to_string(n + 1);
    std::string line = Converted(lines[n], where);
    std::size_t tab = line.find('\t');
    // A tab at position 0 would mean an empty key.
    if (tab == std::string::npos || tab == 0) Fail(where, "no key and tab before the frame");
    // Several tabs may stand between key and frame to line up columns, and tabs at the end are cut
    // off. The key takes the text before the first tab.
    std::size_t start = line.find_first_not_of('\t', tab);
    std::size_t end = line.find_last_not_of('\t');
    if (start == std::string::npos) Fail(where, "no frame");
    std::string key = line.substr(0, tab);
    SourceEntry& entry = lexicon->Get(key, where);
    // A line always adds a frame, even when the entry has one with the same meta; AddTranslation,
    // by contrast, merges into it.
    entry.frames.push_back(ParseFrame(line.substr(start, end + 1 - start), where));
  }
}

// Reads "name=value" items separated by white space; an empty text or "-" means none. The first
// '=' divides, so "a=b=c" gives the name a and the value "b=c".
std::vector<std::pair<std::string, std::string>> ParseAttributes(const std::string& text, const std::string& where) {
  std::vector<std::pair<std::string, std::string>> out;
  if (text.empty() || text == "-") return out;
  std::istringstream items(text);
  std::string item;
  while (items >> item) {
    std::size_t eq = item.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == item.size()) Fail(where, "attribute " + item + " is not name=value");
    out.emplace_back(item.substr(0, eq), item.substr(eq + 1));
  }
  return out;
}

void ReadPairs(const fs::path& path, SourceData* data) {
  std::vector<std::string> lines = Lines(path);
  for (std::size_t n = 0; n < lines.size(); ++n) {
    if (Skipped(lines[n])) continue;
    std::string where = path.string() + ":" + std::to_string(n + 1);
    std::string line = Converted(lines[n], where);
    std::vector<std::string> cols;
    std::size_t at = 0;
    while (at <= line.size()) {
      std::size_t tab = line.find('\t', at);
      if (tab == std::string::npos) tab = line.size();
      // Empty columns are dropped, so runs of tabs count as one. A column left out before a filled
      // one must therefore be written as "-", or the later ones move to the left.
      if (tab > at) cols.push_back(line.substr(at, tab - at));
      at = tab + 1;
    }
    if (cols.size() < 3 || cols.size() > 5) Fail(where, "a pair line has 3 to 5 columns");
    // Fills the missing attribute columns with "-", which ParseAttributes reads as none. It must
    // come before the references below, as growing the vector may move its strings.
    cols.resize(5, "-");
    const std::string& english = cols[0];
    // "+CLASS" marks a further translation kept on purpose; it compiles as CLASS.
    const std::string meta = cols[1].size() > 1 && cols[1][0] == '+' ? cols[1].substr(1) : cols[1];
    const std::string& portuguese = cols[2];
    // One line feeds both lexicons, each side being the other's translation. The fifth column
    // holds the attributes for the English entry and the fourth those for the Portuguese one. A
    // word keeps its '*' marks as a key and loses them as a translation.
    data->english.AddTranslation(english, meta, ParseAttributes(cols[4], where), PlainKey(portuguese), where);
    data->portuguese.AddTranslation(portuguese, meta, ParseAttributes(cols[3], where), PlainKey(english), where);
  }
}

std::vector<fs::path> FilesEnding(const fs::path& folder, const std::string& ending) {
  std::vector<fs::path> out;
  std::error_code ec;
  // A folder without this subfolder is allowed and simply adds no files.
  if (!fs::is_directory(folder, ec)) return out;
  for (const auto& item : fs::directory_iterator(folder)) {
    std::string name = item.path().filename().string();
    // The name must be longer than the ending, so a file called just ".lex" is not taken.
    if (name.size() > ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
      out.push_back(item.path());
  }
  // The order of a directory listing is not defined; sorting keeps the order of entries and frames
  // the same on each machine.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

// Writes the form that ParseFrame reads, with an empty condition after each translation.
std::string SourceFrame::Text() const {
  std::vector<std::string> attrs, trans;
  for (const auto& [name, value] : attributes) {
    attrs.push_back(name);
    attrs.push_back(value);
  }
  for (const std::string& t : translations) {
    trans.push_back(t);
    trans.emplace_back();
  }
  return "(" + meta + "," + FormatList(attrs) + "," + FormatList(forms) + "," + FormatList(trans) + ")";
}

std::string SourceEntry::Plain() const { return PlainKey(key); }

std::string SourceEntry::Text() const {
  // The list opens with an empty item before the key: "(,casa,(n,,,(house,)))".
  std::string text = "(," + key;
  for (const SourceFrame& frame : frames) text += "," + frame.Text();
  return text + ")";
}

// Looks up by the key without '*' marks. The pointer leads into entries, so it should not be kept
// across a call to Get that may add one.
const SourceEntry* SourceLexicon::Find(const std::string& plain) const {
  auto found = index.find(plain);
  return found == index.end() ? nullptr : &entries[found->second];
}

SourceEntry& SourceLexicon::Get(const std::string& key, const std::string& where) {
  if (key.empty() || key.front() == ' ' || key.back() == ' ') Fail(where, "key '" + key + "' is empty or has outer blanks");
  // These characters would break the list text of the entry. A key of one character is exempt, so
  // that punctuation can have entries.
  if (key.size() > 1 && key.find_first_of(",()") != std::string::npos)
    Fail(where, "key '" + key + "' holds ',' '(' or ')'");
  std::string plain = PlainKey(key);
  auto found = index.find(plain);
  if (found == index.end()) {
    // The size before the insertion is the index that the new entry is about to get.
    index.emplace(plain, entries.size());
    entries.push_back(SourceEntry{key, {}, where});
    return entries.back();
  }
  SourceEntry& entry = entries[found->second];
  // An unmarked key finds the entry however it is marked, but a marked one must match it exactly.
  // After "ab*c", "abc" is accepted and "a*bc" is refused; "ab*c" is also refused when "abc" came
  // first, so the marks belong in the first mention.
  if (key.size() > 1 && key.find('*') != std::string::npos && entry.key != key)
    Fail(where, "key '" + plain + "' marked differently: '" + entry.key + "' and '" + key + "'");
  return entry;
}

// Merges into the first frame with the same meta, or adds a frame when there is none. New
// attributes are added and equal ones pass, but A_g=m against a stored A_g=f stops the load.
void SourceLexicon::AddTranslation(const std::string& key, const std::string& meta,
                                   const std::vector<std::pair<std::string, std::string>>& attributes,
                                   const std::string& translation, const std::string& where) {
  SourceEntry& entry = Get(key, where);
  for (SourceFrame& frame : entry.frames) {
    if (frame.meta != meta) continue;
    for (const auto& [name, value] : attributes) {
      auto present = std::find_if(frame.attributes.begin(), frame.attributes.end(),
                                  [&](const auto& a) { return a.first == name; });
      if (present == frame.attributes.end()) {
        frame.attributes.emplace_back(name, value);
      } else if (present->second != value) {
        Fail(where, "'" + key + "' (" + meta + "): " + name + "=" + value + " against " + name + "=" + present->second);
      }
    }
    // The same translation is kept once, in the place where it first appeared.
    if (std::find(frame.translations.begin(), frame.translations.end(), translation) == frame.translations.end())
      frame.translations.push_back(translation);
    return;
  }
  SourceFrame frame;
  frame.meta = meta;
  frame.attributes = attributes;
  frame.translations.push_back(translation);
  entry.frames.push_back(std::move(frame));
}

void Load(const std::vector<fs::path>& folders, SourceData* data) {
  if (folders.empty()) throw DataError("no data folder");
  // All folders are checked before anything is read, so a wrong path fails with the data still
  // untouched.
  for (const fs::path& folder : folders) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) throw DataError(folder.string() + ": not a folder");
  }
  // The paradigms come from the first folder alone; the folders after it add entries and pairs.
  data->englishParadigm = ReadWhole(folders[0] / "en" / "09.frm.txt");
  data->portugueseParadigm = ReadWhole(folders[0] / "pt" / "16.frm.txt");
  for (const fs::path& folder : folders) {
    for (const fs::path& file : FilesEnding(folder / "en", ".lex")) ReadLex(file, &data->english);
    for (const fs::path& file : FilesEnding(folder / "pt", ".lex")) ReadLex(file, &data->portuguese);
    for (const fs::path& file : FilesEnding(folder / "enpt", ".pairs")) ReadPairs(file, data);
  }
}

}  // namespace nvdata

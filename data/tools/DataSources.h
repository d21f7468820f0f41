#pragma once
// The language data sources read into the entries of both directions, as the
// compile step hands them to the dictionary service: the paradigm texts, the
// entry lines (.lex) and the pair lines (.pairs) of one or more data folders,
// each text already converted to Windows-1252. The rules follow
// data/tools/nvdata.py, which the checker uses.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace nvdata {

// A source fault: "file:line: message".
struct DataError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// UTF-8 to Windows-1252; throws std::invalid_argument for a malformed sequence
// or a character the code page lacks.
std::string ToWindows1252(const std::string& utf8);

// The top-level items of a parenthesised list text; "" gives none. Throws
// std::invalid_argument when the text is not a list.
std::vector<std::string> SplitList(const std::string& text);

struct SourceFrame {
  std::string meta;
  std::vector<std::pair<std::string, std::string>> attributes;  // name, value
  std::vector<std::string> forms;                               // inflection, rule, form, ...
  std::vector<std::string> translations;
  // The frame as the entry text holds it.
  std::string Text() const;
};

struct SourceEntry {
  std::string key;  // with the "*" marks
  std::vector<SourceFrame> frames;
  std::string where;
  // The key as the dictionary stores it.
  std::string Plain() const;
  // The entry text; keys "," "(" ")" cannot stand in it (see NeedsOwnKey).
  std::string Text() const;
  bool NeedsOwnKey() const { return key == "," || key == "(" || key == ")"; }
};

class SourceLexicon {
 public:
  std::vector<SourceEntry>& Entries() { return entries; }
  const std::vector<SourceEntry>& Entries() const { return entries; }
  const SourceEntry* Find(const std::string& plain) const;
  SourceEntry& Get(const std::string& key, const std::string& where);
  void AddTranslation(const std::string& key, const std::string& meta,
                      const std::vector<std::pair<std::string, std::string>>& attributes,
                      const std::string& translation, const std::string& where);

 private:
  std::vector<SourceEntry> entries;
  std::unordered_map<std::string, std::size_t> index;
};

struct SourceData {
  std::string englishParadigm;     // 09.frm text
  std::string portugueseParadigm;  // 16.frm text
  SourceLexicon english;           // direction 09 to 16
  SourceLexicon portuguese;        // direction 16 to 09
};

// Reads the paradigms of `folders[0]` and then, folder by folder, its en/*.lex,
// pt/*.lex and enpt/*.pairs in file-name order. A missing folder is a fault;
// missing subfolders hold nothing.
void Load(const std::vector<std::filesystem::path>& folders, SourceData* data);

}  // namespace nvdata

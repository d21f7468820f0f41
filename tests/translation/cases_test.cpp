// The translation cases: every *.cases file of this folder is one test. A line
// "English ⇒ Portuguese" (optionally followed by " # why") is one case; blank
// lines and lines that start with "#" are comments. The English sentences of a
// file go through the installed nolvex-translate as the paragraphs of one page,
// and each paragraph must come back as its Portuguese exactly, character
// references read as the characters they name. A failure lists every wrong
// case of the file with its line.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/Installed.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kArrow = " \xE2\x87\x92 ";  // " ⇒ "
constexpr const char* kNote = " # ";

struct SCase {
  int line = 0;
  std::string english;
  std::string portuguese;
};

// The cases of a file, and its lines that are neither cases nor comments.
struct SCases {
  std::vector<SCase> cases;
  std::vector<SCase> malformed;  // the line's text in `english`
};

std::string Trimmed(const std::string& text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

SCases ReadCases(const fs::path& file) {
  SCases read;
  std::ifstream in(file, std::ios::binary);
  std::string text;
  for (int line = 1; std::getline(in, text); ++line) {
    const std::string trimmed = Trimmed(text);
    if (trimmed.empty() || trimmed[0] == '#') continue;
    const std::size_t arrow = trimmed.find(kArrow);
    SCase c{line, Trimmed(trimmed.substr(0, arrow == std::string::npos ? 0 : arrow)), ""};
    if (arrow != std::string::npos) {
      std::string rest = trimmed.substr(arrow + std::char_traits<char>::length(kArrow));
      c.portuguese = Trimmed(rest.substr(0, rest.find(kNote)));
    }
    if (c.english.empty() || c.portuguese.empty() || c.portuguese.find(Trimmed(kArrow)) != std::string::npos) {
      read.malformed.push_back({line, trimmed, ""});
      continue;
    }
    read.cases.push_back(c);
  }
  return read;
}

// A page of plain text: the characters that would start markup are written as
// references.
std::string AsHtmlText(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else
      out += c;
  }
  return out;
}

std::vector<fs::path> CasesFiles() {
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(NV_CASES_DIR))
    if (entry.path().extension() == ".cases") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// "verbs.cases" is the test "verbs", "be-and-have.cases" "be_and_have".
std::string TestName(const testing::TestParamInfo<fs::path>& info) {
  std::string name = info.param.stem().string();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

class TranslationCases : public testing::TestWithParam<fs::path> {
 protected:
  static void SetUpTestSuite() { build = new nvtest::InstalledBuild(); }
  static void TearDownTestSuite() {
    delete build;
    build = nullptr;
  }

  static inline nvtest::InstalledBuild* build = nullptr;
};

TEST_P(TranslationCases, EveryCaseComesOutRight) {
  const fs::path& file = GetParam();
  const SCases read = ReadCases(file);
  for (const SCase& bad : read.malformed)
    ADD_FAILURE_AT(file.c_str(), bad.line) << "not a case (English \xE2\x87\x92 Portuguese): " << bad.english;
  ASSERT_FALSE(read.cases.empty()) << file << " holds no case";
  ASSERT_TRUE(build->Installed()) << "scripts/install.sh failed";

  std::string page = "<html><head><meta charset=\"utf-8\"></head><body>\n";
  for (const SCase& c : read.cases) page += "<p>" + AsHtmlText(c.english) + "</p>\n";
  page += "</body></html>\n";
  int status = 0;
  const std::string translated = build->Translate(page, &status);
  ASSERT_EQ(status, 0) << "nolvex-translate failed";

  const std::vector<std::string> paragraphs = nvtest::Paragraphs(translated);
  ASSERT_EQ(paragraphs.size(), read.cases.size()) << "one paragraph per case expected:\n" << translated;
  for (std::size_t i = 0; i < read.cases.size(); ++i) {
    const SCase& c = read.cases[i];
    const std::string got = nvtest::DecodeReferences(paragraphs[i]);
    if (got != c.portuguese)
      ADD_FAILURE_AT(file.c_str(), c.line) << c.english << "\n  expected: " << c.portuguese
                                           << "\n  got:      " << got;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TranslationCases, testing::ValuesIn(CasesFiles()), TestName);

}  // namespace

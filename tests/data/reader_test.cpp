// The shipped data sources read by the dictionary service's own readers: the
// paradigms parse, write back unchanged, and inflect and un-inflect as the
// modules expect; every entry of the .lex files reads and writes back as it is.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>

#include "dictionary/DicObject.h"
#include "dictionary/Entries.h"
#include "dictionary/MetaFrame.h"
#include "tests/support/TestEnv.h"

namespace {

// Passed where GetInflection and FindRule take an index, this value makes them search by the name
// in the next argument. The result is the index found, and the callers here treat a negative one
// as no match.
constexpr short kByName = static_cast<short>(0x8000);

// The sources are UTF-8; the system's text is Windows-1252. Latin-1 letters
// keep their code; the few typographic marks sit in 0x80-0x9F.
std::string ToWindows1252(const std::string& utf8) {
  // Pairs of code point and Windows-1252 byte for characters whose two codes differ: U+2014
  // becomes 0x97. A new mark in the sources needs a row here, or the conversion throws.
  static const std::pair<unsigned, unsigned char> kHigh[] = {
      {0x2013, 0x96}, {0x2014, 0x97}, {0x2018, 0x91}, {0x2019, 0x92},
      {0x201C, 0x93}, {0x201D, 0x94}, {0x2026, 0x85}, {0x20AC, 0x80}};
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    unsigned cp = 0;
    int extra = 0;
    // The lead byte gives the top bits and the number of bytes that follow. For C3 A3, 0xC3 leaves
    // 3 with one byte to come, and (3 << 6) | 0x23 gives 0xE3. Four-byte sequences and stray
    // continuation bytes match no branch and throw.
    if (c < 0x80) { cp = c; }
    else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; extra = 1; }
    else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; extra = 2; }
    else throw std::runtime_error("unexpected UTF-8 sequence");
    // i + extra is the index of the sequence's last byte, so it has to lie inside the text before
    // the loop below reads it.
    if (i + extra >= utf8.size() && extra > 0) throw std::runtime_error("truncated UTF-8 sequence");
    for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += 1 + extra;
    // Code points 0x80 to 0x9F are kept out of the direct copy because Windows-1252 uses those
    // bytes for other characters; they go on to the table and throw there.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) { out.push_back(static_cast<char>(cp)); continue; }
    bool found = false;
    for (const auto& [code, byte] : kHigh) {
      if (code == cp) { out.push_back(static_cast<char>(byte)); found = true; }
    }
    if (!found) throw std::runtime_error("character outside Windows-1252");
  }
  return out;
}

std::string S(const CStr& s) { return s.Text(); }

// Parses both paradigms afresh before each test and keeps the converted texts beside the parsed
// frames, so that the written text can be compared with what was read.
class ShippedParadigm : public ::testing::Test {
 protected:
  static std::string Load(const char* relative) {
    return ToWindows1252(nvtest::ReadFile(nvtest::SourceDir() / "data" / relative));
  }
  void SetUp() override {
    english = Load("en/09.frm.txt");
    portuguese = Load("pt/16.frm.txt");
    en.ReadText(english.c_str());
    pt.ReadText(portuguese.c_str());
  }
  static IMetaFrame* Frame(CMetaFrames& frames, const char* name) {
    IMetaFrame* frame = frames.FindByName(name);
    EXPECT_NE(frame, nullptr) << name;
    return frame;
  }
  // Resolves the inflection first, since a rule is looked up inside its inflection, then inflects
  // the word by the two indexes. An unknown name comes back as a marker such as "<no 01/03>",
  // which fails the caller's comparison and shows what was asked for.
  static std::string Form(IMetaFrame* frame, const char* word, const char* inflection, const char* rule) {
    CStr inflName(inflection), ruleName(rule);
    short i = frame->GetInflection(kByName, &inflName, nullptr);
    short r = i >= 0 ? frame->FindRule(i, kByName, &ruleName, nullptr) : -1;
    if (i < 0 || r < 0) return std::string("<no ") + inflection + "/" + rule + ">";
    return S(frame->Inflect(word, i, r));
  }
  // Un-inflects the word and turns each candidate into (base, inflection name, rule name). The set
  // makes the order of the candidates and repeats irrelevant to the tests.
  static std::set<std::tuple<std::string, std::string, std::string>> Bases(IMetaFrame* frame, const char* word) {
    CStrs candidates;
    frame->Uninflect(word, &candidates);
    std::set<std::tuple<std::string, std::string, std::string>> out;
    for (int i = 0; i < candidates.Count(); ++i) {
      CStr inflection, rule;
      // Each candidate's number packs the inflection index in its high half and the rule index in
      // its low half. Given real indexes instead of kByName, the same two calls fill in the names.
      frame->GetInflection(static_cast<short>(candidates.GetHigh(i)), &inflection, nullptr);
      frame->FindRule(static_cast<short>(candidates.GetHigh(i)), static_cast<short>(candidates.GetLow(i)), &rule,
                      nullptr);
      out.insert({S(candidates[i]), S(inflection), S(rule)});
    }
    return out;
  }

  std::string english, portuguese;
  CMetaFrames en, pt;
};

TEST_F(ShippedParadigm, ReadsEveryMetaFrameAndWritesTheSameText) {
  for (const char* name : {"$", "u", "c", "pn", "x", "n", "a", "at", "av", "v", "p"}) {
    EXPECT_NE(en.FindByName(name), nullptr) << "English " << name;
    EXPECT_NE(pt.FindByName(name), nullptr) << "Portuguese " << name;
  }
  // The comparison is byte for byte against the converted text, so spacing and order in the
  // paradigm files must be exactly what WriteText produces.
  EXPECT_EQ(S(en.WriteText()), english);
  EXPECT_EQ(S(pt.WriteText()), portuguese);
}

TEST_F(ShippedParadigm, EnglishRegularFormsUninflectToTheirBase) {
  struct Case { const char* frame; const char* word; const char* base; const char* inflection; const char* rule; };
  const Case cases[] = {
      {"n", "houses", "house", "f", "02"},    {"n", "cities", "city", "f", "02"},
      {"n", "boxes", "box", "f", "02"},       {"n", "dog's", "dog", "f", "03"},
      {"v", "walked", "walk", "pt", "01"},    {"v", "tried", "try", "pp", "03"},
      {"v", "making", "make", "g", "01"},     {"v", "goes", "go", "p", "03"},
      {"a", "quickly", "quick", "f", ">av"},  {"a", "happier", "happy", "cp", "01"},
      {"n", "CITIES", "CITY", "f", "02"},
  };
  for (const Case& c : cases) {
    // Un-inflecting may give several candidates, so the test asks only that the expected one is
    // among them. For "CITIES" the base has to keep the capitals: "CITY", not "city".
    EXPECT_TRUE(Bases(Frame(en, c.frame), c.word).count({c.base, c.inflection, c.rule}))
        << c.word << " -> " << c.base;
  }
}

TEST_F(ShippedParadigm, PortugueseRulesGiveTheFormAskedFor) {
  struct Case { const char* frame; const char* word; const char* inflection; const char* rule; const char* form; };
  // Some literals are split after a hex escape, as in "com\xED" "amos", because the following a,
  // b, c, d, e or f would otherwise be read as part of the escape. "conhe\xE7o" needs no split, as
  // o is no hex digit.
  const Case cases[] = {
      {"v", "falar", "01", "01", "falo"},          {"v", "falar", "13", "04", "faladas"},
      {"v", "comer", "03", "04", "com\xED" "amos"},    {"v", "decidir", "02", "03", "decidiu"},
      {"v", "ficar", "02", "01", "fiquei"},        {"v", "come\xE7" "ar", "02", "01", "comecei"},
      {"v", "chegar", "02", "01", "cheguei"},      {"v", "chegar", "07", "03", "chegue"},
      {"v", "conhecer", "01", "01", "conhe\xE7o"}, {"v", "seguir", "01", "01", "sigo"},
      {"v", "incluir", "02", "01", "inclu\xED"},   {"v", "sair", "01", "01", "saio"},
      {"v", "falar", "11", "00", "falar"},         {"x", "andar", "14", "00", "andando"},
      {"a", "alem\xE3o", "f", "03", "alem\xE3"},    {"a", "feliz", "f", "02", "felizes"},
      {"a", "azul", "f", "02", "azuis"},           {"a", "r\xE1pido", "f", ">av", "rapidamente"},
      {"n", "a\xE7\xE3o", "f", "02", "a\xE7\xF5" "es"}, {"n", "casa", "f", "03", "casa"},
      {"at", "o", "f", "04", "as"},                {"at", "um", "f", "03", "uma"},
      {"pn", "meu", "01", "03", "minha"},          {"pn", "aquele", "02", "04", "aquelas"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Form(Frame(pt, c.frame), c.word, c.inflection, c.rule), c.form)
        << c.word << " " << c.inflection << "/" << c.rule;
  }
}

// Every entry of a language's .lex files, as the entry text the dictionary
// stores, read into an entry object and written back.
void ExpectEntriesReadBack(const char* language, const char* paradigm) {
  CDicObject direction;
  std::string text = ToWindows1252(nvtest::ReadFile(nvtest::SourceDir() / "data" / paradigm));
  // The paradigm has to be loaded before any entry is read, because the entries are created on
  // this direction and their frames name its meta frames.
  static_cast<CMetaFrames*>(direction.GetMetaFrames())->ReadText(text.c_str());

  std::vector<std::pair<std::string, std::string>> entries;  // key, frames
  for (const auto& file : std::filesystem::directory_iterator(nvtest::SourceDir() / "data" / language)) {
    // The paradigm in the same folder ends in .txt and is passed over here.
    if (file.path().extension() != ".lex") continue;
    std::istringstream lines(ToWindows1252(nvtest::ReadFile(file.path())));
    std::string line;
    while (std::getline(lines, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::size_t tab = line.find('\t');
      // A line without a tab ends the whole function, leaving the remaining entries unchecked.
      ASSERT_NE(tab, std::string::npos) << line;
      // The key runs to the first tab and the frame starts after the last of the tabs that follow
      // it, so columns may be padded with several.
      std::string key = line.substr(0, tab), frame = line.substr(line.find_first_not_of('\t', tab));
      // Neighbouring lines with the same key are one entry: frames A and B become "A,B". Lines of
      // one key that stand apart stay separate entries and are checked separately.
      if (!entries.empty() && entries.back().first == key) entries.back().second += "," + frame;
      else entries.push_back({key, frame});
    }
  }
  int checked = 0;
  for (const auto& [key, frames] : entries) {
    // Marked parts are looked up in the direction's files, and a key that is
    // a list character cannot stand in an entry text: the compile step sets
    // those keys itself.
    if (key.find('*') != std::string::npos || key.find_first_of(",()") != std::string::npos) continue;
    // The field before the key is left empty, so key "casa" gives "(,casa," followed by its frames
    // and ")".
    std::string entryText = "(," + key + "," + frames + ")";
    CFrameSet* entry = ComObject<CFrameSet>::Create(&direction);
    entry->ReadText(entryText.c_str());
    // These are EXPECT checks, so a mismatch still reaches the Release below.
    EXPECT_EQ(S(entry->WriteText()), entryText);
    EXPECT_EQ(S(entry->GetKey()), key);
    entry->Release();
    ++checked;
  }
  // Keeps the test from passing when the folder holds no entries or nearly all were skipped.
  EXPECT_GT(checked, 100) << language;
}

TEST(ShippedEntries, EnglishEntriesReadBackUnchanged) { ExpectEntriesReadBack("en", "en/09.frm.txt"); }
TEST(ShippedEntries, PortugueseEntriesReadBackUnchanged) { ExpectEntriesReadBack("pt", "pt/16.frm.txt"); }

}  // namespace

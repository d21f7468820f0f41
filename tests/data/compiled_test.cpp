// The compiled language data as the server opens it: the pair opens as the system
// dictionary and is listed by its marker, every source entry reads back from it,
// English forms find their bases through lookups, and the Portuguese entries
// generate the forms the transfer asks for. Also measures how much of a piece of
// ordinary English prose the dictionary knows.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "data/tools/DataSources.h"
#include "dictionary/DicModule.h"
#include "dictionary/DicServer.h"
#include "dictionary/Entries.h"
#include "dictionary/MetaFrame.h"
#include "tests/support/TestEnv.h"

namespace {

namespace fs = std::filesystem;

constexpr BYTE kEnglish = 0x09;
constexpr BYTE kPortuguese = 0x16;
constexpr short kByName = static_cast<short>(0x8000);

std::string S(const CStr& s) { return s.Text(); }

// $NOLVEX_DATA_DIC_DIR measures another compiled set (for example one built
// without the import) in place of the build's own.
fs::path DicDir() {
  const char* other = std::getenv("NOLVEX_DATA_DIC_DIR");
  return other != nullptr && *other != 0 ? fs::path(other) : fs::path(NOLVEX_DATA_DIC_DIR);
}
fs::path ImportDir() { return NOLVEX_DATA_IMPORT_DIR; }
bool Imported() {
  std::error_code ec;
  return fs::is_directory(ImportDir() / "enpt", ec) && !fs::is_empty(ImportDir() / "enpt", ec);
}

class CompiledData : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    user = new nvtest::TempDir();
    nvdic::SetDicFolders(CStr(DicDir().string().c_str()), CStr(user->str().c_str()));
    dic = ComObject<CDic>::Create();
    SYSTEMTIME stamp{};
    char t1[100], t2[100], t3[100];
    DicFileInfo info{t1, t2, t3, nullptr, &stamp};
    opened = dic->Open(kEnglish, kPortuguese, nullptr, DIC_MODE_SYSTEM, &info);
    year = stamp.wYear;
    sources = t3;
  }
  static void TearDownTestSuite() {
    if (SUCCEEDED(opened)) dic->Close();
    dic->Release();
    delete user;
  }
  void SetUp() override { ASSERT_EQ(opened, S_OK) << "the compiled pair in " << DicDir() << " does not open"; }

  // The entry of `key`, read from the files (the caller releases it).
  static IFrameSet* Entry(BYTE language, const std::string& key) {
    CStr k(key.c_str());
    return dic->GetEntry(language, &k);
  }

  static inline nvtest::TempDir* user = nullptr;
  static inline IDic* dic = nullptr;
  static inline HRESULT opened = E_FAIL;
  static inline int year = 0;
  static inline std::string sources;
};

TEST_F(CompiledData, OpensAsTheSystemPairListedByItsMarker) {
  EXPECT_GE(year, 2000) << "the pair carries the stamp of its save";
  HANDLE iterator = nullptr;
  BYTE source = 0, target = 0;
  std::set<std::pair<int, int>> pairs;
  HRESULT hr;
  while ((hr = dic->EnumLanguagePairs(&iterator, &source, &target)) == S_OK) pairs.insert({source, target});
  EXPECT_EQ(hr, DIC_S_ENUM_END);
  EXPECT_EQ(pairs, (std::set<std::pair<int, int>>{{kEnglish, kPortuguese}}));

  // The paradigm files hold the source texts.
  nvdata::SourceData data;
  nvdata::Load({nvtest::SourceDir() / "data"}, &data);
  for (auto [language, text] : {std::pair{kEnglish, &data.englishParadigm}, {kPortuguese, &data.portugueseParadigm}}) {
    CMetaFrames frames;
    ASSERT_EQ(frames.Open(language, 2), S_OK);
    EXPECT_EQ(S(frames.WriteText()), *text);
    frames.Close();
  }
}

// Every frame of the sources stands in the compiled entry at the same place,
// with its attributes, stored forms and translations in the same order. The
// service may add translations (and frames holding them) that the other
// direction's links give; those follow the source's.
void ExpectReadsBack(IFrameSet* entry, const nvdata::SourceEntry& source, int* added) {
  char separator = 0;
  EXPECT_EQ(S(entry->GetMarkedKey(&separator)), source.key) << source.where;
  ASSERT_GE(entry->GetFrameCount(), static_cast<LONG>(source.frames.size())) << source.where;
  *added += entry->GetFrameCount() - static_cast<LONG>(source.frames.size());
  for (std::size_t f = 0; f < source.frames.size(); ++f) {
    const nvdata::SourceFrame& want = source.frames[f];
    std::vector<std::string> items = nvdata::SplitList(S(static_cast<CFrame*>(entry->GetFrame(static_cast<LONG>(f)))->WriteText()));
    std::vector<std::string> expected = nvdata::SplitList(want.Text());
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0], expected[0]) << source.where << " frame " << f;
    EXPECT_EQ(items[1], expected[1]) << source.where << " frame " << f;
    EXPECT_EQ(items[2], expected[2]) << source.where << " frame " << f;
    std::vector<std::string> got = nvdata::SplitList(items[3]);
    std::vector<std::string> wanted = nvdata::SplitList(expected[3]);
    ASSERT_GE(got.size(), wanted.size()) << source.where << " frame " << f;
    *added += static_cast<int>(got.size() - wanted.size()) / 2;
    for (std::size_t t = 0; t < wanted.size(); ++t) EXPECT_EQ(got[t], wanted[t]) << source.where << " frame " << f;
  }
}

TEST_F(CompiledData, EverySourceEntryReadsBack) {
  std::vector<fs::path> folders{nvtest::SourceDir() / "data"};
  if (Imported()) folders.push_back(ImportDir());
  nvdata::SourceData data;
  nvdata::Load(folders, &data);
  int added = 0;
  for (auto [language, lexicon] : {std::pair{kEnglish, &data.english}, {kPortuguese, &data.portuguese}}) {
    EXPECT_GT(lexicon->Entries().size(), 3000u);
    for (const nvdata::SourceEntry& source : lexicon->Entries()) {
      IFrameSet* entry = Entry(language, source.Plain());
      if (entry == nullptr) {
        ADD_FAILURE() << source.where << ": '" << source.key << "' is not in the compiled dictionary";
        continue;
      }
      ExpectReadsBack(entry, source, &added);
      entry->Release();
    }
  }
  std::printf("translations and frames added by the service's links: %d\n", added);
}

TEST_F(CompiledData, IrregularFormsLinkBackToTheirEntries) {
  IFrameSet* went = Entry(kEnglish, "went");
  ASSERT_NE(went, nullptr);
  std::set<std::string> links;
  for (LONG l = 0; l < went->GetLinkCount(); ++l) links.insert(S(went->GetLink(l)));
  EXPECT_TRUE(links.count("go"));
  went->Release();
}

// (word, base, class): the lookup of the word gives the base's entry with a frame
// of that class.
TEST_F(CompiledData, EnglishFormsFindTheirBase) {
  struct Case {
    const char* word;
    const char* base;
    const char* meta;
  };
  const Case cases[] = {
      {"houses", "house", "n"},   {"went", "go", "v"},        {"children", "child", "n"},
      {"stopped", "stop", "v"},   {"bigger", "big", "a"},     {"cities", "city", "n"},
      {"was", "be", "x"},         {"taught", "teach", "v"},   {"women", "woman", "n"},
      {"happiest", "happy", "a"}, {"making", "make", "v"},    {"Houses", "house", "n"},
  };
  for (const Case& c : cases) {
    CStr word(c.word);
    IFrameSets* found = dic->Lookup(kEnglish, &word);
    bool hit = false;
    for (LONG i = 0; found != nullptr && i < found->GetCount(); ++i) {
      IFrameSet* entry = found->GetItem(i);
      if (S(entry->GetKey()) != c.base) continue;
      for (LONG f = 0; f < entry->GetFrameCount(); ++f)
        if (S(entry->GetFrame(f)->GetMetaFrame()->GetName()) == c.meta) hit = true;
    }
    EXPECT_TRUE(hit) << c.word << " -> " << c.base << " (" << c.meta << ")";
    if (found != nullptr) found->Release();
  }
}

// A Portuguese plural noun reads back under its own gender only: the noun
// frames it yields carry the form code of that gender.
TEST_F(CompiledData, PortuguesePluralNounsReadBackInTheirGender) {
  const std::pair<const char*, const char*> cases[] = {
      {"casas", "04"}, {"meninas", "04"}, {"mesas", "04"}, {"homens", "02"}, {"livros", "02"},
  };
  for (const auto& [word, code] : cases) {
    CStr text(word);
    IFrameSets* found = dic->Lookup(kPortuguese, &text);
    std::vector<std::string> codes;
    for (LONG i = 0; found != nullptr && i < found->GetCount(); ++i) {
      IFrameSet* entry = found->GetItem(i);
      for (LONG f = 0; f < entry->GetFrameCount(); ++f) {
        IFrame* frame = entry->GetFrame(f);
        if (S(frame->GetName()) != "n") continue;
        short inflection = -1, rule = -1;
        frame->GetBaseInflection(&inflection, &rule);
        CStr name;
        if (rule >= 0) frame->GetMetaFrame()->FindRule(inflection, rule, &name, nullptr);
        codes.push_back(S(name));
      }
    }
    EXPECT_EQ(codes, std::vector<std::string>{code}) << word;
    if (found != nullptr) found->Release();
  }
}

// The form of (inflection, rule) that the entry's frame of `meta` generates.
std::string Generated(IFrameSet* entry, const char* meta, const char* inflection, const char* rule) {
  IFrame* frame = entry->FindFrameByMetaName(CStr(meta));
  if (frame == nullptr) return std::string("<no frame ") + meta + ">";
  IMetaFrame* mf = frame->GetMetaFrame();
  CStr inflName(inflection), ruleName(rule);
  short i = mf->GetInflection(kByName, &inflName, nullptr);
  short r = i >= 0 ? mf->FindRule(i, kByName, &ruleName, nullptr) : -1;
  if (i < 0 || r < 0) return std::string("<no ") + inflection + "/" + rule + ">";
  return S(frame->GetForm(i, r, 1, 1));
}

TEST_F(CompiledData, PortugueseVerbsGiveTheTensesAndPersonsAsked) {
  struct Case {
    const char* verb;
    const char* tense;
    const char* person;
    const char* form;
  };
  const Case cases[] = {
      // regular -ar, -er, -ir
      {"falar", "01", "01", "falo"},
      {"falar", "02", "03", "falou"},
      {"falar", "03", "04", "fal\xE1vamos"},
      {"falar", "05", "06", "falar\xE3o"},
      {"falar", "07", "03", "fale"},
      {"falar", "13", "00", "falado"},
      {"falar", "14", "00", "falando"},
      {"comer", "01", "03", "come"},
      {"comer", "02", "01", "comi"},
      {"comer", "03", "03", "comia"},
      {"comer", "06", "01", "comeria"},
      {"comer", "08", "04", "com\xEAssemos"},
      {"partir", "01", "04", "partimos"},
      {"partir", "02", "06", "partiram"},
      {"partir", "07", "01", "parta"},
      // spelling changes
      {"ficar", "02", "01", "fiquei"},
      {"come\xE7" "ar", "02", "01", "comecei"},
      {"chegar", "07", "03", "chegue"},
      {"conhecer", "01", "01", "conhe\xE7o"},
      // irregular verbs
      {"ser", "01", "03", "\xE9"},
      {"ser", "02", "01", "fui"},
      {"ser", "03", "03", "era"},
      {"ir", "01", "01", "vou"},
      {"ir", "01", "06", "v\xE3o"},
      {"ter", "01", "06", "t\xEAm"},
      {"ter", "02", "03", "teve"},
      {"fazer", "02", "01", "fiz"},
      {"fazer", "13", "00", "feito"},
      {"dizer", "01", "01", "digo"},
      {"p\xF4r", "02", "03", "p\xF4s"},
      {"estar", "01", "01", "estou"},
      {"poder", "01", "01", "posso"},
      {"ver", "13", "00", "visto"},
      {"vir", "01", "06", "v\xEAm"},
  };
  for (const Case& c : cases) {
    IFrameSet* entry = Entry(kPortuguese, c.verb);
    if (entry == nullptr) {
      ADD_FAILURE() << c.verb << " is not in the compiled dictionary";
      continue;
    }
    EXPECT_EQ(Generated(entry, "v", c.tense, c.person), c.form) << c.verb << " " << c.tense << "/" << c.person;
    entry->Release();
  }
}

TEST_F(CompiledData, PortugueseNounsAndAdjectivesInGenderAndNumber) {
  struct Case {
    const char* word;
    const char* meta;
    const char* rule;
    const char* form;
  };
  const Case cases[] = {
      {"alem\xE3o", "a", "01", "alem\xE3o"}, {"alem\xE3o", "a", "02", "alem\xE3" "es"},
      {"alem\xE3o", "a", "03", "alem\xE3"},  {"alem\xE3o", "a", "04", "alem\xE3s"},
      {"feliz", "a", "02", "felizes"},       {"feliz", "a", "03", "feliz"},
      {"azul", "a", "02", "azuis"},          {"novo", "a", "04", "novas"},
      {"casa", "n", "04", "casas"},          {"cidade", "n", "04", "cidades"},
      {"a\xE7\xE3o", "n", "04", "a\xE7\xF5" "es"}, {"animal", "n", "02", "animais"},
      // A noun has one gender: the other gender's forms are none, so a plural
      // reads back under its own gender only.
      {"casa", "n", "02", ""},               {"casa", "n", "01", ""},
      {"animal", "n", "04", ""},             {"animal", "n", "01", "animal"},
  };
  for (const Case& c : cases) {
    IFrameSet* entry = Entry(kPortuguese, c.word);
    if (entry == nullptr) {
      ADD_FAILURE() << c.word << " is not in the compiled dictionary";
      continue;
    }
    EXPECT_EQ(Generated(entry, c.meta, "f", c.rule), c.form) << c.word << " " << c.meta << " f/" << c.rule;
    entry->Release();
  }
}

// The share of the word tokens of ordinary prose (tests/data/prose.txt, written
// apart from the lexicon) that the dictionary knows. A contraction counts as
// known when its parts are, as the English module splits it.
TEST_F(CompiledData, CoverageOfOrdinaryProse) {
  std::string text = nvtest::ReadFile(nvtest::SourceDir() / "tests" / "data" / "prose.txt");
  auto known = [](std::string word) {
    CStr w(word.c_str());
    IFrameSets* found = dic->Lookup(kEnglish, &w);
    if (found == nullptr) return false;
    found->Release();
    return true;
  };
  static const char* const kTails[] = {"n't", "'ll", "'re", "'ve", "'m", "'d", "'s"};
  int tokens = 0, hits = 0;
  std::vector<std::string> unknown;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!std::isalpha(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < text.size() && (std::isalpha(static_cast<unsigned char>(text[j])) ||
                               (text[j] == '\'' && j + 1 < text.size() && std::isalpha(static_cast<unsigned char>(text[j + 1])))))
      ++j;
    std::string word = text.substr(i, j - i);
    i = j;
    ++tokens;
    bool ok = known(word);
    for (const char* tail : kTails) {
      std::size_t n = std::char_traits<char>::length(tail);
      if (ok || word.size() <= n || word.compare(word.size() - n, n, tail) != 0) continue;
      ok = known(word.substr(0, word.size() - n));
    }
    if (ok)
      ++hits;
    else
      unknown.push_back(word);
  }
  double share = 100.0 * hits / tokens;
  std::printf("coverage (%s): %d of %d word tokens known (%.1f%%)\n", sources.c_str(), hits, tokens, share);
  std::string missing;
  for (const std::string& w : unknown) missing += w + " ";
  std::printf("unknown: %s\n", missing.c_str());
  EXPECT_GT(tokens, 500);
  EXPECT_GE(share, 90.0);
}

}  // namespace

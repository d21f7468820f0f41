#pragma once
// Small paradigms and dictionaries written by the tests through the service's own
// objects: English (0x09) and Portuguese (0x16) meta frames in a fresh system
// folder, and a fresh user folder.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dictionary/Dic.h"
#include "dictionary/DicModule.h"
#include "dictionary/DicServer.h"
#include "dictionary/MetaFrame.h"
#include "tests/support/TestEnv.h"

namespace dictest {

// n: nouns (plural by suffix); c: nouns whose plural needs num=pl; v: verbs (past,
// participle, gerund, and an adjectival participle that makes the word an "a");
// a: adjectives.
inline const char kEnglishFrames[] =
    "(n,noun,(*num,number,(*sg,singular,pl,plural),gen,gender,(m,male,f,female),note,note,),"
    "(pl,plural,(s,regular,,(ay,ays,y,ies,s,ses,,s))))\n"
    "(c,counted,(*num,number,(*sg,singular,pl,plural)),(pl,plural,(s,regular,(num,pl),(,s))))\n"
    "(v,verb,,(pt,past,(ed,regular,,(e,ed,y,ied,,ed)),pp,participle,(ed,regular,,(e,ed,y,ied,,ed)),"
    "ing,gerund,(ing,regular,,(e,ing,,ing)),ap,adjectival,(>a,as adjective,,(e,ed,,ed),>zz,nowhere,,(,ed))))\n"
    "(a,adjective,,)\n";

// Accents in Windows-1252: \xE3 a-tilde, \xF5 o-tilde.
inline const char kPortugueseFrames[] =
    "(n,substantivo,(*g,genero,(*m,masculino,f,feminino)),(pl,plural,(p,regular,,(\xE3o,\xF5" "es,l,is,,s))))\n"
    "(v,verbo,,(pres,presente,(3s,ele,,(ar,a,er,e))))\n"
    "(a,adjetivo,,)\n";

inline void WriteFrames(BYTE language, const char* text) {
  CMetaFrames frames;
  ASSERT_EQ(frames.Open(language, 1), S_OK);
  frames.ReadText(text);
  ASSERT_EQ(frames.Save(), S_OK);
  ASSERT_EQ(frames.Close(), S_OK);
}

// An entry made through the interfaces: frames named by meta frame, each with its
// stored forms (inflection name, rule name, form) and translations.
struct FrameShape {
  using Forms = std::vector<std::array<std::string, 3>>;
  using Attributes = std::vector<std::pair<std::string, std::string>>;
  FrameShape(std::string m, Forms f = {}, std::vector<std::string> t = {}, Attributes a = {})
      : meta(std::move(m)), forms(std::move(f)), translations(std::move(t)), attributes(std::move(a)) {}
  std::string meta;
  Forms forms;
  std::vector<std::string> translations;
  Attributes attributes;
};

inline IFrame* AddFrame(IFrameSet* entry, const FrameShape& shape) {
  IFrame* frame = entry->AddFrameFor(shape.meta.c_str(), "", "");
  EXPECT_NE(frame, nullptr) << shape.meta;
  if (frame == nullptr) return nullptr;
  IMetaFrame* meta = frame->GetMetaFrame();
  for (const auto& [attribute, value] : shape.attributes) {
    CStr a = attribute.c_str(), v = value.c_str();
    short ai = meta->GetAttribute(static_cast<short>(0x8000), &a, nullptr, nullptr);
    short vi = meta->GetValue(ai, static_cast<short>(0x8000), &v, nullptr, nullptr);
    EXPECT_GE(ai, 0);
    frame->SetAttribute(ai, vi, "");
  }
  for (const auto& [inflection, rule, form] : shape.forms) {
    CStr i = inflection.c_str(), r = rule.c_str();
    short ii = meta->GetInflection(static_cast<short>(0x8000), &i, nullptr);
    short ri = meta->FindRule(ii, static_cast<short>(0x8000), &r, nullptr);
    EXPECT_EQ(frame->SetForm(form.c_str(), ii, ri), 1) << form;
  }
  for (const std::string& t : shape.translations) frame->AddTranslation()->SetText(t.c_str());
  return frame;
}

// Saves a new entry into the open dictionary's language `language`.
inline void Put(IDic* dic, BYTE language, const char* key, const std::vector<FrameShape>& frames) {
  IFrameSet* entry = dic->NewFrameSet(language);
  ASSERT_NE(entry, nullptr);
  entry->SetKey(key, 1);
  for (const FrameShape& f : frames) AddFrame(entry, f);
  EXPECT_EQ(dic->SaveEntry(language, entry), S_OK) << key;
  entry->Release();
}

inline std::string S(const CStr& s) { return s.Text(); }

// A folder inside a test's own temporary folder.
struct Folder {
  explicit Folder(std::filesystem::path where) : where_(std::move(where)) {
    std::filesystem::create_directories(where_);
  }
  const std::filesystem::path& path() const { return where_; }
  std::string str() const { return where_.string(); }

 private:
  std::filesystem::path where_;
};

// Folders for one test: the paradigms are written into a fresh system folder. The
// user folder lies one level down in a folder of its own, so a test can see that
// nothing beside it was touched.
class World {
 public:
  World() {
    nvdic::SetDicFolders(system.str().c_str(), user.str().c_str());
    WriteFrames(0x09, kEnglishFrames);
    WriteFrames(0x16, kPortugueseFrames);
  }

  // Makes a user pair `name` (mode 1), fills it and saves it.
  void MakeUserPair(const char* name, const std::function<void(IDic*)>& fill) {
    IDic* dic = NewDic();
    ASSERT_EQ(dic->Open(0x09, 0x16, name, 1, nullptr), S_OK);
    fill(dic);
    ASSERT_EQ(dic->Save(nullptr), S_OK);
    dic->Close();
    dic->Release();
  }

  // Makes the system pair from a user pair written the same way.
  void MakeSystemPair(const std::function<void(IDic*)>& fill) {
    MakeUserPair("system-build", fill);
    std::filesystem::rename(user.path() / "system-build.09_16.dic", system.path() / "09_16.dic");
    std::filesystem::rename(user.path() / "system-build.16_09.dic", system.path() / "16_09.dic");
  }

  static IDic* NewDic() { return ComObject<CDic>::Create(); }

  nvtest::TempDir root;
  Folder system{root.path() / "system"};
  Folder user{root.path() / "home" / "user"};
};

}  // namespace dictest

// The dictionary stack: lookups with case variants, back-links and un-inflection,
// user dictionaries over the system one, and the links that saving keeps.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dictionary/DicFile.h"
#include "dictionary/Entries.h"
#include "dictionary/SharedEntries.h"
#include "platform/testhooks.h"
#include "tests/dictionary/DicWorld.h"

namespace {

namespace fs = std::filesystem;
using dictest::Put;
using dictest::S;

// What a lookup found: "key:meta(inflection/rule)" per frame, "key:-" for an entry
// without frames.
std::set<std::string> Found(IFrameSets* list) {
  std::set<std::string> out;
  if (list == nullptr) return out;
  for (LONG i = 0; i < list->GetCount(); ++i) {
    IFrameSet* e = list->GetItem(i);
    if (e->GetFrameCount() == 0) out.insert(S(e->GetKey()) + ":-");
    for (LONG f = 0; f < e->GetFrameCount(); ++f) {
      IFrame* frame = e->GetFrame(f);
      short inflection = 0, rule = 0;
      frame->GetBaseInflection(&inflection, &rule);
      out.insert(S(e->GetKey()) + ":" + S(frame->GetName()) + "(" + std::to_string(inflection) + "/" +
                 std::to_string(rule) + ")");
    }
  }
  list->Release();
  return out;
}

std::set<std::string> Look(IDic* dic, const char* word, BYTE language = 0x09) {
  CStr w = word;
  return Found(dic->Lookup(language, &w));
}

// The first translation of the first frame of the entry found for `key`.
std::string FirstTranslation(IDic* dic, const char* key, BYTE language = 0x09) {
  CStr k = key;
  IFrameSet* e = dic->GetEntry(language, &k);
  if (e == nullptr) return "<none>";
  std::string t = e->GetFrameCount() > 0 && e->GetFrame(0)->GetTranslationCount() > 0
                      ? S(e->GetFrame(0)->GetTranslation(0)->GetText())
                      : "<empty>";
  e->Release();
  return t;
}

void FillSystem(IDic* dic) {
  Put(dic, 0x09, "house", {{"n", {}, {"casa"}}});
  Put(dic, 0x09, "city", {{"n", {}, {"cidade"}}});
  Put(dic, 0x09, "go", {{"v", {{"pt", "ed", "went"}, {"pp", "ed", "gone"}}, {"ir"}}});
  Put(dic, 0x09, "take", {{"v", {{"pt", "ed", "took"}, {"pp", "ed", "taken"}}, {"tomar"}}});
  Put(dic, 0x09, "*take place", {{"v", {}, {"acontecer"}}});
  Put(dic, 0x09, "new", {{"a", {}, {"novo"}}});
  Put(dic, 0x09, "New York City", {{"n", {}, {"Nova Iorque"}}});
  Put(dic, 0x09, "walk", {{"v", {}, {"andar"}}, {"n", {}, {"passeio"}}});
  Put(dic, 0x09, "Rio de Janeiro", {{"n", {}, {"Rio de Janeiro"}}});
  Put(dic, 0x09, "window", {{"n", {}, {"janela"}}});
  Put(dic, 0x09, "Windows", {{"n", {}, {"Windows"}}});
  Put(dic, 0x09, "GNOME", {{"n", {}, {"GNOME"}}});
}

class LookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.MakeSystemPair(&FillSystem);
    dic = dictest::World::NewDic();
    ASSERT_EQ(dic->Open(0x09, 0x16, "", 2, nullptr), S_OK);
  }
  void TearDown() override {
    dic->Close();
    dic->Release();
  }
  dictest::World world;
  IDic* dic = nullptr;
};

TEST_F(LookupTest, CaseVariantsBackLinksAndUninflection) {
  struct Case {
    const char* word;
    std::set<std::string> found;
  } cases[] = {
      {"house", {"house:n(-1/-1)"}},
      {"House", {"house:n(-1/-1)"}},  // at a sentence start
      {"HOUSE", {"house:n(-1/-1)"}},
      {"houses", {"house:n(0/0)"}},
      {"Houses", {"house:n(0/0)"}},
      {"cities", {"city:n(0/0)"}},
      {"went", {"went:-", "go:v(0/0)"}},  // through its back-link, the first pair that yields it
      {"Went", {"went:-", "go:v(0/0)"}},
      {"walked", {"walk:v(0/0)", "walk:v(1/0)", "walk:a(3/0)", "walk:v(3/1)"}},
      {"walks", {"walk:n(0/0)"}},
      {"zzz", {}},
      {"take place", {"take place:v(-1/-1)"}},
      {"take places", {}},  // a phrase is not un-inflected
      // A key with capitals is found only where they are written: variants
      // lower letters, never raise them.
      {"windows", {"window:n(0/0)"}},
      {"Windows", {"Windows:n(-1/-1)", "window:n(0/0)"}},
      {"WINDOWS", {"Windows:n(-1/-1)", "window:n(0/0)"}},
      {"gnome", {}},
      {"Gnome", {}},
      {"GNOME", {"GNOME:n(-1/-1)"}},
      {"new york city", {}},
      {"New York City", {"New York City:n(-1/-1)"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Look(dic, c.word), c.found) << c.word;

  CStr phrase = "take place", written = "took place";
  EXPECT_EQ(Found(dic->LookupEx(0x09, &phrase, &written)), std::set<std::string>{"take place:v(0/0)"});
  written = "takes place";
  EXPECT_EQ(Found(dic->LookupEx(0x09, &phrase, &written)), std::set<std::string>{});
}

TEST_F(LookupTest, SavingKeptLinksAndFlags) {
  // Translations link back from the other direction; irregular forms link to their word.
  EXPECT_EQ(Look(dic, "casa", 0x16), std::set<std::string>{"casa:n(-1/-1)"});
  EXPECT_EQ(FirstTranslation(dic, "casa", 0x16), "house");
  EXPECT_EQ(FirstTranslation(dic, "Nova Iorque", 0x16), "New York City");
  CStr went = "went";
  IFrameSet* e = dic->GetEntry(0x09, &went);
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->GetLinkCount(), 1);
  EXPECT_EQ(S(e->GetLink(0)), "go");
  e->Release();
  // Phrase beginnings: "take place" sets bit 0 on "take", "New York City" bit 1 on "new".
  CStr take = "take", fresh = "New";
  IFrameSets* r = dic->Lookup(0x09, &take);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->GetFlags(), 1);
  r->Release();
  r = dic->Lookup(0x09, &fresh);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->GetFlags(), 2);
  r->Release();
  // A phrase whose first word has no entry gets one without frames for its flags.
  CStr rio = "Rio";
  LONG index = -1;
  IFrameSet* head = dic->GetEntryWithIndex(0x09, &rio, &index);
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->GetFrameCount(), 0);
  EXPECT_EQ(head->GetFlags(), 2);
  EXPECT_EQ(S(dic->GetKeyAt(0x09, index)), "Rio");
  head->Release();
}

TEST_F(LookupTest, UserDictionaryOverridesTheSystemOne) {
  world.MakeUserPair("Mine", [](IDic* d) {
    Put(d, 0x09, "house", {{"n", {}, {"lar"}}});
    Put(d, 0x09, "house boat", {{"n", {}, {"barco-casa"}}});
  });
  EXPECT_EQ(FirstTranslation(dic, "house"), "casa");  // read before the stack changes
  EXPECT_EQ(dic->AddUserDictionary("Mine"), S_OK);
  EXPECT_EQ(FirstTranslation(dic, "house"), "lar");
  EXPECT_EQ(Look(dic, "houses"), std::set<std::string>{"house:n(0/0)"});
  CStr house = "house";
  IFrameSets* r = dic->Lookup(0x09, &house);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->GetFlags(), 1);  // the user's phrase "house boat"
  r->Release();
  EXPECT_EQ(FirstTranslation(dic, "city"), "cidade");  // what the user lacks comes from below
  EXPECT_EQ(dic->GetEntryCount(0x09), 17 + 2);  // with the system's form and phrase-head entries

  EXPECT_EQ(dic->RemoveUserDictionary("Other"), E_FAIL);
  EXPECT_EQ(dic->RemoveUserDictionary("Mine"), S_OK);
  EXPECT_EQ(FirstTranslation(dic, "house"), "casa");
  EXPECT_EQ(dic->AddUserDictionary("Mine"), S_OK);
  EXPECT_EQ(dic->RemoveUserDictionary(""), S_OK);
  EXPECT_EQ(FirstTranslation(dic, "house"), "casa");
  EXPECT_EQ(dic->AddUserDictionary("Missing"), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(FirstTranslation(dic, "house"), "casa");
}

// Every lookup hands out entries of its own: what a caller does to one never
// shows in the next, and a user pair written anew is what the next open reads.
TEST_F(LookupTest, EveryLookupGetsEntriesOfItsOwn) {
  const std::set<std::string> walked = {"walk:v(0/0)", "walk:v(1/0)", "walk:a(3/0)", "walk:v(3/1)"};
  CStr word = "walked";
  IFrameSets* first = dic->Lookup(0x09, &word);
  ASSERT_NE(first, nullptr);
  for (LONG i = 0; i < first->GetCount(); ++i) {
    IFrameSet* e = first->GetItem(i);
    while (e->GetFrameCount() > 0) e->RemoveFrame(0);
    e->SetFlags(7);
  }
  first->Release();
  EXPECT_EQ(Look(dic, "walked"), walked);
  CStr go = "go";
  IFrameSet* entry = dic->GetEntry(0x09, &go);
  ASSERT_NE(entry, nullptr);
  entry->GetFrame(0)->GetTranslation(0)->SetText("partir");
  entry->GetFrame(0)->SetBaseInflection(0, 0);
  entry->AddFrameFor("n", "", "");
  entry->Release();
  EXPECT_EQ(FirstTranslation(dic, "go"), "ir");
  EXPECT_EQ(Look(dic, "go"), std::set<std::string>{"go:v(-1/-1)"});

  for (const char* home : {"lar", "morada"}) {
    fs::remove(world.user.path() / "Mine.09_16.dic");
    fs::remove(world.user.path() / "Mine.16_09.dic");
    world.MakeUserPair("Mine", [home](IDic* d) { Put(d, 0x09, "house", {{"n", {}, {home}}}); });
    IDic* other = dictest::World::NewDic();
    ASSERT_EQ(other->Open(0x09, 0x16, "", 2, nullptr), S_OK);
    EXPECT_EQ(FirstTranslation(other, "house"), "casa");
    ASSERT_EQ(other->AddUserDictionary("Mine"), S_OK);
    EXPECT_EQ(FirstTranslation(other, "house"), home);
    other->Close();
    other->Release();
  }
}

TEST_F(LookupTest, APairWithDifferentStampsIsRefusedWhole) {
  world.MakeUserPair("Mine", [](IDic* d) { Put(d, 0x09, "house", {{"n", {}, {"lar"}}}); });
  {
    // The backward file alone saved again, at another time.
    CDicFile file;
    SYSTEMTIME other{2001, 1, 1, 1, 0, 0, 0, 0};
    DicFileInfo info{nullptr, nullptr, nullptr, nullptr, &other};
    ASSERT_EQ(file.Open((world.user.path() / "Mine.16_09.dic").c_str(), "Mine", &info, 3), S_OK);
    other = SYSTEMTIME{2001, 1, 1, 1, 0, 0, 0, 0};
    ASSERT_EQ(file.Save(&info), S_OK);
    file.Close();
  }
  EXPECT_EQ(dic->AddUserDictionary("Mine"), NV_E_STAMPMISMATCH);
  EXPECT_EQ(FirstTranslation(dic, "house"), "casa");
  EXPECT_EQ(dic->RemoveUserDictionary("Mine"), E_FAIL);  // nothing of it stayed
  IDic* editor = dictest::World::NewDic();
  DicFileInfo info{nullptr, nullptr, nullptr, nullptr, nullptr};
  EXPECT_EQ(editor->Open(0x09, 0x16, "Mine", 3, &info), NV_E_STAMPMISMATCH);
  EXPECT_EQ(editor->GetEntryCount(0x09), 0);
  editor->Release();

  // A new pair whose second file exists already: the first is not left behind.
  nvtest::WriteFile(world.user.path() / "Fresh.16_09.dic", "x");
  IDic* maker = dictest::World::NewDic();
  EXPECT_EQ(maker->Open(0x09, 0x16, "Fresh", 1, nullptr), HRESULT_FROM_WIN32(ERROR_FILE_EXISTS));
  EXPECT_FALSE(fs::exists(world.user.path() / "Fresh.09_16.dic"));
  maker->Release();
}

TEST_F(LookupTest, RoutingByLanguageAndRefusedEdits) {
  CStr w = "house";
  EXPECT_EQ(dic->Lookup(0x07, &w), nullptr);
  EXPECT_EQ(dic->GetEntry(0x07, &w), nullptr);
  EXPECT_EQ(dic->GetEntryCount(0x07), 0);
  EXPECT_EQ(S(dic->GetKeyAt(0x07, 0)), "");
  EXPECT_EQ(dic->NewFrameSet(0x07), nullptr);
  EXPECT_EQ(dic->NewFrameSets(0x07), nullptr);
  IFrameSet* e = dic->NewFrameSet(0x09);
  e->SetKey("boat", 1);
  EXPECT_EQ(dic->SaveEntry(0x07, e), E_INVALIDARG);
  EXPECT_EQ(dic->DeleteEntry(0x07, e), E_INVALIDARG);
  EXPECT_EQ(dic->SaveEntry(0x09, e), NV_E_READONLY);  // the system dictionary is read-only
  EXPECT_EQ(dic->Save(nullptr), NV_E_READONLY);
  e->Release();
  EXPECT_EQ(dic->GetSourceLanguage(), 0x09);
  EXPECT_EQ(dic->GetTargetLanguage(), 0x16);
}

class EditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.MakeUserPair("Mine", [](IDic* d) {
      Put(d, 0x09, "go", {{"v", {{"pt", "ed", "went"}}, {"ir"}}});
      Put(d, 0x09, "house", {{"n", {}, {"casa"}}});
      Put(d, 0x09, "home", {{"n", {}, {"casa", "lar"}}});
    });
    dic = dictest::World::NewDic();
    info = DicFileInfo{nullptr, nullptr, nullptr, nullptr, nullptr};
    ASSERT_EQ(dic->Open(0x09, 0x16, "Mine", 3, &info), S_OK);
  }
  void TearDown() override {
    dic->Close();
    dic->Release();
  }
  IFrameSet* Get(const char* key, BYTE language = 0x09) {
    CStr k = key;
    return dic->GetEntry(language, &k);
  }
  dictest::World world;
  IDic* dic = nullptr;
  DicFileInfo info;
};

TEST_F(EditTest, SaveEntryKeepsFormAndTranslationLinks) {
  // Change the irregular past: the old form's entry goes, the new one appears.
  IFrameSet* go = Get("go");
  ASSERT_NE(go, nullptr);
  IFrame* v = go->GetFrame(0);
  ASSERT_EQ(v->SetForm("wended", 0, 0), 1);
  v->GetTranslation(0)->SetText("andar");
  ASSERT_EQ(dic->SaveEntry(0x09, go), S_OK);
  EXPECT_EQ(Get("went"), nullptr);
  IFrameSet* wended = Get("wended");
  ASSERT_NE(wended, nullptr);
  EXPECT_EQ(S(wended->GetLink(0)), "go");
  wended->Release();
  EXPECT_EQ(Get("ir", 0x16), nullptr);  // its only translation back was removed
  EXPECT_EQ(FirstTranslation(dic, "andar", 0x16), "go");

  // "casa" is held by two entries; deleting one keeps the other's link.
  IFrameSet* house = Get("house");
  ASSERT_NE(house, nullptr);
  EXPECT_EQ(dic->DeleteEntry(0x09, house), S_OK);
  house->Release();
  IFrameSet* casa = Get("casa", 0x16);
  ASSERT_NE(casa, nullptr);
  ASSERT_EQ(casa->GetFrame(0)->GetTranslationCount(), 1);
  EXPECT_EQ(S(casa->GetFrame(0)->GetTranslation(0)->GetText()), "home");
  casa->Release();

  // A changed key: the entry moves, the old one goes with its links.
  go->SetKey("wend", 1);
  ASSERT_EQ(dic->SaveEntry(0x09, go), S_OK);
  EXPECT_EQ(Get("go"), nullptr);
  EXPECT_EQ(FirstTranslation(dic, "andar", 0x16), "wend");
  IFrameSet* form = Get("wended");
  ASSERT_NE(form, nullptr);
  ASSERT_EQ(form->GetLinkCount(), 1);
  EXPECT_EQ(S(form->GetLink(0)), "wend");
  form->Release();
  go->Release();

  // A new entry whose key exists is refused.
  IFrameSet* dup = dic->NewFrameSet(0x09);
  dup->SetKey("home", 1);
  EXPECT_EQ(dic->SaveEntry(0x09, dup), NV_E_KEYEXISTS);
  dup->Release();
}

TEST_F(EditTest, DeleteKeepsAnEntryOthersReferTo) {
  // "went" is a form-link entry; giving it a frame of its own and deleting that
  // leaves the back-link in place.
  IFrameSet* went = Get("went");
  ASSERT_NE(went, nullptr);
  dictest::AddFrame(went, {"n", {}, {}});
  ASSERT_EQ(dic->SaveEntry(0x09, went), S_OK);
  ASSERT_EQ(dic->DeleteEntry(0x09, went), S_OK);
  EXPECT_EQ(went->GetIndex(), -1);
  went->Release();
  IFrameSet* again = Get("went");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetFrameCount(), 0);
  EXPECT_EQ(again->GetLinkCount(), 1);
  again->Release();
  // An entry never stored: nothing to delete.
  IFrameSet* fresh = dic->NewFrameSet(0x09);
  EXPECT_EQ(dic->DeleteEntry(0x09, fresh), S_OK);
  fresh->Release();
}

TEST_F(EditTest, SaveWritesOneStampIntoBothFiles) {
  SYSTEMTIME stamp{};
  DicFileInfo withStamp{nullptr, nullptr, nullptr, nullptr, &stamp};
  ASSERT_EQ(dic->Save(&withStamp), S_OK);
  dic->Close();
  SYSTEMTIME a{}, b{};
  for (auto [file, out] : {std::pair{"Mine.09_16.dic", &a}, std::pair{"Mine.16_09.dic", &b}}) {
    CDicFile f;
    DicFileInfo read{nullptr, nullptr, nullptr, nullptr, out};
    ASSERT_EQ(f.Open((world.user.path() / file).c_str(), "Mine", &read, 2), S_OK);
    f.Close();
  }
  EXPECT_EQ(a.wYear, stamp.wYear);
  EXPECT_EQ(a.wMilliseconds, stamp.wMilliseconds);
  EXPECT_EQ(b.wSecond, stamp.wSecond);
  EXPECT_EQ(b.wMilliseconds, stamp.wMilliseconds);
}

TEST_F(EditTest, AFailedBackwardSaveLeavesTheOldPairWhole) {
  fs::path forward = world.user.path() / "Mine.09_16.dic";
  std::string before = nvtest::ReadFile(forward);
  IFrameSet* e = dic->NewFrameSet(0x09);
  e->SetKey("boat", 1);
  dictest::AddFrame(e, {"n", {}, {"barco"}});
  ASSERT_EQ(dic->SaveEntry(0x09, e), S_OK);
  e->Release();
  // The backward file, written second, cannot be made: the disk is full.
  int creates = 0;
  nvhooks::Set(nvhooks::FileChanges{[&creates](nvhooks::FileChange change) -> DWORD {
    return change == nvhooks::FileChange::kCreate && ++creates == 2 ? ERROR_DISK_FULL : 0;
  }});
  EXPECT_EQ(dic->Save(nullptr), HRESULT_FROM_WIN32(ERROR_DISK_FULL));
  nvhooks::Set(nvhooks::FileChanges{});
  EXPECT_EQ(nvtest::ReadFile(forward), before);
  std::set<std::string> files;
  for (const auto& item : fs::directory_iterator(world.user.path())) files.insert(item.path().filename().string());
  EXPECT_EQ(files, (std::set<std::string>{"Mine.09_16.dic", "Mine.16_09.dic"}));
  // The edit is kept, and saved once the disk has room.
  EXPECT_EQ(dic->Save(nullptr), S_OK);
  EXPECT_EQ(FirstTranslation(dic, "barco", 0x16), "boat");
}

TEST_F(EditTest, DamagedEntriesAreErrorsForThemselves) {
  dic->Close();
  {
    CDicFile file;
    DicFileInfo none{nullptr, nullptr, nullptr, nullptr, nullptr};
    ASSERT_EQ(file.Open((world.user.path() / "Mine.09_16.dic").c_str(), "Mine", &none, 3), S_OK);
    int at = -1;
    ASSERT_EQ(file.Insert(&at, "odd", "(,odd,(zz,,,(x,)))"), S_OK);
    ASSERT_EQ(file.Insert(&at, "broken", "not a list"), S_OK);
    ASSERT_EQ(file.Save(&none), S_OK);
    file.Close();
  }
  // Stamps now differ, so open the forward file alone through the pair's
  // system-dictionary view: copy it into the system folder.
  fs::copy_file(world.user.path() / "Mine.09_16.dic", world.system.path() / "09_16.dic");
  fs::copy_file(world.user.path() / "Mine.16_09.dic", world.system.path() / "16_09.dic");
  EXPECT_EQ(dic->Open(0x09, 0x16, "", 2, nullptr), NV_E_STAMPMISMATCH);
  EXPECT_EQ(dic->GetEntryCount(0x09), 0);  // nothing stays open

  CDicObject direction;
  DicFileInfo none{nullptr, nullptr, nullptr, nullptr, nullptr};
  ASSERT_EQ(direction.Open(0x09, 0x16, &none, 2, "", nullptr), S_OK);
  EXPECT_EQ(direction.Lookup("odd", "", 0), nullptr);
  EXPECT_EQ(direction.Lookup("broken", "", 0), nullptr);
  EXPECT_EQ(direction.GetEntry("odd", nullptr), nullptr);
  IFrameSets* fine = direction.Lookup("house", "", 0);
  ASSERT_NE(fine, nullptr);
  fine->Release();
  direction.Close();
}

TEST_F(EditTest, FailingOpenLeavesTheObjectAsItWas) {
  EXPECT_EQ(dic->Open(0x16, 0x07, "", 2, nullptr), NV_E_ALREADYOPEN);
  EXPECT_EQ(dic->GetSourceLanguage(), 0x09);
  EXPECT_EQ(FirstTranslation(dic, "house"), "casa");
  dic->Close();
  IDic* other = dictest::World::NewDic();
  EXPECT_EQ(other->Open(0x09, 0x16, "Mine", 3, nullptr), E_FAIL);  // editing needs an info
  EXPECT_EQ(other->Open(0x09, 0x07, "Mine", 3, &info), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(other->GetSourceLanguage(), 0);
  EXPECT_EQ(other->Open(0x09, 0x16, "Mine", 4, &info), NV_E_BADMODE);
  EXPECT_EQ(other->Open(0x09, 0x16, "Mine", 3, &info), S_OK);
  other->Release();
}

TEST_F(EditTest, DictionaryNamesArePlainFileNames) {
  dic->Close();
  fs::path outside = world.user.path().parent_path();
  std::set<fs::path> before;
  for (const auto& item : fs::directory_iterator(outside)) before.insert(item.path());
  const char* bad[] = {"../x", "a/b", "..", ".hidden", "/abs", "a\\b", "c:x", ""};
  for (const char* name : bad) {
    for (BYTE mode : {1, 3}) EXPECT_EQ(dic->Open(0x09, 0x16, name, mode, &info), E_INVALIDARG) << name;
    EXPECT_EQ(dic->RenameUserDictionary("Mine", name, 0x09, 0x16), E_INVALIDARG) << name;
    EXPECT_EQ(dic->RenameUserDictionary(name, "Mine2", 0x09, 0x16), E_INVALIDARG) << name;
    CStrs names;
    names.Add("Mine");
    names.Add(name);
    EXPECT_EQ(dic->CopyUserDictionaries(&names, 0x09, 0x16), E_INVALIDARG) << name;
    EXPECT_EQ(dic->DeleteUserDictionaries(&names, 0x09, 0x16), E_INVALIDARG) << name;
  }
  ASSERT_EQ(dic->Open(0x09, 0x16, "", 2, nullptr), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  std::set<fs::path> after;
  for (const auto& item : fs::directory_iterator(outside)) after.insert(item.path());
  EXPECT_EQ(after, before);
  EXPECT_TRUE(fs::exists(world.user.path() / "Mine.09_16.dic"));
  EXPECT_TRUE(fs::exists(world.user.path() / "Mine.16_09.dic"));
}

// Everything a lookup answers, in order: the result's flags, then per entry its
// key, flags, index and links, and per frame its name, base form and translations.
// With `full`, the list's tag, each frame's attributes, its form for the pair
// (1, 0) and the translations' conditions too.
std::string Described(IFrameSets* list, bool full = false) {
  if (list == nullptr) return "<none>";
  std::string out = "flags " + std::to_string(list->GetFlags());
  if (full) out += " tag " + std::to_string(list->GetTag());
  for (LONG i = 0; i < list->GetCount(); ++i) {
    IFrameSet* e = list->GetItem(i);
    out += " | " + S(e->GetKey()) + " f" + std::to_string(e->GetFlags()) + " @" + std::to_string(e->GetIndex());
    for (LONG l = 0; l < e->GetLinkCount(); ++l) out += " ->" + S(e->GetLink(l));
    for (LONG f = 0; f < e->GetFrameCount(); ++f) {
      IFrame* frame = e->GetFrame(f);
      short inflection = 0, rule = 0;
      frame->GetBaseInflection(&inflection, &rule);
      out += " [" + S(frame->GetName()) + " " + std::to_string(inflection) + "/" + std::to_string(rule);
      for (short a = 0; full && a < frame->GetAttributeCount(); ++a) {
        short attribute = 0, value = 0;
        CStr text;
        frame->GetAttribute(a, &attribute, &value, &text);
        out += " " + std::to_string(attribute) + "=" + std::to_string(value) + S(text);
      }
      if (full) out += " " + S(frame->GetForm(1, 0, 1, 0));
      for (LONG t = 0; t < frame->GetTranslationCount(); ++t) {
        ITranslation* translation = frame->GetTranslation(t);
        out += " " + S(translation->GetText());
        if (full) out += std::string(static_cast<std::size_t>(translation->GetConditionCount()), '?');
      }
      out += "]";
    }
  }
  list->Release();
  return out;
}

struct Asked {
  const char* word;
  const char* written;  // null: Lookup, else LookupEx
};

IFrameSets* Answer(IDic* dic, const Asked& a) {
  CStr word = a.word;
  if (a.written == nullptr) return dic->Lookup(0x09, &word);
  CStr written = a.written;
  return dic->LookupEx(0x09, &word, &written);
}

std::string Ask(IDic* dic, const Asked& a, bool full = false) { return Described(Answer(dic, a), full); }

// Changes every kind of translation edit makes to `frame`.
void SpoilTranslations(IFrame* frame) {
  if (frame->GetTranslationCount() > 0) frame->GetTranslation(0)->SetText("estragado");
  frame->AddTranslation()->SetText("extra");
  SCondition condition{};
  if (frame->GetTranslationCount() > 1) frame->GetTranslation(1)->AddCondition(&condition);
  frame->MoveTranslation(frame->GetTranslation(frame->GetTranslationCount() - 1), frame->GetTranslation(0));
  frame->RemoveTranslationByText("estragado");
}

// A word asked again, by one object, gets what a fresh object gets on its first
// lookup, whatever the caller did to the earlier answer and however the stack
// changed in between.
TEST_F(LookupTest, RepeatedLookupsAnswerAsAFreshObject) {
  world.MakeUserPair("Mine", [](IDic* d) {
    Put(d, 0x09, "house", {{"n", {}, {"lar"}}});
    Put(d, 0x09, "walk", {{"n", {}, {"caminhada"}}});
  });
  const Asked asked[] = {
      {"house", nullptr},   {"House", nullptr},   {"HOUSES", nullptr},      {"houses", nullptr},
      {"went", nullptr},    {"Went", nullptr},    {"walked", nullptr},      {"walks", nullptr},
      {"Windows", nullptr}, {"windows", nullptr}, {"zzz", nullptr},         {"Zzz", nullptr},
      {"take", nullptr},    {"New", nullptr},     {"take place", nullptr},  {"take place", "took place"},
      {"walk", "walked"},   {"walk", "Walked"},   {"house", "house"},       {"New York City", nullptr},
  };
  auto fresh = [&](bool withUser, const Asked& a) {
    IDic* other = dictest::World::NewDic();
    EXPECT_EQ(other->Open(0x09, 0x16, "", 2, nullptr), S_OK);
    if (withUser) {
      EXPECT_EQ(other->AddUserDictionary("Mine"), S_OK);
    }
    std::string answer = Ask(other, a, true);
    other->Close();
    other->Release();
    return answer;
  };
  for (bool withUser : {false, true, false}) {
    if (withUser)
      ASSERT_EQ(dic->AddUserDictionary("Mine"), S_OK);
    else
      dic->RemoveUserDictionary("");
    for (const Asked& a : asked) {
      const std::string expected = fresh(withUser, a);
      // Asked again and again, the caller spoiling each answer: the first is
      // looked up, the second kept, the later ones copies of what was kept.
      for (int time = 1; time <= 4; ++time) {
        IFrameSets* answer = Answer(dic, a);
        IFrameSets* again = answer;
        if (answer != nullptr) answer->AddRef();
        EXPECT_EQ(Described(answer, true), expected) << a.word << " time " << time << ", user " << withUser;
        if (again == nullptr) continue;
        for (LONG i = 0; i < again->GetCount(); ++i) {
          IFrameSet* e = again->GetItem(i);
          if (e->GetFrameCount() > 0) e->GetFrame(0)->SetBaseInflection(2, 2);
          for (LONG f = 0; f < e->GetFrameCount(); ++f) SpoilTranslations(e->GetFrame(f));
          e->SetFlags(99);
          if (e->GetFrameCount() > 1) e->RemoveFrame(1);
        }
        again->Release();
      }
    }
  }
}

// A kept answer is handed out as it is while nothing else holds it. Whatever a
// holder changes, through the entry, a frame or a translation, never reaches
// another holder or a later answer; answers held side by side are each the
// dictionary's.
TEST_F(LookupTest, AHeldAnswerChangedByItsHolderReachesNoOtherAnswer) {
  using Spoil = void (*)(IFrameSets*);
  const struct {
    const char* what;
    Spoil spoil;
  } spoilers[] = {
      {"flags", [](IFrameSets* l) { l->GetItem(0)->SetFlags(99); }},
      {"key", [](IFrameSets* l) { l->GetItem(0)->SetKey("other", 1); }},
      {"frame removed", [](IFrameSets* l) { l->GetItem(0)->RemoveFrame(0); }},
      {"frame added", [](IFrameSets* l) { l->GetItem(0)->AddFrameFor("n", "", ""); }},
      {"frame moved",
       [](IFrameSets* l) {
         IFrameSet* e = l->GetItem(0);
         e->MoveFrame(e->AddFrame(), e->GetFrame(0));
       }},
      {"frame left", [](IFrameSets* l) { l->GetItem(0)->GetFrame(0)->RemoveFromSet(); }},
      {"base inflection", [](IFrameSets* l) { l->GetItem(0)->GetFrame(0)->SetBaseInflection(1, 0); }},
      {"meta frame", [](IFrameSets* l) { l->GetItem(0)->GetFrame(0)->SetMetaFrame(nullptr); }},
      {"form", [](IFrameSets* l) { l->GetItem(0)->GetFrame(0)->SetForm("wolked", 1, 0); }},
      {"attribute", [](IFrameSets* l) { l->GetItem(0)->GetFrame(0)->SetAttribute(0, -1, "x"); }},
      {"translations", [](IFrameSets* l) { SpoilTranslations(l->GetItem(0)->GetFrame(0)); }},
      {"conditions",
       [](IFrameSets* l) {
         SCondition condition{};
         l->GetItem(0)->GetFrame(0)->GetTranslation(0)->AddCondition(&condition);
       }},
      {"translation removed", [](IFrameSets* l) { l->GetItem(0)->GetFrame(0)->RemoveTranslation(0); }},
      {"reading removed", [](IFrameSets* l) { l->Remove(0); }},
      {"reading added", [](IFrameSets* l) { l->Add(l->GetItem(0)); }},
      {"tag", [](IFrameSets* l) { l->SetTag(5); }},
      {"frames named", [](IFrameSets* l) { l->RemoveFramesNamed("v", 0); }},
  };
  for (const Asked a : {Asked{"walk", nullptr}, Asked{"walked", nullptr}, Asked{"house", "houses"}}) {
    const std::string expected = Ask(dic, a, true);  // looked up and marked
    ASSERT_EQ(Ask(dic, a, true), expected);          // kept
    for (const auto& s : spoilers) {
      IFrameSets* alone = Answer(dic, a);
      s.spoil(alone);
      alone->Release();
      EXPECT_EQ(Ask(dic, a, true), expected) << a.word << ", " << s.what << ", let go";
      EXPECT_EQ(Ask(dic, a, true), expected) << a.word << ", " << s.what << ", let go";  // kept again
      IFrameSets* held = Answer(dic, a);
      ASSERT_NE(held, nullptr);
      IFrameSets* beside = Answer(dic, a);
      EXPECT_NE(beside->GetItem(0), held->GetItem(0)) << s.what;
      s.spoil(held);
      EXPECT_EQ(Described(beside, true), expected) << a.word << ", " << s.what;
      EXPECT_EQ(Ask(dic, a, true), expected) << a.word << ", " << s.what;
      held->Release();
      EXPECT_EQ(Ask(dic, a, true), expected) << a.word << ", " << s.what;
      // Kept again and handed out as it is: the next spoiler reaches the kept answer.
      IFrameSets* first = Answer(dic, a);
      IFrameSet* shown = first->GetItem(0);
      first->Release();
      IFrameSets* second = Answer(dic, a);
      EXPECT_EQ(second->GetItem(0), shown) << a.word << ", " << s.what;
      EXPECT_EQ(Described(second, true), expected) << a.word << ", " << s.what;
    }
  }
}

// An entry asked for again is handed out again once let go. Base inflections
// and form callbacks its holder set (what writing a word sets) are undone; any
// other change, or a holder keeping it, gives the next caller a copy of its own.
TEST_F(LookupTest, AnEntryChangedByItsHolderReachesNoLaterEntry) {
  using Spoil = void (*)(IFrameSet*);
  const struct {
    const char* what;
    bool undone;  // the same entry is handed out again, set back
    Spoil spoil;
  } spoilers[] = {
      {"base inflection", true, [](IFrameSet* e) { e->GetFrame(0)->SetBaseInflection(1, 0); }},
      {"form callback", true,
       [](IFrameSet* e) {
         e->GetFrame(0)->SetFormCallback([](CStr* form, CStr*, void*) { *form = "finished"; }, nullptr);
       }},
      {"callback set and removed", true,
       [](IFrameSet* e) {
         e->GetFrame(0)->SetFormCallback([](CStr* form, CStr*, void*) { *form = "finished"; }, nullptr);
         e->GetFrame(0)->SetFormCallback(nullptr, nullptr);
       }},
      {"translation read", true, [](IFrameSet* e) { e->GetFrame(0)->GetTranslation(0); }},
      {"translations", false, [](IFrameSet* e) { SpoilTranslations(e->GetFrame(0)); }},
      {"frame removed", false, [](IFrameSet* e) { e->RemoveFrame(0); }},
      {"attribute", false, [](IFrameSet* e) { e->GetFrame(0)->SetAttribute(0, -1, "x"); }},
      {"flags", false, [](IFrameSet* e) { e->SetFlags(99); }},
  };
  auto entry = [](IDic* d, const char* key) {
    CStr k = key;
    return d->GetEntry(0x09, &k);
  };
  auto described = [this](IFrameSet* e) {
    if (e == nullptr) return std::string("<none>");
    IFrameSets* list = dic->NewFrameSets(0x09);
    list->Add(e);
    e->Release();
    return Described(list, true);
  };
  for (const char* key : {"walk", "go", "house"}) {
    IDic* other = dictest::World::NewDic();
    ASSERT_EQ(other->Open(0x09, 0x16, "", 2, nullptr), S_OK);
    const std::string expected = described(entry(other, key));
    other->Close();
    other->Release();
    ASSERT_EQ(described(entry(dic, key)), expected);
    for (const auto& s : spoilers) {
      IFrameSet* alone = entry(dic, key);
      s.spoil(alone);
      const void* shown = alone;
      alone->Release();
      IFrameSet* again = entry(dic, key);
      if (s.undone) {
        EXPECT_EQ(again, shown) << key << ", " << s.what;
      }
      EXPECT_EQ(described(again), expected) << key << ", " << s.what;

      IFrameSet* held = entry(dic, key);
      IFrameSet* beside = entry(dic, key);
      EXPECT_NE(beside, held);
      s.spoil(held);
      EXPECT_EQ(described(beside), expected) << key << ", " << s.what << ", held";
      EXPECT_EQ(described(entry(dic, key)), expected) << key << ", " << s.what << ", held";
      held->Release();
      EXPECT_EQ(described(entry(dic, key)), expected) << key << ", " << s.what << ", let go";
    }
  }
}

// An entry asked for again, by one object, has the translations a fresh object
// gives, whatever the caller did to the translations of the earlier ones.
TEST_F(LookupTest, RepeatedEntriesKeepTheirTranslations) {
  const struct {
    const char* key;
    const char* translations;
  } cases[] = {
      {"go", "v: ir"},
      {"walk", "v: andar | n: passeio"},
      {"New York City", "n: Nova Iorque"},
      {"GNOME", "n: GNOME"},
      {"zzz", "<none>"},
  };
  auto translations = [](IFrameSet* e) {
    if (e == nullptr) return std::string("<none>");
    std::string out;
    for (LONG f = 0; f < e->GetFrameCount(); ++f) {
      IFrame* frame = e->GetFrame(f);
      out += (f > 0 ? " | " : "") + S(frame->GetName()) + ":";
      for (LONG t = 0; t < frame->GetTranslationCount(); ++t) {
        ITranslation* translation = frame->GetTranslation(t);
        out += " " + S(translation->GetText());
        if (translation->GetConditionCount() > 0) out += "?";
      }
    }
    return out;
  };
  for (const auto& c : cases) {
    for (int time = 1; time <= 4; ++time) {
      CStr key = c.key;
      IFrameSet* e = dic->GetEntry(0x09, &key);
      EXPECT_EQ(translations(e), c.translations) << c.key << " time " << time;
      if (e == nullptr) continue;
      // Read through the frames left as they came, then through spoilt ones.
      IFrame* frame = e->GetFrame(0);
      frame->AddRef();
      for (LONG f = 0; f < e->GetFrameCount(); ++f) SpoilTranslations(e->GetFrame(f));
      e->Release();
      EXPECT_EQ(frame->GetTranslationCount(), 1) << c.key;
      EXPECT_EQ(S(frame->GetTranslation(0)->GetText()), "extra") << c.key;
      frame->Release();
    }
  }
}

// Directions reading one file version share its parsed entries: each gets
// entries of its own, equal to what parsing gives, and a saved file is read anew.
TEST_F(LookupTest, DirectionsShareParsedEntriesOfAFileVersion) {
  world.MakeUserPair("Mine", [](IDic* d) { Put(d, 0x09, "house", {{"n", {}, {"lar"}}}); });
  const Asked asked[] = {{"house", nullptr}, {"Houses", nullptr}, {"went", nullptr},      {"walked", nullptr},
                         {"WINDOWS", nullptr}, {"zzz", nullptr},  {"take place", "took place"}, {"New", nullptr}};
  auto answers = [&](IDic* d) {
    std::vector<std::string> out;
    for (const Asked& a : asked) out.push_back(Ask(d, a));
    return out;
  };
  auto opened = [] {
    IDic* d = dictest::World::NewDic();
    EXPECT_EQ(d->Open(0x09, 0x16, "", 2, nullptr), S_OK);
    EXPECT_EQ(d->AddUserDictionary("Mine"), S_OK);
    return d;
  };
  auto closed = [](IDic* d) {
    d->Close();
    d->Release();
  };
  // The first reader of each entry parses its text.
  const std::size_t before = nvdic::SharedEntryCount();
  ASSERT_EQ(dic->AddUserDictionary("Mine"), S_OK);
  const std::vector<std::string> parsed = answers(dic);
  EXPECT_EQ(parsed[0], "flags 0 | house f0 @0 [n -1/-1 lar]");
  IDic* first = opened();
  EXPECT_EQ(answers(first), parsed);
  const std::size_t kept = nvdic::SharedEntryCount();
  EXPECT_GT(kept, before);
  // What one object does to its entries never reaches another's.
  CStr house = "house";
  IFrameSet* mine = first->GetEntry(0x09, &house);
  ASSERT_NE(mine, nullptr);
  mine->GetFrame(0)->GetTranslation(0)->SetText("casebre");
  mine->AddFrameFor("v", "", "");
  mine->Release();
  IDic* second = opened();
  EXPECT_EQ(answers(second), parsed);
  EXPECT_EQ(nvdic::SharedEntryCount(), kept);  // nothing parsed again
  closed(first);
  closed(second);

  // The user pair saved anew is another version: its entries are read again.
  IDic* editor = dictest::World::NewDic();
  DicFileInfo info{nullptr, nullptr, nullptr, nullptr, nullptr};
  ASSERT_EQ(editor->Open(0x09, 0x16, "Mine", 3, &info), S_OK);
  IFrameSet* edited = editor->GetEntry(0x09, &house);
  ASSERT_NE(edited, nullptr);
  edited->GetFrame(0)->GetTranslation(0)->SetText("morada");
  ASSERT_EQ(editor->SaveEntry(0x09, edited), S_OK);
  edited->Release();
  ASSERT_EQ(editor->Save(&info), S_OK);
  closed(editor);
  IDic* third = opened();
  std::vector<std::string> expected = parsed;
  expected[0] = "flags 0 | house f0 @0 [n -1/-1 morada]";
  expected[1] = Ask(third, asked[1]);
  EXPECT_NE(expected[1].find("morada"), std::string::npos) << expected[1];
  EXPECT_EQ(answers(third), expected);
  closed(third);
}

// Objects on several threads at once read the same shared entries.
TEST_F(LookupTest, ObjectsOnSeveralThreadsShareEntries) {
  const Asked asked[] = {{"house", nullptr}, {"Houses", nullptr}, {"went", nullptr},
                         {"walked", nullptr}, {"WINDOWS", nullptr}, {"take place", "took place"}};
  std::vector<std::string> expected;
  for (const Asked& a : asked) expected.push_back(Ask(dic, a));
  constexpr int kThreads = 4, kRounds = 20;
  std::vector<std::vector<std::string>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        IDic* d = dictest::World::NewDic();
        if (d->Open(0x09, 0x16, "", 2, nullptr) == S_OK)
          for (const Asked& a : asked) seen[static_cast<std::size_t>(t)].push_back(Ask(d, a));
        d->Close();
        d->Release();
      }
    });
  for (auto& thread : threads) thread.join();
  for (const auto& answers : seen) {
    ASSERT_EQ(answers.size(), expected.size() * kRounds);
    for (std::size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(answers[i], expected[i % expected.size()]);
  }
}

}  // namespace

// The shipped modules (P09.DLL, P16.DLL, T0916.DLL) through the engine, over a
// small English-Portuguese dictionary written with the shipped paradigms.

#include <iconv.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "dictionary/DicModule.h"
#include "dictionary/DicServer.h"
#include "dictionary/MetaFrame.h"
#include "engine/TranslatePage.h"
#include "tests/engine/fixtures/EngineFixture.h"

namespace nvfake {
namespace {

// Builds a small dictionary from nothing and translates three sentences over it with real language
// modules. Frame texts are converted to Windows-1252 and saved first, because the entries written
// next refer to frames by name. The new dictionary is saved in the user folder, moved to the
// system folder under its system name and opened again for translation. Two parsers, one for each
// language, then share it.
std::string ToWindows1252(const std::string& utf8) {
  iconv_t cd = iconv_open("CP1252", "UTF-8");
  // Each character takes one byte in CP1252 and at least one in UTF-8, so the input's size is
  // always enough room.
  std::string out(utf8.size(), '\0');
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size(), outLeft = out.size();
  char* to = out.data();
  iconv(cd, &in, &inLeft, &to, &outLeft);
  iconv_close(cd);
  // outLeft is the unused room: a two-byte "é" becomes one byte, leaving 1 of 2, and the result is
  // cut to length 1.
  out.resize(out.size() - outLeft);
  return out;
}

HRESULT WriteFrames(BYTE language, const std::string& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  CMetaFrames frames;
  HRESULT hr = frames.Open(language, 1);
  if (FAILED(hr)) return hr;
  frames.ReadText(ToWindows1252(text.str()).c_str());
  hr = frames.Save();
  HRESULT closed = frames.Close();
  // The frames are closed even when saving failed, and the save's error is then the one reported.
  return FAILED(hr) ? hr : closed;
}

// The defaults let a row stop after its translation; just the Portuguese nouns add an attribute,
// their gender.
struct SEntry {
  const char* key;
  const char* frame;
  const char* translation;
  const char* attribute = "";
  const char* value = "";
};

// N comes from the table itself, so rows can be added freely. The first failure stops the loop,
// with the rows before it already saved.
template <std::size_t N>
HRESULT WriteEntries(IDic* dic, BYTE language, const SEntry (&entries)[N]) {
  for (const SEntry& e : entries) {
    IFrameSet* entry = dic->NewFrameSet(language);
    entry->SetKey(CStr(e.key), 0);
    IFrame* frame = entry->AddFrameFor(CStr(e.frame), CStr(e.attribute), CStr(e.value));
    if (frame != nullptr && *e.translation != 0) frame->AddTranslation()->SetText(CStr(e.translation));
    // A frame that could not be added counts as a failure, but the entry is still released before
    // returning.
    HRESULT hr = frame != nullptr ? dic->SaveEntry(language, entry) : E_FAIL;
    entry->Release();
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// Base forms only: "lives", "writes" and "houses" in the test text must be recognised through the
// frames' inflection. Each translation has to match a key in kPortuguese, blanks included, as
// "perto de" does.
const SEntry kEnglish[] = {
    {"the", "at", "o"},       {"a", "at", "um"},       {"old", "a", "velho"},    {"small", "a", "pequeno"},
    {"man", "n", "homem"},    {"house", "n", "casa"},  {"river", "n", "rio"},    {"book", "n", "livro"},
    {"live", "v", "viver"},   {"write", "v", "escrever"}, {"near", "p", "perto de"}, {"in", "p", "em"},
    {".", "$", ""},
};
const SEntry kPortuguese[] = {
    {"o", "at", ""},          {"um", "at", ""},        {"velho", "a", ""},       {"pequeno", "a", ""},
    {"homem", "n", "", "g", "m"}, {"casa", "n", "", "g", "f"}, {"rio", "n", "", "g", "m"}, {"livro", "n", "", "g", "m"},
    {"viver", "v", ""},       {"escrever", "v", ""},   {"perto de", "p", ""},    {"em", "p", ""},
    {".", "$", ""},
};

TEST(ShippedModules, TranslateThroughTheEngine) {
  nvtest::TempDir folders;
  std::string system = folders.str() + "/system/", user = folders.str() + "/user/";
  std::filesystem::create_directories(system);
  std::filesystem::create_directories(user);
  nvdic::SetDicFolders(CStr(system.c_str()), CStr(user.c_str()));
  std::string data = (nvtest::SourceDir() / "data").string();
  ASSERT_EQ(WriteFrames(0x09, data + "/en/09.frm.txt"), S_OK);
  ASSERT_EQ(WriteFrames(0x16, data + "/pt/16.frm.txt"), S_OK);
  {
    CDic* dic = ComObject<CDic>::Create();
    SYSTEMTIME stamp{};
    DicFileInfo info{nullptr, nullptr, nullptr, nullptr, &stamp};
    ASSERT_EQ(dic->Open(0x09, 0x16, "fixture", DIC_MODE_NEW, &info), S_OK);
    ASSERT_EQ(WriteEntries(dic, 0x16, kPortuguese), S_OK);
    ASSERT_EQ(WriteEntries(dic, 0x09, kEnglish), S_OK);
    ASSERT_EQ(dic->Save(&info), S_OK);
    // The dictionary is closed and released before its files are renamed.
    dic->Close();
    dic->Release();
    // One file per direction; dropping the "fixture." prefix gives the names under which system
    // mode looks for the pair.
    std::filesystem::rename(user + "fixture.09_16.dic", system + "09_16.dic");
    std::filesystem::rename(user + "fixture.16_09.dic", system + "16_09.dic");
  }
  CDic* dic = ComObject<CDic>::Create();
  ASSERT_EQ(dic->Open(0x09, 0x16, "", DIC_MODE_SYSTEM, nullptr), S_OK);
  CParse::SetModuleFolder(nvtest::BinDir().string().c_str());
  CParse::SetUserFolder(user.c_str());
  {
    // The inner block destroys both parsers before the dictionary they were loaded with is closed
    // and released.
    CParse source, target;
    ASSERT_EQ(source.LoadLanguageModules(dic, 0x09, 0, 0), S_OK);
    ASSERT_EQ(target.LoadLanguageModules(dic, 0x16, 0x09, 0), S_OK);
    CFakeScanner scanner(CFakeScanner::Words(
        "The old man lives in the small house near the river . The man writes a book in Zorvik . the houses ."));
    TranslatePage(source, target, scanner);
    // Agreement, contraction and placement from the shipped rules; a word this
    // dictionary lacks ("Zorvik") stays as it stood.
    EXPECT_EQ(scanner.written,
              "O homem velho vive na casa pequena perto do rio .| O homem escreve um livro em Zorvik .| as casas .|");
  }
  dic->Close();
  dic->Release();
  // The user folder is a static setting that would otherwise still name this test's temporary
  // folder.
  CParse::SetUserFolder("");
}

}  // namespace
}  // namespace nvfake

// The service as a module: loaded from a folder with (or without) a locale file
// beside it, asked through its exports and class factory, and registered and
// activated like the set-up does.

#include <gtest/gtest.h>

#include "locale/I18n.h"
#include "locale/LocaleFile.h"
#include "platform/activation.h"
#include "platform/registry.h"
#include "tests/locale/LocaleTestUtil.h"
#include "tests/support/TestEnv.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using nvtest::Ask;

namespace {

// Loads private copies of the locale service and drives them through their two exports, the class
// factory and the text objects, then does the same once for the installed module through the
// registry. PlacedService sets up the folder, the optional locale file and the loaded module; the
// tests get objects from it and must release them before it goes, because the objects' code lives
// in that module. Expected texts are kept in tables in Windows-1252, the encoding the service
// answers in. The id below stands for a class or interface the service does not know.
const IID IID_IOther{0x4B7E6194, 0x91C5, 0x4F0A, {0xB3, 0xD2, 0x5E, 0x8C, 0x17, 0xA9, 0xF0, 0x46}};

// A copy of uilocale.so in a folder of its own, so each test gets a fresh load
// that reads the file beside it.
class PlacedService {
 public:
  // The locale file has to be in place before dlopen, since the module reads it from its own
  // folder. Without a value no file is written at all, while an empty string gives an empty file;
  // the damage test uses both.
  explicit PlacedService(const std::optional<std::string>& localeFile) {
    fs::copy_file(NVTEST_UILOCALE, dir_.path() / "uilocale.so");
    if (localeFile) nvtest::WriteFile(dir_.path() / "default.locale", *localeFile);
    handle_ = dlopen((dir_.path() / "uilocale.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(handle_, nullptr) << dlerror();
    getClassObject = reinterpret_cast<DllGetClassObjectFn>(dlsym(handle_, "DllGetClassObject"));
    canUnloadNow = reinterpret_cast<DllCanUnloadNowFn>(dlsym(handle_, "DllCanUnloadNow"));
  }
  // The body runs before the members are destroyed, so the module is closed while dir_ still
  // exists.
  ~PlacedService() {
    if (handle_ != nullptr) dlclose(handle_);
  }

  // The caller owns the reference returned and has to release it.
  IClassFactory* Factory() {
    void* p = nullptr;
    EXPECT_EQ(getClassObject(CLSID_I18n, IID_IClassFactory, &p), S_OK);
    return static_cast<IClassFactory*>(p);
  }
  // Takes a factory just for this call and releases it at once; the object lives on with its own
  // reference, which passes to the caller.
  II18n* Create() {
    IClassFactory* factory = Factory();
    void* p = nullptr;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_II18n, &p), S_OK);
    factory->Release();
    return static_cast<II18n*>(p);
  }

  // Both pointers lead into this copy of the module and are good only until the destructor closes
  // it.
  DllGetClassObjectFn getClassObject = nullptr;
  DllCanUnloadNowFn canUnloadNow = nullptr;

 private:
  nvtest::TempDir dir_;
  void* handle_ = nullptr;
};

// A well-formed file with texts of different lengths: "yy" needs 3 bytes with its terminating
// zero, "Enviar" needs 7.
std::string TestFile() {
  return nvtest::Bytes(nvlocale::BuildLocaleFile({{"a", "x"}, {"b", "yy"}, {"16_HtmlSubmit", "Enviar"}}, ""));
}

TEST(LocaleService, ServesTheFileBesideItThroughItsFactory) {
  PlacedService service(TestFile());
  II18n* texts = service.Create();
  ASSERT_NE(texts, nullptr);
  EXPECT_EQ(Ask(*texts, "16_HtmlSubmit").text, "Enviar");
  // Two bytes hold "yy" but not its terminating zero. The call fails and reports the size needed,
  // 3, and the next request with exactly that size succeeds.
  auto small = Ask(*texts, "b", 2);
  EXPECT_EQ(small.hr, NV_E_BUFFERTOOSMALL);
  EXPECT_EQ(small.size, 3);
  EXPECT_EQ(Ask(*texts, "b", 3).text, "yy");
  EXPECT_EQ(Ask(*texts, "16_HtmlReset").hr, NV_E_NOTFOUND);
  EXPECT_EQ(Ask(*texts, "").hr, NV_E_NOTFOUND);
  // A count of 0 shows that the reference from Create() was the only one, so no lookup kept
  // another.
  EXPECT_EQ(texts->Release(), 0u);
}

TEST(LocaleService, ClassObjectAndObjectAnswerOnlyTheirInterfaces) {
  PlacedService service(TestFile());
  // Starts as a non-null value, so the null seen after the refused call must have been written by
  // the service.
  void* p = reinterpret_cast<void*>(1);
  // Here the unknown id is passed as the class; further down it is passed as the interface, which
  // gives a different error.
  EXPECT_EQ(service.getClassObject(IID_IOther, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(service.getClassObject(CLSID_I18n, IID_II18n, &p), E_NOINTERFACE);
  EXPECT_EQ(service.getClassObject(CLSID_I18n, IID_IClassFactory, nullptr), E_POINTER);
  ASSERT_EQ(service.getClassObject(CLSID_I18n, IID_IUnknown, &p), S_OK);
  static_cast<IUnknown*>(p)->Release();

  IClassFactory* factory = service.Factory();
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IOther, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  // Any non-null outer object asks for aggregation, so the factory itself serves as one here.
  EXPECT_EQ(factory->CreateInstance(factory, IID_II18n, &p), CLASS_E_NOAGGREGATION);
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, &p), S_OK);
  auto* unknown = static_cast<IUnknown*>(p);
  void* q = nullptr;
  ASSERT_EQ(unknown->QueryInterface(IID_II18n, &q), S_OK);
  EXPECT_EQ(Ask(*static_cast<II18n*>(q), "a").text, "x");
  static_cast<II18n*>(q)->Release();
  EXPECT_EQ(unknown->QueryInterface(IID_IOther, &q), E_NOINTERFACE);
  EXPECT_EQ(q, nullptr);
  // The successful QueryInterface added one reference, released above, and the refused one must
  // add none; otherwise this count would not be 0.
  EXPECT_EQ(unknown->Release(), 0u);
  factory->Release();
}

TEST(LocaleService, UnloadsOnlyWithoutObjectsAndLocks) {
  PlacedService service(TestFile());
  EXPECT_EQ(service.canUnloadNow(), S_OK);
  IClassFactory* factory = service.Factory();
  II18n* one = service.Create();
  II18n* two = service.Create();
  // Two objects are alive here. Releasing the first must not be enough, so the answer changes only
  // after the second.
  EXPECT_EQ(service.canUnloadNow(), S_FALSE);
  one->Release();
  EXPECT_EQ(service.canUnloadNow(), S_FALSE);
  two->Release();
  // The factory is still held at this point, so a reference to it does not keep the module loaded;
  // only objects and LockServer do.
  EXPECT_EQ(service.canUnloadNow(), S_OK);
  factory->LockServer(TRUE);
  EXPECT_EQ(service.canUnloadNow(), S_FALSE);
  factory->LockServer(FALSE);
  EXPECT_EQ(service.canUnloadNow(), S_OK);
  factory->Release();
}

// The service runs without texts rather than fail: every key is missing.
TEST(LocaleService, AMissingOrDamagedFileLeavesEveryKeyMissing) {
  std::string flipped = TestFile();
  // Changes a single bit in the middle and keeps the length, so the size alone cannot give the
  // damage away.
  flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x10);
  std::string truncated = TestFile();
  truncated.resize(truncated.size() - 3);
  // In order: no file, one bit changed, three bytes cut off the end, a file of nothing but "x",
  // and an empty file.
  const std::optional<std::string> files[] = {std::nullopt, flipped, truncated, std::string(103, 'x'), std::string()};
  for (const auto& file : files) {
    // Each file needs a module of its own, because the texts are read when the module is loaded.
    PlacedService service(file);
    II18n* texts = service.Create();
    ASSERT_NE(texts, nullptr);
    // These are the keys of the intact file, so finding even one would mean that part of a damaged
    // file had been used.
    for (const char* key : {"a", "b", "16_HtmlSubmit"}) EXPECT_EQ(Ask(*texts, key).hr, NV_E_NOTFOUND) << key;
    texts->Release();
  }
}

TEST(LocaleService, ManyThreadsAskOneServiceAtOnce) {
  PlacedService service(TestFile());
  II18n* shared = service.Create();
  // The threads only count their failures here; the one check comes after all of them have been
  // joined.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 12; ++t) {
    // t is captured by value because the loop changes it while the threads are already running;
    // the rest is captured by reference and outlives them, as they are joined below.
    threads.emplace_back([&, t] {
      // Half the threads share one object, the others make their own.
      II18n* texts = t % 2 == 0 ? shared : service.Create();
      for (int i = 0; i < 20000; ++i) {
        char buffer[16];
        // The size goes in as the room offered and comes back changed, so it is set again before
        // every call.
        int size = sizeof buffer;
        // The remainder picks key and text together: i = 4 gives 1, so "b" must answer "yy".
        const char* key = i % 3 == 0 ? "a" : i % 3 == 1 ? "b" : "16_HtmlSubmit";
        const char* want = i % 3 == 0 ? "x" : i % 3 == 1 ? "yy" : "Enviar";
        if (texts->GetString(key, buffer, &size) != S_OK || std::string(buffer) != want) ++wrong;
        size = sizeof buffer;
        if (texts->GetString("nope", buffer, &size) != NV_E_NOTFOUND) ++wrong;
      }
      if (texts != shared) texts->Release();
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
  // The threads sharing the object take no references, so the one from Create() is still the last.
  // The unload check after it covers the objects the other threads made and released.
  EXPECT_EQ(shared->Release(), 0u);
  EXPECT_EQ(service.canUnloadNow(), S_OK);
}

// ---- The installed service: bin/uilocale.so with the build's locale file.

struct ExpectedText {
  const char* key;
  const char* text;  // Windows-1252
};

// Every key the server and the add-in ask for. The captions go by the target
// language in the key; the add-in's texts are in the installation's language.
const ExpectedText kCaptions[] = {
    {"09_HtmlSubmit", "Submit"}, {"09_HtmlReset", "Reset"}, {"16_HtmlSubmit", "Enviar"}, {"16_HtmlReset", "Limpar"}};
// In "Op\xE7\xF5" "es" the literal is split because a hex escape takes every hex digit that
// follows: without the split, the "e" would become part of \xF5.
const ExpectedText kAddinPortuguese[] = {
    {"Language_09", "Ingl\xEAs"},
    {"Language_16", "Portugu\xEAs"},
    {"HintToolButton_Translate", "Traduzir esta p\xE1gina"},
    {"HintToolButton_Original", "Mostrar a p\xE1gina original"},
    {"HintToolButton_Options", "Op\xE7\xF5" "es"},
    {"HintToolButton_Upgrade", "H\xE1 uma vers\xE3o mais nova do NolvexWeb"},
    {"Menu_HelpTopics", "T\xF3picos da ajuda"},
    {"Menu_HelpFAQ", "Perguntas frequentes"},
    {"Menu_HelpUpgrade", "Atualizar o NolvexWeb"},
    {"Menu_HelpSuggest", "Enviar uma sugest\xE3o"},
    {"Menu_HelpInvite", "Convidar um amigo"},
    {"Menu_HelpHPNW", "P\xE1gina inicial do NolvexWeb"},
    {"Menu_HelpAboutNW", "Sobre o NolvexWeb"},
    {"Menu_Languages", "Idiomas"},
    {"Menu_Tools", "Ferramentas"},
    {"Menu_UploadUnknown", "Enviar as palavras desconhecidas para melhorar o dicion\xE1rio"},
    {"Application_Ostrelle", "Ostrelle"},
    {"Application_Quervano", "Quervano"},
    {"Form_AboutNolvexWeb", "Sobre o NolvexWeb"},
    {"Form_AboutVersion", "Vers\xE3o"},
    {"Message_ChooseLanguages", "Escolha primeiro os idiomas da tradu\xE7\xE3o em Op\xE7\xF5" "es > Idiomas."},
};
// Holds the same keys as the Portuguese table; a key added to one belongs in the other too, since
// a build checks only the table of its own language.
const ExpectedText kAddinEnglish[] = {
    {"Language_09", "English"},
    {"Language_16", "Portuguese"},
    {"HintToolButton_Translate", "Translate this page"},
    {"HintToolButton_Original", "Show the original page"},
    {"HintToolButton_Options", "Options"},
    {"HintToolButton_Upgrade", "A newer version of NolvexWeb is available"},
    {"Menu_HelpTopics", "Help topics"},
    {"Menu_HelpFAQ", "Frequently asked questions"},
    {"Menu_HelpUpgrade", "Upgrade NolvexWeb"},
    {"Menu_HelpSuggest", "Suggest an improvement"},
    {"Menu_HelpInvite", "Invite a friend"},
    {"Menu_HelpHPNW", "NolvexWeb home page"},
    {"Menu_HelpAboutNW", "About NolvexWeb"},
    {"Menu_Languages", "Languages"},
    {"Menu_Tools", "Tools"},
    {"Menu_UploadUnknown", "Send unknown words to improve the dictionary"},
    {"Application_Ostrelle", "Ostrelle"},
    {"Application_Quervano", "Quervano"},
    {"Form_AboutNolvexWeb", "About NolvexWeb"},
    {"Form_AboutVersion", "Version"},
    {"Message_ChooseLanguages", "First choose the languages of the translation in Options > Languages."},
};

// Gives the raw status of std::system as text, not the exit code. Success is "0", while an exit
// code of 1 typically shows as "256". The command's stderr joins its stdout.
std::string RunCommand(const std::string& command) {
  return std::to_string(std::system((command + " 2>&1").c_str()));
}

// A null name reads the key's default value. A missing key and a missing value come back as
// different marker texts, so a failed comparison shows which of the two was absent.
std::string ReadClassValue(const std::string& key, const char* name) {
  HKEY handle = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return "(no key)";
  // Filled with zeros so that a shorter value still ends in a zero even if it was stored without
  // one.
  char data[1024] = {};
  DWORD size = sizeof data;
  DWORD type = 0;
  LONG error = RegQueryValueExA(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(handle);
  return error == ERROR_SUCCESS ? std::string(data) : "(no value)";
}

TEST(InstalledLocaleService, RegisteredByTheSetUpAndCreatedByClass) {
  const fs::path bin = NVTEST_BIN_DIR;
  // The registry is expected to hold the full resolved path, so the comparison needs the canonical
  // form as well.
  const std::string module = fs::canonical(bin / "uilocale.so").string();
  ASSERT_TRUE(fs::exists(bin / "default.locale"));
  ASSERT_TRUE(fs::exists(bin / "I18n.tlb"));
  ASSERT_EQ(RunCommand((bin / "nvregsvr").string() + " " + module), "0");

  const std::string cls = "CLSID\\{4B7E6199-91C5-4F0A-B3D2-5E8C17A9F046}";
  EXPECT_EQ(ReadClassValue(cls, nullptr), "Zarvek Nolvex I18n");
  EXPECT_EQ(ReadClassValue(cls + "\\InprocServer32", nullptr), module);
  EXPECT_EQ(ReadClassValue(cls + "\\InprocServer32", "ThreadingModel"), "Apartment");
  EXPECT_EQ(ReadClassValue(cls + "\\ProgID", nullptr), "Zarvek.Nolvex.I18n.2");
  EXPECT_EQ(ReadClassValue(cls + "\\VersionIndependentProgID", nullptr), "Zarvek.Nolvex.I18n");
  EXPECT_EQ(ReadClassValue(cls + "\\TypeLib", nullptr), "{4B7E61A6-91C5-4F0A-B3D2-5E8C17A9F046}");
  EXPECT_EQ(ReadClassValue("TypeLib\\{4B7E61A6-91C5-4F0A-B3D2-5E8C17A9F046}", nullptr),
            fs::canonical(bin / "I18n.tlb").string());
  EXPECT_EQ(ReadClassValue("Zarvek.Nolvex.I18n\\CurVer", nullptr), "Zarvek.Nolvex.I18n.2");

  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  void* p = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_I18n, nullptr, CLSCTX_INPROC_SERVER, IID_II18n, &p), S_OK);
  auto* texts = static_cast<II18n*>(p);
  // The captions are expected in every build; the build's interface language then decides which
  // add-in table is added.
  std::vector<ExpectedText> expected(std::begin(kCaptions), std::end(kCaptions));
  if (std::string(NVTEST_UI_LANGUAGE) == "16") {
    expected.insert(expected.end(), std::begin(kAddinPortuguese), std::end(kAddinPortuguese));
  } else {
    expected.insert(expected.end(), std::begin(kAddinEnglish), std::end(kAddinEnglish));
  }
  for (const ExpectedText& e : expected) {
    // The sizes the callers offer: 256 bytes (server), 1024 (add-in).
    auto a = Ask(*texts, e.key, 256);
    EXPECT_EQ(a.hr, S_OK) << e.key;
    EXPECT_EQ(a.text, e.text) << e.key;
    // The toolbar's tooltip holds 79 characters.
    if (std::string(e.key) == "Menu_HelpHPNW") {
      EXPECT_LE(a.text.size(), 79u);
    }
  }
  // Released before the class is unregistered and before CoUninitialize, so no object is left when
  // the runtime is closed.
  texts->Release();

  ASSERT_EQ(RunCommand((bin / "nvregsvr").string() + " -u " + module), "0");
  // The module was loaded by this process a moment ago, yet without its registration the class
  // must no longer be found.
  EXPECT_EQ(CoCreateInstance(CLSID_I18n, nullptr, CLSCTX_INPROC_SERVER, IID_II18n, &p), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(ReadClassValue(cls, nullptr), "(no key)");
  EXPECT_EQ(ReadClassValue("Zarvek.Nolvex.I18n", nullptr), "(no key)");
  CoUninitialize();
}

}  // namespace

// NolvexWeb.so as the browser loads it: registered, created from its
// registration, and driven through the stand-in browser against the real
// translation server (the stand-in dictionary), settings store and locale service.

#include "../server/NolvexFixture.h"
#include "RegistryHelpers.h"
#include "../support/LoopbackHttpServer.h"
#include "platform/browser/atl.h"
#include "platform/browser/host/BrowserHost.h"
#include "platform/module.h"
#include "platform/settings.h"

#include <cstdlib>

namespace nvtest {
namespace {

const char* const kBand = "{4b7e61a4-91c5-4f0a-b3d2-5e8c17a9f046}";
const char* const kHelper = "{4b7e61a0-91c5-4f0a-b3d2-5e8c17a9f046}";
const char* const kFilter = "{4b7e619f-91c5-4f0a-b3d2-5e8c17a9f046}";
const char* const kToolbarKey = "Software\\Microsoft\\Internet Explorer\\Toolbar";
const char* const kAboutKey = "SOFTWARE\\Microsoft\\Internet Explorer\\AboutURLS";
const char* const kHelpersKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects";

// Creates the key when it is missing. A null name writes the key's default value. The assertion
// returns only from this helper, so the calling test goes on even when the key could not be
// opened.
void SetText(HKEY root, const std::string& path, const char* name, const std::string& value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
  // REG_SZ data is stored with its terminating zero, hence size() + 1.
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
  RegCloseKey(key);
}

// A page with a button whose caption the translation supplies.
std::string FormPage(int seed, std::size_t size) {
  // The sample page must contain "<body>" in lower case, because find is case-sensitive and its
  // result is not checked. The 6 is the length of that tag, so the form becomes the first thing in
  // the body and reaches the translator early.
  std::string page = SamplePage(seed, size);
  return page.insert(page.find("<body>") + 6, "<form><input type=\"submit\"></form>");
}

// Switches translation on as the user would: when a page comes out untranslated,
// the toolbar's translate button. The mode belongs to the browser process, so it
// outlives a window.
void TranslationOn(nvhost::BrowserWindow& window) {
  // The probe carries the caption-less button, so a translating browser cannot return it
  // unchanged. The click depends on that comparison, so calling this again in a process that
  // already translates leaves the mode alone.
  std::string probe = FormPage(0, 200);
  if (window.ShowPage("http://probe.example/", "text/html", probe).shown == probe) {
    ASSERT_TRUE(window.ClickButton(32768));
  }
}

// Content-Length counts the bytes of the body alone, and the empty line after it ends the headers.
std::string HttpAnswer(const std::string& body) {
  return "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

class HostTest : public ::testing::Test {
 public:
  // Builds an installation in a temporary directory. The seeded settings point DirRoot at it, so
  // bin/ must be filled before a server is started. A fatal failure here makes googletest skip the
  // test body, but TearDown still runs.
  void SetUp() override {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    root_ = std::make_unique<TempDir>();
    std::filesystem::create_directories(root_->path() / "bin");
    // The server finds the language modules of the build in the installation's bin/.
    for (const char* module : {"P09.DLL", "P16.DLL", "T0916.DLL", "default.locale"}) {
      std::filesystem::copy_file(BinDir() / module, root_->path() / "bin" / module);
    }
    ASSERT_EQ(RunProgram(ServerProgram(), {"-RegServer"}), 0);
    ASSERT_EQ(RunProgram((BinDir() / "nvsettings-seed").string(),
                         {"DirRoot=" + root_->str(), "Version=2.0.0.327", "DicUser=" + root_->str() + "/user"}),
              0);
    RegisterStubDictionary();
    ASSERT_EQ(Regsvr("nvsettings.so"), 0);
    ASSERT_EQ(Regsvr("uilocale.so"), 0);
  }
  // Libraries are freed while COM is still initialised on this thread. The server is checked last,
  // once this thread has given up COM, so a test must have released its own interfaces by then.
  void TearDown() override {
    CoFreeUnusedLibraries();
    CoUninitialize();
    ExpectServerStops();
  }

  // The user's language pair, as the add-in reads it.
  static void StorePair(WORD from, WORD to) {
    // Static, so that a fixture not derived from this one can call it too. Each language id is
    // written as the two raw bytes of a WORD. The pair 0x09, 0x16 used by the tests agrees with
    // the module names P09, P16 and T0916 that SetUp copies.
    ISettings* settings = nullptr;
    IUserSettings* user = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_Settings, nullptr, CLSCTX_INPROC_SERVER, IID_ISettings,
                               reinterpret_cast<void**>(&settings)),
              S_OK);
    ASSERT_EQ(settings->QueryInterface(IID_IUserSettings, reinterpret_cast<void**>(&user)), S_OK);
    user->OpenKey("NolvexWeb");
    user->SetBinary("From", &from, 2);
    user->SetBinary("To", &to, 2);
    user->Release();
    settings->Release();
  }

  // What the server makes of a page when a client drives it directly.
  static std::string ServerTranslation(const std::string& page) {
    // Gives the tests their reference text. It bypasses the add-in and sets the pair 0x09, 0x16
    // itself, so it matches the browser's output only while StorePair holds the same pair. The
    // checks are EXPECT because googletest's ASSERT macros cannot be used in a function that
    // returns a value.
    INolvex* nolvex = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_Nolvex, nullptr, CLSCTX_LOCAL_SERVER, IID_INolvex,
                               reinterpret_cast<void**>(&nolvex)),
              S_OK);
    // A marker instead of a crash. The EXPECT above has already failed the test by then.
    if (nolvex == nullptr) return "<no server>";
    nolvex->Open();
    nolvex->SetOption("MimeType", "html");
    // The add-in passes pages through when the pair cannot be set.
    EXPECT_EQ(nolvex->SetLanguages(0x09, 0x16), S_OK);
    std::string out = Translate(nolvex, page);
    nolvex->Close();
    nolvex->Release();
    return out;
  }

  std::unique_ptr<TempDir> root_;
};

TEST_F(HostTest, RegistrationWritesAndRemovesTheClassesAndBrowserEntries) {
  // Entries of other programs under the two shared keys. They are read back at the end to show
  // that unregistering removes single values and not the whole key.
  SetText(HKEY_LOCAL_MACHINE, kToolbarKey, "{00000000-0000-0000-0000-000000000001}", "Other");
  SetText(HKEY_LOCAL_MACHINE, kAboutKey, "blank", "about:blank");
  ASSERT_EQ(Regsvr("NolvexWeb.so"), 0);
  std::string module = (BinDir() / "NolvexWeb.so").string();
  const std::string band = std::string("CLSID\\") + kBand;
  const std::string helper = std::string("CLSID\\") + kHelper;
  const std::string filter = std::string("CLSID\\") + kFilter;
  EXPECT_EQ(Text(HKEY_CLASSES_ROOT, band, nullptr), "Nolve&xWeb");
  EXPECT_TRUE(HasKey(HKEY_CLASSES_ROOT, band + "\\Programmable"));
  EXPECT_EQ(Text(HKEY_CLASSES_ROOT, band + "\\InprocServer32", nullptr), module);
  EXPECT_EQ(Text(HKEY_CLASSES_ROOT, band + "\\InprocServer32", "ThreadingModel"), "Apartment");
  EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, kToolbarKey, kBand), "NolvexWeb");
  EXPECT_EQ(Text(HKEY_CLASSES_ROOT, helper, nullptr), "NolvexWeb");
  EXPECT_TRUE(HasKey(HKEY_CLASSES_ROOT, helper + "\\Programmable"));
  EXPECT_EQ(Text(HKEY_CLASSES_ROOT, helper + "\\InprocServer32", "ThreadingModel"), "Apartment");
  EXPECT_TRUE(HasKey(HKEY_LOCAL_MACHINE, std::string(kHelpersKey) + "\\" + kHelper));
  EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, kAboutKey, "Nolvex"), "javascript:history.go(0);");
  EXPECT_EQ(Text(HKEY_CLASSES_ROOT, filter, nullptr), "NolvexWeb");
  EXPECT_EQ(Text(HKEY_CLASSES_ROOT, filter + "\\InprocServer32", nullptr), module);
  // The filter's model differs from the "Apartment" of the band and helper: COM may create it
  // directly in either kind of apartment. The comparison is of exact text, so the lower case
  // counts.
  EXPECT_EQ(Text(HKEY_CLASSES_ROOT, filter + "\\InprocServer32", "ThreadingModel"), "both");
  EXPECT_EQ(Text(HKEY_CLASSES_ROOT, "TypeLib\\{6F2A41C8-3B7D-4E95-A1C6-52D8E0B7F394}\\1.0", nullptr),
            "NolvexWeb 1.0 Type Library");

  // Another class is not served.
  HMODULE handle = LoadLibraryA(module.c_str());
  // The entry point is called directly, without going through the registry, so the answer comes
  // from the module's own class table. CLSID_Nolvex is a real class, but it belongs to the
  // translation server.
  ASSERT_NE(handle, nullptr);
  auto get = reinterpret_cast<DllGetClassObjectFn>(GetProcAddress(handle, "DllGetClassObject"));
  void* object = nullptr;
  EXPECT_EQ(get(CLSID_Nolvex, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
  FreeLibrary(handle);

  // The context-menu entry goes for every user.
  std::string menu = std::string(nvplatform::CurrentUserHiveName()) +
                     "\\Software\\Microsoft\\Internet Explorer\\MenuExt\\Nolve&xir";
  // Registration is not what creates this entry, so the test plants one under a user's hive in
  // HKEY_USERS. Unregistering has to find it there.
  SetText(HKEY_USERS, menu, nullptr, "file:///x/nw.html");
  ASSERT_EQ(Regsvr("NolvexWeb.so", true), 0);
  for (const std::string& key : {band, helper, filter, std::string("TypeLib\\{6F2A41C8-3B7D-4E95-A1C6-52D8E0B7F394}")}) {
    EXPECT_FALSE(HasKey(HKEY_CLASSES_ROOT, key)) << key;
  }
  EXPECT_FALSE(HasKey(HKEY_LOCAL_MACHINE, std::string(kHelpersKey) + "\\" + kHelper));
  EXPECT_FALSE(HasKey(HKEY_USERS, menu));
  EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, kToolbarKey, kBand), "<none>");
  EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, kAboutKey, "Nolvex"), "<none>");
  EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, kToolbarKey, "{00000000-0000-0000-0000-000000000001}"), "Other");
  EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, kAboutKey, "blank"), "about:blank");
  atl::DeleteTree(HKEY_LOCAL_MACHINE, kToolbarKey);
}

class PageTest : public HostTest {
 protected:
  // The base set-up comes first: StorePair creates the settings object, whose class the base
  // registers.
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_EQ(Regsvr("NolvexWeb.so"), 0);
    StorePair(0x09, 0x16);
  }
};

TEST_F(PageTest, PagesComeOutAsTheServerTranslatesThemWhateverTheChunks) {
  // The filter reads after every chunk it feeds; a read that finds the engine
  // at work waits in the server until it has output or wants input, so even
  // 1-byte chunks go at the engine's pace with the everyday pause.
  std::string small = FormPage(1, 600);
  std::string large = FormPage(2, 30000);
  LoopbackHttpServer site({HttpAnswer(small), HttpAnswer(large)});
  std::string base = "http://127.0.0.1:" + std::to_string(site.port());
  // The reference texts are made before a window exists, so the add-in has no part in them.
  std::string expectSmall = ServerTranslation(small);
  std::string expectLarge = ServerTranslation(large);
  ASSERT_FALSE(expectSmall.empty());
  // The server visibly translates: the button gets its caption.
  EXPECT_NE(expectSmall, small);
  EXPECT_NE(expectLarge, large);
  {
    nvhost::BrowserWindow window;
    ASSERT_EQ(window.Attach(), S_OK);
    EXPECT_EQ(window.HelperCount(), 1);
    EXPECT_EQ(window.BandCount(), 1);
    TranslationOn(window);
    // The small page goes byte by byte and the large one in two sizes. At 100 bytes a chunk, a
    // page of about 30000 bytes takes some 300 feeds; at 8188 it takes about four. Both large
    // cases share one expected text, so chunk size must not show in the output.
    struct Case {
      std::string url;
      std::size_t chunk;
      const std::string* expected;
    };
    const Case cases[] = {{base + "/small", 1, &expectSmall},
                          {base + "/large", 100, &expectLarge},
                          {base + "/large", 8188, &expectLarge}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.chunk);
      nvhost::LoadOptions options;
      options.chunks = {c.chunk};
      nvhost::PageResult page;
      ASSERT_TRUE(window.Navigate(c.url, &page, options));
      EXPECT_TRUE(page.filtered);
      EXPECT_FALSE(page.hung);
      // S_FALSE is a success code, here the normal end of the data, so a load that broke off with
      // an error would not pass.
      EXPECT_EQ(page.last, S_FALSE);
      EXPECT_EQ(page.shown, *c.expected);
    }
    window.Detach();
  }
}

TEST_F(PageTest, AnOptOutPageComesOutAsItIsAndTurnsTranslationOffForItsSiteOnly) {
  // A page claims its own site's "/own" pages and, in vain, another site.
  std::string optOut = "<HTML NONOLVEX><head><!--kwq=http://a.example/own --></head><body>The dog.</body></html>";
  std::string greedy = "<html nonolvex><!--kwq=http://b.example/ -->";
  std::string page = FormPage(5, 3000);
  std::string translated = ServerTranslation(page);
  ASSERT_NE(translated, page);
  {
    nvhost::BrowserWindow window;
    ASSERT_EQ(window.Attach(), S_OK);
    TranslationOn(window);
    // The navigation event is raised before the page is shown, in the order a real visit has, so
    // the add-in learns the address before the bytes arrive.
    auto visit = [&](const std::string& url, const std::string& bytes) {
      EXPECT_FALSE(window.RaiseBeforeNavigate(url));
      return window.ShowPage(url, "text/html", bytes).shown;
    };
    EXPECT_EQ(visit("http://a.example/index.html", optOut), optOut);
    EXPECT_EQ(visit("http://a.example/more.html", greedy), greedy);
    // Still translated, so the claim that a page of a.example made on b.example had no effect.
    EXPECT_EQ(visit("http://b.example/page.html", page), translated);
    // Same host as the claim, but "/other.html" does not start with "/own", so it is translated.
    EXPECT_EQ(visit("http://a.example/other.html", page), translated);
    // The claimed part of the site switches translation off.
    EXPECT_EQ(visit("http://A.EXAMPLE/own/page.html", page), page);
    // The switch-off lasts after the claimed pages are left: this address was translated a few
    // lines above and now comes out as it is.
    EXPECT_EQ(visit("http://b.example/page.html", page), page);
    window.Detach();
  }
}

TEST_F(PageTest, AFailedDownloadEndsCleanlyAndTheNextPageIsTranslated) {
  std::string page = FormPage(6, 20000);
  std::string translated = ServerTranslation(page);
  {
    nvhost::BrowserWindow window;
    ASSERT_EQ(window.Attach(), S_OK);
    TranslationOn(window);
    nvhost::LoadOptions options;
    // The failure point of 9000 lies beyond two chunks of 4000 but well short of the page of about
    // 20000 bytes, so the filter has real input and an unfinished page when the download breaks.
    options.chunks = {4000};
    options.failAfter = 9000;
    nvhost::PageResult broken = window.ShowPage("http://a.example/", "text/html", page, options);
    EXPECT_FALSE(broken.hung);
    EXPECT_EQ(broken.result, nvhost::kDownloadFailure);
    // The part that came was translated, and the translation ended.
    EXPECT_EQ(broken.last, S_FALSE);
    // "Enviar" is the caption given to the button at the start of the body, so finding it proves
    // that the early part went through the translator.
    EXPECT_NE(broken.shown.find("Enviar"), std::string::npos);
    // Same window and address, now without the failure: the broken load must leave nothing behind
    // that spoils the next one.
    EXPECT_EQ(window.ShowPage("http://a.example/", "text/html", page).shown, translated);
    window.Detach();
  }
}

TEST_F(PageTest, AServerKilledPartWayFailsTheLoadAndTheNextPageStartsItAgain) {
  // The page is large so that the server still has work left when the first output appears. With a
  // short page the kill could come after the end.
  std::string page = FormPage(8, 200000);
  std::string translated = ServerTranslation(page);
  nvhost::BrowserWindow window;
  ASSERT_EQ(window.Attach(), S_OK);
  TranslationOn(window);
  // Taking the boxes also empties the record, so the count below covers only what the broken load
  // shows.
  nvbrowser::TakeMessageBoxes();
  // The server is killed as soon as the first translated bytes are shown.
  int killed = 0;
  nvhost::LoadOptions options;
  options.chunks = {1460};
  options.afterRead = [&](const std::string&) {
    // Once a process has been killed, later reads do nothing. This keeps the callback from also
    // killing a server that was started again.
    if (killed != 0) return;
    for (pid_t pid : ServerProcesses()) killed += kill(pid, SIGKILL) == 0 ? 1 : 0;
  };
  nvhost::PageResult broken = window.ShowPage("http://a.example/", "text/html", page, options);
  // Exactly one server process existed and was killed. Zero would mean the load ran undisturbed
  // and the checks below prove nothing.
  ASSERT_EQ(killed, 1);
  EXPECT_FALSE(broken.hung);
  // Never a page that simply stops: the load failed, and the user is told why.
  EXPECT_EQ(broken.result, RPC_E_DISCONNECTED);
  EXPECT_LT(broken.shown.size(), translated.size());
  // What was shown must be a true beginning of the full translation: shorter, but with no damaged
  // or untranslated bytes mixed in.
  EXPECT_EQ(broken.shown, translated.substr(0, broken.shown.size()));
  std::vector<nvbrowser::MessageBoxRecord> boxes = nvbrowser::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  // 0x80010108 is RPC_E_DISCONNECTED, the same code that the load returned.
  EXPECT_NE(boxes[0].text.find("(0x80010108)"), std::string::npos) << boxes[0].text;
  // The bracketed code alone is 12 characters, so a text longer than 20 must hold at least 9 more.
  EXPECT_GT(boxes[0].text.size(), 20u) << "the locale's words, not only the code";
  // The next page starts a server again.
  nvhost::PageResult next = window.ShowPage("http://a.example/", "text/html", page);
  EXPECT_EQ(next.result, S_OK);
  EXPECT_EQ(next.shown, translated);
  EXPECT_TRUE(nvbrowser::TakeMessageBoxes().empty());
  window.Detach();
}

TEST_F(PageTest, AServerThatCannotStartAndADictionaryThatCannotLoadAreTold) {
  std::string page = FormPage(9, 3000);
  TempDir dir;
  WriteFile(dir.path() / "page.html", page);
  const std::string shown = (dir.path() / "shown.html").string();
  const std::string said = (dir.path() / "said.txt").string();
  // The browser runs as a program of its own here, so its messages cannot be taken with
  // TakeMessageBoxes and are read from the captured output instead.
  const std::vector<std::string> browse = {(BinDir() / "nvbrowser").string(), "-t", "-o", shown,
                                           (dir.path() / "page.html").string()};
  // A server that cannot be started: the page comes whole, untranslated, and
  // the user is told so.
  const std::string server = "CLSID\\{4B7E61A2-91C5-4F0A-B3D2-5E8C17A9F046}\\LocalServer32";
  // Only the path to the server program is replaced. The class stays registered, so the failure
  // comes from starting the server, which COM reports as 0x80080005.
  SetText(HKEY_CLASSES_ROOT, server, nullptr, (root_->path() / "bin" / "no-such-server").string());
  EXPECT_EQ(RunProgram(browse, OutputTo("/dev/null", said)), 0);
  EXPECT_EQ(ReadFile(shown), page);
  std::string text = ReadFile(said);
  EXPECT_NE(text.find("[NolvexWeb]"), std::string::npos) << text;
  EXPECT_NE(text.find("(0x80080005)"), std::string::npos) << text;

  // A user dictionary the dictionary service cannot find: the page is
  // translated without it, and the user is told which.
  ASSERT_EQ(RunProgram(ServerProgram(), {"-RegServer"}), 0);
  // The value is a comma-separated list. "alpha" loads and "missing" does not, so one run covers
  // both outcomes.
  SetText(HKEY_CURRENT_USER, std::string(nvplatform::kSettingsKey) + "\\NolvexWeb", "UsedDics_0916",
          "alpha,missing");
  std::string translated = ServerTranslation(page);
  ASSERT_NE(translated, page);
  EXPECT_EQ(RunProgram(browse, OutputTo("/dev/null", said)), 0);
  // The reference was made with no user dictionaries at all, so this also relies on "alpha" not
  // changing the text of this page.
  EXPECT_EQ(ReadFile(shown), translated);
  text = ReadFile(said);
  EXPECT_NE(text.find("missing (0x80040202)"), std::string::npos) << text;
  // Only the dictionary that failed may be named.
  EXPECT_EQ(text.find("alpha"), std::string::npos) << text;
}

TEST_F(PageTest, TheBrowserProgramWritesThePageTheUserSees) {
  std::string page = FormPage(7, 5000);
  std::string translated = ServerTranslation(page);
  TempDir dir;
  WriteFile(dir.path() / "page.html", page);
  std::string out = (dir.path() / "shown.html").string();
  // Covers the whole path in a separate process, where the file written must equal the server's
  // own translation byte for byte.
  ASSERT_EQ(RunProgram((BinDir() / "nvbrowser").string(),
                       {"-t", "-c", "1000,300", "-o", out, (dir.path() / "page.html").string()}),
            0);
  EXPECT_EQ(ReadFile(out), translated);
}

TEST_F(PageTest, TheLastWindowThreadToGoLetsTheModuleUnload) {
  HMODULE module = nullptr;
  // Captures the module by reference because it is loaded only afterwards. DllCanUnloadNow answers
  // S_OK when nothing in the module is in use and S_FALSE otherwise.
  auto canUnload = [&] {
    auto f = reinterpret_cast<DllCanUnloadNowFn>(GetProcAddress(module, "DllCanUnloadNow"));
    return f();
  };
  // This reference keeps the module mapped for the whole test, so the export can still be called
  // after the last window has gone.
  module = LoadLibraryA((BinDir() / "NolvexWeb.so").string().c_str());
  ASSERT_NE(module, nullptr);
  // Hands the turn between the threads. The first thread sets 1 once its window is attached; this
  // thread then opens and closes its own window and sets 2; only then does the first thread
  // destroy its window. Without this order the S_FALSE and S_OK checks could see either state.
  std::atomic<int> step{0};
  std::thread first([&] {
    CoInitialize(nullptr);
    auto window = std::make_unique<nvhost::BrowserWindow>();
    window->Attach();
    step = 1;
    while (step != 2) std::this_thread::yield();
    // The window is destroyed before the check, which counts on it being gone, and before COM is
    // shut down on its thread.
    window.reset();
    EXPECT_EQ(canUnload(), S_OK);
    CoUninitialize();
  });
  while (step != 1) std::this_thread::yield();
  {
    nvhost::BrowserWindow window;
    window.Attach();
    TranslationOn(window);
  }
  // The other window still lives.
  EXPECT_EQ(canUnload(), S_FALSE);
  step = 2;
  // The thread still calls into the module, so it must end before the library is freed.
  first.join();
  FreeLibrary(module);
}

// With the dictionary service and the compiled language data of the build, a
// page comes out in Portuguese.
class RealDataTest : public ::testing::Test {
 protected:
  // Unlike HostTest, this registers wordbank.so in place of the stub dictionary and points
  // DicSystem at the built data. It also registers the add-in itself, since no derived fixture
  // does so.
  void SetUp() override {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    root_ = std::make_unique<TempDir>();
    std::filesystem::create_directories(root_->path() / "bin");
    std::filesystem::create_directories(root_->path() / "user");
    for (const char* module : {"P09.DLL", "P16.DLL", "T0916.DLL", "default.locale"}) {
      std::filesystem::copy_file(BinDir() / module, root_->path() / "bin" / module);
    }
    ASSERT_EQ(RunProgram(ServerProgram(), {"-RegServer"}), 0);
    // "DicSystem=" is joined to NOLVEX_DATA_DIC_DIR by the compiler, so the macro must expand to a
    // string literal.
    ASSERT_EQ(RunProgram((BinDir() / "nvsettings-seed").string(),
                         {"DirRoot=" + root_->str(), "Version=2.0.0.327", "DicSystem=" NOLVEX_DATA_DIC_DIR,
                          "DicUser=" + root_->str() + "/user"}),
              0);
    for (const char* server : {"nvsettings.so", "uilocale.so", "wordbank.so", "NolvexWeb.so"}) {
      ASSERT_EQ(Regsvr(server), 0) << server;
    }
  }
  void TearDown() override {
    CoFreeUnusedLibraries();
    CoUninitialize();
    ExpectServerStops();
  }
  std::unique_ptr<TempDir> root_;
};

TEST_F(RealDataTest, APageComesOutInPortuguese) {
  // HostTest's helpers are static, so they can be used here without taking on its stub dictionary.
  HostTest::StorePair(0x09, 0x16);
  std::string page = "<html><body><p>The dog runs.</p><p>The house is big.</p></body></html>";
  std::string translated = HostTest::ServerTranslation(page);
  EXPECT_NE(translated, page);
  {
    nvhost::BrowserWindow window;
    ASSERT_EQ(window.Attach(), S_OK);
    TranslationOn(window);
    // The two extremes for this 70-character page: 70 single bytes, which split the tags and
    // words, or the whole page in one piece.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{8188}}) {
      nvhost::LoadOptions options;
      options.chunks = {chunk};
      EXPECT_EQ(window.ShowPage("http://a.example/", "text/html", page, options).shown, translated) << chunk;
    }
    window.Detach();
  }
}

}  // namespace
}  // namespace nvtest

// The toolbar, its menus and the helper as a person meets them in the stand-in
// browser, with NolvexWeb.so loaded from its registration and the real server,
// settings store and locale service.

#include "../server/NolvexFixture.h"
#include "RegistryHelpers.h"
#include "platform/browser/atl.h"
#include "platform/browser/commctrl.h"
#include "platform/browser/host/BrowserHost.h"
#include "platform/settings.h"
#include "version.h"

#include <fstream>

namespace nvtest {
namespace {

constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kMenuExt = "Software\\Microsoft\\Internet Explorer\\MenuExt\\Nolve&xir";
constexpr const char* kBandClass = "{4B7E61A4-91C5-4F0A-B3D2-5E8C17A9F046}";
// The installation's texts are Portuguese.
constexpr const char* kTopics = "T\xF3picos da ajuda";
// The escapes are single Latin-1 bytes, \xE3 being a with tilde, and are compared byte for byte
// with what the menus hold.
constexpr const char* kSuggest = "Enviar uma sugest\xE3o";
constexpr const char* kHomePage = "P\xE1gina inicial do NolvexWeb";
constexpr const char* kAbout = "Sobre o NolvexWeb";
constexpr const char* kPair = "Ingl\xEAs -> Portugu\xEAs";
constexpr const char* kUpload = "Enviar as palavras desconhecidas para melhorar o dicion\xE1rio";
// The command ids of the toolbar's buttons. ToolbarState prints them in decimal, and menu items
// have ids of their own in the gaps and above.
constexpr int kHome = 32760, kTranslate = 32768, kOriginal = 32769, kOptions = 32770;

// A missing key or value is no error here: the tests call this to reach a known starting point,
// whatever was written before.
void DeleteValue(HKEY root, const std::string& path, const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  RegDeleteValueA(key, name);
  RegCloseKey(key);
}

// The 6 is the length of "<body>", so the form becomes the first thing in the body. Tests call
// this twice with the same seed and size and rely on getting the same bytes.
std::string FormPage(int seed, std::size_t size) {
  std::string page = SamplePage(seed, size);
  return page.insert(page.find("<body>") + 6, "<form><input type=\"submit\"></form>");
}

// The user's section of the settings store.
struct UserSettings {
  // Uses EXPECT because a fatal assertion cannot return from a constructor. If creation fails the
  // pointers stay null, which the destructor and Binary allow for; tests that use `user` directly
  // need it to be set.
  UserSettings() {
    EXPECT_EQ(CoCreateInstance(CLSID_Settings, nullptr, CLSCTX_INPROC_SERVER, IID_ISettings,
                               reinterpret_cast<void**>(&settings)),
              S_OK);
    if (settings != nullptr) settings->QueryInterface(IID_IUserSettings, reinterpret_cast<void**>(&user));
    if (user != nullptr) user->OpenKey("NolvexWeb");
  }
  ~UserSettings() {
    if (user != nullptr) user->Release();
    if (settings != nullptr) settings->Release();
  }
  // Gives 0xFFFF when the value cannot be read, so a missing value differs from a stored 0, which
  // stands for a language not chosen.
  WORD Binary(const char* name) {
    WORD value = 0;
    DWORD size = sizeof value;
    return user != nullptr && SUCCEEDED(user->GetBinary(name, &value, &size)) ? value : 0xFFFF;
  }
  ISettings* settings = nullptr;
  IUserSettings* user = nullptr;
};

// Turns a menu into comparable lines. A checked command 32775 becomes "32775 text [x]", a
// separator "-", and a submenu its bare text without an id, because its entries are reached
// through `popup`.
std::vector<std::string> Texts(const std::vector<nvbrowser::MenuItem>& items) {
  std::vector<std::string> out;
  for (const nvbrowser::MenuItem& m : items) {
    std::string text = (m.flags & MF_SEPARATOR) != 0 ? "-" : m.text;
    if ((m.flags & MF_CHECKED) != 0) text += " [x]";
    if ((m.flags & MF_GRAYED) != 0) text += " (greyed)";
    if ((m.flags & MF_POPUP) == 0 && (m.flags & MF_SEPARATOR) == 0) text = std::to_string(m.id) + " " + text;
    out.push_back(text);
  }
  return out;
}

// The mode belongs to the browser process and outlives its windows: each test
// starts with translation off, switched as the user would.
void StartUntranslated(nvhost::BrowserWindow& window) {
  // Button 32769 shows the original page and is enabled only while translation is on, so its state
  // tells the mode. When translation is already off, nothing is clicked.
  if (window.ToolbarState().find("32769:enabled") != std::string::npos) {
    ASSERT_TRUE(window.ClickButton(kOriginal));
  }
}

// Gives each test an installation of its own in a temporary folder, with the real modules
// registered. Tests store a language pair or first-run value before they attach a window, because
// the add-in takes up its settings when it starts.
class ToolbarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    root_ = std::make_unique<TempDir>();
    std::filesystem::create_directories(root_->path() / "bin");
    // T0916.DLL is the only translation module copied, so exactly one pair, 0x09 to 0x16, is
    // installed unless a test adds another.
    for (const char* module : {"P09.DLL", "P16.DLL", "T0916.DLL", "default.locale"}) {
      std::filesystem::copy_file(BinDir() / module, root_->path() / "bin" / module);
    }
    ASSERT_EQ(RunProgram(ServerProgram(), {"-RegServer"}), 0);
    // The space in the version is deliberate: it has to arrive as %20 in the address of the
    // upgrade page. UI=0x16 selects Portuguese texts and the /16/ folder of the help site.
    ASSERT_EQ(RunProgram((BinDir() / "nvsettings-seed").string(),
                         {"DirRoot=" + root_->str(), "Version=2.0 beta", "UI=0x16", "DicUser=" + root_->str() + "/user"}),
              0);
    SetInstallText("", "HelpSite", "http://help.test.example/");
    RegisterStubDictionary();
    ASSERT_EQ(Regsvr("nvsettings.so"), 0);
    ASSERT_EQ(Regsvr("uilocale.so"), 0);
    ASSERT_EQ(Regsvr("NolvexWeb.so"), 0);
  }
  void TearDown() override {
    // The order matters: in-process modules are let go while the apartment still exists, and only
    // when no client is left can the server be expected to stop.
    CoFreeUnusedLibraries();
    CoUninitialize();
    ExpectServerStops();
  }

  // Writes the pair as a user's earlier choice; 0, 0 stands for a user who never chose. Both
  // values are two bytes wide, the size that Binary reads back.
  static void StorePair(WORD from, WORD to) {
    UserSettings s;
    ASSERT_NE(s.user, nullptr);
    s.user->SetBinary("From", &from, 2);
    s.user->SetBinary("To", &to, 2);
  }

  std::string WritePage(const std::string& name, const std::string& bytes) {
    std::string path = root_->str() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // Asks the server directly for the expected text, so the tests compare the add-in's result with
  // the same engine instead of a fixed translation. The pair is always 0x09 to 0x16, whatever the
  // settings hold.
  static std::string ServerTranslation(const std::string& page) {
    INolvex* nolvex = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_Nolvex, nullptr, CLSCTX_LOCAL_SERVER, IID_INolvex,
                               reinterpret_cast<void**>(&nolvex)),
              S_OK);
    // A marker that equals no page, so the comparison in the calling test fails instead of a null
    // pointer being used.
    if (nolvex == nullptr) return "<no server>";
    nolvex->Open();
    nolvex->SetOption("MimeType", "html");
    EXPECT_EQ(nolvex->SetLanguages(0x09, 0x16), S_OK);
    std::string out = Translate(nolvex, page);
    nolvex->Close();
    nolvex->Release();
    return out;
  }

  std::unique_ptr<TempDir> root_;
};

TEST_F(ToolbarTest, ASwitchOnOneToolbarReachesEveryVisibleToolbarAndReloadsThePage) {
  StorePair(0x09, 0x16);
  std::string english = FormPage(1, 800);
  std::string portuguese = ServerTranslation(english);
  // Without this, a server that returned the page unchanged would let the later comparisons pass
  // without proving that translation was on.
  ASSERT_NE(portuguese, english);
  std::string first = WritePage("first.html", english);
  std::string second = WritePage("second.html", FormPage(2, 500));
  {
    nvhost::BrowserWindow a;
    nvhost::BrowserWindow b;
    nvhost::BrowserWindow closed;
    ASSERT_EQ(a.Attach(), S_OK);
    ASSERT_EQ(b.Attach(), S_OK);
    ASSERT_EQ(closed.Attach(), S_OK);
    // One window is enough, since the mode is shared by the windows of the process.
    StartUntranslated(a);
    ASSERT_NE(a.toolbar(), nullptr);
    EXPECT_EQ(a.ToolbarState(), "32760:enabled 32768:enabled 32769:disabled 32770:enabled 32771:hidden");
    // A toolbar that was closed hears nothing more.
    closed.Detach();
    EXPECT_EQ(closed.toolbar(), nullptr);

    ASSERT_TRUE(a.Navigate(first));
    EXPECT_EQ(a.lastPage().shown, english);
    ASSERT_TRUE(a.ClickButton(kTranslate));
    // The click navigates to the switch address, which the add-in takes as a command. The page
    // that was open is then loaded again, which is why currentUrl below is still the file.
    EXPECT_EQ(a.calls().back(), "Navigate2 about:nolvex _top");
    // The page came again, translated, and both toolbars show the mode.
    EXPECT_EQ(a.currentUrl(), first);
    EXPECT_EQ(a.lastPage().shown, portuguese);
    // The other toolbar hears of the change through a window message, so its state is current only
    // after this thread has pumped its messages.
    nvbrowser::PumpWindowMessages();
    for (nvhost::BrowserWindow* w : {&a, &b}) {
      EXPECT_EQ(w->ToolbarState(), "32760:enabled 32768:disabled 32769:enabled 32770:enabled 32771:hidden");
    }
    // The button is disabled while translation is on, and a disabled button refuses the click.
    EXPECT_FALSE(a.ClickButton(kTranslate));

    // A page opened now, in the other window, is translated; after the switch back it is not.
    ASSERT_TRUE(b.Navigate(second));
    // Window b was never switched itself: the translated page shows that the mode set in window a
    // holds here too.
    EXPECT_EQ(b.lastPage().shown, ServerTranslation(FormPage(2, 500)));
    ASSERT_TRUE(b.ClickButton(kOriginal));
    EXPECT_EQ(b.lastPage().shown, FormPage(2, 500));
    nvbrowser::PumpWindowMessages();
    EXPECT_EQ(a.ToolbarState(), "32760:enabled 32768:enabled 32769:disabled 32770:enabled 32771:hidden");
    ASSERT_TRUE(a.Navigate(first));
    EXPECT_EQ(a.lastPage().shown, english);
    a.Detach();
    b.Detach();
  }
}

TEST_F(ToolbarTest, OnlyTheToolbarCanSwitchTranslationAndAPageCannotLoop) {
  StorePair(0x09, 0x16);
  std::string english = FormPage(3, 600);
  std::string page = WritePage("page.html", english);
  nvhost::BrowserWindow window;
  ASSERT_EQ(window.Attach(), S_OK);
  StartUntranslated(window);
  ASSERT_TRUE(window.Navigate(page));
  // The baseline: a switch that got through would make the add-in navigate and add a call, so an
  // unchanged count means that nothing was reloaded.
  std::size_t calls = window.calls().size();
  // A frame, a script or link of the page, or the address typed in another case:
  // each is cancelled, so nothing is reloaded and the mode stays off.
  EXPECT_FALSE(window.NavigateFromPage("about:nolvex", true));
  EXPECT_FALSE(window.NavigateFromPage("about:nolvex", false));
  EXPECT_FALSE(window.NavigateFromPage("ABOUT:NOLVEX", false));
  // A page that goes there on load: the navigation stops at once.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(window.NavigateFromPage("about:nolvex", false));
  EXPECT_EQ(window.calls().size(), calls);
  EXPECT_EQ(window.ToolbarState(), "32760:enabled 32768:enabled 32769:disabled 32770:enabled 32771:hidden");
  // Loading the page afresh tests the mode itself; the button states alone could be right while
  // pages were already being translated.
  ASSERT_TRUE(window.Navigate(page));
  EXPECT_EQ(window.lastPage().shown, english);
  // A malformed event changes nothing.
  EXPECT_FALSE(window.RaiseBeforeNavigate("about:nolvex", 3));
  EXPECT_EQ(window.ToolbarState(), "32760:enabled 32768:enabled 32769:disabled 32770:enabled 32771:hidden");
  // Other navigations of the page go on.
  EXPECT_TRUE(window.NavigateFromPage(page, false));
  // The toolbar still can, twice over.
  ASSERT_TRUE(window.ClickButton(kTranslate));
  EXPECT_NE(window.lastPage().shown, english);
  ASSERT_TRUE(window.ClickButton(kOriginal));
  EXPECT_EQ(window.lastPage().shown, english);
  window.Detach();
}

TEST_F(ToolbarTest, TheHelpMenuOpensEachPageUnderTheHelpSite) {
  nvhost::BrowserWindow window;
  ASSERT_EQ(window.Attach(), S_OK);
  ASSERT_TRUE(window.PickMenuItem(kHome, {kTopics}));
  nvhost::ShownMenu menu = window.lastMenu();
  EXPECT_EQ(Texts(menu.items),
            (std::vector<std::string>{std::string("32761 ") + kTopics, "32762 Perguntas frequentes", "-",
                                      "32763 Atualizar o NolvexWeb", std::string("32764 ") + kSuggest,
                                      "32765 Convidar um amigo", "-", std::string("32766 ") + kHomePage, "-",
                                      "32767 Sobre o NolvexWeb"}));
  // Shown under the button.
  EXPECT_EQ(menu.x, 0);
  EXPECT_EQ(menu.y, 22);
  EXPECT_EQ(menu.flags, TPM_RIGHTBUTTON);
  // Built from the HelpSite text, the UI language in two hex digits and a fixed folder. The home
  // page is this address with nothing after it.
  const std::string base = "http://help.test.example/16/kwq/";
  struct Case {
    const char* item;
    std::string url;
  };
  const Case cases[] = {
      {kTopics, base + "topics.html"},
      {"Perguntas frequentes", base + "faq.html"},
      {"Atualizar o NolvexWeb", base + "upgrade.html?version=2.0%20beta"},
      {kSuggest, base + "suggest.html"},
      {"Convidar um amigo", base + "invite.html"},
      {kHomePage, base},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(window.PickMenuItem(kHome, {c.item})) << c.item;
    EXPECT_EQ(window.calls().back(), "Navigate2 " + c.url + " _top");
  }
  // The button itself opens the home page; its tooltip says so.
  ASSERT_TRUE(window.ClickButton(kHome));
  EXPECT_EQ(window.calls().back(), "Navigate2 " + base + " _top");
  EXPECT_EQ(nvbrowser::ToolTipOf(window.toolbar(), kHome), kHomePage);
  EXPECT_EQ(nvbrowser::ToolTipOf(window.toolbar(), kTranslate), "Traduzir esta p\xE1gina");
  // The literal is split because "e" is a hex digit: written together, the escape \xF5 would take
  // it in as a further digit.
  EXPECT_EQ(nvbrowser::ToolTipOf(window.toolbar(), kOptions), "Op\xE7\xF5" "es");

  // The About box: one per process, with the add-in's and the server's versions.
  int shown = 0;
  // The hook runs while the dialog is open, which lets the test use the menu a second time from
  // inside it. That nested pick must raise the open box and not call the hook again, so `shown`
  // stays 1.
  nvbrowser::SetDialogHook([&](mfc::Dialog& about) {
    ++shown;
    EXPECT_EQ(about.templateId, 301u);
    EXPECT_EQ(about.caption, "Sobre o NolvexWeb");
    EXPECT_EQ(about.controls[302].text, "NolvexWeb\xAE");
    EXPECT_EQ(about.controls[303].text, "Vers\xE3o");
    EXPECT_EQ(about.controls[304].text, std::string("NolvexWeb ") + NOLVEX_VERSION_TEXT);
    EXPECT_EQ(about.controls[309].text, std::string("Nolvex ") + NOLVEX_VERSION_TEXT);
    EXPECT_TRUE(about.controls[302].bold);
    EXPECT_EQ(about.controls[302].points, 14);
    EXPECT_EQ(about.controls[302].font, "MS Sans Serif");
    // Asked again while it is open: it comes to the front.
    EXPECT_TRUE(window.PickMenuItem(kHome, {kAbout}));
    EXPECT_EQ(about.broughtToFront, 1);
  });
  ASSERT_TRUE(window.PickMenuItem(kHome, {kAbout}));
  // The hook refers to locals of this test, so it is removed before they go out of scope.
  nvbrowser::SetDialogHook(nullptr);
  EXPECT_EQ(shown, 1);
  // The menus built for the picks above have all been destroyed again.
  EXPECT_EQ(nvbrowser::LiveMenuCount(), 0);
  window.Detach();
}

TEST_F(ToolbarTest, AUserWhoNeverChoseAPairTranslatesWithTheOnlyInstalledOne) {
  StorePair(0, 0);
  std::string english = FormPage(8, 700);
  std::string page = WritePage("page.html", english);
  {
    nvhost::BrowserWindow window;
    ASSERT_EQ(window.Attach(), S_OK);
    StartUntranslated(window);
    ASSERT_TRUE(window.Navigate(page));
    ASSERT_TRUE(window.ClickButton(kTranslate));
    EXPECT_EQ(window.lastPage().shown, ServerTranslation(english));
    EXPECT_TRUE(nvbrowser::TakeMessageBoxes().empty());
    // The menu shows which pair translates.
    EXPECT_FALSE(window.PickMenuItem(kOptions, {"nothing"}));
    // Asking for an item that does not exist opens the menu and fails to pick, which records its
    // content in lastMenu without choosing anything.
    EXPECT_EQ(Texts(window.lastMenu().items[0].popup),
              (std::vector<std::string>{std::string("32778 ") + kPair + " [x]"}));
    // Switched back because the mode outlives this window.
    ASSERT_TRUE(window.ClickButton(kOriginal));
    window.Detach();
  }
  // Kept for the next browser when the last window goes.
  CoFreeUnusedLibraries();
  UserSettings s;
  // 0, 0 was stored at the start, so these values can only come from the add-in writing back the
  // pair it settled on.
  EXPECT_EQ(s.Binary("From"), 0x09);
  EXPECT_EQ(s.Binary("To"), 0x16);
}

TEST_F(ToolbarTest, TheOptionsMenuChoosesThePairAndSwitchesTheUpload) {
  // Two pairs installed and none chosen.
  std::filesystem::copy_file(BinDir() / "T0916.DLL", root_->path() / "bin" / "T1609.DLL");
  StorePair(0, 0);
  constexpr const char* kBack = "Portugu\xEAs -> Ingl\xEAs";
  std::string english = FormPage(4, 700);
  std::string page = WritePage("page.html", english);
  const std::string run = std::string(nvplatform::CurrentUserHiveName()) + "\\" + kRunKey;
  nvhost::BrowserWindow window;
  ASSERT_EQ(window.Attach(), S_OK);
  // The upload item takes its check mark from this Run value, so deleting it makes the menu start
  // unchecked.
  DeleteValue(HKEY_CURRENT_USER, kRunKey, "NolvexU.exe");
  StartUntranslated(window);
  ASSERT_TRUE(window.Navigate(page));
  // Drops the boxes shown so far, so that the count below covers the click alone.
  nvbrowser::TakeMessageBoxes();

  // Switching on says what is missing, in the user's language, and leaves translation off.
  std::size_t calls = window.calls().size();
  ASSERT_TRUE(window.ClickButton(kTranslate));
  std::vector<nvbrowser::MessageBoxRecord> boxes = nvbrowser::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "NolvexWeb");
  EXPECT_EQ(boxes[0].text, "Escolha primeiro os idiomas da tradu\xE7\xE3o em Op\xE7\xF5" "es > Idiomas.");
  // The click itself succeeds, as the button is enabled. The refusal shows in the box and in the
  // absence of a navigation to the switch address.
  EXPECT_EQ(window.calls().size(), calls);
  EXPECT_EQ(window.ToolbarState(), "32760:enabled 32768:enabled 32769:disabled 32770:enabled 32771:hidden");
  EXPECT_EQ(window.lastPage().shown, english);

  EXPECT_FALSE(window.PickMenuItem(kOptions, {"Idiomas", "nothing"}));
  EXPECT_EQ(Texts(window.lastMenu().items),
            (std::vector<std::string>{"Idiomas", "-", "Ferramentas", "-", std::string("32775 ") + kUpload}));
  // The ids count up from 32778 in the sorted order of the pairs, so 0x0916 comes before 0x1609.
  EXPECT_EQ(Texts(window.lastMenu().items[0].popup),
            (std::vector<std::string>{std::string("32778 ") + kPair, std::string("32779 ") + kBack}));
  // The tools of other products are not part of this installation: greyed, and
  // picking one does nothing.
  EXPECT_EQ(Texts(window.lastMenu().items[2].popup),
            (std::vector<std::string>{"32776 Ostrelle (greyed)", "32777 Quervano (greyed)"}));
  calls = window.calls().size();
  EXPECT_FALSE(window.PickMenuItem(kOptions, {"Ferramentas", "Quervano"}));
  EXPECT_EQ(window.calls().size(), calls);
  EXPECT_TRUE(nvbrowser::TakeMessageBoxes().empty());

  // The pair is chosen (by its text in any case), checked, saved, and switching on translates with it.
  ASSERT_TRUE(window.PickMenuItem(kOptions, {"idiomas", "INGL\xCAS -> PORTUGU\xCAS"}));
  {
    UserSettings s;
    // Read while the window is still attached: a pair picked from the menu is stored at once, not
    // only when the last window goes.
    EXPECT_EQ(s.Binary("From"), 0x09);
    EXPECT_EQ(s.Binary("To"), 0x16);
  }
  ASSERT_TRUE(window.ClickButton(kTranslate));
  EXPECT_EQ(window.lastPage().shown, ServerTranslation(english));
  EXPECT_TRUE(nvbrowser::TakeMessageBoxes().empty());
  EXPECT_FALSE(window.PickMenuItem(kOptions, {"nothing"}));
  EXPECT_EQ(Texts(window.lastMenu().items[0].popup),
            (std::vector<std::string>{std::string("32778 ") + kPair + " [x]", std::string("32779 ") + kBack}));
  EXPECT_EQ(Texts(window.lastMenu().items).back(), std::string("32775 ") + kUpload);

  // Upload on: the server writes the uploader's Run value; the menu shows it; off removes it.
  ASSERT_TRUE(window.PickMenuItem(kOptions, {kUpload}));
  // The value is named NolvexU.exe, but its data is the quoted path of bin/NolvexU under the
  // installation folder.
  EXPECT_EQ(Text(HKEY_CURRENT_USER, kRunKey, "NolvexU.exe"), "\"" + root_->str() + "/bin/NolvexU\"");
  EXPECT_FALSE(window.PickMenuItem(kOptions, {"nothing"}));
  EXPECT_EQ(Texts(window.lastMenu().items).back(), std::string("32775 ") + kUpload + " [x]");
  ASSERT_TRUE(window.PickMenuItem(kOptions, {kUpload}));
  EXPECT_EQ(Text(HKEY_CURRENT_USER, kRunKey, "NolvexU.exe"), "<none>");
  EXPECT_EQ(nvbrowser::LiveMenuCount(), 0);
  ASSERT_TRUE(window.ClickButton(kOriginal));
  window.Detach();
}

TEST_F(ToolbarTest, TheFirstRunWritesItsValuesOnceAndUnregisteringRemovesTheMenuEntryForEveryUser) {
  const std::string module = (BinDir() / "NolvexWeb.so").string();
  // The + 1 keeps the final slash, so a file name can be appended directly.
  const std::string folder = module.substr(0, module.rfind('/') + 1);
  {
    UserSettings s;
    // A First value of 1 makes the next window do the first-run work.
    ASSERT_EQ(s.user->SetDWord("First", 1), S_OK);
  }
  {
    nvhost::BrowserWindow window;
    ASSERT_EQ(window.Attach(), S_OK);
    EXPECT_EQ(Text(HKEY_CURRENT_USER, kRunKey, "NolvexU.exe"), "\"" + root_->str() + "/bin/NolvexU\"");
    // A null name reads the key's default value. The page lies beside the loaded module, not in
    // the installation folder.
    EXPECT_EQ(Text(HKEY_CURRENT_USER, kMenuExt, nullptr), "file://" + folder + "nw.html");
    EXPECT_EQ(std::count(window.calls().begin(), window.calls().end(),
                         std::string("ShowBrowserBar ") + kBandClass + " show"),
              1);
    window.Detach();
  }
  // A later window, and a later browser: nothing is written again.
  DeleteValue(HKEY_CURRENT_USER, kRunKey, "NolvexU.exe");
  // Together with the Run value above, this removes what the first run wrote, so a second writing
  // would be visible.
  atl::DeleteTree(HKEY_CURRENT_USER, kMenuExt);
  {
    nvhost::BrowserWindow window;
    ASSERT_EQ(window.Attach(), S_OK);
    EXPECT_EQ(Text(HKEY_CURRENT_USER, kRunKey, "NolvexU.exe"), "<none>");
    EXPECT_FALSE(HasKey(HKEY_CURRENT_USER, kMenuExt));
    EXPECT_TRUE(window.calls().empty());
    window.Detach();
  }
  {
    UserSettings s;
    // Starts at 7, so the 0 expected below must have come from the store.
    DWORD first = 7;
    ASSERT_EQ(s.user->GetDWord("First", &first), S_OK);
    EXPECT_EQ(first, 0u);
    // A user whose first run comes when the installation folder is not known.
    s.user->SetDWord("First", 1);
    ASSERT_EQ(s.settings->OpenKey(""), S_OK);
  }
  SetInstallText("", "DirRoot", "");
  CoFreeUnusedLibraries();
  {
    nvhost::BrowserWindow window;
    ASSERT_EQ(window.Attach(), S_OK);
    // Without an installation folder there is no path for the uploader and no Run value is
    // written. The menu entry still appears, because its address comes from the module's own
    // folder.
    EXPECT_EQ(Text(HKEY_CURRENT_USER, kRunKey, "NolvexU.exe"), "<none>");
    EXPECT_TRUE(HasKey(HKEY_CURRENT_USER, kMenuExt));
    window.Detach();
  }
  CoFreeUnusedLibraries();

  // Unregistering removes the entry of every user.
  const std::string other = std::string("S-1-5-21-other\\") + kMenuExt;
  // Creates the entry under a second, made-up user, since the entry of the current user alone
  // would not show that unregistering goes through all of HKEY_USERS.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_USERS, other.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  ASSERT_EQ(Regsvr("NolvexWeb.so", true), 0);
  EXPECT_FALSE(HasKey(HKEY_USERS, other));
  EXPECT_FALSE(HasKey(HKEY_CURRENT_USER, kMenuExt));
  // Only the add-in's own entry goes; the browser's key above it, which may hold the settings of
  // others, has to remain.
  EXPECT_TRUE(HasKey(HKEY_USERS, "S-1-5-21-other\\Software\\Microsoft\\Internet Explorer"));
}

}  // namespace
}  // namespace nvtest

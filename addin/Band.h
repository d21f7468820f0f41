#pragma once
// The toolbar band: one per browser window that shows the toolbar.

#include "addin/Addin.h"
#include "platform/browser/browser.h"
#include "platform/browser/commctrl.h"

#include <memory>

class INWBand : public IDispatch {
 protected:
  ~INWBand() = default;
};

class NWBand;

// Commands of the toolbar and its menus.
enum : int {
  kCmdHome = 32760,
  kCmdHelpTopics = 32761,
  kCmdHelpFAQ = 32762,
  kCmdHelpUpgrade = 32763,
  kCmdHelpSuggest = 32764,
  kCmdHelpInvite = 32765,
  kCmdHelpHome = 32766,
  kCmdAbout = 32767,
  kCmdTranslate = 32768,
  kCmdOriginal = 32769,
  kCmdOptions = 32770,
  kCmdUpgrade = 32771,
  kCmdUploadUnknown = 32775,
  kCmdToolOstrelle = 32776,
  kCmdToolQuervano = 32777,
  kCmdLanguageFirst = 32778,
  kUpgradeTimer = 32779,
};

// An entry of a menu table: flags 0 (text item), 0x10 (popup), 0x800
// (separator) or -1 (the end).
struct MenuEntry {
  int flags;
  std::uintptr_t id;
  const char* key;
  const MenuEntry* sub;
};

class BandToolBar : public mfc::ToolBarCtrl {
 public:
  BandToolBar() = default;
  ~BandToolBar() override;
  BandToolBar(const BandToolBar&) = delete;
  BandToolBar& operator=(const BandToolBar&) = delete;

  bool Create(const RECT& rect, HWND parent, NWBand* band);
  HWND window() const { return hwnd; }

  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnModeChanged();
  void OnTimer();
  bool OnToolTipText(NMTTDISPINFOA* info);
  void OnDropDown(int button);
  void OnButtonClicked(int id);
  void OnHelpCommand(int id);
  void OnUploadUnknown();
  void OnLanguage(int index);
  static HMENU BuildMenu(HMENU menu, const MenuEntry* table);

 private:
  NWBand* band_ = nullptr;
  LONG upgradeCounter_ = -1;
  BYTE uploadFlag_ = 0;
};

class NWBand : public IObjectWithSite, public IInputObject, public IDeskBand {
 public:
  NWBand();
  static ServerModule& TheModule() { return AddinModule(); }
  static const std::vector<atl::InterfaceEntry>& Interfaces();
  void FinalRelease();

  HRESULT SetSite(IUnknown* site) override;
  HRESULT GetSite(REFIID riid, void** ppv) override;

  HRESULT UIActivateIO(BOOL activate, MSG* message) override;
  HRESULT HasFocusIO() override;
  HRESULT TranslateAcceleratorIO(MSG* message) override;

  HRESULT GetWindow(HWND* window) override;
  HRESULT ContextSensitiveHelp(BOOL enterMode) override;
  HRESULT ShowDW(BOOL show) override;
  HRESULT CloseDW(DWORD reserved) override;
  HRESULT ResizeBorderDW(const RECT* border, IUnknown* site, BOOL reserved) override;
  HRESULT GetBandInfo(DWORD bandId, DWORD viewMode, DESKBANDINFO* info) override;

  IWebBrowser2* browser() const { return browser_; }

 private:
  void Detach();

  IInputObjectSite* site_ = nullptr;
  IWebBrowser2* browser_ = nullptr;
  HWND parent_ = nullptr;
  DWORD bandId_ = 0;
  DWORD viewMode_ = 0;
  std::unique_ptr<BandToolBar> toolbar_;
  HWND container_ = nullptr;
};

// Navigate2 with the URL and target frame, no flags, post data or headers.
HRESULT NavigateTo(IWebBrowser2* browser, const std::string& url, const std::string& frame);

// The About box: one per process.
class AboutDialog : public mfc::Dialog {
 public:
  AboutDialog() : mfc::Dialog(301) {}
  BOOL OnInitDialog() override;
};

// The help page of a help command (32761-32766).
std::string HelpUrl(int id);
// The add-in's own version, as the About box shows it.
std::string AddinVersionText();

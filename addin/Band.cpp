/*
 * Puts a toolbar into the browser and turns its buttons and menus into navigation, settings and
 * language changes. The host's SetSite builds the container window and the toolbar, whose
 * OnMessage then sorts timers, notifications and commands to their handlers. The translation mode
 * itself is not set here: a click navigates to a special address, and the buttons follow when the
 * mode message arrives. The pair list and the upgrade state are shared between browser threads and
 * read under the add-in lock, while the translation server is reached through short-lived objects
 * made for each task.
 */
#include "addin/Band.h"

#include "addin/Helper.h"
#include "addin/TranslatorPool.h"
#include "version.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

constexpr DWORD kToolBarStyle = 0x5401994D;
constexpr UINT kToolBarId = 106;

// BuildMenu has no count to go by: it walks a table until the flags are -1, so each table must end
// with this entry.
const MenuEntry kEnd{-1, 0, nullptr, nullptr};
const MenuEntry kSeparator{MF_SEPARATOR, 0, nullptr, nullptr};

const MenuEntry kHelpMenu[] = {
    {0, kCmdHelpTopics, "Menu_HelpTopics", nullptr},   {0, kCmdHelpFAQ, "Menu_HelpFAQ", nullptr},
    kSeparator,
    {0, kCmdHelpUpgrade, "Menu_HelpUpgrade", nullptr}, {0, kCmdHelpSuggest, "Menu_HelpSuggest", nullptr},
    {0, kCmdHelpInvite, "Menu_HelpInvite", nullptr},   kSeparator,
    {0, kCmdHelpHome, "Menu_HelpHPNW", nullptr},       kSeparator,
    {0, kCmdAbout, "Menu_HelpAboutNW", nullptr},       kEnd,
};

// Neither application is part of this installation: their entries are greyed.
const MenuEntry kToolsMenu[] = {
    {MF_GRAYED, kCmdToolOstrelle, "Application_Ostrelle", nullptr},
    {MF_GRAYED, kCmdToolQuervano, "Application_Quervano", nullptr},
    kEnd,
};

// Set while the About dialog is open, whichever toolbar opened it; changed only under the add-in
// lock.
AboutDialog* g_about = nullptr;

template <class T>
void ReleaseAndClear(T*& p) {
  if (p != nullptr) p->Release();
  p = nullptr;
}

INolvex* NewTranslator() {
  INolvex* nolvex = nullptr;
  if (FAILED(CoCreateInstance(CLSID_Nolvex, nullptr, CLSCTX_LOCAL_SERVER, IID_INolvex,
                              reinterpret_cast<void**>(&nolvex)))) {
    return nullptr;
  }
  return nolvex;
}

std::string Option(INolvex* nolvex, const char* name, DWORD room, HRESULT* result) {
  std::vector<char> buffer(room, 0);
  DWORD size = room;
  *result = nolvex->GetOption(name, buffer.data(), &size);
  // `room` must be at least 1. The last byte is forced to zero so that the text ends inside the
  // buffer whatever was written.
  buffer[room - 1] = 0;
  return SUCCEEDED(*result) ? std::string(buffer.data()) : std::string();
}

// A settings text goes into a URL as data.
std::string PercentEncode(const std::string& text) {
  static const char* const hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || std::strchr("-._~", c) != nullptr) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // `c` is unsigned, so both halves index within the 16 digits: a space, 0x20, becomes %20 and
      // a plus sign, 0x2B, becomes %2B.
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::size_t PairCount() {
  std::lock_guard<std::recursive_mutex> guard(AddinLock());
  return g_LanguagePairs.size();
}

}  // namespace

std::string AddinVersionText() { return std::string(kAddinName) + " " + NOLVEX_VERSION_TEXT; }

std::string HelpUrl(int id) {
  std::string url;
  std::string version;
  {
    std::lock_guard<std::recursive_mutex> guard(AddinLock());
    url = g_HelpBaseUrl;
    version = g_State.version;
  }
  switch (id) {
    case kCmdHelpTopics: return url + "topics.html";
    case kCmdHelpFAQ: return url + "faq.html";
    case kCmdHelpUpgrade: return url + "upgrade.html?version=" + PercentEncode(version);
    case kCmdHelpSuggest: return url + "suggest.html";
    case kCmdHelpInvite: return url + "invite.html";
    // kCmdHelpHome lands here too: the base address is the home page.
    default: return url;
  }
}

HRESULT NavigateTo(IWebBrowser2* browser, const std::string& url, const std::string& frame) {
  if (browser == nullptr) return E_POINTER;
  std::wstring wideUrl;
  std::wstring wideFrame;
  for (unsigned char c : url) wideUrl += static_cast<wchar_t>(c);
  for (unsigned char c : frame) wideFrame += static_cast<wchar_t>(c);
  VARIANT target;
  VARIANT flags;
  VARIANT name;
  VARIANT empty;
  VariantInit(&target);
  VariantInit(&flags);
  VariantInit(&name);
  VariantInit(&empty);
  target.vt = VT_BSTR;
  target.bstrVal = SysAllocString(wideUrl.c_str());
  flags.vt = VT_I4;
  flags.lVal = 0;
  name.vt = VT_BSTR;
  name.bstrVal = SysAllocString(wideFrame.c_str());
  VARIANT headers = empty;
  HRESULT hr = browser->Navigate2(&target, &flags, &name, &empty, &headers);
  // Navigate2 takes no ownership of its arguments, so the two strings are freed here; the other
  // variants hold no allocation.
  VariantClear(&target);
  VariantClear(&name);
  return hr;
}

BOOL AboutDialog::OnInitDialog() {
  caption = LoadUiText("Form_AboutNolvexWeb");
  // Without a server, or when an option fails, its field is left untouched and the rest of the
  // dialog is still filled.
  if (INolvex* nolvex = NewTranslator()) {
    HRESULT hr = S_OK;
    std::string version = Option(nolvex, "Version", 256, &hr);
    if (SUCCEEDED(hr)) SetDlgItemText(309, version);
    std::string os = Option(nolvex, "OS", 256, &hr);
    if (SUCCEEDED(hr)) SetDlgItemText(310, os);
    nolvex->Release();
  }
  SetDlgItemText(302, "NolvexWeb\xAE");
  // The template's label, in the person's language where the locale has it.
  std::string label = LoadUiText("Form_AboutVersion");
  SetDlgItemText(303, label.empty() ? "Version" : label);
  SetDlgItemText(304, AddinVersionText());
  controls[302].font = "MS Sans Serif";
  controls[302].points = 14;
  controls[302].bold = true;
  return TRUE;
}

// The toolbar.

BandToolBar::~BandToolBar() {
  // A timer left running would go on for a window whose toolbar object is gone.
  if (hwnd != nullptr) KillWindowTimer(hwnd, kUpgradeTimer);
}

bool BandToolBar::Create(const RECT&, HWND parent, NWBand* band) {
  band_ = band;
  if (!mfc::ToolBarCtrl::Create(kToolBarStyle, parent, kToolBarId)) return false;
  extendedStyle = TBSTYLE_EX_DRAWDDARROWS | TBSTYLE_EX_MIXEDBUTTONS;
  normal = mfc::ImageList{206, 16, 0xFF00FF};
  hot = mfc::ImageList{207, 16, 0xFF00FF};
  disabled = mfc::ImageList{208, 16, 0xFF00FF};
  int first = static_cast<int>(strings.size());
  for (const std::string& text : {std::string(kAddinName), LoadUiText("HintToolButton_Translate"),
                                  LoadUiText("HintToolButton_Original"), LoadUiText("HintToolButton_Options"),
                                  LoadUiText("HintToolButton_Upgrade")}) {
    strings.push_back(text);
  }
  bool on = g_TranslationMode != 0;
  LONG upgrade = 0;
  {
    std::lock_guard<std::recursive_mutex> guard(AddinLock());
    upgrade = g_HasUpgrade;
  }
  // Translate and Original are enabled in opposition: with translation on, only Original can be
  // clicked. The upgrade button starts hidden unless a newer version is known.
  buttons = {
      {kCmdHome, 0, first, static_cast<BYTE>(BTNS_DROPDOWN | BTNS_SHOWTEXT), true, false},
      {kCmdTranslate, 1, first + 1, BTNS_BUTTON, !on, false},
      {kCmdOriginal, 2, first + 2, BTNS_BUTTON, on, false},
      {kCmdOptions, 3, first + 3, BTNS_WHOLEDROPDOWN, true, false},
      {kCmdUpgrade, 4, first + 4, BTNS_BUTTON, true, upgrade != 1},
  };
  // A counter of 30 with one-second ticks means blinking; -1 with 30-second ticks means still
  // asking. OnTimer tells the two apart by the counter alone.
  if (upgrade == 1) {
    upgradeCounter_ = 30;
    SetWindowTimer(hwnd, kUpgradeTimer, 1000);
  } else {
    upgradeCounter_ = -1;
    SetWindowTimer(hwnd, kUpgradeTimer, 30000);
  }
  return true;
}

LRESULT BandToolBar::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NV_MODECHANGED:
      OnModeChanged();
      return 0;
    case WM_TIMER:
      if (wParam == kUpgradeTimer) OnTimer();
      return 0;
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      if (header == nullptr) return 0;
      if (header->code == TTN_NEEDTEXTA) return OnToolTipText(reinterpret_cast<NMTTDISPINFOA*>(lParam)) ? 1 : 0;
      if (header->code == TBN_DROPDOWN) {
        OnDropDown(reinterpret_cast<NMTOOLBARA*>(lParam)->iItem);
        return TBDDRET_DEFAULT;
      }
      return 0;
    }
    case WM_COMMAND: {
      int id = static_cast<int>(wParam & 0xFFFF);
      // A button click carries the toolbar's own window in lParam; menu choices come without it
      // and are sorted by id.
      if (lParam != 0 && reinterpret_cast<HWND>(lParam) == hwnd) {
        OnButtonClicked(id);
      } else if (id >= kCmdHelpTopics && id <= kCmdAbout) {
        OnHelpCommand(id);
      } else if (id == kCmdUploadUnknown) {
        OnUploadUnknown();
      } else if (id >= kCmdLanguageFirst) {
        // The language range has no upper end, so it is tested last; OnLanguage checks the index
        // against the list.
        OnLanguage(id - kCmdLanguageFirst);
      }
      return 0;
    }
    default:
      return 0;
  }
}

void BandToolBar::OnModeChanged() {
  // The message carries no mode: reading the current value makes late or repeated messages end in
  // the right state.
  bool on = g_TranslationMode != 0;
  EnableButton(kCmdTranslate, on ? FALSE : TRUE);
  EnableButton(kCmdOriginal, on ? TRUE : FALSE);
}

void BandToolBar::OnTimer() {
  if (upgradeCounter_ == -1) {
    LONG upgrade = -1;
    if (INolvex* nolvex = NewTranslator()) {
      HRESULT hr = S_OK;
      std::string answer = Option(nolvex, "HasUpgrade", 32, &hr);
      std::lock_guard<std::recursive_mutex> guard(AddinLock());
      // An unclear or failed answer leaves the shared value alone, which may already hold what
      // another toolbar learned.
      if (SUCCEEDED(hr) && strcasecmp(answer.c_str(), "yes") == 0) g_HasUpgrade = 1;
      if (SUCCEEDED(hr) && strcasecmp(answer.c_str(), "no") == 0) g_HasUpgrade = 0;
      upgrade = g_HasUpgrade;
      nolvex->Release();
    } else {
      std::lock_guard<std::recursive_mutex> guard(AddinLock());
      upgrade = g_HasUpgrade;
    }
    if (upgrade == 1) {
      upgradeCounter_ = 30;
      HideButton(kCmdUpgrade, FALSE);
      SetWindowTimer(hwnd, kUpgradeTimer, 1000);
    } else if (upgrade == 0) {
      // No newer version: asking ends for good on this toolbar. While the answer stays unknown the
      // timer runs on and the next tick asks again.
      KillWindowTimer(hwnd, kUpgradeTimer);
    }
    return;
  }
  // From 30 the first tick gives 29; ticks 1 to 29 swap images 4 and 5, and the thirtieth reaches
  // 0, hides the button and stops the timer.
  --upgradeCounter_;
  if (upgradeCounter_ >= 1) {
    mfc::ToolButton* button = Find(kCmdUpgrade);
    if (button != nullptr) ChangeBitmap(kCmdUpgrade, button->image == 4 ? 5 : 4);
  } else {
    HideButton(kCmdUpgrade, TRUE);
    KillWindowTimer(hwnd, kUpgradeTimer);
  }
}

bool BandToolBar::OnToolTipText(NMTTDISPINFOA* info) {
  if (info == nullptr || info->hdr.idFrom != static_cast<std::uintptr_t>(kCmdHome)) return false;
  std::string text = LoadUiText("Menu_HelpHPNW");
  // One byte is kept for the terminator, so a longer text is cut to fit the fixed field.
  std::size_t n = std::min<std::size_t>(text.size(), sizeof info->szText - 1);
  std::memcpy(info->szText, text.data(), n);
  info->szText[n] = 0;
  info->lpszText = info->szText;
  return true;
}

// A popup entry without a `sub` table falls through to the last branch, where `id` carries the
// handle of a menu already built; OnDropDown adds the languages that way.
HMENU BandToolBar::BuildMenu(HMENU menu, const MenuEntry* table) {
  for (const MenuEntry* e = table; e->flags != -1; ++e) {
    if ((e->flags & MF_SEPARATOR) != 0) {
      AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    } else if ((e->flags & MF_POPUP) != 0 && e->sub != nullptr) {
      HMENU popup = BuildMenu(CreatePopupMenu(), e->sub);
      if (!AppendMenuA(menu, static_cast<UINT>(e->flags), reinterpret_cast<std::uintptr_t>(popup),
                       LoadUiText(e->key).c_str())) {
        // Not attached, so the parent's DestroyMenu would not reach it.
        DestroyMenu(popup);
      }
    } else {
      AppendMenuA(menu, static_cast<UINT>(e->flags), e->id, LoadUiText(e->key).c_str());
    }
  }
  return menu;
}

void BandToolBar::OnDropDown(int button) {
  if (button != kCmdHome && button != kCmdOptions) return;
  HMENU menu = CreatePopupMenu();
  RECT rect{};
  ToolBarGetRect(*this, button, &rect);
  if (button == kCmdHome) {
    BuildMenu(menu, kHelpMenu);
  } else {
    HMENU languages = CreatePopupMenu();
    {
      std::lock_guard<std::recursive_mutex> guard(AddinLock());
      for (std::size_t i = 0; i < g_LanguagePairs.size(); ++i) {
        WORD pair = g_LanguagePairs[i];
        bool current = (pair >> 8) == g_State.from && (pair & 0xFF) == g_State.to;
        // The command id carries the list index: the third pair is sent as kCmdLanguageFirst + 2,
        // and OnMessage passes 2 to OnLanguage.
        AppendMenuA(languages, MF_STRING | (current ? MF_CHECKED : 0), kCmdLanguageFirst + i,
                    i < g_LanguagePairNames.size() ? g_LanguagePairNames[i].c_str() : "");
      }
    }
    // Asked anew for each opening, and kept because OnUploadUnknown flips this value; no answer
    // counts as off.
    uploadFlag_ = 0;
    if (INolvex* nolvex = NewTranslator()) {
      HRESULT hr = S_OK;
      std::string answer = Option(nolvex, "UploadUnknown", 32, &hr);
      uploadFlag_ = SUCCEEDED(hr) && strcasecmp(answer.c_str(), "yes") == 0 ? 1 : 0;
      nolvex->Release();
    }
    // Built afresh for every opening: the table is this call's own.
    const MenuEntry options[] = {
        {MF_POPUP, reinterpret_cast<std::uintptr_t>(languages), "Menu_Languages", nullptr},
        kSeparator,
        {MF_POPUP, 0, "Menu_Tools", kToolsMenu},
        kSeparator,
        {static_cast<int>(uploadFlag_ != 0 ? MF_CHECKED : 0), kCmdUploadUnknown, "Menu_UploadUnknown", nullptr},
        kEnd,
    };
    BuildMenu(menu, options);
  }
  // The toolbar lies at the window's origin here, so its rectangle is the screen's.
  TrackPopupMenu(menu, TPM_RIGHTBUTTON, rect.left, rect.bottom, 0, hwnd, nullptr);
  DestroyMenu(menu);
}

void BandToolBar::OnButtonClicked(int id) {
  if (band_ == nullptr) return;
  if (id == kCmdHome) {
    OnHelpCommand(kCmdHelpHome);
  } else if (id == kCmdTranslate || id == kCmdOriginal) {
    // Switched on without a pair, pages would pass through untranslated.
    if (id == kCmdTranslate && g_TranslationMode == 0 && !HasLanguagePair() && PairCount() > 1) {
      // Shown only with two or more pairs: a single pair is chosen automatically at setup, and
      // with none there is nothing to choose.
      MessageBoxA(hwnd, LoadUiText("Message_ChooseLanguages").c_str(), kAddinName, MB_OK | MB_ICONINFORMATION);
      return;
    }
    // Only this navigation may switch translation: a page cannot.
    NWHelper::ArmModeSwitch(band_->browser());
    NavigateTo(band_->browser(), "about:nolvex", "_top");
    NWHelper::DisarmModeSwitch(band_->browser());
  }
}

void BandToolBar::OnHelpCommand(int id) {
  if (id != kCmdAbout) {
    if (band_ != nullptr) NavigateTo(band_->browser(), HelpUrl(id), "_top");
    return;
  }
  {
    std::lock_guard<std::recursive_mutex> guard(AddinLock());
    // One dialog for all threads: a second request raises the open one. Creating it under the same
    // lock keeps two toolbars from both finding null.
    if (g_about != nullptr) {
      g_about->BringToFront();
      return;
    }
    g_about = new AboutDialog();
  }
  // Runs outside the lock, which would otherwise be held until the user closes the dialog and
  // stall other threads that need it.
  g_about->DoModal();
  AboutDialog* done = nullptr;
  {
    std::lock_guard<std::recursive_mutex> guard(AddinLock());
    // The pointer is cleared before the object is deleted, so a request on another thread finds
    // either a live dialog or null.
    done = g_about;
    g_about = nullptr;
  }
  delete done;
}

void BandToolBar::OnUploadUnknown() {
  INolvex* nolvex = NewTranslator();
  if (nolvex == nullptr) return;
  nolvex->Open();
  // Flips the value OnDropDown read for the menu just shown, not one asked for again.
  uploadFlag_ = uploadFlag_ != 0 ? 0 : 1;
  nolvex->SetOption("UploadUnknown", uploadFlag_ != 0 ? "yes" : "no");
  nolvex->Close();
  nolvex->Release();
}

void BandToolBar::OnLanguage(int index) {
  WORD pair = 0;
  {
    std::lock_guard<std::recursive_mutex> guard(AddinLock());
    if (index < 0 || static_cast<std::size_t>(index) >= g_LanguagePairs.size()) return;
    pair = g_LanguagePairs[static_cast<std::size_t>(index)];
    if (g_State.from == (pair >> 8) && g_State.to == (pair & 0xFF)) return;
    g_State.from = static_cast<WORD>(pair >> 8);
    g_State.to = static_cast<WORD>(pair & 0xFF);
    // Saved at once, so a crash of the browser does not lose the choice.
    if (g_State.userSettings != nullptr && SUCCEEDED(g_State.userSettings->OpenKey(kAddinName))) {
      g_State.userSettings->SetBinary("From", &g_State.from, sizeof g_State.from);
      g_State.userSettings->SetBinary("To", &g_State.to, sizeof g_State.to);
    }
  }
  // Called after the lock is released: the pool's own lock ranks before the add-in lock.
  if (std::shared_ptr<TranslatorPool> pool = CurrentPool()) pool->PairChanged();
}

// The band.

NWBand::NWBand() { InitSharedState(); }

// IOleWindow is answered through IDeskBand, which derives from it.
const std::vector<atl::InterfaceEntry>& NWBand::Interfaces() {
  static const std::vector<atl::InterfaceEntry> table{
      atl::Entry<NWBand, IObjectWithSite>(IID_IObjectWithSite),
      atl::Entry<NWBand, IInputObject>(IID_IInputObject),
      atl::Entry<NWBand, IDeskBand>(IID_IDeskBand),
      atl::Entry<NWBand, IDeskBand>(IID_IOleWindow),
  };
  return table;
}

void NWBand::FinalRelease() { Detach(); }

// The order matters: ShowDW needs the toolbar to take its window off g_VisibleToolbars, and the
// toolbar goes before the container that is its parent. Every pointer ends null, so a second call
// does nothing.
void NWBand::Detach() {
  if (toolbar_ != nullptr) ShowDW(FALSE);
  toolbar_.reset();
  if (container_ != nullptr) DestroyWindow(container_);
  container_ = nullptr;
  parent_ = nullptr;
  ReleaseAndClear(browser_);
  ReleaseAndClear(site_);
}

HRESULT NWBand::SetSite(IUnknown* site) {
  // A band taken from its window lets go of it (and a new site replaces the old).
  Detach();
  if (site == nullptr) return S_OK;
  // A site without this interface is accepted, but the band stays without a toolbar.
  if (FAILED(site->QueryInterface(IID_IInputObjectSite, reinterpret_cast<void**>(&site_)))) {
    site_ = nullptr;
    return S_OK;
  }
  IOleWindow* window = nullptr;
  if (FAILED(site->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&window))) || window == nullptr) {
    return E_FAIL;
  }
  HRESULT hr = window->GetWindow(&parent_);
  window->Release();
  // A failed return leaves what was acquired in the members; the next SetSite or FinalRelease
  // gives it back through Detach.
  if (FAILED(hr) || parent_ == nullptr) return E_FAIL;
  IServiceProvider* services = nullptr;
  if (SUCCEEDED(site->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&services)))) {
    // The browser is optional: without it the toolbar still appears, and NavigateTo answers
    // E_POINTER.
    if (FAILED(services->QueryService(SID_SWebBrowserApp, IID_IWebBrowser2, reinterpret_cast<void**>(&browser_)))) {
      browser_ = nullptr;
    }
    services->Release();
  }
  container_ = CreateStandInWindow(parent_, [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
  if (container_ == nullptr) return E_FAIL;
  RECT rect{0, 0, 1024, 25};
  toolbar_ = std::make_unique<BandToolBar>();
  return toolbar_->Create(rect, container_, this) ? S_OK : E_FAIL;
}

HRESULT NWBand::GetSite(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  return site_ != nullptr ? site_->QueryInterface(riid, ppv) : E_FAIL;
}

HRESULT NWBand::UIActivateIO(BOOL activate, MSG*) {
  // Focus is the browser's; the stand-in has no keyboard to give it.
  (void)activate;
  return S_OK;
}
HRESULT NWBand::HasFocusIO() { return S_FALSE; }
HRESULT NWBand::TranslateAcceleratorIO(MSG*) { return S_FALSE; }

HRESULT NWBand::GetWindow(HWND* window) {
  if (window == nullptr) return E_POINTER;
  *window = toolbar_ != nullptr ? toolbar_->window() : nullptr;
  return S_OK;
}
HRESULT NWBand::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }

HRESULT NWBand::ShowDW(BOOL show) {
  if (toolbar_ == nullptr) return S_OK;
  HWND toolbar = toolbar_->window();
  toolbar_->visible = show != FALSE;
  std::lock_guard<std::recursive_mutex> guard(AddinLock());
  auto it = std::find(g_VisibleToolbars.begin(), g_VisibleToolbars.end(), toolbar);
  // Added only when missing, so BroadcastModeChange posts one message per toolbar even after
  // repeated calls.
  if (show && it == g_VisibleToolbars.end()) g_VisibleToolbars.push_back(toolbar);
  if (!show && it != g_VisibleToolbars.end()) g_VisibleToolbars.erase(it);
  return S_OK;
}

HRESULT NWBand::CloseDW(DWORD) {
  ShowDW(FALSE);
  return S_OK;
}

HRESULT NWBand::ResizeBorderDW(const RECT*, IUnknown*, BOOL) { return E_NOTIMPL; }

HRESULT NWBand::GetBandInfo(DWORD bandId, DWORD viewMode, DESKBANDINFO* info) {
  bandId_ = bandId;
  viewMode_ = viewMode;
  if (info == nullptr) return E_INVALIDARG;
  // 174 pixels at 96 dpi, scaled with the screen: 144 dpi gives 174 * 144 / 96 = 261. The
  // multiplication comes first so that the integer division loses little.
  info->ptMinSize = POINTL{174 * nvbrowser::ScreenDpi() / 96, 16};
  info->ptMaxSize = POINTL{1024, 25};
  info->ptIntegral = POINTL{1, 1};
  info->ptActual = POINTL{1024, 25};
  info->wszTitle[0] = 0;
  info->dwModeFlags = DBIMF_VARIABLEHEIGHT;
  // Clearing this bit tells the host to use its default background; no colour is filled in.
  info->dwMask &= ~DBIM_BKCOLOR;
  return S_OK;
}

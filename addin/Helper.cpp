/*
 * Ties one browser window to the add-in. When the browser hands over a site, the code registers
 * the page filter for the HTML types, does the first-run setup and connects to the window's
 * events; a null site or the final release undoes the registration and the connection. Navigations
 * then arrive at Invoke, which flips the global translation mode for an armed switch address and
 * turns it off for addresses on the no-translate list. Windows share the armed set and that list,
 * so both are touched under AddinLock.
 */
#include "addin/Helper.h"

#include "platform/browser/urlmon.h"
#include "platform/module.h"
#include "platform/registry.h"

#include <algorithm>
#include <set>

#include <cwchar>
#include <string>
#include <strings.h>

// RegisterMimeFilters loops over 57 entries in both directions, so this size and the two loop
// bounds must change together. FirstRun also uses the table's address to find the module this code
// was loaded from.
const wchar_t* const CharsetTable[57] = {
    L"asmo-708",       L"big5",          L"euc-cn",          L"euc-jp",         L"euc-kr",
    L"gb2312",         L"hz-gb-2312",    L"iso-10646-ucs-2", L"iso-2022-jp",    L"iso-2022-kr",
    L"iso-8859-1",     L"iso-8859-15",   L"iso-8859-2",      L"iso-8859-3",     L"iso-8859-4",
    L"iso-8859-5",     L"iso-8859-6",    L"iso-8859-7",      L"iso-8859-8",     L"iso-8859-8-i",
    L"iso-8859-9",     L"koi8",          L"koi8-r",          L"ks_c_5601-1987", L"ksc5601",
    L"latin1",         L"latin2",        L"latin3",          L"latin5",         L"latin9",
    L"macintosh",      L"shift_jis",     L"tis-620",         L"us-ascii",       L"utf-7",
    L"utf-8",          L"windows-1250",  L"windows-1251",    L"windows-1252",   L"windows-1253",
    L"windows-1254",   L"windows-1255",  L"windows-1256",    L"windows-1257",   L"windows-1258",
    L"windows-874",    L"x-mac-arabic",  L"x-mac-ce",        L"x-mac-chinesesimp", L"x-mac-chinesetrad",
    L"x-mac-cyrillic", L"x-mac-greek",   L"x-mac-hebrew",    L"x-mac-icelandic", L"x-mac-japanese",
    L"x-mac-korean",   L"x-mac-turkish"};

namespace {

constexpr const char* kMenuExtKey = "Software\\Microsoft\\Internet Explorer\\MenuExt\\Nolve&xir";
constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kRunValue = "NolvexU.exe";
// The uploader program in the installation's bin/ (the server writes the same value).
constexpr const char* kUploaderProgram = "NolvexU";
constexpr const wchar_t* kBandClassText = L"{4B7E61A4-91C5-4F0A-B3D2-5E8C17A9F046}";

// Browsers whose toolbar is switching translation right now (their identities).
std::set<IUnknown*> g_armed;

// COM gives the same IUnknown pointer for one object whichever interface is asked, so two results
// can be compared to see whether they mean the same object. The reference is given back at once:
// the result is a key for comparing, keeps nothing alive and must not be called through.
IUnknown* Identity(IUnknown* object) {
  if (object == nullptr) return nullptr;
  IUnknown* identity = nullptr;
  if (FAILED(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)))) return nullptr;
  identity->Release();
  return identity;
}

// For i = 35 this gives "text/html; charset=utf-8"; i must be within 0 to 56.
std::wstring CharsetType(int i) { return std::wstring(L"text/html; charset=") + CharsetTable[i]; }

}  // namespace

NWHelper::NWHelper() { InitSharedState(); }

const std::vector<atl::InterfaceEntry>& NWHelper::Interfaces() {
  static const std::vector<atl::InterfaceEntry> table{
      atl::Entry<NWHelper, IObjectWithSite>(IID_IObjectWithSite),
      atl::Entry<NWHelper, INWHelper>(IID_INWHelper),
      atl::Entry<NWHelper, INWHelper>(IID_IDispatch),
  };
  return table;
}

// Covers a helper released while it still has a site. After SetSite(nullptr) the pointers are
// already null, so the same steps do nothing more.
void NWHelper::FinalRelease() {
  RegisterMimeFilters(0);
  Unadvise();
  if (browser_ != nullptr) browser_->Release();
  if (site_ != nullptr) site_->Release();
  browser_ = nullptr;
  site_ = nullptr;
}

// Nonzero registers, zero undoes it. filterFactory_ doubles as the record of being registered:
// repeated calls in either direction return S_OK without touching the session, and a failed class
// lookup leaves it null so that a later call tries again.
HRESULT NWHelper::RegisterMimeFilters(int doRegister) {
  if (doRegister != 0) {
    if (filterFactory_ != nullptr) return S_OK;
    IInternetSession* session = nullptr;
    HRESULT hr = CoInternetGetSession(0, &session, 0);
    if (FAILED(hr)) return hr;
    hr = CoGetClassObject(CLSID_NWMimeFilter, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                          reinterpret_cast<void**>(&filterFactory_));
    if (FAILED(hr)) {
      filterFactory_ = nullptr;
      session->Release();
      return hr;
    }
    session->RegisterMimeFilter(filterFactory_, CLSID_NWMimeFilter, L"text/html");
    for (int i = 0; i < 57; ++i) {
      session->RegisterMimeFilter(filterFactory_, CLSID_NWMimeFilter, CharsetType(i).c_str());
    }
    session->Release();
    return S_OK;
  }
  if (filterFactory_ == nullptr) return S_OK;
  IInternetSession* session = nullptr;
  if (SUCCEEDED(CoInternetGetSession(0, &session, 0))) {
    // The session is given the same factory pointer that was registered, so the factory may be
    // released only after this loop.
    for (int i = 56; i >= 0; --i) session->UnregisterMimeFilter(filterFactory_, CharsetType(i).c_str());
    session->UnregisterMimeFilter(filterFactory_, L"text/html");
    session->Release();
  }
  filterFactory_->Release();
  filterFactory_ = nullptr;
  return S_OK;
}

// cookie_ has a meaning only for the connection point in events_, so the two are cleared together.
// Without a connection this just resets the fields.
void NWHelper::Unadvise() {
  if (events_ != nullptr) {
    events_->Unadvise(cookie_);
    events_->Release();
  }
  events_ = nullptr;
  cookie_ = 0;
}

HRESULT NWHelper::SetSite(IUnknown* site) {
  // The new site is referenced before the old one is released, so being given the same object
  // again cannot destroy it in between.
  if (site != nullptr) site->AddRef();
  if (site_ != nullptr) site_->Release();
  site_ = site;
  if (site == nullptr) {
    RegisterMimeFilters(0);
    if (browser_ != nullptr) browser_->Release();
    browser_ = nullptr;
    Unadvise();
    return S_OK;
  }
  if (browser_ != nullptr) browser_->Release();
  if (FAILED(site->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&browser_)))) browser_ = nullptr;
  // browser_ must be settled before this point: FirstRun needs it for the context menu and the
  // toolbar, and Invoke uses it to recognise the window's own navigations.
  RegisterMimeFilters(1);
  FirstRun();
  // One connection per helper, however often it is given a site.
  Unadvise();
  IConnectionPointContainer* container = nullptr;
  if (SUCCEEDED(site->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)))) {
    if (SUCCEEDED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, &events_)) && events_ != nullptr) {
      // The events are a dispatch interface, so the browser delivers them through Invoke of the
      // pointer passed here. If it refuses, the point is dropped, so Unadvise does not later use a
      // cookie it was never given.
      if (FAILED(events_->Advise(static_cast<INWHelper*>(this), &cookie_))) {
        events_->Release();
        events_ = nullptr;
      }
    } else {
      events_ = nullptr;
    }
    container->Release();
  }
  return S_OK;
}

HRESULT NWHelper::GetSite(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (site_ == nullptr) return E_FAIL;
  return site_->QueryInterface(riid, ppv);
}

HRESULT NWHelper::GetTypeInfoCount(UINT* count) {
  if (count != nullptr) *count = 0;
  return S_OK;
}
HRESULT NWHelper::GetTypeInfo(UINT, LCID, void**) { return E_NOTIMPL; }
HRESULT NWHelper::GetIDsOfNames(REFIID, OLECHAR**, UINT, LCID, DISPID*) { return E_NOTIMPL; }

// COM stores the arguments last first. Of the seven of BeforeNavigate2, rgvarg[0] is the cancel
// flag, rgvarg[5] the URL and rgvarg[6] the object that navigates. Other events are accepted and
// ignored.
HRESULT NWHelper::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) {
  if (params == nullptr) return E_INVALIDARG;
  if (id != DISPID_BEFORENAVIGATE2) return S_OK;
  // Arguments are touched only when they have the event's types.
  if (params->cArgs >= 1 && params->rgvarg != nullptr && params->rgvarg[0].vt == (VT_BYREF | VT_BOOL) &&
      params->rgvarg[0].pboolVal != nullptr) {
    *params->rgvarg[0].pboolVal = VARIANT_FALSE;
  }
  if (params->cArgs != 7 || params->rgvarg == nullptr) return S_OK;
  const VARIANT& arg = params->rgvarg[5];
  if (arg.vt != (VT_BYREF | VT_VARIANT) || arg.pvarVal == nullptr || arg.pvarVal->vt != VT_BSTR ||
      arg.pvarVal->bstrVal == nullptr) {
    return S_OK;
  }
  const wchar_t* url = arg.pvarVal->bstrVal;
  // "about:nolvex" has 12 characters. The test of url[12] rejects longer addresses that merely
  // begin with it, and is reached only when the first 12 matched.
  if (wcsncasecmp(url, L"about:nolvex", 12) == 0 && url[12] == 0) {
    bool armed = false;
    if (TopLevel(params->rgvarg[6])) {
      std::lock_guard<std::recursive_mutex> guard(AddinLock());
      // erase returns 1 only if the browser was armed, so the question also uses up the arming:
      // one ArmModeSwitch allows one switch.
      armed = g_armed.erase(Identity(browser_)) == 1;
    }
    if (!armed) {
      // Not the user's switch: a frame, a script or a link of the page. Cancelled,
      // so a page that goes there on load cannot reload itself without end.
      if (params->rgvarg[0].vt == (VT_BYREF | VT_BOOL) && params->rgvarg[0].pboolVal != nullptr) {
        *params->rgvarg[0].pboolVal = VARIANT_TRUE;
      }
      return S_OK;
    }
    if (std::wcscmp(url, L"about:nolvex") == 0) {
      g_TranslationMode = g_TranslationMode != 0 ? 0 : 1;
      BroadcastModeChange();
    }
  }
  if (g_TranslationMode != 0) {
    std::string address;
    // The same narrowing as the filter applies to page addresses, with '?' for anything above 255,
    // so learnt prefixes and this address are compared in one form.
    for (const wchar_t* c = url; *c != 0; ++c) address += *c < 256 ? static_cast<char>(*c) : '?';
    bool off = false;
    {
      std::lock_guard<std::recursive_mutex> guard(AddinLock());
      for (const std::string& prefix : g_NoTranslatePrefixes) {
        if (address.size() >= prefix.size() && strncasecmp(address.c_str(), prefix.c_str(), prefix.size()) == 0) {
          off = true;
          break;
        }
      }
    }
    // The mode is global, so one window reaching a listed prefix turns translation off for all of
    // them, until it is switched on again. The broadcast waits until the guard above has let go of
    // the lock.
    if (off) {
      g_TranslationMode = 0;
      BroadcastModeChange();
    }
  }
  return S_OK;
}

// A frame has a browser object of its own, so its identity differs from the window's. A variant of
// any other type counts as not top-level.
bool NWHelper::TopLevel(const VARIANT& dispatch) const {
  if (browser_ == nullptr) return false;
  IUnknown* object = nullptr;
  if (dispatch.vt == VT_DISPATCH) object = dispatch.pdispVal;
  if (dispatch.vt == VT_UNKNOWN) object = dispatch.punkVal;
  return object != nullptr && Identity(object) == Identity(browser_);
}

// The arming lasts until Invoke uses it or DisarmModeSwitch removes it. Arming twice still allows
// one switch, since the set holds each identity once.
void NWHelper::ArmModeSwitch(IWebBrowser2* browser) {
  IUnknown* identity = Identity(browser);
  if (identity == nullptr) return;
  std::lock_guard<std::recursive_mutex> guard(AddinLock());
  g_armed.insert(identity);
}

// A null identity removes nothing, because ArmModeSwitch does not insert one.
void NWHelper::DisarmModeSwitch(IWebBrowser2* browser) {
  IUnknown* identity = Identity(browser);
  std::lock_guard<std::recursive_mutex> guard(AddinLock());
  g_armed.erase(identity);
}

// "First" is read and set to 0 under one hold of the lock, so a second window opening meanwhile
// takes the later-run path. A missing value, or settings that cannot be opened, counts as a first
// run because first starts at 1.
void NWHelper::FirstRun() {
  DWORD first = 1;
  std::string dirRoot;
  {
    std::lock_guard<std::recursive_mutex> guard(AddinLock());
    dirRoot = g_State.dirRoot;
    if (IUserSettings* user = g_State.userSettings) {
      if (SUCCEEDED(user->OpenKey(kAddinName))) {
        DWORD value = 1;
        if (SUCCEEDED(user->GetDWord("First", &value))) first = value;
        user->SetDWord("First", 0);
      }
    }
  }
  // Later runs only note whether the Run entry exists. They do not write it again, so an entry the
  // user removed stays removed.
  if (first == 0) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kRunKey, 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
      g_UploaderRegistered = RegQueryValueExA(key, kRunValue, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
      RegCloseKey(key);
    }
    return;
  }
  // Without a known installation folder there is no program to name.
  if (!dirRoot.empty() && dirRoot[0] == '/') {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kRunKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key,
                        nullptr) == ERROR_SUCCESS) {
      // Quoted, so a folder with blanks names one program.
      std::string text = "\"" + dirRoot + "/bin/" + kUploaderProgram + "\"";
      RegSetValueExA(key, kRunValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>(text.size() + 1));
      RegCloseKey(key);
    }
  }
  if (browser_ == nullptr) return;
  char path[4096];
  // The table lies in this module, so the lookup names the add-in's file and not the browser's. A
  // length that fills the buffer means a cut path, which is not used.
  DWORD n = GetModuleFileNameA(GetModuleHandleFromAddress(reinterpret_cast<const void*>(&CharsetTable)), path,
                               sizeof path);
  if (n > 0 && n < sizeof path) {
    std::string folder(path, n);
    // Keeps the last slash, which RegisterContextMenu needs: "/a/b/x" becomes "/a/b/".
    folder.erase(folder.rfind('/') + 1);
    RegisterContextMenu(folder.c_str());
  }
  VARIANT clsid;
  VARIANT show;
  VARIANT size;
  VariantInit(&clsid);
  VariantInit(&show);
  VariantInit(&size);
  clsid.vt = VT_BSTR;
  clsid.bstrVal = SysAllocString(kBandClassText);
  show.vt = VT_BOOL;
  show.boolVal = 1;
  browser_->ShowBrowserBar(&clsid, &show, &size);
  VariantClear(&clsid);
}

// The page name is appended directly, so folder must end in a slash. The entry belongs to the
// current user, and calling again overwrites its values.
HRESULT NWHelper::RegisterContextMenu(const char* folder) {
  HKEY key = nullptr;
  LONG r = RegCreateKeyExA(HKEY_CURRENT_USER, kMenuExtKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                           &key, nullptr);
  if (r != ERROR_SUCCESS) return HRESULT_FROM_WIN32(static_cast<DWORD>(r));
  std::string page = std::string("file://") + (folder != nullptr ? folder : "") + "nw.html";
  RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(page.c_str()),
                 static_cast<DWORD>(page.size() + 1));
  const BYTE contexts = 0x01;
  RegSetValueExA(key, "contexts", 0, REG_BINARY, &contexts, 1);
  RegCloseKey(key);
  return S_OK;
}

// Goes through the user hives loaded under HKEY_USERS, so entries made by other users' first runs
// are removed too. A hive that cannot be opened is skipped, and a missing key does not matter
// because the result is ignored.
void NWHelper::UnregisterContextMenu() {
  for (DWORD i = 0;; ++i) {
    char name[260];
    // Goes in as the capacity and comes back as the name's length, so it must be set anew on each
    // turn.
    DWORD size = sizeof name;
    if (RegEnumKeyExA(HKEY_USERS, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY user = nullptr;
    if (RegOpenKeyExA(HKEY_USERS, name, 0, KEY_SET_VALUE | KEY_QUERY_VALUE, &user) != ERROR_SUCCESS) continue;
    RegDeleteKeyA(user, kMenuExtKey);
    RegCloseKey(user);
  }
}

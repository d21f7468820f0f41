#include "addin/Helper.h"

#include "platform/browser/urlmon.h"
#include "platform/registry.h"

#include <cwchar>
#include <string>
#include <strings.h>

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

void NWHelper::FinalRelease() {
  RegisterMimeFilters(0);
  Unadvise();
  if (browser_ != nullptr) browser_->Release();
  if (site_ != nullptr) site_->Release();
  browser_ = nullptr;
  site_ = nullptr;
}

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
    for (int i = 56; i >= 0; --i) session->UnregisterMimeFilter(filterFactory_, CharsetType(i).c_str());
    session->UnregisterMimeFilter(filterFactory_, L"text/html");
    session->Release();
  }
  filterFactory_->Release();
  filterFactory_ = nullptr;
  return S_OK;
}

void NWHelper::Unadvise() {
  if (events_ != nullptr) {
    events_->Unadvise(cookie_);
    events_->Release();
  }
  events_ = nullptr;
  cookie_ = 0;
}

HRESULT NWHelper::SetSite(IUnknown* site) {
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
  RegisterMimeFilters(1);
  // One connection per helper, however often it is given a site.
  Unadvise();
  IConnectionPointContainer* container = nullptr;
  if (SUCCEEDED(site->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)))) {
    if (SUCCEEDED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, &events_)) && events_ != nullptr) {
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
  if (std::wcscmp(url, L"about:nolvex") == 0) {
    g_TranslationMode = g_TranslationMode != 0 ? 0 : 1;
    BroadcastModeChange();
  }
  if (g_TranslationMode != 0) {
    std::string address;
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
    if (off) {
      g_TranslationMode = 0;
      BroadcastModeChange();
    }
  }
  return S_OK;
}

void NWHelper::UnregisterContextMenu() {
  for (DWORD i = 0;; ++i) {
    char name[260];
    DWORD size = sizeof name;
    if (RegEnumKeyExA(HKEY_USERS, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY user = nullptr;
    if (RegOpenKeyExA(HKEY_USERS, name, 0, KEY_SET_VALUE | KEY_QUERY_VALUE, &user) != ERROR_SUCCESS) continue;
    RegDeleteKeyA(user, kMenuExtKey);
    RegCloseKey(user);
  }
}

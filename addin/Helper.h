#pragma once
// The browser helper: one per browser window. It puts the page filter into the
// browser's session and follows the window's navigations to switch translation.

#include "addin/Addin.h"
#include "platform/browser/browser.h"

class INWHelper : public IDispatch {
 protected:
  ~INWHelper() = default;
};

class NWHelper : public IObjectWithSite, public INWHelper {
 public:
  NWHelper();
  static ServerModule& TheModule() { return AddinModule(); }
  static const std::vector<atl::InterfaceEntry>& Interfaces();
  void FinalRelease();

  HRESULT SetSite(IUnknown* site) override;
  HRESULT GetSite(REFIID riid, void** ppv) override;

  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT index, LCID locale, void** info) override;
  HRESULT GetIDsOfNames(REFIID riid, OLECHAR** names, UINT count, LCID locale, DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, UINT* argError) override;

  HRESULT RegisterMimeFilters(int doRegister);
  static HRESULT RegisterContextMenu(const char* folder);
  static void UnregisterContextMenu();

  // The toolbar's switch: while armed, a top-level navigation of that browser to
  // "about:nolvex" switches translation; any other such navigation is cancelled.
  static void ArmModeSwitch(IWebBrowser2* browser);
  static void DisarmModeSwitch(IWebBrowser2* browser);

 private:
  void Unadvise();
  void FirstRun();
  bool TopLevel(const VARIANT& dispatch) const;

  IUnknown* site_ = nullptr;
  IWebBrowser2* browser_ = nullptr;
  IClassFactory* filterFactory_ = nullptr;
  IConnectionPoint* events_ = nullptr;
  DWORD cookie_ = 0;
};

// The 57 charsets the filter is registered for, beside plain "text/html".
extern const wchar_t* const CharsetTable[57];

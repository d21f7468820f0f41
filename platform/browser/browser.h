#pragma once
// The browser window as its extensions see it: the object that is given a site,
// the web browser's navigation, and its events.

#include "platform/browser/ole.h"

class IObjectWithSite : public IUnknown {
 public:
  virtual HRESULT SetSite(IUnknown* site) = 0;
  virtual HRESULT GetSite(REFIID riid, void** ppv) = 0;

 protected:
  ~IObjectWithSite() = default;
};
extern const IID IID_IObjectWithSite;

class IWebBrowser2 : public IUnknown {
 public:
  virtual HRESULT Navigate2(VARIANT* url, VARIANT* flags, VARIANT* targetFrame, VARIANT* postData,
                            VARIANT* headers) = 0;
  virtual HRESULT ShowBrowserBar(VARIANT* clsid, VARIANT* show, VARIANT* size) = 0;

 protected:
  ~IWebBrowser2() = default;
};
extern const IID IID_IWebBrowser2;

// The browser's events, delivered through IDispatch::Invoke.
extern const IID DIID_DWebBrowserEvents2;
// (pDisp, URL, Flags, TargetFrameName, PostData, Headers, Cancel): seven
// arguments, so the parameter array holds Cancel first and the URL at index 5.
constexpr DISPID DISPID_BEFORENAVIGATE2 = 250;

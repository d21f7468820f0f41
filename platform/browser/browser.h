#pragma once
// The browser window as its extensions see it: the object that is given a site,
// the web browser's navigation, and its events.

#include "platform/browser/ole.h"
#include "platform/sync.h"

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

// What a toolbar band sees of its site, and what it offers the browser.
struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
struct POINTL {
  LONG x;
  LONG y;
};

class IServiceProvider : public IUnknown {
 public:
  virtual HRESULT QueryService(REFGUID service, REFIID riid, void** ppv) = 0;

 protected:
  ~IServiceProvider() = default;
};
extern const IID IID_IServiceProvider;
// The service under which a site offers its web browser.
extern const GUID SID_SWebBrowserApp;

class IOleWindow : public IUnknown {
 public:
  virtual HRESULT GetWindow(HWND* window) = 0;
  virtual HRESULT ContextSensitiveHelp(BOOL enterMode) = 0;

 protected:
  ~IOleWindow() = default;
};
extern const IID IID_IOleWindow;

class IInputObjectSite : public IUnknown {
 public:
  virtual HRESULT OnFocusChangeIS(IUnknown* object, BOOL focus) = 0;

 protected:
  ~IInputObjectSite() = default;
};
extern const IID IID_IInputObjectSite;

struct MSG;
class IInputObject : public IUnknown {
 public:
  virtual HRESULT UIActivateIO(BOOL activate, MSG* message) = 0;
  virtual HRESULT HasFocusIO() = 0;
  virtual HRESULT TranslateAcceleratorIO(MSG* message) = 0;

 protected:
  ~IInputObject() = default;
};
extern const IID IID_IInputObject;

struct DESKBANDINFO {
  DWORD dwMask;
  POINTL ptMinSize;
  POINTL ptMaxSize;
  POINTL ptIntegral;
  POINTL ptActual;
  OLECHAR wszTitle[256];
  DWORD dwModeFlags;
  DWORD crBkgnd;
};
constexpr DWORD DBIM_MINSIZE = 0x1;
constexpr DWORD DBIM_MAXSIZE = 0x2;
constexpr DWORD DBIM_INTEGRAL = 0x4;
constexpr DWORD DBIM_ACTUAL = 0x8;
constexpr DWORD DBIM_TITLE = 0x10;
constexpr DWORD DBIM_MODEFLAGS = 0x20;
constexpr DWORD DBIM_BKCOLOR = 0x40;
constexpr DWORD DBIMF_VARIABLEHEIGHT = 0x8;

class IDeskBand : public IOleWindow {
 public:
  virtual HRESULT ShowDW(BOOL show) = 0;
  virtual HRESULT CloseDW(DWORD reserved) = 0;
  virtual HRESULT ResizeBorderDW(const RECT* border, IUnknown* site, BOOL reserved) = 0;
  virtual HRESULT GetBandInfo(DWORD bandId, DWORD viewMode, DESKBANDINFO* info) = 0;

 protected:
  ~IDeskBand() = default;
};
extern const IID IID_IDeskBand;

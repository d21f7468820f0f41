#pragma once
// The browser's download layer as its extensions see it: pluggable protocols,
// their sinks and bind information, and the session in which MIME filters are
// registered. A MIME filter is a protocol put between a download (the next
// protocol) and the browser; Start names the MIME type it was created for.

#include "platform/browser/ole.h"

#include <cstdint>

struct PROTOCOLDATA {
  DWORD grfFlags;
  DWORD dwState;
  void* pData;
  ULONG cbData;
};

struct BINDINFO {
  ULONG cbSize;
  OLECHAR* szExtraInfo;
  DWORD grfBindInfoF;
  DWORD dwBindVerb;
  OLECHAR* szCustomVerb;
  DWORD cbstgmedData;
  DWORD dwOptions;
  DWORD dwOptionsFlags;
  DWORD dwCodePage;
};

class IInternetBindInfo : public IUnknown {
 public:
  virtual HRESULT GetBindInfo(DWORD* bindFlags, BINDINFO* info) = 0;
  // Texts of the bind (BINDSTRING_URL: the address being downloaded), each from
  // the task allocator and freed by the caller.
  virtual HRESULT GetBindString(ULONG kind, OLECHAR** strings, ULONG count, ULONG* fetched) = 0;

 protected:
  ~IInternetBindInfo() = default;
};
constexpr ULONG BINDSTRING_URL = 14;

class IInternetProtocolSink : public IUnknown {
 public:
  virtual HRESULT Switch(PROTOCOLDATA* data) = 0;
  virtual HRESULT ReportProgress(ULONG status, LPCOLESTR text) = 0;
  virtual HRESULT ReportData(DWORD flags, ULONG progress, ULONG progressMax) = 0;
  virtual HRESULT ReportResult(HRESULT result, DWORD error, LPCOLESTR text) = 0;

 protected:
  ~IInternetProtocolSink() = default;
};

class IInternetProtocol : public IUnknown {
 public:
  // `reserved` carries a PROTOCOLFILTERDATA* when PI_FILTER_MODE is set.
  virtual HRESULT Start(LPCOLESTR url, IInternetProtocolSink* sink, IInternetBindInfo* bindInfo, DWORD flags,
                        std::uintptr_t reserved) = 0;
  virtual HRESULT Continue(PROTOCOLDATA* data) = 0;
  virtual HRESULT Abort(HRESULT reason, DWORD options) = 0;
  virtual HRESULT Terminate(DWORD options) = 0;
  virtual HRESULT Suspend() = 0;
  virtual HRESULT Resume() = 0;
  // S_OK with bytes, E_PENDING (more later), S_FALSE (no more), or a failure.
  virtual HRESULT Read(void* buffer, ULONG size, ULONG* read) = 0;
  virtual HRESULT Seek(std::int64_t move, DWORD origin, std::uint64_t* position) = 0;
  virtual HRESULT LockRequest(DWORD options) = 0;
  virtual HRESULT UnlockRequest() = 0;

 protected:
  ~IInternetProtocol() = default;
};

struct PROTOCOLFILTERDATA {
  DWORD cbSize;
  IInternetProtocolSink* pProtocolSink;
  IInternetProtocol* pProtocol;
  IUnknown* pUnk;
  DWORD dwFilterFlags;
};

extern const IID IID_IInternetProtocol;
extern const IID IID_IInternetProtocolRoot;
extern const IID IID_IInternetProtocolSink;
extern const IID IID_IInternetBindInfo;

constexpr DWORD PI_FILTER_MODE = 0x2;
constexpr DWORD BSCF_FIRSTDATANOTIFICATION = 0x1;
constexpr DWORD BSCF_INTERMEDIATEDATANOTIFICATION = 0x2;
constexpr DWORD BSCF_LASTDATANOTIFICATION = 0x4;
constexpr DWORD BSCF_DATAFULLYAVAILABLE = 0x8;
constexpr ULONG BINDSTATUS_VERIFIEDMIMETYPEAVAILABLE = 22;

class IInternetSession : public IUnknown {
 public:
  // Registrations are counted: each one is undone by one unregistration of the
  // same factory and type.
  virtual HRESULT RegisterMimeFilter(IClassFactory* factory, REFCLSID clsid, LPCOLESTR type) = 0;
  virtual HRESULT UnregisterMimeFilter(IClassFactory* factory, LPCOLESTR type) = 0;

 protected:
  ~IInternetSession() = default;
};
extern const IID IID_IInternetSession;

// The process's session.
HRESULT CoInternetGetSession(DWORD mode, IInternetSession** session, DWORD reserved);

namespace nvbrowser {
// The factory of the latest filter registered for exactly `type` (letter case
// aside), with a reference; null when none.
IClassFactory* FindMimeFilter(LPCOLESTR type, CLSID* clsid);
int MimeFilterCount();
}  // namespace nvbrowser

#pragma once
// The page filter: put by the browser between an HTML download and itself; while
// translation is on it streams the page through a translation object of the pool
// and hands the browser the translation.

#include "addin/Addin.h"
#include "addin/TranslatorPool.h"
#include "platform/browser/urlmon.h"

class INWMimeFilter : public IDispatch {
 protected:
  ~INWMimeFilter() = default;
};

class NWMimeFilter : public IInternetProtocol, public IInternetProtocolSink, public INWMimeFilter {
 public:
  static constexpr ULONG kChunk = 8188;

  NWMimeFilter();
  static ServerModule& TheModule() { return AddinModule(); }
  static const std::vector<atl::InterfaceEntry>& Interfaces();
  void FinalRelease();

  // IInternetProtocol
  HRESULT Start(LPCOLESTR url, IInternetProtocolSink* sink, IInternetBindInfo* bindInfo, DWORD flags,
                std::uintptr_t reserved) override;
  HRESULT Continue(PROTOCOLDATA* data) override;
  HRESULT Abort(HRESULT reason, DWORD options) override;
  HRESULT Terminate(DWORD options) override;
  HRESULT Suspend() override;
  HRESULT Resume() override;
  HRESULT Read(void* buffer, ULONG size, ULONG* read) override;
  HRESULT Seek(std::int64_t move, DWORD origin, std::uint64_t* position) override;
  HRESULT LockRequest(DWORD options) override;
  HRESULT UnlockRequest() override;

  // IInternetProtocolSink
  HRESULT Switch(PROTOCOLDATA* data) override;
  HRESULT ReportProgress(ULONG status, LPCOLESTR text) override;
  HRESULT ReportData(DWORD flags, ULONG progress, ULONG progressMax) override;
  HRESULT ReportResult(HRESULT result, DWORD error, LPCOLESTR text) override;

  // IDispatch of the empty INWMimeFilter
  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT index, LCID locale, void** info) override;
  HRESULT GetIDsOfNames(REFIID riid, OLECHAR** names, UINT count, LCID locale, DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, UINT* argError) override;

  // Reads the next chunk of the download; hands it to the translator or keeps it
  // for passing through; with `report`, tells the browser that data is there.
  void PumpData(int report);

 private:
  // Gives the translator back; from then on the page passes through.
  void GiveBack();
  // The translation failed part way: the object is dropped, the user told, and
  // every later Read answers the failure, so the browser knows the page is not whole.
  HRESULT Fail(HRESULT code);
  // Writes the chunk not yet taken and, once the download has ended, the end of
  // the page; whether the translator took anything.
  bool Feed();
  void LearnPrefix();
  HRESULT ReadThrough(BYTE* buffer, ULONG size, ULONG* read);
  bool DownloadEnded() const { return lastRead_ != S_OK && lastRead_ != E_PENDING; }

  BYTE buffer_[kChunk];
  ULONG chunkLength_ = 0;
  ULONG readOffset_ = 0;
  HRESULT lastRead_ = S_OK;
  bool mimeReported_ = false;
  bool aborted_ = false;
  DWORD reportFlags_ = 0;
  ULONG reportProgress_ = 0;
  ULONG reportMax_ = 0;
  bool firstChunk_ = false;
  bool utf16_ = false;
  DWORD bindFlags_ = 0;
  BINDINFO bindInfo_{};
  IInternetProtocol* next_ = nullptr;
  IInternetProtocolSink* sink_ = nullptr;
  INolvex* translator_ = nullptr;
  int slot_ = -1;

  std::shared_ptr<TranslatorPool> pool_;
  // The apartment joined for the translator, and on which thread.
  bool joined_ = false;
  DWORD joinedThread_ = 0;
  bool endWritten_ = false;
  // The chunk in the buffer still waits to be written to the translator.
  bool unwritten_ = false;
  // Why the translation stopped part way (S_OK while it has not).
  HRESULT failure_ = S_OK;
  // The page's address, for the opt-out marker's check.
  std::string url_;
};

// Whether the system reads pages of this MIME type ("text/html; charset=...").
bool ReadableCharset(LPCOLESTR type);
// Whether `prefix` lies within the site (scheme and host) of `page`.
bool PrefixWithinSite(const std::string& prefix, const std::string& page);

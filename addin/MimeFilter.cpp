/*
 * Sits between a page's download and the browser as a MIME filter, and delivers the HTML either
 * translated or unchanged. PumpData pulls chunks from next_ into buffer_, Feed writes them to a
 * translator borrowed from the pool, and the browser collects the result through Read. A null
 * translator_ means pass-through, served by ReadThrough, so giving the translator back is all it
 * takes to stop translating a page. Start must come first, since it supplies the download and the
 * sink. The first translation error stays in failure_ and ends the load.
 */
#include "addin/MimeFilter.h"

#include "platform/activation.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cwctype>
#include <strings.h>

namespace {

constexpr char kOptOut[] = "<html nonolvex";
constexpr char kOptOutTwice[] = "<html><html nonolvex";
// Searched for with exact case. The prefix follows it directly and runs to a blank, a '>' or
// kMaxPrefix characters, whichever comes first.
constexpr char kPrefixMark[] = "<!--kwq=";
constexpr std::size_t kMaxPrefix = 255;

// The data has no terminating null, so the length is tested before comparing; a chunk shorter than
// the text does not match.
bool StartsWithNoCase(const BYTE* data, std::size_t n, const char* text) {
  std::size_t length = std::strlen(text);
  return n >= length && strncasecmp(reinterpret_cast<const char*>(data), text, length) == 0;
}

// A wide text in the single-byte code page; what it cannot hold becomes '?'.
std::string Narrow(LPCOLESTR text) {
  std::string s;
  for (; text != nullptr && *text != 0; ++text) s += *text < 256 ? static_cast<char>(*text) : '?';
  return s;
}

// The user hears once that pages come untranslated, and again only after a
// page has been translated in between.
void TellUntranslated(HRESULT acquired) {
  {
    // S_OK clears the mark, a failure sets it, and other success codes leave it alone. Testing and
    // setting under one lock means that of two filters failing together only one shows the box,
    // and the box opens after the lock is released.
    std::lock_guard<std::recursive_mutex> guard(AddinLock());
    const bool told = g_State.untranslatedTold;
    if (acquired == S_OK) g_State.untranslatedTold = false;
    if (SUCCEEDED(acquired) || told) return;
    g_State.untranslatedTold = true;
  }
  ShowProblemBox("Message_PageUntranslated", acquired);
}

}  // namespace

// Tells whether pages of this type can be translated; a type that names no charset can. For
// text/html; charset="UTF-8" the name starts 8 characters after the match, loses its quotes and
// becomes utf-8, which is listed. windows-1251 is not, so Start gives the translator back for it.
bool ReadableCharset(LPCOLESTR type) {
  std::string t = Narrow(type);
  for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::size_t at = t.find("charset=");
  if (at == std::string::npos) return true;
  std::string name = t.substr(at + 8);
  name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return c == '"' || c == ' ' || c == '\''; }),
             name.end());
  name = name.substr(0, name.find(';'));
  static const char* const kReadable[] = {"",         "us-ascii",    "iso-8859-1", "iso-8859-15", "latin1",
                                          "latin9",   "windows-1252", "utf-8"};
  return std::any_of(std::begin(kReadable), std::end(kReadable), [&](const char* r) { return name == r; });
}

// The site is the page's scheme and host, up to the first '/', '?' or '#' after "://". The prefix
// must begin with all of it, in any case.
bool PrefixWithinSite(const std::string& prefix, const std::string& page) {
  std::size_t scheme = page.find("://");
  if (scheme == std::string::npos || scheme == 0) return false;
  std::size_t end = page.find_first_of("/?#", scheme + 3);
  std::string site = page.substr(0, end);
  if (site.size() == scheme + 3) return false;
  if (prefix.size() < site.size() || strncasecmp(prefix.c_str(), site.c_str(), site.size()) != 0) return false;
  // The host must also end where the site ends. On a page of ab.example, a prefix for
  // ab.example.org is refused, because the character after the site is '.'.
  return prefix.size() == site.size() || std::strchr("/?#", prefix[site.size()]) != nullptr;
}

NWMimeFilter::NWMimeFilter() {
  std::memset(buffer_, 0, sizeof buffer_);
  // The mode is looked at once, here. A filter made while translation is off passes its page
  // through even if the mode changes during the load.
  if (g_TranslationMode == 0) return;
  HRESULT hr = CoInitialize(nullptr);
  // S_FALSE, for a thread that had already joined, counts too: COM wants a CoUninitialize for each
  // successful call and none for a failed one.
  joined_ = SUCCEEDED(hr);
  joinedThread_ = GetCurrentThreadId();
  pool_ = CurrentPool();
  std::vector<TranslatorPool::Unloaded> unloaded;
  if (pool_) hr = pool_->Acquire(translator_, slot_, &unloaded);
  // Anything short of a translator in hand ends in pass-through; GiveBack then also leaves the
  // apartment joined above.
  if (!pool_ || hr != S_OK || translator_ == nullptr) GiveBack();
  // Told only now, with no lock held: a message box waits for the user.
  for (const TranslatorPool::Unloaded& u : unloaded) ShowProblemBox("Message_UserDictionaryNotLoaded", u.code, u.name);
  if (pool_) TellUntranslated(hr);
}

const std::vector<atl::InterfaceEntry>& NWMimeFilter::Interfaces() {
  static const std::vector<atl::InterfaceEntry> table{
      atl::Entry<NWMimeFilter, IInternetProtocol>(IID_IInternetProtocol),
      atl::Entry<NWMimeFilter, IInternetProtocol>(IID_IInternetProtocolRoot),
      atl::Entry<NWMimeFilter, IInternetProtocolSink>(IID_IInternetProtocolSink),
      atl::Entry<NWMimeFilter, INWMimeFilter>(IID_INWMimeFilter),
      atl::Entry<NWMimeFilter, INWMimeFilter>(IID_IDispatch),
  };
  return table;
}

// Turns the filter into a pass-through and may be called repeatedly, since the cleared pointer and
// joined_ prevent a second release. When called on another thread, joined_ stays set so that a
// later call on the joining thread can still leave the apartment.
void NWMimeFilter::GiveBack() {
  if (translator_ != nullptr && pool_) pool_->Release(translator_, slot_);
  translator_ = nullptr;
  slot_ = -1;
  // Only the thread that joined the apartment can leave it.
  if (joined_ && GetCurrentThreadId() == joinedThread_) {
    CoUninitialize();
    joined_ = false;
  }
}

void NWMimeFilter::FinalRelease() {
  // Must run before pool_ is reset, because the translator goes back through it.
  GiveBack();
  pool_.reset();
  if (next_ != nullptr) next_->Release();
  if (sink_ != nullptr) sink_->Release();
  next_ = nullptr;
  sink_ = nullptr;
}

HRESULT NWMimeFilter::Start(LPCOLESTR url, IInternetProtocolSink* sink, IInternetBindInfo* bindInfo, DWORD flags,
                            std::uintptr_t reserved) {
  readOffset_ = 0;
  mimeReported_ = false;
  firstChunk_ = true;
  if ((flags & PI_FILTER_MODE) == 0) return E_INVALIDARG;
  if (bindInfo != nullptr) {
    bindInfo_ = BINDINFO{};
    bindInfo_.cbSize = sizeof(BINDINFO);
    bindInfo->GetBindInfo(&bindFlags_, &bindInfo_);
    OLECHAR* address = nullptr;
    ULONG fetched = 0;
    if (SUCCEEDED(bindInfo->GetBindString(BINDSTRING_URL, &address, 1, &fetched)) && fetched == 1) {
      // Kept for LearnPrefix, which accepts only prefixes within this page's own site.
      url_ = Narrow(address);
      CoTaskMemFree(address);
    }
  }
  // In filter mode the last argument points to a PROTOCOLFILTERDATA, whose pProtocol is the
  // download to read from. It is referenced before the old next_ is released, in case they are the
  // same object.
  auto* data = reinterpret_cast<PROTOCOLFILTERDATA*>(reserved);
  if (data == nullptr || data->pProtocol == nullptr) return E_INVALIDARG;
  data->pProtocol->AddRef();
  if (next_ != nullptr) next_->Release();
  next_ = data->pProtocol;
  if (sink != nullptr) sink->AddRef();
  if (sink_ != nullptr) sink_->Release();
  sink_ = sink;
  // For a MIME filter the "URL" is the type it was created for.
  if (!ReadableCharset(url)) GiveBack();
  return S_OK;
}

HRESULT NWMimeFilter::Continue(PROTOCOLDATA* data) { return next_ != nullptr ? next_->Continue(data) : E_FAIL; }

HRESULT NWMimeFilter::Abort(HRESULT reason, DWORD options) {
  // From here on Read and ReportData fail instead of pumping, so the translator can go back to the
  // pool at once.
  aborted_ = true;
  GiveBack();
  return next_ != nullptr ? next_->Abort(reason, options) : E_FAIL;
}

// Only the sink is dropped. next_ is held until FinalRelease, so Read can still reach the
// download.
HRESULT NWMimeFilter::Terminate(DWORD options) {
  if (sink_ != nullptr) sink_->Release();
  sink_ = nullptr;
  return next_ != nullptr ? next_->Terminate(options) : E_FAIL;
}

HRESULT NWMimeFilter::Suspend() { return next_ != nullptr ? next_->Suspend() : E_FAIL; }
HRESULT NWMimeFilter::Resume() { return next_ != nullptr ? next_->Resume() : E_FAIL; }
HRESULT NWMimeFilter::Seek(std::int64_t, DWORD, std::uint64_t*) { return E_NOTIMPL; }
HRESULT NWMimeFilter::LockRequest(DWORD) { return S_OK; }
HRESULT NWMimeFilter::UnlockRequest() { return S_OK; }

HRESULT NWMimeFilter::Switch(PROTOCOLDATA* data) { return sink_ != nullptr ? sink_->Switch(data) : E_FAIL; }
// The download's own progress is not passed on; PumpData reports the MIME type to the sink itself.
HRESULT NWMimeFilter::ReportProgress(ULONG, LPCOLESTR) { return aborted_ ? E_FAIL : S_OK; }

// Returns S_OK even when the translation breaks off during the pump. The browser learns of that
// from Read and ReportResult, which both look at failure_.
HRESULT NWMimeFilter::ReportData(DWORD flags, ULONG progress, ULONG progressMax) {
  if (aborted_) return E_FAIL;
  reportFlags_ = flags;
  reportProgress_ = progress;
  reportMax_ = progressMax;
  PumpData(1);
  return S_OK;
}

HRESULT NWMimeFilter::ReportResult(HRESULT result, DWORD error, LPCOLESTR text) {
  // A download that came whole is still a failed load when its translation broke off.
  if (FAILED(failure_) && SUCCEEDED(result)) result = failure_;
  return sink_ != nullptr ? sink_->ReportResult(result, error, text) : E_FAIL;
}

HRESULT NWMimeFilter::GetTypeInfoCount(UINT* count) {
  if (count != nullptr) *count = 0;
  return S_OK;
}
HRESULT NWMimeFilter::GetTypeInfo(UINT, LCID, void**) { return E_NOTIMPL; }
HRESULT NWMimeFilter::GetIDsOfNames(REFIID, OLECHAR**, UINT, LCID, DISPID*) { return E_NOTIMPL; }
HRESULT NWMimeFilter::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
  return E_NOTIMPL;
}

// Works on the chunk in buffer_, which PumpData has just found to be an opted-out page's first.
// What it adds makes NWHelper::Invoke turn translation off on later visits to matching addresses.
void NWMimeFilter::LearnPrefix() {
  const char* begin = reinterpret_cast<const char*>(buffer_);
  const char* end = begin + chunkLength_;
  const char* mark = std::search(begin, end, kPrefixMark, kPrefixMark + sizeof kPrefixMark - 1);
  if (mark == end) return;
  const char* from = mark + sizeof kPrefixMark - 1;
  const char* to = from;
  while (to < end && *to != ' ' && *to != '>' && static_cast<std::size_t>(to - from) < kMaxPrefix) ++to;
  std::string prefix(from, to);
  // A page may opt out only its own site.
  if (prefix.empty() || !PrefixWithinSite(prefix, url_)) return;
  std::lock_guard<std::recursive_mutex> guard(AddinLock());
  if (std::find(g_NoTranslatePrefixes.begin(), g_NoTranslatePrefixes.end(), prefix) == g_NoTranslatePrefixes.end()) {
    g_NoTranslatePrefixes.push_back(prefix);
  }
}

// Moves the page one step on: reads a chunk if the last one is used up, checks the page's first
// bytes, then feeds the translator. report is 1 when the download announces data and the sink must
// hear of it, and 0 when Read pumps for itself.
void NWMimeFilter::PumpData(int report) {
  // A chunk stays until its reader has it: the browser when passing through, the
  // translator (which may ask to be read from first) when translating.
  const bool taken = translator_ != nullptr ? !unwritten_ : readOffset_ >= chunkLength_;
  const bool fresh = taken && !endWritten_;
  if (fresh) {
    readOffset_ = 0;
    ULONG n = 0;
    lastRead_ = next_ != nullptr ? next_->Read(buffer_, kChunk, &n) : E_FAIL;
    // Keeps the length within buffer_ even if the source claims to have delivered more than it was
    // asked for.
    chunkLength_ = std::min(n, kChunk);
  }
  if (translator_ != nullptr && fresh) {
    // An empty read does not use up the check: firstChunk_ stays set until bytes arrive.
    if (firstChunk_ && chunkLength_ > 0) {
      firstChunk_ = false;
      if (chunkLength_ >= 2 && buffer_[0] == 0xFF && buffer_[1] == 0xFE) {
        // UTF-16 is not a charset the system reads: the page goes through as it came.
        utf16_ = true;
        // readOffset_ is 0 here, so ReadThrough hands out this chunk from its first byte and
        // nothing of the page is lost.
        GiveBack();
      } else if (StartsWithNoCase(buffer_, chunkLength_, kOptOut) ||
                 StartsWithNoCase(buffer_, chunkLength_, kOptOutTwice)) {
        GiveBack();
        LearnPrefix();
      }
    }
    unwritten_ = translator_ != nullptr && chunkLength_ > 0;
  }
  if (translator_ != nullptr) Feed();
  if (report != 0 && sink_ != nullptr) {
    if (!mimeReported_) {
      mimeReported_ = true;
      sink_->ReportProgress(BINDSTATUS_VERIFIEDMIMETYPEAVAILABLE, L"text/html");
    }
    // Tested again because the sink may call Terminate from within ReportProgress, which clears
    // sink_.
    if (sink_ != nullptr) sink_->ReportData(reportFlags_, chunkLength_, reportMax_);
  }
}

// Returns true when the translator took something, either the waiting chunk or the end of the
// page. False with failure_ unset means that it is full or that there was nothing to give.
bool NWMimeFilter::Feed() {
  bool fed = false;
  if (unwritten_) {
    HRESULT hr = translator_->Write(reinterpret_cast<const char*>(buffer_), chunkLength_);
    // E_PENDING: the translator's input is full until its output is read.
    if (hr == E_PENDING) return false;
    if (FAILED(hr)) {
      Fail(hr);
      return false;
    }
    unwritten_ = false;
    fed = true;
  }
  // A download that ended, well or not, ends the page, so the translation ends too.
  if (DownloadEnded() && !endWritten_) {
    // A write of length 0 tells the translator that the page is complete. endWritten_ keeps this
    // from happening twice and stops PumpData from reading further.
    HRESULT hr = translator_->Write(reinterpret_cast<const char*>(buffer_), 0);
    if (FAILED(hr)) {
      Fail(hr);
      return false;
    }
    endWritten_ = true;
    fed = true;
  }
  return fed;
}

// The translator is discarded, not released for reuse as in GiveBack. The first error is kept and
// returned, and joined_ is left for a later GiveBack to settle.
HRESULT NWMimeFilter::Fail(HRESULT code) {
  if (SUCCEEDED(failure_)) failure_ = code;
  if (translator_ != nullptr && pool_) pool_->Discard(translator_, slot_);
  translator_ = nullptr;
  slot_ = -1;
  ShowProblemBox("Message_TranslationStopped", failure_);
  return failure_;
}

// Gives the browser translated bytes, feeding more of the page whenever the translator has none
// ready. S_FALSE marks the end of the translation, and E_PENDING means to call again when more
// data arrives.
HRESULT NWMimeFilter::Read(void* buffer, ULONG size, ULONG* read) {
  if (read != nullptr) *read = 0;
  if (aborted_) return E_FAIL;
  if (FAILED(failure_)) return failure_;
  if (buffer == nullptr || read == nullptr) return E_POINTER;
  if (translator_ != nullptr) {
    // The last read brought nothing, so the download is tried once more before the translator is
    // asked. If it is still pending, there is no reason to go on.
    if (lastRead_ == E_PENDING && chunkLength_ == 0) {
      PumpData(0);
      if (FAILED(failure_)) return failure_;
      if (translator_ != nullptr && lastRead_ == E_PENDING && !unwritten_) return E_PENDING;
    }
    while (translator_ != nullptr) {
      DWORD n = size;
      HRESULT hr = translator_->Read(static_cast<char*>(buffer), &n);
      if (hr == S_OK) {
        *read = std::min<ULONG>(n, size);
        // Feeds the page on as the browser takes the translation.
        PumpData(0);
        return S_OK;
      }
      if (hr == S_FALSE) return S_FALSE;
      if (hr != E_PENDING) return Fail(hr);
      if (endWritten_) {
        // The page is all in; the translator's Read waits for the rest.
        Sleep(1);
        continue;
      }
      bool fed;
      // A chunk the translator refused earlier is offered again before anything new is read, which
      // keeps the page in order.
      if (unwritten_) {
        fed = Feed();
      } else {
        PumpData(0);
        // Bytes or any result other than E_PENDING count as progress, the end of the download
        // included, so the loop asks the translator again.
        fed = lastRead_ != E_PENDING || chunkLength_ != 0;
      }
      if (FAILED(failure_)) return failure_;
      // Nothing to give and nothing to feed: the browser calls again at its next data.
      if (translator_ != nullptr && !fed) return E_PENDING;
    }
    // The page opted out while it was being read: it goes through from here.
  }
  return ReadThrough(static_cast<BYTE*>(buffer), size, read);
}

// Copies the chunk out in pieces of the browser's size: 1000 bytes asked for 400 at a time go as
// 400, 400 and 200. Only then is the next chunk read.
HRESULT NWMimeFilter::ReadThrough(BYTE* buffer, ULONG size, ULONG* read) {
  if (readOffset_ >= chunkLength_) {
    if (!DownloadEnded()) PumpData(0);
    // An empty chunk with S_OK means nothing has come yet, not the end, so it is reported as
    // E_PENDING. Otherwise the download's own result, such as S_FALSE at its end, is passed on.
    if (readOffset_ >= chunkLength_) return lastRead_ == S_OK ? E_PENDING : lastRead_;
  }
  ULONG n = std::min(size, chunkLength_ - readOffset_);
  std::memcpy(buffer, buffer_ + readOffset_, n);
  readOffset_ += n;
  *read = n;
  // S_FALSE only once every byte has been given.
  return S_OK;
}

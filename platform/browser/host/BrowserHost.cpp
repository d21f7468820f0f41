/*
 * Runs browser extensions without a real browser: it creates the helpers and toolbar bands named
 * in the registry, hands them a site, and loads pages for them. A navigation first goes through
 * Site::Raise to the connected event sinks; then FetchPage gets the bytes and ShowPage passes them
 * through the MIME filter for their type, if there is one. There a Download feeds the filter and a
 * BrowserSink reads its output into the PageResult. The toolbar methods work on the first toolbar
 * inside the window. Attach brings the extensions in, and Detach, also run by the destructor, lets
 * them go.
 */
#include "platform/browser/host/BrowserHost.h"

#include "platform/activation.h"
#include "platform/browser/commctrl.h"
#include "platform/browser/mfc.h"
#include "platform/fd.h"
#include "platform/registry.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <span>
#include <sstream>
#include <strings.h>

namespace nvhost {

namespace {

constexpr const char* kHelpersKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects";
constexpr const char* kToolbarKey = "Software\\Microsoft\\Internet Explorer\\Toolbar";
constexpr const char* kAboutKey = "SOFTWARE\\Microsoft\\Internet Explorer\\AboutURLS";
constexpr const char* kReload = "javascript:history.go(0);";

// Each byte becomes the character of the same number, so this is Latin-1 and not UTF-8: a two-byte
// UTF-8 letter turns into two characters. Going through unsigned char keeps bytes from 0x80 up
// from becoming negative.
std::wstring Widen(const std::string& s) {
  std::wstring w;
  for (unsigned char c : s) w += static_cast<wchar_t>(c);
  return w;
}

// The way back: a null pointer gives an empty string, and a character above 255 becomes a question
// mark.
std::string Narrow(const wchar_t* w) {
  std::string s;
  for (; w != nullptr && *w != 0; ++w) s += *w < 256 ? static_cast<char>(*w) : '?';
  return s;
}

// A Windows-1252 letter in lower case.
unsigned char Lower(unsigned char c) {
  // Capitals lie 0x20 below their small letters, as 0xC4 does below 0xE4; 0xD7 is the
  // multiplication sign and stays as it is. The letters at 0x8A, 0x8C and 0x8E lie only 0x10 below
  // theirs, and 0x9F pairs with 0xFF.
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<unsigned char>(c + 0x20);
  if (c == 0x8A || c == 0x8C || c == 0x8E) return static_cast<unsigned char>(c + 0x10);
  return c == 0x9F ? 0xFF : c;
}

// Texts as a person reads them: letter case does not matter.
bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return Lower(static_cast<unsigned char>(x)) == Lower(static_cast<unsigned char>(y));
         });
}

// The download under the filter: bytes arrive as the test or the host says.
class Download : public IInternetProtocol {
 public:
  static std::span<const InterfaceEntry> Interfaces() {
    static constexpr InterfaceEntry table[] = {
        Entry<Download, IInternetProtocol>(IID_IInternetProtocol),
        Entry<Download, IInternetProtocol>(IID_IInternetProtocolRoot)};
    return table;
  }
  HRESULT Start(LPCOLESTR, IInternetProtocolSink*, IInternetBindInfo*, DWORD, std::uintptr_t) override {
    return S_OK;
  }
  HRESULT Continue(PROTOCOLDATA*) override { return S_OK; }
  HRESULT Abort(HRESULT, DWORD) override { return S_OK; }
  HRESULT Terminate(DWORD) override { return S_OK; }
  HRESULT Suspend() override { return S_OK; }
  HRESULT Resume() override { return S_OK; }
  // Hands out only what has arrived: with arrived at 5000 and pos at 4096, a read of 4096 gives
  // 904 bytes and S_OK. With nothing left it answers E_PENDING while the download runs, and after
  // its end S_FALSE or the download's failure. Bytes that arrived before a failure are still
  // delivered first.
  HRESULT Read(void* buffer, ULONG size, ULONG* read) override {
    *read = 0;
    if (pos < arrived) {
      ULONG n = static_cast<ULONG>(std::min<std::size_t>(size, arrived - pos));
      std::memcpy(buffer, bytes.data() + pos, n);
      pos += n;
      *read = n;
      return S_OK;
    }
    if (ended) return result == S_OK ? S_FALSE : result;
    return E_PENDING;
  }
  HRESULT Seek(std::int64_t, DWORD, std::uint64_t*) override { return E_NOTIMPL; }
  HRESULT LockRequest(DWORD) override { return S_OK; }
  HRESULT UnlockRequest() override { return S_OK; }

  std::string bytes;
  // ShowPage raises this step by step, while bytes holds the whole page from the start; pos never
  // passes it.
  std::size_t arrived = 0;
  std::size_t pos = 0;
  bool ended = false;
  HRESULT result = S_OK;
};

// The browser's end: it reads from the filter whenever the filter says data is there.
class BrowserSink : public IInternetProtocolSink {
 public:
  static std::span<const InterfaceEntry> Interfaces() {
    static constexpr InterfaceEntry table[] = {
        Entry<BrowserSink, IInternetProtocolSink>(IID_IInternetProtocolSink)};
    return table;
  }
  HRESULT Switch(PROTOCOLDATA*) override { return S_OK; }
  HRESULT ReportProgress(ULONG, LPCOLESTR) override { return S_OK; }
  HRESULT ReportData(DWORD, ULONG, ULONG) override {
    ReadAvailable(readsPerReport);
    return S_OK;
  }
  HRESULT ReportResult(HRESULT result, DWORD, LPCOLESTR) override {
    // A load that failed stays failed.
    if (SUCCEEDED(page.result)) page.result = result;
    return S_OK;
  }

  // Reads while the filter gives bytes; stops at E_PENDING, S_FALSE or a failure.
  void ReadAvailable(int most = 0) {
    // After the end or a failure the filter is not asked again, so later reports read nothing.
    if (done) return;
    std::vector<char> buffer(readSize);
    for (int reads = 1;; ++reads) {
      ULONG n = 0;
      HRESULT hr = filter->Read(buffer.data(), readSize, &n);
      page.last = hr;
      // A filter may claim more bytes than the buffer holds; the append must not run past it.
      if (n > readSize) n = readSize;
      page.shown.append(buffer.data(), n);
      if (n != 0 && afterRead) afterRead(page.shown);
      // The count starts at 1, so a limit of 0 is never reached and means no limit. With a limit
      // of 2 the loop leaves after the second S_OK, done stays false, and a later call goes on
      // from there.
      if (hr == S_OK && reads != most) continue;
      if (hr != E_PENDING && hr != S_OK) done = true;
      // The data broke off: the page the user sees is not whole.
      if (FAILED(hr) && hr != E_PENDING && SUCCEEDED(page.result)) page.result = hr;
      return;
    }
  }

  IInternetProtocol* filter = nullptr;  // not held: the load holds it
  ULONG readSize = 4096;
  int readsPerReport = 0;
  std::function<void(const std::string&)> afterRead;
  bool done = false;
  PageResult page;
};

class BindInfo : public IInternetBindInfo {
 public:
  explicit BindInfo(std::string url) : url_(std::move(url)) {}
  static std::span<const InterfaceEntry> Interfaces() {
    static constexpr InterfaceEntry table[] = {
        Entry<BindInfo, IInternetBindInfo>(IID_IInternetBindInfo)};
    return table;
  }
  HRESULT GetBindInfo(DWORD* bindFlags, BINDINFO* info) override {
    if (bindFlags != nullptr) *bindFlags = 0;
    if (info != nullptr) {
      // The caller's cbSize outlives the clearing, since it says how large the caller's structure
      // is.
      ULONG size = info->cbSize;
      *info = BINDINFO{};
      info->cbSize = size;
    }
    return S_OK;
  }
  // Serves just the page's address, one string per call. The copy comes from CoTaskMemAlloc, so
  // the caller frees it with CoTaskMemFree.
  HRESULT GetBindString(ULONG kind, OLECHAR** strings, ULONG count, ULONG* fetched) override {
    if (fetched != nullptr) *fetched = 0;
    if (kind != BINDSTRING_URL || strings == nullptr || count < 1 || url_.empty()) return E_NOTIMPL;
    std::wstring w = Widen(url_);
    auto* copy = static_cast<OLECHAR*>(CoTaskMemAlloc((w.size() + 1) * sizeof(OLECHAR)));
    if (copy == nullptr) return E_OUTOFMEMORY;
    std::wmemcpy(copy, w.c_str(), w.size() + 1);
    strings[0] = copy;
    if (fetched != nullptr) *fetched = 1;
    return S_OK;
  }

 private:
  std::string url_;
};

std::string RegistryText(HKEY root, const char* path, const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return {};
  char buffer[2048] = "";
  // One byte is held back so that text stored without its terminating zero can still be ended
  // below.
  DWORD size = sizeof buffer - 1;
  DWORD type = 0;
  std::string text;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) == ERROR_SUCCESS &&
      type == REG_SZ) {
    buffer[std::min<DWORD>(size, sizeof buffer - 1)] = 0;
    text = buffer;
  }
  RegCloseKey(key);
  return text;
}

// Class identifiers named by the subkeys (helpers) or the value names (toolbars) of a key.
std::vector<CLSID> RegisteredClasses(const char* path, bool valueNames) {
  std::vector<CLSID> classes;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return classes;
  for (DWORD i = 0;; ++i) {
    char name[260];
    DWORD size = sizeof name;
    LONG r = valueNames ? RegEnumValueA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr)
                        : RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (r != ERROR_SUCCESS) break;
    CLSID clsid{};
    // A name that is not a class identifier is passed over; the enumeration goes on with the next
    // one.
    if (GuidFromText(name, &clsid)) classes.push_back(clsid);
  }
  RegCloseKey(key);
  return classes;
}

HRESULT HttpGet(const std::string& url, std::string& bytes, std::string& mimeType) {
  // http://127.0.0.1[:port]/path
  std::string rest = url.substr(7);
  std::size_t slash = rest.find('/');
  std::string authority = rest.substr(0, slash);
  std::string path = slash == std::string::npos ? "/" : rest.substr(slash);
  std::string host = authority.substr(0, authority.find(':'));
  int port = 80;
  // A port that is not a number comes out of atoi as 0 and is refused below.
  if (authority.find(':') != std::string::npos) port = std::atoi(authority.c_str() + authority.find(':') + 1);
  // Pages come from this machine only. The name is compared and not looked up: the connection goes
  // to the loopback address in both cases.
  if (host != "127.0.0.1" && host != "localhost") return E_ACCESSDENIED;
  if (port <= 0 || port > 65535) return E_INVALIDARG;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return HResultFromLastError();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // HTTP/1.0 with "Connection: close" has the server end its answer by closing, so the reading
  // loop below needs no length header to find the end.
  std::string request = "GET " + path + " HTTP/1.0\r\nHost: " + authority + "\r\nConnection: close\r\n\r\n";
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      !nvplatform::WriteAll(fd, request.data(), request.size())) {
    close(fd);
    return kDownloadFailure;
  }
  std::string answer;
  char buffer[16384];
  for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  std::size_t end = answer.find("\r\n\r\n");
  if (answer.compare(0, 5, "HTTP/") != 0 || end == std::string::npos) return kDownloadFailure;
  std::string head = answer.substr(0, end);
  // In "HTTP/1.0 200 OK" the number follows the first space. Without a space find gives npos,
  // adding 1 wraps to 0, and atoi reads "HTTP" as 0, which fails the range test. A redirect fails
  // it too, as none is followed.
  int status = std::atoi(head.c_str() + head.find(' ') + 1);
  if (status < 200 || status > 299) return kDownloadFailure;
  mimeType = "text/html";
  std::istringstream lines(head);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (strncasecmp(line.c_str(), "Content-Type:", 13) == 0) {
      mimeType = line.substr(13);
      // Parameters such as a charset stay in the type; just the leading spaces go.
      mimeType.erase(0, mimeType.find_first_not_of(' '));
    }
  }
  bytes = answer.substr(end + 4);
  return S_OK;
}

}  // namespace

// The site the helpers and bands are given: the browser with its events.
class Site : public IWebBrowser2,
                   public IConnectionPointContainer,
                   public IConnectionPoint,
                   public IServiceProvider,
                   public IOleWindow,
                   public IInputObjectSite,
                   public IDispatch {
 public:
  // The window is not owned. Close sets the pointer to null, because an extension may keep the
  // site longer than the window lives; the methods that need the window test it first.
  explicit Site(BrowserWindow* window) : window_(window) {}

  static std::span<const InterfaceEntry> Interfaces() {
    static constexpr InterfaceEntry table[] = {
        Entry<Site, IWebBrowser2>(IID_IWebBrowser2),
        Entry<Site, IConnectionPointContainer>(IID_IConnectionPointContainer),
        Entry<Site, IConnectionPoint>(IID_IConnectionPoint),
        Entry<Site, IServiceProvider>(IID_IServiceProvider),
        Entry<Site, IOleWindow>(IID_IOleWindow),
        Entry<Site, IInputObjectSite>(IID_IInputObjectSite),
        Entry<Site, IDispatch>(IID_IDispatch)};
    return table;
  }
  // One IUnknown among the seven the interfaces inherit.
  IUnknown* Self() { return static_cast<IWebBrowser2*>(this); }

  HRESULT Navigate2(VARIANT* url, VARIANT*, VARIANT* target, VARIANT*, VARIANT*) override {
    if (url == nullptr || url->vt != VT_BSTR) return E_INVALIDARG;
    std::string frame = target != nullptr && target->vt == VT_BSTR ? Narrow(target->bstrVal) : "";
    if (window_ == nullptr) return E_FAIL;
    // Noted before the navigation starts, so the call is on record even when the navigation goes
    // no further.
    window_->calls_.push_back("Navigate2 " + Narrow(url->bstrVal) + " " + frame);
    window_->Navigate(Narrow(url->bstrVal));
    return S_OK;
  }
  HRESULT ShowBrowserBar(VARIANT* clsid, VARIANT* show, VARIANT*) override {
    if (window_ == nullptr) return E_FAIL;
    std::string bar = clsid != nullptr && clsid->vt == VT_BSTR ? Narrow(clsid->bstrVal) : "?";
    bool on = show != nullptr && show->vt == VT_BOOL && show->boolVal != 0;
    window_->calls_.push_back("ShowBrowserBar " + bar + (on ? " show" : " hide"));
    return S_OK;
  }

  HRESULT QueryService(REFGUID service, REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (service != SID_SWebBrowserApp) return E_NOINTERFACE;
    // This goes through the site's own QueryInterface, so the service offers each interface in the
    // table above, not just IWebBrowser2.
    return Self()->QueryInterface(riid, ppv);
  }
  HRESULT GetWindow(HWND* window) override {
    if (window == nullptr) return E_POINTER;
    *window = window_ != nullptr ? window_->window_ : nullptr;
    return *window != nullptr ? S_OK : E_FAIL;
  }
  HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  HRESULT OnFocusChangeIS(IUnknown*, BOOL) override { return S_OK; }
  HRESULT GetTypeInfoCount(UINT* count) override {
    if (count != nullptr) *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, void**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, OLECHAR**, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) override {
    if (point == nullptr) return E_POINTER;
    *point = nullptr;
    // The site is its own connection point, and for this one event set. The pointer handed out
    // carries a reference that the caller must release.
    if (riid != DIID_DWebBrowserEvents2) return CONNECT_E_NOCONNECTION;
    *point = static_cast<IConnectionPoint*>(this);
    Self()->AddRef();
    return S_OK;
  }
  HRESULT Advise(IUnknown* sink, DWORD* cookie) override {
    if (sink == nullptr || cookie == nullptr) return E_POINTER;
    IDispatch* dispatch = nullptr;
    if (FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)))) return E_NOINTERFACE;
    *cookie = nextCookie_++;
    // The reference from QueryInterface stays with the map until Unadvise or Close gives it up.
    sinks_[*cookie] = dispatch;
    return S_OK;
  }
  HRESULT Unadvise(DWORD cookie) override {
    auto it = sinks_.find(cookie);
    if (it == sinks_.end()) return CONNECT_E_NOCONNECTION;
    IDispatch* dispatch = it->second;
    // Out of the map before the release, which may run the sink's last code and call back into the
    // site.
    sinks_.erase(it);
    dispatch->Release();
    return S_OK;
  }

  // Builds the event's arguments in reverse order, as IDispatch wants them, and calls the
  // connected sinks one after another in the order of their cookies.
  bool Raise(const std::string& url, int count, bool frame) {
    std::wstring wide = Widen(url);
    VARIANT args[7];
    for (VARIANT& v : args) VariantInit(&v);
    VARIANT_BOOL cancel = VARIANT_TRUE;
    VARIANT address;
    VariantInit(&address);
    address.vt = VT_BSTR;
    address.bstrVal = SysAllocString(wide.c_str());
    VARIANT empty;
    VariantInit(&empty);
    args[0].vt = VT_BYREF | VT_BOOL;
    args[0].pboolVal = &cancel;
    // Flags, frame name, post data and headers all point at one empty variant.
    for (int i = 1; i <= 4; ++i) {
      args[i].vt = VT_BYREF | VT_VARIANT;
      args[i].pvarVal = &empty;
    }
    args[5].vt = VT_BYREF | VT_VARIANT;
    args[5].pvarVal = &address;
    // The window's own browser for its navigations; a frame's is another one.
    args[6].vt = VT_DISPATCH;
    args[6].pdispVal = frame ? &frame_ : static_cast<IDispatch*>(this);
    // A smaller count drops arguments from the front of the signature: 6 leaves out args[6], the
    // browser, and 5 the address as well. Cancel, at index 0, is the last to go.
    DISPPARAMS params{args, nullptr, static_cast<UINT>(std::clamp(count, 0, 7)), 0};
    // A sink may connect or disconnect while it handles the event, so the calls run over a copy
    // that holds its own references. A sink removed halfway is still called for this event.
    std::vector<IDispatch*> sinks;
    for (auto& [cookie, sink] : sinks_) {
      sink->AddRef();
      sinks.push_back(sink);
    }
    for (IDispatch* sink : sinks) {
      sink->Invoke(DISPID_BEFORENAVIGATE2, GUID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
      sink->Release();
    }
    // The address is the one variant here that owns memory, its string; the others hold references
    // or borrowed pointers.
    VariantClear(&address);
    return cancel != VARIANT_FALSE;
  }

  // Cuts the site off from the window, which is about to go. The site object itself lives on while
  // an extension holds a reference.
  void Close() {
    window_ = nullptr;
    for (auto& [cookie, sink] : sinks_) sink->Release();
    sinks_.clear();
  }

 protected:
  ~Site() = default;

 private:
  BrowserWindow* window_;
  std::map<DWORD, IDispatch*> sinks_;
  DWORD nextCookie_ = 1;

  // A frame's browser: only its identity matters.
  class Frame final : public IDispatch {
   public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
      if (ppv == nullptr) return E_POINTER;
      *ppv = riid == IID_IUnknown || riid == IID_IDispatch ? static_cast<IDispatch*>(this) : nullptr;
      return *ppv != nullptr ? S_OK : E_NOINTERFACE;
    }
    // The counts are fixed because the frame is a member of Site and lives and dies with it,
    // whatever is added or released.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, void**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, OLECHAR**, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
      return E_NOTIMPL;
    }
  } frame_;
};

// An address with no known scheme is taken as a file path; a file address just loses its first 7
// characters, with no decoding of escapes. Files count as text/html whatever their ending.
HRESULT FetchPage(const std::string& url, std::string& bytes, std::string& mimeType) {
  bytes.clear();
  mimeType = "text/html";
  if (url.compare(0, 7, "http://") == 0) return HttpGet(url, bytes, mimeType);
  if (url.compare(0, 8, "https://") == 0) return E_ACCESSDENIED;
  std::string path = url.compare(0, 7, "file://") == 0 ? url.substr(7) : url;
  std::ifstream in(path, std::ios::binary);
  if (!in) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  std::ostringstream all;
  all << in.rdbuf();
  bytes = all.str();
  return S_OK;
}

BrowserWindow::BrowserWindow() {
  site_ = ComObject<Site>::Create(this);
  window_ = CreateStandInWindow(nullptr, [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
}

BrowserWindow::~BrowserWindow() {
  // The extensions are let go while site and window still work, since they may call both as they
  // close. Then the site is cut off and released, and the window is destroyed last.
  Detach();
  site_->Close();
  site_->Self()->Release();
  DestroyWindow(window_);
}

// A class that cannot be created does not stop the rest; the last such failure is returned. Each
// object's reference is kept in its list until Detach. A second call without Detach between would
// create them all again.
HRESULT BrowserWindow::Attach() {
  HRESULT result = S_OK;
  auto create = [&](const std::vector<CLSID>& classes, std::vector<IObjectWithSite*>& into) {
    for (const CLSID& clsid : classes) {
      IObjectWithSite* object = nullptr;
      HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IObjectWithSite,
                                    reinterpret_cast<void**>(&object));
      if (FAILED(hr)) {
        result = hr;
        continue;
      }
      object->SetSite(static_cast<IWebBrowser2*>(site_));
      into.push_back(object);
      // A toolbar band is shown at once.
      IDeskBand* band = nullptr;
      // Only objects from the toolbar key are shown; a helper that happens to offer IDeskBand is
      // not.
      if (&into == &bands_ && SUCCEEDED(object->QueryInterface(IID_IDeskBand, reinterpret_cast<void**>(&band)))) {
        band->ShowDW(TRUE);
        band->Release();
      }
    }
  };
  create(RegisteredClasses(kHelpersKey, false), helpers_);
  create(RegisteredClasses(kToolbarKey, true), bands_);
  return result;
}

// Toolbars go before helpers, the reverse of Attach. A band is closed while it still has its site,
// and since the lists end up empty, a second call does nothing.
void BrowserWindow::Detach() {
  for (auto* list : {&bands_, &helpers_}) {
    for (IObjectWithSite* object : *list) {
      IDeskBand* band = nullptr;
      if (SUCCEEDED(object->QueryInterface(IID_IDeskBand, reinterpret_cast<void**>(&band)))) {
        band->CloseDW(0);
        band->Release();
      }
      object->SetSite(nullptr);
      object->Release();
    }
    list->clear();
  }
}

bool BrowserWindow::RaiseBeforeNavigate(const std::string& url, int argumentCount, bool frame) {
  bool cancel = site_->Raise(url, argumentCount, frame);
  // The toolbars hear of what the navigation changed.
  nvbrowser::PumpWindowMessages();
  return cancel;
}

bool BrowserWindow::NavigateFromPage(const std::string& url, bool frame, PageResult* page) {
  if (RaiseBeforeNavigate(url, 7, frame)) return false;
  // A frame's page is not the window's; only the window's own navigation is followed.
  if (frame) return true;
  return Navigate(url, page);
}

// False means the navigation stopped at the event. True says nothing about how the load went: a
// failure is found in the page's result.
bool BrowserWindow::Navigate(const std::string& url, PageResult* page, const LoadOptions& options) {
  if (RaiseBeforeNavigate(url)) return false;
  std::string target = url;
  if (strncasecmp(url.c_str(), "about:", 6) == 0) {
    std::string mapped = RegistryText(HKEY_LOCAL_MACHINE, kAboutKey, url.c_str() + 6);
    // Just the reload script is acted on. Any other about: address counts as navigated, with page,
    // lastPage_ and currentUrl_ left as they were.
    if (mapped != kReload) return true;
    // The address maps to a script that loads the current page again.
    if (currentUrl_.empty()) return true;
    target = currentUrl_;
  }
  std::string bytes;
  std::string mimeType;
  HRESULT hr = FetchPage(target, bytes, mimeType);
  // Set even when the fetch failed, so a reload tries the same address again.
  currentUrl_ = target;
  PageResult shown;
  if (FAILED(hr)) {
    shown.result = hr;
  } else {
    shown = ShowPage(target, mimeType, bytes, options);
  }
  lastPage_ = shown;
  if (page != nullptr) *page = shown;
  return true;
}

HWND BrowserWindow::toolbar() const {
  std::vector<HWND> bars = nvbrowser::ToolBarsIn(window_);
  return bars.empty() ? nullptr : bars.front();
}

bool BrowserWindow::ClickButton(int id) {
  bool done = nvbrowser::ClickToolButton(toolbar(), id);
  nvbrowser::PumpWindowMessages();
  return done;
}

int BrowserWindow::FindButton(const std::string& name) const {
  HWND bar = toolbar();
  mfc::ToolBarCtrl* control = nvbrowser::FindToolBar(bar);
  if (control == nullptr || name.empty()) return 0;
  for (const mfc::ToolButton& b : control->buttons) {
    // A button matches by its number, its tooltip or its text, and the first match in toolbar
    // order wins. Asking for the tooltip sends the toolbar a message, so its handler runs here.
    if (std::to_string(b.id) == name || SameText(nvbrowser::ToolTipOf(bar, b.id), name) ||
        SameText(nvbrowser::ButtonText(bar, b.id), name)) {
      return b.id;
    }
  }
  return 0;
}

// Follows the texts down through the submenus, one level for each. The result points into menu and
// is valid only as long as that is; an empty path gives null.
const nvbrowser::MenuItem* FindMenuItem(const std::vector<nvbrowser::MenuItem>& menu,
                                        const std::vector<std::string>& path) {
  const std::vector<nvbrowser::MenuItem>* items = &menu;
  const nvbrowser::MenuItem* found = nullptr;
  for (const std::string& text : path) {
    if (items == nullptr) return nullptr;
    auto it = std::find_if(items->begin(), items->end(), [&](const nvbrowser::MenuItem& m) {
      return (m.flags & MF_SEPARATOR) == 0 && SameText(m.text, text);
    });
    if (it == items->end()) return nullptr;
    found = &*it;
    // After a plain item there is no list to go on with, so a longer path fails at its next text.
    items = (it->flags & MF_POPUP) != 0 ? &it->popup : nullptr;
  }
  return found;
}

bool BrowserWindow::PickMenuItem(int button, const std::vector<std::string>& path) {
  bool found = false;
  // The hook plays the person while the menu is open: it records the menu and answers with the
  // chosen id, or 0 for no choice. It refers to locals of this call, so it must be taken out again
  // before the function returns.
  nvbrowser::SetMenuHook([&](const std::vector<nvbrowser::MenuItem>& menu, int x, int y, UINT flags) -> UINT {
    lastMenu_ = ShownMenu{menu, x, y, flags};
    const nvbrowser::MenuItem* item = FindMenuItem(menu, path);
    // An item that opens a submenu or is greyed cannot be chosen, though the path may name it.
    if (item == nullptr || (item->flags & (MF_POPUP | MF_GRAYED)) != 0) return 0;
    found = true;
    return static_cast<UINT>(item->id);
  });
  bool shown = nvbrowser::ClickToolButtonArrow(toolbar(), button);
  nvbrowser::SetMenuHook(nullptr);
  nvbrowser::PumpWindowMessages();
  return shown && found;
}

// Gives one entry for each button, such as "5:enabled 6:hidden". Hidden wins over enabled and
// disabled, and an invisible toolbar puts its remark in front.
std::string BrowserWindow::ToolbarState() const {
  mfc::ToolBarCtrl* bar = nvbrowser::FindToolBar(toolbar());
  if (bar == nullptr) return "<no toolbar>";
  std::string state = bar->visible ? "" : "(hidden toolbar) ";
  for (const mfc::ToolButton& b : bar->buttons) {
    if (!state.empty() && state.back() != ' ') state += ' ';
    state += std::to_string(b.id) + (b.hidden ? ":hidden" : b.enabled ? ":enabled" : ":disabled");
  }
  return state;
}

PageResult BrowserWindow::ShowPage(const std::string& url, const std::string& mimeType, const std::string& bytes,
                                   const LoadOptions& options) {
  std::wstring type = Widen(mimeType);
  CLSID clsid{};
  IClassFactory* factory = nvbrowser::FindMimeFilter(type.c_str(), &clsid);
  IInternetProtocol* filter = nullptr;
  if (factory != nullptr) {
    // A failed creation leaves filter null, and the page is then shown unfiltered below.
    factory->CreateInstance(nullptr, IID_IInternetProtocol, reinterpret_cast<void**>(&filter));
    factory->Release();
  }
  if (filter == nullptr) {
    PageResult page;
    page.shown = bytes;
    page.last = S_FALSE;
    return page;
  }

  auto* download = ComObject<Download>::Create();
  download->bytes = bytes;
  auto* sink = ComObject<BrowserSink>::Create();
  sink->filter = filter;
  // A read size of 0 would never move the filter forward.
  sink->readSize = std::max<ULONG>(options.readSize, 1);
  sink->readsPerReport = options.readsPerReport;
  sink->afterRead = options.afterRead;
  sink->page.filtered = true;
  auto* bind = ComObject<BindInfo>::Create(url);
  // In filter mode Start gets this structure through its last argument: the filter reads from
  // download and reports to sink.
  PROTOCOLFILTERDATA data{sizeof(PROTOCOLFILTERDATA), sink, download, nullptr, 0};
  HRESULT hr = filter->Start(type.c_str(), sink, bind, PI_FILTER_MODE, reinterpret_cast<std::uintptr_t>(&data));
  // The download reports to the filter, its sink.
  IInternetProtocolSink* filterSink = nullptr;
  if (SUCCEEDED(hr)) hr = filter->QueryInterface(IID_IInternetProtocolSink, reinterpret_cast<void**>(&filterSink));
  if (SUCCEEDED(hr)) {
    std::size_t total = bytes.size();
    // With 10000 bytes, failAfter at 6000 and chunks of 4096, arrived goes to 4096 and then 6000;
    // the download then ends with kDownloadFailure and no last-data report.
    std::size_t limit = std::min(total, options.failAfter);
    DWORD flags = BSCF_FIRSTDATANOTIFICATION;
    for (std::size_t i = 0; download->arrived < limit; ++i) {
      // The chunk sizes are used in turn, over and over; none given means the whole page at once.
      // The minimum of 1 below keeps a size of 0 from stalling the loop.
      std::size_t chunk = options.chunks.empty() ? total : options.chunks[i % options.chunks.size()];
      download->arrived = std::min(limit, download->arrived + std::max<std::size_t>(chunk, 1));
      if (options.readBeforeReport) sink->ReadAvailable();
      filterSink->ReportData(flags, static_cast<ULONG>(download->arrived), static_cast<ULONG>(total));
      flags = BSCF_INTERMEDIATEDATANOTIFICATION;
    }
    // Set before the last report: once the bytes are used up, a filter that reads during it must
    // get S_FALSE, not E_PENDING, to know that the page is complete.
    download->ended = true;
    download->result = limit < total ? kDownloadFailure : S_OK;
    // An empty page skips the loop above and still gets this report.
    if (download->result == S_OK) {
      filterSink->ReportData(BSCF_LASTDATANOTIFICATION | BSCF_DATAFULLYAVAILABLE, static_cast<ULONG>(total),
                         static_cast<ULONG>(total));
    }
    filterSink->ReportResult(download->result, 0, nullptr);
    // The browser reads what is left; a reader kept waiting without end is a hang.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Data may be left unread when readsPerReport limited the reads or the filter held some back
    // until the end.
    while (!sink->done) {
      if (std::chrono::steady_clock::now() > deadline) {
        sink->page.hung = true;
        break;
      }
      sink->ReadAvailable();
    }
    filter->Terminate(0);
    filterSink->Release();
  } else {
    sink->page.last = hr;
  }
  // Copied out before the releases below, which may destroy the sink that holds it.
  PageResult page = sink->page;
  filter->Release();
  bind->Release();
  sink->Release();
  download->Release();
  return page;
}

}  // namespace nvhost

#pragma once
// The stand-in browser: a window that hosts the registered helpers and bands,
// raises navigation events, and shows pages through the MIME filters registered
// in its session, the way the browser streams a download into them.

#include "platform/browser/browser.h"
#include "platform/browser/mfc.h"
#include "platform/browser/urlmon.h"
#include "platform/sync.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace nvhost {

// INET_E_DOWNLOAD_FAILURE: what a broken download reports.
constexpr HRESULT kDownloadFailure = static_cast<HRESULT>(0x800C0008);

struct LoadOptions {
  // The sizes in which the page's bytes arrive, repeated to the end.
  std::vector<std::size_t> chunks{8188};
  // How much the browser asks of the filter at a time.
  ULONG readSize = 4096;
  // The download breaks after this many bytes have arrived.
  std::size_t failAfter = static_cast<std::size_t>(-1);
  // The browser reads as bytes arrive, before the download reports them.
  bool readBeforeReport = false;
  // How often the browser reads when told of data (0: until nothing is left).
  int readsPerReport = 0;
  // Told after each read that showed bytes, with what is shown so far.
  std::function<void(const std::string& shown)> afterRead;
};

// The item a person means by the texts of a path through a menu ("Languages",
// "English -> Portuguese"), matched in any letter case; null when there is none.
const nvbrowser::MenuItem* FindMenuItem(const std::vector<nvbrowser::MenuItem>& menu,
                                        const std::vector<std::string>& path);

// A menu as it was shown, and where.
struct ShownMenu {
  std::vector<nvbrowser::MenuItem> items;
  int x = 0;
  int y = 0;
  UINT flags = 0;
};

struct PageResult {
  std::string shown;        // what the user sees
  HRESULT last = S_OK;      // the filter's last Read answer
  HRESULT result = S_OK;    // what the download reported at its end
  bool filtered = false;    // a MIME filter stood between
  bool hung = false;        // the reader gave up waiting
};

// The bytes and MIME type of a page: a file path, a file:// address, or an
// http:// address on 127.0.0.1 (nothing else is fetched).
HRESULT FetchPage(const std::string& url, std::string& bytes, std::string& mimeType);

class Site;

class BrowserWindow {
 public:
  // On the window's thread, which has joined an apartment.
  BrowserWindow();
  ~BrowserWindow();
  BrowserWindow(const BrowserWindow&) = delete;
  BrowserWindow& operator=(const BrowserWindow&) = delete;

  // Creates the registered helpers and toolbar bands and gives them the site.
  HRESULT Attach();
  // Takes the site from them and releases them.
  void Detach();
  int HelperCount() const { return static_cast<int>(helpers_.size()); }
  int BandCount() const { return static_cast<int>(bands_.size()); }
  HWND window() const { return window_; }

  // Raises BeforeNavigate2 (false when a handler cancels), follows an about:
  // address through its registration, and shows the page.
  bool Navigate(const std::string& url, PageResult* page = nullptr, const LoadOptions& options = {});
  // Raises BeforeNavigate2 with these arguments (fewer than seven for a
  // malformed event); returns Cancel as the handlers left it. `frame`: the
  // navigation is a frame's, not the window's.
  bool RaiseBeforeNavigate(const std::string& url, int argumentCount = 7, bool frame = false);
  // A navigation the page starts itself (a script or a link; in a frame when
  // `frame`); false when a handler cancels it.
  bool NavigateFromPage(const std::string& url, bool frame, PageResult* page = nullptr);
  // The last page shown, as the user sees it.
  const PageResult& lastPage() const { return lastPage_; }

  // A person's use of the toolbar: a click on a button (a drop-down button opens
  // its menu), a pick from a button's menu by the items' texts ("Languages",
  // "English -> Portuguese"), and what the toolbar shows. False when there is no
  // such button or item, or it cannot be used (a greyed item).
  HWND toolbar() const;
  // A button by its id, or by the text or tooltip a person sees (in any letter
  // case); 0 when there is none.
  int FindButton(const std::string& name) const;
  bool ClickButton(int id);
  bool PickMenuItem(int button, const std::vector<std::string>& path);
  // "32768:enabled 32769:disabled ..." for the toolbar's buttons (hidden ones marked).
  std::string ToolbarState() const;
  // The last menu a button showed.
  const ShownMenu& lastMenu() const { return lastMenu_; }
  // Streams `bytes` of type `mimeType` through the filter registered for it.
  PageResult ShowPage(const std::string& url, const std::string& mimeType, const std::string& bytes,
                      const LoadOptions& options = {});

  const std::string& currentUrl() const { return currentUrl_; }
  // What the window was asked to do through IWebBrowser2, one line per call.
  const std::vector<std::string>& calls() const { return calls_; }

 private:
  friend class Site;
  Site* site_ = nullptr;
  HWND window_ = nullptr;
  std::vector<IObjectWithSite*> helpers_;
  std::vector<IObjectWithSite*> bands_;
  std::string currentUrl_;
  std::vector<std::string> calls_;
  PageResult lastPage_;
  ShownMenu lastMenu_;
};

}  // namespace nvhost

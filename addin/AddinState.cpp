// The shared state: set up by the first browser thread that creates a band or a
// helper, torn down when the last of them has gone.

#include "addin/Addin.h"

#include "addin/TranslatorPool.h"
#include "platform/activation.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

SharedState g_State;
// -1 means the server gave no clear answer yet, 0 no newer version, 1 a newer one; a toolbar keeps
// asking while it is -1.
LONG g_HasUpgrade = -1;
std::atomic<LONG> g_TranslationMode{0};
std::atomic<LONG> g_UploaderRegistered{0};
std::vector<WORD> g_LanguagePairs;
std::vector<std::string> g_LanguagePairNames;
std::vector<std::string> g_NoTranslatePrefixes;
std::vector<HWND> g_VisibleToolbars;
std::string g_HelpBaseUrl;

ServerModule& AddinModule() {
  static ServerModule module;
  return module;
}

std::recursive_mutex& AddinLock() {
  static std::recursive_mutex lock;
  return lock;
}

namespace {

std::string ReadText(ISettings* settings, const char* name) {
  char buffer[260] = "";
  DWORD size = sizeof buffer;
  if (FAILED(settings->GetString(name, buffer, &size))) return {};
  buffer[sizeof buffer - 1] = 0;
  return buffer;
}

template <class T>
T ReadBinary(ISettings* settings, const char* name) {
  T value{};
  DWORD size = sizeof value;
  if (FAILED(settings->GetBinary(name, &value, &size))) return T{};
  return value;
}

template <class T>
void ReleaseAndClear(T*& p) {
  if (p != nullptr) p->Release();
  p = nullptr;
}

// Asks the server what it offers: its language pairs and whether a newer version exists.
void AskServer() {
  if (FAILED(CoGetClassObject(CLSID_Nolvex, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory,
                              reinterpret_cast<void**>(&g_State.serverFactory)))) {
    g_State.serverFactory = nullptr;
    return;
  }
  INolvex* nolvex = nullptr;
  if (FAILED(g_State.serverFactory->CreateInstance(nullptr, IID_INolvex, reinterpret_cast<void**>(&nolvex))) ||
      nolvex == nullptr) {
    return;
  }
  nolvex->Open();
  HANDLE iterator = nullptr;
  for (;;) {
    BYTE source = 0;
    BYTE target = 0;
    // The iterator starts as null and is handed back on each call. Any result but S_OK ends the
    // list, and so does a null iterator, whose pair is then dropped.
    if (nolvex->EnumLanguagePairs(&iterator, &source, &target) != S_OK || iterator == nullptr) break;
    // Source in the high byte, target in the low one: 0x09 and 0x0c give 0x090c.
    g_LanguagePairs.push_back(static_cast<WORD>(source << 8 | target));
  }
  char answer[32] = "";
  DWORD size = sizeof answer;
  if (SUCCEEDED(nolvex->GetOption("HasUpgrade", answer, &size))) {
    answer[sizeof answer - 1] = 0;
    // Any other answer leaves -1, so BandToolBar::OnTimer asks again later.
    if (strcasecmp(answer, "yes") == 0) g_HasUpgrade = 1;
    if (strcasecmp(answer, "no") == 0) g_HasUpgrade = 0;
  }
  nolvex->Close();
  nolvex->Release();
}

}  // namespace

void InitSharedState() {
  std::lock_guard<std::recursive_mutex> guard(AddinLock());
  DWORD self = GetCurrentThreadId();
  // A thread is listed once however many bands or helpers it makes, so a single ReleaseThreadState
  // takes it out.
  if (std::find(g_State.threads.begin(), g_State.threads.end(), self) == g_State.threads.end()) {
    g_State.threads.push_back(self);
  }
  // Set up once, whether or not the settings store could be reached.
  if (g_State.initialised) return;
  g_State.initialised = true;

  if (SUCCEEDED(CoCreateInstance(CLSID_Settings, nullptr, CLSCTX_INPROC_SERVER, IID_ISettings,
                                 reinterpret_cast<void**>(&g_State.settings))) &&
      g_State.settings != nullptr) {
    if (FAILED(g_State.settings->QueryInterface(IID_IUserSettings, reinterpret_cast<void**>(&g_State.userSettings)))) {
      g_State.userSettings = nullptr;
    }
    g_State.settings->OpenKey("");
    g_State.dirRoot = ReadText(g_State.settings, "DirRoot");
    g_State.version = ReadText(g_State.settings, "Version");
    g_State.helpSite = ReadText(g_State.settings, "HelpSite");
    g_State.ui = ReadBinary<BYTE>(g_State.settings, "UI");
    if (g_State.userSettings != nullptr) {
      g_State.userSettings->OpenKey(kAddinName);
      g_State.from = ReadBinary<WORD>(g_State.userSettings, "From");
      g_State.to = ReadBinary<WORD>(g_State.userSettings, "To");
    }
  } else {
    g_State.settings = nullptr;
  }

  if (FAILED(CoCreateInstance(CLSID_I18n, nullptr, CLSCTX_INPROC_SERVER, IID_II18n,
                              reinterpret_cast<void**>(&g_State.i18n)))) {
    g_State.i18n = nullptr;
  }

  // Has to come before the sort and the names, which work on the pairs it gathers. The i18n object
  // must exist by then too, as LoadUiText reads it.
  AskServer();

  // Selection sort, ascending.
  for (std::size_t i = 0; i < g_LanguagePairs.size(); ++i) {
    std::size_t least = i;
    for (std::size_t j = i + 1; j < g_LanguagePairs.size(); ++j) {
      if (g_LanguagePairs[j] < g_LanguagePairs[least]) least = j;
    }
    std::swap(g_LanguagePairs[i], g_LanguagePairs[least]);
  }
  // Named only after the sort, so that the two lists share their indexes. The pair 0x090c looks up
  // Language_09 and Language_0c.
  for (WORD pair : g_LanguagePairs) {
    char source[16];
    char target[16];
    std::snprintf(source, sizeof source, "Language_%02x", pair >> 8);
    std::snprintf(target, sizeof target, "Language_%02x", pair & 0xFF);
    g_LanguagePairNames.push_back(LoadUiText(source) + " -> " + LoadUiText(target));
  }

  // A person who never chose a pair, or whose pair is gone, still gets a
  // translation when the installation offers only one.
  if (std::optional<LanguagePair> pair = ChosenPair({g_State.from, g_State.to}, g_LanguagePairs)) {
    // A stored pair 09/0c with only 0x090a installed becomes 09/0a here. Without a choice the
    // stored codes stay as they are, and HasLanguagePair then reports false.
    g_State.from = pair->from;
    g_State.to = pair->to;
  }

  char path[16];
  std::snprintf(path, sizeof path, "/%02x/kwq/", g_State.ui);
  // Trailing slashes go because the path brings its own: with language 9 it is "/09/kwq/".
  std::string site = g_State.helpSite.empty() ? std::string(kHelpSite) : g_State.helpSite;
  while (!site.empty() && site.back() == '/') site.pop_back();
  g_HelpBaseUrl = site + path;

  g_State.pool = TranslatorPool::Create();
}

// Takes the calling thread off the list; the teardown runs only when the list is then empty. For a
// thread that isn't listed nothing changes, so a second call does nothing.
void ReleaseThreadState() {
  std::shared_ptr<TranslatorPool> pool;
  {
    std::lock_guard<std::recursive_mutex> guard(AddinLock());
    auto it = std::find(g_State.threads.begin(), g_State.threads.end(), GetCurrentThreadId());
    if (it == g_State.threads.end()) return;
    g_State.threads.erase(it);
    if (!g_State.threads.empty() || !g_State.initialised) return;

    // The pool stops when the last filter that uses it has given it back.
    pool = std::move(g_State.pool);
    ReleaseAndClear(g_State.serverFactory);
    ReleaseAndClear(g_State.i18n);
    ReleaseAndClear(g_State.settings);
    // The pair is written back while the user settings are still held; a pair that InitSharedState
    // picked reaches the store here.
    if (g_State.userSettings != nullptr) {
      g_State.userSettings->OpenKey(kAddinName);
      g_State.userSettings->SetBinary("From", &g_State.from, sizeof g_State.from);
      g_State.userSettings->SetBinary("To", &g_State.to, sizeof g_State.to);
      ReleaseAndClear(g_State.userSettings);
    }
    // A later setup starts afresh.
    g_LanguagePairs.clear();
    g_LanguagePairNames.clear();
    g_HasUpgrade = -1;
    // Setup runs only while this is false and appends to the lists, so the flag and the lists have
    // to be reset together.
    g_State.initialised = false;
  }
  // Outside the lock: the pool's lock comes first. A filter that still holds
  // the pool keeps it running; the last holder stops it.
  pool.reset();
}

std::optional<LanguagePair> ChosenPair(LanguagePair stored, const std::vector<WORD>& installed) {
  // A pair with either code zero counts as not set. When no installed pair is known, a set pair is
  // returned unchecked.
  bool set = stored.from != 0 && stored.to != 0;
  if (installed.empty()) return set ? std::optional<LanguagePair>(stored) : std::nullopt;
  for (WORD pair : installed) {
    if (set && stored.from == (pair >> 8) && stored.to == (pair & 0xFF)) return stored;
  }
  // An unset pair, or one no longer installed, ends up here; two or more candidates leave the
  // choice to the user.
  if (installed.size() != 1) return std::nullopt;
  return LanguagePair{static_cast<WORD>(installed[0] >> 8), static_cast<WORD>(installed[0] & 0xFF)};
}

bool HasLanguagePair() {
  std::lock_guard<std::recursive_mutex> guard(AddinLock());
  LanguagePair stored{g_State.from, g_State.to};
  // An empty result compares unequal to the stored pair, so no choice and a choice that differs
  // from it both give false.
  return ChosenPair(stored, g_LanguagePairs) == stored;
}

std::shared_ptr<TranslatorPool> CurrentPool() {
  std::lock_guard<std::recursive_mutex> guard(AddinLock());
  return g_State.pool;
}

void BroadcastModeChange() {
  std::vector<HWND> toolbars;
  {
    std::lock_guard<std::recursive_mutex> guard(AddinLock());
    toolbars = g_VisibleToolbars;
  }
  // Posted outside the lock: a toolbar's thread may itself be waiting for it.
  for (HWND toolbar : toolbars) PostMessageA(toolbar, WM_NV_MODECHANGED, 0, 0);
}

std::string LoadUiText(const char* key) {
  II18n* i18n = nullptr;
  {
    std::lock_guard<std::recursive_mutex> guard(AddinLock());
    i18n = g_State.i18n;
    // The extra reference keeps the object alive after the lock is dropped, even if
    // ReleaseThreadState gives back the shared one meanwhile.
    if (i18n != nullptr) i18n->AddRef();
  }
  if (i18n == nullptr) return {};
  char buffer[1024];
  int size = sizeof buffer;
  HRESULT hr = i18n->GetString(key, buffer, &size);
  i18n->Release();
  if (hr == S_OK) {
    buffer[sizeof buffer - 1] = 0;
    return buffer;
  }
  // A missing key is an ordinary case and gives the empty text without a box; a caller such as the
  // About dialog supplies its own fallback.
  if (hr != NV_E_NOTFOUND) ShowErrorBox(hr);
  return {};
}

void ShowErrorBox(HRESULT code) {
  // E_FAIL says nothing by itself, so the thread's last Win32 error takes its place. It is read
  // first, before a later call can replace it.
  if (code == E_FAIL) code = HRESULT_FROM_WIN32(GetLastError());
  char system[512] = "";
  // The text comes from the system and not from LoadUiText, which calls this function when a
  // lookup fails.
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           static_cast<DWORD>(code), 0, system, sizeof system, nullptr);
  char number[32];
  std::snprintf(number, sizeof number, "(0x%x)", static_cast<unsigned>(code));
  std::string text = n > 0 ? std::string(system, n) + "\n" + number : std::string(number);
  MessageBoxA(nullptr, text.c_str(), kAddinName, MB_OK | MB_ICONERROR);
}

void ShowProblemBox(const char* key, HRESULT code, const std::string& what) {
  char number[32];
  // Padded to eight digits, unlike in ShowErrorBox: a code of 5 shows as (0x00000005) here and as
  // (0x5) there.
  std::snprintf(number, sizeof number, "(0x%08X)", static_cast<unsigned>(code));
  std::string text = LoadUiText(key);
  if (!text.empty()) text += "\n";
  if (!what.empty()) text += what + " ";
  text += number;
  MessageBoxA(nullptr, text.c_str(), kAddinName, MB_OK | MB_ICONWARNING);
}

#include "server/Host.h"

#include "include/Factory.h"
#include "include/Http.h"
#include "include/Registry.h"
#include "platform/activation.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/remote.h"
#include "platform/settings.h"
#include "platform/sync.h"
#include "platform/testhooks.h"
#include "server/Nolvex.h"
#include "server/NolvexObject.h"

#include <chrono>
#include <new>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>

#include <pthread.h>
#include <vector>

namespace nvserver {

std::atomic<int> g_hasUpgrade{-1};
CStr g_dirRoot;
CStr g_version;
CStr g_dicUser;
CStr g_versionPage;
DWORD g_lastVersionCheck = 0;
std::atomic<DWORD> g_mainThreadId{0};

namespace {

ServerModule g_serverModule{QuitIfUnused};

constexpr FactoryRow kFactoryRows[] = {{&IID_IUnknown, MakeNolvex}, {&IID_INolvex, MakeNolvex}};

// Ends the version check's pauses when the program stops.
std::mutex g_stopLock;
std::condition_variable g_stopChanged;
bool g_stopRequested = false;

bool PauseUnlessStopping(DWORD ms) {
  std::unique_lock<std::mutex> lock(g_stopLock);
  return !g_stopChanged.wait_for(lock, std::chrono::milliseconds(ms), [] { return g_stopRequested; });
}

void RequestStop() {
  std::lock_guard<std::mutex> guard(g_stopLock);
  g_stopRequested = true;
  g_stopChanged.notify_all();
}

// Blanks and carriage returns out, lower case: the page's text and the installed
// version are compared in the same form.
std::string Normalised(const char* text) {
  std::string out;
  for (const char* p = text; *p != 0; ++p) {
    if (*p == ' ' || *p == '\r') continue;
    out += static_cast<char>(LowerCaseTable[static_cast<unsigned char>(*p)]);
  }
  return out;
}

// The number at the start of a part and where it ends.
unsigned long long LeadingNumber(const std::string& part, std::size_t& end) {
  unsigned long long value = 0;
  end = 0;
  while (end < part.size() && part[end] >= '0' && part[end] <= '9') {
    if (value < 1000000000000ULL) value = value * 10 + static_cast<unsigned>(part[end] - '0');
    ++end;
  }
  return value;
}

std::vector<std::string> Parts(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) return parts;
    start = dot + 1;
  }
}

CStr ReadText(ISettings* settings, const char* name, bool* ok) {
  char buffer[260];
  DWORD size = sizeof buffer;
  *ok = SUCCEEDED(settings->GetString(name, buffer, &size));
  return *ok ? CStr(buffer) : CStr();
}

void ReadSettings() {
  if (FAILED(CoInitialize(nullptr))) return;
  ISettings* settings = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_Settings, nullptr, CLSCTX_INPROC_SERVER, IID_ISettings,
                                 reinterpret_cast<void**>(&settings))) &&
      settings != nullptr) {
    bool ok = false;
    if (SUCCEEDED(settings->OpenKey(""))) {
      CStr text = ReadText(settings, "DirRoot", &ok);
      if (ok) g_dirRoot = text;
      text = ReadText(settings, "Version", &ok);
      if (ok) g_version = text;
    }
    if (SUCCEEDED(settings->OpenKey("Nolvex"))) {
      CStr text = ReadText(settings, "DicUser", &ok);
      if (ok) g_dicUser = text;
      text = ReadText(settings, "VersionPage", &ok);
      if (ok && !text.IsEmpty()) g_versionPage = text;
    }
    IUserSettings* user = nullptr;
    if (SUCCEEDED(settings->QueryInterface(IID_IUserSettings, reinterpret_cast<void**>(&user))) &&
        user != nullptr) {
      DWORD value = 0;
      DWORD size = sizeof value;
      if (SUCCEEDED(user->OpenKey("")) && SUCCEEDED(user->GetBinary("LastVersionCheck", &value, &size)) &&
          size == sizeof value) {
        g_lastVersionCheck = value;
      }
      user->Release();
    }
    settings->Release();
  }
  CoUninitialize();
}

void StoreLastVersionCheck(DWORD when) {
  if (FAILED(CoInitialize(nullptr))) return;
  IUserSettings* user = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_Settings, nullptr, CLSCTX_INPROC_SERVER, IID_IUserSettings,
                                 reinterpret_cast<void**>(&user))) &&
      user != nullptr) {
    if (SUCCEEDED(user->OpenKey(""))) user->SetBinary("LastVersionCheck", &when, sizeof when);
    user->Release();
  }
  CoUninitialize();
}

void OnlineCheckThread() {
  // Named for what it does, and renamed once a fetch has failed, so what a
  // server is waiting for can be seen from outside.
  pthread_setname_np(pthread_self(), "nv-versioncheck");
  try {
    SVersionCheck env;
    env.fetch = [](const char* url) { return FetchUrlText(url); };
    env.pause = [](DWORD ms) {
      pthread_setname_np(pthread_self(), "nv-check-retry");
      return PauseUnlessStopping(ms);
    };
    env.now = [] { return static_cast<DWORD>(std::time(nullptr)); };
    env.store = StoreLastVersionCheck;
    std::string installed = g_version.Text();
    std::string url = g_versionPage.IsEmpty() ? kDefaultVersionPage : g_versionPage.Text();
    RunVersionCheck(env, g_lastVersionCheck, installed.c_str(), url.c_str());
  } catch (...) {
    // The check only sets a flag; the server goes on without it.
  }
}

// Splits at every '-' and '/'; blanks stay part of a piece.
std::vector<std::string> CommandPieces(const char* commandLine) {
  std::vector<std::string> pieces;
  std::string piece;
  for (const char* p = commandLine; *p != 0; ++p) {
    if (*p == '-' || *p == '/') {
      pieces.push_back(piece);
      piece.clear();
    } else {
      piece += *p;
    }
  }
  pieces.push_back(piece);
  return pieces;
}

// How often the main thread looks for a server nobody uses; the stop rule then
// runs after two such looks in a row.
UINT IdleCheckPeriod() { return static_cast<UINT>(nvhooks::Read(nvhooks::kServerIdleMs)); }

bool Unused() { return g_serverModule.LockCount() <= 0 && g_serverModule.ObjectCount() == 0; }

// The stop rule runs only when an object or a lock goes, so a server that is
// never used would run for ever: one started for a client that died first, or
// one a client started again while the first was still coming up, which takes
// the instance lock only after the first has served and quit. The message loop
// therefore also stops a server that stays unused for a whole check period.
void RunMessageLoop() {
  const std::uintptr_t timer = SetTimer(nullptr, 0, IdleCheckPeriod(), nullptr);
  int unusedChecks = 0;
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0)) {
    if (msg.message != WM_TIMER || msg.wParam != timer) continue;
    unusedChecks = Unused() ? unusedChecks + 1 : 0;
    if (unusedChecks >= 2) QuitIfUnused();
  }
  KillTimer(nullptr, timer);
}

}  // namespace

ServerModule& Module() { return g_serverModule; }

IClassFactory* NewClassFactory() { return NewModuleFactory(g_serverModule, kFactoryRows); }

void QuitIfUnused() {
  auto gate = nvremote::LockServerGate();
  if (Unused()) {
    DWORD main = g_mainThreadId.load();
    if (main != 0) {
      nvremote::SetServerStopping();
      PostThreadMessageA(main, WM_QUIT, 0, 0);
    }
  }
}

void RemoveUploaderAutostart() {
  char name[REG_MAX_KEY_NAME + 1];
  for (DWORD index = 0;; ++index) {
    DWORD length = sizeof name;
    if (RegEnumKeyExA(HKEY_USERS, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY key = nullptr;
    std::string path = std::string(name) + "\\" + kRunKey;
    if (RegOpenKeyExA(HKEY_USERS, path.c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) continue;
    RegDeleteValueA(key, kRunValue);
    RegCloseKey(key);
  }
}

int CompareVersions(const char* a, const char* b) {
  std::vector<std::string> pa = Parts(Normalised(a));
  std::vector<std::string> pb = Parts(Normalised(b));
  std::size_t n = pa.size() > pb.size() ? pa.size() : pb.size();
  for (std::size_t i = 0; i < n; ++i) {
    std::string x = i < pa.size() ? pa[i] : "0";
    std::string y = i < pb.size() ? pb[i] : "0";
    std::size_t ex = 0, ey = 0;
    unsigned long long nx = LeadingNumber(x, ex);
    unsigned long long ny = LeadingNumber(y, ey);
    if (nx != ny) return nx > ny ? 1 : -1;
    // Whatever follows the number ("2.1beta") in byte order.
    int c = x.compare(ex, std::string::npos, y, ey, std::string::npos);
    if (c != 0) return c > 0 ? 1 : -1;
  }
  return 0;
}

int UpgradeFromPage(const char* body, const char* installed) {
  std::string text = Normalised(body);
  std::size_t at = text.find("version=");
  if (at == std::string::npos) return -1;
  at += 8;
  std::size_t end = text.find('\n', at);
  std::string offered = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
  if (offered.empty()) return 0;
  return CompareVersions(offered.c_str(), installed) > 0 ? 1 : 0;
}

bool VersionCheckDue(DWORD now, DWORD last) { return (now - last) / 86400u >= 8; }

DWORD NextRetryPause(DWORD pause) {
  constexpr DWORD kHour = 3600000;
  return pause >= kHour / 2 ? kHour : pause * 2;
}

bool RunVersionCheck(const SVersionCheck& env, DWORD lastCheck, const char* installed, const char* url) {
  DWORD now = env.now();
  if (!VersionCheckDue(now, lastCheck)) return false;
  DWORD pause = 1000;
  char* body = nullptr;
  while ((body = env.fetch(url)) == nullptr) {
    if (!env.pause(pause)) return false;
    pause = NextRetryPause(pause);
  }
  int state = -1;
  try {
    state = UpgradeFromPage(body, installed);
  } catch (...) {
  }
  std::free(body);
  if (state >= 0) g_hasUpgrade = state;
  env.store(now);
  return true;
}

int NolvexMain(const char* commandLine) {
  // The queue exists before any object can go, so the stop rule's WM_QUIT is
  // never posted to a thread without one.
  MSG peek;
  PeekMessageA(&peek, nullptr, 0, 0, PM_NOREMOVE);
  g_mainThreadId = GetCurrentThreadId();
  bool switched = false;
  for (const std::string& piece : CommandPieces(commandLine != nullptr ? commandLine : "")) {
    if (CStr(piece.c_str()).CompareNoCase("UnregServer") == 0) {
      UnregisterComServer(1, &CLSID_Nolvex, "Zarvek.Nolvex.Nolvex", "Zarvek.Nolvex.Nolvex.2");
      RemoveUploaderAutostart();
      switched = true;
    } else if (CStr(piece.c_str()).CompareNoCase("RegServer") == 0) {
      RegisterComServer(nullptr, 1, &CLSID_Nolvex, &LIBID_Nolvex, "Nolvex.tlb", "Zarvek, Nolvex, Nolvex",
                        "Zarvek.Nolvex.Nolvex", "Zarvek.Nolvex.Nolvex.2", nullptr);
      switched = true;
    }
  }
  if (switched) return 0;

  HANDLE mutex = CreateMutexA(nullptr, TRUE, "Nolvex.exe");
  if (mutex == nullptr) return 0;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return 0;
  }
  ReadSettings();
  std::thread check;
  try {
    check = std::thread(OnlineCheckThread);
  } catch (...) {
  }
  if (SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
    // The lock of the unknown-word logs is the engine's own, made with it.
    IClassFactory* factory = NewClassFactory();
    DWORD cookie = 0;
    if (factory != nullptr) {
      if (SUCCEEDED(CoRegisterClassObject(CLSID_Nolvex, factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                          &cookie))) {
        RunMessageLoop();
        // Waits for calls still in flight before the objects' code goes away.
        CoRevokeClassObject(cookie);
      }
      factory->Release();
    }
    CoUninitialize();
  }
  CloseHandle(mutex);
  RequestStop();
  if (check.joinable()) check.join();
  return 0;
}

}  // namespace nvserver

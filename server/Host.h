#pragma once
// What the server process shares between its host and its translation objects.

#include "include/Str.h"
#include "platform/com.h"
#include "platform/types.h"

#include <atomic>
#include <functional>

namespace nvserver {

// -1 unknown, 0 no newer version, 1 a newer version is available.
extern std::atomic<int> g_hasUpgrade;
// Read from the settings store at start.
extern CStr g_dirRoot;
extern CStr g_version;
extern CStr g_dicUser;
extern CStr g_versionPage;
extern DWORD g_lastVersionCheck;
// The thread that runs the message loop (0 in a process without one).
extern std::atomic<DWORD> g_mainThreadId;

// The Run value that starts the uploader at logon.
inline constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char* kRunValue = "NolvexU.exe";
inline constexpr const char* kUploaderProgram = "NolvexU";
// The maker's version page, used when the settings name no other.
inline constexpr const char* kDefaultVersionPage = "http://www.zarvek.example/nolvex/version.txt";

// The server's live objects (the translation objects) and locks; the stop rule
// runs when a lock moves and when the last object has gone.
ServerModule& Module();
// The server's class factory with one reference, null when memory ran out: a
// translation object for IUnknown and INolvex.
IClassFactory* NewClassFactory();
// Posts WM_QUIT to the main thread when no object and no server lock remain.
// The decision is taken under the same lock as object creation.
void QuitIfUnused();
void RemoveUploaderAutostart();

// Versions compared by their numeric parts ("2.10" > "2.9"; "2.1" = "2.1.0").
int CompareVersions(const char* a, const char* b);
// HasUpgrade from a version page's body against the installed version: -1 when
// the page carries no "version=".
int UpgradeFromPage(const char* body, const char* installed);
// The check is due when at least 8 whole days passed since `last`.
bool VersionCheckDue(DWORD now, DWORD last);

// The background version check, with its outside world replaceable for tests.
struct SVersionCheck {
  std::function<char*(const char* url)> fetch;  // malloc'd body or null
  // Waits up to `ms`; false when the program is stopping.
  std::function<bool(DWORD ms)> pause;
  std::function<DWORD()> now;
  std::function<void(DWORD when)> store;
};
// Runs the check; the result goes to g_hasUpgrade. Returns false when it was not
// due or was stopped before an answer came.
bool RunVersionCheck(const SVersionCheck& env, DWORD lastCheck, const char* installed, const char* url);
// Pauses between fetches while no answer comes: from 1 s doubling up to an hour.
DWORD NextRetryPause(DWORD pause);

// The program: command line as the platform passes it (without the program name).
int NolvexMain(const char* commandLine);

}  // namespace nvserver

/*
 * Holds the service's one server module and the system and user dictionary folders, shared by the
 * whole process. The getters and the setter take the same lock, and ReadOnce must be called with
 * it held. The setter marks the folders as read, so a later getter does not replace its values
 * from the settings store.
 */
#include "dictionary/DicModule.h"

#include <mutex>

#include "platform/activation.h"
#include "platform/settings.h"

namespace nvdic {

namespace {

ServerModule g_serverModule;

struct Folders {
  std::mutex lock;
  bool read = false;
  CStr system;
  CStr user;
};

Folders& TheFolders() {
  static Folders folders;
  return folders;
}

// An empty folder stays empty: adding "/" would turn it into the root.
CStr AsFolder(CStr folder) {
  if (!folder.IsEmpty() && folder[folder.Length() - 1] != '/') folder += "/";
  return folder;
}

// One text of the settings store's installation view, read into a 260-byte buffer.
bool ReadSettingText(ISettings* settings, const char* name, CStr* out) {
  char buffer[MAX_PATH] = {};
  DWORD size = sizeof(buffer);
  if (FAILED(settings->GetString(name, buffer, &size))) return false;
  buffer[sizeof(buffer) - 1] = 0;
  *out = buffer;
  return true;
}

// A store that cannot be created, or a missing value, leaves the folders empty.
void ReadOnce(Folders& f) {
  if (f.read) return;
  // Marked before the attempt, so a failed read is not repeated.
  f.read = true;
  ISettings* settings = nullptr;
  if (FAILED(CoCreateInstance(CLSID_Settings, nullptr, CLSCTX_INPROC_SERVER, IID_ISettings,
                              reinterpret_cast<void**>(&settings))) ||
      settings == nullptr)
    return;
  settings->OpenKey("Nolvex");
  CStr system, user;
  if (ReadSettingText(settings, "DicSystem", &system)) {
    f.system = AsFolder(system);
    // Reached only when a system folder was read; without one the user folder stays empty too.
    if (ReadSettingText(settings, "DicUser", &user)) f.user = AsFolder(user);
  }
  settings->Release();
}

}  // namespace

ServerModule& Module() { return g_serverModule; }

CStr DicSystemFolder() {
  Folders& f = TheFolders();
  std::lock_guard lock(f.lock);
  ReadOnce(f);
  return CStr(f.system.Text());
}

CStr DicUserFolder() {
  Folders& f = TheFolders();
  std::lock_guard lock(f.lock);
  ReadOnce(f);
  return CStr(f.user.Text());
}

void SetDicFolders(const CStr& system, const CStr& user) {
  Folders& f = TheFolders();
  std::lock_guard lock(f.lock);
  f.read = true;
  f.system = AsFolder(CStr(system.Text()));
  f.user = AsFolder(CStr(user.Text()));
}

}  // namespace nvdic

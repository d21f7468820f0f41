// The settings store server: one object, two views over the stand-in registry.

#include "platform/activation.h"
#include "platform/registry.h"
#include "platform/settings.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include <dlfcn.h>

namespace {

// The class factory and the objects count themselves here, and DllCanUnloadNow answers from the
// same counts.
ServerModule g_serverModule;

// Carries a registry error into an HRESULT: ERROR_MORE_DATA, 234, becomes 0x800700EA.
HRESULT FromWin32(LONG error) {
  return error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(error));
}

// Splits values into texts and bytes: GetString accepts just these two types, while GetBinary and
// GetDWord refuse them.
bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

class SettingsStore;

// One hive seen through the settings slots. Each view keeps its own section, so OpenKey on one
// leaves the other where it was; lifetime and QueryInterface belong to the owner.
class SettingsView final : public IUserSettings {
 public:
  SettingsView(SettingsStore* owner, HKEY hive) : owner_(owner), hive_(hive) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // Only remembers the section. No key is opened here, so a section that does not exist still
  // gives S_OK and the error comes from the next read. Null means the root.
  HRESULT OpenKey(const char* path) override try {
    std::string section = path != nullptr ? path : "";
    std::size_t first = section.find_first_not_of('\\');
    std::size_t last = section.find_last_not_of('\\');
    // Outer backslashes go, because KeyPath adds its own separator: "\A\B\" has first 1 and last 3
    // and leaves "A\B". An empty path or one of backslashes alone gives the root.
    section = first == std::string::npos ? std::string() : section.substr(first, last - first + 1);
    std::lock_guard<std::mutex> guard(mutex_);
    section_ = std::move(section);
    return S_OK;
  } catch (...) {
    // Building strings and vectors can throw, and an exception must not cross a COM interface; the
    // other slots do the same.
    return E_OUTOFMEMORY;
  }

  HRESULT GetBinary(const char* name, void* buffer, DWORD* size) override try {
    if (size == nullptr) return E_POINTER;
    DWORD type = 0;
    std::vector<BYTE> data;
    if (LONG error = Read(name, &type, &data); error != ERROR_SUCCESS) return FromWin32(error);
    if (IsText(type)) return FromWin32(ERROR_INVALID_DATA);
    auto stored = static_cast<DWORD>(data.size());
    // A value wider than asked is not cut: with *size 2 and 4 bytes stored, the caller gets
    // ERROR_MORE_DATA, *size 4 and an untouched buffer.
    if (stored > *size) {
      *size = stored;
      return FromWin32(ERROR_MORE_DATA);
    }
    if (buffer == nullptr && *size != 0) return E_POINTER;
    // A shorter value reads as a number of the asked width.
    if (*size != 0) std::memset(buffer, 0, *size);
    // An empty vector may have a null data(), which memcpy must not be given even for 0 bytes. One
    // stored byte 0x16 read with width 4 gives 16 00 00 00 and *size 1.
    if (stored != 0) std::memcpy(buffer, data.data(), stored);
    *size = stored;
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }

  HRESULT GetDWord(const char* name, DWORD* value) override try {
    if (value == nullptr) return E_POINTER;
    DWORD type = 0;
    std::vector<BYTE> data;
    if (LONG error = Read(name, &type, &data); error != ERROR_SUCCESS) return FromWin32(error);
    // The type need not be REG_DWORD: a binary value of up to 4 bytes also reads as a number.
    if (IsText(type) || data.size() > 4) return FromWin32(ERROR_INVALID_DATA);
    DWORD v = 0;
    // Lowest byte first, as SetDWord stores it: bytes 34 12 give 0x1234, and an empty value gives
    // 0.
    for (std::size_t i = 0; i < data.size(); ++i) v |= static_cast<DWORD>(data[i]) << (8 * i);
    *value = v;
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }

  // Keeps its place in the vtable; without it GetString and the slots after it would move.
  HRESULT Unused() override { return E_NOTIMPL; }

  HRESULT GetString(const char* name, char* buffer, DWORD* size) override try {
    if (size == nullptr) return E_POINTER;
    DWORD type = 0;
    std::vector<BYTE> data;
    if (LONG error = Read(name, &type, &data); error != ERROR_SUCCESS) return FromWin32(error);
    if (!IsText(type)) return FromWin32(ERROR_INVALID_DATA);
    // The text ends at its first 0 byte or at the end of the data, so "abc" needs 4 bytes whether
    // it was stored with or without its 0.
    std::size_t length = 0;
    while (length < data.size() && data[length] != 0) ++length;
    auto needed = static_cast<DWORD>(length + 1);
    if (*size < needed) {
      *size = needed;
      return FromWin32(ERROR_MORE_DATA);
    }
    // Checked after the size, since a probe passes a null buffer with size 0 and has already been
    // answered above.
    if (buffer == nullptr) return E_POINTER;
    if (length != 0) std::memcpy(buffer, data.data(), length);
    buffer[length] = 0;
    *size = needed;
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }

  HRESULT SetBinary(const char* name, const void* data, DWORD size) override try {
    if (data == nullptr && size != 0) return E_POINTER;
    return FromWin32(Write(name, REG_BINARY, static_cast<const BYTE*>(data), size));
  } catch (...) {
    return E_OUTOFMEMORY;
  }

  HRESULT SetDWord(const char* name, DWORD value) override try {
    // Spelled out byte by byte, so the stored order does not depend on the machine: 0x12345678
    // becomes 78 56 34 12.
    BYTE bytes[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
                     static_cast<BYTE>(value >> 24)};
    return FromWin32(Write(name, REG_DWORD, bytes, 4));
  } catch (...) {
    return E_OUTOFMEMORY;
  }

 private:
  // Returns a copy made under the lock, so the registry calls run without it and a concurrent
  // OpenKey cannot change the path halfway.
  std::string KeyPath() {
    std::lock_guard<std::mutex> guard(mutex_);
    std::string path = nvplatform::kSettingsKey;
    if (!section_.empty()) path += "\\" + section_;
    return path;
  }

  // Asks for the size, then reads into a buffer of that size. It starts over only when the value
  // has grown in between, at most four times, and then returns ERROR_MORE_DATA.
  LONG Read(const char* name, DWORD* type, std::vector<BYTE>* data) {
    HKEY key = nullptr;
    LONG error = RegOpenKeyExA(hive_, KeyPath().c_str(), 0, KEY_QUERY_VALUE, &key);
    if (error != ERROR_SUCCESS) return error;
    // Another process may change the value between the probe and the read.
    for (int attempt = 0; attempt < 4; ++attempt) {
      DWORD size = 0;
      error = RegQueryValueExA(key, name, nullptr, type, nullptr, &size);
      if (error != ERROR_SUCCESS) break;
      data->resize(size);
      error = RegQueryValueExA(key, name, nullptr, type, data->data(), &size);
      // The value may also have become shorter since the probe.
      if (error == ERROR_SUCCESS) data->resize(size);
      if (error != ERROR_MORE_DATA) break;
    }
    RegCloseKey(key);
    return error;
  }

  // RegCreateKeyExA opens the key or creates it, so the first write to a section makes that
  // section.
  LONG Write(const char* name, DWORD type, const BYTE* data, DWORD size) {
    HKEY key = nullptr;
    LONG error = RegCreateKeyExA(hive_, KeyPath().c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                                 nullptr, &key, nullptr);
    if (error != ERROR_SUCCESS) return error;
    error = RegSetValueExA(key, name, 0, type, data, size);
    RegCloseKey(key);
    return error;
  }

  // Not counted: the views are members of the owner, and a reference from them would keep it alive
  // for good.
  SettingsStore* owner_;
  HKEY hive_;
  std::mutex mutex_;
  // Guarded by mutex_; owner_ and hive_ are set once and need no lock.
  std::string section_;
};

// The object behind both views; the first view also answers IUnknown.
class SettingsStore : public IUnknown {
 public:
  SettingsStore() = default;
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  static ServerModule& TheModule() { return g_serverModule; }
  static std::span<const InterfaceEntry> Interfaces() {
    static constexpr InterfaceEntry table[] = {
        Entry<SettingsStore, ISettings, &SettingsStore::installation_>(IID_ISettings),
        Entry<SettingsStore, IUserSettings, &SettingsStore::user_>(IID_IUserSettings)};
    return table;
  }

 protected:
  ~SettingsStore() = default;

 private:
  // The views only store `this` while the object is still being built; they must not call through
  // it in their constructor.
  SettingsView installation_{this, HKEY_LOCAL_MACHINE};
  SettingsView user_{this, HKEY_CURRENT_USER};
};

// Both views share the owner's one reference count and interface table, so a client can go from
// either view to the other and release through either.
HRESULT SettingsView::QueryInterface(REFIID riid, void** ppv) { return owner_->QueryInterface(riid, ppv); }
ULONG SettingsView::AddRef() { return owner_->AddRef(); }
ULONG SettingsView::Release() { return owner_->Release(); }

HRESULT CreateStore(REFIID riid, void** ppv) { return ComObject<SettingsStore>::CreateInstance(riid, ppv); }

LONG SetText(HKEY key, const char* name, const std::string& text) {
  // The size counts the 0 byte; a null name sets the key's default value.
  return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>(text.size() + 1));
}

std::string ClassKey() { return "CLSID\\" + GuidToText(CLSID_Settings); }

}  // namespace

NV_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  // *ppv is cleared before the class is checked, so a refused class leaves null behind.
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (clsid != CLSID_Settings) return CLASS_E_CLASSNOTAVAILABLE;
  return GetClassFactory(riid, ppv, CreateStore, &g_serverModule, true);
}

NV_EXPORT HRESULT DllCanUnloadNow() { return g_serverModule.CanUnloadNow(); }

// Registers the module under the path it was itself loaded from, found through the address of this
// function.
NV_EXPORT HRESULT DllRegisterServer() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&DllRegisterServer), &info) == 0 || info.dli_fname == nullptr) return E_FAIL;
  // The loader's name may be relative to the current folder, so the absolute path is stored.
  // realpath allocates the result, which is freed once copied.
  char* resolved = realpath(info.dli_fname, nullptr);
  if (resolved == nullptr) return HResultFromLastError();
  std::string path = resolved;
  std::free(resolved);

  HKEY key = nullptr;
  LONG error = RegCreateKeyExA(HKEY_CLASSES_ROOT, ClassKey().c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                               KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (error == ERROR_SUCCESS) {
    error = SetText(key, nullptr, "Nolvex settings store");
    HKEY server = nullptr;
    LONG e = RegCreateKeyExA(key, "InprocServer32", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                             &server, nullptr);
    if (e == ERROR_SUCCESS) {
      e = SetText(server, nullptr, path);
      if (e == ERROR_SUCCESS) e = SetText(server, "ThreadingModel", "Both");
      RegCloseKey(server);
    }
    // The first error is the one reported; a failed description does not keep the server key from
    // being written.
    if (error == ERROR_SUCCESS) error = e;
    RegCloseKey(key);
  }
  return error == ERROR_SUCCESS ? S_OK : FromWin32(error);
}

NV_EXPORT HRESULT DllUnregisterServer() {
  // The subkey goes first, because RegDeleteKeyA does not delete a key that still has subkeys. A
  // key that is already gone counts as success, so unregistering twice gives S_OK.
  LONG error = RegDeleteKeyA(HKEY_CLASSES_ROOT, (ClassKey() + "\\InprocServer32").c_str());
  if (error == ERROR_SUCCESS || error == ERROR_FILE_NOT_FOUND) {
    error = RegDeleteKeyA(HKEY_CLASSES_ROOT, ClassKey().c_str());
  }
  return error == ERROR_SUCCESS || error == ERROR_FILE_NOT_FOUND ? S_OK : FromWin32(error);
}

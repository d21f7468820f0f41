/*
 * Writes and removes the HKEY_CLASSES_ROOT entries of a COM server. Registration first obtains the
 * module path and the identifiers as text and gives up before touching the registry if that fails;
 * after that, a key that cannot be written is noted in an Outcome while the rest are still tried.
 * Removal instead stops at the first key tree that cannot be deleted. SetKeyValue and
 * DeleteKeyTree do the registry work for the two.
 */
#include "include/Registry.h"

#include "platform/activation.h"

#include <cstring>
#include <string>

namespace {

constexpr DWORD kModulePathSize = 512;
// A registry key name has at most 255 characters, which leaves room for the 0 byte.
constexpr DWORD kSubkeyNameSize = 256;

// Keeps the first failure and notes each one for the registration command.
class Outcome {
 public:
  void Fail(HRESULT hr, const std::string& what) {
    nvplatform::NoteRegistration(hr, what);
    // Later failures are noted but do not replace the first, which becomes the result of the
    // registration.
    if (SUCCEEDED(result_)) result_ = hr;
  }
  HRESULT result() const { return result_; }

 private:
  HRESULT result_ = S_OK;
};

void Write(Outcome& outcome, const std::string& key, const char* subKey, const char* valueName, const char* value) {
  if (SetKeyValue(key.c_str(), subKey, valueName, value)) return;
  std::string where = "HKEY_CLASSES_ROOT\\" + key + (subKey != nullptr ? std::string("\\") + subKey : "");
  if (valueName != nullptr) where += " value " + std::string(valueName);
  outcome.Fail(HResultFromLastError(), "cannot write " + where);
}

// Error 5, for example, becomes 0x80070005.
HRESULT FromWin32(long error) { return HRESULT_FROM_WIN32(static_cast<DWORD>(error)); }

}  // namespace

HRESULT ClsidToText(const CLSID* clsid, char* buffer, int size) {
  if (clsid == nullptr || buffer == nullptr) return E_POINTER;
  if (size < CLSID_STRING_SIZE) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
  // StringFromGUID2 counts the 0 byte: 38 characters of text give 39.
  return StringFromGUID2(*clsid, buffer, size) == CLSID_STRING_SIZE ? S_OK : E_FAIL;
}

int SetKeyValue(const char* key, const char* subKey, const char* valueName, const char* value) {
  if (key == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string path = key;
  if (subKey != nullptr) path = path + "\\" + subKey;
  HKEY handle = nullptr;
  LONG error = RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                               nullptr, &handle, nullptr);
  // Without a value only the key is made, and that counts as success. RegisterComServer thus
  // leaves an empty ProgID key when it is given no identifier.
  if (error == ERROR_SUCCESS && value != nullptr) {
    error = RegSetValueExA(handle, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                           static_cast<DWORD>(std::strlen(value) + 1));
  }
  if (handle != nullptr) RegCloseKey(handle);
  if (error != ERROR_SUCCESS) {
    // Set after the key is closed, so that closing cannot replace the error.
    SetLastError(static_cast<DWORD>(error));
    return 0;
  }
  return 1;
}

int ClsidHasSubkey(const char* key, const char* subKey) {
  if (key == nullptr || subKey == nullptr) return 0;
  HKEY handle = nullptr;
  std::string path = std::string(key) + "\\" + subKey;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return 0;
  RegCloseKey(handle);
  return 1;
}

// Calls itself for each child first, because RegDeleteKeyA refuses a key that still has subkeys.
long DeleteKeyTree(HKEY root, const char* subKey) {
  HKEY key = nullptr;
  LONG error = RegOpenKeyExA(root, subKey, 0, KEY_ALL_ACCESS, &key);
  if (error != ERROR_SUCCESS) return error;
  char name[kSubkeyNameSize];
  while (true) {
    // The call overwrites `size` with the length of the name found, so it has to be set anew in
    // each round. The index stays 0, since deleting a child moves the next one to the front.
    DWORD size = sizeof name;
    error = RegEnumKeyExA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (error == ERROR_NO_MORE_ITEMS) break;
    // A child that stays would come back first forever: stop at its error.
    if (error == ERROR_SUCCESS) error = DeleteKeyTree(key, name);
    if (error != ERROR_SUCCESS) {
      RegCloseKey(key);
      return error;
    }
  }
  RegCloseKey(key);
  return RegDeleteKeyA(root, subKey);
}

HRESULT RegisterComServer(HINSTANCE module, int localServer, const CLSID* clsid, const GUID* typeLib,
                          const char* typeLibFile, const char* description, const char* versionIndependentProgId,
                          const char* progId, const char* threadingModel) {
  char modulePath[kModulePathSize];
  SetLastError(ERROR_SUCCESS);
  DWORD length = GetModuleFileNameA(module, modulePath, sizeof modulePath);
  // A path that does not fit is cut and reported with the full buffer size, so 511 characters is
  // the longest accepted.
  if (length == 0 || length >= sizeof modulePath) {
    HRESULT hr = HResultFromLastError();
    nvplatform::NoteRegistration(hr, "cannot find the server's own path");
    return hr;
  }
  char classText[CLSID_STRING_SIZE];
  HRESULT hr = ClsidToText(clsid, classText, sizeof classText);
  char libText[CLSID_STRING_SIZE];
  if (SUCCEEDED(hr) && typeLib != nullptr) hr = ClsidToText(typeLib, libText, sizeof libText);
  if (FAILED(hr)) {
    nvplatform::NoteRegistration(hr, "cannot write a class identifier as text");
    return hr;
  }

  Outcome outcome;
  const std::string k = std::string("CLSID\\") + classText;
  Write(outcome, k, nullptr, nullptr, description);
  if (localServer) {
    Write(outcome, k, "LocalServer32", nullptr, modulePath);
  } else {
    Write(outcome, k, "InprocServer32", nullptr, modulePath);
    // Only an in-process server has a threading model; it is a named value beside the path in the
    // same key.
    Write(outcome, k, "InprocServer32", "ThreadingModel", threadingModel);
  }
  Write(outcome, k, "ProgID", nullptr, progId);
  Write(outcome, k, "VersionIndependentProgID", nullptr, versionIndependentProgId);
  if (typeLib != nullptr) {
    Write(outcome, k, "TypeLib", nullptr, libText);
    std::string libPath = modulePath;
    // Keeps the folder with its slash: "/a/b/server" and "x.tlb" give "/a/b/x.tlb". Without a
    // slash, rfind gives npos, adding 1 wraps to 0, and only the file name remains.
    libPath = libPath.substr(0, libPath.rfind('/') + 1) + (typeLibFile != nullptr ? typeLibFile : "");
    HRESULT libResult = RegisterTypeLibFile(*typeLib, libPath.c_str());
    // A library that cannot be had is skipped, as it always was; the command says so.
    if (FAILED(libResult)) nvplatform::NoteRegistration(S_FALSE, "type library " + libPath + " skipped");
  }
  if (versionIndependentProgId != nullptr) {
    Write(outcome, versionIndependentProgId, nullptr, nullptr, description);
    Write(outcome, versionIndependentProgId, "CLSID", nullptr, classText);
    Write(outcome, versionIndependentProgId, "CurVer", nullptr, progId);
  }
  if (progId != nullptr) {
    Write(outcome, progId, nullptr, nullptr, description);
    Write(outcome, progId, "CLSID", nullptr, classText);
  }
  return outcome.result();
}

HRESULT UnregisterComServer(int localServer, const CLSID* clsid, const char* versionIndependentProgId,
                            const char* progId) {
  char classText[CLSID_STRING_SIZE];
  HRESULT hr = ClsidToText(clsid, classText, sizeof classText);
  if (FAILED(hr)) {
    nvplatform::NoteRegistration(hr, "cannot write a class identifier as text");
    return hr;
  }
  const std::string k = std::string("CLSID\\") + classText;
  const char* own = localServer ? "LocalServer32" : "InprocServer32";
  const char* other = localServer ? "InprocServer32" : "LocalServer32";

  std::string trees[3];
  int count = 0;
  // When the class is also registered as the other kind of server, only this kind's subkey goes.
  // The class key and the programmatic identifiers stay, since the other registration still needs
  // them.
  if (ClsidHasSubkey(k.c_str(), other)) {
    trees[count++] = k + "\\" + own;
  } else {
    trees[count++] = k;
    if (versionIndependentProgId != nullptr) trees[count++] = versionIndependentProgId;
    if (progId != nullptr) trees[count++] = progId;
  }
  for (int i = 0; i < count; ++i) {
    long error = DeleteKeyTree(HKEY_CLASSES_ROOT, trees[i].c_str());
    // A missing tree is no failure, so unregistering twice succeeds. After any other error the
    // trees behind it are left untouched.
    if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND) {
      hr = FromWin32(error);
      nvplatform::NoteRegistration(hr, "cannot delete HKEY_CLASSES_ROOT\\" + trees[i]);
      return hr;
    }
  }
  return S_OK;
}

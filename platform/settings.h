#pragma once
// The settings store: installation values (`ISettings`) and the current user's
// values (`IUserSettings`), two views of one object of the in-process server
// nvsettings.so. Both views have the same slots; slot 6 is never called.
// Installation values live under HKEY_LOCAL_MACHINE\Software\Zarvek, the user's
// under HKEY_CURRENT_USER\Software\Zarvek; a section is a subkey of that root.

#include "platform/com.h"

inline constexpr CLSID CLSID_Settings{0x4B7E6198, 0x91C5, 0x4F0A, {0xB3, 0xD2, 0x5E, 0x8C, 0x17, 0xA9, 0xF0, 0x46}};
inline constexpr IID IID_ISettings{0x4B7E6194, 0x91C5, 0x4F0A, {0xB3, 0xD2, 0x5E, 0x8C, 0x17, 0xA9, 0xF0, 0x46}};
inline constexpr IID IID_IUserSettings{0x4B7E6195, 0x91C5, 0x4F0A, {0xB3, 0xD2, 0x5E, 0x8C, 0x17, 0xA9, 0xF0, 0x46}};

class ISettings : public IUnknown {
 public:
  // The section for the calls that follow, from the root ("" is the root).
  virtual HRESULT OpenKey(const char* path) = 0;
  // *size in: the width (1, 2 or 4); out: the bytes stored.
  virtual HRESULT GetBinary(const char* name, void* buffer, DWORD* size) = 0;
  virtual HRESULT GetDWord(const char* name, DWORD* value) = 0;
  virtual HRESULT Unused() = 0;
  // Copies the text with its 0 byte. Too small (or a probe with size 0):
  // 0x800700EA and *size the size needed with the 0 byte.
  virtual HRESULT GetString(const char* name, char* buffer, DWORD* size) = 0;
  // Create or replace the value and its section.
  virtual HRESULT SetBinary(const char* name, const void* data, DWORD size) = 0;
  virtual HRESULT SetDWord(const char* name, DWORD value) = 0;

 protected:
  ~ISettings() = default;
};

class IUserSettings : public ISettings {
 protected:
  ~IUserSettings() = default;
};

namespace nvplatform {
// The key under both hives that holds the settings.
inline constexpr const char* kSettingsKey = "Software\\Zarvek";
}  // namespace nvplatform

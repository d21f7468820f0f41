#pragma once
// The locale service: user-interface texts of the installation by key. Clients
// (the translation server, the browser add-in) create it in process and ask
// II18n::GetString; they need nothing else of the service.

#include "platform/com.h"

// Class "Zarvek.Nolvex.I18n".
inline constexpr CLSID CLSID_I18n{0x4B7E6199, 0x91C5, 0x4F0A, {0xB3, 0xD2, 0x5E, 0x8C, 0x17, 0xA9, 0xF0, 0x46}};
inline constexpr IID IID_II18n{0x4B7E6196, 0x91C5, 0x4F0A, {0xB3, 0xD2, 0x5E, 0x8C, 0x17, 0xA9, 0xF0, 0x46}};
// Type library "I18n.tlb", beside the service.
inline constexpr GUID LIBID_I18n{0x4B7E61A6, 0x91C5, 0x4F0A, {0xB3, 0xD2, 0x5E, 0x8C, 0x17, 0xA9, 0xF0, 0x46}};

class II18n : public IUnknown {
 public:
  // The text for `key` (Windows-1252) and its 0 byte into `buffer`, whose size
  // is *size. *size becomes the text's length + 1 whenever the key is found.
  //   S_OK                 copied;
  //   NV_E_BUFFERTOOSMALL  (0x80040200) *size was smaller; nothing copied;
  //   NV_E_NOTFOUND        (0x80040202) null, empty or unknown key;
  //   E_POINTER            no `size`, or no `buffer` where one is written.
  virtual HRESULT GetString(const char* key, char* buffer, int* size) = 0;

 protected:
  ~II18n() = default;
};

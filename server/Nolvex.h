#pragma once
// The translation server's interface, for the server itself and its clients (the
// browser add-in, the command-line client). A client creates a translation
// object with CoCreateInstance(CLSID_Nolvex, ..., CLSCTX_LOCAL_SERVER,
// IID_INolvex, ...); the calls then cross into the server's process.

#include "platform/com.h"

// "Zarvek.Nolvex.Nolvex" (versioned "Zarvek.Nolvex.Nolvex.2"), a local server.
inline constexpr CLSID CLSID_Nolvex{0x4B7E61A2, 0x91C5, 0x4F0A, {0xB3, 0xD2, 0x5E, 0x8C, 0x17, 0xA9, 0xF0, 0x46}};
inline constexpr IID IID_INolvex{0x4B7E61A1, 0x91C5, 0x4F0A, {0xB3, 0xD2, 0x5E, 0x8C, 0x17, 0xA9, 0xF0, 0x46}};
// Type library "Nolvex.tlb", beside the server.
inline constexpr GUID LIBID_Nolvex{0x4B7E61A5, 0x91C5, 0x4F0A, {0xB3, 0xD2, 0x5E, 0x8C, 0x17, 0xA9, 0xF0, 0x46}};

class INolvex : public IUnknown {
 public:
  virtual HRESULT Open() = 0;
  virtual HRESULT Close() = 0;
  // *iterator null starts; S_FALSE (and *iterator null) after the last pair.
  virtual HRESULT EnumLanguagePairs(HANDLE* iterator, BYTE* source, BYTE* target) = 0;
  virtual HRESULT SetLanguages(WORD source, WORD target) = 0;
  virtual HRESULT SetOption(const char* name, const char* value) = 0;
  // *size in: the buffer's room; out: the answer's length + 1.
  virtual HRESULT GetOption(const char* name, char* buffer, DWORD* size) = 0;
  virtual HRESULT EnumUserDictionaries(HANDLE* iterator, BYTE language1, BYTE language2, char* buffer,
                                       DWORD* size) = 0;
  virtual HRESULT AddUserDictionary(const char* name) = 0;
  virtual HRESULT RemoveUserDictionary(const char* name) = 0;
  virtual HRESULT BeginTranslation() = 0;
  virtual HRESULT EndTranslation() = 0;
  // Length 0 ends the input.
  virtual HRESULT Write(const char* data, DWORD length) = 0;
  // *length in: the room; out: the bytes read. E_PENDING: nothing yet; S_FALSE: no more.
  virtual HRESULT Read(char* buffer, DWORD* length) = 0;
  // `size` counts the terminating 0.
  virtual HRESULT WriteText(const char* text, DWORD size) = 0;
  virtual HRESULT ReadText(char* buffer, DWORD* size, BOOL* more) = 0;

 protected:
  ~INolvex() = default;
};

// Answered by the client's side of a translation object in another process,
// never by the object itself. While the server's input is full and its worker
// waits for the output to be read, Write can take nothing more. By default the
// client's side then reads that output ahead and keeps it for the next Reads,
// so a caller may write a whole page before it reads, holding the translation
// meanwhile. SetReadAhead(FALSE) passes E_PENDING on instead, as the object
// itself answers (nothing of that Write was taken: read, then write again), so
// a caller that reads as it writes holds no more than it reads.
inline constexpr IID IID_INolvexFlow{0xDD2CFF7A, 0x52C4, 0x45E9, {0xBA, 0x23, 0x7F, 0xB6, 0xA5, 0x88, 0xA2, 0x98}};

class INolvexFlow : public IUnknown {
 public:
  virtual HRESULT SetReadAhead(BOOL on) = 0;

 protected:
  ~INolvexFlow() = default;
};

namespace nvnolvex {
// Makes INolvex callable across processes in this process (its proxy and stub).
// Every program that includes this header does so before main.
bool RegisterRemoteNolvex();
inline const bool g_remoteNolvexRegistered = RegisterRemoteNolvex();
}  // namespace nvnolvex

#pragma once
// Interface identifiers, the root interfaces and the task allocator that every
// module of a process shares (texts and lists cross module boundaries in it).

#include "platform/types.h"

#include <cstring>
#include <string>

struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];

  friend bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
  friend bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
};
static_assert(sizeof(GUID) == 16);

using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using REFGUID = const GUID&;

constexpr GUID GUID_NULL{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// The 38-character brace text, upper-case hex: "{4B7E6197-91C5-4F0A-B3D2-5E8C17A9F046}".
constexpr int GUID_TEXT_LENGTH = 38;
std::string GuidToText(REFGUID guid);
// Writes the brace text and its 0 byte; returns the characters written with the 0,
// or 0 when the buffer holds fewer than 39 bytes.
int StringFromGUID2(REFGUID guid, char* buffer, int size);
// Parses the brace text (either case); false on any other shape.
bool GuidFromText(const char* text, GUID* guid);

class IUnknown {
 public:
  virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

class IClassFactory : public IUnknown {
 public:
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;

 protected:
  ~IClassFactory() = default;
};

extern const IID IID_IUnknown;
extern const IID IID_IClassFactory;

extern "C" {
void* CoTaskMemAlloc(std::size_t size);
void* CoTaskMemRealloc(void* block, std::size_t size);
void CoTaskMemFree(void* block);
}

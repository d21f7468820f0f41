/*
 * Converts GUIDs to and from brace text, provides the task allocator's entry points and implements
 * the shared class factory. Parsing reads fixed-width hex groups one after another, each moving a
 * common cursor. Allocations ask a test hook first and then go to the block cache. A factory from
 * GetClassFactory carries a creator function, which makes the objects, and a module pointer, which
 * receives the lock calls.
 */
#include "platform/com.h"

#include "platform/blockcache.h"
#include "platform/testhooks.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

const IID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IClassFactory{0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

std::string GuidToText(REFGUID g) {
  char text[GUID_TEXT_LENGTH + 1];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

int StringFromGUID2(REFGUID guid, char* buffer, int size) {
  // The text always takes 39 bytes with its 0, so a smaller buffer is refused whole instead of
  // being cut.
  if (buffer == nullptr || size < GUID_TEXT_LENGTH + 1) return 0;
  std::string text = GuidToText(guid);
  std::memcpy(buffer, text.c_str(), GUID_TEXT_LENGTH + 1);
  return GUID_TEXT_LENGTH + 1;
}

namespace {
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Moves p and sets *value only when all digits are good. The 0 byte is no hex digit, so a short
// text ends the loop in time. Eight digits just fill the 32 bits.
bool ReadHex(const char*& p, int digits, std::uint32_t* value) {
  std::uint32_t v = 0;
  for (int i = 0; i < digits; ++i) {
    int h = HexValue(p[i]);
    if (h < 0) return false;
    v = v << 4 | static_cast<std::uint32_t>(h);
  }
  p += digits;
  *value = v;
  return true;
}
}  // namespace

bool GuidFromText(const char* text, GUID* guid) {
  if (text == nullptr || guid == nullptr || std::strlen(text) != GUID_TEXT_LENGTH) return false;
  const char* p = text;
  // Parsed into a local copy, so *guid stays untouched when any later group is bad.
  GUID g{};
  std::uint32_t v = 0;
  if (*p++ != '{') return false;
  if (!ReadHex(p, 8, &v) || *p++ != '-') return false;
  g.Data1 = v;
  if (!ReadHex(p, 4, &v) || *p++ != '-') return false;
  g.Data2 = static_cast<WORD>(v);
  if (!ReadHex(p, 4, &v) || *p++ != '-') return false;
  g.Data3 = static_cast<WORD>(v);
  for (int i = 0; i < 8; ++i) {
    // The last eight bytes are written as two, a dash, then six, so the dash is due before byte 2.
    if (i == 2 && *p++ != '-') return false;
    if (!ReadHex(p, 2, &v)) return false;
    g.Data4[i] = static_cast<BYTE>(v);
  }
  if (*p != '}') return false;
  *guid = g;
  return true;
}

extern "C" {
void* CoTaskMemAlloc(std::size_t size) {
  if (nvhooks::ShouldFail(nvhooks::kTaskAllocation)) return nullptr;
  return blockcache::Allocate(size == 0 ? 1 : size);
}

void* CoTaskMemRealloc(void* block, std::size_t size) {
  // A refusal here comes before the block is touched, so the caller still owns the old one. Size 0
  // is passed on as 1, not as a request to free.
  if (nvhooks::ShouldFail(nvhooks::kTaskAllocation)) return nullptr;
  return blockcache::Reallocate(block, size == 0 ? 1 : size);
}

void CoTaskMemFree(void* block) { blockcache::Release(block); }
}

ClassFactory::ClassFactory(Creator create, ServerModule* module, bool holdsLock)
    : create_(std::move(create)), module_(module), holdsLock_(holdsLock) {
  // Paired with the destructor; module must be non-null here and outlive the factory.
  if (holdsLock_) module_->HoldLock();
}

ClassFactory::~ClassFactory() {
  if (holdsLock_) module_->DropLock();
}

std::span<const InterfaceEntry> ClassFactory::Interfaces() {
  static constexpr InterfaceEntry table[] = {Entry<ClassFactory, IClassFactory>(IID_IClassFactory)};
  return table;
}

HRESULT ClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  return create_(riid, ppv);
}

HRESULT ClassFactory::LockServer(BOOL lock) {
  module_->LockServer(lock != FALSE);
  return S_OK;
}

HRESULT GetClassFactory(REFIID riid, void** ppv, Creator create, ServerModule* module, bool holdsLock) {
  return ComObject<ClassFactory>::CreateInstance(riid, ppv, std::move(create), module, holdsLock);
}

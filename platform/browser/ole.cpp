/*
 * Supplies in-process COM helpers: counted strings, variants, a growing memory stream and a table
 * that passes interface pointers between threads. CoMarshalInterface stores an object under a
 * fresh token and writes the token to a stream; CoUnmarshalInterface and CoReleaseMarshalData read
 * it back to find or drop the entry. Both read from the stream's current position, so it must be
 * moved back to the token before each call. Entries hold no reference, so an object must outlive
 * its entry.
 */
#include "platform/browser/ole.h"

#include "platform/activation.h"
#include "platform/testhooks.h"

#include <atomic>
#include <cstring>
#include <cwchar>
#include <map>
#include <mutex>
#include <new>
#include <span>
#include <string>

const IID IID_IDispatch{0x4E560001, 0x42A0, 0x4C11, {0x9D, 0x31, 0x6B, 0x20, 0x57, 0xE4, 0x00, 0x01}};
const IID IID_IConnectionPoint{0x4E560002, 0x42A0, 0x4C11, {0x9D, 0x31, 0x6B, 0x20, 0x57, 0xE4, 0x00, 0x02}};
const IID IID_IConnectionPointContainer{0x4E560003, 0x42A0, 0x4C11, {0x9D, 0x31, 0x6B, 0x20, 0x57, 0xE4, 0x00, 0x03}};
const IID IID_IStream{0x4E560004, 0x42A0, 0x4C11, {0x9D, 0x31, 0x6B, 0x20, 0x57, 0xE4, 0x00, 0x04}};

// --- BSTR: a 32-bit byte count, then the characters and a 0.

BSTR SysAllocStringLen(LPCOLESTR text, UINT length) {
  auto* block = static_cast<std::uint32_t*>(
      CoTaskMemAlloc(sizeof(std::uint64_t) + (static_cast<std::size_t>(length) + 1) * sizeof(OLECHAR)));
  if (block == nullptr) return nullptr;
  // The header takes 8 bytes, with the count in the second 4, right before the text. For length 5
  // the block has 8 + 6 * sizeof(OLECHAR) bytes, while the count is 5 * sizeof(OLECHAR), leaving
  // out the final 0.
  block[1] = static_cast<std::uint32_t>(length * sizeof(OLECHAR));
  BSTR s = reinterpret_cast<BSTR>(block + 2);
  if (text != nullptr) std::wmemcpy(s, text, length);
  s[length] = 0;
  return s;
}

BSTR SysAllocString(LPCOLESTR text) {
  return SysAllocStringLen(text, text == nullptr ? 0 : static_cast<UINT>(std::wcslen(text)));
}

void SysFreeString(BSTR text) {
  // Steps back over the 8-byte header, as the allocator knows the block by its start and not by
  // the text.
  if (text != nullptr) CoTaskMemFree(reinterpret_cast<std::uint32_t*>(text) - 2);
}

void VariantInit(VARIANT* v) {
  std::memset(v, 0, sizeof *v);
  v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v) {
  if (v == nullptr) return E_INVALIDARG;
  if (v->vt == VT_BSTR) SysFreeString(v->bstrVal);
  if ((v->vt == VT_UNKNOWN || v->vt == VT_DISPATCH) && v->punkVal != nullptr) v->punkVal->Release();
  // Back to VT_EMPTY, so clearing the same variant again frees nothing twice.
  VariantInit(v);
  return S_OK;
}

// --- Memory streams and the marshal table.

namespace {

class MemoryStream : public IStream {
 public:
  static std::span<const InterfaceEntry> Interfaces() {
    static constexpr InterfaceEntry table[] = {Entry<MemoryStream, IStream>(IID_IStream)};
    return table;
  }
  HRESULT Read(void* buffer, ULONG size, ULONG* read) override {
    std::lock_guard<std::mutex> guard(lock_);
    // A short read is no error: with 10 bytes held and the position at 8, asking for 4 copies 2,
    // moves to 10 and returns S_FALSE. At or past the end it copies nothing.
    std::size_t n = pos_ < bytes_.size() ? std::min<std::size_t>(size, bytes_.size() - pos_) : 0;
    if (n > 0) std::memcpy(buffer, bytes_.data() + pos_, n);
    pos_ += n;
    if (read != nullptr) *read = static_cast<ULONG>(n);
    return n == size ? S_OK : S_FALSE;
  }
  HRESULT Write(const void* data, ULONG size, ULONG* written) override {
    std::lock_guard<std::mutex> guard(lock_);
    // Grows only when the write passes the end: 4 bytes at position 8 of 10 make it 12. If a seek
    // went past the end, resize fills the gap with zeros.
    if (pos_ + size > bytes_.size()) bytes_.resize(pos_ + size);
    if (size > 0) std::memcpy(bytes_.data() + pos_, data, size);
    pos_ += size;
    if (written != nullptr) *written = size;
    return S_OK;
  }
  HRESULT Seek(std::int64_t move, DWORD origin, std::uint64_t* position) override {
    if (nvhooks::ShouldFail(nvhooks::kStreamSeek)) return STG_E_INVALIDFUNCTION;
    std::lock_guard<std::mutex> guard(lock_);
    // An unknown origin gives -1, which the check below refuses along with targets before the
    // start. A refused seek leaves the position alone.
    std::int64_t base = origin == STREAM_SEEK_SET ? 0
                        : origin == STREAM_SEEK_CUR ? static_cast<std::int64_t>(pos_)
                        : origin == STREAM_SEEK_END ? static_cast<std::int64_t>(bytes_.size())
                                                    : -1;
    if (base < 0 || base + move < 0) return STG_E_INVALIDFUNCTION;
    pos_ = static_cast<std::size_t>(base + move);
    if (position != nullptr) *position = pos_;
    return S_OK;
  }

 private:
  std::mutex lock_;
  std::string bytes_;
  std::size_t pos_ = 0;
};

struct MarshalEntry {
  IUnknown* object;  // no reference held
  IID iid;
};

std::mutex g_tableLock;
std::map<std::uint64_t, MarshalEntry> g_table;
std::uint64_t g_nextToken = 1;

constexpr std::uint32_t kTokenMagic = 0x4E564D53u;

// Reads the 4-byte mark, then the 8-byte token, and moves the stream past both. A short read or
// another mark gives false, which callers report as E_INVALIDARG.
bool ReadToken(IStream* stream, std::uint64_t& token) {
  std::uint32_t magic = 0;
  ULONG n = 0;
  if (stream->Read(&magic, sizeof magic, &n) != S_OK || magic != kTokenMagic) return false;
  return stream->Read(&token, sizeof token, &n) == S_OK;
}

}  // namespace

HRESULT CreateStreamOnHGlobal(void* memory, BOOL, IStream** stream) {
  if (stream == nullptr) return E_POINTER;
  *stream = nullptr;
  // Only a stream that allocates its own memory is supported, so a caller's block is refused.
  if (memory != nullptr) return E_INVALIDARG;
  try {
    *stream = ComObject<MemoryStream>::Create();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CoMarshalInterface(IStream* stream, REFIID riid, IUnknown* object, DWORD, void*, DWORD flags) {
  if (stream == nullptr || object == nullptr) return E_INVALIDARG;
  if (flags != MSHLFLAGS_TABLEWEAK) return E_NOTIMPL;  // nothing here needs the other kinds
  // Checks that the object offers the interface before anything is recorded. The reference gained
  // is given back at once, since a weak table entry must not keep the object alive.
  IUnknown* probe = nullptr;
  HRESULT hr = object->QueryInterface(riid, reinterpret_cast<void**>(&probe));
  if (FAILED(hr)) return hr;
  probe->Release();
  std::uint64_t token = 0;
  {
    std::lock_guard<std::mutex> guard(g_tableLock);
    token = g_nextToken++;
    g_table[token] = MarshalEntry{object, riid};
  }
  ULONG n = 0;
  hr = stream->Write(&kTokenMagic, sizeof kTokenMagic, &n);
  if (SUCCEEDED(hr)) hr = stream->Write(&token, sizeof token, &n);
  if (FAILED(hr)) {
    // Without its token in the stream nobody could look up the entry, so it is taken out again.
    std::lock_guard<std::mutex> guard(g_tableLock);
    g_table.erase(token);
  }
  return hr;
}

HRESULT CoUnmarshalInterface(IStream* stream, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (stream == nullptr) return E_INVALIDARG;
  if (!nvbrowser::ThreadInApartment()) return CO_E_NOTINITIALIZED;
  std::uint64_t token = 0;
  if (!ReadToken(stream, token)) return E_INVALIDARG;
  std::lock_guard<std::mutex> guard(g_tableLock);
  auto it = g_table.find(token);
  if (it == g_table.end()) return CO_E_OBJNOTCONNECTED;
  // Called under the table lock, so CoReleaseMarshalData on another thread cannot drop the entry
  // halfway. The entry stays, and the same token can be unmarshalled again.
  return it->second.object->QueryInterface(riid, ppv);
}

HRESULT CoReleaseMarshalData(IStream* stream) {
  if (stream == nullptr) return E_INVALIDARG;
  std::uint64_t token = 0;
  if (!ReadToken(stream, token)) return E_INVALIDARG;
  std::lock_guard<std::mutex> guard(g_tableLock);
  return g_table.erase(token) == 1 ? S_OK : CO_E_OBJNOTCONNECTED;
}

namespace nvbrowser {

int MarshalTableSize() {
  std::lock_guard<std::mutex> guard(g_tableLock);
  return static_cast<int>(g_table.size());
}

// Joining once more is counted and undone at once; it fails only across kinds.
bool ThreadInApartment() {
  // S_FALSE means the thread had already joined, S_OK that this call was the first and has just
  // been undone, so the answer is false. RPC_E_CHANGED_MODE also means joined, but as the other
  // kind.
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (hr == RPC_E_CHANGED_MODE) return true;
  if (SUCCEEDED(hr)) CoUninitialize();
  return hr == S_FALSE;
}

}  // namespace nvbrowser

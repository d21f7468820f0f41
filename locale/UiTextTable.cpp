/*
 * Loads the locale file into a list of keys and texts and answers lookups from it, relying on the
 * file's sort order. Load reads the file with ReadWhole and hands the bytes to LoadBytes, which
 * checks size and checksum, unscrambles, splits, and stores the list only when complete; GetString
 * then searches the pairs by halving. A load that fails leaves an empty table. Loading takes no
 * lock, so it must be over before other threads call GetString.
 */
#include "locale/LocaleFile.h"

#include "include/Crc32.h"
#include "platform/files.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace nvlocale {

namespace {

// The file's bytes, at most kMaxFileSize + 1 of them (one more tells "too big").
bool ReadWhole(const char* path, std::vector<char>& bytes) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  try {
    DWORD hint = GetFileSize(file, nullptr);
    std::size_t limit = static_cast<std::size_t>(kMaxFileSize) + 1;
    std::size_t size = hint == INVALID_FILE_SIZE ? 4096 : std::min<std::size_t>(hint, limit);
    // At least 1 byte, since doubling an empty buffer would leave it empty and a read of 0 bytes
    // would pass for the end of the file.
    bytes.resize(std::max<std::size_t>(size, 1));
    std::size_t used = 0;
    // Reads to the real end: the file may have changed since its size was taken.
    while (used < limit) {
      if (used == bytes.size()) bytes.resize(std::min(bytes.size() * 2, limit));
      DWORD read = 0;
      if (!ReadFile(file, bytes.data() + used, static_cast<DWORD>(bytes.size() - used), &read, nullptr)) {
        ok = false;
        break;
      }
      if (read == 0) break;
      used += read;
    }
    bytes.resize(used);
  } catch (const std::bad_alloc&) {
    // Caught here so that the handle is still closed.
    ok = false;
  }
  CloseHandle(file);
  return ok;
}

DWORD ReadLittleEndian(const char* p) {
  // Unsigned bytes, or a byte from 0x80 up could widen with its sign and spoil the higher bits.
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<DWORD>(b[0]) | static_cast<DWORD>(b[1]) << 8 | static_cast<DWORD>(b[2]) << 16 |
         static_cast<DWORD>(b[3]) << 24;
}

}  // namespace

int CUiTextTable::Load(const char* path) {
  items_.Clear();
  if (path == nullptr) return 0;
  std::vector<char> bytes;
  if (!ReadWhole(path, bytes)) return 0;
  return LoadBytes(bytes);
}

int CUiTextTable::LoadBytes(std::vector<char>& bytes) {
  items_.Clear();
  if (bytes.size() < static_cast<std::size_t>(kHeaderSize) || bytes.size() > static_cast<std::size_t>(kMaxFileSize))
    return 0;
  const int stored = static_cast<int>(bytes.size()) - kChecksumSize;
  unsigned sum = Crc32Update(reinterpret_cast<const unsigned char*>(bytes.data()) + kChecksumSize, stored,
                             kChecksumStart);
  // The sum covers the scrambled bytes, so this test must come before the loop below.
  if (sum != ReadLittleEndian(bytes.data())) return 0;
  for (std::size_t i = kChecksumSize; i < bytes.size(); ++i) bytes[i] = static_cast<char>(bytes[i] ^ kScrambleByte);
  try {
    bytes.push_back(0);  // Split reads a 0-terminated text; the end of the file ends the last item
    CStrs items;
    items.Split(bytes.data() + kHeaderSize, kSeparator);
    items_ = std::move(items);
  } catch (...) {  // CStr::eOutOfMemory, std::bad_alloc: no table rather than half of one
    items_.Clear();
  }
  // A last key without a text is not counted: 5 items make 2 pairs.
  return PairCount();
}

HRESULT CUiTextTable::GetString(const char* key, char* buffer, int* size) const {
  if (key == nullptr || *key == 0) return NV_E_NOTFOUND;
  int lo = 0;
  // This is -1 for an empty table, so the loop is skipped.
  int hi = PairCount() - 1;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    // strcmp orders by unsigned byte values, as the file is sorted.
    const int order = std::strcmp(items_[2 * mid].Text(), key);
    if (order < 0) {
      lo = mid + 1;
    } else if (order > 0) {
      hi = mid - 1;
    } else {
      if (size == nullptr) return E_POINTER;
      const CStr& text = items_[2 * mid + 1];
      const int needed = text.Length() + 1;
      // Read before *size is overwritten with the needed size.
      const int offered = *size;
      *size = needed;
      // Tested before the buffer, so a caller can ask for the size with a null buffer and *size 0:
      // the text "Open" answers 5.
      if (offered < needed) return NV_E_BUFFERTOOSMALL;
      if (buffer == nullptr) return E_POINTER;
      std::memcpy(buffer, text.Text(), static_cast<std::size_t>(needed));
      return S_OK;
    }
  }
  return NV_E_NOTFOUND;
}

}  // namespace nvlocale

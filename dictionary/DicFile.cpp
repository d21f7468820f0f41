/*
 * Loads a dictionary file into three tables (sorted index, parallel flags, pool of key and text
 * strings), edits them in memory and writes them back as a whole scrambled file. An open goes one
 * of three ways: empty tables for a new file, a decoded image from the process-wide cache for
 * reading, or privately allocated tables for editing. Read-only tables point into the image, so
 * they are not freed or edited by the object that uses them; the edit and save methods refuse that
 * mode. The cache and its reference counts are used under the service lock. Edits allocate first
 * and change entries afterwards, so a failed allocation leaves the dictionary as it was.
 */
#include "dictionary/DicFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dictionary/DicConstants.h"
#include "dictionary/DicScramble.h"
#include "dictionary/FileVersion.h"
#include "dictionary/SafeSave.h"
#include "include/Crc32.h"
#include "platform/files.h"

static_assert(std::endian::native == std::endian::little, "tables are used in their stored byte order");

namespace nvdic {

namespace {

constexpr int kIndexStep = 1024;
constexpr std::size_t kPoolStep = 0x100000;
// Table offsets and pool offsets are stored in 32 bits, so neither a file nor a grown pool may
// pass this size.
constexpr std::uint64_t kMaxFileSize = 0xFFFFFFFFu;

// Milliseconds; atomic because LoadPrivate reads it without holding the service lock.
std::atomic<DWORD> g_failurePause{2000};
std::atomic<long> g_imageReads{0};

// The copy through memcpy allows unaligned addresses: a table in an image starts at whatever
// offset the header names.
inline DWORD Load32(const BYTE* p) {
  DWORD v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Store32(BYTE* p, DWORD v) { std::memcpy(p, &v, 4); }
inline WORD Read16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }
inline void Write16(BYTE* p, WORD v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
}
inline DWORD Read32(const BYTE* p) {
  return DWORD(p[0]) | (DWORD(p[1]) << 8) | (DWORD(p[2]) << 16) | (DWORD(p[3]) << 24);
}
inline void Write32(BYTE* p, DWORD v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

HRESULT Corrupt() { return HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT); }

// Crc32Update takes an int length, so the data goes through in chunks of at most 1 GiB. The
// returned value is inverted before it seeds the next chunk, and the last inversion is undone on
// return, so a single chunk gives exactly what Crc32Update returned for it.
unsigned Crc32Of(const BYTE* data, std::size_t n) {
  unsigned crc = 0xFFFFFFFFu;
  do {
    int chunk = static_cast<int>(std::min<std::size_t>(n, 0x40000000u));
    crc = ~Crc32Update(data, chunk, crc);
    data += chunk;
    n -= chunk;
  } while (n > 0);
  return ~crc;
}

// What the header of either layout says.
struct Header {
  bool current = false;
  WORD version = 0;
  char texts[3][kDicTextSize] = {};
  SYSTEMTIME stamp = {};
  DWORD count = 0;
  DWORD indexOffset = 0;
  DWORD flagsOffset = 0;
  DWORD poolOffset = 0;
  BYTE key[kDicKeySize] = {};
  bool stepped = false;  // tables under the one-byte step instead of the file key
};

// The size test comes first so that the marker is not looked for beyond the end of a short file. A
// file without the marker is taken as the old layout.
bool IsCurrentLayout(const BYTE* head, std::uint64_t fileSize) {
  return fileSize >= kDicMarkerOffset + 2 && Read16(head + kDicMarkerOffset) == kDicMarker;
}

// A field may fill all its 100 bytes without a terminator. At most 99 are copied, which leaves
// room for the zero in `out`.
void CopyText(char* out, const BYTE* field) {
  std::size_t n = 0;
  while (n < kDicTextSize - 1 && field[n] != 0) ++n;
  std::memcpy(out, field, n);
  out[n] = 0;
}

// Reads the header (the CRC is checked by the caller) and checks that the tables
// lie in the file in their order, behind the header and without overlapping.
bool ParseHeader(const BYTE* head, std::uint64_t fileSize, Header& h) {
  if (fileSize < kDicOldHeaderSize) return false;
  h.current = IsCurrentLayout(head, fileSize);
  std::uint64_t headerSize;
  if (h.current) {
    if (fileSize < kDicHeaderSize) return false;
    headerSize = kDicHeaderSize;
    for (int t = 0; t < 3; ++t) CopyText(h.texts[t], head + 4 + t * kDicTextSize);
    h.version = Read16(head + kDicVersionOffset);
    if (h.version != kDicVersion && h.version != kDicVersionStepped) return false;
    h.stepped = h.version == kDicVersionStepped;
    const BYTE* s = head + kDicStampOffset;
    h.stamp = SYSTEMTIME{Read16(s), Read16(s + 2), Read16(s + 4), Read16(s + 6),
                         Read16(s + 8), Read16(s + 10), Read16(s + 12), Read16(s + 14)};
    // Unscrambled in a copy, because the caller's header bytes are const and stay as they were
    // read.
    BYTE block[kDicBlockSize];
    std::memcpy(block, head + kDicBlockOffset, kDicBlockSize);
    KeyedUnscramble(block, kDicBlockSize, kDicBlockKey);
    h.count = Read32(block);
    h.indexOffset = Read32(block + 4);
    h.flagsOffset = Read32(block + 8);
    h.poolOffset = Read32(block + 12);
    std::memcpy(h.key, block + 16, kDicKeySize);
  } else {
    // The old layout has one text at offset 0 and its four table numbers in plain form. It has no
    // file key, version or stamp, so those header fields keep their zero defaults.
    headerSize = kDicOldHeaderSize;
    CopyText(h.texts[0], head);
    h.stepped = true;
    h.count = Read32(head + 120);
    h.indexOffset = Read32(head + 124);
    h.flagsOffset = Read32(head + 128);
    h.poolOffset = Read32(head + 132);
  }
  // Computed in 64 bits so that a huge count cannot wrap round and pass the range checks. The
  // count must also fit an int, as CDicFile keeps it in one. For 3 entries in the current layout
  // the index starts at 380 or later, the flags 12 bytes or more after it, and the pool another 12
  // or more after that; gaps are allowed.
  std::uint64_t tableBytes = std::uint64_t(h.count) * 4;
  return h.count <= 0x7FFFFFFF && h.indexOffset >= headerSize &&
         std::uint64_t(h.indexOffset) + tableBytes <= h.flagsOffset &&
         std::uint64_t(h.flagsOffset) + tableBytes <= h.poolOffset && h.poolOffset <= fileSize;
}

// Every index entry must name a non-empty key and a text, both ended inside the
// pool, in strictly ascending key order. Entries that will be edited must not
// share pool bytes either.
bool CheckTables(const BYTE* index, DWORD count, const BYTE* pool, std::size_t poolSize, bool checkOverlap) {
  const BYTE* end = pool + poolSize;
  const char* previous = nullptr;
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  if (checkOverlap) spans.reserve(count);
  for (DWORD i = 0; i < count; ++i) {
    DWORD offset = Load32(index + 4 * std::size_t(i));
    if (offset >= poolSize) return false;
    const BYTE* key = pool + offset;
    const auto* keyEnd = static_cast<const BYTE*>(std::memchr(key, 0, end - key));
    // Refuses an unterminated key, an empty key, and a key whose terminator is the last pool byte,
    // which would leave no room for a text.
    if (keyEnd == nullptr || keyEnd == key || keyEnd + 1 >= end) return false;
    const auto* textEnd = static_cast<const BYTE*>(std::memchr(keyEnd + 1, 0, end - keyEnd - 1));
    if (textEnd == nullptr) return false;
    const char* k = reinterpret_cast<const char*>(key);
    // Search depends on this order under strcmp; equality is refused too, so a key cannot occur
    // twice.
    if (previous != nullptr && std::strcmp(previous, k) >= 0) return false;
    previous = k;
    // A span runs from the key's first byte to one past the text's terminator: "ab" with text "x"
    // at offset 0 takes bytes 0 to 4 and gives the span (0, 5).
    if (checkOverlap) spans.emplace_back(offset, std::size_t(textEnd - pool) + 1);
  }
  if (checkOverlap) {
    // Once the spans are sorted by start, comparing neighbours is enough to prove them all
    // disjoint. Replace and Delete need that: they move pool bytes for one entry and shift the
    // offsets behind it, which would damage an entry sharing those bytes.
    std::sort(spans.begin(), spans.end());
    for (std::size_t i = 1; i < spans.size(); ++i)
      if (spans[i].first < spans[i - 1].second) return false;
  }
  return true;
}

// Null members are skipped. For an old-layout file the second and third texts come out empty and
// the stamp all zero.
void FillInfo(DicFileInfo* info, const Header& h) {
  if (info == nullptr) return;
  char* outs[3] = {info->text1, info->text2, info->text3};
  for (int t = 0; t < 3; ++t)
    if (outs[t] != nullptr) std::strcpy(outs[t], h.texts[t]);
  if (info->stamp != nullptr) *info->stamp = h.stamp;
}

// Reads exactly n bytes at the handle's position.
bool ReadExactly(HANDLE file, BYTE* out, std::size_t n) {
  while (n > 0) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(n, 0x40000000u));
    DWORD got = 0;
    if (!ReadFile(file, out, chunk, &got, nullptr)) return false;
    // End of file is a successful read of zero bytes, which sets no error. One is set here because
    // callers build their HRESULT from the last error.
    if (got == 0) {
      SetLastError(ERROR_HANDLE_EOF);
      return false;
    }
    out += got;
    n -= got;
  }
  return true;
}

HRESULT FileSizeOf(HANDLE file, std::uint64_t* size) {
  DWORD high = 0;
  // 0xFFFFFFFF can also be the genuine low half of a size, so the last error is cleared first and
  // then decides whether the call failed.
  SetLastError(0);
  DWORD low = GetFileSize(file, &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != 0) return HResultFromLastError();
  *size = (std::uint64_t(high) << 32) | low;
  return S_OK;
}

}  // namespace

// A whole file as read, its tables unscrambled in place. Images are keyed by path
// and by the file's version (device, inode, size, modification time), so a file
// replaced on disk is read anew rather than served from an older image. A shared
// image outlives its last reader while its file stays unchanged: the server opens
// the dictionary for every call, and reading and unscrambling the system
// dictionary each time would be most of a short call's cost. An image whose
// file changed is dropped by its last reader, or by the next read of its path.
struct DicImage {
  std::string path;
  FileVersion id;
  bool shared = false;  // found by later opens; else private to the one opener
  // Number of CDicFile objects using the tables, changed under the service lock. A shared image
  // may stay cached at zero.
  int refs = 0;
  // The tables of its readers point straight into this block, so it must not move or go away while
  // refs is above zero.
  std::unique_ptr<BYTE[]> bytes;
  std::size_t size = 0;
  Header header;
};

namespace {

// Owns private images as well as shared ones, since ReleaseImage finds and frees both here.
// Callers hold the service lock.
std::vector<std::unique_ptr<DicImage>>& Cache() {
  static std::vector<std::unique_ptr<DicImage>> cache;
  return cache;
}

// Under the lock: drops the unused images of `path` and those whose file
// changed or is gone.
void DropStaleImages(const std::string& path) {
  // An image in use is kept even when stale, because readers still point into its bytes;
  // ReleaseImage drops it later.
  std::erase_if(Cache(), [&](const auto& cached) {
    return cached->refs == 0 && (cached->path == path || FileVersion::Of(cached->path) != cached->id);
  });
}

HRESULT ReadImage(HANDLE file, DicImage& image) {
  std::uint64_t size = 0;
  HRESULT hr = FileSizeOf(file, &size);
  if (FAILED(hr)) return hr;
  if (size < kDicOldHeaderSize || size > kMaxFileSize) return Corrupt();
  if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return HResultFromLastError();
  image.bytes = std::make_unique_for_overwrite<BYTE[]>(size);
  image.size = size;
  if (!ReadExactly(file, image.bytes.get(), size)) return HResultFromLastError();
  g_imageReads.fetch_add(1);
  BYTE* b = image.bytes.get();
  // The checksum covers the stored, still scrambled bytes after the first four, so it has to be
  // tested before anything is unscrambled in place. Old-layout files carry none.
  if (IsCurrentLayout(b, size) && (size < kDicHeaderSize || Crc32Of(b + 4, size - 4) != Read32(b)))
    return Corrupt();
  Header& h = image.header;
  if (!ParseHeader(b, size, h)) return Corrupt();
  std::size_t tableBytes = std::size_t(h.count) * 4;
  if (!h.current) {
    // In the old layout the whole stretch from the index to the end of the file is scrambled, gaps
    // included; the branches below treat the tables one by one.
    StepScramble(b + h.indexOffset, size - h.indexOffset, kDicStepByte);
  } else if (h.stepped) {
    StepScramble(b + h.indexOffset, tableBytes, kDicStepByte);
    StepScramble(b + h.flagsOffset, tableBytes, kDicStepByte);
    StepScramble(b + h.poolOffset, size - h.poolOffset, kDicStepByte);
  } else {
    // One call per table, matching Build, which scrambles each table in a call of its own.
    KeyedUnscramble(b + h.indexOffset, tableBytes, h.key);
    KeyedUnscramble(b + h.flagsOffset, tableBytes, h.key);
    KeyedUnscramble(b + h.poolOffset, size - h.poolOffset, h.key);
  }
  // Images are not edited, so entries that share pool bytes do no harm here and the overlap check
  // is left out.
  if (!CheckTables(b + h.indexOffset, h.count, b + h.poolOffset, size - h.poolOffset, false)) return Corrupt();
  return S_OK;
}

void ReleaseImage(DicImage* image) {
  std::lock_guard lock(DicServiceLock());
  auto& cache = Cache();
  if (--image->refs > 0) return;
  // Kept for the next reader only while it is still the file's version.
  if (image->shared && FileVersion::Of(image->path) == image->id) return;
  // Reached by private images and by shared ones whose file has changed. Erasing the entry frees
  // the image, so `image` is dangling afterwards.
  auto it = std::find_if(cache.begin(), cache.end(), [&](const auto& p) { return p.get() == image; });
  if (it != cache.end()) cache.erase(it);
}

// A size of zero would make CoTaskMemRealloc free the block and return null, so one byte is asked
// for instead. On failure the old block stays valid, and since the throw comes before the caller's
// assignment, its pointer still refers to it.
BYTE* TaskRealloc(BYTE* block, std::size_t bytes) {
  void* grown = CoTaskMemRealloc(block, bytes == 0 ? 1 : bytes);
  if (grown == nullptr) throw std::bad_alloc();
  return static_cast<BYTE*>(grown);
}

}  // namespace

// The mutex is not recursive: code that holds it must not call DicCachedImages or close a
// read-only dictionary.
std::mutex& DicServiceLock() {
  static std::mutex lock;
  return lock;
}

int DicCachedImages() {
  std::lock_guard lock(DicServiceLock());
  DropStaleImages(std::string());
  // Private images sit in the same cache but are not counted.
  return static_cast<int>(std::count_if(Cache().begin(), Cache().end(), [](const auto& p) { return p->shared; }));
}

long DicImageReads() { return g_imageReads.load(); }

void SetDicLoadFailurePause(DWORD milliseconds) { g_failurePause = milliseconds; }

}  // namespace nvdic

using namespace nvdic;

CDicFile::CDicFile()
    : mode(kClosed),
      saved(0),
      handle(INVALID_HANDLE_VALUE),
      index(nullptr),
      count(0),
      indexCapacity(0),
      flags(nullptr),
      flagsCount(0),
      flagsCapacity(0),
      pool(nullptr),
      poolSize(0),
      poolCapacity(0),
      image(nullptr) {}

// The result of Close is lost here. A created file that was never saved is deleted on this path
// too.
CDicFile::~CDicFile() {
  if (mode != kClosed) Close();
}

HRESULT CDicFile::Open(const CStr& filePath, const CStr& fileName, DicFileInfo* info, BYTE openMode) {
  if (mode != kClosed) return NV_E_ALREADYOPEN;
  DWORD access, share, disposition;
  switch (openMode) {
    case kCreated:
      // CREATE_NEW fails when the file exists, so a file removed after a failed create is one this
      // call made.
      access = GENERIC_READ | GENERIC_WRITE, share = 0, disposition = CREATE_NEW;
      break;
    case kReadOnly:
      access = GENERIC_READ, share = FILE_SHARE_READ | FILE_SHARE_WRITE, disposition = OPEN_EXISTING;
      break;
    case kEditing:
      access = GENERIC_READ | GENERIC_WRITE, share = 0, disposition = OPEN_EXISTING;
      break;
    default:
      return NV_E_BADMODE;
  }
  handle = CreateFileA(filePath.Text(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    SetLastErrorFile(filePath.Text());
    return HResultFromLastError();
  }
  // Whoever saves the file holds it unshared: with it open here, no save of it
  // runs, and a temporary file of one was left by a kill.
  RemoveLeftTemporaries(filePath.Text());

  // Set before loading: LoadShared and LoadPrivate use these members, and FreeTables looks at the
  // mode to know whether the tables are its own to free.
  mode = openMode;
  name = fileName;
  path = filePath;
  saved = 0;
  HRESULT hr;
  // TaskRealloc and the image buffers report lack of memory by throwing; here it becomes an
  // HRESULT, after any tables already allocated are released.
  try {
    hr = openMode == kCreated ? InitEmpty() : openMode == kReadOnly ? LoadShared(info) : LoadPrivate(info);
  } catch (const std::bad_alloc&) {
    FreeTables();
    hr = E_OUTOFMEMORY;
  }
  // A read-only dictionary lives entirely in its image and needs no handle. The other modes keep
  // theirs, opened unshared, until Close.
  if (openMode == kReadOnly || FAILED(hr)) {
    CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
  }
  if (FAILED(hr)) {
    SetLastErrorFile(filePath.Text());
    if (openMode == kCreated) DeleteFileA(filePath.Text());
    mode = kClosed;
    name = CStr();
    path = CStr();
  }
  return hr;
}

const FileVersion* CDicFile::SharedVersion() const { return image != nullptr && image->shared ? &image->id : nullptr; }

// Nothing is written to disk: the new file stays empty until a save. If an allocation throws, Open
// frees the blocks obtained before it.
HRESULT CDicFile::InitEmpty() {
  count = flagsCount = 0;
  indexCapacity = flagsCapacity = kIndexStep;
  index = TaskRealloc(nullptr, std::size_t(kIndexStep) * 4);
  flags = TaskRealloc(nullptr, std::size_t(kIndexStep) * 4);
  poolSize = 0;
  poolCapacity = kPoolStep;
  pool = TaskRealloc(nullptr, kPoolStep);
  return S_OK;
}

HRESULT CDicFile::LoadShared(DicFileInfo* info) {
  std::string key(path.Text());
  // Taken before the read and compared with the version after it, so a file replaced in between is
  // not shared under the wrong version.
  FileVersion before = FileVersion::Of(key);
  DicImage* found = nullptr;
  {
    // Held during the read as well, so a second opener of the same file waits and then finds the
    // image instead of reading the file again.
    std::lock_guard lock(DicServiceLock());
    auto& cache = Cache();
    if (before.known)
      for (auto& cached : cache)
        if (cached->shared && cached->id == before && cached->path == key) {
          found = cached.get();
          ++found->refs;
          break;
        }
    if (found == nullptr) {
      DropStaleImages(key);
      auto fresh = std::make_unique<DicImage>();
      HRESULT hr = ReadImage(handle, *fresh);
      if (FAILED(hr)) return hr;
      // Share the image only when the file at the path is the one that was read.
      fresh->shared = before.known && FileVersion::Of(key) == before && fresh->size == before.size;
      fresh->path = key;
      fresh->id = before;
      fresh->refs = 1;
      // The raw pointer stays good after the move, since only ownership passes to the cache. An
      // image that is not shared goes in as well, so that ReleaseImage can find it.
      found = fresh.get();
      cache.push_back(std::move(fresh));
    }
  }
  image = found;
  const Header& h = found->header;
  FillInfo(info, h);
  BYTE* b = found->bytes.get();
  // Capacities equal the sizes because tables inside an image have no spare room and do not grow.
  count = flagsCount = indexCapacity = flagsCapacity = static_cast<int>(h.count);
  index = b + h.indexOffset;
  flags = b + h.flagsOffset;
  pool = b + h.poolOffset;
  poolSize = poolCapacity = found->size - h.poolOffset;
  return S_OK;
}

HRESULT CDicFile::LoadPrivate(DicFileInfo* info) {
  // The lambda brings every returned failure to one place below, which frees the tables and waits.
  HRESULT hr = [&]() -> HRESULT {
    std::uint64_t size = 0;
    HRESULT r = FileSizeOf(handle, &size);
    if (FAILED(r)) return r;
    if (size < kDicOldHeaderSize || size > kMaxFileSize) return Corrupt();
    // Zeroed because an old-layout file may be shorter than the current header, and then only part
    // of the buffer is read.
    BYTE head[kDicHeaderSize] = {};
    if (SetFilePointer(handle, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return HResultFromLastError();
    if (!ReadExactly(handle, head, std::min<std::uint64_t>(size, kDicHeaderSize))) return HResultFromLastError();
    bool passwordOk = true;
    if (IsCurrentLayout(head, size)) {
      // Only the header is in memory at this point, so the checksum is computed from the file
      // itself.
      if (size < kDicHeaderSize || Crc32File(handle, 4, 0xFFFFFFFFu) != Read32(head)) return Corrupt();
    }
    Header h;
    if (!ParseHeader(head, size, h)) return Corrupt();
    // The answer is kept rather than returned, so damaged tables are reported before a wrong
    // password. Old-layout files have no key to check against.
    if (h.current) passwordOk = DicCheckPassword(h.key, info != nullptr ? info->password : nullptr) != 0;
    FillInfo(info, h);

    std::size_t tableBytes = std::size_t(h.count) * 4;
    count = flagsCount = static_cast<int>(h.count);
    // Rounds up to a full step and leaves at least one free slot: 1000 entries get 1024 slots,
    // 1024 entries get 2048. The pool below is sized the same way in steps of 1 MiB.
    indexCapacity = flagsCapacity = (count / kIndexStep + 1) * kIndexStep;
    poolSize = size - h.poolOffset;
    poolCapacity = (poolSize / kPoolStep + 1) * kPoolStep;
    index = TaskRealloc(nullptr, std::size_t(indexCapacity) * 4);
    flags = TaskRealloc(nullptr, std::size_t(flagsCapacity) * 4);
    pool = TaskRealloc(nullptr, poolCapacity);
    struct Block {
      DWORD offset;
      BYTE* out;
      std::size_t n;
    } blocks[3] = {{h.indexOffset, index, tableBytes}, {h.flagsOffset, flags, tableBytes}, {h.poolOffset, pool, poolSize}};
    for (const Block& block : blocks) {
      if (SetFilePointer(handle, static_cast<LONG>(block.offset), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
        return HResultFromLastError();
      if (!ReadExactly(handle, block.out, block.n)) return HResultFromLastError();
      if (h.stepped)
        StepScramble(block.out, block.n, kDicStepByte);
      else
        KeyedUnscramble(block.out, block.n, h.key);
    }
    // These tables will be edited, so overlapping entries are refused here, unlike in ReadImage.
    if (!CheckTables(index, h.count, pool, poolSize, true)) return Corrupt();
    if (!passwordOk) return HRESULT_FROM_WIN32(ERROR_INVALID_PASSWORD);
    return S_OK;
  }();
  // The pause follows any failed HRESULT, whatever the cause, but not a thrown bad_alloc. The
  // service lock is not held meanwhile, so other opens can go on.
  if (FAILED(hr)) {
    FreeTables();
    std::this_thread::sleep_for(std::chrono::milliseconds(g_failurePause.load()));
  }
  return hr;
}

void CDicFile::FreeTables() noexcept {
  // In read-only mode the tables belong to the image and must not go to CoTaskMemFree. In the
  // other modes null pointers are harmless, so a half-finished load can be freed as well.
  if (mode != kReadOnly) {
    CoTaskMemFree(index);
    CoTaskMemFree(flags);
    CoTaskMemFree(pool);
  }
  index = flags = pool = nullptr;
  count = indexCapacity = flagsCount = flagsCapacity = 0;
  poolSize = poolCapacity = 0;
}

HRESULT CDicFile::Close() {
  if (mode == kClosed) return NV_E_NOTOPEN;
  if (mode == kReadOnly) {
    // The image may be freed by this call, so the table pointers are cleared right after it.
    if (image != nullptr) ReleaseImage(image);
    image = nullptr;
    index = flags = pool = nullptr;
  }
  FreeTables();
  HRESULT hr = S_OK;
  if (handle != INVALID_HANDLE_VALUE) {
    if (!CloseHandle(handle)) hr = HResultFromLastError();
    handle = INVALID_HANDLE_VALUE;
  }
  // Deletes the file that Open created if no save succeeded. The handle was opened without
  // sharing, so it has to be closed first.
  if (SUCCEEDED(hr) && mode == kCreated && !saved && !DeleteFileA(path.Text())) hr = HResultFromLastError();
  // The mode is kept on failure, so Close can be called again; the tables and the handle are
  // already gone by then, and the second call retries just the deletion.
  if (FAILED(hr)) return hr;
  mode = kClosed;
  name = CStr();
  path = CStr();
  return S_OK;
}

HRESULT CDicFile::Build(DicFileInfo* info, std::unique_ptr<BYTE[]>& file, std::size_t& size) const {
  std::size_t tableBytes = std::size_t(count) * 4;
  // With 2 entries and a 20-byte pool this is 380 + 16 + 20 = 416 bytes: index at 380, flags at
  // 388, pool at 396.
  std::uint64_t total = std::uint64_t(kDicHeaderSize) + 2 * tableBytes + poolSize;
  if (total > kMaxFileSize) return E_OUTOFMEMORY;
  try {
    file = std::make_unique_for_overwrite<BYTE[]>(total);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  size = total;
  BYTE* b = file.get();
  // The buffer comes uninitialised. Zeroing the header terminates the texts, of which at most 99
  // bytes are copied, and gives a zero stamp when the caller passes none.
  std::memset(b, 0, kDicHeaderSize);
  const char* texts[3] = {};
  if (info != nullptr) texts[0] = info->text1, texts[1] = info->text2, texts[2] = info->text3;
  for (int t = 0; t < 3; ++t)
    if (texts[t] != nullptr) std::memcpy(b + 4 + t * kDicTextSize, texts[t], strnlen(texts[t], kDicTextSize - 1));
  Write16(b + kDicMarkerOffset, kDicMarker);
  Write16(b + kDicVersionOffset, kDicVersion);
  if (info != nullptr && info->stamp != nullptr) {
    const SYSTEMTIME& s = *info->stamp;
    const WORD words[8] = {s.wYear, s.wMonth, s.wDayOfWeek, s.wDay, s.wHour, s.wMinute, s.wSecond, s.wMilliseconds};
    for (int i = 0; i < 8; ++i) Write16(b + kDicStampOffset + 2 * i, words[i]);
  }
  BYTE* block = b + kDicBlockOffset;
  Write32(block, static_cast<DWORD>(count));
  Write32(block + 4, kDicHeaderSize);
  Write32(block + 8, static_cast<DWORD>(kDicHeaderSize + tableBytes));
  Write32(block + 12, static_cast<DWORD>(kDicHeaderSize + 2 * tableBytes));
  BYTE key[kDicKeySize];
  // Each build asks for a key of its own. It scrambles the tables and travels in the header block,
  // which is itself scrambled under the fixed block key once the key is inside.
  DicMakeKey(info != nullptr ? info->password : nullptr, key);
  std::memcpy(block + 16, key, kDicKeySize);
  KeyedScramble(block, kDicBlockSize, kDicBlockKey);

  // The tables are scrambled in the copy, never in place, so a failed write leaves
  // the dictionary in memory as it was.
  BYTE* out = b + kDicHeaderSize;
  const std::pair<const BYTE*, std::size_t> tables[3] = {{index, tableBytes}, {flags, tableBytes}, {pool, poolSize}};
  for (const auto& [data, n] : tables) {
    if (n > 0) std::memcpy(out, data, n);
    KeyedScramble(out, n, key);
    out += n;
  }
  // Comes last, because it covers the rest of the header and the tables in their final scrambled
  // form.
  Write32(b, Crc32Of(b + 4, total - 4));
  return S_OK;
}

HRESULT CDicFile::Save(DicFileInfo* info) {
  if (mode == kClosed) return NV_E_NOTOPEN;
  if (mode == kReadOnly || IsReadOnlyFile(path.Text())) return NV_E_READONLY;
  std::unique_ptr<BYTE[]> file;
  std::size_t total = 0;
  HRESULT hr = Build(info, file, total);
  if (SUCCEEDED(hr)) hr = SaveFileAtomically(path.Text(), file.get(), total, &handle, GENERIC_READ | GENERIC_WRITE, 0);
  // From here on Close keeps a created file instead of deleting it.
  if (SUCCEEDED(hr)) saved = 1;
  return hr;
}

// Leaves `saved` alone: until PutInPlace succeeds, a created file still counts as unsaved and
// Close deletes it.
HRESULT CDicFile::WriteNext(DicFileInfo* info, const char* side, NextFile& next) const {
  if (mode == kClosed) return NV_E_NOTOPEN;
  if (mode == kReadOnly) return NV_E_READONLY;
  std::unique_ptr<BYTE[]> file;
  std::size_t total = 0;
  HRESULT hr = Build(info, file, total);
  if (FAILED(hr)) return hr;
  // Header and tables apart: the file is written as the layout lists it.
  const std::size_t tableBytes = std::size_t(count) * 4;
  const BYTE* b = file.get();
  const Piece pieces[4] = {{b, kDicHeaderSize},
                           {b + kDicHeaderSize, tableBytes},
                           {b + kDicHeaderSize + tableBytes, tableBytes},
                           {b + kDicHeaderSize + 2 * tableBytes, poolSize}};
  return next.Write(path.Text(), side, pieces, GENERIC_READ | GENERIC_WRITE, 0);
}

HRESULT CDicFile::PutInPlace(NextFile& next) {
  if (mode == kClosed) return NV_E_NOTOPEN;
  HRESULT hr = next.PutInPlace(&handle);
  if (SUCCEEDED(hr)) saved = 1;
  return hr;
}

// Binary search in strcmp order. Without a match it returns the position where the key belongs,
// from 0 to count. With keys a, c, e and a search for d: mid 1 is c, so lo becomes 2; mid 2 is e,
// so hi becomes 1; the result is 2.
int CDicFile::Search(const char* key, bool* found) const {
  int lo = 0, hi = count - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = std::strcmp(reinterpret_cast<const char*>(pool + Offset(mid)), key);
    if (c == 0) {
      *found = true;
      return mid;
    }
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  *found = false;
  return lo;
}

// No range check: callers pass an entry that exists.
DWORD CDicFile::Offset(int i) const { return Load32(index + 4 * std::size_t(i)); }
void CDicFile::SetOffset(int i, DWORD value) { Store32(index + 4 * std::size_t(i), value); }

// When a searched key is missing, *at receives the position of the next greater key, or -1 if
// there is none: among a, c, e a search for d gives 2 and one for f gives -1. That -1 would start
// another search if passed in again.
HRESULT CDicFile::Find(int* at, CStr& key, DWORD* flagsOut, CStr& text) const {
  int i = *at;
  if (i < 0) {
    bool found = false;
    i = Search(key.Text(), &found);
    if (!found) {
      *at = i == count ? -1 : i;
      return NV_E_NOTFOUND;
    }
    *at = i;
  } else {
    if (i >= count) return NV_E_NOTFOUND;
    key = KeyAt(i);
  }
  const char* k = KeyAt(i);
  // The text begins right after the key's terminator in the pool.
  text = k + std::strlen(k) + 1;
  if (flagsOut != nullptr) *flagsOut = GetFlags(i);
  return S_OK;
}

int CDicFile::FindIndex(const char* key) const {
  bool found = false;
  int i = Search(key != nullptr ? key : "", &found);
  return found ? i : -1;
}

// A missing key gives 0, the same as an entry whose flags are 0; FindIndex tells the two apart.
DWORD CDicFile::GetKeyFlags(const char* key) const {
  int i = FindIndex(key);
  return i < 0 ? 0 : GetFlags(i);
}

const char* CDicFile::KeyAt(int i) const {
  if (i < 0 || i >= count) return nullptr;
  return reinterpret_cast<const char*>(pool + Offset(i));
}

CStr CDicFile::GetKeyAt(int i) const { return CStr(KeyAt(i)); }

DWORD CDicFile::GetFlags(int i) const {
  if (i < 0 || i >= count) return 0;
  return Load32(flags + 4 * std::size_t(i));
}

HRESULT CDicFile::SetFlags(int i, DWORD value) {
  // Refused changes still return S_OK, so the caller cannot see that nothing was stored. The
  // read-only test matters because those flags lie in an image that other readers may share.
  if (mode == kReadOnly || i < 0 || i >= count) return S_OK;
  Store32(flags + 4 * std::size_t(i), value);
  return S_OK;
}

// `needed` is the total pool size, not the increase. Going from 0x100000 to 0x100001 bytes takes
// the capacity to 0x200000. The pool may move, which makes pointers from KeyAt invalid.
void CDicFile::GrowPool(std::size_t needed) {
  if (needed > kMaxFileSize) throw std::bad_alloc();
  std::size_t capacity = poolCapacity;
  while (capacity < needed) capacity += kPoolStep;
  if (capacity != poolCapacity) {
    pool = TaskRealloc(pool, capacity);
    poolCapacity = capacity;
  }
}

// Each capacity is updated right after its own block has grown. If the second allocation throws,
// the two differ but each is still true, which is why Insert tests both.
void CDicFile::GrowIndex() {
  int capacity = indexCapacity + kIndexStep;
  index = TaskRealloc(index, std::size_t(capacity) * 4);
  indexCapacity = capacity;
  flags = TaskRealloc(flags, std::size_t(capacity) * 4);
  flagsCapacity = capacity;
}

HRESULT CDicFile::Insert(int* at, const CStr& key, const CStr& text) {
  if (mode == kClosed) return NV_E_NOTOPEN;
  if (mode == kReadOnly) return NV_E_READONLY;
  // CheckTables rejects an empty key, so a file saved with one could not be loaded again.
  if (key.IsEmpty()) return NV_E_EMPTYKEY;
  bool found = false;
  int p = Search(key.Text(), &found);
  if (found) return NV_E_KEYEXISTS;
  std::size_t keyLength = key.Length(), textLength = text.Length();
  // New strings go to the end of the pool; key order exists only in the index, so no pool bytes
  // have to move.
  std::size_t offset = poolSize;
  // Both growth steps come before any change to entries, so a bad_alloc thrown to the caller
  // leaves them intact. The 2 counts the terminators: "ab" with "xyz" takes 7 bytes.
  GrowPool(poolSize + keyLength + textLength + 2);
  if (count == indexCapacity || count == flagsCapacity) GrowIndex();
  std::memcpy(pool + offset, key.Text(), keyLength + 1);
  std::memcpy(pool + offset + keyLength + 1, text.Text(), textLength + 1);
  poolSize += keyLength + textLength + 2;
  // Opens slot p in both tables, which must shift together because entry i is found at the same
  // position in each.
  std::memmove(index + 4 * std::size_t(p + 1), index + 4 * std::size_t(p), 4 * std::size_t(count - p));
  std::memmove(flags + 4 * std::size_t(p + 1), flags + 4 * std::size_t(p), 4 * std::size_t(count - p));
  SetOffset(p, static_cast<DWORD>(offset));
  Store32(flags + 4 * std::size_t(p), 0);
  ++count;
  ++flagsCount;
  if (at != nullptr) *at = p;
  return S_OK;
}

HRESULT CDicFile::Replace(int i, const CStr& text) {
  if (mode == kClosed) return NV_E_NOTOPEN;
  if (mode == kReadOnly) return NV_E_READONLY;
  if (i < 0 || i >= count) return NV_E_NOTFOUND;
  DWORD entry = Offset(i);
  std::size_t keyLength = std::strlen(reinterpret_cast<const char*>(pool + entry));
  std::size_t textAt = entry + keyLength + 1;
  std::size_t oldLength = std::strlen(reinterpret_cast<const char*>(pool + textAt)) + 1;
  std::size_t newLength = std::size_t(text.Length()) + 1;
  // Growing comes before the lengths are applied, and may move the pool; that is why the code
  // works with offsets rather than pointers.
  if (newLength > oldLength) GrowPool(poolSize + newLength - oldLength);
  std::size_t tail = textAt + oldLength;
  // The tail has to move before the text is copied, or a longer text would overwrite the entry
  // behind it.
  std::memmove(pool + textAt + newLength, pool + tail, poolSize - tail);
  std::memcpy(pool + textAt, text.Text(), newLength);
  poolSize = poolSize - oldLength + newLength;
  if (newLength != oldLength)
    for (int k = 0; k < count; ++k) {
      DWORD o = Offset(k);
      if (o > entry) SetOffset(k, static_cast<DWORD>(o + newLength - oldLength));
    }
  return S_OK;
}

HRESULT CDicFile::Delete(int i) {
  if (mode == kClosed) return NV_E_NOTOPEN;
  if (mode == kReadOnly) return NV_E_READONLY;
  if (i < 0 || i >= count) return NV_E_NOTFOUND;
  DWORD entry = Offset(i);
  const char* key = reinterpret_cast<const char*>(pool + entry);
  std::size_t keyLength = std::strlen(key);
  // Key, text and both terminators.
  std::size_t size = keyLength + std::strlen(key + keyLength + 1) + 2;
  std::memmove(pool + entry, pool + entry + size, poolSize - entry - size);
  poolSize -= size;
  std::memmove(index + 4 * std::size_t(i), index + 4 * std::size_t(i + 1), 4 * std::size_t(count - i - 1));
  std::memmove(flags + 4 * std::size_t(i), flags + 4 * std::size_t(i + 1), 4 * std::size_t(count - i - 1));
  --count;
  --flagsCount;
  // The deleted entry has already left the index. With entries at 0, 7 and 12, deleting the 7
  // bytes at 0 leaves offsets 0 and 5. Capacities stay as they are, so later inserts can use the
  // room.
  for (int k = 0; k < count; ++k) {
    DWORD o = Offset(k);
    if (o > entry) SetOffset(k, static_cast<DWORD>(o - size));
  }
  return S_OK;
}

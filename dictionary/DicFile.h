#pragma once
// One ".dic" dictionary file in memory: entries sorted by key, each a key, an entry
// text and a flags word. Read-only opens of one file share a decoded image.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "dictionary/FileVersion.h"
#include "include/Str.h"
#include "platform/types.h"

#ifndef NOLVEX_SYSTEMTIME_DEFINED
#define NOLVEX_SYSTEMTIME_DEFINED
struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};
#endif

// What open and save exchange with the caller; every text is a caller buffer.
struct DicFileInfo {
  char* text1;  // at least 100 bytes when a load fills it
  char* text2;
  char* text3;
  const char* password;  // the first 10 characters count; null or "" is none
  SYSTEMTIME* stamp;     // written on save, filled on load
};

namespace nvdic {
struct DicImage;
class NextFile;

// The dictionary service's one lock: it guards the shared image cache.
std::mutex& DicServiceLock();
// Number of shared images cached now (in use, or kept for the next reader while
// their file is unchanged), and of files read into images so far (both for
// tests and diagnostics).
int DicCachedImages();
long DicImageReads();
// How long a failed editing load waits before it returns (2000 ms; tests shorten it).
void SetDicLoadFailurePause(DWORD milliseconds);
}  // namespace nvdic

class CDicFile {
 public:
  enum : BYTE { kClosed = 0, kCreated = 1, kReadOnly = 2, kEditing = 3 };

  CDicFile();
  ~CDicFile();
  CDicFile(const CDicFile&) = delete;
  CDicFile& operator=(const CDicFile&) = delete;

  HRESULT Open(const CStr& path, const CStr& name, DicFileInfo* info, BYTE mode);
  HRESULT Close();
  HRESULT Save(DicFileInfo* info);
  // Save in two steps, for files saved as one: the new content written and
  // flushed into `next` under the side name `side`, then put in place.
  HRESULT WriteNext(DicFileInfo* info, const char* side, nvdic::NextFile& next) const;
  HRESULT PutInPlace(nvdic::NextFile& next);

  int Count() const { return count; }
  CStr GetName() const { return name; }
  BYTE GetMode() const { return mode; }

  // *index < 0: search `key`; else read entry *index into key, flags and text.
  HRESULT Find(int* index, CStr& key, DWORD* flags, CStr& text) const;
  int FindIndex(const char* key) const;
  DWORD GetKeyFlags(const char* key) const;
  CStr GetKeyAt(int index) const;
  // The key of entry `index` in place (valid until the next edit); null out of range.
  const char* KeyAt(int index) const;
  DWORD GetFlags(int index) const;
  HRESULT SetFlags(int index, DWORD value);

  HRESULT Insert(int* index, const CStr& key, const CStr& text);
  HRESULT Replace(int index, const CStr& text);
  HRESULT Delete(int index);

  // The version of the file that a shared image holds; null for a private one.
  const nvdic::FileVersion* SharedVersion() const;
  const CStr& GetPath() const { return path; }

  int IndexCapacity() const { return indexCapacity; }
  std::size_t PoolCapacity() const { return poolCapacity; }

 private:
  HRESULT InitEmpty();
  HRESULT LoadShared(DicFileInfo* info);
  HRESULT LoadPrivate(DicFileInfo* info);
  // What Save writes: the whole file in `out`, `total` bytes long.
  HRESULT Build(DicFileInfo* info, std::unique_ptr<BYTE[]>& out, std::size_t& total) const;
  void FreeTables() noexcept;
  int Search(const char* key, bool* found) const;
  DWORD Offset(int i) const;
  void SetOffset(int i, DWORD value);
  void GrowPool(std::size_t needed);
  void GrowIndex();

  BYTE mode;
  int saved;
  CStr name;
  CStr path;
  HANDLE handle;

  BYTE* index;  // count little-endian offsets into the pool, in key order
  int count;
  int indexCapacity;
  BYTE* flags;  // count little-endian flags words, parallel to index
  int flagsCount;
  int flagsCapacity;
  BYTE* pool;  // "key" 0 "text" 0 per entry
  std::size_t poolSize;
  std::size_t poolCapacity;

  nvdic::DicImage* image;  // mode 2: the shared image the tables point into
};

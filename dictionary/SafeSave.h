#pragma once
// Saving a whole file without ever truncating the only good copy: the new
// content goes into a side file beside it, which one rename puts in its place.
// A pair of files saved as one (see DicPair.h) writes both side files before it
// renames either, so the two steps are exposed on their own.

#include <cstddef>
#include <span>
#include <string>

#include "platform/types.h"

namespace nvdic {

// One piece of a file's content, written as it comes.
using Piece = std::span<const BYTE>;

// Whether a save must leave `path` alone: a file whose mode grants writing to
// no one (the read-only attribute of the platform the code was written for), or
// one this process may not write. False when it does not exist.
bool IsReadOnlyFile(const char* path);

// A file's next content, written and flushed under a side name, then put in
// place. Until then the file itself is untouched; an object dropped before
// that deletes its side file, unless Leave() kept it.
class NextFile {
 public:
  NextFile() = default;
  ~NextFile();
  NextFile(const NextFile&) = delete;
  NextFile& operator=(const NextFile&) = delete;

  // Creates `side` (it must not exist) with `access` (plus write) and `share`,
  // as the caller's own handle of `path` was opened, gives it the mode and
  // owner of `path` when that exists, writes the pieces and flushes them. On
  // failure no side file is left and the Win32 error is returned as HRESULT.
  HRESULT Write(const std::string& path, const std::string& side, std::span<const Piece> pieces, DWORD access,
                DWORD share);
  // Renames the side file over the path. The side file's handle, now the
  // file's, replaces *held (the old one is closed), so the caller keeps the
  // file open with the same rights and without a moment in which another open
  // could take them. On failure nothing changed.
  HRESULT PutInPlace(HANDLE* held);
  // Whether a side file is written and not yet in place.
  bool Written() const { return handle_ != INVALID_HANDLE_VALUE; }
  // Deletes the side file.
  void Discard();
  // Forgets the side file without deleting it (a later open finishes the save).
  void Leave();

 private:
  std::string path_;
  std::string side_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// Writes `data` to a new file beside `path` and moves it over `path`, as
// NextFile does under a name no other save uses ("NAME.PID-N.tmp"). On failure
// `path` and *held stay as they were and no temporary file is left. A read-only
// file is refused with ERROR_ACCESS_DENIED. Temporary files that stopped saves
// of `path` left are removed first.
HRESULT SaveFileAtomically(const char* path, const void* data, std::size_t size, HANDLE* held, DWORD access,
                           DWORD share);

// Removes what saves of `path` by SaveFileAtomically left when their process
// was killed: files named exactly as its temporary files, whose process is gone
// and which no one holds open. A save still running keeps its file. Anything
// that cannot be removed stays, unreported.
void RemoveLeftTemporaries(const char* path);

}  // namespace nvdic

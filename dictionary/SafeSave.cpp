#include "dictionary/SafeSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <utility>

#include "platform/files.h"

namespace nvdic {

namespace {

std::atomic<unsigned> g_tempCounter{0};

// Large files are written in pieces of this size at most.
constexpr std::size_t kWriteStep = 0x100000;

HRESULT LastErrorResult() {
  DWORD error = GetLastError();
  return HRESULT_FROM_WIN32(error != 0 ? error : ERROR_WRITE_FAULT);
}

HRESULT ErrnoResult(int err) {
  DWORD error = Win32ErrorFromErrno(err);
  return HRESULT_FROM_WIN32(error != 0 ? error : ERROR_WRITE_FAULT);
}

bool WriteAll(HANDLE out, Piece piece) {
  const BYTE* bytes = piece.data();
  std::size_t size = piece.size();
  while (size > 0) {
    DWORD chunk = static_cast<DWORD>(std::min(size, kWriteStep));
    DWORD written = 0;
    if (!WriteFile(out, bytes, chunk, &written, nullptr)) return false;
    if (written == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    bytes += written;
    size -= written;
  }
  return true;
}

// The side file gets the file's mode and owner, so a save keeps who may read it.
// An owner this process may not give stays its own.
HRESULT TakeModeAndOwner(const std::string& path, const std::string& side) {
  struct stat was {};
  if (::stat(path.c_str(), &was) != 0) return errno == ENOENT ? S_OK : ErrnoResult(errno);
  struct stat now {};
  if (::stat(side.c_str(), &now) != 0) return ErrnoResult(errno);
  if ((now.st_uid != was.st_uid || now.st_gid != was.st_gid) && ::chown(side.c_str(), was.st_uid, was.st_gid) != 0 &&
      errno != EPERM)
    return ErrnoResult(errno);
  if (::chmod(side.c_str(), was.st_mode & 07777) != 0) return ErrnoResult(errno);
  return S_OK;
}

}  // namespace

bool IsReadOnlyFile(const char* path) {
  struct stat st {};
  if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if ((st.st_mode & 0222) == 0) return true;
  return ::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

NextFile::~NextFile() { Discard(); }

void NextFile::Discard() {
  if (handle_ == INVALID_HANDLE_VALUE) return;
  CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
  DWORD error = GetLastError();
  DeleteFileA(side_.c_str());
  SetLastError(error);
}

void NextFile::Leave() {
  if (handle_ == INVALID_HANDLE_VALUE) return;
  CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
}

HRESULT NextFile::Write(const std::string& path, const std::string& side, std::span<const Piece> pieces, DWORD access,
                        DWORD share) {
  Discard();
  path_ = path;
  side_ = side;
  HANDLE out =
      CreateFileA(side.c_str(), access | GENERIC_WRITE, share, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) return LastErrorResult();
  handle_ = out;
  HRESULT hr = TakeModeAndOwner(path, side);
  for (std::size_t i = 0; SUCCEEDED(hr) && i < pieces.size(); ++i)
    if (!WriteAll(out, pieces[i])) hr = LastErrorResult();
  if (SUCCEEDED(hr) && !FlushFileBuffers(out)) hr = LastErrorResult();
  if (FAILED(hr)) Discard();
  return hr;
}

HRESULT NextFile::PutInPlace(HANDLE* held) {
  if (handle_ == INVALID_HANDLE_VALUE) return E_UNEXPECTED;
  if (!ReplaceFileAtomic(side_.c_str(), path_.c_str())) return LastErrorResult();
  if (held != nullptr) {
    if (*held != INVALID_HANDLE_VALUE) CloseHandle(*held);
    *held = std::exchange(handle_, INVALID_HANDLE_VALUE);
  } else {
    CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE));
  }
  return S_OK;
}

HRESULT SaveFileAtomically(const char* path, const void* data, std::size_t size, HANDLE* held, DWORD access,
                           DWORD share) {
  if (IsReadOnlyFile(path)) return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
  // The temporary name never ends in ".dic" or ".frm", so searches for dictionaries
  // do not pick it up.
  std::string temp =
      std::string(path) + "." + std::to_string(getpid()) + "-" + std::to_string(g_tempCounter.fetch_add(1)) + ".tmp";
  NextFile next;
  const Piece whole(static_cast<const BYTE*>(data), size);
  HRESULT hr = next.Write(path, temp, std::span(&whole, 1), access, share);
  if (SUCCEEDED(hr)) hr = next.PutInPlace(held);
  return hr;
}

}  // namespace nvdic

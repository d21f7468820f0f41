#include "dictionary/SafeSave.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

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

// The temporary name of a save of `path`. It never ends in ".dic" or ".frm",
// so searches for dictionaries do not pick it up.
std::string TemporaryName(const char* path) {
  return std::string(path) + "." + std::to_string(getpid()) + "-" + std::to_string(g_tempCounter.fetch_add(1)) +
         ".tmp";
}

// Whether `text` holds digits as std::to_string writes them (no sign, no
// leading zero) for a number up to `max`, which goes to *value.
bool PlainNumber(std::string_view text, unsigned long long max, unsigned long long* value) {
  if (text.empty() || text.size() > 19 || (text.size() > 1 && text[0] == '0')) return false;
  *value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    *value = *value * 10 + static_cast<unsigned>(c - '0');
  }
  return *value <= max;
}

// The process that wrote the temporary file `name` of a save of the file named
// `base`, or 0 when `name` is not exactly such a file's name.
pid_t SaverOf(std::string_view name, std::string_view base) {
  constexpr std::string_view kEnd = ".tmp";
  if (name.size() <= base.size() + 1 + kEnd.size() || name.substr(0, base.size()) != base ||
      name[base.size()] != '.' || name.substr(name.size() - kEnd.size()) != kEnd)
    return 0;
  const std::string_view middle = name.substr(base.size() + 1, name.size() - base.size() - 1 - kEnd.size());
  const std::string_view::size_type dash = middle.find('-');
  unsigned long long pid = 0, counter = 0;
  if (dash == std::string_view::npos || !PlainNumber(middle.substr(0, dash), INT_MAX, &pid) ||
      !PlainNumber(middle.substr(dash + 1), UINT_MAX, &counter))
    return 0;
  return static_cast<pid_t>(pid);
}

bool ProcessGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Deletes a left temporary file unless someone holds it: a save holds its
// temporary file unshared from its creation to its rename.
void RemoveUnheld(const std::string& temp) {
  struct stat st {};
  if (::lstat(temp.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  HANDLE claim = CreateFileA(temp.c_str(), GENERIC_READ, FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  if (claim == INVALID_HANDLE_VALUE) return;
  DeleteFileA(temp.c_str());
  CloseHandle(claim);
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
  RemoveLeftTemporaries(path);
  const std::string temp = TemporaryName(path);
  NextFile next;
  const Piece whole(static_cast<const BYTE*>(data), size);
  HRESULT hr = next.Write(path, temp, std::span(&whole, 1), access, share);
  if (SUCCEEDED(hr)) hr = next.PutInPlace(held);
  return hr;
}

void RemoveLeftTemporaries(const char* path) {
  const char* slash = std::strrchr(path, '/');
  const std::string folder = slash == nullptr ? "." : slash == path ? "/" : std::string(path, slash);
  const std::string_view base = slash == nullptr ? path : slash + 1;
  if (base.empty()) return;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> left;
  while (const dirent* entry = ::readdir(dir)) {
    const pid_t saver = SaverOf(entry->d_name, base);
    // A live process's file may be a save at work (this process's among them);
    // a pid that is gone may still be one of another pid namespace's, which the
    // claim in RemoveUnheld keeps.
    if (saver > 0 && ProcessGone(saver)) left.push_back(folder + "/" + entry->d_name);
  }
  ::closedir(dir);
  const DWORD error = GetLastError();
  for (const std::string& temp : left) RemoveUnheld(temp);
  SetLastError(error);
}

}  // namespace nvdic

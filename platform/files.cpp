/*
 * Implements Win32-style file calls on POSIX descriptors. Opening or duplicating a file wraps a
 * descriptor in a FileObject, a folder search wraps a DIR in a FindObject, and both travel as
 * handles that CloseHandle destroys. Share modes live as lock bytes on the file itself, which
 * opens, copies, moves and deletes consult. Failures pass through SetPathError or SetErrnoError
 * into the thread's last error, so errno is saved before any cleanup call can overwrite it. The
 * public calls that write, rename or delete files ask MayChange first. The functions at the end
 * choose and create the program's own folders.
 */
#include "platform/files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <set>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/kernel.h"
#include "platform/testhooks.h"

using nvplatform::KernelObject;
using nvplatform::ObjectFromHandle;
using nvplatform::ObjectKind;

namespace {

// Share modes across opens and processes. Every open holds shared open-file-description
// locks on marker bytes far past any real data: one byte per access it has (read,
// write, delete) and one per access it refuses to share. An open conflicts when an
// access it wants is refused by someone else's marker, or when it refuses an access
// someone else holds. Markers are taken before the check, so two opens racing each
// other may both be refused, but never both admitted. The locks go with the last
// descriptor of the open (duplicates share them) and with the process. File systems
// without such locks get no share checks.
constexpr unsigned kAccessRead = FILE_SHARE_READ;
// The share flags double as access bits: bit c of a mask belongs to the bytes kAccessMarker + c
// and kDenyMarker + c, with c = 0 for read, 1 for write and 2 for delete.
constexpr unsigned kAccessWrite = FILE_SHARE_WRITE;
constexpr unsigned kAccessDelete = FILE_SHARE_DELETE;
// Six bytes are used, from max - 8 to max - 3, so start plus length stays inside off_t.
constexpr off_t kShareMarkers = std::numeric_limits<off_t>::max() - 8;
constexpr off_t kAccessMarker = kShareMarkers;
constexpr off_t kDenyMarker = kShareMarkers + 3;

// Sets or clears a lock without waiting. Classic process-owned locks would not do: they never
// conflict within one process, and they vanish when any descriptor of the file is closed.
bool LockByte(int fd, short type, off_t at, off_t length = 1) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = at;
  lock.l_len = length;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Asks whether a write lock would be refused, which even a shared marker of another open causes;
// the asking open's own locks do not count. The struct must start zeroed because these commands
// demand a zero l_pid. A query that fails reads as not held.
bool HeldByOthers(int fd, off_t at) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = at;
  lock.l_len = 1;
  return fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

void DropShareLocks(int fd) { LockByte(fd, F_UNLCK, kShareMarkers, 6); }

// True when the open may go ahead (its markers then stay with `fd`).
bool TakeShareLocks(int fd, unsigned access, DWORD shareMode) {
  if (access == 0) return true;  // an open for attributes only neither needs nor refuses sharing
  // A share mode of FILE_SHARE_READ alone gives deny = 6, so write and delete are refused. A
  // reader opened that way holds access byte 0 and deny bytes 1 and 2; a later writer finds deny
  // byte 1 held and is turned away.
  unsigned deny = ~shareMode & 7u;
  for (int c = 0; c < 3; ++c) {
    bool ok = true;
    if (access & (1u << c)) ok = LockByte(fd, F_RDLCK, kAccessMarker + c);
    if (ok && (deny & (1u << c))) ok = LockByte(fd, F_RDLCK, kDenyMarker + c);
    if (!ok) {
      // Markers already set are taken back too, since a partial set would make later opens see a
      // conflict from an open that does no checking itself.
      DropShareLocks(fd);
      return true;
    }
  }
  for (int c = 0; c < 3; ++c) {
    // Both directions count: the first test finds an open that refuses what this one wants, the
    // second an open that already has what this one refuses.
    if (((access & (1u << c)) && HeldByOthers(fd, kDenyMarker + c)) ||
        ((deny & (1u << c)) && HeldByOthers(fd, kAccessMarker + c))) {
      DropShareLocks(fd);
      return false;
    }
  }
  return true;
}

// Held while a file is deleted or moved: fails when an open refuses to share delete.
class DeleteAccess {
 public:
  // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer.
  explicit DeleteAccess(const char* path)
      : fd_(open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)) {}
  // Closing drops the delete marker, so the guard has to stay in scope until the rename or unlink
  // is done.
  ~DeleteAccess() {
    if (fd_ >= 0) close(fd_);
  }
  DeleteAccess(const DeleteAccess&) = delete;
  DeleteAccess& operator=(const DeleteAccess&) = delete;
  // A file that cannot be opened here is not refused: the operation itself reports.
  bool granted() const {
    // Sharing everything leaves the deny mask empty, so only another open's delete-deny byte can
    // stop the operation.
    return fd_ < 0 || TakeShareLocks(fd_, kAccessDelete, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  }

 private:
  int fd_;
};

// Works on the text alone: "a" gives ".", "/a" gives "/", and "/a/b" gives "/a".
std::string ParentOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// ENOENT says either the file or a folder on its way is missing.
DWORD MissingError(const char* path) {
  // Without this test an empty path would get "." as its parent and be reported as a missing file.
  if (path[0] == 0) return ERROR_PATH_NOT_FOUND;
  struct stat st {};
  if (stat(ParentOf(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return ERROR_FILE_NOT_FOUND;
  return ERROR_PATH_NOT_FOUND;
}

// Turns errno into a last error that is never zero: an errno of 0 would map to success, so it
// becomes ERROR_INVALID_FUNCTION. A folder met where a file is needed reads as access denied.
void SetPathError(int err, const char* path) {
  DWORD error;
  if (err == ENOENT) error = MissingError(path);
  else if (err == EISDIR) error = ERROR_ACCESS_DENIED;
  else error = Win32ErrorFromErrno(err);
  SetLastError(error != 0 ? error : ERROR_INVALID_FUNCTION);
}

void SetErrnoError(int err) {
  DWORD error = Win32ErrorFromErrno(err);
  SetLastError(error != 0 ? error : ERROR_INVALID_FUNCTION);
}

// A test may refuse any change on disk, or stop its process there.
bool MayChange(nvhooks::FileChange what) {
  // A non-zero answer is itself the error code that the caller's caller will see.
  DWORD refused = nvhooks::AskFileChange(what);
  if (refused == 0) return true;
  SetLastError(refused);
  return false;
}

bool CheckPath(const char* path) {
  if (path != nullptr) return true;
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

// Owns the descriptor and closes it on destruction, which also gives up its share markers unless a
// duplicate still has them.
class FileObject final : public KernelObject {
 public:
  static constexpr ObjectKind kKind = ObjectKind::File;
  FileObject(int fd, DWORD access) : KernelObject(kKind), fd_(fd), access_(access) {}
  ~FileObject() override { close(fd_); }
  int fd() const { return fd_; }
  DWORD access() const { return access_; }

 private:
  int fd_;
  // What the caller asked for, which can be less than the descriptor allows: a write-only open
  // normally runs on O_RDWR, and ReadFile must still refuse it.
  DWORD access_;
};

class FindObject final : public KernelObject {
 public:
  static constexpr ObjectKind kKind = ObjectKind::Find;
  FindObject(DIR* dir, std::string pattern) : KernelObject(kKind), dir_(dir), pattern_(std::move(pattern)) {}
  ~FindObject() override { closedir(dir_); }

  // Fills data with the next matching entry, in the order the folder yields them; data is left
  // alone when nothing more matches.
  bool Next(WIN32_FIND_DATAA* data) {
    while (const dirent* entry = readdir(dir_)) {
      const char* name = entry->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      size_t length = std::strlen(name);
      // A name that would not fit cFileName with its 0 byte is passed over, not cut.
      if (length >= MAX_PATH || !WildcardMatchNoCase(pattern_.c_str(), name)) continue;
      struct stat st {};
      // A link whose target is gone fails the first call, so the link itself is described instead.
      if (fstatat(dirfd(dir_), name, &st, 0) != 0) fstatat(dirfd(dir_), name, &st, AT_SYMLINK_NOFOLLOW);
      data->dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
      auto size = static_cast<std::uint64_t>(S_ISDIR(st.st_mode) ? 0 : st.st_size);
      // A size of 5 GiB (5368709120) splits into high 1 and low 1073741824.
      data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
      data->nFileSizeLow = static_cast<DWORD>(size);
      std::memcpy(data->cFileName, name, length + 1);
      return true;
    }
    return false;
  }

 private:
  DIR* dir_;
  std::string pattern_;
};

FileObject* FileFromHandle(HANDLE handle) { return ObjectFromHandle<FileObject>(handle); }

// Opens or creates by disposition and sets *created only when this call made the file; a negative
// result leaves the reason in errno. It does not truncate, which is left to CreateFileA.
int OpenForCreate(const char* path, int flags, DWORD disposition, bool* created) {
  bool creates = disposition == CREATE_NEW || disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
  // Creating exclusively first tells whether the file was there; a file removed
  // between the two tries is simply tried again.
  for (int attempt = 0; attempt < 16; ++attempt) {
    if (creates) {
      int fd = open(path, flags | O_CREAT | O_EXCL, 0666);
      if (fd >= 0) {
        *created = true;
        return fd;
      }
      // CREATE_NEW ends at an existing file, while the other creating modes go on to open what is
      // there.
      if (errno != EEXIST || disposition == CREATE_NEW) return -1;
    }
    int fd = open(path, flags);
    // Only ENOENT after EEXIST leads to another round. A link to a missing target gives that pair
    // every time, which is why the tries are limited.
    if (fd >= 0 || errno != ENOENT || !creates) return fd;
  }
  return -1;
}

// Copies the bytes of `from` into a fresh file beside `to`, then puts it in place;
// `to` is never left half written.
bool CopyIntoPlace(const char* from, const char* to, bool replace) {
  int in = open(from, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (in < 0) {
    SetPathError(errno, from);
    return false;
  }
  struct stat st {};
  if (fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
    // st starts zeroed, so a failed fstat never looks like a folder and its errno is the one kept.
    int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    close(in);
    SetPathError(err, from);
    return false;
  }
  // Refuses writers while the bytes are read. Delete must stay shared: MoveFileA calls this while
  // its own guard holds the delete marker on the same file, and refusing delete would make the
  // move block itself.
  if (!TakeShareLocks(in, kAccessRead, FILE_SHARE_READ | FILE_SHARE_DELETE)) {
    close(in);
    SetLastError(ERROR_SHARING_VIOLATION);
    return false;
  }
  // The temporary file sits in the target's folder, because rename and link cannot cross file
  // systems.
  std::string temp = std::string(to) + ".nvcopy-XXXXXX";
  int out = mkostemp(temp.data(), O_CLOEXEC);
  if (out < 0) {
    int err = errno;
    close(in);
    SetPathError(err, to);
    return false;
  }
  int err = 0;
  char buffer[65536];
  for (;;) {
    ssize_t got = read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got < 0) err = errno;
      break;
    }
    for (ssize_t done = 0; done < got && err == 0;) {
      // write may take only part of the buffer; the rest goes out from done onwards.
      ssize_t put = write(out, buffer + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) err = errno;
      else done += put;
    }
    if (err != 0) break;
  }
  // mkostemp makes the file with mode 0600, so the source's permission bits are put on before the
  // new name appears.
  if (err == 0 && fchmod(out, st.st_mode & 07777) != 0) err = errno;
  close(in);
  // close can be the first to report a failed write, but an earlier error takes precedence.
  if (close(out) != 0 && err == 0) err = errno;
  if (err == 0) {
    int rc = replace ? rename(temp.c_str(), to) : renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, to, RENAME_NOREPLACE);
    // Where the file system lacks RENAME_NOREPLACE, link serves instead, since it also fails with
    // EEXIST when the target is there.
    if (rc != 0 && !replace && (errno == EINVAL || errno == ENOSYS)) {
      rc = link(temp.c_str(), to);
    }
    if (rc != 0) err = errno;
  }
  // After a rename this finds nothing and does no harm; after a link it removes the spare name,
  // and after a failure the leftover copy. err was saved earlier, so the errno set here is
  // ignored.
  unlink(temp.c_str());
  if (err == EEXIST) {
    SetLastError(ERROR_FILE_EXISTS);
    return false;
  }
  if (err != 0) {
    SetPathError(err, to);
    return false;
  }
  return true;
}

// Returns a pointer that callers need not free. The set's nodes do not move when others are added,
// so earlier pointers stay valid, and equal texts share one entry.
const char* Intern(const std::string& text) {
  static std::mutex lock;
  static std::set<std::string> texts;
  std::lock_guard<std::mutex> guard(lock);
  return texts.insert(text).first->c_str();
}

// Creates the missing folders of `path`, each private to the user.
bool MakeFolders(const std::string& path) {
  // Starts at 1 to step over a leading slash: "/a/b" makes "/a" and then "/a/b". Folders that
  // exist keep their mode.
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/') continue;
    std::string part = path.substr(0, at);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      SetPathError(errno, part.c_str());
      return false;
    }
  }
  struct stat st {};
  // EEXIST was accepted above for anything of that name, so the end result still has to prove to
  // be a folder.
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  return true;
}

const char* NonEmptyEnv(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != 0 ? value : nullptr;
}

}  // namespace

HANDLE CreateFileA(const char* path, DWORD access, DWORD shareMode, void* /*security*/, DWORD disposition,
                   DWORD /*flags*/, HANDLE /*templateFile*/) {
  if (!CheckPath(path)) return INVALID_HANDLE_VALUE;
  bool write = (access & GENERIC_WRITE) != 0;
  // The range test relies on the dispositions being consecutive numbers from CREATE_NEW to
  // TRUNCATE_EXISTING. Truncating needs write access.
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING || (disposition == TRUNCATE_EXISTING && !write)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  if (disposition != OPEN_EXISTING && !MayChange(nvhooks::FileChange::kCreate)) return INVALID_HANDLE_VALUE;
  const int common = O_CLOEXEC | O_NOCTTY;
  bool created = false;
  // Asks for O_RDWR even when only writing is wanted, because the shared locks used as markers
  // need a descriptor open for reading.
  int fd = OpenForCreate(path, (write ? O_RDWR : O_RDONLY) | common, disposition, &created);
  // A file may allow writing but not reading; a caller that never asked to read can still have it.
  if (fd < 0 && errno == EACCES && write && (access & GENERIC_READ) == 0) {
    fd = OpenForCreate(path, O_WRONLY | common, disposition, &created);
  }
  if (fd < 0) {
    if (errno == EEXIST) SetLastError(ERROR_FILE_EXISTS);
    else SetPathError(errno, path);
    return INVALID_HANDLE_VALUE;
  }
  struct stat st {};
  // A read-only open of a folder succeeds in POSIX, so folders are turned away here.
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    close(fd);
    SetPathError(err, path);
    return INVALID_HANDLE_VALUE;
  }
  unsigned wanted = ((access & GENERIC_READ) ? kAccessRead : 0) | (write ? kAccessWrite : 0);
  if (!TakeShareLocks(fd, wanted, shareMode)) {
    close(fd);
    SetLastError(ERROR_SHARING_VIOLATION);
    return INVALID_HANDLE_VALUE;
  }
  // Truncation waits for the share check, so a refused open leaves the file as it was.
  if (((disposition == CREATE_ALWAYS && !created) || disposition == TRUNCATE_EXISTING) && ftruncate(fd, 0) != 0) {
    int err = errno;
    close(fd);
    SetErrnoError(err);
    return INVALID_HANDLE_VALUE;
  }
  // Success can still carry ERROR_ALREADY_EXISTS: that is how a caller of CREATE_ALWAYS or
  // OPEN_ALWAYS learns that the file was there before.
  bool existed = !created && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return nvplatform::ToHandle(std::make_unique<FileObject>(fd, access & (GENERIC_READ | GENERIC_WRITE)));
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD toRead, DWORD* read, void* overlapped) {
  if (read != nullptr) *read = 0;
  FileObject* f = FileFromHandle(file);
  if (f == nullptr) return FALSE;
  if (overlapped != nullptr || (buffer == nullptr && toRead != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if ((f->access() & GENERIC_READ) == 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  auto* bytes = static_cast<char*>(buffer);
  DWORD done = 0;
  // Goes on after short reads until the request is filled or the file ends. The end is no error:
  // the call returns TRUE with a smaller count, possibly 0.
  while (done < toRead) {
    ssize_t got = ::read(f->fd(), bytes + done, toRead - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      SetErrnoError(errno);
      if (read != nullptr) *read = done;
      return FALSE;
    }
    if (got == 0) break;
    done += static_cast<DWORD>(got);
  }
  if (read != nullptr) *read = done;
  return TRUE;
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD toWrite, DWORD* written, void* overlapped) {
  if (written != nullptr) *written = 0;
  FileObject* f = FileFromHandle(file);
  if (f == nullptr) return FALSE;
  if (overlapped != nullptr || (buffer == nullptr && toWrite != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if ((f->access() & GENERIC_WRITE) == 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (!MayChange(nvhooks::FileChange::kWrite)) return FALSE;
  const auto* bytes = static_cast<const char*>(buffer);
  DWORD done = 0;
  while (done < toWrite) {
    ssize_t put = ::write(f->fd(), bytes + done, toWrite - done);
    if (put < 0 && errno == EINTR) continue;
    // A write that takes nothing sets no errno, so it gets a code of its own; looping on would
    // never end.
    if (put <= 0) {
      if (put < 0) SetErrnoError(errno);
      else SetLastError(ERROR_WRITE_FAULT);
      // Bytes that went out before the failure are still counted, and the file position has moved
      // past them.
      if (written != nullptr) *written = done;
      return FALSE;
    }
    done += static_cast<DWORD>(put);
  }
  if (written != nullptr) *written = done;
  return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method) {
  FileObject* f = FileFromHandle(file);
  if (f == nullptr) return INVALID_SET_FILE_POINTER;
  std::int64_t move = distance;
  if (distanceHigh != nullptr) {
    // Both halves go through unsigned types so that the low one is not sign-extended over the high
    // one. High 0 with distance -1 means 4294967295; high -1 with distance -16 means -16.
    move = static_cast<std::int64_t>(static_cast<std::uint64_t>(static_cast<std::uint32_t>(*distanceHigh)) << 32 |
                                     static_cast<std::uint32_t>(distance));
  }
  int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
  if (whence < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (distanceHigh == nullptr) {
    // Without a high part the new position must fit the 32-bit answer; else the
    // platform refuses and leaves the position where it was.
    off_t from = 0;
    struct stat st {};
    // The position the move counts from, or -1 when it cannot be learned; the check below is then
    // skipped.
    if (whence == SEEK_CUR) from = lseek(f->fd(), 0, SEEK_CUR);
    else if (whence == SEEK_END) from = fstat(f->fd(), &st) == 0 ? st.st_size : -1;
    // The highest position allowed is 4294967294: from 4294967290 a move of 4 passes, and a move
    // of 5 would give the value that stands for failure.
    if (from >= 0 && from + move > static_cast<off_t>(INVALID_SET_FILE_POINTER) - 1) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_SET_FILE_POINTER;
    }
  }
  off_t at = lseek(f->fd(), move, whence);
  if (at < 0) {
    if (errno == EINVAL) SetLastError(ERROR_NEGATIVE_SEEK);
    else SetErrnoError(errno);
    return INVALID_SET_FILE_POINTER;
  }
  if (distanceHigh != nullptr) *distanceHigh = static_cast<LONG>(static_cast<std::uint64_t>(at) >> 32);
  // The low part may itself read as INVALID_SET_FILE_POINTER; a zero last error tells.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(at);
}

BOOL SetEndOfFile(HANDLE file) {
  FileObject* f = FileFromHandle(file);
  if (f == nullptr) return FALSE;
  if ((f->access() & GENERIC_WRITE) == 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (!MayChange(nvhooks::FileChange::kSetEnd)) return FALSE;
  // The current position becomes the size, so this cuts the file or extends it with zeros;
  // SetFilePointer normally comes first.
  off_t at = lseek(f->fd(), 0, SEEK_CUR);
  if (at < 0 || ftruncate(f->fd(), at) != 0) {
    SetErrnoError(errno);
    return FALSE;
  }
  return TRUE;
}

DWORD GetFileSize(HANDLE file, DWORD* sizeHigh) {
  FileObject* f = FileFromHandle(file);
  if (f == nullptr) return INVALID_FILE_SIZE;
  struct stat st {};
  if (fstat(f->fd(), &st) != 0) {
    SetErrnoError(errno);
    return INVALID_FILE_SIZE;
  }
  auto size = static_cast<std::uint64_t>(st.st_size);
  if (sizeHigh != nullptr) *sizeHigh = static_cast<DWORD>(size >> 32);
  // A low half of 0xFFFFFFFF looks like INVALID_FILE_SIZE, and the zero last error tells the two
  // apart.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size);
}

BOOL FlushFileBuffers(HANDLE file) {
  FileObject* f = FileFromHandle(file);
  if (f == nullptr) return FALSE;
  if (!MayChange(nvhooks::FileChange::kFlush)) return FALSE;
  if (fsync(f->fd()) != 0) {
    SetErrnoError(errno);
    return FALSE;
  }
  return TRUE;
}

// Flushing a file does not make its directory entry durable; after a create or rename the folder
// needs an fsync of its own.
BOOL FlushFolderOf(const char* path) {
  if (!CheckPath(path)) return FALSE;
  if (!MayChange(nvhooks::FileChange::kFlushFolder)) return FALSE;
  std::string folder = ParentOf(path);
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    SetPathError(errno, folder.c_str());
    return FALSE;
  }
  int err = fsync(fd) == 0 ? 0 : errno;
  close(fd);
  // Some file systems cannot flush a folder: their names need no flush.
  if (err != 0 && err != EINVAL && err != EROFS) {
    SetErrnoError(err);
    return FALSE;
  }
  return TRUE;
}

HANDLE DuplicateFileHandle(HANDLE file, DWORD access) {
  FileObject* f = FileFromHandle(file);
  if (f == nullptr) return INVALID_HANDLE_VALUE;
  // Zero means the same access as the original.
  if (access == 0) access = f->access();
  // A duplicate may narrow the access but not widen it: asking GENERIC_WRITE from a read-only
  // handle is refused.
  if ((access & (GENERIC_READ | GENERIC_WRITE) & ~f->access()) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  // dup() keeps one open file description: one position, one set of share markers.
  int fd = fcntl(f->fd(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    SetErrnoError(errno);
    return INVALID_HANDLE_VALUE;
  }
  return nvplatform::ToHandle(std::make_unique<FileObject>(fd, access & (GENERIC_READ | GENERIC_WRITE)));
}

BOOL CloseHandle(HANDLE handle) {
  KernelObject* object = nvplatform::AnyObjectFromHandle(handle);
  if (object == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Deleting through the base class runs the right destructor, so one call closes files and
  // searches alike.
  std::unique_ptr<KernelObject> closing(object);
  return TRUE;
}

BOOL MoveFileA(const char* from, const char* to) {
  if (!CheckPath(from) || !CheckPath(to) || !MayChange(nvhooks::FileChange::kRename)) return FALSE;
  DeleteAccess guard(from);
  if (!guard.granted()) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  // The kernel checks and renames in one step, so a target that appears at the last moment is not
  // overwritten.
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return TRUE;
  int err = errno;
  if (err == EINVAL || err == ENOSYS) {
    // No RENAME_NOREPLACE on this file system: a hard link cannot overwrite either.
    if (link(from, to) == 0) {
      if (unlink(from) == 0) return TRUE;
      err = errno;
      // The old name could not be removed, so the new one is withdrawn and the file does not end
      // up with two.
      unlink(to);
    } else {
      err = errno;
      struct stat st {};
      if (err == EPERM && lstat(to, &st) != 0 && errno == ENOENT) {
        err = rename(from, to) == 0 ? 0 : errno;  // a folder: checked just above
        if (err == 0) return TRUE;
      }
    }
  } else if (err == EXDEV) {
    // Another file system: copy, then remove the original (or the copy, on failure).
    struct stat st {};
    // Only regular files are copied. Anything else keeps EXDEV, which has no mapping and is
    // reported as ERROR_INVALID_FUNCTION.
    if (lstat(from, &st) == 0 && S_ISREG(st.st_mode)) {
      if (!CopyIntoPlace(from, to, false)) {
        // The copy reports an existing target with a different code from the one the rename path
        // gives, so the two are made alike.
        if (GetLastError() == ERROR_FILE_EXISTS) SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
      }
      if (unlink(from) == 0) return TRUE;
      err = errno;
      unlink(to);
    }
  }
  if (err == EEXIST) {
    SetLastError(ERROR_ALREADY_EXISTS);
  } else if (err == ENOENT) {
    struct stat st {};
    // ENOENT does not say which side is missing: if the source is there, the target's folder must
    // be the cause.
    SetLastError(lstat(from, &st) == 0 ? MissingError(to) : MissingError(from));
  } else {
    SetPathError(err, from);
  }
  return FALSE;
}

// Unlike MoveFileA this overwrites the target, and anyone opening it meets either the old file or
// the new one. It does not copy, so both paths must be on one file system.
BOOL ReplaceFileAtomic(const char* from, const char* to) {
  if (!CheckPath(from) || !CheckPath(to) || !MayChange(nvhooks::FileChange::kRename)) return FALSE;
  if (rename(from, to) != 0) {
    int err = errno;
    struct stat st {};
    if (err == ENOENT && lstat(from, &st) == 0) SetLastError(MissingError(to));
    else SetPathError(err, from);
    return FALSE;
  }
  return TRUE;
}

BOOL DeleteFileA(const char* path) {
  if (!CheckPath(path) || !MayChange(nvhooks::FileChange::kDelete)) return FALSE;
  DeleteAccess guard(path);
  if (!guard.granted()) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  // Handles already open keep working on the unlinked file until they close. A folder gives EISDIR
  // and so reads as access denied.
  if (unlink(path) != 0) {
    SetPathError(errno, path);
    return FALSE;
  }
  return TRUE;
}

BOOL CopyFileA(const char* from, const char* to, BOOL failIfExists) {
  if (!CheckPath(from) || !CheckPath(to) || !MayChange(nvhooks::FileChange::kCreate)) return FALSE;
  return CopyIntoPlace(from, to, !failIfExists) ? TRUE : FALSE;
}

DWORD GetFileAttributesA(const char* path) {
  if (!CheckPath(path)) return INVALID_FILE_ATTRIBUTES;
  struct stat st {};
  // stat follows links, so a link to a missing target counts as missing.
  if (stat(path, &st) != 0) {
    SetPathError(errno, path);
    return INVALID_FILE_ATTRIBUTES;
  }
  return S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

// Matches the whole name, with '*' for any run and '?' for exactly one character. Only the last
// '*' needs to be revisited, so there is no recursion.
bool WildcardMatchNoCase(const char* pattern, const char* name) {
  if (pattern == nullptr || name == nullptr) return false;
  // Folds only the ASCII letters, whatever the locale; other bytes must match exactly.
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  const char* p = pattern;
  const char* n = name;
  const char* starP = nullptr;  // just past the last '*' seen
  const char* starN = nullptr;  // where that '*' currently stops in the name
  while (*n != 0) {
    if (*p == '*') {
      starP = ++p;
      starN = n;
    } else if (*p != 0 && (*p == '?' || fold(*p) == fold(*n))) {
      ++p;
      ++n;
    } else if (starP != nullptr) {
      // Lets the last '*' swallow one more character and tries again. With "*.txt" on "a.txt.txt"
      // the pattern runs out after the first ".txt", so the star grows until it covers "a.txt".
      p = starP;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  return *p == 0;
}

HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data) {
  if (!CheckPath(pattern) || data == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string text(pattern);
  auto slash = text.rfind('/');
  // Wildcards work only after the last slash; the folder part is taken literally.
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : text.substr(0, slash);
  std::string match = slash == std::string::npos ? text : text.substr(slash + 1);
  if (match == "*.*") match = "*";  // the platform's "everything", dot or not
  // A pattern ending in a slash names no entry and finds nothing.
  if (match.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) {
    int err = errno;
    // A missing folder must read as ERROR_PATH_NOT_FOUND, but ENOENT would map to a missing file,
    // so ENOTDIR stands in for it.
    SetErrnoError(err == ENOENT || err == ENOTDIR ? ENOTDIR : err);
    return INVALID_HANDLE_VALUE;
  }
  // The object owns dir from here on, so the return for no match closes it too.
  auto find = std::make_unique<FindObject>(dir, std::move(match));
  if (!find->Next(data)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  SetLastError(ERROR_SUCCESS);
  return nvplatform::ToHandle(std::move(find));
}

BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data) {
  auto* f = ObjectFromHandle<FindObject>(find);
  if (f == nullptr) return FALSE;
  if (data == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!f->Next(data)) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  return TRUE;
}

BOOL FindClose(HANDLE find) {
  // Checks the kind first, so that a file handle passed by mistake is not closed.
  if (ObjectFromHandle<FindObject>(find) == nullptr) return FALSE;
  return CloseHandle(find);
}

// Gives a per-user folder, made on demand, or "" with the last error set. A relative
// XDG_RUNTIME_DIR is ignored, and only the last level of the path is created.
const char* RuntimeFolder() {
  const char* xdg = NonEmptyEnv("XDG_RUNTIME_DIR");
  std::string path = xdg != nullptr && xdg[0] == '/' ? std::string(xdg) + "/nolvex"
                                                     : "/tmp/nolvex-" + std::to_string(getuid());
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    SetPathError(errno, path.c_str());
    return "";
  }
  // Sockets and locks live here: refuse a folder someone else owns or can enter.
  struct stat st {};
  // lstat judges the entry itself, so a link at this path is refused whatever it points to.
  if (lstat(path.c_str(), &st) != 0) {
    SetPathError(errno, path.c_str());
    return "";
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != getuid()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return "";
  }
  // A folder that existed already may have wider permissions, so they are narrowed before use.
  if ((st.st_mode & 0777) != 0700 && chmod(path.c_str(), 0700) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return "";
  }
  return Intern(path);
}

// Only works out the path and creates nothing. An explicit root comes first, then an absolute
// XDG_CONFIG_HOME, then the home folder, with the user database standing in for an unset HOME.
std::string PlatformRootPath() {
  std::string path;
  if (const char* root = NonEmptyEnv("NOLVEX_PLATFORM_ROOT")) {
    path = root;
  } else if (const char* config = NonEmptyEnv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') {
    path = std::string(config) + "/nolvex";
  } else {
    const char* home = NonEmptyEnv("HOME");
    std::string fromPasswd;
    if (home == nullptr) {
      struct passwd entry {};
      struct passwd* found = nullptr;
      char buffer[4096];
      if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
        // pw_dir points into buffer, which ends with this block, so the text is copied out before
        // home refers to it.
        fromPasswd = found->pw_dir;
        home = fromPasswd.c_str();
      }
    }
    if (home == nullptr) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return "";
    }
    path = std::string(home) + "/.config/nolvex";
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

const char* PlatformRootFolder() {
  std::string path = PlatformRootPath();
  // On either failure the helper has already set the last error, and the caller sees only "".
  if (path.empty() || !MakeFolders(path)) return "";
  return Intern(path);
}

#include "include/UnknownLog.h"

#include "platform/fd.h"
#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using nvplatform::Fd;

// A claim between our open and our lock sends the writer round again; a claimer
// takes each log at most once per run, so a few rounds always suffice.
constexpr int kOpenRounds = 8;

int FailErrno(int err) {
  DWORD error = Win32ErrorFromErrno(err);
  SetLastError(error != 0 ? error : ERROR_INVALID_FUNCTION);
  return 0;
}

int Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

int LockFile(int fd, int how) {
  int r;
  do {
    r = flock(fd, how);
  } while (r != 0 && errno == EINTR);
  return r;
}

// True when `path` still names the file open as `fd`.
bool StillNamed(int fd, const char* path) {
  struct stat opened {};
  struct stat named {};
  return fstat(fd, &opened) == 0 && stat(path, &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

// Creates the log's own folder when missing; the folders above must exist.
void MakeLogFolder(const char* logPath) {
  const char* slash = std::strrchr(logPath, '/');
  if (slash == nullptr || slash == logPath) return;
  std::string folder(logPath, static_cast<std::size_t>(slash - logPath));
  mkdir(folder.c_str(), 0777);  // when this fails, the open below says why
}

int AppendBytes(const char* logPath, const std::string& bytes) {
  if (logPath == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (bytes.empty()) {
    SetLastError(ERROR_SUCCESS);
    return 1;
  }
  MakeLogFolder(logPath);
  for (int round = 0; round < kOpenRounds; ++round) {
    Fd fd(open(logPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666));
    if (fd.get() < 0) return errno == ENOENT ? Fail(ERROR_PATH_NOT_FOUND) : FailErrno(errno);  // a folder is missing
    if (LockFile(fd.get(), LOCK_EX) != 0) return FailErrno(errno);
    if (!StillNamed(fd.get(), logPath)) continue;  // claimed while we waited
    struct stat st {};
    if (fstat(fd.get(), &st) != 0) return FailErrno(errno);
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = write(fd.get(), bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        int err = n < 0 ? errno : ENOSPC;
        // Cut what got written: the caller keeps all the words and appends them again.
        (void)!ftruncate(fd.get(), st.st_size);
        return FailErrno(err);
      }
      done += static_cast<std::size_t>(n);
    }
    SetLastError(ERROR_SUCCESS);
    return 1;
  }
  return Fail(ERROR_SHARING_VIOLATION);
}

void AddWord(std::string* bytes, const CStr& word) {
  bytes->append(word.Text(), static_cast<std::size_t>(word.Length()));
  bytes->push_back('\n');
}

}  // namespace

CStr UnknownFolder(const char* dicUserDir) {
  CStr folder(dicUserDir != nullptr ? dicUserDir : "");
  if (folder.Length() > 0 && folder[folder.Length() - 1] != '/') folder += "/";
  folder += "Unknown/";
  return folder;
}

CStr UnknownLogPath(const char* dicUserDir, unsigned source, unsigned target, std::time_t when) {
  std::tm day{};
  if (localtime_r(&when, &day) == nullptr) day = std::tm{};
  char name[64];
  std::snprintf(name, sizeof name, "%02X-%02X.%04d-%02d-%02d.unknown", source & 0xFFu, target & 0xFFu,
                day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
  CStr path = UnknownFolder(dicUserDir);
  path += name;
  return path;
}

int AppendUnknownWords(const char* logPath, const CStr* words, int count) {
  try {
    std::string bytes;
    for (int i = 0; i < count; ++i) AddWord(&bytes, words[i]);
    return AppendBytes(logPath, bytes);
  } catch (const std::bad_alloc&) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
}

int AppendUnknownWords(const char* logPath, const TList<CStr>& words) {
  try {
    std::string bytes;
    for (int node = words.head; node >= 0; node = words.nodes[node].next) AddWord(&bytes, words.nodes[node].value);
    return AppendBytes(logPath, bytes);
  } catch (const std::bad_alloc&) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
}

int ClaimUnknownLog(const char* logPath) {
  if (logPath == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  try {
    Fd fd(open(logPath, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) return FailErrno(errno);
    if (LockFile(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      return errno == EWOULDBLOCK ? Fail(ERROR_SHARING_VIOLATION) : FailErrno(errno);
    }
    if (!StillNamed(fd.get(), logPath)) return Fail(ERROR_FILE_NOT_FOUND);
    std::string claimed = std::string(logPath) + ".p";
    // The lock ends with the descriptor, after the rename.
    return MoveFileA(logPath, claimed.c_str()) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
}

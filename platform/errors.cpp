/*
 * Holds each thread's last error and the file it concerned, and translates errno values into Win32
 * codes. After a failed POSIX call, SetLastErrorFromErrno reads errno, stores the code and returns
 * it, so it must run before another call can change errno. The file name is stored apart from the
 * code, and setting one leaves the other alone.
 */
#include "platform/types.h"

#include <cerrno>
#include <string>

namespace {
thread_local DWORD t_lastError = 0;
thread_local std::string t_lastErrorFile;
}

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD error) { t_lastError = error; }

DWORD Win32ErrorFromErrno(int err) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case ENOSPC: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case EWOULDBLOCK: return ERROR_LOCK_VIOLATION;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    case ENOSYS:
    case EOPNOTSUPP: return ERROR_NOT_SUPPORTED;
    // An errno without a case of its own still gives a non-zero code, so a failure cannot read as
    // success.
    default: return ERROR_INVALID_FUNCTION;
  }
}

DWORD SetLastErrorFromErrno() {
  DWORD error = Win32ErrorFromErrno(errno);
  SetLastError(error);
  return error;
}

HRESULT HResultFromLastError() { return HRESULT_FROM_WIN32(GetLastError()); }

void SetLastErrorFile(const char* path) {
  try {
    t_lastErrorFile = path != nullptr ? path : "";
  } catch (...) {
    // Copying the path can run out of memory; the name is then dropped, and no exception reaches
    // code that is already reporting an error.
    t_lastErrorFile.clear();
  }
}

// The pointer belongs to this thread's string and holds only until its next SetLastErrorFile.
const char* GetLastErrorFile() { return t_lastErrorFile.c_str(); }

/*
 * Moves files into the Trash, copies groups of files as a unit and supplies local time as a Win32
 * record. MoveToTrash reserves a name with an info file, fills it in and then moves the file
 * itself, taking the info file back if a later step fails. System errors come out as HRESULT
 * values, and no state is kept between calls.
 */
#include "dictionary/DicShell.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "platform/files.h"

namespace nvdic {

namespace {

namespace fs = std::filesystem;

HRESULT FromErrno(int error) {
  switch (error) {
    case ENOENT:
      return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    case EACCES:
    case EPERM:
      return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    case EEXIST:
      return HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
    case ENOSPC:
      return HRESULT_FROM_WIN32(ERROR_DISK_FULL);
    default:
      return E_FAIL;
  }
}

// The Trash records the original path as a URL path: bytes outside the
// unreserved set are escaped.
std::string EscapePath(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // The loop reads bytes as unsigned, so the shift stays within 0 to 15 even above 127. A
      // blank, 0x20, gives the digits 2 and 0, hence "%20".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

bool MakeFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return true;
  return false;
}

}  // namespace

std::string TrashFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') return std::string(data) + "/Trash";
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/.local/share/Trash";
}

HRESULT MoveToTrash(const std::string& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  if (ec) return E_FAIL;
  struct stat st;
  // A missing file fails here, before the Trash is touched; lstat looks at a symbolic link itself
  // and not at its target.
  if (::lstat(absolute.c_str(), &st) != 0) return FromErrno(errno);

  std::string trash = TrashFolder();
  fs::create_directories(trash, ec);
  // A failure to create the parent folders shows up here, since mkdir then fails too and sets
  // errno.
  if (!MakeFolder(trash) || !MakeFolder(trash + "/files") || !MakeFolder(trash + "/info"))
    return FromErrno(errno);

  // The info file is made first and exclusively: it reserves the name.
  std::string base = absolute.filename().string();
  std::string name, info;
  int fd = -1;
  // Tries "a.dic", then "a.dic.2", "a.dic.3" and so on. Only a name already taken leads to the
  // next try.
  for (int n = 1; n < 10000 && fd < 0; ++n) {
    name = n == 1 ? base : base + "." + std::to_string(n);
    info = trash + "/info/" + name + ".trashinfo";
    fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0 && errno != EEXIST) return FromErrno(errno);
  }
  if (fd < 0) return HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);

  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[32];
  std::strftime(date, sizeof(date), "%Y-%m-%dT%H:%M:%S", &local);
  std::string text = "[Trash Info]\nPath=" + EscapePath(absolute.string()) + "\nDeletionDate=" + date + "\n";
  bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  std::string target = trash + "/files/" + name;
  if (!written) {
    ::unlink(info.c_str());
    return HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
  }
  if (::rename(absolute.c_str(), target.c_str()) != 0) {
    // Saved at once, as the calls below may overwrite errno.
    int error = errno;
    bool moved = false;
    if (error == EXDEV) {
      // Another file system: copy, then remove the original.
      fs::copy_file(absolute, target, fs::copy_options::none, ec);
      if (!ec && ::unlink(absolute.c_str()) == 0) {
        moved = true;
      } else {
        ::unlink(target.c_str());
      }
    }
    if (!moved) {
      ::unlink(info.c_str());
      return FromErrno(error == EXDEV ? EIO : error);
    }
  }
  return S_OK;
}

HRESULT CopyFilesNoReplace(const std::vector<std::string>& from, const std::vector<std::string>& to) {
  for (std::size_t i = 0; i < from.size(); ++i) {
    SetLastError(0);
    if (!CopyFileA(from[i].c_str(), to[i].c_str(), 1)) {
      // The error is taken before the clean-up can change it. Only the earlier copies are deleted:
      // target i may be an existing file that blocked the copy.
      HRESULT hr = HResultFromLastError();
      for (std::size_t k = 0; k < i; ++k) DeleteFileA(to[k].c_str());
      return hr;
    }
  }
  return S_OK;
}

void GetLocalTime(SYSTEMTIME* now) {
  // One clock reading feeds both seconds and milliseconds, so they belong to the same moment.
  auto clock = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(clock);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  now->wYear = static_cast<WORD>(local.tm_year + 1900);
  now->wMonth = static_cast<WORD>(local.tm_mon + 1);
  now->wDayOfWeek = static_cast<WORD>(local.tm_wday);
  now->wDay = static_cast<WORD>(local.tm_mday);
  now->wHour = static_cast<WORD>(local.tm_hour);
  now->wMinute = static_cast<WORD>(local.tm_min);
  now->wSecond = static_cast<WORD>(local.tm_sec);
  now->wMilliseconds = static_cast<WORD>(ms);
}

}  // namespace nvdic

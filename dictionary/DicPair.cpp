#include "dictionary/DicPair.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "dictionary/DicConstants.h"
#include "dictionary/DicNames.h"
#include "dictionary/DicObject.h"
#include "dictionary/SafeSave.h"
#include "include/Crc32.h"
#include "platform/files.h"
#include "platform/testhooks.h"

namespace nvdic {

namespace {

HRESULT LastErrorResult() {
  DWORD error = GetLastError();
  return HRESULT_FROM_WIN32(error != 0 ? error : ERROR_WRITE_FAULT);
}

// A file opened so that no one else may read or write it while it is held. A
// save holds its files unshared while it runs, so they cannot be claimed then:
// what can be claimed was left by a save that stopped.
class Claim {
 public:
  explicit Claim(const std::string& path)
      : handle_(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr)),
        error_(handle_ == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS) {}
  ~Claim() {
    if (held()) CloseHandle(handle_);
  }
  Claim(const Claim&) = delete;
  Claim& operator=(const Claim&) = delete;

  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }
  bool missing() const { return error_ == ERROR_FILE_NOT_FOUND || error_ == ERROR_PATH_NOT_FOUND; }
  // Neither held nor missing: held by a running save (S_OK: nothing to do
  // now), or the failure that keeps the file from being looked at.
  HRESULT unclaimed() const { return error_ == ERROR_SHARING_VIOLATION ? S_OK : HRESULT_FROM_WIN32(error_); }
  HANDLE handle() const { return handle_; }

 private:
  HANDLE handle_;
  DWORD error_;
};

HRESULT Remove(const std::string& path) {
  if (DeleteFileA(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND) return S_OK;
  return LastErrorResult();
}

HRESULT FlushFolder(const std::string& path) { return FlushFolderOf(path.c_str()) ? S_OK : LastErrorResult(); }

// The marker and the stamp of a file in the current layout (bytes 304 to 323).
constexpr int kMarkAndStamp = kDicBlockOffset - kDicMarkerOffset;

// Read past the share check: the save that recovers holds its own files unshared.
bool ReadMarkAndStamp(const std::string& path, BYTE out[kMarkAndStamp]) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  bool read = ::pread(fd, out, kMarkAndStamp, kDicMarkerOffset) == kMarkAndStamp;
  ::close(fd);
  return read;
}

// The second side file is whole (its checksum holds) and was written by the
// save that put the first file in place (the two carry one stamp).
bool BelongsToFirst(const Claim& side, const std::string& sidePath, const std::string& first) {
  BYTE head[4];
  DWORD got = 0;
  if (SetFilePointer(side.handle(), 0, nullptr, FILE_BEGIN) != 0 || !ReadFile(side.handle(), head, 4, &got, nullptr) ||
      got != 4)
    return false;
  const unsigned stored = head[0] | (head[1] << 8) | (head[2] << 16) | (unsigned(head[3]) << 24);
  if (Crc32File(side.handle(), 4, 0xFFFFFFFFu) != stored) return false;
  BYTE a[kMarkAndStamp], b[kMarkAndStamp];
  return ReadMarkAndStamp(sidePath, b) && ReadMarkAndStamp(first, a) && std::memcmp(a, b, kMarkAndStamp) == 0 &&
         (a[0] | (a[1] << 8)) == kDicMarker;
}

// What `path` is now: absent, empty (a new pair's placeholder) or more.
enum class Size { kMissing, kEmpty, kFilled };
Size SizeOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT ? Size::kMissing : Size::kFilled;
  return S_ISREG(st.st_mode) && st.st_size == 0 ? Size::kEmpty : Size::kFilled;
}

// A new pair's files exist, empty, from its open on; a maker that stopped before
// its first save left them, and they would stand in the way of the name.
HRESULT RemoveEmptyPair(const PairPaths& pair) {
  const Size first = SizeOf(pair.first), second = SizeOf(pair.second);
  if (first == Size::kFilled || second == Size::kFilled || (first == Size::kMissing && second == Size::kMissing))
    return S_OK;
  Claim a(pair.first), b(pair.second);
  for (const Claim* file : {&a, &b}) {
    if (!file->held() && !file->missing()) return file->unclaimed();  // held: the maker still runs
    if (file->held() && GetFileSize(file->handle(), nullptr) != 0) return S_OK;
  }
  HRESULT hr = b.held() ? Remove(pair.second) : S_OK;
  if (SUCCEEDED(hr) && a.held()) hr = Remove(pair.first);
  return hr;
}

// Opens of pairs in one folder recover in turn, so an open that finds a save to
// finish while another open finishes it waits until the pair is whole, rather
// than taking the other's claims for a running save or meeting its claim on the
// file just put in place. A turn is short: it never waits on a save. It is an
// flock on the folder, so it goes with its process and holds between users; a
// folder that cannot be locked recovers without turns. A thread that recovers
// again inside its own turn (a test hook on a change) takes no second one.
class RecoveryTurn {
 public:
  explicit RecoveryTurn(const std::string& path) {
    if (InTurn(std::this_thread::get_id())) return;
    const std::string::size_type slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    bool held = Lock(LOCK_EX | LOCK_NB);
    if (!held && errno == EWOULDBLOCK) {
      nvhooks::TellLockWait(folder.c_str());
      held = Lock(LOCK_EX);
    }
    if (!held) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
    std::lock_guard<std::mutex> hold(Turns().lock);
    Turns().threads.push_back(std::this_thread::get_id());
  }
  ~RecoveryTurn() {
    if (fd_ < 0) return;
    {
      std::lock_guard<std::mutex> hold(Turns().lock);
      auto& threads = Turns().threads;
      threads.erase(std::find(threads.begin(), threads.end(), std::this_thread::get_id()));
    }
    ::close(fd_);  // the lock goes with it
  }
  RecoveryTurn(const RecoveryTurn&) = delete;
  RecoveryTurn& operator=(const RecoveryTurn&) = delete;

 private:
  // The threads of this process in a turn (no thread_local: the server is a
  // module that is loaded and unloaded).
  struct Holders {
    std::mutex lock;
    std::vector<std::thread::id> threads;
  };
  static Holders& Turns() {
    static Holders holders;
    return holders;
  }
  static bool InTurn(std::thread::id thread) {
    std::lock_guard<std::mutex> hold(Turns().lock);
    return std::find(Turns().threads.begin(), Turns().threads.end(), thread) != Turns().threads.end();
  }
  bool Lock(int how) const {
    int rc;
    while ((rc = ::flock(fd_, how)) != 0 && errno == EINTR) {
    }
    return rc == 0;
  }

  int fd_ = -1;
};

// The side files: undone while the first is there, else the second finished.
HRESULT RecoverSides(const PairPaths& pair) {
  const std::string firstSide = PairSideFile(pair.first), secondSide = PairSideFile(pair.second);
  {
    Claim first(firstSide);
    if (first.held()) {
      // The save never took effect. The second side file goes first, so that
      // a stop in between leaves what is found here again.
      Claim second(secondSide);
      if (!second.held() && !second.missing()) return second.unclaimed();
      HRESULT hr = second.held() ? Remove(secondSide) : S_OK;
      if (SUCCEEDED(hr) && second.held()) hr = FlushFolder(secondSide);
      return SUCCEEDED(hr) ? Remove(firstSide) : hr;
    }
    if (!first.missing()) return first.unclaimed();
  }
  Claim second(secondSide);
  if (second.held()) {
    // The save took effect: its second file is put in place. A side file that
    // does not belong to the first file cannot finish any save.
    if (!BelongsToFirst(second, secondSide, pair.first)) return Remove(secondSide);
    if (!ReplaceFileAtomic(secondSide.c_str(), pair.second.c_str())) return LastErrorResult();
    return FlushFolder(pair.second);
  }
  return second.missing() ? S_OK : second.unclaimed();
}

}  // namespace

PairPaths UserPairPaths(const CStr& name, BYTE a, BYTE b) {
  const BYTE low = std::min(a, b), high = std::max(a, b);
  return {UserDictionaryPath(name, low, high).Text(), UserDictionaryPath(name, high, low).Text()};
}

std::string PairSideFile(const std::string& path) { return path + ".next"; }

HRESULT RecoverPair(const PairPaths& pair) {
  RecoveryTurn turn(pair.first);
  HRESULT hr = RecoverSides(pair);
  return SUCCEEDED(hr) ? RemoveEmptyPair(pair) : hr;
}

HRESULT SavePair(CDicObject& first, CDicObject& second, DicFileInfo* info) {
  if (first.FileCount() != 1 || second.FileCount() != 1) return E_UNEXPECTED;
  const PairPaths pair{first.TopPath().Text(), second.TopPath().Text()};
  // A save of this pair that failed after it took effect left work to finish.
  HRESULT hr = RecoverPair(pair);
  if (FAILED(hr)) return hr;
  if (IsReadOnlyFile(pair.first.c_str()) || IsReadOnlyFile(pair.second.c_str())) return NV_E_READONLY;
  hr = first.RebuildFlags();
  if (SUCCEEDED(hr)) hr = second.RebuildFlags();
  if (FAILED(hr)) return hr;

  CDicFile& firstFile = *first.File(0);
  CDicFile& secondFile = *second.File(0);
  NextFile firstNext, secondNext;
  hr = firstFile.WriteNext(info, PairSideFile(pair.first).c_str(), firstNext);
  if (SUCCEEDED(hr)) hr = secondFile.WriteNext(info, PairSideFile(pair.second).c_str(), secondNext);
  if (SUCCEEDED(hr)) hr = firstFile.PutInPlace(firstNext);
  if (FAILED(hr)) {
    // Never took effect: the side files go in the order RecoverPair relies on.
    if (secondNext.Written()) {
      secondNext.Discard();
      if (FAILED(FlushFolder(pair.second))) {
        firstNext.Leave();
        return hr;
      }
    }
    firstNext.Discard();
    return hr;
  }
  // Taken effect: a failure from here leaves the second file to the next open.
  hr = FlushFolder(pair.first);
  if (SUCCEEDED(hr)) hr = secondFile.PutInPlace(secondNext);
  if (FAILED(hr)) {
    secondNext.Leave();
    return hr;
  }
  return FlushFolder(pair.second);
}

}  // namespace nvdic

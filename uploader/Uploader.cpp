#include "uploader/Uploader.h"

#include "include/Http.h"
#include "include/UnknownLog.h"
#include "platform/activation.h"
#include "platform/files.h"
#include "platform/net.h"
#include "platform/sync.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr const char* kSection = "Nolvex";
constexpr DWORD kErrorFileTooLarge = 223;  // ERROR_FILE_TOO_LARGE

bool ByteLess(const CStr& a, const CStr& b) {
  const int la = a.Length();
  const int lb = b.Length();
  const int c = std::memcmp(a.Text(), b.Text(), static_cast<std::size_t>(std::min(la, lb)));
  return c < 0 || (c == 0 && la < lb);
}

bool SameBytes(const CStr& a, const CStr& b) { return !ByteLess(a, b) && !ByteLess(b, a); }

// A text setting of any length; false when it is missing or not a text.
bool ReadText(ISettings* settings, const char* name, CStr* text) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD size = 0;
    HRESULT hr = settings->GetString(name, nullptr, &size);
    if (hr != NV_E_MOREDATA || size == 0) return false;
    std::string buffer(size, '\0');
    hr = settings->GetString(name, buffer.data(), &size);
    if (SUCCEEDED(hr)) {
      *text = buffer.c_str();
      return true;
    }
    if (hr != NV_E_MOREDATA) return false;  // else it grew in between: again
  }
  return false;
}

// The names of the plain files matching `pattern` in `folder`, listed before any
// of them is renamed or deleted.
std::vector<CStr> ListFiles(const CStr& folder, const char* pattern) {
  std::vector<CStr> names;
  CStr search = folder;
  search += pattern;
  WIN32_FIND_DATAA found{};
  HANDLE find = FindFirstFileA(search.Text(), &found);
  if (find == INVALID_HANDLE_VALUE || find == nullptr) return names;
  try {
    do {
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) names.emplace_back(found.cFileName);
    } while (FindNextFileA(find, &found));
  } catch (...) {
    FindClose(find);
    throw;
  }
  FindClose(find);
  return names;
}

class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  ~FileHandle() {
    if (ok()) CloseHandle(handle_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  bool ok() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE get() const { return handle_; }
  // Closes now and tells whether the close went well.
  bool Close() {
    HANDLE h = std::exchange(handle_, INVALID_HANDLE_VALUE);
    return CloseHandle(h) != FALSE;
  }

 private:
  HANDLE handle_;
};

int Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

// atol on a line that need not end in a 0 byte, kept within 32 bits.
LONG LeadingNumber(const char* text, std::size_t length) {
  std::size_t i = 0;
  while (i < length && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > INT_MAX) {
      value = INT_MAX;
      break;
    }
  }
  return static_cast<LONG>(negative ? -value : value);
}

}  // namespace

// ---- word-count files

int ReadWordCounts(const CStr& path, CStrs* list, int withCounts) {
  list->Clear();
  FileHandle file(
      CreateFileA(path.Text(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.ok()) return 0;
  DWORD high = 0;
  SetLastError(ERROR_SUCCESS);
  const DWORD size = GetFileSize(file.get(), &high);
  if (size == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) return 0;
  if (high != 0 || size > static_cast<DWORD>(INT_MAX)) return Fail(kErrorFileTooLarge);
  std::string bytes(size, '\0');
  DWORD done = 0;
  while (done < size) {
    DWORD got = 0;
    if (!ReadFile(file.get(), bytes.data() + done, size - done, &got, nullptr)) return 0;
    if (got == 0) return Fail(ERROR_HANDLE_EOF);  // cut short while we read
    done += got;
  }

  // The lines, as (start, length); a final line feed adds no line.
  std::vector<std::pair<std::size_t, std::size_t>> lines;
  for (std::size_t start = 0; start < bytes.size();) {
    const void* end = std::memchr(bytes.data() + start, '\n', bytes.size() - start);
    const std::size_t stop = end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - bytes.data())
                                            : bytes.size();
    lines.emplace_back(start, stop - start);
    start = stop + 1;
  }
  const std::size_t step = withCounts != 0 ? 2 : 1;
  const int entries = static_cast<int>(lines.size() / step);
  list->SetCount(entries);
  for (int k = 0; k < entries; ++k) {
    const auto& word = lines[static_cast<std::size_t>(k) * step];
    (*list)[k].Assign(bytes.data() + word.first, static_cast<int>(word.second));
    LONG count = 0;
    if (withCounts != 0) {
      const auto& number = lines[static_cast<std::size_t>(k) * step + 1];
      count = LeadingNumber(bytes.data() + number.first, number.second);
    }
    list->SetValue(k, count);
  }
  SetLastError(ERROR_SUCCESS);
  return 1;
}

int WriteWordCounts(const CStr& path, CStrs* list, const std::function<void()>& beforeReplace) {
  std::string bytes;
  char number[16];
  for (int i = 0; i < list->Count(); ++i) {
    const CStr& word = (*list)[i];
    bytes.append(word.Text(), static_cast<std::size_t>(word.Length()));
    bytes.push_back('\n');
    bytes.append(number, static_cast<std::size_t>(std::snprintf(number, sizeof number, "%d\n", list->GetValue(i))));
  }
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return Fail(kErrorFileTooLarge);

  CStr temp = path;
  temp += ".tmp";
  FileHandle file(CreateFileA(temp.Text(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.ok()) return 0;
  DWORD written = 0;
  const bool whole = WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                     written == bytes.size() && FlushFileBuffers(file.get());
  const bool closed = file.Close();
  if (!whole || !closed) {
    const DWORD error = GetLastError();
    DeleteFileA(temp.Text());
    return Fail(error != ERROR_SUCCESS ? error : ERROR_WRITE_FAULT);
  }
  if (beforeReplace) beforeReplace();
  if (!ReplaceFileAtomic(temp.Text(), path.Text())) {
    const DWORD error = GetLastError();
    DeleteFileA(temp.Text());
    return Fail(error);
  }
  return 1;
}

void AddWordCounts(CStrs* counts, const CStrs& words) {
  struct Entry {
    const CStr* text;
    long long count;
  };
  // The words sorted once, then merged with the list in one pass: the same list
  // that an ordered insert of each word gives, without moving its tail each time.
  std::vector<const CStr*> sorted;
  sorted.reserve(static_cast<std::size_t>(words.Count()));
  for (int i = 0; i < words.Count(); ++i) sorted.push_back(&words[i]);
  std::sort(sorted.begin(), sorted.end(), [](const CStr* a, const CStr* b) { return ByteLess(*a, *b); });

  std::vector<Entry> all;
  all.reserve(static_cast<std::size_t>(counts->Count()) + sorted.size());
  bool ordered = true;
  for (int i = 1; i < counts->Count() && ordered; ++i) ordered = ByteLess((*counts)[i - 1], (*counts)[i]);
  if (ordered) {
    const int n = counts->Count();
    int i = 0;
    std::size_t j = 0;
    while (i < n || j < sorted.size()) {
      if (j == sorted.size() || (i < n && ByteLess((*counts)[i], *sorted[j]))) {
        all.push_back({&(*counts)[i], counts->GetValue(i)});
        ++i;
        continue;
      }
      // The next word comes here: into the list's entry for it, or a new one.
      if (i < n && !ByteLess(*sorted[j], (*counts)[i])) {
        all.push_back({&(*counts)[i], counts->GetValue(i)});
        ++i;
      } else {
        all.push_back({sorted[j], 0});
      }
      for (; j < sorted.size() && SameBytes(*sorted[j], *all.back().text); ++j) ++all.back().count;
    }
  } else {
    // A list edited out of order or holding a word twice comes out ordered, each word once.
    for (int i = 0; i < counts->Count(); ++i) all.push_back({&(*counts)[i], counts->GetValue(i)});
    for (const CStr* word : sorted) all.push_back({word, 1});
    std::stable_sort(all.begin(), all.end(), [](const Entry& a, const Entry& b) { return ByteLess(*a.text, *b.text); });
  }

  std::size_t kept = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (kept > 0 && SameBytes(*all[kept - 1].text, *all[i].text)) {
      all[kept - 1].count += all[i].count;
    } else {
      all[kept++] = all[i];
    }
  }
  CStrs merged;
  merged.SetCount(static_cast<int>(kept));
  for (std::size_t i = 0; i < kept; ++i) {
    merged[static_cast<int>(i)] = *all[i].text;
    merged.SetValue(static_cast<int>(i), static_cast<LONG>(std::clamp<long long>(all[i].count, INT_MIN, INT_MAX)));
  }
  *counts = std::move(merged);
}

// ---- the run

CUploader::CUploader()
    : Now([] { return static_cast<std::int64_t>(std::time(nullptr)); }),
      IsOnline([] { return InternetGetConnectedState(nullptr, 0) != FALSE; }) {}

CUploader::~CUploader() {
  if (Settings != nullptr) Settings->Release();
}

int CUploader::ReadUploaderSettings() {
  ISettings* settings = nullptr;
  if (FAILED(CoCreateInstance(CLSID_Settings, nullptr, CLSCTX_INPROC_SERVER, IID_ISettings,
                              reinterpret_cast<void**>(&settings))) ||
      settings == nullptr) {
    return 0;
  }
  if (Settings != nullptr) Settings->Release();
  Settings = settings;
  settings->OpenKey(kSection);
  CStr dicUser;
  const bool haveDicUser = ReadText(settings, "DicUser", &dicUser);

  BYTE stamp[4] = {};
  DWORD size = sizeof stamp;
  const std::int64_t now = Now();
  if (FAILED(settings->GetBinary("UnkUp", stamp, &size))) {
    StoreUploadTime(now);
    UploadDue = 0;
  } else {
    // Unsigned, so the stamps go on past 2038.
    const std::uint32_t last = std::uint32_t{stamp[0]} | std::uint32_t{stamp[1]} << 8 | std::uint32_t{stamp[2]} << 16 |
                               std::uint32_t{stamp[3]} << 24;
    UploadDue = now - static_cast<std::int64_t>(last) >= kUploadPeriod ? 1 : 0;
  }

  DicUserDir = haveDicUser ? dicUser : CStr();
  UnknownDir = UnknownFolder(DicUserDir.Text());
  if (!ReadText(settings, "UploadHost", &UploadHost)) UploadHost = kDefaultUploadHost;
  if (!ReadText(settings, "UploadPath", &UploadPath)) UploadPath = kDefaultUploadPath;
  // An empty folder would put the files wherever the program happens to run.
  return haveDicUser && !DicUserDir.IsEmpty() ? 1 : 0;
}

void CUploader::StoreUploadTime(std::int64_t now) {
  const auto stamp = static_cast<std::uint32_t>(now);
  const BYTE bytes[4] = {static_cast<BYTE>(stamp), static_cast<BYTE>(stamp >> 8), static_cast<BYTE>(stamp >> 16),
                         static_cast<BYTE>(stamp >> 24)};
  Settings->OpenKey(kSection);
  Settings->SetBinary("UnkUp", bytes, sizeof bytes);
}

void CUploader::ClaimUnknownLogs() {
  for (const CStr& name : ListFiles(UnknownDir, "*.unknown")) {
    CStr log = UnknownDir;
    log += name;
    ClaimUnknownLog(log.Text());  // a log being written stays for the next run
  }
}

void CUploader::MergeUnknownLogs() {
  for (const CStr& name : ListFiles(UnknownDir, "*.unknown.p")) {
    CStr log = UnknownDir;
    log += name;
    const int dot = name.Find('.');
    CStr send = UnknownDir;
    send += name.UpTo(dot - 1);
    send += ".send";

    // A log leaves only once its words are in the send file; otherwise it waits
    // for the next run.
    CStrs words;
    if (!ReadWordCounts(log, &words, 0)) continue;
    CStrs counts;
    if (!ReadWordCounts(send, &counts, 1)) {
      if (GetLastError() != ERROR_FILE_NOT_FOUND) continue;  // there, but unreadable: never overwrite it
      counts.Clear();
    }
    AddWordCounts(&counts, words);
    if (!WriteWordCounts(send, &counts, BeforeSendReplace)) continue;
    DeleteFileA(log.Text());
  }
}

void CUploader::UploadSendFiles() {
  if (!IsOnline()) {
    const std::uintptr_t timer = SetTimer(nullptr, 0, RetryMs, nullptr);
    if (timer == 0) return;
    bool online = false;
    MSG msg{};
    for (;;) {
      const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
      if (got == 0 || got == -1) break;  // WM_QUIT: the session ends
      // Without windows there is no one to dispatch other messages to.
      if (msg.message == WM_TIMER && IsOnline()) {
        online = true;
        break;
      }
    }
    KillTimer(nullptr, timer);
    if (!online) return;
  }

  bool complete = true;
  for (const CStr& name : ListFiles(UnknownDir, "*.send")) {
    CStr send = UnknownDir;
    send += name;
    if (PostFile(UploadHost.Text(), UploadPath.Text(), send.Text()) == 200) {
      DeleteFileA(send.Text());
    } else {
      complete = false;  // sent again, with its counts still growing, at a later run
    }
  }
  if (complete) StoreUploadTime(Now());
}

int UploaderMain() {
  HANDLE mutex = CreateMutexA(nullptr, TRUE, "NolvexU.exe");
  if (mutex == nullptr) return 0;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return 0;
  }
  int code = 0;
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  {
    CUploader uploader;
    try {
      if (!uploader.ReadUploaderSettings()) {
        code = 1;
      } else {
        uploader.ClaimUnknownLogs();
        uploader.MergeUnknownLogs();
        if (uploader.UploadDue) uploader.UploadSendFiles();
      }
    } catch (...) {
      // Whatever was not merged or sent waits on disk for the next run.
    }
  }  // the settings view goes before COM
  if (SUCCEEDED(com)) CoUninitialize();
  ReleaseMutex(mutex);
  CloseHandle(mutex);
  return code;
}

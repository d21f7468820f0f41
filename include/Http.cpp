/*
 * Fetches the start of a web page and posts a file as a multipart body, both through blocking
 * libcurl transfers. Each call creates its own curl handle, sets it up completely, runs it and
 * reports through the thread's last error. The callbacks receive a pointer to a Page, a Reply or a
 * MultipartBody that belongs to the running call, so that object has to outlive the transfer. Two
 * callbacks end a transfer early by taking fewer bytes than offered, which curl reports as an
 * error; the callers recognise that case by what has arrived so far.
 */
#include "include/Http.h"

#include "platform/files.h"
#include "platform/net.h"
#include "platform/testhooks.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

constexpr char kFetchAgent[] = "Nolvex";
constexpr char kPostAgent[] = "Ostrelle";
// Fixed for every upload; the receiving end is used to it.
constexpr char kBoundary[] = "zo6h7eizzbis007uren4tl5u776phopwgx2";
// Pins the boundary at 35 characters plus the 0 byte; an edit that changes its length does not
// compile.
static_assert(sizeof(kBoundary) == 36);
constexpr std::size_t kPageCap = 4096;
constexpr DWORD kFilePiece = 4096;
constexpr long kMaxRedirects = 5;

bool StartCurl() {
  // The static is initialized once even when several threads arrive together, and its result is
  // kept: after a failed start every later call fails too.
  static const bool started = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return started;
}

struct EasyCleanup {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
using Easy = std::unique_ptr<CURL, EasyCleanup>;

struct ListCleanup {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, ListCleanup>;

// An open file of the platform layer, closed when it goes.
class OpenFile {
 public:
  explicit OpenFile(HANDLE handle) : handle_(handle) {}
  ~OpenFile() {
    if (valid()) CloseHandle(handle_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// Each code without a case of its own becomes the internal error. That includes a write error,
// which the callers sort out first when they caused it themselves, and an abort by the read
// callback, for which PostFile prefers the body's own error.
DWORD ErrorFromCurl(CURLcode code) {
  switch (code) {
    case CURLE_OK: return ERROR_SUCCESS;
    case CURLE_UNSUPPORTED_PROTOCOL: return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    case CURLE_URL_MALFORMAT: return ERROR_INTERNET_INVALID_URL;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST: return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT: return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT: return ERROR_INTERNET_TIMEOUT;
    case CURLE_PARTIAL_FILE: return ERROR_INTERNET_CONNECTION_ABORTED;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR: return ERROR_INTERNET_CONNECTION_RESET;
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP3: return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    case CURLE_TOO_MANY_REDIRECTS: return ERROR_HTTP_REDIRECT_FAILED;
    case CURLE_OUT_OF_MEMORY: return ERROR_NOT_ENOUGH_MEMORY;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE: return ERROR_INTERNET_SECURE_FAILURE;
    default: return ERROR_INTERNET_INTERNAL_ERROR;
  }
}

// Options both calls share; false when one cannot be set.
bool SetCommonOptions(CURL* curl, const char* agent, long totalMs) {
  const nvhooks::HttpTimeouts t = nvhooks::CurrentHttpTimeouts();
  // Without NOSIGNAL curl may use signals for time-outs while resolving names, which does not work
  // with several threads. The chain stops at the first option refused. The low-speed pair means
  // under 1 byte per second for stallSeconds; a value of 0 sets both to 0 and so turns the stall
  // check off.
  return curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_USERAGENT, agent) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, t.connectMs) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, totalMs) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, t.stallSeconds > 0 ? 1L : 0L) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, t.stallSeconds) == CURLE_OK;
}

// ---- FetchUrlText

struct Page {
  // Left uninitialized: only the first `size` bytes hold data, and there is no terminating 0.
  char bytes[kPageCap];
  std::size_t size = 0;
};

// Appends what still fits. With 4000 bytes held and 1000 offered it takes 96 and returns 96, and
// curl ends the transfer with a write error because that is less than offered. A body of exactly
// 4096 bytes is taken whole and ends normally.
std::size_t OnPageBytes(char* data, std::size_t size, std::size_t count, void* user) {
  Page& page = *static_cast<Page*>(user);
  const std::size_t offered = size * count;
  const std::size_t taken = std::min(offered, kPageCap - page.size);
  std::memcpy(page.bytes + page.size, data, taken);
  page.size += taken;
  return taken;  // short once full: the transfer stops there
}

// ---- PostFile

// What the peer answered: the last status line and, for 401/407, whether it
// asked for the request again.
struct Reply {
  long status = 0;
  bool challenged = false;
  bool complete = false;  // the headers of a final (non-1xx) answer have all arrived
};

// Header names may come in either case. Only ASCII letters are folded, so the result does not
// depend on the locale.
bool StartsWithNoCase(std::string_view text, std::string_view head) {
  if (text.size() < head.size()) return false;
  for (std::size_t i = 0; i < head.size(); ++i) {
    const char a = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    const char b = head[i] >= 'A' && head[i] <= 'Z' ? static_cast<char>(head[i] - 'A' + 'a') : head[i];
    if (a != b) return false;
  }
  return true;
}

// curl calls this once for each header line, the status line and the closing empty line included.
// The data has no terminating 0, hence the string_view. Returning anything but the full length
// would make curl fail the transfer.
std::size_t OnReplyHeader(char* data, std::size_t size, std::size_t count, void* user) {
  Reply& reply = *static_cast<Reply*>(user);
  const std::size_t length = size * count;
  const std::string_view line(data, length);
  if (StartsWithNoCase(line, "HTTP/")) {
    // One transfer can bring several header blocks, such as a 100 Continue before the real answer.
    // Each status line starts afresh, so nothing from an earlier block counts for the last one.
    reply = Reply{};
    const std::size_t space = line.find(' ');
    if (space != std::string_view::npos) {
      long status = 0;
      // "HTTP/1.1 401 Unauthorized" goes 4, 40, 401 and stops at the space. The limit of 1000 ends
      // a longer run of digits after the fourth, so the number cannot overflow.
      for (std::size_t i = space + 1; i < line.size() && line[i] >= '0' && line[i] <= '9' && status < 1000; ++i)
        status = status * 10 + (line[i] - '0');
      reply.status = status;
    }
  } else if (line == "\r\n" || line == "\n") {
    // The empty line after a 1xx block does not count, since the final answer is still to come.
    if (reply.status >= 200) reply.complete = true;
  } else if ((reply.status == 401 && StartsWithNoCase(line, "WWW-Authenticate:")) ||
             (reply.status == 407 && StartsWithNoCase(line, "Proxy-Authenticate:"))) {
    reply.challenged = true;
  }
  return length;
}

// The answer's body is not wanted: the status is all the caller gets.
std::size_t OnReplyBody(char*, std::size_t, std::size_t, void*) { return 0; }

// The request body, produced as curl asks for it: head, the file in pieces of
// kFilePiece bytes, tail. Only one piece of the file is held at a time.
class MultipartBody {
 public:
  MultipartBody(std::string head, std::string tail, HANDLE file, std::uint64_t fileSize)
      : head_(std::move(head)), tail_(std::move(tail)), file_(file), fileSize_(fileSize) {}

  // This is announced to curl as the size of the request, so Fill has to deliver exactly this many
  // bytes. The file counts with the size measured before sending, even if it grows meanwhile.
  std::uint64_t Length() const { return head_.size() + fileSize_ + tail_.size(); }
  DWORD ReadError() const { return readError_; }

  // Back to the first byte, the file read again from its start.
  bool Rewind() {
    // All positions go back together. Clearing the piece counters also drops bytes buffered in an
    // earlier attempt, which would otherwise be sent ahead of the file's start.
    headSent_ = tailSent_ = 0;
    fileSent_ = 0;
    pieceSize_ = pieceUsed_ = 0;
    readError_ = ERROR_SUCCESS;
    if (SetFilePointer(file_, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
      readError_ = GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_READ_FAULT;
      return false;
    }
    return true;
  }

  // Fills the buffer across the borders between head, file and tail. With a head of 180 bytes, a
  // large file and room for 4096, the first call copies the head and 3916 bytes of the first
  // piece; the 180 bytes left in the piece open the next call. Once the tail is out it returns 0,
  // which tells curl that the body has ended.
  std::size_t Fill(char* out, std::size_t room) {
    std::size_t written = 0;
    while (written < room) {
      if (headSent_ < head_.size()) {
        written += Copy(head_.data(), head_.size(), headSent_, out + written, room - written);
      } else if (fileSent_ < fileSize_) {
        // A new piece is read only when the last one is used up. On failure the bytes already
        // copied in this call are given up too: the abort value replaces the count, and readError_
        // keeps the reason for PostFile.
        if (pieceUsed_ == pieceSize_ && !ReadPiece()) return CURL_READFUNC_ABORT;
        const std::size_t n = std::min<std::size_t>(room - written, pieceSize_ - pieceUsed_);
        std::memcpy(out + written, piece_ + pieceUsed_, n);
        pieceUsed_ += static_cast<DWORD>(n);
        fileSent_ += n;
        written += n;
      } else if (tailSent_ < tail_.size()) {
        written += Copy(tail_.data(), tail_.size(), tailSent_, out + written, room - written);
      } else {
        break;
      }
    }
    return written;
  }

 private:
  static std::size_t Copy(const char* from, std::size_t total, std::size_t& sent, char* out, std::size_t room) {
    const std::size_t n = std::min(room, total - sent);
    std::memcpy(out, from + sent, n);
    sent += n;
    return n;
  }

  bool ReadPiece() {
    // Never asks for more than the announced size still allows: a file of 5000 bytes is read as
    // 4096 and then 904.
    const DWORD want = static_cast<DWORD>(std::min<std::uint64_t>(kFilePiece, fileSize_ - fileSent_));
    DWORD got = 0;
    if (!ReadFile(file_, piece_, want, &got, nullptr)) {
      readError_ = GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_READ_FAULT;
      return false;
    }
    if (got == 0) {
      // The file shrank after its length was announced; the body cannot be completed.
      readError_ = ERROR_HANDLE_EOF;
      return false;
    }
    // A read may bring less than asked. Only what came is handed out, and the next read continues
    // from there.
    pieceSize_ = got;
    pieceUsed_ = 0;
    return true;
  }

  const std::string head_;
  const std::string tail_;
  // Borrowed, not closed here: PostFile's OpenFile owns it and must live longer than the body.
  HANDLE file_;
  const std::uint64_t fileSize_;
  std::size_t headSent_ = 0;
  std::size_t tailSent_ = 0;
  std::uint64_t fileSent_ = 0;
  unsigned char piece_[kFilePiece];
  DWORD pieceSize_ = 0;
  DWORD pieceUsed_ = 0;
  DWORD readError_ = ERROR_SUCCESS;
};

std::size_t OnBodyBytes(char* out, std::size_t size, std::size_t count, void* user) {
  return static_cast<MultipartBody*>(user)->Fill(out, size * count);
}

// curl rewinds when it must send the body again on its own (a dropped connection).
int OnBodySeek(void* user, curl_off_t offset, int origin) {
  // Going back to the very start is the one move supported; for any other position curl is told
  // that seeking is impossible.
  if (offset != 0 || origin != SEEK_SET) return CURL_SEEKFUNC_CANTSEEK;
  return static_cast<MultipartBody*>(user)->Rewind() ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
}

// Lets a return statement set the last error and the result together. PostFile uses it for success
// as well, with ERROR_SUCCESS and the status.
int Fail(DWORD error, int result) {
  SetLastError(error);
  return result;
}

}  // namespace

char* FetchUrlText(const char* url) {
  if (IsOffline()) {
    SetLastError(ERROR_INTERNET_DISCONNECTED);
    return nullptr;
  }
  if (url == nullptr) {
    SetLastError(ERROR_INTERNET_INVALID_URL);
    return nullptr;
  }
  Easy curl(StartCurl() ? curl_easy_init() : nullptr);
  if (!curl) {
    SetLastError(ERROR_INTERNET_INTERNAL_ERROR);
    return nullptr;
  }
  auto page = std::make_unique<Page>();
  CURL* c = curl.get();
  const bool set = SetCommonOptions(c, kFetchAgent, nvhooks::CurrentHttpTimeouts().fetchTotalMs) &&
                   curl_easy_setopt(c, CURLOPT_URL, url) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_MAXREDIRS, kMaxRedirects) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnPageBytes) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_WRITEDATA, page.get()) == CURLE_OK;
  if (!set) {
    SetLastError(ERROR_INTERNET_INTERNAL_ERROR);
    return nullptr;
  }
  const CURLcode code = curl_easy_perform(c);
  // Once the body has begun, what arrived is the answer: the cap stops the
  // transfer on purpose, and a break later only shortens the text.
  if (code != CURLE_OK && page->size == 0) {
    SetLastError(ErrorFromCurl(code));
    return nullptr;
  }
  // An empty body that arrived without error still gets a block of one byte, so the caller can
  // tell empty text from the null of a failure.
  char* text = static_cast<char*>(std::malloc(page->size + 1));
  if (text == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::memcpy(text, page->bytes, page->size);
  text[page->size] = '\0';
  // A transfer stopped at the cap ended with a curl error, yet it counts as a success here.
  SetLastError(ERROR_SUCCESS);
  return text;
}

int PostFile(const char* host, const char* path, const char* fileName) {
  if (IsOffline()) return Fail(ERROR_INTERNET_DISCONNECTED, E_FAIL);
  if (host == nullptr || path == nullptr || fileName == nullptr) return Fail(ERROR_INVALID_PARAMETER, 0);
  if (std::strpbrk(fileName, "\"\r\n") != nullptr) return Fail(ERROR_INVALID_NAME, 0);

  Easy curl(StartCurl() ? curl_easy_init() : nullptr);
  if (!curl) return Fail(ERROR_INTERNET_INTERNAL_ERROR, 0);
  CURL* c = curl.get();

  std::string url = std::string("http://") + host;
  if (path[0] != '/') url += '/';
  url += path;

  // The comma before "boundary" is what the receiving end expects. The empty
  // "Expect:" and "Accept:" keep curl from adding headers of its own.
  const std::string type = std::string("Content-type: multipart/form-data, boundary=") + kBoundary;
  HeaderList headers;
  for (const char* line : {type.c_str(), "Expect:", "Accept:"}) {
    curl_slist* grown = curl_slist_append(headers.get(), line);
    // A failed append leaves the old list as it was, still owned by `headers` and freed on return.
    if (grown == nullptr) return Fail(ERROR_NOT_ENOUGH_MEMORY, 0);
    (void)headers.release();
    // After the first line, append returns the same list head again. Without the release above,
    // reset would free the very list it is about to hold.
    headers.reset(grown);
  }

  OpenFile file(CreateFileA(fileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr));
  if (!file.valid()) return Fail(GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_FILE_NOT_FOUND, 0);
  DWORD sizeHigh = 0;
  // The low half of a valid size can equal INVALID_FILE_SIZE, for instance in a file one byte
  // short of 4 GiB. Only the last error tells the two apart, so it must be cleared before the
  // call.
  SetLastError(ERROR_SUCCESS);
  const DWORD sizeLow = GetFileSize(file.get(), &sizeHigh);
  if (sizeLow == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) return Fail(GetLastError(), 0);
  // High half 1 and low half 5 make 4294967301.
  const std::uint64_t fileSize = (static_cast<std::uint64_t>(sizeHigh) << 32) | sizeLow;

  std::string head = std::string("--") + kBoundary +
                     "\r\ncontent-disposition: form-data; name=\"TheFile\"; filename=\"" + fileName +
                     "\"\r\ncontent-type: text/plain\r\n\r\n";
  // The leading line break belongs to the delimiter, not to the file, whose bytes go out
  // unchanged. The two dashes after the boundary mark the end of the whole body.
  std::string tail = std::string("\r\n--") + kBoundary + "--\r\n";
  MultipartBody body(std::move(head), std::move(tail), file.get(), fileSize);
  Reply reply;

  // curl keeps the header list, `body` and `reply` as plain pointers, so they have to stay in
  // place until the loop below is done. The announced size makes curl send a Content-Length. With
  // redirects off, a 3xx status goes back to the caller as it is.
  const bool set = SetCommonOptions(c, kPostAgent, nvhooks::CurrentHttpTimeouts().postTotalMs) &&
                   curl_easy_setopt(c, CURLOPT_URL, url.c_str()) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http") == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_POST, 1L) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.Length())) ==
                       CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_READFUNCTION, OnBodyBytes) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_READDATA, &body) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_SEEKFUNCTION, OnBodySeek) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_SEEKDATA, &body) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnReplyHeader) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_HEADERDATA, &reply) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnReplyBody) == CURLE_OK;
  if (!set) return Fail(ERROR_INTERNET_INTERNAL_ERROR, 0);

  // `send` counts finished attempts: with two resends allowed, the body goes out for 0, 1 and 2,
  // and a challenge to the third ends in the error.
  for (int send = 0;; ++send) {
    if (!body.Rewind()) return Fail(body.ReadError(), 0);
    reply = Reply{};
    const CURLcode code = curl_easy_perform(c);
    // Refusing the answer's body ends the transfer once its headers are in.
    if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && reply.complete)) {
      // The body's own error comes first, because curl only knows that the callback aborted and
      // would yield the internal error.
      return Fail(body.ReadError() != ERROR_SUCCESS ? body.ReadError() : ErrorFromCurl(code), 0);
    }
    long status = 0;
    if (curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status <= 0)
      return Fail(ERROR_HTTP_INVALID_SERVER_RESPONSE, 0);
    // A 401 or 407 without its challenge header is not repeated; it is returned like any other
    // status.
    if (reply.challenged && (status == 401 || status == 407)) {
      if (send < kPostFileMaxResends) continue;
      return Fail(ERROR_INTERNET_FORCE_RETRY, 0);
    }
    return Fail(ERROR_SUCCESS, static_cast<int>(status));
  }
}

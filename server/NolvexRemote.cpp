// INolvex across processes: the client's proxy and the server's stub. A call is
// one frame each way: the slot and its arguments; the result and what the call
// gives back. Out-buffers travel only as far as they were filled; every size
// and length from the peer is checked against the frame before use.

#include "platform/files.h"
#include "platform/remote.h"
#include "platform/threads.h"
#include "server/Nolvex.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <thread>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <span>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

using nvremote::CFrameReader;
using nvremote::CFrameWriter;

namespace {

// Both ends compile this one numbering, and it is what travels as the first field of a frame.
// Numbers run on from kOpen, so a slot inserted in the middle shifts those after it, and a proxy
// and stub built from different lists would run the wrong calls.
enum Slot : std::uint16_t {
  kOpen = 3,
  kClose,
  kEnumLanguagePairs,
  kSetLanguages,
  kSetOption,
  kGetOption,
  kEnumUserDictionaries,
  kAddUserDictionary,
  kRemoveUserDictionary,
  kBeginTranslation,
  kEndTranslation,
  kWrite,
  kRead,
  kWriteText,
  kReadText,
};

// Room for a call's arguments beside the bytes it carries.
constexpr std::uint32_t kMaxData = nvremote::kMaxFrame - 64;

// ---------------------------------------------------------------------------
// Proxy.

class CNolvexProxy : public INolvex, public INolvexFlow {
 public:
  // The proxy owns fd_ from here on and closes it in its destructor.
  explicit CNolvexProxy(int fd) : fd_(fd) {}

  static std::span<const InterfaceEntry> Interfaces() {
    // Both interfaces are answered by the one proxy object. INolvexFlow needs no slot, because its
    // setting acts on the client side alone.
    static constexpr InterfaceEntry table[] = {Entry<CNolvexProxy, INolvex>(IID_INolvex),
                                               Entry<CNolvexProxy, INolvexFlow>(IID_INolvexFlow)};
    return table;
  }

  // Sends no frame. The flag steers Write's handling of E_PENDING, and it is atomic because Write
  // reads it without taking a lock.
  HRESULT SetReadAhead(BOOL on) override {
    readAhead_ = on != 0;
    return S_OK;
  }

  HRESULT Open() override { return Simple(kOpen); }
  HRESULT Close() override {
    // Dropped before the remote call, so old output is gone even when that call fails.
    DropAhead();
    return Simple(kClose);
  }

  HRESULT EnumLanguagePairs(HANDLE* iterator, BYTE* source, BYTE* target) override {
    if (iterator == nullptr || source == nullptr || target == nullptr) return E_POINTER;
    CFrameWriter w;
    // The caller's HANDLE holds the server's token, not a pointer, and must not be used locally.
    // Null travels as 0 and starts a new search.
    w.U16(kEnumLanguagePairs).U64(reinterpret_cast<std::uintptr_t>(*iterator));
    std::string reply;
    HRESULT hr = Call(w, reply);
    CFrameReader r(reply);
    std::uint32_t code = 0;
    std::uint64_t token = 0;
    std::uint8_t s = 0, t = 0;
    // The trailing Done makes a reply with surplus bytes as bad as a short one. Nothing has been
    // stored through the caller's pointers yet, so a bad reply leaves them as they were.
    if (!Result(hr, r, code) || !r.U64(token) || !r.U8(s) || !r.U8(t) || !r.Done()) return Broken(hr);
    *iterator = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(token));
    // The iterator follows every well-formed reply, but the language pair is stored for S_OK
    // alone.
    if (static_cast<HRESULT>(code) == S_OK) {
      *source = s;
      *target = t;
    }
    return static_cast<HRESULT>(code);
  }

  HRESULT SetLanguages(WORD source, WORD target) override {
    CFrameWriter w;
    w.U16(kSetLanguages).U16(source).U16(target);
    return Plain(w);
  }

  HRESULT SetOption(const char* name, const char* value) override {
    if (name == nullptr) return E_POINTER;
    // Name and value share one frame, so it is their sum that must fit. A null value counts as no
    // bytes and still reaches the server as null, distinct from an empty text.
    if (std::strlen(name) + (value != nullptr ? std::strlen(value) : 0) > kMaxData) return E_INVALIDARG;
    CFrameWriter w;
    w.U16(kSetOption).Text(name).Text(value);
    return Plain(w);
  }

  HRESULT GetOption(const char* name, char* buffer, DWORD* size) override {
    if (name == nullptr || size == nullptr) return E_POINTER;
    if (std::strlen(name) > kMaxData) return E_INVALIDARG;
    CFrameWriter w;
    // The flag tells the server whether to pass a buffer or null, so asking without a buffer stays
    // a different call from asking with one.
    w.U16(kGetOption).Text(name).U32(*size).U8(buffer != nullptr ? 1 : 0);
    return SizedAnswer(w, buffer, size, nullptr);
  }

  HRESULT EnumUserDictionaries(HANDLE* iterator, BYTE language1, BYTE language2, char* buffer,
                               DWORD* size) override {
    if (iterator == nullptr || size == nullptr) return E_POINTER;
    CFrameWriter w;
    w.U16(kEnumUserDictionaries)
        .U64(reinterpret_cast<std::uintptr_t>(*iterator))
        .U8(language1)
        .U8(language2)
        .U32(*size)
        .U8(buffer != nullptr ? 1 : 0);
    // Passing the iterator makes SizedAnswer expect a token between the result and the size, which
    // is the order the stub writes them in.
    return SizedAnswer(w, buffer, size, iterator);
  }

  HRESULT AddUserDictionary(const char* name) override { return Named(kAddUserDictionary, name); }
  HRESULT RemoveUserDictionary(const char* name) override { return Named(kRemoveUserDictionary, name); }
  // Output read ahead belongs to the job it came from.
  HRESULT BeginTranslation() override {
    DropAhead();
    return Simple(kBeginTranslation);
  }
  HRESULT EndTranslation() override {
    DropAhead();
    return Simple(kEndTranslation);
  }

  HRESULT Write(const char* data, DWORD length) override {
    if (data == nullptr && length != 0) return E_POINTER;
    // Larger writes go as several; the input queues them all the same.
    DWORD done = 0;
    // The test comes last so that a write of length 0 still sends one frame. A length of 2 *
    // kMaxData + 10 goes as three frames, the last carrying 10 bytes.
    do {
      DWORD n = std::min<DWORD>(length - done, kMaxData);
      CFrameWriter w;
      w.U16(kWrite).Bytes(data + done, n);
      HRESULT hr = Plain(w);
      if (hr == E_PENDING) {
        // The server's worker waits for its output to be read. A caller that
        // reads for itself is told while nothing of its write was taken;
        // otherwise the output is read here, kept for the caller's next Reads,
        // and the piece written again.
        if (!readAhead_ && done == 0) return E_PENDING;
        // If this read fails, its error is returned although earlier pieces may already have been
        // taken by the server.
        hr = ReadAhead();
        if (FAILED(hr)) return hr;
        continue;
      }
      if (hr != S_OK) return hr;
      // Advanced on S_OK alone, so a piece the server did not take is not counted as sent.
      done += n;
    } while (done < length);
    return S_OK;
  }

  HRESULT Read(char* buffer, DWORD* length) override {
    if (length == nullptr || (buffer == nullptr && *length != 0)) return E_POINTER;
    // Bytes kept by ReadAhead are older than what the server still holds, so they must go out
    // first to keep the output in order. A call is answered from one source or the other, not from
    // both together.
    if (TakeAhead(buffer, length)) return S_OK;
    return ReadRemote(buffer, length);
  }

  HRESULT WriteText(const char* text, DWORD size) override {
    // The size counts the closing 0 byte, so 0 cannot be a text. For "hi" the size is 3 and 2
    // bytes are sent through kWrite.
    if (size == 0) return E_INVALIDARG;
    return Write(text, size - 1);
  }

  HRESULT ReadText(char* buffer, DWORD* size, BOOL* more) override {
    if (size == nullptr || more == nullptr) return E_POINTER;
    if (*size == 0 || buffer == nullptr) {
      *size = 1;
      *more = 0;
      return buffer == nullptr ? E_POINTER : NV_E_BADLENGTH;
    }
    // One byte is kept back for the closing 0. With *size 10 and 25 bytes read ahead, 9 are
    // copied, buffer[9] becomes 0, *size stays 10 and 16 bytes remain for later. With *size 1 no
    // text would fit, so the call goes to the server.
    DWORD ahead = *size - 1;
    if (ahead != 0 && TakeAhead(buffer, &ahead)) {
      buffer[ahead] = 0;
      *size = ahead + 1;
      *more = 1;
      return S_OK;
    }
    CFrameWriter w;
    // The request is capped so that the answer fits a frame; a caller with a larger buffer gets
    // its text over several calls.
    w.U16(kReadText).U32(std::min<DWORD>(*size, kMaxData));
    std::string reply;
    HRESULT hr = Call(w, reply);
    CFrameReader r(reply);
    std::uint32_t code = 0, outSize = 0, outMore = 0;
    const char* data = nullptr;
    std::uint32_t n = 0;
    // The last test is the one that protects the caller's buffer: the byte count comes from the
    // peer and is used by the memcpy below.
    if (!Result(hr, r, code) || !r.U32(outSize) || !r.U32(outMore) || !r.Bytes(data, n) || !r.Done() ||
        n > *size) {
      return Broken(hr);
    }
    if (n != 0) std::memcpy(buffer, data, n);
    *more = outMore != 0 ? 1 : 0;
    // A failed call leaves *size as the caller passed it, while *more is set for any well-formed
    // reply.
    if (SUCCEEDED(static_cast<HRESULT>(code))) *size = outSize;
    return static_cast<HRESULT>(code);
  }

 protected:
  ~CNolvexProxy() { close(fd_); }

 private:

  // Bypasses the bytes read ahead, so Read tries TakeAhead before it and ReadAhead can use it to
  // fetch more.
  HRESULT ReadRemote(char* buffer, DWORD* length) {
    CFrameWriter w;
    w.U16(kRead).U32(std::min<DWORD>(*length, kMaxData));
    std::string reply;
    HRESULT hr = Call(w, reply);
    CFrameReader r(reply);
    std::uint32_t code = 0;
    const char* data = nullptr;
    std::uint32_t n = 0;
    if (!Result(hr, r, code) || !r.Bytes(data, n) || !r.Done() || n > *length) return Broken(hr);
    if (n != 0) std::memcpy(buffer, data, n);
    // For other results, such as E_PENDING or S_FALSE, the length becomes the number of bytes
    // received, which may be 0.
    if (static_cast<HRESULT>(code) != E_FAIL && static_cast<HRESULT>(code) != E_POINTER) *length = n;
    return static_cast<HRESULT>(code);
  }

  // Reads the output the server has ready, up to a read that leaves it empty.
  HRESULT ReadAhead() {
    // Filled without aheadLock_, so a thread taking bytes already kept does not wait for the
    // remote read.
    std::string chunk;
    for (;;) {
      chunk.resize(kMaxData);
      DWORD n = kMaxData;
      HRESULT hr = ReadRemote(chunk.data(), &n);
      // Nothing more to fetch for now is success here: Write goes on to try its piece again.
      if (hr == E_PENDING || hr == S_FALSE) return S_OK;
      if (hr != S_OK) return hr;
      std::lock_guard<std::mutex> guard(aheadLock_);
      ahead_.append(chunk.data(), n);
      // A short read means the server had less than was asked for, so another round trip is
      // spared.
      if (n < kMaxData) return S_OK;
    }
  }

  void DropAhead() {
    // aheadLock_ guards ahead_ and aheadAt_ together. Clearing one without the other would leave
    // the offset beyond the text.
    std::lock_guard<std::mutex> guard(aheadLock_);
    ahead_.clear();
    aheadAt_ = 0;
  }

  // Output read ahead by Write goes first.
  bool TakeAhead(char* buffer, DWORD* length) {
    std::lock_guard<std::mutex> guard(aheadLock_);
    // A zero-length request returns false even when bytes are kept, so Read passes it on to the
    // server.
    if (aheadAt_ == ahead_.size() || *length == 0) return false;
    // With 10 bytes kept and requests of 4, the calls yield 4, 4 and 2. The last one empties the
    // text and resets the offset, so the next ReadAhead appends to a fresh string.
    const DWORD n = static_cast<DWORD>(std::min<std::size_t>(*length, ahead_.size() - aheadAt_));
    std::memcpy(buffer, ahead_.data() + aheadAt_, n);
    aheadAt_ += n;
    if (aheadAt_ == ahead_.size()) {
      ahead_.clear();
      aheadAt_ = 0;
    }
    *length = n;
    return true;
  }

  // Sends the call and waits for its answer; RPC_E_DISCONNECTED once the
  // connection is gone.
  HRESULT Call(const CFrameWriter& w, std::string& reply) {
    // Held from sending until the answer is in, because replies carry no mark of the call they
    // belong to. A second thread's call waits here for the whole round trip.
    std::lock_guard<std::mutex> guard(lock_);
    if (broken_) return RPC_E_DISCONNECTED;
    if (!nvremote::SendFrame(fd_, w.bytes) || !nvremote::ReceiveFrame(fd_, reply)) {
      // A failure may leave part of a frame in the stream, after which later answers could not be
      // matched to calls. The mark is therefore permanent for this proxy.
      broken_ = true;
      return RPC_E_DISCONNECTED;
    }
    return S_OK;
  }
  // The code is read only if the transport worked; otherwise the reader stands on an empty or
  // partial reply.
  static bool Result(HRESULT hr, CFrameReader& r, std::uint32_t& code) { return SUCCEEDED(hr) && r.U32(code); }
  // Entered with lock_ free, since it takes that lock itself; Call has released it by the time a
  // reply is parsed. A transport error is passed through, while a malformed reply marks the
  // connection as gone.
  HRESULT Broken(HRESULT hr) {
    if (FAILED(hr)) return hr;
    std::lock_guard<std::mutex> guard(lock_);
    broken_ = true;
    return RPC_E_DISCONNECTED;
  }
  // For answers that are a result code and nothing else; any further byte counts as a broken
  // protocol.
  HRESULT Plain(const CFrameWriter& w) {
    std::string reply;
    HRESULT hr = Call(w, reply);
    CFrameReader r(reply);
    std::uint32_t code = 0;
    if (!Result(hr, r, code) || !r.Done()) return Broken(hr);
    return static_cast<HRESULT>(code);
  }
  HRESULT Simple(std::uint16_t slot) {
    CFrameWriter w;
    w.U16(slot);
    return Plain(w);
  }
  HRESULT Named(std::uint16_t slot, const char* name) {
    // A null name is sent as null, leaving the server's object to judge it.
    if (name != nullptr && std::strlen(name) > kMaxData) return E_INVALIDARG;
    CFrameWriter w;
    w.U16(slot).Text(name);
    return Plain(w);
  }
  // Answers of the form: result, [iterator token,] size, the filled bytes.
  HRESULT SizedAnswer(const CFrameWriter& w, char* buffer, DWORD* size, HANDLE* iterator) {
    std::string reply;
    HRESULT hr = Call(w, reply);
    CFrameReader r(reply);
    std::uint32_t code = 0, outSize = 0;
    std::uint64_t token = 0;
    const char* data = nullptr;
    std::uint32_t n = 0;
    // The filled bytes must fit the size the caller gave, and there must be a buffer to receive
    // them. All of this is settled before the first store, so a refused reply changes nothing for
    // the caller.
    if (!Result(hr, r, code) || (iterator != nullptr && !r.U64(token)) || !r.U32(outSize) || !r.Bytes(data, n) ||
        !r.Done() || n > *size || (n != 0 && buffer == nullptr)) {
      return Broken(hr);
    }
    if (n != 0) std::memcpy(buffer, data, n);
    if (iterator != nullptr) *iterator = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(token));
    // These three results leave *size as passed. Other failures do update it.
    if (static_cast<HRESULT>(code) != NV_E_UNKNOWNOPTION && static_cast<HRESULT>(code) != E_FAIL &&
        static_cast<HRESULT>(code) != E_POINTER) {
      *size = outSize;
    }
    return static_cast<HRESULT>(code);
  }

  int fd_;
  std::atomic<bool> readAhead_{true};
  std::mutex lock_;
  bool broken_ = false;
  std::mutex aheadLock_;
  std::string ahead_;
  std::size_t aheadAt_ = 0;
};

// Create hands fd to the proxy, whose destructor closes it. When memory runs out there is no proxy
// to do so, hence the close in the handler.
IUnknown* MakeProxy(int fd) {
  try {
    return static_cast<INolvex*>(ComObject<CNolvexProxy>::Create(fd));
  } catch (const std::bad_alloc&) {
    close(fd);
    return nullptr;
  }
}

// ---------------------------------------------------------------------------
// Stub.

// A client that dies while the server waits inside one of its calls (a Write
// held while the input is full, a Read waiting for output) would keep that
// call, its object and the server for ever. On hang-up during such a call the
// job is ended, which lets the call return.
class CHangupWatch {
 public:
  CHangupWatch(int fd, INolvex* object) : fd_(fd), object_(object) {
    // The pipe lets the destructor wake a thread sleeping in poll, which a condition variable
    // cannot do. If it cannot be made, no thread starts and calls run without the watch.
    if (pipe2(wake_, O_CLOEXEC) != 0) {
      wake_[0] = wake_[1] = -1;
      return;
    }
    try {
      thread_ = nvplatform::CPooledThread([this] { Run(); });
    } catch (...) {
    }
  }
  ~CHangupWatch() {
    {
      // Run can sleep in two places, so it is woken twice: the flag and changed_ reach it in its
      // wait, the byte in the pipe reaches it in poll.
      std::lock_guard<std::mutex> guard(lock_);
      finished_ = true;
    }
    changed_.notify_all();
    if (wake_[1] >= 0) {
      const char byte = 1;
      (void)!write(wake_[1], &byte, 1);
    }
    // The join comes before the closes, because the thread may still be polling wake_[0].
    if (thread_.joinable()) thread_.join();
    if (wake_[0] >= 0) close(wake_[0]);
    if (wake_[1] >= 0) close(wake_[1]);
  }
  CHangupWatch(const CHangupWatch&) = delete;
  CHangupWatch& operator=(const CHangupWatch&) = delete;

  // Around a call that may wait on the peer's job.
  void Enter() {
    // Must be paired with Leave on the same thread. A hang-up noticed earlier, between calls, is
    // acted on as soon as inCall_ turns true.
    std::lock_guard<std::mutex> guard(lock_);
    inCall_ = true;
    changed_.notify_all();
  }
  void Leave() {
    // Blocks while Run holds the lock to end the job, so the stub cannot move on to another call
    // in the middle of that.
    std::lock_guard<std::mutex> guard(lock_);
    inCall_ = false;
  }

 private:
  void Run() {
    pthread_setname_np(pthread_self(), "nv-watch");
    // No POLLIN for the connection: incoming frames are for the stub to read, and asking for them
    // would make poll return at once while one is pending. POLLHUP and POLLERR are reported
    // without being asked for.
    pollfd fds[2] = {{fd_, POLLRDHUP, 0}, {wake_[0], POLLIN, 0}};
    for (;;) {
      int n = poll(fds, 2, -1);
      if (n < 0 && errno == EINTR) continue;
      // The wake pipe is tested before the connection, so a destructor already at work wins over a
      // hang-up seen in the same poll.
      if (n < 0 || fds[1].revents != 0) return;
      if ((fds[0].revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) break;
    }
    std::unique_lock<std::mutex> lock(lock_);
    // A hang-up between calls has nothing to interrupt. The thread waits here until a call begins
    // or the watch is destroyed.
    changed_.wait(lock, [this] { return inCall_ || finished_; });
    // Held until the job is ended, so the call's thread goes on only after it.
    if (!finished_) object_->EndTranslation();
  }

  int fd_;
  INolvex* object_;
  int wake_[2] = {-1, -1};
  std::mutex lock_;
  std::condition_variable changed_;
  bool inCall_ = false;
  bool finished_ = false;
  nvplatform::CPooledThread thread_;
};

// The peer names the server's search handles by tokens of its connection, never
// by address. Searches left open are closed with the connection.
class CStub {
 public:
  CStub(int fd, INolvex* object, CHangupWatch* watch) : fd_(fd), object_(object), watch_(watch) {}
  ~CStub() {
    for (auto& [token, handle] : pairSearches_) FindClose(handle);
  }

  void Run() {
    std::string frame;
    // Calls are served one at a time, in the order they came. The loop ends when no frame can be
    // received, the peer breaks the protocol or the reply cannot be sent.
    while (nvremote::ReceiveFrame(fd_, frame)) {
      CFrameWriter reply;
      if (!Dispatch(frame, reply) || !nvremote::SendFrame(fd_, reply.bytes)) return;
    }
  }

 private:
  // False when the peer broke the protocol: the connection is then closed.
  bool Dispatch(const std::string& frame, CFrameWriter& out) {
    CFrameReader r(frame);
    std::uint16_t slot = 0;
    // In each case below the arguments are read to the end of the frame before the object is
    // called, so a malformed frame has no effect on it.
    if (!r.U16(slot)) return false;
    switch (slot) {
      case kOpen:
      case kClose:
      case kBeginTranslation:
      case kEndTranslation: {
        if (!r.Done()) return false;
        HRESULT hr = slot == kOpen               ? object_->Open()
                     : slot == kClose            ? object_->Close()
                     : slot == kBeginTranslation ? object_->BeginTranslation()
                                                 : object_->EndTranslation();
        out.U32(static_cast<std::uint32_t>(hr));
        return true;
      }
      case kEnumLanguagePairs: {
        std::uint64_t token = 0;
        if (!r.U64(token) || !r.Done()) return false;
        HANDLE handle = nullptr;
        // The token is only a key into the map, so a number made up by the peer does not reach the
        // object as a handle. An unknown one is answered with E_HANDLE and the connection stays
        // open.
        if (token != 0) {
          auto it = pairSearches_.find(token);
          if (it == pairSearches_.end()) {
            out.U32(static_cast<std::uint32_t>(E_HANDLE)).U64(0).U8(0).U8(0);
            return true;
          }
          handle = it->second;
        }
        BYTE source = 0, target = 0;
        HRESULT hr = object_->EnumLanguagePairs(&handle, &source, &target);
        if (token != 0 && handle != pairSearches_[token]) pairSearches_.erase(token);
        // A search that has just begun gets its token here. The first one is answered with 1, the
        // client sends 1 back for the next pair, and once the handle turns null the answer carries
        // 0.
        if (handle != nullptr && token == 0) {
          token = nextToken_++;
          pairSearches_[token] = handle;
        }
        if (handle == nullptr) token = 0;
        out.U32(static_cast<std::uint32_t>(hr)).U64(token).U8(source).U8(target);
        return true;
      }
      case kSetLanguages: {
        std::uint16_t s = 0, t = 0;
        if (!r.U16(s) || !r.U16(t) || !r.Done()) return false;
        out.U32(static_cast<std::uint32_t>(object_->SetLanguages(s, t)));
        return true;
      }
      case kSetOption: {
        std::string name, value;
        bool hasName = false, hasValue = false;
        if (!r.Text(name, hasName) || !r.Text(value, hasValue) || !r.Done()) return false;
        HRESULT hr = object_->SetOption(hasName ? name.c_str() : nullptr, hasValue ? value.c_str() : nullptr);
        out.U32(static_cast<std::uint32_t>(hr));
        return true;
      }
      case kGetOption: {
        std::string name;
        bool hasName = false;
        std::uint32_t size = 0;
        std::uint8_t hasBuffer = 0;
        if (!r.Text(name, hasName) || !r.U32(size) || !r.U8(hasBuffer) || !r.Done()) return false;
        // Not a 0 byte anywhere until the call writes one: an untouched buffer
        // goes back untouched.
        std::vector<char> buffer(hasBuffer ? std::min(size, kMaxData) : 0, '\x01');
        // With a buffer, the object is told the capped size that was really allocated. Without one
        // nothing is written, so the peer's number can pass through as it is.
        DWORD room = hasBuffer ? static_cast<DWORD>(buffer.size()) : size;
        HRESULT hr = object_->GetOption(hasName ? name.c_str() : nullptr, hasBuffer ? buffer.data() : nullptr, &room);
        out.U32(static_cast<std::uint32_t>(hr)).U32(room);
        PutFilled(out, buffer);
        return true;
      }
      case kEnumUserDictionaries: {
        std::uint64_t token = 0;
        std::uint8_t l1 = 0, l2 = 0, hasBuffer = 0;
        std::uint32_t size = 0;
        if (!r.U64(token) || !r.U8(l1) || !r.U8(l2) || !r.U32(size) || !r.U8(hasBuffer) || !r.Done()) return false;
        HANDLE handle = nullptr;
        if (token != 0) {
          auto it = dicSearches_.find(token);
          if (it == dicSearches_.end()) {
            // The size goes back as it came, so the client's *size is unchanged, and token 0
            // resets its iterator.
            out.U32(static_cast<std::uint32_t>(E_HANDLE)).U64(0).U32(size).Bytes(nullptr, 0);
            return true;
          }
          handle = it->second;
        }
        // Not a 0 byte anywhere until the call writes one: an untouched buffer
        // goes back untouched.
        std::vector<char> buffer(hasBuffer ? std::min(size, kMaxData) : 0, '\x01');
        DWORD room = hasBuffer ? static_cast<DWORD>(buffer.size()) : size;
        HRESULT hr = object_->EnumUserDictionaries(&handle, l1, l2, hasBuffer ? buffer.data() : nullptr, &room);
        if (handle == nullptr) {
          if (token != 0) dicSearches_.erase(token);
          token = 0;
        } else {
          // The entry is rewritten after each step because the call may have changed the handle;
          // the peer keeps the same token throughout.
          if (token == 0) token = nextToken_++;
          dicSearches_[token] = handle;
        }
        out.U32(static_cast<std::uint32_t>(hr)).U64(token).U32(room);
        PutFilled(out, buffer);
        return true;
      }
      case kAddUserDictionary:
      case kRemoveUserDictionary: {
        std::string name;
        bool hasName = false;
        if (!r.Text(name, hasName) || !r.Done()) return false;
        const char* n = hasName ? name.c_str() : nullptr;
        HRESULT hr = slot == kAddUserDictionary ? object_->AddUserDictionary(n) : object_->RemoveUserDictionary(n);
        out.U32(static_cast<std::uint32_t>(hr));
        return true;
      }
      case kWrite:
      case kWriteText: {
        const char* data = nullptr;
        std::uint32_t n = 0;
        if (!r.Bytes(data, n) || !r.Done()) return false;
        HRESULT hr;
        // Both writes can block while the input is full. Only between Enter and Leave may the
        // watch end the job because the peer is gone.
        watch_->Enter();
        if (slot == kWrite) {
          // An empty write is given a pointer that is not null, whatever the reader left in data.
          hr = object_->Write(n != 0 ? data : "", n);
        } else {
          // The text as sent, with its 0 byte added here.
          std::string text(data, n);
          // The size includes the closing 0: 5 bytes received are passed on as size 6.
          hr = object_->WriteText(text.c_str(), n + 1);
        }
        watch_->Leave();
        out.U32(static_cast<std::uint32_t>(hr));
        return true;
      }
      case kRead: {
        std::uint32_t room = 0;
        if (!r.U32(room) || !r.Done()) return false;
        room = std::min(room, kMaxData);
        // resize keeps what an earlier read left behind, which is why bytes are sent below for
        // S_OK alone.
        buffer_.resize(room);
        DWORD n = room;
        watch_->Enter();
        HRESULT hr = object_->Read(buffer_.data(), &n);
        watch_->Leave();
        // A count beyond the room given would send memory past the buffer, so it is treated as
        // nothing read.
        if (n > room) n = 0;
        out.U32(static_cast<std::uint32_t>(hr)).Bytes(buffer_.data(), hr == S_OK ? n : 0);
        return true;
      }
      case kReadText: {
        std::uint32_t size = 0;
        if (!r.U32(size) || !r.Done()) return false;
        size = std::min(size, kMaxData);
        // At least one byte is allocated so that data() points to real storage even for size 0.
        // Zero-filling also clears the text of an earlier call.
        buffer_.assign(size == 0 ? 1 : size, 0);
        DWORD room = size;
        BOOL more = 0;
        watch_->Enter();
        HRESULT hr = object_->ReadText(buffer_.data(), &room, &more);
        watch_->Leave();
        std::uint32_t filled = 0;
        // For size 10 and a 4-byte text, room comes back as 5 and 5 bytes are sent. A failure, or
        // a room outside 1 to size, sends none.
        if (SUCCEEDED(hr) && room >= 1 && room <= size) filled = room;  // the text and its 0 byte
        out.U32(static_cast<std::uint32_t>(hr)).U32(room).U32(more ? 1 : 0).Bytes(buffer_.data(), filled);
        return true;
      }
      default:
        return false;
    }
  }

  // The part of an answer buffer that the call filled: its text and 0 byte.
  static void PutFilled(CFrameWriter& out, const std::vector<char>& buffer) {
    if (buffer.empty()) {
      out.Bytes(nullptr, 0);
      return;
    }
    // Buffers arrive filled with 1s, so the first 0 is one the call wrote. An 8-byte buffer
    // holding "abc" and its 0 sends 4 bytes; with no 0 found, none are sent.
    const void* end = std::memchr(buffer.data(), 0, buffer.size());
    std::uint32_t n = end == nullptr ? 0 : static_cast<std::uint32_t>(static_cast<const char*>(end) - buffer.data()) + 1;
    out.Bytes(buffer.data(), n);
  }

  int fd_;
  INolvex* object_;
  CHangupWatch* watch_;
  std::map<std::uint64_t, HANDLE> pairSearches_;
  std::map<std::uint64_t, HANDLE> dicSearches_;
  // Starts at 1 because token 0 means no search. Both maps draw from it, so a token of one kind is
  // not found in the other.
  std::uint64_t nextToken_ = 1;
  // Shared by kRead and kReadText and kept between calls, which spares an allocation for each
  // read.
  std::vector<char> buffer_;
};

void RunStub(int fd, IUnknown* object) {
  INolvex* nolvex = nullptr;
  if (FAILED(object->QueryInterface(IID_INolvex, reinterpret_cast<void**>(&nolvex)))) return;
  {
    // The order matters at the closing brace: the stub goes first, then the watch joins its
    // thread, which may still call the object. Only after that is the reference given up.
    CHangupWatch watch(fd, nolvex);
    CStub stub(fd, nolvex, &watch);
    stub.Run();
  }
  nolvex->Release();
}

}  // namespace

namespace nvnolvex {
// One interface id ties both ends together: MakeProxy wraps a client's connection, RunStub serves
// an object over one.
bool RegisterRemoteNolvex() {
  nvremote::RegisterRemoteInterface(IID_INolvex, MakeProxy, RunStub);
  return true;
}
}  // namespace nvnolvex

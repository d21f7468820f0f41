#pragma once
// A translation object in process for the add-in's tests: it "translates" by
// upper-casing letters, follows the job rules of the real one (E_FAIL outside a
// job, E_PENDING while nothing is ready, S_FALSE after the last byte) and
// records each call with its thread. It can play a server that dies (every
// call then fails with RPC_E_DISCONNECTED), an input that is full until the
// output is read, and a user dictionary that cannot be loaded.

#include "platform/sync.h"
#include "server/Nolvex.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace nvtest {

struct NolvexCall {
  std::string what;
  DWORD thread;
};

class FakeNolvex : public INolvex {
 public:
  static std::string Translated(const std::string& page) {
    std::string out = page;
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
  }

  static std::span<const InterfaceEntry> Interfaces() {
    static constexpr InterfaceEntry table[] = {Entry<FakeNolvex, INolvex>(IID_INolvex)};
    return table;
  }

  HRESULT Open() override { return Note("Open", failOpen ? E_FAIL : (open_ = true, S_OK)); }
  HRESULT Close() override { return Note("Close", (open_ = false, S_OK)); }
  HRESULT EnumLanguagePairs(HANDLE* iterator, BYTE*, BYTE*) override {
    *iterator = nullptr;
    return S_FALSE;
  }
  HRESULT SetLanguages(WORD source, WORD target) override {
    char text[32];
    std::snprintf(text, sizeof text, "SetLanguages %04x %04x", source, target);
    return Note(text, failSetLanguages ? E_FAIL : S_OK);
  }
  HRESULT SetOption(const char* name, const char* value) override {
    return Note(std::string("SetOption ") + name + "=" + value, S_OK);
  }
  HRESULT GetOption(const char*, char*, DWORD*) override { return E_NOTIMPL; }
  HRESULT EnumUserDictionaries(HANDLE*, BYTE, BYTE, char*, DWORD*) override { return E_NOTIMPL; }
  HRESULT AddUserDictionary(const char* name) override {
    return Note(std::string("AddUserDictionary ") + name, name == missingDictionary ? NV_E_NOTFOUND : S_OK);
  }
  HRESULT RemoveUserDictionary(const char*) override { return E_NOTIMPL; }
  HRESULT BeginTranslation() override {
    std::lock_guard<std::mutex> guard(lock_);
    Record("BeginTranslation");
    if (dead_) return RPC_E_DISCONNECTED;
    if (!open_ || job_) return E_FAIL;
    job_ = true;
    ended_ = false;
    input_.clear();
    given_ = 0;
    return S_OK;
  }
  HRESULT EndTranslation() override {
    std::lock_guard<std::mutex> guard(lock_);
    Record("EndTranslation");
    if (dead_) return RPC_E_DISCONNECTED;
    if (!job_) return E_FAIL;
    job_ = false;
    return S_OK;
  }
  HRESULT Write(const char* data, DWORD length) override {
    std::lock_guard<std::mutex> guard(lock_);
    Record("Write " + std::to_string(length));
    if (dead_) return RPC_E_DISCONNECTED;
    if (--dieAfterWrites == 0) return Die();
    if (!job_) return E_FAIL;
    if (ended_) return S_FALSE;
    // Full: nothing is taken while output waits to be read.
    if (length != 0 && fullUntilRead && given_ < input_.size()) return E_PENDING;
    if (length == 0) {
      ended_ = true;
    } else {
      input_.append(data, length);
    }
    return S_OK;
  }
  HRESULT Read(char* buffer, DWORD* length) override {
    std::lock_guard<std::mutex> guard(lock_);
    ++reads;
    if (dead_) return RPC_E_DISCONNECTED;
    if (!job_) return E_FAIL;
    // Output is ready as the input comes, or only once it has all come.
    std::size_t ready = holdUntilEnd && !ended_ ? 0 : input_.size();
    if (given_ < ready) {
      std::size_t n = std::min<std::size_t>(*length, ready - given_);
      std::string out = Translated(input_.substr(given_, n));
      std::memcpy(buffer, out.data(), n);
      given_ += n;
      *length = static_cast<DWORD>(n);
      if (--dieAfterReads == 0) dead_ = true;
      return S_OK;
    }
    *length = 0;
    return ended_ ? S_FALSE : E_PENDING;
  }
  HRESULT WriteText(const char*, DWORD) override { return E_NOTIMPL; }
  HRESULT ReadText(char*, DWORD*, BOOL*) override { return E_NOTIMPL; }

  std::vector<NolvexCall> Calls() {
    std::lock_guard<std::mutex> guard(lock_);
    return calls_;
  }
  // The calls named `what` (a prefix), in order.
  std::vector<std::string> Named(const std::string& what) {
    std::vector<std::string> out;
    for (const NolvexCall& c : Calls()) {
      if (c.what.compare(0, what.size(), what) == 0) out.push_back(c.what);
    }
    return out;
  }
  std::string Input() {
    std::lock_guard<std::mutex> guard(lock_);
    return input_;
  }

  bool failOpen = false;
  bool failSetLanguages = false;
  bool holdUntilEnd = false;
  // The server dies after this many reads that gave bytes, or at this write (0: never).
  int dieAfterReads = 0;
  int dieAfterWrites = 0;
  // A chunk is refused (E_PENDING) while output waits to be read.
  bool fullUntilRead = false;
  // AddUserDictionary fails for this name.
  std::string missingDictionary;
  // The server dies now.
  void Kill() {
    std::lock_guard<std::mutex> guard(lock_);
    dead_ = true;
  }
  std::atomic<int> reads{0};

 private:
  HRESULT Note(const std::string& what, HRESULT hr) {
    std::lock_guard<std::mutex> guard(lock_);
    Record(what);
    return hr;
  }
  void Record(const std::string& what) { calls_.push_back(NolvexCall{what, GetCurrentThreadId()}); }
  HRESULT Die() {
    dead_ = true;
    return RPC_E_DISCONNECTED;
  }

  std::mutex lock_;
  std::vector<NolvexCall> calls_;
  bool open_ = false;
  bool job_ = false;
  bool ended_ = false;
  std::string input_;
  std::size_t given_ = 0;
  bool dead_ = false;
};

}  // namespace nvtest

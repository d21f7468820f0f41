#pragma once
// CNolvex: the translation object that the server hands to its clients. Each
// open object has a worker thread (TranslationWorker) that owns the dictionary
// object and the two parsers and runs the translation; client calls talk to it
// through a one-byte command, two auto-reset events and the two byte pipes.

#include "engine/Parse.h"
#include "platform/threads.h"
#include "include/Str.h"
#include "dictionary/Dic.h"
#include "server/Nolvex.h"
#include "server/Pipe.h"

#include <atomic>
#include <span>
#include <condition_variable>
#include <mutex>
#include <thread>

class CScanHtml;

namespace nvserver {
// An auto-reset event.
class CAutoEvent {
 public:
  void Set() {
    std::lock_guard<std::mutex> guard(mutex_);
    signalled_ = true;
    cv_.notify_one();
  }
  // Also returns (false) once `abandoned` is set and the event was not set.
  bool Wait(const std::atomic<int>* abandoned = nullptr) {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [&] { return signalled_ || (abandoned != nullptr && abandoned->load() != 0); });
    bool was = signalled_;
    signalled_ = false;
    return was;
  }
  void Reset() {
    std::lock_guard<std::mutex> guard(mutex_);
    signalled_ = false;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool signalled_ = false;
};
}  // namespace nvserver

class CNolvex : public INolvex {
 public:
  CNolvex();
  CNolvex(const CNolvex&) = delete;
  CNolvex& operator=(const CNolvex&) = delete;

  static ServerModule& TheModule();
  static std::span<const InterfaceEntry> Interfaces();

  HRESULT Open() override;
  HRESULT Close() override;
  HRESULT EnumLanguagePairs(HANDLE* iterator, BYTE* source, BYTE* target) override;
  HRESULT SetLanguages(WORD source, WORD target) override;
  HRESULT SetOption(const char* name, const char* value) override;
  HRESULT GetOption(const char* name, char* buffer, DWORD* size) override;
  HRESULT EnumUserDictionaries(HANDLE* iterator, BYTE language1, BYTE language2, char* buffer,
                               DWORD* size) override;
  HRESULT AddUserDictionary(const char* name) override;
  HRESULT RemoveUserDictionary(const char* name) override;
  HRESULT BeginTranslation() override;
  HRESULT EndTranslation() override;
  HRESULT Write(const char* data, DWORD length) override;
  HRESULT Read(char* buffer, DWORD* length) override;
  HRESULT WriteText(const char* text, DWORD size) override;
  HRESULT ReadText(char* buffer, DWORD* size, BOOL* more) override;

 protected:
  ~CNolvex();

 private:
  static void TranslationWorker(CNolvex* object);
  void Translate();
  void SetLanguagesCommand();
  // Runs a command on the worker and waits for it; E_FAIL when the worker is gone.
  HRESULT RunCommand(BYTE command);
  HRESULT WaitDone();

  // Read by a connection's hang-up watch as well as by the client's calls.
  std::atomic<int> opened{0};
  std::atomic<int> busy{0};
  WORD sourceLanguage = 0;
  WORD targetLanguage = 0;
  int logUnknown = 0;
  int checkInputLanguage = 1;
  CStr mimeType, htmlSubmit, htmlReset, baseUrl, redirectUrl;
  nvplatform::CPooledThread worker;
  std::atomic<int> quit{0};
  HRESULT result = S_OK;
  nvserver::CAutoEvent doneEvent;
  nvserver::CAutoEvent requestEvent;
  // Set by the worker when it leaves, so no caller waits for it any longer.
  std::atomic<int> workerGone{0};
  BYTE command = 0;
  IDic* dictionary = nullptr;
  // The job's scanner; guarded so an option read never meets a freed one.
  std::mutex scannerLock;
  CScanHtml* scanner = nullptr;
  // The last language pair was set in full (modules and dictionary); else a job
  // passes the page through unchanged.
  int languagesReady = 0;
  // The file the last language pair could not be set for ("" when none), so a
  // client can name it (option "ErrorFile").
  CStr errorFile;
  CParse sourceParser;
  CParse targetParser;
  // Wakes a client's Read when the engine gives output or asks for input.
  CPipe::Watcher progress;
  CPipe inputPipe;
  CPipe outputPipe;
};

// The factory's maker for IUnknown and INolvex.
IUnknown* MakeNolvex();

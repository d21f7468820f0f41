#pragma once
// The translation objects of the browser process, kept between pages. One worker
// thread creates them in the server and owns them in its apartment; the page
// filters' threads get them marshalled, one page at a time each.

#include "platform/browser/ole.h"
#include "server/Nolvex.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TranslatorPool {
 public:
  // How the worker makes a translation object; the server's by default.
  using Creator = std::function<HRESULT(INolvex** nolvex)>;

  static std::shared_ptr<TranslatorPool> Create(Creator create = {});
  explicit TranslatorPool(Creator create);
  ~TranslatorPool();
  TranslatorPool(const TranslatorPool&) = delete;
  TranslatorPool& operator=(const TranslatorPool&) = delete;

  // A user dictionary a new object could not load, and why.
  struct Unloaded {
    std::string name;
    HRESULT code;
  };

  // On the filter's thread (which has joined an apartment): an object with the
  // stored language pair and its translation begun. S_FALSE (and nothing held)
  // when no pair is stored; a failure leaves nothing held either. An object
  // whose server has gone is dropped and another made. The user dictionaries
  // the object could not load are added to `unloaded`.
  HRESULT Acquire(INolvex*& translator, int& slot, std::vector<Unloaded>* unloaded = nullptr);
  // Ends the object's job, drops the filter's proxy and gives the slot back.
  void Release(INolvex*& translator, int& slot);
  // As Release, but the object failed and is closed: its slot stays empty.
  void Discard(INolvex*& translator, int& slot);
  // Ends the worker, which closes every object.
  void Stop();

  // The add-in's language pair changed: every object is given the new pair
  // before its next page.
  void PairChanged();

  // Slots the worker holds, live or not (for tests).
  int SlotCount();

 private:
  enum Command { kQuit = 0, kAcquire = 1, kGiveBack = 2, kRenew = 3, kDrop = 4 };

  static void WorkerMain(TranslatorPool* pool);
  // Under the pool lock: one command to the worker and its answer.
  void Ask(int command);
  // Drops the filter's proxy and gives the slot back (kGiveBack; `stillNew`:
  // the object still wants its pair) or has its object closed (kDrop).
  void ReturnLocked(INolvex*& translator, int& slot, Command how, bool stillNew = false);
  HRESULT AcquireLocked(INolvex*& translator, int& slot, bool& created, std::vector<Unloaded>* unloaded);

  std::mutex lock_;
  std::thread worker_;
  DWORD workerId_ = 0;
  bool stopped_ = false;
  int command_ = kQuit;
  int requestSlot_ = -1;
  bool requestNew_ = false;
  IStream* answerStream_ = nullptr;
  int answerSlot_ = -1;
  int answerNew_ = 0;
  // The object was made for this acquisition.
  bool answerCreated_ = false;
  HRESULT answerResult_ = S_OK;
  int slotCount_ = 0;
  HANDLE request_ = nullptr;
  HANDLE done_ = nullptr;
  Creator create_;
};

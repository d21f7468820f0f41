/*
 * Passes commands to one worker thread, which makes, lends and closes the translation objects. A
 * caller holding lock_ fills the request fields, sets request_ and sleeps on done_; the worker
 * then fills the answer fields and sets done_, so WorkerMain reads and writes these plain members
 * without taking the lock. An object is lent as a rewound marshalling stream, which AcquireLocked
 * turns into a pointer for the calling thread. The first Acquire starts the worker, and after Stop
 * nothing is lent again.
 */
#include "addin/TranslatorPool.h"

#include "addin/Addin.h"
#include "platform/activation.h"
#include "platform/files.h"
#include "platform/sync.h"

#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

std::shared_ptr<TranslatorPool> TranslatorPool::Create(Creator create) {
  if (!create) {
    create = [](INolvex** nolvex) {
      return CoCreateInstance(CLSID_Nolvex, nullptr, CLSCTX_LOCAL_SERVER, IID_INolvex,
                              reinterpret_cast<void**>(nolvex));
    };
  }
  return std::make_shared<TranslatorPool>(std::move(create));
}

TranslatorPool::TranslatorPool(Creator create) : create_(std::move(create)) {
  // Both events reset themselves when a wait succeeds and start unset, so one SetEvent lets one
  // wait through and no old answer can satisfy the next command.
  request_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  done_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
}

TranslatorPool::~TranslatorPool() {
  // The worker waits on request_ and sets done_, so it must have ended before the handles are
  // closed.
  Stop();
  if (request_ != nullptr) CloseHandle(request_);
  if (done_ != nullptr) CloseHandle(done_);
}

// Needs lock_ held and a running worker: the wait has no time limit, so without a worker to set
// done_ it would never return.
void TranslatorPool::Ask(int command) {
  command_ = command;
  SetEvent(request_);
  WaitForSingleObject(done_, INFINITE);
}

HRESULT TranslatorPool::Acquire(INolvex*& translator, int& slot, std::vector<Unloaded>* unloaded) {
  translator = nullptr;
  slot = -1;
  std::lock_guard<std::mutex> guard(lock_);
  // The constructor cannot report a failed CreateEventA, so a missing event is caught here, before
  // a worker could wait on it.
  if (stopped_ || request_ == nullptr || done_ == nullptr) return E_FAIL;
  if (!worker_.joinable()) {
    try {
      worker_ = std::thread(WorkerMain, this);
    } catch (const std::system_error& e) {
      return HRESULT_FROM_WIN32(Win32ErrorFromErrno(e.code().value()));
    }
  }
  // An object kept from an earlier page may have lost its server (ended or
  // killed since): it is dropped and the next one tried, up to a new object,
  // which starts the server again.
  for (;;) {
    bool created = false;
    HRESULT hr = AcquireLocked(translator, slot, created, unloaded);
    // With two free kept objects whose BeginTranslation answers RPC_E_DISCONNECTED, the first two
    // passes drop them and the third gets a new one. The result for a new object is returned even
    // if it is a disconnection, which ends the loop.
    if (hr != RPC_E_DISCONNECTED || created) return hr;
  }
}

HRESULT TranslatorPool::AcquireLocked(INolvex*& translator, int& slot, bool& created,
                                      std::vector<Unloaded>* unloaded) {
  Ask(kAcquire);
  created = answerCreated_;
  if (answerStream_ == nullptr || FAILED(answerResult_)) return FAILED(answerResult_) ? answerResult_ : E_FAIL;
  HRESULT hr = CoUnmarshalInterface(answerStream_, IID_INolvex, reinterpret_cast<void**>(&translator));
  int answered = answerSlot_;
  bool isNew = answerNew_ != 0;
  if (FAILED(hr) || translator == nullptr) {
    translator = nullptr;
    // The slot was already marked as lent, so it must go back although no pointer came of it.
    // Passing isNew on keeps the object due for its language pair.
    ReturnLocked(translator, answered, kGiveBack, isNew);
    return FAILED(hr) ? hr : E_FAIL;
  }
  slot = answered;

  WORD from = 0;
  WORD to = 0;
  {
    // lock_ is already held here, so the order is lock_ first, then AddinLock; a thread taking
    // them the other way round could deadlock with this one.
    std::lock_guard<std::recursive_mutex> addin(AddinLock());
    from = g_State.from;
    to = g_State.to;
  }
  // Without a pair there is nothing to translate into: the page goes through as it is.
  if (from == 0 || to == 0) {
    ReturnLocked(translator, slot, kGiveBack, isNew);
    return S_FALSE;
  }
  hr = S_OK;
  // An object that has its pair skips this whole block, so the dictionary list is read again only
  // after a renewal or for another new object.
  if (isNew) {
    std::lock_guard<std::recursive_mutex> addin(AddinLock());
    hr = translator->SetLanguages(from, to);
    if (SUCCEEDED(hr) && g_State.userSettings != nullptr) {
      char name[32];
      // The mask keeps the primary language and drops the sublanguage: 0x0409 and 0x0416 give
      // "UsedDics_0916".
      std::snprintf(name, sizeof name, "UsedDics_%02x%02x", from & 0x3FF, to & 0x3FF);
      ISettings* user = g_State.userSettings;
      DWORD size = 0;
      if (SUCCEEDED(user->OpenKey(kAddinName)) && user->GetString(name, nullptr, &size) == NV_E_MOREDATA &&
          size > 0 && size < (1u << 20)) {
        // One zeroed byte beyond the reported size ends the string whether or not that size counts
        // a terminator.
        std::vector<char> list(size + 1, 0);
        DWORD room = size;
        if (SUCCEEDED(user->GetString(name, list.data(), &room))) {
          std::string names(list.data());
          // The added comma closes the last name, so "a,,b" becomes "a,,b,": the loop takes a,
          // skips the empty piece and takes b.
          names += ',';
          std::size_t start = 0;
          for (std::size_t comma = names.find(','); comma != std::string::npos;
               start = comma + 1, comma = names.find(',', start)) {
            if (comma == start) continue;
            std::string one = names.substr(start, comma - start);
            // The page is still translated, without this dictionary's words.
            HRESULT added = translator->AddUserDictionary(one.c_str());
            if (FAILED(added) && unloaded != nullptr) unloaded->push_back(Unloaded{one, added});
          }
          hr = S_OK;
        }
      }
    }
  }
  if (SUCCEEDED(hr)) hr = translator->BeginTranslation();
  if (hr == RPC_E_DISCONNECTED) {
    ReturnLocked(translator, slot, kDrop);
  } else if (FAILED(hr)) {
    // The object is given its pair on a later page when it cannot take it now.
    ReturnLocked(translator, slot, kGiveBack, isNew);
  }
  return hr;
}

void TranslatorPool::PairChanged() {
  std::lock_guard<std::mutex> guard(lock_);
  // Without a worker there are no objects to renew, and one made later is handed out as new
  // anyway.
  if (worker_.joinable() && !stopped_) Ask(kRenew);
}

void TranslatorPool::ReturnLocked(INolvex*& translator, int& slot, Command how, bool stillNew) {
  // The caller's reference goes before the worker is told, because kDrop closes the object and
  // kGiveBack lets another thread have it. With a null pointer and slot -1 the method does
  // nothing.
  if (translator != nullptr) translator->Release();
  translator = nullptr;
  if (slot >= 0 && worker_.joinable() && !stopped_) {
    requestSlot_ = slot;
    requestNew_ = stillNew;
    Ask(how);
  }
  slot = -1;
}

void TranslatorPool::Discard(INolvex*& translator, int& slot) {
  // Runs before lock_ is taken, so a slow call into the object does not hold up other threads'
  // pages.
  if (translator != nullptr) translator->EndTranslation();
  std::lock_guard<std::mutex> guard(lock_);
  ReturnLocked(translator, slot, kDrop);
}

void TranslatorPool::Release(INolvex*& translator, int& slot) {
  if (translator != nullptr) translator->EndTranslation();
  std::lock_guard<std::mutex> guard(lock_);
  ReturnLocked(translator, slot, kGiveBack);
}

void TranslatorPool::Stop() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (stopped_) return;
    stopped_ = true;
    if (worker_.joinable()) {
      // Not sent through Ask: the worker leaves its loop on kQuit without setting done_, so Ask
      // would wait forever. Holding lock_ ensures that no other command is under way.
      command_ = kQuit;
      SetEvent(request_);
    }
  }
  // The worker is waited for to its end: it still uses the events and the lock.
  if (worker_.joinable()) worker_.join();
}

int TranslatorPool::SlotCount() {
  std::lock_guard<std::mutex> guard(lock_);
  return slotCount_;
}

void TranslatorPool::WorkerMain(TranslatorPool* pool) {
  HRESULT joined = CoInitialize(nullptr);
  // Indexed by slot. A slot whose stream failed stays, empty, so no other
  // slot's index ever changes.
  std::vector<INolvex*> objects;
  std::vector<IStream*> streams;
  std::vector<bool> inUse;
  // True while the object must be given the language pair at its next acquisition.
  std::vector<bool> isNew;
  // Closes a slot's object for good; the slot stays, empty.
  auto empty = [&](int slot) {
    // CoReleaseMarshalData reads the packet from the stream's current position, which the last
    // unmarshalling moved, so the stream is rewound first.
    streams[slot]->Seek(0, STREAM_SEEK_SET, nullptr);
    CoReleaseMarshalData(streams[slot]);
    streams[slot]->Release();
    objects[slot]->Close();
    objects[slot]->Release();
    objects[slot] = nullptr;
    streams[slot] = nullptr;
    inUse[slot] = false;
  };

  for (;;) {
    WaitForSingleObject(pool->request_, INFINITE);
    int command = pool->command_;
    if (command == kQuit) break;
    HRESULT result = S_OK;
    if (command == kAcquire) {
      // The answer is cleared first, so a failed acquisition cannot hand out the stream of an
      // earlier one.
      pool->answerStream_ = nullptr;
      pool->answerSlot_ = -1;
      pool->answerNew_ = 0;
      pool->answerCreated_ = false;
      int slot = -1;
      // Searches from the end, so the newest free object is reused first: with slots 0 to 2 and
      // slot 2 lent, slot 1 is chosen.
      for (int i = static_cast<int>(objects.size()) - 1; i >= 0; --i) {
        if (objects[i] != nullptr && !inUse[i]) {
          slot = i;
          break;
        }
      }
      if (slot >= 0) {
        inUse[slot] = true;
        pool->answerNew_ = isNew[slot] ? 1 : 0;
        isNew[slot] = false;
      } else {
        INolvex* nolvex = nullptr;
        IStream* stream = nullptr;
        result = pool->create_(&nolvex);
        if (SUCCEEDED(result) && nolvex == nullptr) result = E_FAIL;
        if (SUCCEEDED(result)) result = nolvex->Open();
        if (SUCCEEDED(result)) result = nolvex->SetOption("MimeType", "html");
        if (SUCCEEDED(result) && g_UploaderRegistered != 0) result = nolvex->SetOption("LogUnknown", "yes");
        if (SUCCEEDED(result)) result = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
        if (SUCCEEDED(result)) {
          // A table-weak packet can be unmarshalled again for page after page but does not keep
          // the object alive; the worker's own reference in objects does that.
          result = CoMarshalInterface(stream, IID_INolvex, nolvex, MSHCTX_INPROC, nullptr, MSHLFLAGS_TABLEWEAK);
        }
        if (FAILED(result)) {
          if (stream != nullptr) stream->Release();
          if (nolvex != nullptr) nolvex->Release();
        } else {
          // New objects are appended and emptied slots are not refilled, so the index a filter
          // holds cannot come to mean another object.
          slot = static_cast<int>(objects.size());
          objects.push_back(nolvex);
          streams.push_back(stream);
          inUse.push_back(true);
          isNew.push_back(false);
          pool->answerNew_ = 1;
          pool->answerCreated_ = true;
        }
      }
      if (slot >= 0) {
        if (SUCCEEDED(streams[slot]->Seek(0, STREAM_SEEK_SET, nullptr))) {
          pool->answerStream_ = streams[slot];
          pool->answerSlot_ = slot;
        } else {
          // The object can no longer be handed out.
          empty(slot);
          pool->answerNew_ = 0;
          result = E_FAIL;
        }
      }
    } else if (command == kGiveBack) {
      int slot = pool->requestSlot_;
      if (slot >= 0 && slot < static_cast<int>(objects.size()) && objects[slot] != nullptr) {
        inUse[slot] = false;
        // The flag is only set here, not cleared, so a kRenew that came while the object was lent
        // still takes effect on its next page.
        if (pool->requestNew_) isNew[slot] = true;
      }
    } else if (command == kDrop) {
      int slot = pool->requestSlot_;
      if (slot >= 0 && slot < static_cast<int>(objects.size()) && objects[slot] != nullptr) empty(slot);
    } else if (command == kRenew) {
      for (std::size_t i = 0; i < isNew.size(); ++i) isNew[i] = true;
    }
    pool->slotCount_ = static_cast<int>(objects.size());
    pool->answerResult_ = result;
    SetEvent(pool->done_);
  }

  for (std::size_t i = 0; i < objects.size(); ++i) {
    if (objects[i] != nullptr) empty(static_cast<int>(i));
  }
  // Only a successful CoInitialize, S_FALSE included, may be balanced, and only after the objects
  // of this apartment are released.
  if (SUCCEEDED(joined)) CoUninitialize();
}

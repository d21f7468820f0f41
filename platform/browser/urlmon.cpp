/*
 * Keeps the process-wide list of MIME filters and hands out the single session through which they
 * are registered. New registrations go to the back of a vector under one mutex, and both removal
 * and lookup walk it from the back, so the newest filter for a type wins and an older one shows
 * again once the newer is undone. Each entry owns one reference to its factory, and a successful
 * lookup adds another that the caller must release.
 */
#include "platform/browser/urlmon.h"

#include "platform/testhooks.h"

#include <cwctype>
#include <mutex>
#include <string>
#include <vector>

const IID IID_IInternetProtocolRoot{0x4E560005, 0x42A0, 0x4C11, {0x9D, 0x31, 0x6B, 0x20, 0x57, 0xE4, 0x00, 0x05}};
const IID IID_IInternetProtocol{0x4E560006, 0x42A0, 0x4C11, {0x9D, 0x31, 0x6B, 0x20, 0x57, 0xE4, 0x00, 0x06}};
const IID IID_IInternetProtocolSink{0x4E560007, 0x42A0, 0x4C11, {0x9D, 0x31, 0x6B, 0x20, 0x57, 0xE4, 0x00, 0x07}};
const IID IID_IInternetBindInfo{0x4E560008, 0x42A0, 0x4C11, {0x9D, 0x31, 0x6B, 0x20, 0x57, 0xE4, 0x00, 0x08}};
const IID IID_IInternetSession{0x4E560009, 0x42A0, 0x4C11, {0x9D, 0x31, 0x6B, 0x20, 0x57, 0xE4, 0x00, 0x09}};

namespace {

std::wstring Lower(LPCOLESTR text) {
  std::wstring s = text != nullptr ? text : L"";
  for (wchar_t& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

struct Registration {
  IClassFactory* factory;  // one reference per registration
  CLSID clsid;
  // Stored in lower case, so a lookup lowers its own argument once and then compares for plain
  // equality.
  std::wstring type;
};

class Session final : public IInternetSession {
 public:
  // Takes no reference: AddRef and Release return fixed numbers, and the session is never deleted.
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IInternetSession) {
      *ppv = static_cast<IInternetSession*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // One session for the life of the process.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }

  HRESULT RegisterMimeFilter(IClassFactory* factory, REFCLSID clsid, LPCOLESTR type) override {
    if (factory == nullptr || type == nullptr) return E_INVALIDARG;
    std::lock_guard<std::mutex> guard(lock_);
    factory->AddRef();
    filters_.push_back(Registration{factory, clsid, Lower(type)});
    return S_OK;
  }
  HRESULT UnregisterMimeFilter(IClassFactory* factory, LPCOLESTR type) override {
    if (factory == nullptr || type == nullptr) return E_INVALIDARG;
    IClassFactory* gone = nullptr;
    {
      std::lock_guard<std::mutex> guard(lock_);
      std::wstring t = Lower(type);
      for (auto it = filters_.rbegin(); it != filters_.rend(); ++it) {
        // Both must match: the same factory may be registered for several types, and several
        // factories for one type.
        if (it->factory == factory && it->type == t) {
          gone = it->factory;
          // erase needs a forward iterator, and base() points one past the element. With three
          // entries and the last one matching, next(it).base() is begin + 2, that very entry.
          filters_.erase(std::next(it).base());
          break;
        }
      }
    }
    if (gone == nullptr) return E_INVALIDARG;
    // Released after the lock is gone, because a last Release can run foreign teardown code, and
    // lock_ is not recursive.
    gone->Release();
    return S_OK;
  }

  IClassFactory* Find(LPCOLESTR type, CLSID* clsid) {
    std::lock_guard<std::mutex> guard(lock_);
    std::wstring t = Lower(type);
    for (auto it = filters_.rbegin(); it != filters_.rend(); ++it) {
      if (it->type == t) {
        if (clsid != nullptr) *clsid = it->clsid;
        // Referenced while still locked, so a concurrent unregistration cannot drop the last
        // reference before the caller has its own.
        it->factory->AddRef();
        return it->factory;
      }
    }
    return nullptr;
  }
  int Count() {
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<int>(filters_.size());
  }

 private:
  std::mutex lock_;
  std::vector<Registration> filters_;
};

Session& TheSession() {
  static Session* session = new Session();  // outlives every module's teardown
  return *session;
}

}  // namespace

HRESULT CoInternetGetSession(DWORD, IInternetSession** session, DWORD) {
  if (session == nullptr) return E_POINTER;
  *session = nullptr;
  if (nvhooks::ShouldFail(nvhooks::kSessionRequest)) return E_FAIL;
  *session = &TheSession();
  return S_OK;
}

namespace nvbrowser {
IClassFactory* FindMimeFilter(LPCOLESTR type, CLSID* clsid) { return TheSession().Find(type, clsid); }
int MimeFilterCount() { return TheSession().Count(); }
}  // namespace nvbrowser

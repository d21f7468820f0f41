/*
 * Sets up the add-in's shared state for each test: SetUp puts in a settings object, the pair 09 to
 * 16 and a pool whose maker is Make. Show then loads a page in a browser window with the filter
 * registered, and each object the pool asks for is a FakeNolvex that the fixture also keeps, so a
 * test can read its calls afterwards. The failure flags are copied into a fake when it is made, so
 * they must be set before the page that causes it to be made; later changes go to the fake itself.
 * TearDown stops the pool before it lets go of the fakes and the settings.
 */
#pragma once
// The add-in's code in process with translation objects of FakeNolvex: the pool
// under test is the shared state's, the page filter is registered in the
// session as the helper would, and pages go through the stand-in browser.

#include "../support/TestEnv.h"
#include "FakeNolvex.h"
#include "addin/Addin.h"
#include "addin/MimeFilter.h"
#include "addin/TranslatorPool.h"
#include "platform/activation.h"
#include "platform/browser/host/BrowserHost.h"

#include <gtest/gtest.h>

#include <map>

namespace nvtest {

// The user's settings: only what the pool reads.
class FakeUserSettings : public IUserSettings {
 public:
  static std::span<const InterfaceEntry> Interfaces() {
    static constexpr InterfaceEntry table[] = {Entry<FakeUserSettings, IUserSettings>(IID_IUserSettings),
                                               Entry<FakeUserSettings, IUserSettings>(IID_ISettings)};
    return table;
  }
  // Any path opens; a section without texts shows only as a value GetString cannot find.
  HRESULT OpenKey(const char* path) override {
    section_ = path;
    return S_OK;
  }
  HRESULT GetBinary(const char*, void*, DWORD*) override { return E_FAIL; }
  HRESULT GetDWord(const char*, DWORD*) override { return E_FAIL; }
  HRESULT Unused() override { return E_NOTIMPL; }
  // Looks a value up by section and name joined: after OpenKey("NolvexWeb"), the name
  // UsedDics_0916 finds the text stored under "NolvexWeb\UsedDics_0916".
  HRESULT GetString(const char* name, char* buffer, DWORD* size) override {
    auto it = texts.find(section_ + "\\" + name);
    if (it == texts.end()) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    // The size counts the closing zero, so "a,b" needs 4 bytes. A null buffer or a smaller size
    // gets that number back with NV_E_MOREDATA.
    DWORD needed = static_cast<DWORD>(it->second.size() + 1);
    if (*size < needed || buffer == nullptr) {
      *size = needed;
      return NV_E_MOREDATA;
    }
    std::memcpy(buffer, it->second.c_str(), needed);
    *size = needed;
    return S_OK;
  }
  HRESULT SetBinary(const char*, const void*, DWORD) override { return S_OK; }
  HRESULT SetDWord(const char*, DWORD) override { return S_OK; }

  std::map<std::string, std::string> texts;

 private:
  std::string section_;
};

class AddinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // S_FALSE would mean that this thread was still in an apartment, left over from an earlier
    // test.
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    settings_ = ComObject<FakeUserSettings>::Create();
    settings_->texts["NolvexWeb\\UsedDics_0916"] = "a,b";
    std::lock_guard<std::recursive_mutex> guard(AddinLock());
    g_State.from = 0x09;
    g_State.to = 0x16;
    g_State.userSettings = settings_;
    // The maker captures the fixture, so the pool has to be gone before the fixture is.
    g_State.pool = TranslatorPool::Create([this](INolvex** nolvex) { return Make(nolvex); });
    g_TranslationMode = 1;
    g_UploaderRegistered = 0;
    g_NoTranslatePrefixes.clear();
    g_State.untranslatedTold = false;
    // Drops boxes recorded by an earlier test, so that BoxesShown tells only of this one.
    nvbrowser::TakeMessageBoxes();
  }

  void TearDown() override {
    std::shared_ptr<TranslatorPool> pool;
    {
      std::lock_guard<std::recursive_mutex> guard(AddinLock());
      // Moved out under the lock but reset after it, so the pool shuts down without AddinLock
      // being held by this thread.
      pool = std::move(g_State.pool);
      g_State.userSettings = nullptr;
      g_State.from = g_State.to = 0;
    }
    pool.reset();
    // With the pool gone, an entry still in the table would be an interface marshalled and never
    // taken back.
    EXPECT_EQ(nvbrowser::MarshalTableSize(), 0);
    for (FakeNolvex* f : fakes_) f->Release();
    settings_->Release();
    UnregisterFilter();
    g_TranslationMode = 0;
    CoUninitialize();
  }

  HRESULT Make(INolvex** nolvex) {
    std::lock_guard<std::mutex> guard(makeLock_);
    makerThread_ = GetCurrentThreadId();
    // A refused creation adds nothing to fakes_, so FakeCount counts only objects that were really
    // made.
    if (failCreate_) return E_ACCESSDENIED;
    FakeNolvex* fake = ComObject<FakeNolvex>::Create();
    fake->failOpen = failOpen_;
    fake->failSetLanguages = failSetLanguages_;
    fake->holdUntilEnd = holdUntilEnd_;
    fake->fullUntilRead = fullUntilRead_;
    fake->missingDictionary = missingDictionary_;
    // One reference goes to the caller and this one stays with fakes_, which keeps the call record
    // readable after the pool has released the object.
    fake->AddRef();
    fakes_.push_back(fake);
    *nolvex = fake;
    return S_OK;
  }

  FakeNolvex* Fake(std::size_t i) {
    std::lock_guard<std::mutex> guard(makeLock_);
    return i < fakes_.size() ? fakes_[i] : nullptr;
  }
  std::size_t FakeCount() {
    std::lock_guard<std::mutex> guard(makeLock_);
    return fakes_.size();
  }
  std::shared_ptr<TranslatorPool> Pool() { return CurrentPool(); }

  // The filter in the session for plain HTML and two charsets, as the helper puts it.
  void RegisterFilter() {
    IInternetSession* session = nullptr;
    ASSERT_EQ(CoInternetGetSession(0, &session, 0), S_OK);
    factory_ = ComObject<ClassFactory>::Create(atl::CreateInstance<NWMimeFilter>, &AddinModule(), true);
    for (const wchar_t* type : kTypes) session->RegisterMimeFilter(factory_, CLSID_NWMimeFilter, type);
    session->Release();
  }
  void UnregisterFilter() {
    // TearDown calls this for every test, also for those that never registered the filter.
    if (factory_ == nullptr) return;
    IInternetSession* session = nullptr;
    ASSERT_EQ(CoInternetGetSession(0, &session, 0), S_OK);
    for (const wchar_t* type : kTypes) session->UnregisterMimeFilter(factory_, type);
    session->Release();
    factory_->Release();
    factory_ = nullptr;
  }

  nvhost::PageResult Show(const std::string& page, const nvhost::LoadOptions& options = {},
                          const std::string& url = "http://site.example/page.html",
                          const std::string& type = "text/html") {
    if (factory_ == nullptr) RegisterFilter();
    nvhost::BrowserWindow window;
    return window.ShowPage(url, type, page, options);
  }

  // One list serves both registering and unregistering, so no type is left behind in the session.
  static constexpr const wchar_t* kTypes[] = {L"text/html", L"text/html; charset=utf-8",
                                              L"text/html; charset=shift_jis"};

  FakeUserSettings* settings_ = nullptr;
  IClassFactory* factory_ = nullptr;
  std::mutex makeLock_;
  std::vector<FakeNolvex*> fakes_;
  DWORD makerThread_ = 0;
  bool failCreate_ = false;
  bool failOpen_ = false;
  bool failSetLanguages_ = false;
  bool holdUntilEnd_ = false;
  bool fullUntilRead_ = false;
  std::string missingDictionary_;
};

// The texts of the message boxes shown since the last call.
inline std::vector<std::string> BoxesShown() {
  std::vector<std::string> texts;
  for (const nvbrowser::MessageBoxRecord& box : nvbrowser::TakeMessageBoxes()) {
    // The caption is checked here for each box, so tests compare only the texts.
    EXPECT_EQ(box.caption, "NolvexWeb");
    texts.push_back(box.text);
  }
  return texts;
}

}  // namespace nvtest

/*
 * Exercises the state that the add-in's threads share. A thread joins with InitSharedState and
 * leaves with ReleaseThreadState; the last to leave takes the translator pool away and saves the
 * language pair. Tests read and change the globals directly, under AddinLock where another thread
 * may be at work, and register just the settings store, locale service or server that a case
 * needs. The remaining cases cover the mode broadcast between threads, the texts with their error
 * boxes, and how a stored pair is weighed against the installed ones.
 */
#include "../server/NolvexFixture.h"
#include "../support/TestEnv.h"
#include "addin/Addin.h"
#include "addin/TranslatorPool.h"
#include "platform/activation.h"
#include "platform/browser/mfc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace nvtest {
namespace {

// The result is a shared_ptr, so a test that keeps it is an owner of the pool and counts in
// use_count.
std::shared_ptr<TranslatorPool> PoolOf() { return CurrentPool(); }

int RegisterServer(const char* module, bool unregister = false) {
  std::string command = (BinDir() / "nvregsvr").string() + (unregister ? " -u " : " ") + (BinDir() / module).string();
  return std::system(command.c_str());
}

// Runs `work` on a thread of its own that has joined an apartment.
void OnThread(const std::function<void()>& work) {
  std::thread t([&] {
    CoInitialize(nullptr);
    work();
    CoUninitialize();
  });
  t.join();
}

class StateTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(CoInitialize(nullptr), S_OK); }
  void TearDown() override { CoUninitialize(); }
};

TEST_F(StateTest, WithoutASettingsStoreTheStateIsSetUpOnce) {
  // Nothing is registered here, so the defaults show: language 00 in the help address, no pairs,
  // and -1 for a version check without an answer.
  InitSharedState();
  auto pool = PoolOf();
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(g_HelpBaseUrl, std::string(kHelpSite) + "/00/kwq/");
  EXPECT_TRUE(g_LanguagePairs.empty());
  EXPECT_EQ(g_HasUpgrade, -1);
  OnThread([&] {
    InitSharedState();
    EXPECT_EQ(PoolOf(), pool);
    ReleaseThreadState();
  });
  EXPECT_EQ(PoolOf(), pool);
  // The local `pool` still owns the object, so the null below shows that the add-in dropped its
  // own reference, not that the pool was destroyed.
  ReleaseThreadState();
  EXPECT_EQ(PoolOf(), nullptr);
  // A thread that never set it up changes nothing.
  ReleaseThreadState();
}

TEST_F(StateTest, TwoThreadsShareOneStateAndTheLastTearsItDown) {
  ASSERT_EQ(RegisterServer("nvsettings.so"), 0);
  {
    ISettings* settings = nullptr;
    IUserSettings* user = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_Settings, nullptr, CLSCTX_INPROC_SERVER, IID_ISettings,
                               reinterpret_cast<void**>(&settings)),
              S_OK);
    ASSERT_EQ(settings->QueryInterface(IID_IUserSettings, reinterpret_cast<void**>(&user)), S_OK);
    BYTE ui = 0x16;
    // UI is stored as one byte, From and To as two. The 0x16 comes back as the /16/ of the help
    // address checked below.
    settings->SetBinary("UI", &ui, 1);
    WORD from = 0x09;
    WORD to = 0x16;
    user->OpenKey("NolvexWeb");
    user->SetBinary("From", &from, 2);
    user->SetBinary("To", &to, 2);
    user->Release();
    settings->Release();
  }

  std::shared_ptr<TranslatorPool> first;
  std::thread a([&] {
    CoInitialize(nullptr);
    InitSharedState();
    InitSharedState();  // a second band or helper of the thread
    first = PoolOf();
    std::thread b([&] {
      CoInitialize(nullptr);
      InitSharedState();
      EXPECT_EQ(PoolOf(), first);
      {
        std::lock_guard<std::recursive_mutex> guard(AddinLock());
        // Two entries although thread a set up twice: a thread is counted once, however often it
        // calls InitSharedState.
        EXPECT_EQ(g_State.threads.size(), 2u);
        EXPECT_EQ(g_State.from, 0x09);
        EXPECT_EQ(g_State.to, 0x16);
        // Changed while the state lives: saved when it goes.
        g_State.to = 0x09;
      }
      EXPECT_EQ(g_HelpBaseUrl, std::string(kHelpSite) + "/16/kwq/");
      ReleaseThreadState();
      CoUninitialize();
    });
    b.join();
    EXPECT_NE(PoolOf(), nullptr);
    // One release undoes both set-ups of this thread. Thread b has already left, so this is the
    // last one and the state goes.
    ReleaseThreadState();
    EXPECT_EQ(PoolOf(), nullptr);
    CoUninitialize();
  });
  a.join();
  // Only `first` owns the pool now; a higher count would mean that the torn-down state left a
  // reference behind.
  EXPECT_EQ(first.use_count(), 1);

  // The pair was saved: a new state reads it back.
  InitSharedState();
  {
    std::lock_guard<std::recursive_mutex> guard(AddinLock());
    EXPECT_EQ(g_State.to, 0x09);
  }
  ReleaseThreadState();
  EXPECT_EQ(RegisterServer("nvsettings.so", true), 0);
}

TEST_F(StateTest, TheModeBroadcastNeverWaitsForAToolbarsThread) {
  std::atomic<int> got{0};
  // The handshake: 1 means the owner has created its window, 2 means the main thread holds the
  // add-in lock. The owner then blocks on that lock and cannot answer a message until the
  // broadcast is over.
  std::atomic<int> step{0};
  HWND toolbar = nullptr;
  std::thread owner([&] {
    toolbar = CreateStandInWindow(nullptr, [&](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
      if (message == WM_NV_MODECHANGED) ++got;
      return 0;
    });
    step = 1;
    while (step != 2) std::this_thread::yield();
    // Waits for the add-in lock that the broadcasting thread holds.
    { std::lock_guard<std::recursive_mutex> guard(AddinLock()); }
    // Ends as soon as the message has arrived, and after 500 rounds of 10 ms at the latest, so a
    // lost broadcast fails the test instead of hanging it.
    for (int i = 0; i < 500 && got == 0; ++i) nvbrowser::PumpWindowMessagesFor(10);
    DestroyWindow(toolbar);
  });
  while (step != 1) std::this_thread::yield();
  HWND hidden = CreateStandInWindow(nullptr, [&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
    ADD_FAILURE() << "a hidden toolbar was told";
    return 0;
  });
  {
    std::lock_guard<std::recursive_mutex> guard(AddinLock());
    g_VisibleToolbars = {toolbar};
    step = 2;
    // Gives the owner time to reach the lock. A broadcast that waited for the window's answer
    // would then deadlock, since the lock is released only after it returns.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    BroadcastModeChange();
  }
  owner.join();
  EXPECT_EQ(got, 1);
  EXPECT_EQ(nvbrowser::PumpWindowMessages(), 0);
  DestroyWindow(hidden);
  g_VisibleToolbars.clear();
}

TEST_F(StateTest, TextsComeFromTheLocaleServiceAndFailuresShowABox) {
  class Texts final : public II18n {
   public:
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // Fixed counts, because the object lives on the test's stack and must not delete itself.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetString(const char* key, char* buffer, int* size) override {
      std::string k = key;
      if (k == "Language_09") {
        std::strcpy(buffer, "Ingl\xEAs");
        return S_OK;
      }
      if (k == "Long") return NV_E_BUFFERTOOSMALL;
      return NV_E_NOTFOUND;
      (void)size;
    }
  } texts;
  nvbrowser::TakeMessageBoxes();
  {
    std::lock_guard<std::recursive_mutex> guard(AddinLock());
    // A plain pointer to a local object: it has to be set back to null before the test ends.
    g_State.i18n = &texts;
  }
  EXPECT_EQ(LoadUiText("Language_09"), "Ingl\xEAs");
  EXPECT_EQ(LoadUiText("Missing"), "");
  EXPECT_TRUE(nvbrowser::TakeMessageBoxes().empty());
  EXPECT_EQ(LoadUiText("Long"), "");
  auto boxes = nvbrowser::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "NolvexWeb");
  EXPECT_EQ(boxes[0].text, "(0x80040200)");
  EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONERROR);
  {
    std::lock_guard<std::recursive_mutex> guard(AddinLock());
    g_State.i18n = nullptr;
  }
  EXPECT_EQ(LoadUiText("Language_09"), "");
  // A bare failure shows the thread's last error.
  SetLastError(ERROR_ACCESS_DENIED);
  ShowErrorBox(E_FAIL);
  boxes = nvbrowser::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  // ERROR_ACCESS_DENIED is 5, which written as an HRESULT gives 0x80070005; E_FAIL itself is not
  // shown.
  EXPECT_EQ(boxes[0].text, "(0x80070005)");
}

TEST(ChosenPairTest, TheOnlyInstalledPairServesAPersonWithoutAnInstalledChoice) {
  using Pairs = std::vector<WORD>;
  const std::optional<LanguagePair> none;
  struct Case {
    LanguagePair stored;
    // A pair packed into one word, source in the high byte and target in the low: 0x0916 is from
    // 0x09 to 0x16.
    Pairs installed;
    std::optional<LanguagePair> chosen;
  };
  // The stored pair 0x0109, 0x16 guards the packing: shifted and cut to 16 bits it would also give
  // 0x0916 and pass for an installed pair, so it has to be refused.
  const Case cases[] = {
      // One pair installed: it serves whoever has not chosen it.
      {{0, 0}, {0x0916}, LanguagePair{0x09, 0x16}},
      {{0x09, 0}, {0x0916}, LanguagePair{0x09, 0x16}},
      {{0x16, 0x09}, {0x0916}, LanguagePair{0x09, 0x16}},
      {{0x09, 0x16}, {0x0916}, LanguagePair{0x09, 0x16}},
      // Several: the person's own choice, or none until the person chooses.
      {{0x16, 0x09}, {0x0916, 0x1609}, LanguagePair{0x16, 0x09}},
      {{0, 0}, {0x0916, 0x1609}, none},
      {{0x09, 0x09}, {0x0916, 0x1609}, none},
      {{0x0109, 0x16}, {0x0916, 0x1609}, none},
      // What the installation has is unknown (no server): the choice stands.
      {{0x09, 0x16}, {}, LanguagePair{0x09, 0x16}},
      {{0, 0}, {}, none},
  };
  for (const Case& c : cases) {
    std::optional<LanguagePair> got = ChosenPair(c.stored, c.installed);
    EXPECT_EQ(got.has_value(), c.chosen.has_value()) << std::hex << c.stored.from << " " << c.stored.to;
    if (got && c.chosen) {
      EXPECT_TRUE(*got == *c.chosen) << std::hex << got->from << " " << got->to;
    }
  }
}

TEST_F(StateTest, TheServersPairsAreSortedAndNamedInTheUsersLanguage) {
  TempDir root;
  std::filesystem::create_directories(root.path() / "bin");
  // Empty files are enough, since the pair is read from the file name. 0916 is created before 0909
  // so that the sorted order expected below is not simply the order of creation.
  WriteFile(root.path() / "bin" / "T0916.DLL", "");
  WriteFile(root.path() / "bin" / "T0909.DLL", "");
  std::filesystem::copy_file(BinDir() / "default.locale", root.path() / "bin" / "default.locale");
  ASSERT_EQ(RunProgram(ServerProgram(), {"-RegServer"}), 0);
  ASSERT_EQ(RunProgram((BinDir() / "nvsettings-seed").string(),
                       {"DirRoot=" + root.str(), "Version=2.0.0.327", "UI=0x16", "DicUser=" + root.str() + "/user"}),
            0);
  RegisterStubDictionary();
  ASSERT_EQ(RegisterServer("nvsettings.so"), 0);
  ASSERT_EQ(RegisterServer("uilocale.so"), 0);

  InitSharedState();
  {
    std::lock_guard<std::recursive_mutex> guard(AddinLock());
    EXPECT_EQ(g_State.dirRoot, root.str());
    EXPECT_EQ(g_State.version, "2.0.0.327");
    EXPECT_EQ(g_LanguagePairs, (std::vector<WORD>{0x0909, 0x0916}));
    // The names stand in the same order as g_LanguagePairs, so one index serves both lists.
    EXPECT_EQ(g_LanguagePairNames,
              (std::vector<std::string>{"Ingl\xEAs -> Ingl\xEAs", "Ingl\xEAs -> Portugu\xEAs"}));
    // Offline, the version check has not answered.
    EXPECT_EQ(g_HasUpgrade, -1);
    EXPECT_EQ(g_HelpBaseUrl, std::string(kHelpSite) + "/16/kwq/");
  }
  ReleaseThreadState();
  EXPECT_TRUE(g_LanguagePairs.empty());
  CoFreeUnusedLibraries();
  ExpectServerStops();
  RegisterServer("uilocale.so", true);
  RegisterServer("nvsettings.so", true);
}

}  // namespace
}  // namespace nvtest

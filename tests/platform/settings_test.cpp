/*
 * Drives the settings object that nvsettings.so serves in process, through its two interfaces: one
 * reads and writes the installation's values, the other the current user's. The server is
 * registered once for the suite, and each test then creates its own object. OpenKey picks the
 * section that later calls on that view use, so it has to come before them. Values outlive the
 * object and are seen by other objects and processes, which the tests check with a second object,
 * a forked child and the seeding command.
 */
#include <gtest/gtest.h>

#include "platform/activation.h"
#include "platform/registry.h"
#include "platform/settings.h"
#include "tests/support/Settings.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class Settings : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_NO_FATAL_FAILURE(nvtest::RegisterServer("nvsettings.so"));
  }

  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    ASSERT_EQ(CoCreateInstance(CLSID_Settings, nullptr, CLSCTX_INPROC_SERVER, IID_ISettings,
                               reinterpret_cast<void**>(&settings_)),
              S_OK);
    ASSERT_EQ(settings_->QueryInterface(IID_IUserSettings, reinterpret_cast<void**>(&user_)), S_OK);
  }
  // Runs even when SetUp stopped half way, hence the null checks. Both references must go before
  // COM is shut down.
  void TearDown() override {
    if (user_ != nullptr) user_->Release();
    if (settings_ != nullptr) settings_->Release();
    CoUninitialize();
  }

  ISettings* settings_ = nullptr;
  IUserSettings* user_ = nullptr;
};

}  // namespace

TEST_F(Settings, TextReadsFollowTheSizeRules) {
  nvtest::SeedSettingsText("TextRules", "DicUser", "/home/u/dic/");  // 12 characters
  settings_->OpenKey("TextRules");

  // The size counts the null, 12 + 1 = 13. Asking with no buffer is a failure that carries the
  // size, unlike RegQueryValueExA, which succeeds.
  DWORD size = 0;
  EXPECT_EQ(settings_->GetString("DicUser", nullptr, &size), static_cast<HRESULT>(0x800700EA));
  EXPECT_EQ(size, 13u);

  char buffer[32];
  // The fill shows that a buffer one byte short, 12 for 13, is left untouched.
  std::memset(buffer, 'x', sizeof buffer);
  size = 12;
  EXPECT_EQ(settings_->GetString("DicUser", buffer, &size), static_cast<HRESULT>(0x800700EA));
  EXPECT_EQ(size, 13u);
  EXPECT_EQ(buffer[0], 'x');

  size = 13;
  EXPECT_EQ(settings_->GetString("dicuser", buffer, &size), S_OK);
  EXPECT_STREQ(buffer, "/home/u/dic/");
  EXPECT_EQ(size, 13u);

  // A text is not a number, and a missing value or section is a failure.
  DWORD number = 0;
  EXPECT_TRUE(FAILED(settings_->GetDWord("DicUser", &number)));
  size = sizeof buffer;
  EXPECT_TRUE(FAILED(settings_->GetString("Absent", buffer, &size)));
  settings_->OpenKey("");
  EXPECT_TRUE(FAILED(settings_->GetString("DicUser", buffer, &size)));
  settings_->OpenKey("NoSuchSection");
  EXPECT_TRUE(FAILED(settings_->GetDWord("UnkUp", &number)));
}

TEST_F(Settings, NumbersAndBytesRoundTripInEachView) {
  const BYTE ui = 0x16;
  const WORD from = 0x0009;
  settings_->OpenKey("");
  ASSERT_EQ(settings_->SetBinary("UI", &ui, 1), S_OK);
  user_->OpenKey("NolvexWeb");  // created by the first write
  ASSERT_EQ(user_->SetBinary("From", &from, 2), S_OK);
  ASSERT_EQ(user_->SetDWord("First", 1), S_OK);
  user_->OpenKey("");
  ASSERT_EQ(user_->SetDWord("LastVersionCheck", 1700000000u), S_OK);

  // A new object reads what the first wrote.
  ISettings* other = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_Settings, nullptr, CLSCTX_INPROC_SERVER, IID_IUserSettings,
                             reinterpret_cast<void**>(&other)),
            S_OK);
  other->OpenKey("NolvexWeb");
  // Starts as 0xFFFF because the expected 0x0009 has a zero high byte: a read that stored only one
  // byte would otherwise pass.
  WORD pair = 0xFFFF;
  DWORD size = 2;
  EXPECT_EQ(other->GetBinary("From", &pair, &size), S_OK);
  EXPECT_EQ(pair, 0x0009);
  DWORD first = 0;
  EXPECT_EQ(other->GetDWord("First", &first), S_OK);
  EXPECT_EQ(first, 1u);
  other->OpenKey("");
  // Written as a number and read as 4 raw bytes: both forms reach the same stored value.
  DWORD stamp = 0;
  size = 4;
  EXPECT_EQ(other->GetBinary("LastVersionCheck", &stamp, &size), S_OK);
  EXPECT_EQ(stamp, 1700000000u);
  // The user's view does not see the installation's values.
  BYTE byte = 0;
  size = 1;
  EXPECT_TRUE(FAILED(other->GetBinary("UI", &byte, &size)));
  other->Release();

  size = 1;
  EXPECT_EQ(settings_->GetBinary("UI", &byte, &size), S_OK);
  EXPECT_EQ(byte, 0x16);
  // A stored value wider than the asked width is not cut.
  settings_->OpenKey("Nolvex");
  // Four bytes stored, two asked for: the call fails and reports 4 instead of handing over half
  // the number.
  ASSERT_EQ(settings_->SetDWord("UnkUp", 0x01020304), S_OK);
  size = 2;
  EXPECT_EQ(settings_->GetBinary("UnkUp", &pair, &size), static_cast<HRESULT>(0x800700EA));
  EXPECT_EQ(size, 4u);
}

TEST_F(Settings, OneObjectTwoViews) {
  IUnknown* a = nullptr;
  IUnknown* b = nullptr;
  // COM identity: every interface of one object must give the same IUnknown pointer.
  ASSERT_EQ(settings_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a)), S_OK);
  ASSERT_EQ(user_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b)), S_OK);
  EXPECT_EQ(a, b);
  a->Release();
  b->Release();
  // Not null at first, so that the check below proves the failed query cleared it.
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(settings_->QueryInterface(IID_IClassFactory, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  EXPECT_NE(static_cast<void*>(settings_), static_cast<void*>(user_));
}

TEST_F(Settings, AValueWrittenByOneProcessIsReadByAnother) {
  user_->OpenKey("NolvexWeb");
  ASSERT_EQ(user_->SetDWord("Shared", 1), S_OK);
  DWORD value = 0;
  ASSERT_EQ(user_->GetDWord("Shared", &value), S_OK);  // cached in this process now

  pid_t pid = fork();
  // The child reports by exit status, and _exit keeps it from running the rest of the suite.
  if (pid == 0) {
    ISettings* child = nullptr;
    bool ok = SUCCEEDED(CoCreateInstance(CLSID_Settings, nullptr, CLSCTX_INPROC_SERVER, IID_IUserSettings,
                                         reinterpret_cast<void**>(&child)));
    if (ok) {
      child->OpenKey("NolvexWeb");
      ok = child->SetDWord("Shared", 2) == S_OK;
      child->Release();
    }
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  // Same object, no new OpenKey: the cached 1 has to give way to the child's 2.
  ASSERT_EQ(user_->GetDWord("Shared", &value), S_OK);
  EXPECT_EQ(value, 2u);
}

TEST_F(Settings, TheSeedingCommandWritesAndPrintsTheInstallationValues) {
  std::string command = std::string(NVTEST_BIN_DIR) +
                        "/nvsettings-seed DirRoot=/opt/nolvex Version=2.1.0 UI=0x16 DicSystem=/opt/nolvex/dic "
                        "DicUser=/var/nolvex/user/ 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  EXPECT_EQ(pclose(pipe), 0) << out;
  // DicSystem was given without a final slash and gets one; DicUser had one and is unchanged.
  // stderr is in `out` too, so an unexpected warning also fails this.
  EXPECT_EQ(out,
            "DirRoot=/opt/nolvex\nVersion=2.1.0\nUI=0x16\nDicSystem=/opt/nolvex/dic/\nDicUser=/var/nolvex/user/\n");

  settings_->OpenKey("Nolvex");
  char text[MAX_PATH];
  DWORD size = sizeof text;
  ASSERT_EQ(settings_->GetString("DicSystem", text, &size), S_OK);
  EXPECT_STREQ(text, "/opt/nolvex/dic/");
  settings_->OpenKey("");
  BYTE ui = 0;
  size = 1;
  ASSERT_EQ(settings_->GetBinary("UI", &ui, &size), S_OK);
  EXPECT_EQ(ui, 0x16);

  pipe = popen((std::string(NVTEST_BIN_DIR) + "/nvsettings-seed Colour=blue 2>&1").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  // Reads the output to its end so the command is not stopped by a full or closed pipe; only its
  // exit status counts here.
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
  }
  EXPECT_NE(pclose(pipe), 0);
}

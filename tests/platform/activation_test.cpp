/*
 * Checks how COM-style classes are registered, found, created and unloaded, using a test module
 * that nvregsvr registers from a child process. The Activation fixture opens an apartment on the
 * test's thread and, once it is closed again, requires that no server module is still loaded.
 * Cases that nvregsvr is not used for write their class keys straight into the registry. The
 * apartment test expects the test class to be unregistered, so a test that registers it must also
 * remove it.
 */
#include <cstdlib>
#include <gtest/gtest.h>

#include "platform/activation.h"
#include "platform/registry.h"
#include "tests/platform/fixtures/TestServer.h"
#include "tests/support/TestEnv.h"

#include <cstdio>
#include <string>
#include <thread>

namespace {

// Runs a command and returns its exit status and what it wrote to stderr.
int RunCommand(const std::string& command, std::string* errors = nullptr) {
  // popen's pipe carries only standard output, so stderr is merged into it and the caller gets
  // both streams in one string.
  std::string line = command + " 2>&1";
  FILE* pipe = popen(line.c_str(), "r");
  if (pipe == nullptr) return -1;
  std::string out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  // The pipe is read to its end first; closing it earlier could cut off a child that is still
  // writing.
  int status = pclose(pipe);
  if (errors != nullptr) *errors = out;
  // A command that did not exit normally gives -1, the same value as a pipe that could not be
  // opened.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The build's bin/ folder, known when the tests were built.
std::string RegSvr() { return std::string(NVTEST_BIN_DIR) + "/nvregsvr"; }

// Each test runs inside its own single-threaded apartment.
class Activation : public testing::Test {
 protected:
  // S_FALSE would also be a success code, but it would mean an earlier test left this thread
  // initialised.
  void SetUp() override { ASSERT_EQ(CoInitialize(nullptr), S_OK); }
  void TearDown() override {
    CoUninitialize();
    EXPECT_EQ(nvplatform::LoadedServerCount(), 0);
  }
};

// Writes the path as the default value of the class's "kind" subkey. A failed ASSERT returns from
// this helper only; the calling test goes on.
void SetServerPath(const GUID& clsid, const char* kind, const std::string& path) {
  HKEY key = nullptr;
  std::string name = "CLSID\\" + GuidToText(clsid) + "\\" + kind;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // A REG_SZ size counts the closing null: "/bin/true" has 9 characters and is stored as 10 bytes.
  RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                 static_cast<DWORD>(path.size() + 1));
  RegCloseKey(key);
}

}  // namespace

TEST_F(Activation, RegisteredServerIsCreatedCalledAndUnloaded) {
  ASSERT_EQ(RunCommand(RegSvr() + " " + NVTEST_SERVER_MODULE), 0);

  ITestCounter* counter = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCounter,
                             reinterpret_cast<void**>(&counter)),
            S_OK);
  // The results 2 and then 5 (2 + 3) show that both calls reach one object that keeps its total.
  EXPECT_EQ(counter->Add(2), 2);
  EXPECT_EQ(counter->Add(3), 5);
  EXPECT_EQ(nvplatform::LoadedServerCount(), 1);

  // A held class object keeps the module loaded as much as a live object does.
  IClassFactory* factory = nullptr;
  ASSERT_EQ(CoGetClassObject(CLSID_TestCounter, CLSCTX_ALL, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&factory)),
            S_OK);
  // The counter goes first, so during the next CoFreeUnusedLibraries the factory is the only thing
  // holding the module.
  counter->Release();
  CoFreeUnusedLibraries();
  EXPECT_EQ(nvplatform::LoadedServerCount(), 1);
  factory->Release();
  CoFreeUnusedLibraries();
  EXPECT_EQ(nvplatform::LoadedServerCount(), 0);

  IUnknown* unknown = nullptr;
  // The class is registered here, so the failure comes from the interface asked for, and the out
  // pointer must still be null.
  EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_IClassFactory,
                             reinterpret_cast<void**>(&unknown)),
            E_NOINTERFACE);
  EXPECT_EQ(unknown, nullptr);
  CoFreeUnusedLibraries();

  ASSERT_EQ(RunCommand(RegSvr() + " -u " + NVTEST_SERVER_MODULE), 0);
  EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCounter,
                             reinterpret_cast<void**>(&counter)),
            REGDB_E_CLASSNOTREG);
}

TEST_F(Activation, ClassesThatCannotBeServed) {
  const GUID unknownClass{0x6A1D0C99, 0x2B3C, 0x4D5E, {0x8F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6}};
  // Starts non-null so that the check below proves the failed call cleared it.
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(CoCreateInstance(unknownClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(object, nullptr);

  // Registered, but the module it names serves another class.
  const GUID misfiled{0x6A1D0C98, 0x2B3C, 0x4D5E, {0x8F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6}};
  // The different error code separates a module that lacks the class from a class with no
  // registration.
  SetServerPath(misfiled, "InprocServer32", NVTEST_SERVER_MODULE);
  EXPECT_EQ(CoCreateInstance(misfiled, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
            CLASS_E_CLASSNOTAVAILABLE);
  CoFreeUnusedLibraries();

  const GUID missingModule{0x6A1D0C97, 0x2B3C, 0x4D5E, {0x8F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6}};
  SetServerPath(missingModule, "InprocServer32", (nvtest::PlatformRoot() / "absent.so").string());
  EXPECT_TRUE(FAILED(CoCreateInstance(missingModule, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object)));

  // Only registered as a local server: not found in-process; as a local server
  // its program is started, and one that never listens fails once the start
  // time is up.
  const GUID localOnly{0x6A1D0C96, 0x2B3C, 0x4D5E, {0x8F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6}};
  SetServerPath(localOnly, "LocalServer32", "/bin/true");
  EXPECT_EQ(CoCreateInstance(localOnly, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);
  // Copied into a string because the setenv calls below may invalidate the pointer getenv
  // returned.
  const std::string startLimit = std::getenv("NOLVEX_SERVER_START_MS") != nullptr ? std::getenv("NOLVEX_SERVER_START_MS") : "";
  setenv("NOLVEX_SERVER_START_MS", "300", 1);
  EXPECT_EQ(CoCreateInstance(localOnly, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &object),
            CO_E_SERVER_EXEC_FAILURE);
  // A program that cannot be run at all fails at once, however long a start may
  // take (this limit would hold it ten minutes).
  const GUID absentProgram{0x6A1D0C95, 0x2B3C, 0x4D5E, {0x8F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6}};
  SetServerPath(absentProgram, "LocalServer32", (nvtest::PlatformRoot() / "absent-server").string());
  setenv("NOLVEX_SERVER_START_MS", "599999", 1);
  // If the failed launch went unnoticed, the same code could still arrive after 599999 ms, so a
  // regression here would show as a long wait.
  EXPECT_EQ(CoCreateInstance(absentProgram, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &object),
            CO_E_SERVER_EXEC_FAILURE);
  // Puts the limit back so that later tests in this process, and the programs they start, do not
  // inherit 599999.
  if (startLimit.empty()) {
    unsetenv("NOLVEX_SERVER_START_MS");
  } else {
    setenv("NOLVEX_SERVER_START_MS", startLimit.c_str(), 1);
  }
}

TEST(Apartments, InitialisationIsCountedPerThread) {
  // Apartment state belongs to a thread, so a new one starts uninitialised and leaves the test's
  // own thread untouched.
  std::thread([] {
    void* object = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    // A refused change of mode is not counted: the count runs 1, 2, 2, then 1 and 0 through the
    // two CoUninitialize calls, and only then can the thread enter the other mode.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    // Any thread of a process with a multithreaded apartment may activate.
    std::thread([] {
      void* other = nullptr;
      // This thread never initialises, yet it gets as far as the registry lookup instead of
      // CO_E_NOTINITIALIZED. It is joined before the outer thread closes the multithreaded
      // apartment it depends on.
      EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &other),
                REGDB_E_CLASSNOTREG);
    }).join();
    CoUninitialize();
  }).join();
}

TEST(RegistrationCommand, PrintsWhatTheRoutineNotedAndFails) {
  std::string output;
  // The assignment in front of the command sets the variable for that one child only, so the later
  // runs do not see the note.
  EXPECT_EQ(RunCommand("NVTEST_REGISTRATION_NOTE='cannot write the class key' " + RegSvr() + " " +
                           NVTEST_SERVER_MODULE,
                       &output),
            1);
  EXPECT_NE(output.find("cannot write the class key (0x80070005)"), std::string::npos) << output;

  EXPECT_EQ(RunCommand(RegSvr() + " " + (nvtest::PlatformRoot() / "absent.so").string(), &output), 1);
  EXPECT_NE(output.find("no such module"), std::string::npos) << output;
  // Status 2 marks a call without a module, apart from the 1 of a registration that failed.
  EXPECT_EQ(RunCommand(RegSvr(), &output), 2);
}

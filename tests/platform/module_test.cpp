/*
 * Loads a small test module, calls into it and checks how modules are named, found by address and
 * unloaded, then does the same naming for the running program. The failure cases check that a last
 * error is set.
 */
#include <gtest/gtest.h>

#include "platform/module.h"

#include <string>

#include <unistd.h>

#include "platform/sync.h"
#include "tests/support/TestEnv.h"

namespace {

// The returned length does not count the terminator. A null module means the running program.
std::string FileNameOf(HMODULE module) {
  char path[4096];
  DWORD length = GetModuleFileNameA(module, path, sizeof path);
  EXPECT_GT(length, 0u);
  return std::string(path, length);
}

// Its address lies in the test program itself, not in a loaded library.
void InThisProgram() {}

}  // namespace

TEST(Modules, LoadCallNameAndUnload) {
  const std::string path = NVTEST_MODULE_PATH;
  HMODULE module = LoadLibraryA(path.c_str());
  ASSERT_NE(module, nullptr);
  auto add = reinterpret_cast<int (*)(int, int)>(GetProcAddress(module, "NvTestAdd"));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(40, 2), 42);
  EXPECT_EQ(FileNameOf(module), path);

  // The module that holds a function is the one that was loaded.
  auto address = reinterpret_cast<const void* (*)()>(GetProcAddress(module, "NvTestAddress"));
  ASSERT_NE(address, nullptr);
  EXPECT_EQ(GetModuleHandleFromAddress(address()), module);
  // GetTickCount lives in the platform's shared library, so its address must lead there and not to
  // the test program.
  const std::string platform = FileNameOf(GetModuleHandleFromAddress(reinterpret_cast<const void*>(&GetTickCount)));
  EXPECT_NE(platform.find("libnvplatform.so"), std::string::npos) << platform;

  EXPECT_EQ(GetProcAddress(module, "NvTestMissing"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);

  // A path cut to fit the buffer.
  char small[6];
  // A cut path returns the full buffer size, 6, although only five characters and the terminator
  // fit.
  EXPECT_EQ(GetModuleFileNameA(module, small, sizeof small), sizeof small);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::string(small), path.substr(0, 5));
  EXPECT_TRUE(FreeLibrary(module));
}

TEST(Modules, TheRunningProgram) {
  char expected[4096];
  // readlink adds no terminator, so one byte is kept free for it.
  ssize_t length = readlink("/proc/self/exe", expected, sizeof expected - 1);
  ASSERT_GT(length, 0);
  expected[length] = 0;
  EXPECT_EQ(FileNameOf(nullptr), expected);
  EXPECT_EQ(FileNameOf(GetModuleHandleFromAddress(reinterpret_cast<const void*>(&InThisProgram))), expected);
}

TEST(Modules, FailuresGiveDefiniteErrors) {
  nvtest::TempDir dir;
  // Cleared first, so that a code left by an earlier call cannot pass the check.
  SetLastError(0);
  EXPECT_EQ(LoadLibraryA((dir.path() / "T0916.DLL").c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  // A file that exists but cannot be loaded gives a different code from a missing one.
  nvtest::WriteFile(dir.path() / "P09.DLL", "not a module");
  SetLastError(0);
  EXPECT_EQ(LoadLibraryA((dir.path() / "P09.DLL").c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_BAD_EXE_FORMAT);
  EXPECT_EQ(GetProcAddress(nullptr, "NvTestAdd"), nullptr);
  EXPECT_NE(GetLastError(), 0u);
  EXPECT_FALSE(FreeLibrary(nullptr));
  EXPECT_NE(GetLastError(), 0u);
}

// The shared main of every test program: a fresh platform root and runtime folder
// for this process, removed at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/TestEnv.h"
#include "tests/support/Timing.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  nvtest::TempDir root;
  std::filesystem::create_directories(root.path() / "platform");
  std::filesystem::create_directories(root.path() / "runtime");
  std::filesystem::permissions(root.path() / "runtime", std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  setenv("NOLVEX_PLATFORM_ROOT", (root.path() / "platform").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (root.path() / "runtime").c_str(), 1);
  setenv("NOLVEX_OFFLINE", "1", 0);
  setenv("NOLVEX_BIN_DIR", NV_TEST_BIN_DIR, 0);
  setenv("NOLVEX_SOURCE_DIR", NV_TEST_SOURCE_DIR, 0);
  // Clients started here wait for a server on the tests' time scale.
  setenv("NOLVEX_SERVER_START_MS", std::to_string(std::min(20000 * nvtest::TimeScale(), 599000)).c_str(), 0);
  return RUN_ALL_TESTS();
}

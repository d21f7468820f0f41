#pragma once
// Every test program runs against a fresh platform root and runtime folder of its
// own (set up by the shared test main), so no test sees the user's settings or
// another test's registry.

#include <filesystem>
#include <string>

namespace nvtest {

// A temporary folder removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// The root the test main made for this process ($NOLVEX_PLATFORM_ROOT).
std::filesystem::path PlatformRoot();
// The build's bin/ folder (programs, servers and modules).
std::filesystem::path BinDir();
// The source tree's top folder (fixtures under tests/).
std::filesystem::path SourceDir();

void WriteFile(const std::filesystem::path& path, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& path);

}  // namespace nvtest

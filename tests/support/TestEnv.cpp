/*
 * Gives tests a self-removing temporary folder, paths taken from environment variables, and
 * whole-file binary reads and writes that throw when the file cannot be opened.
 */
#include "tests/support/TestEnv.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

namespace nvtest {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "nolvex-test-XXXXXX").string();
  // mkdtemp fills in the X's in place, so pattern then holds the real name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

static std::filesystem::path FromEnv(const char* name) {
  const char* value = std::getenv(name);
  // An unset variable gives an empty path, not an error.
  return value != nullptr ? std::filesystem::path(value) : std::filesystem::path();
}

std::filesystem::path PlatformRoot() { return FromEnv("NOLVEX_PLATFORM_ROOT"); }
std::filesystem::path BinDir() { return FromEnv("NOLVEX_BIN_DIR"); }
std::filesystem::path SourceDir() { return FromEnv("NOLVEX_SOURCE_DIR"); }

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace nvtest

#pragma once
// A folder of the fuzz process's own, made once and removed at exit: the
// targets that read files or open sockets work inside it.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace nvfuzz {

struct SFolder {
  SFolder() {
    path = (std::filesystem::temp_directory_path() / "nolvex-fuzz-XXXXXX").string();
    if (mkdtemp(path.data()) == nullptr) std::abort();
  }
  ~SFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

inline const std::string& Folder() {
  static const SFolder folder;
  return folder.path;
}

inline void WriteBytes(const std::string& path, const void* data, std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size != 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
}

}  // namespace nvfuzz

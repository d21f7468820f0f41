#pragma once
// Which version of a file a cache holds: the file's identity (device, inode)
// and what a save changes (size, modification time). A file replaced on disk,
// a user dictionary saved among them, reads as another version, so what was
// decoded from the old one is never served for it.

#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace nvdic {

struct FileVersion {
  bool known = false;  // false: the file could not be examined
  dev_t device = 0;
  ino_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t seconds = 0;
  long nanoseconds = 0;
  bool operator==(const FileVersion&) const = default;

  static FileVersion Of(const std::string& path) {
    FileVersion v;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return v;
    v.known = true;
    v.device = st.st_dev;
    v.inode = st.st_ino;
    v.size = static_cast<std::uint64_t>(st.st_size);
    v.seconds = st.st_mtim.tv_sec;
    v.nanoseconds = st.st_mtim.tv_nsec;
    return v;
  }
};

}  // namespace nvdic

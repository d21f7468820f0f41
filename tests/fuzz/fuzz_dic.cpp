// The .dic reader: the bytes as a dictionary file, opened both ways (shared
// read-only image and private copy for editing), every entry read.

#include "dictionary/DicFile.h"
#include "tests/fuzz/FuzzFolder.h"

#include <cstdint>
#include <string>

namespace {

void ReadAll(const std::string& path, BYTE mode) {
  CDicFile file;
  DicFileInfo info{};
  if (FAILED(file.Open(path.c_str(), "fuzz", &info, mode))) return;
  for (int i = 0; i < file.Count() && i < 4096; ++i) {
    int index = i;
    CStr key, text;
    DWORD flags = 0;
    if (FAILED(file.Find(&index, key, &flags, text))) continue;
    int at = file.FindIndex(key.Text());
    (void)at;
  }
  file.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The pause after a failed load is for people, not for a fuzzer.
  static const bool paused = (nvdic::SetDicLoadFailurePause(0), true);
  (void)paused;
  // A file each way: one opened for editing is not shared.
  for (BYTE mode : {CDicFile::kReadOnly, CDicFile::kEditing}) {
    const std::string path = nvfuzz::Folder() + "/fuzz" + std::to_string(mode) + ".09_16.dic";
    nvfuzz::WriteBytes(path, data, size);
    ReadAll(path, mode);
  }
  return 0;
}

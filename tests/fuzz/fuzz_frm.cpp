// The .frm reader: the bytes as a paradigm file, opened for use, and what it
// read written out again.

#include "dictionary/DicModule.h"
#include "dictionary/MetaFrame.h"
#include "tests/fuzz/FuzzFolder.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool folders = [] {
    nvdic::SetDicFolders((nvfuzz::Folder() + "/").c_str(), (nvfuzz::Folder() + "/").c_str());
    return true;
  }();
  (void)folders;
  nvfuzz::WriteBytes(nvfuzz::Folder() + "/09.frm", data, size);
  CMetaFrames frames;
  if (FAILED(frames.Open(0x09, 2))) return 0;
  const CStr text = frames.WriteText();
  frames.Close();
  return text.Length() < 0;
}

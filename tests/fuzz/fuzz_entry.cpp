// The entry text reader and writer: the bytes read as an entry's text; what
// is then written either is stored and reads back the same, or is refused
// before anything is stored.

#include "dictionary/DicModule.h"
#include "dictionary/DicServer.h"
#include "dictionary/Entries.h"
#include "dictionary/MetaFrame.h"
#include "tests/fuzz/FuzzFolder.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Two word classes with attributes, values, inflections and rules to name.
const char kFrames[] =
    "(n,noun,(*num,number,(*sg,singular,pl,plural),gen,gender,(m,male,f,female),note,note,),"
    "(pl,plural,(s,regular,,(y,ies,,s))))\n"
    "(v,verb,,(pt,past,(ed,regular,,(e,ed,,ed))))\n";

void WriteFrames(BYTE language, const char* text) {
  CMetaFrames frames;
  if (FAILED(frames.Open(language, 1))) std::abort();
  frames.ReadText(text);
  if (FAILED(frames.Save()) || FAILED(frames.Close())) std::abort();
}

bool MakeFolders() {
  const std::string folder = nvfuzz::Folder() + "/";
  nvdic::SetDicFolders(folder.c_str(), folder.c_str());
  WriteFrames(0x09, kFrames);
  WriteFrames(0x16, "(n,substantivo,(*g,genero,(*m,masculino,f,feminino)),)\n");
  return true;
}

void SaveAndReadBack(IDic* dic, const std::string& input) {
  IFrameSet* entry = dic->NewFrameSet(0x09);
  if (entry == nullptr) std::abort();
  CStr written;
  try {
    entry->SetKey("fuzz", 1);
    static_cast<CFrameSet*>(entry)->ReadText(input.c_str());
    written = static_cast<CFrameSet*>(entry)->WriteText();
  } catch (...) {
    entry->Release();
    return;  // the reader refused it
  }
  if (SUCCEEDED(dic->SaveEntry(0x09, entry))) {
    CStr key = entry->GetKey();
    IFrameSet* stored = dic->GetEntry(0x09, &key);
    if (stored == nullptr) std::abort();  // stored, but cannot be read back
    if (static_cast<CFrameSet*>(stored)->WriteText() != written) std::abort();
    stored->Release();
  }
  entry->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool folders = MakeFolders();
  (void)folders;
  const std::string input(reinterpret_cast<const char*>(data), size);
  if (input.find('\0') != std::string::npos) return 0;  // a text ends at its 0 byte
  // A new dictionary each time: nothing stored before links to this entry.
  IDic* dic = ComObject<CDic>::Create();
  if (FAILED(dic->Open(0x09, 0x16, "fuzz", 1, nullptr))) std::abort();
  SaveAndReadBack(dic, input);
  dic->Close();
  dic->Release();
  return 0;
}

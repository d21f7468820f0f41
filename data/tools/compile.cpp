// nvdatacompile: builds the installed language data from the sources through the
// dictionary service's own code: the paradigm files "09.frm" and "16.frm", the
// pair "09_16.dic" / "16_09.dic" (saved together, one stamp) and the marker
// "09_16.map" that lists the pair.
//
//   nvdatacompile OUT_DIR DATA_DIR [IMPORT_DIR...]
//
// Everything is written into a staging folder inside OUT_DIR and moved into
// place only when the whole set was written, so a failed run leaves the files
// of the last good run.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/tools/DataSources.h"
#include "dictionary/DicModule.h"
#include "dictionary/DicServer.h"
#include "dictionary/Entries.h"
#include "dictionary/MetaFrame.h"

namespace fs = std::filesystem;

namespace {

constexpr BYTE kEnglish = 0x09;
constexpr BYTE kPortuguese = 0x16;
constexpr char kWorkName[] = "system";

struct CompileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string Hex(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08X", static_cast<unsigned>(hr));
  return text;
}

void Check(HRESULT hr, const std::string& what) {
  if (FAILED(hr)) throw CompileError(what + " failed: " + Hex(hr));
}

void WriteParadigm(BYTE language, const std::string& text) {
  CMetaFrames frames;
  Check(frames.Open(language, 1), "creating the paradigm file");
  try {
    frames.ReadText(text.c_str());
  } catch (...) {
    frames.Clear();
    frames.Close();
    throw CompileError("the paradigm text of language " + Hex(language) + " does not read");
  }
  HRESULT hr = frames.Save();
  frames.Close();
  Check(hr, "saving the paradigm file");
}

// The translations the service added to a stored entry through the links of the
// other direction: a frame's meta name and text.
struct LinkedTranslation {
  CStr meta;
  CStr text;
};

// Fills `entry` from the source entry. Keys that cannot stand in an entry text
// are set apart and the frames read one by one.
void Fill(CFrameSet* entry, const nvdata::SourceEntry& source) {
  if (!source.NeedsOwnKey()) {
    entry->ReadText(CStr(source.Text().c_str()));
    return;
  }
  entry->SetKey(CStr(source.key.c_str()), 1);
  entry->ClearFrames();
  for (const nvdata::SourceFrame& frame : source.frames)
    static_cast<CFrame*>(entry->AddFrame())->ReadText(CStr(frame.Text().c_str()));
}

// Saves one source entry. An entry may already stand in the file, made by the
// service's links (an irregular form, a translation of the other direction): it
// is rewritten with the source's frames first and keeps its links and the
// translations the links gave it.
void SaveEntry(IDic* dic, BYTE language, const nvdata::SourceEntry& source) {
  CStr key(source.Plain().c_str());
  IFrameSet* existing = dic->GetEntry(language, &key);
  IFrameSet* item = existing != nullptr ? existing : dic->NewFrameSet(language);
  CFrameSet* entry = static_cast<CFrameSet*>(item);
  std::vector<CStr> links;
  std::vector<LinkedTranslation> linked;
  HRESULT hr = S_OK;
  try {
    if (existing != nullptr) {
      for (LONG l = 0; l < existing->GetLinkCount(); ++l) links.push_back(existing->GetLink(l));
      for (LONG f = 0; f < existing->GetFrameCount(); ++f) {
        IFrame* frame = existing->GetFrame(f);
        IMetaFrame* meta = frame->GetMetaFrame();
        if (meta == nullptr) continue;
        for (LONG t = 0; t < frame->GetTranslationCount(); ++t)
          linked.push_back({meta->GetName(), frame->GetTranslation(t)->GetText()});
      }
    }
    Fill(entry, source);
    if (entry->GetKey() != key) throw CompileError(source.where + ": key '" + source.key + "' is stored differently");
    for (const CStr& link : links) entry->AddLink(link);
    for (const LinkedTranslation& t : linked) {
      ITranslation* present = nullptr;
      IFrame* frame = entry->FindTranslation(t.meta, &present, t.text);
      if (present != nullptr) continue;
      if (frame == nullptr) frame = entry->AddFrameFor(t.meta, CStr(), CStr());
      if (frame == nullptr) continue;
      frame->AddTranslation()->SetText(t.text);
    }
    hr = dic->SaveEntry(language, item);
  } catch (const CompileError&) {
    item->Release();
    throw;
  } catch (const CStrs::eInvalidKeyString&) {
    item->Release();
    throw CompileError(source.where + ": '" + source.key + "' has a frame that is not a list text");
  } catch (const CFrame::eUnknownMetaFrame&) {
    item->Release();
    throw CompileError(source.where + ": '" + source.key + "' has a frame of an unknown word class");
  }
  item->Release();
  Check(hr, source.where + ": saving '" + source.key + "'");
}

void WriteDictionary(const nvdata::SourceData& data, const fs::path& staging) {
  CDic* object = ComObject<CDic>::Create();
  IDic* dic = object;
  char text1[100] = "Nolvex English-Portuguese system dictionary";
  char text2[100] = "09_16";
  // The third text tells which sources went in (the import adds entries).
  char text3[100];
  std::snprintf(text3, sizeof(text3), "%zu English and %zu Portuguese source entries", data.english.Entries().size(),
                data.portuguese.Entries().size());
  SYSTEMTIME stamp{};
  DicFileInfo info{text1, text2, text3, nullptr, &stamp};
  HRESULT hr = dic->Open(kEnglish, kPortuguese, kWorkName, DIC_MODE_NEW, &info);
  if (FAILED(hr)) {
    dic->Release();
    Check(hr, "creating the dictionary pair in " + staging.string());
  }
  try {
    // The Portuguese entries first: the English ones then find every
    // translation's entry in place and keep the order of the sources.
    for (const nvdata::SourceEntry& entry : data.portuguese.Entries()) SaveEntry(dic, kPortuguese, entry);
    for (const nvdata::SourceEntry& entry : data.english.Entries()) SaveEntry(dic, kEnglish, entry);
    Check(dic->Save(&info), "saving the dictionary pair");
  } catch (...) {
    dic->Close();
    dic->Release();
    throw;
  }
  Check(dic->Close(), "closing the dictionary pair");
  dic->Release();
}

int Run(const fs::path& out, const std::vector<fs::path>& folders) {
  nvdata::SourceData data;
  nvdata::Load(folders, &data);

  fs::create_directories(out);
  fs::path staging = out / ".staging";
  fs::remove_all(staging);
  fs::create_directories(staging);
  std::string folder = staging.string() + "/";
  nvdic::SetDicFolders(CStr(folder.c_str()), CStr(folder.c_str()));

  try {
    WriteParadigm(kEnglish, data.englishParadigm);
    WriteParadigm(kPortuguese, data.portugueseParadigm);
    WriteDictionary(data, staging);
    std::ofstream(staging / "09_16.map").close();
  } catch (...) {
    // Nothing half-written may be installed with the folder.
    std::error_code ec;
    fs::remove_all(staging, ec);
    throw;
  }

  const std::pair<const char*, const char*> moves[] = {{"09.frm", "09.frm"},
                                                       {"16.frm", "16.frm"},
                                                       {"system.09_16.dic", "09_16.dic"},
                                                       {"system.16_09.dic", "16_09.dic"},
                                                       {"09_16.map", "09_16.map"}};
  for (const auto& [from, to] : moves) {
    if (!fs::exists(staging / from)) throw CompileError(std::string("no ") + from + " was written");
  }
  for (const auto& [from, to] : moves) fs::rename(staging / from, out / to);
  fs::remove_all(staging);
  std::printf("nvdatacompile: %zu English and %zu Portuguese source entries into %s\n",
              data.english.Entries().size(), data.portuguese.Entries().size(), out.string().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: nvdatacompile OUT_DIR DATA_DIR [IMPORT_DIR...]\n");
    return 2;
  }
  std::vector<fs::path> folders;
  for (int i = 2; i < argc; ++i) folders.emplace_back(argv[i]);
  try {
    return Run(argv[1], folders);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "nvdatacompile: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "nvdatacompile: failed\n");
  }
  return 1;
}

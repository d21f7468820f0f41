/*
 * Holds images of parsed entries in one process-wide store, grouped by file path, version and
 * paradigm. A lookup must match all three before the key is tried. Keeping an entry under a new
 * combination first drops the path's earlier group, so a path has at most one.
 */
#include "dictionary/SharedEntries.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "dictionary/DicFile.h"
#include "dictionary/Entries.h"

namespace nvdic {
namespace {

// Frozen bytes kept over the life of the process.
constexpr std::size_t kMaxKeptBytes = std::size_t(16) << 20;

struct SSharedFile {
  std::string path;
  FileVersion version;
  // Owning the paradigm keeps its address from being reused, so FindFile can compare pointers
  // alone.
  std::shared_ptr<const CMetaFrames> paradigm;
  std::unordered_map<std::string, std::unique_ptr<const SEntryImage>> entries;
};

struct SStore {
  std::vector<std::unique_ptr<SSharedFile>> files;
  // Only grows: dropping a group does not lower it.
  std::size_t keptBytes = 0;
};

SStore& Store() {
  static SStore store;
  return store;
}

SSharedFile* FindFile(const std::string& path, const FileVersion& version, const CMetaFrames* paradigm) {
  for (auto& file : Store().files)
    if (file->paradigm.get() == paradigm && file->version == version && file->path == path) return file.get();
  return nullptr;
}

}  // namespace

const SEntryImage* FindSharedEntry(const std::string& path, const FileVersion& version, const CMetaFrames* paradigm,
                                   const CStr& key) {
  SSharedFile* file = FindFile(path, version, paradigm);
  if (file == nullptr) return nullptr;
  auto it = file->entries.find(std::string(key.Text(), static_cast<std::size_t>(key.Length())));
  return it != file->entries.end() ? it->second.get() : nullptr;
}

void KeepSharedEntry(const std::string& path, const FileVersion& version,
                     const std::shared_ptr<const CMetaFrames>& paradigm, const CStr& key, const CFrameSet& entry) {
  SStore& store = Store();
  // Tested before the new image is counted, so the last one kept may pass the bound: at 16777215
  // bytes another still goes in.
  if (store.keptBytes >= kMaxKeptBytes) return;
  SSharedFile* file = FindFile(path, version, paradigm.get());
  std::string name(key.Text(), static_cast<std::size_t>(key.Length()));
  if (file != nullptr && file->entries.count(name) != 0) return;
  // Frozen from here on: counted whether or not it is kept.
  std::unique_ptr<const SEntryImage> image = entry.MakeImage();
  // Returning here leaves the path's earlier group untouched.
  if (image == nullptr) return;
  store.keptBytes += image->bytes;
  if (file == nullptr) {
    // Destroys the images of that group, so pointers FindSharedEntry gave out for it end here.
    std::erase_if(store.files, [&](const auto& kept) { return kept->path == path; });
    auto fresh = std::make_unique<SSharedFile>();
    fresh->path = path;
    fresh->version = version;
    fresh->paradigm = paradigm;
    file = fresh.get();
    // The move hands over ownership only, so `file` still points at the group.
    store.files.push_back(std::move(fresh));
  }
  file->entries.emplace(std::move(name), std::move(image));
}

std::size_t SharedEntryCount() {
  std::lock_guard lock(DicServiceLock());
  std::size_t n = 0;
  for (const auto& file : Store().files) n += file->entries.size();
  return n;
}

}  // namespace nvdic

#pragma once
// Entries parsed from read-only dictionary files, shared by every direction that
// reads the same file version with the same paradigm. The server opens the
// dictionary for every call, and parsing again the entry texts that a page needs
// would be a good part of a short call's cost.
//
// Everything here is guarded by the dictionary service's lock (DicServiceLock):
// callers hold it around a find and around the use of what it found. Kept
// entries have frozen texts, which stay allocated after their file version is
// gone, so the bytes ever kept are bounded; past the bound nothing more is kept.

#include <cstddef>
#include <memory>
#include <string>

#include "dictionary/FileVersion.h"
#include "include/Str.h"

class CFrameSet;
class CMetaFrames;
struct SEntryImage;

namespace nvdic {

// The image kept for the entry `key` of the file `path` at `version`, read with
// `paradigm`; null if none.
const SEntryImage* FindSharedEntry(const std::string& path, const FileVersion& version, const CMetaFrames* paradigm,
                                   const CStr& key);
// Keeps an image of `entry` (as read from that entry's text) for the same key,
// unless one is kept already, the entry cannot be copied or the bound is
// reached. Entries of another version of `path` go.
void KeepSharedEntry(const std::string& path, const FileVersion& version,
                     const std::shared_ptr<const CMetaFrames>& paradigm, const CStr& key, const CFrameSet& entry);
// Entries kept now (tests and diagnostics; takes the lock).
std::size_t SharedEntryCount();

}  // namespace nvdic

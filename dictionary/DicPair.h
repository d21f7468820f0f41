#pragma once
// A user dictionary is a pair of files, one per direction, that only make sense
// together, so a pair is saved as one. Both new files are written and flushed
// under side names first; renaming the pair's first file into place is the
// moment the save takes effect; the second follows. Whatever stops a save
// part-way (a kill, a crash, a full disk), the pair is whole again at its next
// open: a first side file still there means the save never took effect, and
// both side files go; a second side file alone means it did, and its rename
// is finished. Each step is made durable before the next depends on it.

#include <string>

#include "dictionary/DicFile.h"
#include "include/Str.h"
#include "platform/types.h"

class CDicObject;

namespace nvdic {

struct PairPaths {
  std::string first;  // the file whose source language has the lower code
  std::string second;
};

// The two files of user dictionary `name` (a plain name) for languages a and b.
PairPaths UserPairPaths(const CStr& name, BYTE a, BYTE b);
// The name of a file's next content while its pair is saved.
std::string PairSideFile(const std::string& path);

// Undoes or finishes what a stopped save of the pair left, and removes the
// empty files of a new pair whose maker stopped before its first save. A save
// still running (it holds its files) is left alone. Calls for one folder take
// turns, so one that comes while another is at work waits for it and then
// finds the pair whole. S_OK when nothing was to be done; else the first
// failure (what could not be done stays for the next open).
HRESULT RecoverPair(const PairPaths& pair);

// Saves two open directions as one pair, with the same texts, password and
// stamp from `info`; `first` is the direction whose file is the pair's first.
// A pair with a read-only file is refused with NV_E_READONLY, nothing written.
// A failure before the save took effect leaves the old pair on disk; one after
// it leaves the new pair to be finished by the next open (or save).
HRESULT SavePair(CDicObject& first, CDicObject& second, DicFileInfo* info);

}  // namespace nvdic

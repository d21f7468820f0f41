#pragma once
// The file operations on user-dictionary pairs: copies beside the originals under a
// fresh name, and deletion into the user's Trash (freedesktop.org layout), so a
// deleted dictionary can be restored.

#include <string>
#include <vector>

#include "dictionary/DicFile.h"
#include "platform/types.h"

namespace nvdic {

// The Trash folder: $XDG_DATA_HOME/Trash, else ~/.local/share/Trash.
std::string TrashFolder();

// Moves one file into the Trash (files/ and info/<name>.trashinfo); the name in the
// Trash is made unique. A file that does not exist gives ERROR_FILE_NOT_FOUND.
HRESULT MoveToTrash(const std::string& path);

// Copies a pair of files (`from`[i] to `to`[i]) without overwriting; on failure
// no copy is left behind.
HRESULT CopyFilesNoReplace(const std::vector<std::string>& from, const std::vector<std::string>& to);

// Local time as the Win32 record.
void GetLocalTime(SYSTEMTIME* now);

}  // namespace nvdic

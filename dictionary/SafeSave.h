#pragma once
// Saving a whole file without ever truncating the only good copy.

#include <cstddef>

#include "platform/types.h"

namespace nvdic {

// Writes `data` to a new file beside `path`, flushes it and moves it over `path`.
// The new file is opened with `access` (plus write) and `share`, as the caller's
// own handle of `path` was, and replaces `*held` (the old handle is closed), so
// the caller keeps the file open with the same rights and without a moment in
// which another open could take them. On failure `path` and `*held` stay as they
// were, no temporary file is left, and the Win32 error is returned as HRESULT.
HRESULT SaveFileAtomically(const char* path, const void* data, std::size_t size, HANDLE* held,
                           DWORD access, DWORD share);

}  // namespace nvdic

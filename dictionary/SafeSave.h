#pragma once
// Saving a whole file without ever truncating the only good copy.

#include <cstddef>

#include "platform/types.h"

namespace nvdic {

// Writes `data` to a new file beside `path`, flushes it and moves it over `path`.
// `held` is the caller's open handle of `path` (or INVALID_HANDLE_VALUE): it is closed
// for the move and afterwards reopened on the file now at `path` with `access` and
// `share` (INVALID_HANDLE_VALUE when that fails). On failure `path` keeps its old
// contents, no temporary file is left, and the Win32 error is returned as HRESULT.
HRESULT SaveFileAtomically(const char* path, const void* data, std::size_t size, HANDLE* held,
                           DWORD access, DWORD share);

}  // namespace nvdic

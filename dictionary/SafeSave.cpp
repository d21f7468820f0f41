#include "dictionary/SafeSave.h"

#include <unistd.h>

#include <atomic>
#include <string>

#include "platform/files.h"

namespace nvdic {

namespace {

std::atomic<unsigned> g_tempCounter{0};

HRESULT LastErrorResult() { return HRESULT_FROM_WIN32(GetLastError()); }

}  // namespace

HRESULT SaveFileAtomically(const char* path, const void* data, std::size_t size, HANDLE* held,
                           DWORD access, DWORD share) {
  // The temporary name never ends in ".dic" or ".frm", so searches for dictionaries
  // do not pick it up.
  std::string temp = std::string(path) + "." + std::to_string(getpid()) + "-" +
                     std::to_string(g_tempCounter.fetch_add(1)) + ".tmp";
  HANDLE out = CreateFileA(temp.c_str(), access | GENERIC_WRITE, share, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) return LastErrorResult();

  const auto* bytes = static_cast<const char*>(data);
  bool ok = true;
  while (ok && size > 0) {
    DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(out, bytes, chunk, &written, nullptr) || written == 0) {
      if (GetLastError() == 0) SetLastError(ERROR_WRITE_FAULT);
      ok = false;
      break;
    }
    bytes += written;
    size -= written;
  }
  if (ok) ok = FlushFileBuffers(out) && ReplaceFileAtomic(temp.c_str(), path);
  if (!ok) {
    HRESULT failure = LastErrorResult();
    CloseHandle(out);
    DeleteFileA(temp.c_str());
    return failure;
  }
  if (held != nullptr) {
    if (*held != INVALID_HANDLE_VALUE) CloseHandle(*held);
    *held = out;
  } else {
    CloseHandle(out);
  }
  return S_OK;
}

}  // namespace nvdic

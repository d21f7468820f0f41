#include "dictionary/SafeSave.h"

#include <unistd.h>

#include <atomic>
#include <string>

#include "platform/files.h"

namespace nvdic {

namespace {

std::atomic<unsigned> g_tempCounter{0};

HRESULT LastErrorResult() { return HRESULT_FROM_WIN32(GetLastError()); }

void Reopen(const char* path, HANDLE* held, DWORD access, DWORD share) {
  if (!held) return;
  *held = CreateFileA(path, access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

HRESULT SaveFileAtomically(const char* path, const void* data, std::size_t size, HANDLE* held,
                           DWORD access, DWORD share) {
  // The temporary name never ends in ".dic" or ".frm", so searches for dictionaries
  // do not pick it up.
  std::string temp = std::string(path) + "." + std::to_string(getpid()) + "-" +
                     std::to_string(g_tempCounter.fetch_add(1)) + ".tmp";
  HANDLE out = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) return LastErrorResult();

  const auto* bytes = static_cast<const char*>(data);
  bool ok = true;
  while (size > 0) {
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
  if (ok && !FlushFileBuffers(out)) ok = false;
  HRESULT failure = ok ? S_OK : LastErrorResult();
  CloseHandle(out);
  if (!ok) {
    DeleteFileA(temp.c_str());
    return failure;
  }

  if (held && *held != INVALID_HANDLE_VALUE) {
    CloseHandle(*held);
    *held = INVALID_HANDLE_VALUE;
  }
  if (!ReplaceFileAtomic(temp.c_str(), path)) {
    failure = LastErrorResult();
    DeleteFileA(temp.c_str());
    Reopen(path, held, access, share);
    return failure;
  }
  Reopen(path, held, access, share);
  return S_OK;
}

}  // namespace nvdic

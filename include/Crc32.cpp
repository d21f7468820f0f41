#include "include/Crc32.h"

#include "platform/files.h"

#include <array>

namespace {

constexpr std::array<unsigned, 256> MakeTable() {
  std::array<unsigned, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1u) != 0 ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    table[i] = c;
  }
  return table;
}

constexpr std::array<unsigned, 256> kTable = MakeTable();

// The register without the final complement, so file pieces chain cheaply.
unsigned Update(const unsigned char* data, std::size_t length, unsigned crc) {
  for (std::size_t i = 0; i < length; ++i) crc = (crc >> 8) ^ kTable[(crc ^ data[i]) & 0xFFu];
  return crc;
}

// Files are read in pieces of this size.
constexpr DWORD kFilePiece = 8196;

}  // namespace

unsigned Crc32Update(const unsigned char* data, int length, unsigned crc) {
  if (data == nullptr || length <= 0) return ~crc;
  return ~Update(data, static_cast<std::size_t>(length), crc);
}

unsigned Crc32File(HANDLE file, DWORD offset, unsigned crc) {
  HANDLE copy = DuplicateFileHandle(file, GENERIC_READ);
  if (copy == INVALID_HANDLE_VALUE || copy == nullptr) return ~crc;
  // The offset is unsigned: the high part keeps offsets past 2 GB from reading as negative.
  LONG high = 0;
  SetLastError(ERROR_SUCCESS);
  const bool placed = SetFilePointer(copy, static_cast<LONG>(offset), &high, FILE_BEGIN) != INVALID_SET_FILE_POINTER ||
                      GetLastError() == ERROR_SUCCESS;
  if (placed) {
    unsigned char piece[kFilePiece];
    DWORD read = 0;
    while (ReadFile(copy, piece, kFilePiece, &read, nullptr) && read > 0) crc = Update(piece, read, crc);
  }
  CloseHandle(copy);
  return ~crc;
}

#include "include/Crc32.h"

#include "platform/files.h"

#include <array>

namespace {

// The byte table of the reflected polynomial, followed by seven tables that run
// the register over eight bytes at a time; both ways give the same sums.
constexpr std::array<std::array<unsigned, 256>, 8> MakeTables() {
  std::array<std::array<unsigned, 256>, 8> tables{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1u) != 0 ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    tables[0][i] = c;
  }
  for (unsigned i = 0; i < 256; ++i)
    for (int t = 1; t < 8; ++t) tables[t][i] = (tables[t - 1][i] >> 8) ^ tables[0][tables[t - 1][i] & 0xFFu];
  return tables;
}

constexpr auto kTables = MakeTables();

// The register without the final complement, so file pieces chain cheaply.
unsigned Update(const unsigned char* data, std::size_t length, unsigned crc) {
  const auto& t = kTables;
  for (; length >= 8; data += 8, length -= 8) {
    const unsigned low = crc ^ (unsigned{data[0]} | unsigned{data[1]} << 8 | unsigned{data[2]} << 16 |
                                unsigned{data[3]} << 24);
    crc = t[7][low & 0xFFu] ^ t[6][(low >> 8) & 0xFFu] ^ t[5][(low >> 16) & 0xFFu] ^ t[4][low >> 24] ^
          t[3][data[4]] ^ t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]];
  }
  for (; length > 0; ++data, --length) crc = (crc >> 8) ^ t[0][(crc ^ *data) & 0xFFu];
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

#pragma once
// The locale file "default.locale" and the table of user-interface texts read
// from it.
//
// Layout: a 4-byte checksum (little-endian), 100 reserved bytes, then the items
// key, text, key, text, ... sorted by key, each followed by 0xFF (the last may
// end at the end of the file). Everything after the checksum is stored
// scrambled (each byte exclusive-or kScrambleByte), and the checksum is
// Crc32Update of those stored bytes from kChecksumStart.

#include "include/Strs.h"
#include "platform/types.h"

#include <string>
#include <utility>
#include <vector>

namespace nvlocale {

inline constexpr const char* kLocaleFileName = "default.locale";
inline constexpr int kChecksumSize = 4;
inline constexpr int kReservedSize = 100;
inline constexpr int kHeaderSize = kChecksumSize + kReservedSize;
inline constexpr unsigned kChecksumStart = 0x4E564C58u;
inline constexpr unsigned char kScrambleByte = 0xA7;
inline constexpr char kSeparator = '\xFF';
// UI texts are a few kilobytes; anything near this is not a locale file, and a
// bound keeps a stray file from being read whole into every process.
inline constexpr int kMaxFileSize = 16 * 1024 * 1024;

// The table of one process: filled once, then only read, by any number of
// threads at once. Readers take the shared texts by const reference and copy
// characters only; a copied CStr would write its block's plain reference count.
class CUiTextTable {
 public:
  CUiTextTable() = default;
  CUiTextTable(const CUiTextTable&) = delete;
  CUiTextTable& operator=(const CUiTextTable&) = delete;

  // Replaces the table by the file's texts. A missing, unreadable, short,
  // oversized or damaged file leaves the table empty. Returns the pairs loaded.
  int Load(const char* path);
  // The same over the bytes of a whole file; `bytes` is used as scratch.
  int LoadBytes(std::vector<char>& bytes);

  // II18n::GetString's contract (locale/I18n.h).
  HRESULT GetString(const char* key, char* buffer, int* size) const;

  int PairCount() const { return items_.Count() / 2; }

 private:
  // Items 2k and 2k + 1: key and text.
  CStrs items_;
};

// Writing, for the build's tool and for tests.
using TextPair = std::pair<std::string, std::string>;

// A whole file around `body` (the item bytes, unscrambled); `reserved` fills
// the reserved bytes from the front (cut to fit, zero-padded).
std::vector<char> SealLocaleFile(const std::string& reserved, const std::string& body);
// A whole file of `pairs`, sorted by key in unsigned byte order. Throws
// std::invalid_argument for an empty key, a repeated key, or a key or text
// holding a 0 or 0xFF byte.
std::vector<char> BuildLocaleFile(std::vector<TextPair> pairs, const std::string& reserved);

}  // namespace nvlocale

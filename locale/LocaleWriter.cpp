/*
 * Builds the bytes of a whole locale file in memory. BuildLocaleFile sorts and checks the pairs
 * and joins them into one body; SealLocaleFile puts the header before a body, scrambles what
 * follows the checksum and writes the checksum last, over the bytes as stored.
 */
#include "locale/LocaleFile.h"

#include "include/Crc32.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace nvlocale {

namespace {

// The length 2 keeps the 0 byte in the set, where a plain C string would end.
bool HasForbiddenByte(const std::string& s) { return s.find_first_of(std::string("\0\xFF", 2)) != std::string::npos; }

bool KeyLess(const TextPair& a, const TextPair& b) {
  const std::size_t n = std::min(a.first.size(), b.first.size());
  const int order = std::memcmp(a.first.data(), b.first.data(), n);  // unsigned bytes
  // With equal beginnings the shorter key goes first, "ab" before "abc", the order strcmp gives
  // the reader's search.
  return order != 0 ? order < 0 : a.first.size() < b.first.size();
}

}  // namespace

std::vector<char> SealLocaleFile(const std::string& reserved, const std::string& body) {
  std::vector<char> file(static_cast<std::size_t>(kHeaderSize) + body.size(), 0);
  std::memcpy(file.data() + kChecksumSize, reserved.data(), std::min<std::size_t>(reserved.size(), kReservedSize));
  std::memcpy(file.data() + kHeaderSize, body.data(), body.size());
  for (std::size_t i = kChecksumSize; i < file.size(); ++i) file[i] = static_cast<char>(file[i] ^ kScrambleByte);
  // Keeps the size within int for the cast below.
  if (file.size() > static_cast<std::size_t>(kMaxFileSize)) throw std::invalid_argument("locale file too large");
  unsigned sum = Crc32Update(reinterpret_cast<const unsigned char*>(file.data()) + kChecksumSize,
                             static_cast<int>(file.size()) - kChecksumSize, kChecksumStart);
  for (int i = 0; i < kChecksumSize; ++i) file[static_cast<std::size_t>(i)] = static_cast<char>(sum >> (8 * i));
  return file;
}

std::vector<char> BuildLocaleFile(std::vector<TextPair> pairs, const std::string& reserved) {
  std::sort(pairs.begin(), pairs.end(), KeyLess);
  std::string body;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const TextPair& p = pairs[i];
    if (p.first.empty()) throw std::invalid_argument("empty key");
    // Sorting put equal keys side by side, so comparing neighbours finds a repeat.
    if (i > 0 && pairs[i - 1].first == p.first) throw std::invalid_argument("key \"" + p.first + "\" given twice");
    if (HasForbiddenByte(p.first) || HasForbiddenByte(p.second))
      throw std::invalid_argument("key \"" + p.first + "\": a 0 or 0xFF byte cannot be stored");
    body += p.first;
    body += kSeparator;
    body += p.second;
    // Needed even at the end: a last pair "k" and "" splits into two items only with both
    // separators.
    body += kSeparator;
  }
  return SealLocaleFile(reserved, body);
}

}  // namespace nvlocale

#pragma once
// What the HTML scanner's pieces need to know about single bytes: blanks,
// letters, the characters Windows-1252 holds, and byte tables for taking runs
// straight from the input buffer. Everything here is constexpr or inline, so
// that the hot loops that ask it stay free of calls.

#include <string>
#include <string_view>

namespace html {

// Unicode of the Windows-1252 characters 0x80 to 0x9F (0: not assigned).
constexpr unsigned short kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                            0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

inline bool IsBlank(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\v'; }
inline bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
inline bool IsAlnum(char c) { return IsAsciiLetter(c) || IsDigit(c); }
inline bool IsTagStart(char c) { return IsAsciiLetter(c) || c == '/' || c == '!' || c == '?'; }
inline char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

inline std::string Lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Lower(c);
  return out;
}

// Whether a byte is a character of text: no control character and none that
// Windows-1252 leaves unassigned.
constexpr bool IsTextByte(int b) {
  if (b < 0x20 || b == 0x7F || b > 0xFF) return false;
  return b < 0x80 || b > 0x9F || kCp1252High[b - 0x80] != 0;
}

// The Windows-1252 byte of a Unicode character, or -1.
inline int ByteOfUnicode(unsigned long cp) {
  if (cp == 0) return -1;
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  if (cp >= 0x80 && cp <= 0x9F) return kCp1252High[cp - 0x80] == 0 ? static_cast<int>(cp) : -1;
  for (int i = 0; i < 32; ++i)
    if (kCp1252High[i] == cp) return 0x80 + i;
  return -1;
}

inline unsigned long UnicodeOfByte(unsigned char b) {
  if (b >= 0x80 && b <= 0x9F && kCp1252High[b - 0x80] != 0) return kCp1252High[b - 0x80];
  return b;
}

// Byte classes for taking runs straight from the input buffer.
struct SByteClasses {
  bool blank[256] = {};
  // Characters that go into a word as they are and need no look at what
  // follows: in a single-byte page, and in a page whose high bytes are decoded.
  bool plainSingle[256] = {};
  bool plainWide[256] = {};
  // Characters that go on a value between single quotes.
  bool singleQuotedValue[256] = {};
  // Characters that go on a tag's name, an attribute's name, an unquoted and
  // a quoted value.
  bool tagName[256] = {};
  bool attributeName[256] = {};
  bool bareValue[256] = {};
  bool quotedValue[256] = {};
  constexpr SByteClasses() {
    for (int c = 0; c < 256; ++c) {
      bool isBlank = c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\v';
      blank[c] = isBlank;
      bool special = isBlank || c == '&' || c == '<' || !IsTextByte(c);
      plainSingle[c] = !special && c != 0xA0;
      plainWide[c] = !special && c < 0x80;
      tagName[c] = !isBlank && c != '>';
      attributeName[c] = !isBlank && c != '>' && c != '=';
      bareValue[c] = !isBlank && c != '>';
      quotedValue[c] = c != '"';
      singleQuotedValue[c] = c != '\'';
    }
  }
};
inline constexpr SByteClasses kByteClasses;

}  // namespace html

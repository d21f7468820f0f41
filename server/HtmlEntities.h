#pragma once
// Character references, both ways: reading "&name;", "&#N;" and "&#xN;" into
// Windows-1252 bytes, and the name each byte is written with. Kept apart from
// the scanner because it is pure text work with tables of its own: the
// scanner only gathers the characters of a reference and hands them here.

#include <cstddef>

namespace html {

// DecodeReference's answers besides a byte.
constexpr int kVerbatim = -1;     // a reference to a character no text holds
constexpr int kNoReference = -2;  // no reference at all: the '&' is text

// What follows an '&' in s[0..n): the byte of a reference to a character of
// the text, kVerbatim for a reference to any other character (or to a name
// this system does not know, or "#" without a digit), kNoReference when it is
// no reference; `used` counts the characters the reference takes.
int DecodeReference(const char* s, std::size_t n, std::size_t& used);

// The name a byte is written with ("amp", "#150", "eacute"), or nullptr for
// one written as itself.
const char* EntityName(unsigned char ch);

}  // namespace html

#pragma once
// CTime: a clock time as a page writes it ("3:05 pm", "7:30:15.5"), read and
// written again in 12- or 24-hour style.

#include <cstdint>

#include "include/Str.h"

namespace enpttransfer {

class CTime {
 public:
  enum : std::uint16_t {
    TWELVE_HOUR = 0x01,
    HAS_HOUR = 0x02,
    HAS_MINUTE = 0x04,
    HAS_SECOND = 0x08,
    HAS_FRACTION = 0x10,
  };

  // Reads a clock time from the start of the text; every member is reset first.
  // Never fails: it keeps whatever it read before the first character it does not
  // take.
  void Parse(const CStr& text);
  // 12-hour style when the text starts with "A", else 24-hour style.
  void SetStyle(const char* style);
  // The fields that were given; minutes and seconds with two digits.
  CStr Format() const;

  std::uint16_t flags = 0;
  std::int16_t hour = 0;
  std::int16_t minute = 0;
  std::int16_t second = 0;
  std::int16_t fraction = 0;
};
static_assert(sizeof(CTime) == 10);

}  // namespace enpttransfer

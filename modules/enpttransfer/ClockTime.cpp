/*
 * Turns clock text into numeric fields and back. Parse keeps the hour on a 24-hour scale and marks
 * in flags which fields had digits. SetStyle changes just the style bit, so Format can write the
 * same stored time either way.
 */
#include "modules/enpttransfer/ClockTime.h"

#include <cstdio>

namespace enpttransfer {

void CTime::Parse(const CStr& text) {
  *this = CTime();
  int field = 0;
  const char* p = text.Text();
  for (int i = 0; i < text.Length(); ++i) {
    // Signed bytes: a character with the high bit set is no digit and ends the time.
    const signed char ch = static_cast<signed char>(UpperCaseTable[static_cast<unsigned char>(p[i])]);
    if (ch >= '0' && ch <= '9') {
      std::int16_t* fields[] = {&hour, &minute, &second, &fraction};
      if (field <= 3) {
        std::int16_t& value = *fields[field];
        value = static_cast<std::int16_t>(static_cast<std::uint16_t>(value * 10 + (ch - '0')));
        // The HAS_ bits must stay consecutive and in the order of fields: field 2 gives 0x02 << 2
        // = 0x08, HAS_SECOND.
        flags |= static_cast<std::uint16_t>(HAS_HOUR << field);
      }
    } else if (ch == 'A' || ch == 'P') {
      flags |= TWELVE_HOUR;
      // "3 pm" is stored as 15, while "12 pm" stays 12 and "12 am" becomes 0.
      if (ch == 'P' && hour < 12) hour = static_cast<std::int16_t>(hour + 12);
      if (ch == 'A' && hour == 12) hour = 0;
      return;
    } else if (ch == ':' || ch == '.') {
      ++field;
    } else if (ch != ' ') {
      return;
    }
  }
}

void CTime::SetStyle(const char* style) {
  if (style != nullptr && style[0] == 'A')
    flags |= TWELVE_HOUR;
  else
    flags &= static_cast<std::uint16_t>(~TWELVE_HOUR);
}

CStr CTime::Format() const {
  // At most 6 + 7 + 7 + 7 + 2 characters: every field may be -32768.
  char out[48];
  int length = 0;
  auto put = [&](const char* format, int value) {
    length += std::snprintf(out + length, sizeof(out) - static_cast<std::size_t>(length), format, value);
  };
  const bool twelve = (flags & TWELVE_HOUR) != 0;
  if (flags & HAS_HOUR) {
    // Works on a copy, since the suffix below still needs the stored hour: 15 prints "3" and then
    // "PM", 0 prints "12" and then "AM".
    int shown = hour;
    if (twelve && hour == 0)
      shown = 12;
    else if (twelve && hour > 12)
      shown = hour - 12;
    put("%d", shown);
  }
  // Minutes and seconds are read off a clock with two digits ("15:05").
  if (flags & HAS_MINUTE) put(":%02d", minute);
  if (flags & HAS_SECOND) put(":%02d", second);
  if (flags & HAS_FRACTION) put(".%d", fraction);
  CStr text;
  text.Assign(out, length);
  if (twelve) text += hour > 11 ? "PM" : "AM";
  return text;
}

}  // namespace enpttransfer

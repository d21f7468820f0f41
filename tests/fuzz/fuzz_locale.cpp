// The locale file reader: the bytes as a whole locale file, and a few texts
// asked of what it loaded.

#include "locale/LocaleFile.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<char> bytes(data, data + size);
  nvlocale::CUiTextTable table;
  table.LoadBytes(bytes);
  for (const char* key : {"", "09_HtmlSubmit", "16_HtmlReset", "\xFF"}) {
    char buffer[64];
    int room = sizeof buffer;
    table.GetString(key, buffer, &room);
    room = 0;
    table.GetString(key, nullptr, &room);
  }
  return 0;
}

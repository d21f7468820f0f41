#include "server/HtmlChars.h"
#include "server/HtmlEntities.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Whatever name the writer gives a character, the reader takes back as that
// character, whole, up to and with its ';' - or as one to copy untouched when
// the text cannot hold it.
TEST(HtmlEntities, EveryNameTheWriterUsesReadsBackAsItsCharacter) {
  for (int b = 0; b < 256; ++b) {
    const char* name = html::EntityName(static_cast<unsigned char>(b));
    if (name == nullptr) {
      EXPECT_TRUE(html::IsTextByte(b) && b < 0x80) << b;
      continue;
    }
    const std::string reference = std::string(name) + "; rest";
    std::size_t used = 0;
    const int code = html::DecodeReference(reference.data(), reference.size(), used);
    EXPECT_EQ(code, html::IsTextByte(b) ? b : html::kVerbatim) << name;
    EXPECT_EQ(used, std::string(name).size() + 1) << name;
  }
}

}  // namespace

/*
 * Checks both sides of the locale format: BuildLocaleFile and SealLocaleFile produce the bytes,
 * and CUiTextTable loads them and answers GetString. Most table tests build a file in memory, load
 * it through LoadFrom and look keys up. A load returns the number of pairs, and 0 stands for a
 * refused file as well as an empty one, so some tests also ask for a key afterwards.
 */
#include <gtest/gtest.h>

#include "locale/LocaleFile.h"
#include "tests/locale/LocaleTestUtil.h"
#include "tests/support/TestEnv.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using nvlocale::BuildLocaleFile;
using nvlocale::CUiTextTable;
using nvlocale::SealLocaleFile;
using nvlocale::TextPair;
using nvtest::Ask;

namespace {

// Taking the file by value gives LoadBytes a named, modifiable copy, so callers can pass
// temporaries and a const vector stays as it was built.
int LoadFrom(CUiTextTable& table, std::vector<char> file) { return table.LoadBytes(file); }

// The size goes in as the room offered and comes out as the room needed, with the terminating
// zero: "yy" needs 3, so 3 succeeds and 2 fails but reports 3. Zero and negative sizes count as
// too small, and an unknown key leaves the size alone.
TEST(UiTextTable, GetStringAnswersByTheContract) {
  CUiTextTable table;
  ASSERT_EQ(LoadFrom(table, BuildLocaleFile({{"b", "yy"}, {"a", "x"}}, "")), 2);

  struct Case {
    const char* key;
    int offered;
    HRESULT hr;
    int size;  // *size afterwards
    const char* text;
  } cases[] = {
      {"b", 3, S_OK, 3, "yy"},
      {"b", 2, NV_E_BUFFERTOOSMALL, 3, nullptr},
      {"b", 0, NV_E_BUFFERTOOSMALL, 3, nullptr},
      {"b", -5, NV_E_BUFFERTOOSMALL, 3, nullptr},
      {"a", 1024, S_OK, 2, "x"},
      {"c", 1024, NV_E_NOTFOUND, 1024, nullptr},
      {"B", 1024, NV_E_NOTFOUND, 1024, nullptr},  // keys are exact
      {"", 1024, NV_E_NOTFOUND, 1024, nullptr},
      {nullptr, 1024, NV_E_NOTFOUND, 1024, nullptr},
      {"bb", 1024, NV_E_NOTFOUND, 1024, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("key ") + (c.key ? c.key : "(null)") + " offered " + std::to_string(c.offered));
    // Smaller than the 1024 some cases offer; this works because the longest text here takes 3
    // bytes.
    char buffer[8];
    // The filler makes a copy visible: a failed call must leave the '#' in place.
    std::memset(buffer, '#', sizeof buffer);
    int size = c.offered;
    EXPECT_EQ(table.GetString(c.key, buffer, &size), c.hr);
    EXPECT_EQ(size, c.size);
    if (c.text != nullptr) {
      EXPECT_STREQ(buffer, c.text);
    } else {
      EXPECT_EQ(buffer[0], '#') << "nothing copied";
    }
  }
}

TEST(UiTextTable, MissingPointersAreRefusedNotFollowed) {
  CUiTextTable table;
  LoadFrom(table, BuildLocaleFile({{"b", "yy"}}, ""));
  EXPECT_EQ(table.GetString("b", nullptr, nullptr), E_POINTER);
  int size = 3;
  // 3 is enough room for "yy", so the missing buffer is the only obstacle, and the size must stay
  // untouched.
  EXPECT_EQ(table.GetString("b", nullptr, &size), E_POINTER);
  EXPECT_EQ(size, 3);
  size = 0;  // a probe for the size needs no buffer
  EXPECT_EQ(table.GetString("b", nullptr, &size), NV_E_BUFFERTOOSMALL);
  EXPECT_EQ(size, 3);
}

// Keys with high bytes, prefixes of each other and every table size around the
// search's edges: every key is found with its own text and nothing in between.
TEST(UiTextTable, BinarySearchFindsEveryKeyAndNothingBetween) {
  // "\x7F" and "\x80" are neighbours as unsigned bytes but far apart as signed ones, so a search
  // that orders differently from the writer would miss keys.
  std::vector<std::string> keys = {"a", "ab", "abc", "abd", "b", "Z", "_x", "0", "\x80", "\xE9t\xE9", "\xFE", "\x7F"};
  for (int i = 0; i < 200; ++i) keys.push_back("k" + std::to_string(i * 7));
  // Tries each size from 0 to 16, then 53, 90 and so on up to 201.
  for (std::size_t n = 0; n <= keys.size(); n = n < 16 ? n + 1 : n + 37) {
    std::vector<TextPair> pairs;
    for (std::size_t i = 0; i < n; ++i) pairs.emplace_back(keys[i], "text of " + keys[i]);
    CUiTextTable table;
    ASSERT_EQ(LoadFrom(table, BuildLocaleFile(pairs, "")), static_cast<int>(n));
    // The first n keys are in the table; the remaining ones are looked up as absent.
    std::set<std::string> present(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(n));
    for (const std::string& key : keys) {
      SCOPED_TRACE("table of " + std::to_string(n) + ", key " + key);
      auto a = Ask(table, key.c_str());
      if (present.count(key) != 0) {
        EXPECT_EQ(a.hr, S_OK);
        EXPECT_EQ(a.text, "text of " + key);
        EXPECT_EQ(a.size, static_cast<int>(a.text.size()) + 1);
      } else {
        EXPECT_EQ(a.hr, NV_E_NOTFOUND);
      }
      // The probes land close beside real keys: for "abc" they are "abc\x01", just after it,
      // "ab\x01", between "ab" and "abc", and "abc\xFE", after it and before "abd".
      for (const std::string& probe : {key + "\x01", key.substr(0, key.size() - 1) + "\x01", key + "\xFE"}) {
        if (present.count(probe) == 0) {
          EXPECT_EQ(Ask(table, probe.c_str()).hr, NV_E_NOTFOUND) << probe;
        }
      }
    }
  }
}

// Sealing a hand-written body gives even an irregular one a valid checksum, so the load gets as
// far as splitting items. The literals are broken after \xFF because a following "b" would be read
// as another hex digit.
TEST(UiTextTable, ItemsEndAtTheSeparatorOrTheEndOfTheFile) {
  struct Case {
    std::string body;
    int pairs;
    std::vector<TextPair> found;
    std::vector<std::string> absent;
  } cases[] = {
      {std::string("a\xFFx\xFF" "b\xFFyy"), 2, {{"a", "x"}, {"b", "yy"}}, {}},  // last text without 0xFF
      {std::string("a\xFFx\xFF"), 1, {{"a", "x"}}, {""}},                          // no extra empty item
      {std::string("a\xFFx\xFF" "b"), 1, {{"a", "x"}}, {"b"}},                     // an odd last item is ignored
      {std::string("a\xFF\xFF" "b\xFFy"), 2, {{"a", ""}, {"b", "y"}}, {}},        // an empty text is a text
      {std::string(""), 0, {}, {"a"}},                                            // header only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    CUiTextTable table;
    EXPECT_EQ(LoadFrom(table, SealLocaleFile("", c.body)), c.pairs);
    for (const auto& [key, text] : c.found) {
      auto a = Ask(table, key.c_str());
      EXPECT_EQ(a.hr, S_OK) << key;
      EXPECT_EQ(a.text, text);
    }
    for (const std::string& key : c.absent) EXPECT_EQ(Ask(table, key.c_str()).hr, NV_E_NOTFOUND) << key;
  }
}

// Any changed byte, a cut anywhere and an added byte all fail the checksum.
TEST(UiTextTable, ADamagedFileGivesAnEmptyTable) {
  const std::vector<char> good = BuildLocaleFile({{"Menu_Tools", "Ferramentas"}, {"a", "x"}}, "reserved");
  CUiTextTable table;
  ASSERT_EQ(LoadFrom(table, good), 2);
  for (std::size_t i = 0; i < good.size(); ++i) {
    // XOR with a nonzero value always changes the byte: here the lowest bit, the highest bit, then
    // all eight.
    for (char flip : {'\x01', '\x80', '\xFF'}) {
      std::vector<char> bad = good;
      bad[i] = static_cast<char>(bad[i] ^ flip);
      ASSERT_EQ(LoadFrom(table, bad), 0) << "byte " << i;
      ASSERT_EQ(Ask(table, "a").hr, NV_E_NOTFOUND);
    }
  }
  // Starts at length 0, so an entirely empty file is covered too.
  for (std::size_t length = 0; length < good.size(); ++length) {
    ASSERT_EQ(LoadFrom(table, std::vector<char>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length))), 0)
        << "cut to " << length;
  }
  std::vector<char> longer = good;
  // A zero byte is the addition that a plain sum of bytes would not notice.
  longer.push_back('\0');
  EXPECT_EQ(LoadFrom(table, longer), 0);
}

TEST(UiTextTable, LoadsFromAFileAndEmptiesOnAnyUnusableOne) {
  nvtest::TempDir dir;
  const auto path = dir.path() / "default.locale";
  nvtest::WriteFile(path, nvtest::Bytes(BuildLocaleFile({{"16_HtmlSubmit", "Enviar"}}, "")));
  CUiTextTable table;
  ASSERT_EQ(table.Load(path.c_str()), 1);
  EXPECT_EQ(Ask(table, "16_HtmlSubmit").text, "Enviar");

  // A good table does not survive a failed reload.
  EXPECT_EQ(table.Load((dir.path() / "missing.locale").c_str()), 0);
  EXPECT_EQ(Ask(table, "16_HtmlSubmit").hr, NV_E_NOTFOUND);
  EXPECT_EQ(table.Load(dir.path().c_str()), 0);  // a folder
  EXPECT_EQ(table.Load(nullptr), 0);

  // Too big to be a locale file: not read whole.
  const auto big = dir.path() / "big.locale";
  nvtest::WriteFile(big, "");
  // Grows the empty file to one byte past the limit without the test having to write that much.
  std::filesystem::resize_file(big, static_cast<std::uintmax_t>(nvlocale::kMaxFileSize) + 1);
  EXPECT_EQ(table.Load(big.c_str()), 0);
}

TEST(LocaleWriter, SortsByUnsignedBytesAndRefusesWhatCannotBeStored) {
  const std::vector<char> file = BuildLocaleFile({{"z", "1"}, {"\xE9", "2"}, {"A", "3"}, {"a", "4"}, {"ab", "5"}}, "");
  std::string body = nvtest::Bytes(file).substr(nvlocale::kHeaderSize);
  // XOR with the same byte undoes the scrambling, which leaves the plain items to compare.
  for (char& c : body) c = static_cast<char>(c ^ nvlocale::kScrambleByte);
  // \xE9 is 233 unsigned and comes after "z" (122); as a signed char it would be -23 and sort
  // first. "a" precedes "ab", and the last text also ends in 0xFF.
  EXPECT_EQ(body, std::string("A\xFF" "3\xFF" "a\xFF" "4\xFF" "ab\xFF" "5\xFF" "z\xFF" "1\xFF\xE9\xFF" "2\xFF"));

  // An empty or repeated key is refused, and so is a 0xFF or zero byte in a key or text: the first
  // would split the item, the second would end a C string early. The explicit lengths 3 and 2 keep
  // the zero byte inside the std::string.
  const std::vector<std::vector<TextPair>> refused = {
      {{"", "x"}},
      {{"a", "x"}, {"a", "y"}},
      {{"a\xFF", "x"}},
      {{"a", "x\xFFy"}},
      {{std::string("a\0b", 3), "x"}},
      {{"a", std::string("x\0", 2)}},
  };
  for (const auto& pairs : refused) EXPECT_THROW(BuildLocaleFile(pairs, ""), std::invalid_argument);
}

}  // namespace

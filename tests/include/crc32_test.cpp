/*
 * Checks Crc32Update over bytes in memory and Crc32File over an open file handle, against fixed
 * sums and against each other. Both take a starting value and return the complement of the running
 * value, so a result has to be inverted before it can serve as the next start. The file fixture
 * writes one 20000-byte sample, opens it before each test and closes it afterwards, and the file
 * sums are compared with sums of the same bytes in memory.
 */
#include <gtest/gtest.h>

#include "include/Crc32.h"
#include "platform/files.h"
#include "tests/support/TestEnv.h"

#include <string>

namespace {

unsigned Crc(const std::string& bytes, unsigned start = 0xFFFFFFFFu) {
  return Crc32Update(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()), start);
}

// Bytes of every value, longer than two of the file sum's reading pieces.
std::string Sample(std::size_t size) {
  std::string bytes(size, '\0');
  // The i / 256 term makes neighbouring 256-byte blocks differ: byte 0 is 0, but byte 256 is (256
  // * 131 + 1) & 0xFF = 1. Reading from a wrong offset therefore meets other bytes.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 256) & 0xFF);
  return bytes;
}

}  // namespace

TEST(Crc32, KnownValues) {
  struct Case {
    std::string bytes;
    unsigned start;
    unsigned crc;
  };
  for (const Case& c : {Case{"123456789", 0xFFFFFFFFu, 0xCBF43926u}, Case{"", 0xFFFFFFFFu, 0u},
                        Case{"", 0x12345678u, 0xEDCBA987u}, Case{"a", 0xFFFFFFFFu, 0xE8B7BE43u},
                        Case{"The quick brown fox jumps over the lazy dog", 0xFFFFFFFFu, 0x414FA339u},
                        Case{std::string(32, '\0'), 0xFFFFFFFFu, 0x190A55ADu}}) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(Crc(c.bytes, c.start), c.crc);
  }
  EXPECT_EQ(Crc32Update(nullptr, 0, 0xFFFFFFFFu), 0u);
}

TEST(Crc32, ContinuesARunningSum) {
  const std::string all = Sample(20000);
  for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{8196}, std::size_t{19999}}) {
    const unsigned first = Crc(all.substr(0, cut));
    // first comes back complemented, so ~first is the running value again. For cut 0, first is 0
    // and ~first is 0xFFFFFFFF, the usual start.
    EXPECT_EQ(Crc(all.substr(cut), ~first), Crc(all)) << "cut at " << cut;
  }
}

class Crc32FileTest : public testing::Test {
 protected:
  void SetUp() override {
    path_ = (dir_.path() / "sample.bin").string();
    nvtest::WriteFile(path_, bytes_);
    file_ = CreateFileA(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
    ASSERT_NE(file_, INVALID_HANDLE_VALUE);
  }
  void TearDown() override {
    // TearDown also runs when the assertion in SetUp fails, and then there is no handle to close.
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  }

  nvtest::TempDir dir_;
  const std::string bytes_ = Sample(20000);
  std::string path_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
};

TEST_F(Crc32FileTest, SumsFromTheOffsetToTheEnd) {
  for (DWORD offset : {0u, 4u, 8196u, 19999u}) {
    EXPECT_EQ(Crc32File(file_, offset, 0xFFFFFFFFu), Crc(bytes_.substr(offset))) << "offset " << offset;
  }
}

TEST_F(Crc32FileTest, OneGoEqualsItsPieces) {
  const unsigned head = Crc(bytes_.substr(0, 5000));
  EXPECT_EQ(Crc32File(file_, 5000, ~head), Crc(bytes_));
}

TEST_F(Crc32FileTest, OffsetAtTheEndGivesTheComplementOfTheStart) {
  EXPECT_EQ(Crc32File(file_, static_cast<DWORD>(bytes_.size()), 0xFFFFFFFFu), 0u);
  EXPECT_EQ(Crc32File(file_, static_cast<DWORD>(bytes_.size()), 0x12345678u), 0xEDCBA987u);
}

TEST_F(Crc32FileTest, CallerHandleEndsAtTheEndOfTheFile) {
  // Position 10 is neither the offset passed below nor the end, so the last check shows that
  // Crc32File moved the position the caller sees.
  ASSERT_EQ(SetFilePointer(file_, 10, nullptr, FILE_BEGIN), 10u);
  Crc32File(file_, 0, 0xFFFFFFFFu);
  EXPECT_EQ(SetFilePointer(file_, 0, nullptr, FILE_CURRENT), bytes_.size());
}

TEST(Crc32File, HandleThatCannotBeDuplicatedGivesTheComplementOfTheStart) {
  EXPECT_EQ(Crc32File(INVALID_HANDLE_VALUE, 0, 0x12345678u), 0xEDCBA987u);
  EXPECT_EQ(Crc32File(nullptr, 0, 0xFFFFFFFFu), 0u);
}

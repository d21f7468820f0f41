/*
 * Runs the scrambler from the bottom up: byte transforms by round trip and one order worked by
 * hand, the hash and key derivation against published answers, then key making and password
 * checking. The transforms work in place, so a test copies its data before scrambling when it
 * needs the start again. No state passes between the tests.
 */
#include "dictionary/DicScramble.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using nvdic::kDicKeySize;

// Writes the high half of each byte first in lower-case digits, so 0xBA gives "ba" and the result
// compares directly with a published digest.
std::string Hex(const std::uint8_t* p, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

TEST(DicScramble, KeyedScrambleRoundTripsForEverySize) {
  // The fixed seed gives the same key and data on each run, so a failing size can be repeated.
  std::mt19937 random(7);
  std::uint8_t key[kDicKeySize];
  for (auto& b : key) b = static_cast<std::uint8_t>(random());
  for (std::size_t n : {0u, 1u, 2u, 3u, 5u, 40u, 41u, 1000u, 100001u}) {
    std::vector<std::uint8_t> data(n);
    for (auto& b : data) b = static_cast<std::uint8_t>(random());
    auto original = data;
    nvdic::KeyedScramble(data.data(), n, key);
    // An empty buffer cannot change and a tiny one may map to itself, so a difference is demanded
    // from three bytes up.
    if (n > 2) {
      EXPECT_NE(data, original) << n;
    }
    nvdic::KeyedUnscramble(data.data(), n, key);
    EXPECT_EQ(data, original) << n;
  }
}

TEST(DicScramble, RotationFollowsTheZigZagOrder) {
  // With a zero key only the rotation acts: order 0,4,1,3,2 gives b4 b3 b0 b2 b1.
  std::uint8_t zero[kDicKeySize] = {};
  // Each place takes the byte of the next place in the order: place 0 takes 14 from place 4, place
  // 4 takes 11 from place 1, and so on until place 2 takes 10 from place 0.
  std::uint8_t data[5] = {10, 11, 12, 13, 14};
  nvdic::KeyedScramble(data, 5, zero);
  EXPECT_EQ(std::vector<std::uint8_t>(data, data + 5), (std::vector<std::uint8_t>{14, 13, 10, 12, 11}));
}

TEST(DicScramble, OneByteStepIsItsOwnInverse) {
  std::uint8_t data[4] = {0, 1, 0xFF, 0x5A};
  nvdic::StepScramble(data, 4, 0x5A);
  // Shows that the first pass did something; otherwise a step without effect would also pass the
  // check below.
  EXPECT_EQ(data[0], 0x5A);
  nvdic::StepScramble(data, 4, 0x5A);
  EXPECT_EQ(std::vector<std::uint8_t>(data, data + 4), (std::vector<std::uint8_t>{0, 1, 0xFF, 0x5A}));
}

TEST(DicScramble, Sha256AndPbkdf2MatchKnownVectors) {
  std::uint8_t out[32];
  nvdic::Sha256(reinterpret_cast<const std::uint8_t*>("abc"), 3, out);
  EXPECT_EQ(Hex(out, 32), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // A null pointer is accepted with length 0.
  nvdic::Sha256(nullptr, 0, out);
  EXPECT_EQ(Hex(out, 32), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // This text has 56 bytes; with the end mark and the 8-byte length it no longer fits one 64-byte
  // block, so the padding spills into a second.
  const char* million = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  nvdic::Sha256(reinterpret_cast<const std::uint8_t*>(million), std::strlen(million), out);
  EXPECT_EQ(Hex(out, 32), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");

  const auto* pw = reinterpret_cast<const std::uint8_t*>("password");
  const auto* salt = reinterpret_cast<const std::uint8_t*>("salt");
  std::uint8_t dk[20];
  nvdic::Pbkdf2Sha256(pw, 8, salt, 4, 1, dk, 20);
  EXPECT_EQ(Hex(dk, 20), "120fb6cffcf8b32c43e7225256c4f837a86548c9");
  // One iteration never feeds a block back into the hash; 4096 do.
  nvdic::Pbkdf2Sha256(pw, 8, salt, 4, 4096, dk, 20);
  EXPECT_EQ(Hex(dk, 20), "c5e478d59288c841aa530db6845c4c8d962893a0");
}

TEST(DicScramble, KeyChecksItsPasswordOnly) {
  std::uint8_t key[kDicKeySize];
  DicMakeKey("secret", key);
  EXPECT_EQ(DicCheckPassword(key, "secret"), 1);
  EXPECT_EQ(DicCheckPassword(key, "Secret"), 0);
  EXPECT_EQ(DicCheckPassword(key, ""), 0);
  EXPECT_EQ(DicCheckPassword(key, nullptr), 0);

  // A key made from null accepts both the empty and the null password, which the key of "secret"
  // refuses.
  std::uint8_t none[kDicKeySize];
  DicMakeKey(nullptr, none);
  EXPECT_EQ(DicCheckPassword(none, ""), 1);
  EXPECT_EQ(DicCheckPassword(none, nullptr), 1);
  EXPECT_EQ(DicCheckPassword(none, "x"), 0);

  // Only the first ten characters count.
  std::uint8_t longer[kDicKeySize];
  DicMakeKey("0123456789abc", longer);
  EXPECT_EQ(DicCheckPassword(longer, "0123456789"), 1);
  EXPECT_EQ(DicCheckPassword(longer, "0123456789zzz"), 1);
  EXPECT_EQ(DicCheckPassword(longer, "012345678"), 0);
}

TEST(DicScramble, EveryKeyIsNewAndDoesNotGiveThePasswordBack) {
  std::uint8_t a[kDicKeySize], b[kDicKeySize];
  DicMakeKey("hunter2", a);
  DicMakeKey("hunter2", b);
  EXPECT_NE(std::memcmp(a, b, kDicKeySize), 0);
  // Reassemble the 10 bytes at the check positions: they are a digest, not the
  // padded password, and they differ between keys of the same password.
  auto checkBytes = [](const std::uint8_t* key) {
    std::string out;
    for (int i = 0; i < nvdic::kDicPasswordLength; ++i) {
      int v = 0;
      // Four key bytes carry one check byte, two bits each, lowest pair first: pairs 2, 1, 0, 3
      // give 2 + 4 + 0 + 192 = 198.
      for (int g = 0; g < 4; ++g) v |= ((key[4 * i + g] >> nvdic::kDicCheckBitShift[g]) & 3) << (2 * g);
      out += static_cast<char>(v);
    }
    return out;
  };
  std::uint8_t padded[nvdic::kDicPasswordLength];
  nvdic::PadPassword("hunter2", padded);
  std::string plain(reinterpret_cast<char*>(padded), sizeof(padded));
  EXPECT_NE(checkBytes(a), plain);
  EXPECT_NE(checkBytes(a), checkBytes(b));
}

}  // namespace

#pragma once
// The fixed values of the dictionary and paradigm file formats. Every program that
// reads or writes ".dic" or ".frm" files (the dictionary service and the data tools)
// takes them from here: files written with other values cannot be read.
//
// The scrambling only keeps the stored tables from being read as plain text; it is
// not encryption (the keys live in the files and in this header).

#include <cstdint>

namespace nvdic {

// Header block key (the 56-byte block at offset 324 of a ".dic" file).
inline constexpr std::uint8_t kDicBlockKey[40] = {
    0x93, 0x72, 0x57, 0x12, 0x26, 0x08, 0x62, 0xB9, 0x03, 0x0E, 0x4E, 0x56, 0x5F, 0x72,
    0x66, 0x17, 0x33, 0x25, 0x64, 0x36, 0xB4, 0x60, 0xA6, 0x59, 0xFE, 0xAE, 0xBC, 0x55,
    0x55, 0xA6, 0x0F, 0x1E, 0x62, 0x5F, 0x1C, 0xE7, 0x6A, 0xB7, 0xA5, 0x4A};

// The one-byte step of old-layout and version-0x0101 dictionary files.
inline constexpr std::uint8_t kDicStepByte = 0x5A;

// Pads a password to its 10 counted bytes. A password is a C string, so a zero
// filler never makes two different passwords equal.
inline constexpr std::uint8_t kDicPasswordFiller = 0x00;
inline constexpr int kDicPasswordLength = 10;

// Where the password check sits in a file key: byte i of the 10-byte check is cut
// into four 2-bit groups (lowest first); group g goes to key byte 4i + g at bit
// kDicCheckBitShift[g]. The remaining 240 bits of the key are random and salt the
// check.
inline constexpr int kDicCheckBitShift[4] = {2, 6, 0, 4};

// The password check stored in the key is PBKDF2-HMAC-SHA-256 of the padded
// password, salted with the key's random bits and this label, cut to 10 bytes.
inline constexpr int kDicCheckIterations = 4096;
inline constexpr char kDicCheckLabel[] = "nolvex-dic-password";

// Paradigm (".frm") files: every byte, the terminator included, XORed with this.
inline constexpr std::uint8_t kFrmStepByte = 0xA5;

// ".dic" layout.
inline constexpr int kDicHeaderSize = 380;
inline constexpr int kDicOldHeaderSize = 136;
inline constexpr int kDicTextSize = 100;
inline constexpr int kDicMarkerOffset = 304;
inline constexpr std::uint16_t kDicMarker = 0xFFFE;
inline constexpr int kDicVersionOffset = 306;
inline constexpr std::uint16_t kDicVersion = 0x0201;
inline constexpr std::uint16_t kDicVersionStepped = 0x0101;
inline constexpr int kDicStampOffset = 308;
inline constexpr int kDicBlockOffset = 324;
inline constexpr int kDicBlockSize = 56;
inline constexpr int kDicKeySize = 40;

}  // namespace nvdic

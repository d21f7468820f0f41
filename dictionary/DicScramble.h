#pragma once
// The scramblers of the dictionary file tables and the file key with its password
// check.

#include <cstddef>
#include <cstdint>

#include "dictionary/DicConstants.h"

namespace nvdic {

// XOR with the 40-byte key, then one place along the zig-zag order 0, n-1, 1, n-2...
void KeyedScramble(std::uint8_t* data, std::size_t n, const std::uint8_t* key);
void KeyedUnscramble(std::uint8_t* data, std::size_t n, const std::uint8_t* key);
// XOR with one byte; its own inverse.
void StepScramble(std::uint8_t* data, std::size_t n, std::uint8_t step);

// The 10 counted bytes of a password (null and "" are no password).
void PadPassword(const char* password, std::uint8_t out[kDicPasswordLength]);

// The password check of a key: 10 bytes derived from the padded password and the
// key's random bits (the check positions themselves are ignored).
void PasswordCheck(const std::uint8_t key[kDicKeySize], const char* password,
                   std::uint8_t out[kDicPasswordLength]);

// SHA-256 and PBKDF2-HMAC-SHA-256, used for the password check.
void Sha256(const std::uint8_t* data, std::size_t n, std::uint8_t out[32]);
void Pbkdf2Sha256(const std::uint8_t* password, std::size_t passwordLength, const std::uint8_t* salt,
                  std::size_t saltLength, int iterations, std::uint8_t* out, std::size_t outLength);

}  // namespace nvdic

// A new random file key carrying the check of `password`.
void DicMakeKey(const char* password, std::uint8_t key[nvdic::kDicKeySize]);
// 1 when the key's check matches `password` in all 40 groups, else 0.
int DicCheckPassword(const std::uint8_t key[nvdic::kDicKeySize], const char* password);

/*
 * Scrambles and restores byte buffers with a file key, and makes and tests that key. A key is
 * random bytes in which a few bits at fixed positions are overwritten by a check derived from the
 * password. DicMakeKey fills the bytes, has PasswordCheck run the padded password through PBKDF2,
 * HMAC and SHA-256, and embeds the result; DicCheckPassword repeats the derivation and compares.
 * Both sides must compute exactly the same bytes, so a change to the padding, salt or hash code
 * makes keys already written fail their check.
 */
#include "dictionary/DicScramble.h"

#include <array>
#include <cstring>
#include <random>
#include <vector>

namespace nvdic {

namespace {

// Maps step k to a position, taking turns from the front and the back: for n = 5 the steps 0 to 4
// give 0, 4, 1, 3, 2. For k below n each position comes up once, so shifting along this order
// loses no byte.
inline std::size_t ZigZag(std::size_t k, std::size_t n) { return (k & 1) ? n - 1 - k / 2 : k / 2; }

constexpr std::uint32_t kSha256K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

inline std::uint32_t Rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

class Sha256State {
 public:
  Sha256State() { Reset(); }
  void Reset() {
    h_ = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    used_ = 0;
    total_ = 0;
  }
  // Takes input in pieces of any size. A full block is compressed at once, so between calls used_
  // stays below 64 and there is always room for at least one byte.
  void Update(const std::uint8_t* data, std::size_t n) {
    total_ += n;
    while (n > 0) {
      std::size_t take = std::min(n, sizeof(block_) - used_);
      std::memcpy(block_ + used_, data, take);
      used_ += take;
      data += take;
      n -= take;
      if (used_ == sizeof(block_)) {
        Compress();
        used_ = 0;
      }
    }
  }
  // Ends the message, after which the state needs Reset before it can hash another one. Padding
  // brings the length to a whole number of blocks, so the last Update compresses the final block
  // and h_ holds the digest.
  void Final(std::uint8_t out[32]) {
    // Taken before the padding, because Update also counts the padding bytes in total_.
    std::uint64_t bits = total_ * 8;
    std::uint8_t pad = 0x80;
    Update(&pad, 1);
    // When the 0x80 byte lands past offset 56, the zeros run through the end of the block and on
    // to 56 of the next. A 3-byte message gets 0x80 at offset 3, zeros in 4 to 55 and the length,
    // 24 bits, in the last 8 bytes.
    std::uint8_t zero = 0;
    while (used_ != 56) Update(&zero, 1);
    std::uint8_t len[8];
    for (int i = 0; i < 8; ++i) len[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    Update(len, 8);
    for (int i = 0; i < 8; ++i) {
      out[4 * i] = static_cast<std::uint8_t>(h_[i] >> 24);
      out[4 * i + 1] = static_cast<std::uint8_t>(h_[i] >> 16);
      out[4 * i + 2] = static_cast<std::uint8_t>(h_[i] >> 8);
      out[4 * i + 3] = static_cast<std::uint8_t>(h_[i]);
    }
  }

 private:
  void Compress() {
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i)
      w[i] = (std::uint32_t(block_[4 * i]) << 24) | (std::uint32_t(block_[4 * i + 1]) << 16) |
             (std::uint32_t(block_[4 * i + 2]) << 8) | block_[4 * i + 3];
    // Each word depends on four earlier ones, so they are filled in rising order: w[16] comes from
    // w[0], w[1], w[9] and w[14].
    for (int i = 16; i < 64; ++i) {
      std::uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      std::uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4], f = h_[5], g = h_[6], h = h_[7];
    for (int i = 0; i < 64; ++i) {
      std::uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kSha256K[i] + w[i];
      std::uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    h_[0] += a;
    h_[1] += b;
    h_[2] += c;
    h_[3] += d;
    h_[4] += e;
    h_[5] += f;
    h_[6] += g;
    h_[7] += h;
  }

  std::array<std::uint32_t, 8> h_;
  std::uint8_t block_[64];
  // Bytes waiting in block_; what lies beyond them is left over from earlier blocks.
  std::size_t used_;
  std::uint64_t total_;
};

// HMAC-SHA-256 with the key already folded into its inner and outer pads.
class HmacSha256 {
 public:
  HmacSha256(const std::uint8_t* key, std::size_t n) {
    // Zero-filled, so a key shorter than 64 bytes is extended with zeros; a longer one is replaced
    // by its 32-byte hash, also followed by zeros.
    std::uint8_t k[64] = {};
    if (n > 64)
      Sha256(key, n, k);
    else
      std::memcpy(k, key, n);
    for (int i = 0; i < 64; ++i) {
      ipad_[i] = k[i] ^ 0x36;
      opad_[i] = k[i] ^ 0x5c;
    }
  }
  // The data is fully consumed before out is written, so both may be the same buffer; Pbkdf2Sha256
  // relies on this in its iteration loop.
  void Mac(const std::uint8_t* data, std::size_t n, std::uint8_t out[32]) const {
    Sha256State s;
    s.Update(ipad_, 64);
    s.Update(data, n);
    std::uint8_t inner[32];
    s.Final(inner);
    s.Reset();
    s.Update(opad_, 64);
    s.Update(inner, 32);
    s.Final(out);
  }

 private:
  std::uint8_t ipad_[64];
  std::uint8_t opad_[64];
};

// Writes the check into the key's check positions.
void EmbedCheck(std::uint8_t key[kDicKeySize], const std::uint8_t check[kDicPasswordLength]) {
  // Check byte i is spread over key bytes 4i to 4i + 3, two bits in each, lowest pair first. A
  // check byte of 0xB4 gives the pairs 0, 1, 3 and 2. The other six bits of each key byte are
  // kept.
  for (int i = 0; i < kDicPasswordLength; ++i)
    for (int g = 0; g < 4; ++g) {
      std::uint8_t& b = key[4 * i + g];
      int shift = kDicCheckBitShift[g];
      b = static_cast<std::uint8_t>((b & ~(3 << shift)) | (((check[i] >> (2 * g)) & 3) << shift));
    }
}

}  // namespace

// After the XOR each byte moves one step back along the zig-zag order, and the first goes to the
// last place. With n = 4 the order is 0, 3, 1, 2, so XORed bytes A B C D become D C A B.
void KeyedScramble(std::uint8_t* data, std::size_t n, const std::uint8_t* key) {
  for (std::size_t j = 0; j < n; ++j) data[j] ^= key[j % kDicKeySize];
  if (n < 2) return;
  std::uint8_t first = data[0];
  for (std::size_t k = 0; k + 1 < n; ++k) data[ZigZag(k, n)] = data[ZigZag(k + 1, n)];
  data[ZigZag(n - 1, n)] = first;
}

// Undoes KeyedScramble in reverse: the bytes move back first, then the XOR is taken off, since the
// key byte belongs to the position before the move. The loop runs downwards so that no byte is
// overwritten before it is copied.
void KeyedUnscramble(std::uint8_t* data, std::size_t n, const std::uint8_t* key) {
  if (n >= 2) {
    std::uint8_t last = data[ZigZag(n - 1, n)];
    for (std::size_t k = n - 1; k > 0; --k) data[ZigZag(k, n)] = data[ZigZag(k - 1, n)];
    data[0] = last;
  }
  for (std::size_t j = 0; j < n; ++j) data[j] ^= key[j % kDicKeySize];
}

void StepScramble(std::uint8_t* data, std::size_t n, std::uint8_t step) {
  for (std::size_t j = 0; j < n; ++j) data[j] ^= step;
}

void PadPassword(const char* password, std::uint8_t out[kDicPasswordLength]) {
  int i = 0;
  if (password)
    for (; i < kDicPasswordLength && password[i]; ++i) out[i] = static_cast<std::uint8_t>(password[i]);
  for (; i < kDicPasswordLength; ++i) out[i] = kDicPasswordFiller;
}

void PasswordCheck(const std::uint8_t key[kDicKeySize], const char* password,
                   std::uint8_t out[kDicPasswordLength]) {
  std::uint8_t salt[kDicKeySize + sizeof(kDicCheckLabel)];
  std::memcpy(salt, key, kDicKeySize);
  // The check positions are cleared in the salt, so the result is the same before the check is
  // embedded, as in DicMakeKey, and after it, as in DicCheckPassword.
  std::uint8_t zero[kDicPasswordLength] = {};
  EmbedCheck(salt, zero);
  std::memcpy(salt + kDicKeySize, kDicCheckLabel, sizeof(kDicCheckLabel));
  std::uint8_t padded[kDicPasswordLength];
  PadPassword(password, padded);
  Pbkdf2Sha256(padded, sizeof(padded), salt, sizeof(salt), kDicCheckIterations, out, kDicPasswordLength);
}

void Sha256(const std::uint8_t* data, std::size_t n, std::uint8_t out[32]) {
  Sha256State s;
  s.Update(data, n);
  s.Final(out);
}

void Pbkdf2Sha256(const std::uint8_t* password, std::size_t passwordLength, const std::uint8_t* salt,
                  std::size_t saltLength, int iterations, std::uint8_t* out, std::size_t outLength) {
  HmacSha256 mac(password, passwordLength);
  // The salt followed by four bytes for the block number, which is big-endian and starts at 1.
  std::vector<std::uint8_t> first(saltLength + 4);
  if (saltLength) std::memcpy(first.data(), salt, saltLength);
  for (std::uint32_t blockNo = 1; outLength > 0; ++blockNo) {
    first[saltLength] = static_cast<std::uint8_t>(blockNo >> 24);
    first[saltLength + 1] = static_cast<std::uint8_t>(blockNo >> 16);
    first[saltLength + 2] = static_cast<std::uint8_t>(blockNo >> 8);
    first[saltLength + 3] = static_cast<std::uint8_t>(blockNo);
    std::uint8_t u[32], t[32];
    mac.Mac(first.data(), first.size(), u);
    std::memcpy(t, u, 32);
    // The first round is already in t, so the loop adds iterations - 1 more. Each round hashes the
    // previous result, and t collects the XOR of them all.
    for (int i = 1; i < iterations; ++i) {
      mac.Mac(u, 32, u);
      for (int j = 0; j < 32; ++j) t[j] ^= u[j];
    }
    // The last block may be cut short: a 10-byte check uses the first 10 of the 32 bytes of block
    // 1.
    std::size_t take = std::min<std::size_t>(32, outLength);
    std::memcpy(out, t, take);
    out += take;
    outLength -= take;
  }
}

}  // namespace nvdic

void DicMakeKey(const char* password, std::uint8_t key[nvdic::kDicKeySize]) {
  std::random_device random;
  for (int i = 0; i < nvdic::kDicKeySize; i += 4) {
    std::uint32_t r = random();
    for (int j = 0; j < 4; ++j) key[i + j] = static_cast<std::uint8_t>(r >> (8 * j));
  }
  // The random bits must be final before this, because they salt the check; embedding it then
  // replaces only the check positions.
  std::uint8_t check[nvdic::kDicPasswordLength];
  nvdic::PasswordCheck(key, password, check);
  nvdic::EmbedCheck(key, check);
}

int DicCheckPassword(const std::uint8_t key[nvdic::kDicKeySize], const char* password) {
  std::uint8_t check[nvdic::kDicPasswordLength];
  nvdic::PasswordCheck(key, password, check);
  std::uint8_t expected[nvdic::kDicKeySize];
  // Embedding into a copy leaves the random bits equal on both sides, so the comparison can differ
  // only in the check positions.
  std::memcpy(expected, key, sizeof(expected));
  nvdic::EmbedCheck(expected, check);
  return std::memcmp(expected, key, sizeof(expected)) == 0 ? 1 : 0;
}

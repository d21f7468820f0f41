/*
 * Implements a byte text whose single pointer leads to a counted block, with a null pointer
 * standing for the empty text. Editing methods write in place when the count is 1 and otherwise
 * build another block, so Resize, Build and AllocBuffer carry most of the work. Where the source
 * bytes may lie in the old block, that block is released after the copy, or the source position is
 * worked out again. Four byte tables computed at compile time drive case mapping, folded
 * comparison and the classification of words and tokens. Common keeps a process-wide, lock-free
 * table of frozen blocks that callers on different threads can share.
 */
#include "include/Str.h"

#if defined(__SANITIZE_ADDRESS__)
// Some compilers announce the address sanitizer with a predefined macro, others through
// __has_feature. The feature test sits in a nested #if because a preprocessor without
// __has_feature could not parse the call in the same condition.
#define NV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NV_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef NV_ADDRESS_SANITIZER
#define NV_ADDRESS_SANITIZER 0
#endif
#if NV_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string_view>

namespace {

using Table = SByteTable;

// The maker functions start from this table when a byte without a rule must map to itself;
// MakeLetterTable starts from zeros instead.
constexpr Table Identity() {
  Table t{};
  for (int i = 0; i < 256; ++i) t.map[i] = static_cast<unsigned char>(i);
  return t;
}

// Maps first..last, both inclusive, onto consecutive bytes beginning at `to`. With (0x61, 0x7A,
// 0x41), byte 0x63 becomes 0x41 + 2 = 0x43.
constexpr void Shift(Table& t, int first, int last, int to) {
  for (int i = first; i <= last; ++i) t.map[i] = static_cast<unsigned char>(to + (i - first));
}

// Unlike Shift, sends the whole inclusive range to the single byte `to`.
constexpr void Fill(Table& t, int first, int last, int to) {
  for (int i = first; i <= last; ++i) t.map[i] = static_cast<unsigned char>(to);
}

// Besides raising letters, this folds several quote bytes, so MakeUpper rewrites them and the
// folded comparisons treat them as equal. MakeLowerTable has no reverse rule: upper then lower
// does not bring the original quotes back.
constexpr Table MakeUpperTable() {
  Table t = Identity();
  Shift(t, 0x61, 0x7A, 0x41);
  // The accented range is shifted in two parts so that 0xF7, which lies between them, keeps
  // mapping to itself.
  Shift(t, 0xE0, 0xF6, 0xC0);
  Shift(t, 0xF8, 0xFE, 0xD8);
  t.map[0xFF] = 0x9F;
  // Typographic quotes fold to the plain ones.
  t.map[0x60] = t.map[0x91] = t.map[0x92] = t.map[0xB4] = 0x27;
  t.map[0x93] = t.map[0x94] = 0x22;
  return t;
}

constexpr Table MakeLowerTable() {
  Table t = Identity();
  Shift(t, 0x41, 0x5A, 0x61);
  // Split around 0xD7 for the same reason as the split around 0xF7 in the upper table.
  Shift(t, 0xC0, 0xD6, 0xE0);
  Shift(t, 0xD8, 0xDE, 0xF8);
  t.map[0x9F] = 0xFF;
  return t;
}

constexpr Table MakeUnaccentTable() {
  Table t = Identity();
  Fill(t, 0xC0, 0xC5, 'A');
  t.map[0xC7] = 'C';
  Fill(t, 0xC8, 0xCB, 'E');
  Fill(t, 0xCC, 0xCF, 'I');
  t.map[0xD0] = 'O';
  t.map[0xD1] = 'N';
  Fill(t, 0xD2, 0xD6, 'O');
  Fill(t, 0xD9, 0xDC, 'U');
  t.map[0xDD] = 'Y';
  Fill(t, 0xE0, 0xE5, 'a');
  t.map[0xE7] = 'c';
  Fill(t, 0xE8, 0xEB, 'e');
  Fill(t, 0xEC, 0xEF, 'i');
  t.map[0xF0] = 'o';
  t.map[0xF1] = 'n';
  Fill(t, 0xF2, 0xF6, 'o');
  Fill(t, 0xF9, 0xFC, 'u');
  t.map[0xFD] = t.map[0xFF] = 'y';
  t.map[0xC6] = 0xE6;
  t.map[0x9F] = 0xFF;
  t.map[0xFE] = 0xDE;
  return t;
}

constexpr Table MakeLetterTable() {
  // Zeroed rather than identity, because 0 is the answer for a byte that is not a letter. The
  // inclusive ranges below leave gaps, for example 0xC5 and 0xC6, and IsLetter is false for those.
  Table t{};
  const int ranges[][2] = {{0x20, 0x20}, {0x41, 0x5A}, {0x61, 0x7A}, {0xC0, 0xC4}, {0xC7, 0xCF}, {0xD1, 0xD6},
                           {0xD9, 0xDC}, {0xE0, 0xE4}, {0xE7, 0xEF}, {0xF0, 0xF6}, {0xF9, 0xFC}};
  for (const auto& r : ranges)
    for (int i = r[0]; i <= r[1]; ++i) t.map[i] = static_cast<unsigned char>(i);
  return t;
}

}  // namespace

// A constexpr variable would normally be local to its source file; the extern declarations in the
// header give these tables external linkage, so the header must be included first. Being
// constant-initialised, they can be read by static initialisers elsewhere.
constexpr SByteTable UpperCaseTable = MakeUpperTable();
constexpr SByteTable LowerCaseTable = MakeLowerTable();
constexpr SByteTable UnaccentTable = MakeUnaccentTable();
constexpr SByteTable LetterTable = MakeLetterTable();

namespace {

// Plain char may be signed, and a byte such as 0xE9 would then be a negative index into the
// tables.
inline unsigned char U8(char c) { return static_cast<unsigned char>(c); }
// True for each byte the upper table leaves alone, which includes digits, the blank and the 0
// byte. Test IsLetter as well where that matters.
inline bool IsUpper(char c) { return UpperCaseTable[U8(c)] == U8(c); }
inline bool IsLetter(char c) { return LetterTable[U8(c)] != 0; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// strchr also matches the terminating 0 of the set, so c == 0 is ruled out first. A null set
// behaves as an empty one.
inline bool InSet(const char* set, char c) { return c != 0 && set != nullptr && std::strchr(set, c) != nullptr; }

const char kEmpty[1] = {0};

}  // namespace


int CaseFoldCompare(const char* a, const char* b) {
  if (a == nullptr) a = kEmpty;
  if (b == nullptr) b = kEmpty;
  for (;; ++a, ++b) {
    int ua = UpperCaseTable[U8(*a)];
    int ub = UpperCaseTable[U8(*b)];
    if (ua != ub) return ua - ub;
    // Only byte 0 maps to 0 in the table, so equal folded bytes with *a at 0 mean that both texts
    // end here.
    if (*a == 0) return 0;
  }
}

// Both pointers must have n readable bytes unless a difference comes earlier; n <= 0 compares as
// equal without reading either.
int CaseFoldCompareN(const char* a, const char* b, int n) {
  for (int i = 0; i < n; ++i) {
    int ua = UpperCaseTable[U8(a[i])];
    int ub = UpperCaseTable[U8(b[i])];
    if (ua != ub) return ua - ub;
  }
  return 0;
}

// ---- blocks

CStr::SBuffer* CStr::AllocBuffer(int length) {
  // No block is made for an empty text. Callers rely on the null result to store the empty state,
  // so a non-null buffer has a length of at least 1.
  if (length <= 0) return nullptr;
  // Header, characters and the closing 0 byte: a text of 3 characters takes 8 + 3 + 1 = 12 bytes.
  void* block = CoTaskMemAlloc(sizeof(SBuffer) + static_cast<std::size_t>(length) + 1);
  if (block == nullptr) throw eOutOfMemory();
  SBuffer* b = static_cast<SBuffer*>(block);
  // The one reference belongs to the caller, who must also fill the characters and the 0 byte;
  // they are uninitialised here.
  b->refs = 1;
  b->length = length;
  return b;
}

void CStr::Resize(int length) {
  if (length <= 0) {
    ReleaseBuffer(buffer);
    buffer = nullptr;
    return;
  }
  if (buffer == nullptr) {
    buffer = AllocBuffer(length);
    return;
  }
  // A frozen block has refs -1, so it fails this test and takes the copying path below, just like
  // a shared one.
  if (buffer->refs == 1) {
    if (length == buffer->length) return;
    // The result goes into a local first: when the call fails the old block is still valid and
    // `buffer` still owns it. On success the block may have moved, so character pointers taken
    // before Resize must not be used afterwards.
    void* block = CoTaskMemRealloc(buffer, sizeof(SBuffer) + static_cast<std::size_t>(length) + 1);
    if (block == nullptr) throw eOutOfMemory();
    buffer = static_cast<SBuffer*>(block);
    // Shrinking cuts the text off here. When growing, the bytes past the old length are left for
    // the caller to write.
    if (length < buffer->length) buffer->text()[length] = 0;
    buffer->length = length;
    return;
  }
  SBuffer* fresh = AllocBuffer(length);
  // Shared or frozen block: the other holders keep the old one while this text gets a copy of the
  // part that fits.
  int keep = length < buffer->length ? length : buffer->length;
  std::memcpy(fresh->text(), buffer->text(), static_cast<std::size_t>(keep));
  fresh->text()[keep] = 0;
  ReleaseBuffer(buffer);  // shared: never the last holder
  buffer = fresh;
}

char* CStr::Build(int length) {
  // Allocated before the old block is released, so a throw leaves the present text as it was. The
  // old characters are not carried over.
  SBuffer* fresh = AllocBuffer(length);
  if (fresh == nullptr) {
    ReleaseBuffer(buffer);
    buffer = nullptr;
    return nullptr;
  }
  fresh->text()[length] = 0;
  ReleaseBuffer(buffer);
  buffer = fresh;
  return fresh->text();
}

namespace {

// A frozen block lives as long as the process, but what finds it may not: the
// table of common texts, or a paradigm cache, can sit in a language module that
// is unloaded first. The leak check is told the block is kept on purpose.
void KeptForEver(const void* block) {
#if NV_ADDRESS_SANITIZER
  // Must be given the start of the block as the allocator returned it, which is where SBuffer
  // begins.
  __lsan_ignore_object(block);
#else
  (void)block;
#endif
}

}  // namespace

void CStr::Freeze() {
  // An empty text has no block to freeze, and it can be copied without touching a count anyway.
  if (buffer == nullptr || buffer->refs == kFrozen) return;
  // Same length, but a count other than 1 makes Resize copy. Without this, setting refs would
  // overwrite the count of the other holders and freeze their text too.
  if (buffer->refs != 1) Resize(buffer->length);
  KeptForEver(buffer);
  buffer->refs = kFrozen;
}

CStr CStr::Common(const char* text) {
  constexpr std::size_t kLongest = 32, kSlots = 4096, kProbes = 8;
  // Static storage starts as null pointers, and null means a free slot. Entries are not removed,
  // so a lookup that reaches a free slot knows the text is not further along its probe path.
  static std::atomic<SBuffer*> table[kSlots];
  if (text == nullptr || *text == 0) return CStr();
  // The hash loop has no length bound of its own, which spares a compare per
  // byte: a text too long to share is rare, and its plain copy reads it anyway.
  std::uint32_t hash = 2166136261u;
  const char* end = text;
  for (; *end != 0; ++end) hash = (hash ^ static_cast<unsigned char>(*end)) * 16777619u;
  const std::size_t length = static_cast<std::size_t>(end - text);
  if (length > kLongest) return CStr(text);
  // Tries up to 8 neighbouring slots, wrapping at the end of the table: a hash landing on 4094
  // probes 4094, 4095, then 0 to 5.
  for (std::size_t probe = 0; probe < kProbes; ++probe) {
    std::atomic<SBuffer*>& slot = table[(hash + probe) % kSlots];
    // Acquire pairs with the release half of the exchange below, so the length, characters and
    // refs written before publishing are visible here.
    SBuffer* b = slot.load(std::memory_order_acquire);
    if (b == nullptr) {
      SBuffer* fresh = AllocBuffer(static_cast<int>(length));
      std::memcpy(fresh->text(), text, length + 1);
      // Set before the block is published, because another thread may copy the text as soon as the
      // slot holds it and must not start counting.
      fresh->refs = kFrozen;
      KeptForEver(fresh);
      // When the exchange fails it loads the winner's block into `b`. The comparison below then
      // runs on that block, which may hold the very same text; if it does not, probing goes on.
      if (slot.compare_exchange_strong(b, fresh, std::memory_order_acq_rel)) b = fresh;
      else CoTaskMemFree(fresh);  // another thread filled the slot first
    }
    if (static_cast<std::size_t>(b->length) == length && std::memcmp(b->text(), text, length) == 0) {
      CStr shared;
      // Set directly, without Hold, since a frozen block is not counted.
      shared.buffer = b;
      return shared;
    }
  }
  // All probed slots hold other texts, so the caller gets an ordinary counted block.
  return CStr(text);
}

void* CStr::operator new(std::size_t size) {
  void* block = CoTaskMemAlloc(size);
  if (block == nullptr) throw eOutOfMemory();
  return block;
}

void* CStr::operator new[](std::size_t size) {
  void* block = CoTaskMemAlloc(size);
  if (block == nullptr) throw eOutOfMemory();
  return block;
}

void CStr::operator delete(void* block) noexcept { CoTaskMemFree(block); }
void CStr::operator delete[](void* block) noexcept { CoTaskMemFree(block); }

// ---- construction

CStr::CStr(const char* text) : buffer(nullptr) {
  // Assign reads `buffer`, which is why each constructor sets it to null before calling.
  if (text != nullptr && *text != 0) Assign(text, static_cast<int>(std::strlen(text)));
}

CStr::CStr(int value) : buffer(nullptr) {
  char text[16];
  // The longest 32-bit value, -2147483648, takes 11 characters and a 0 byte, so 16 bytes suffice
  // and n is the full length.
  int n = std::snprintf(text, sizeof text, "%d", value);
  Assign(text, n);
}

CStr::CStr(unsigned value) : buffer(nullptr) {
  char text[16];
  int n = std::snprintf(text, sizeof text, "%u", value);
  Assign(text, n);
}

CStr::CStr(char ch) : buffer(nullptr) {
  // A 0 character gives the empty text, not a text of length 1.
  if (ch != 0) Assign(&ch, 1);
}

CStr& CStr::operator=(const char* text) {
  Assign(text, text != nullptr ? static_cast<int>(std::strlen(text)) : 0);
  return *this;
}

void CStr::Assign(const char* bytes, int length) {
  if (length <= 0 || bytes == nullptr) {
    ReleaseBuffer(buffer);
    buffer = nullptr;
    return;
  }
  // With the same length the block can be reused and its 0 byte is already in place. memmove is
  // needed because `bytes` may overlap the destination.
  if (buffer != nullptr && buffer->refs == 1 && buffer->length == length) {
    std::memmove(buffer->text(), bytes, static_cast<std::size_t>(length));
    return;
  }
  // The old block goes only after the copy: `bytes` may point into it.
  SBuffer* fresh = AllocBuffer(length);
  std::memcpy(fresh->text(), bytes, static_cast<std::size_t>(length));
  fresh->text()[length] = 0;
  ReleaseBuffer(buffer);
  buffer = fresh;
}

// ---- comparison

bool CStr::operator>(const CStr& other) const {
  // An empty text is greater than nothing, and a non-empty one is greater than the empty one. On a
  // common prefix the longer text wins: "abcd" > "abc".
  if (buffer == nullptr) return false;
  if (other.buffer == nullptr) return true;
  int n = buffer->length < other.buffer->length ? buffer->length : other.buffer->length;
  int c = std::memcmp(buffer->text(), other.buffer->text(), static_cast<std::size_t>(n));
  if (c != 0) return c > 0;
  return buffer->length > other.buffer->length;
}

int CStr::Compare(const char* other) const {
  bool otherEmpty = other == nullptr || *other == 0;
  if (buffer == nullptr) return otherEmpty ? 0 : -1;
  if (otherEmpty) return 1;
  int c = std::strcmp(buffer->text(), other);
  // strcmp promises just a sign, so the result is reduced to -1, 0 or 1. CompareNoCase does not do
  // this: "a" against "C" gives 0x41 - 0x43 = -2. Test its sign, not its value.
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int CStr::CompareNoCase(const char* other) const {
  bool otherEmpty = other == nullptr || *other == 0;
  if (buffer == nullptr) return otherEmpty ? 0 : -1;
  if (otherEmpty) return 1;
  return CaseFoldCompare(buffer->text(), other);
}

int CStr::StartsWith(const char* head, int exact) const {
  // The empty text starts with nothing, not even an empty head, whereas a non-empty text starts
  // with a null or empty head.
  if (buffer == nullptr) return -1;
  if (head == nullptr) return 0;
  std::size_t n = std::strlen(head);
  if (n > static_cast<std::size_t>(buffer->length)) return -1;
  int c = exact != 0 ? std::memcmp(buffer->text(), head, n) : CaseFoldCompareN(buffer->text(), head, static_cast<int>(n));
  return c == 0 ? 0 : -1;
}

namespace {
int EndsWithBytes(const char* text, int length, const char* tail, int tailLength, int exact) {
  // An empty tail matches at the very end. Returning here also keeps a null `tail` from being
  // read.
  if (tailLength == 0) return length;
  if (tailLength > length) return -1;
  // For "walking" and "ING" with exact 0, pos is 7 - 3 = 4 and the folded bytes agree, so 4 is
  // returned.
  int pos = length - tailLength;
  int c = exact != 0 ? std::memcmp(text + pos, tail, static_cast<std::size_t>(tailLength))
                     : CaseFoldCompareN(text + pos, tail, tailLength);
  return c == 0 ? pos : -1;
}
}  // namespace

int CStr::EndsWith(const CStr& tail, int exact) const {
  if (buffer == nullptr) return -1;
  return EndsWithBytes(buffer->text(), buffer->length, tail.Text(), tail.Length(), exact);
}

int CStr::EndsWith(const char* tail, int exact) const {
  if (buffer == nullptr) return -1;
  int n = tail != nullptr ? static_cast<int>(std::strlen(tail)) : 0;
  return EndsWithBytes(buffer->text(), buffer->length, tail, n, exact);
}

int CStr::FirstDifference(const CStr& other) const {
  if (buffer == nullptr || other.buffer == nullptr) return -1;
  int n = buffer->length < other.buffer->length ? buffer->length : other.buffer->length;
  const char* a = buffer->text();
  const char* b = other.buffer->text();
  for (int i = 0; i < n; ++i)
    if (a[i] != b[i]) return i;
  // The result is not symmetric. "cat" against "cats" gives -1, as if equal, while "cats" against
  // "cat" gives 3, the first index the other text lacks. An empty text on either side gives -1
  // above.
  return buffer->length <= other.buffer->length ? -1 : n;
}

int CStr::IsDigits() const {
  // The empty text does not count as digits. Signs, points and blanks also make the result 0.
  if (buffer == nullptr) return 0;
  const char* p = buffer->text();
  for (int i = 0; i < buffer->length; ++i)
    if (!IsDigit(p[i])) return 0;
  return 1;
}

int CStr::Count(char ch) const {
  if (buffer == nullptr || ch == 0) return 0;
  int n = 0;
  const char* p = buffer->text();
  for (int i = 0; i < buffer->length; ++i) n += p[i] == ch;
  return n;
}

// ---- searching

int CStr::Find(char ch, int from) const {
  if (from < 0) from = 0;
  // Length is 0 for a null buffer, so this test also guards the dereference below.
  if (from >= Length() || ch == 0) return -1;
  const void* hit = std::memchr(buffer->text() + from, U8(ch), static_cast<std::size_t>(buffer->length - from));
  return hit != nullptr ? static_cast<int>(static_cast<const char*>(hit) - buffer->text()) : -1;
}

namespace {
int FindBytes(const char* text, int length, const char* what, int whatLength, int from) {
  if (from < 0) from = 0;
  if (from >= length) return -1;
  // Works by length and not by terminator, so a 0 byte inside the text does not stop the search.
  // An empty `what` is found at `from`.
  std::size_t at = std::string_view(text, static_cast<std::size_t>(length))
                       .find(std::string_view(what, static_cast<std::size_t>(whatLength)), static_cast<std::size_t>(from));
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}
}  // namespace

int CStr::Find(const char* what, int from) const {
  int n = what != nullptr ? static_cast<int>(std::strlen(what)) : 0;
  return FindBytes(Text(), Length(), n > 0 ? what : kEmpty, n, from);
}

int CStr::Find(const CStr& what, int from) const { return FindBytes(Text(), Length(), what.Text(), what.Length(), from); }

int CStr::ReverseFind(char ch, int from) const {
  // `from` is the lowest index accepted, not the place where the backward search begins: in
  // "banana", 'a' with from 2 gives 5.
  if (from < 0) from = 0;
  if (from >= Length() || ch == 0) return -1;
  const char* p = buffer->text();
  for (int i = buffer->length - 1; i >= from; --i)
    if (p[i] == ch) return i;
  return -1;
}

int CStr::ReverseFind(const char* what, int from) const {
  if (from < 0) from = 0;
  if (from >= Length()) return -1;
  int n = what != nullptr ? static_cast<int>(std::strlen(what)) : 0;
  // An empty `what` yields `from`, the same answer as Find gives, and not the end of the text.
  if (n == 0) return from;
  std::string_view text(buffer->text(), static_cast<std::size_t>(buffer->length));
  // Looking at the last occurrence alone is enough: if it starts before `from`, no other can start
  // at or after it.
  std::size_t at = text.rfind(std::string_view(what, static_cast<std::size_t>(n)));
  return at == std::string_view::npos || at < static_cast<std::size_t>(from) ? -1 : static_cast<int>(at);
}

// ---- sub-texts

CStr CStr::Mid(int pos, int count) const {
  CStr piece;
  // Raising a negative pos does not shorten count, so Mid(-2, 3) of "hello" is "hel".
  if (pos < 0) pos = 0;
  int length = Length();
  if (pos >= length || count <= 0) return piece;
  // Compared as length - pos, because pos + count could overflow when a caller passes a very large
  // count.
  if (count > length - pos) count = length - pos;
  // The whole text is returned as another holder of the same block, with no copying.
  if (pos == 0 && count == length) return *this;
  piece.Assign(buffer->text() + pos, count);
  return piece;
}

CStr operator+(const CStr& left, const CStr& right) {
  // With one side empty the result shares the other side's block. Otherwise the sum is built in
  // its own block, so both operands may be the same text.
  if (right.buffer == nullptr) return left;
  if (left.buffer == nullptr) return right;
  CStr sum;
  int a = left.buffer->length;
  int b = right.buffer->length;
  char* p = sum.Build(a + b);
  std::memcpy(p, left.buffer->text(), static_cast<std::size_t>(a));
  std::memcpy(p + a, right.buffer->text(), static_cast<std::size_t>(b));
  return sum;
}

CStr operator+(const CStr& left, const char* right) {
  if (right == nullptr || *right == 0) return left;
  CStr sum;
  int a = left.Length();
  int b = static_cast<int>(std::strlen(right));
  char* p = sum.Build(a + b);
  std::memcpy(p, left.Text(), static_cast<std::size_t>(a));
  std::memcpy(p + a, right, static_cast<std::size_t>(b));
  return sum;
}

// ---- editing

CStr& CStr::operator+=(const CStr& other) {
  if (other.buffer == nullptr) return *this;
  if (buffer == nullptr) return *this = other;
  // Both lengths are read before Resize, which changes the length of `other` too when it is this
  // text.
  int a = buffer->length;
  int b = other.buffer->length;
  // `other` may be this text: after the resize its characters are our first b.
  Resize(a + b);
  // Appending "ab" to itself gives a = b = 2, and the first two bytes are copied to index 2:
  // "abab". A different CStr on the same block needs no special case, since Resize then copies and
  // leaves that block to `other`.
  const char* source = &other == this ? buffer->text() : other.buffer->text();
  std::memcpy(buffer->text() + a, source, static_cast<std::size_t>(b));
  buffer->text()[a + b] = 0;
  return *this;
}

CStr& CStr::operator+=(const char* other) {
  if (other == nullptr || *other == 0) return *this;
  int b = static_cast<int>(std::strlen(other));
  if (buffer == nullptr) {
    Assign(other, b);
    return *this;
  }
  int a = buffer->length;
  // `other` may point into this text, whose block the resize may move.
  const char* mine = buffer->text();
  std::ptrdiff_t offset = -1;
  // std::less orders unrelated pointers consistently, which the built-in < does not promise. For
  // "abcd" with `other` at its third character, offset is 2 and b is 2, so the result is "abcdcd".
  if (std::less_equal<const char*>()(mine, other) && std::less<const char*>()(other, mine + a)) offset = other - mine;
  Resize(a + b);
  const char* source = offset >= 0 ? buffer->text() + offset : other;
  std::memcpy(buffer->text() + a, source, static_cast<std::size_t>(b));
  buffer->text()[a + b] = 0;
  return *this;
}

void CStr::Delete(int pos, int count) {
  if (pos < 0) pos = 0;
  int length = Length();
  if (pos >= length) return;
  // A negative count, or one reaching past the end, deletes to the end: length 5, pos 3, count 9
  // removes 2.
  int removed = count < 0 || count > length - pos ? length - pos : count;
  if (removed == 0) return;
  int kept = length - removed;
  if (kept == 0) {
    ReleaseBuffer(buffer);
    buffer = nullptr;
    return;
  }
  if (buffer->refs == 1) {
    char* p = buffer->text();
    std::memmove(p + pos, p + pos + removed, static_cast<std::size_t>(length - pos - removed));
    p[kept] = 0;
    // Length and 0 byte are settled before the block is trimmed, so if the reallocation fails the
    // text is already complete in its larger block and no error is raised.
    buffer->length = kept;
    void* smaller = CoTaskMemRealloc(buffer, sizeof(SBuffer) + static_cast<std::size_t>(kept) + 1);
    if (smaller != nullptr) buffer = static_cast<SBuffer*>(smaller);
    return;
  }
  SBuffer* old = buffer;
  // The shared block is read but not written. It is released after both parts around the gap are
  // copied.
  SBuffer* fresh = AllocBuffer(kept);
  std::memcpy(fresh->text(), old->text(), static_cast<std::size_t>(pos));
  std::memcpy(fresh->text() + pos, old->text() + pos + removed, static_cast<std::size_t>(length - pos - removed));
  fresh->text()[kept] = 0;
  buffer = fresh;
  ReleaseBuffer(old);
}

void CStr::Replace(int pos, int count, const CStr& with) {
  int length = Length();
  if (pos < 0) pos = 0;
  if (pos > length) pos = length;
  // A negative count means 0 here, a pure insertion, whereas Delete takes it as "to the end". With
  // pos equal to the length, `with` is appended.
  if (count < 0) count = 0;
  if (count > length - pos) count = length - pos;
  int w = with.Length();
  if (count == 0 && w == 0) return;
  if (buffer == nullptr) {
    *this = with;
    return;
  }
  int total = length - count + w;
  if (total == 0) {
    ReleaseBuffer(buffer);
    buffer = nullptr;
    return;
  }
  // Built into a new block: `with` may be this text or share its block.
  SBuffer* old = buffer;
  // `buffer` must keep pointing to the old block until the three copies are done, since
  // with.Text() reads through it when `with` is this text. "hello" with pos 1, count 3 and "i"
  // gives total 3: "h", "i", "o".
  SBuffer* fresh = AllocBuffer(total);
  char* p = fresh->text();
  std::memcpy(p, old->text(), static_cast<std::size_t>(pos));
  std::memcpy(p + pos, with.Text(), static_cast<std::size_t>(w));
  std::memcpy(p + pos + w, old->text() + pos + count, static_cast<std::size_t>(length - pos - count));
  p[total] = 0;
  buffer = fresh;
  ReleaseBuffer(old);
}

void CStr::RemoveChars(const char* set) {
  if (buffer == nullptr || set == nullptr || *set == 0) return;
  bool drop[256] = {};
  for (const char* s = set; *s != 0; ++s) drop[U8(*s)] = true;
  const char* p = buffer->text();
  int length = buffer->length;
  int kept = 0;
  // The first pass just counts, so the new block has its exact size and a text with nothing to
  // drop keeps its block.
  for (int i = 0; i < length; ++i) kept += !drop[U8(p[i])];
  if (kept == length) return;
  SBuffer* old = buffer;
  SBuffer* fresh = AllocBuffer(kept);
  // AllocBuffer returns null when each character was dropped, and the text then becomes empty.
  if (fresh != nullptr) {
    char* q = fresh->text();
    for (int i = 0; i < length; ++i)
      if (!drop[U8(p[i])]) *q++ = p[i];
    *q = 0;
  }
  buffer = fresh;
  // Released last because `p` points into it.
  ReleaseBuffer(old);
}

// Pairs the two strings by position, so `to` must have a character for each one in `from`. The
// result counts matches, including those whose replacement is the same character.
int CStr::TranslateChars(const char* from, const char* to) {
  if (buffer == nullptr || from == nullptr || to == nullptr) return 0;
  short index[256];
  // -1 marks a byte that is not in `from`. The first occurrence wins below: with "aba" and "xyz",
  // 'a' becomes 'x'.
  for (short& i : index) i = -1;
  for (int i = 0; from[i] != 0; ++i)
    if (index[U8(from[i])] < 0) index[U8(from[i])] = static_cast<short>(i);
  int replaced = 0;
  for (int i = 0; i < buffer->length; ++i) {
    int k = index[U8(buffer->text()[i])];
    if (k < 0) continue;
    ++replaced;
    if (buffer->text()[i] != to[k]) {
      // The copy is put off until a byte really changes. Afterwards refs is 1, so it happens at
      // most once, and the characters are fetched through `buffer` each time because the block may
      // have been replaced.
      if (buffer->refs != 1) Resize(buffer->length);
      buffer->text()[i] = to[k];
    }
  }
  return replaced;
}

// Drops leading and trailing ' ' and shrinks inner runs to one; other white space is kept. The
// first pass measures and the second writes by the same rules, so the two loops must stay in step
// or the block size will be off.
void CStr::CollapseBlanks() {
  if (buffer == nullptr) return;
  const char* p = buffer->text();
  int length = buffer->length;
  int kept = 0;
  bool pendingBlank = false;
  for (int i = 0; i < length; ++i) {
    if (p[i] == ' ') {
      // A blank is held back until a character follows it, which is how trailing ones vanish;
      // leading ones are not held at all. "  a  b " counts 1 for 'a' and 2 for the blank with 'b',
      // so kept is 3.
      pendingBlank = kept > 0;
      continue;
    }
    kept += pendingBlank ? 2 : 1;
    pendingBlank = false;
  }
  if (kept == length) return;
  SBuffer* old = buffer;
  SBuffer* fresh = AllocBuffer(kept);
  if (fresh != nullptr) {
    char* q = fresh->text();
    pendingBlank = false;
    bool started = false;
    for (int i = 0; i < length; ++i) {
      if (p[i] == ' ') {
        pendingBlank = started;
        continue;
      }
      if (pendingBlank) *q++ = ' ';
      *q++ = p[i];
      pendingBlank = false;
      started = true;
    }
    *q = 0;
  }
  buffer = fresh;
  ReleaseBuffer(old);
}

// ---- case

int CStr::MapCase(const unsigned char* table) {
  if (buffer == nullptr) return 0;
  int length = buffer->length;
  int i = 0;
  // Skips to the first byte the table changes. A text already in the wanted case returns 0 without
  // its shared block being copied.
  const char* p = buffer->text();
  while (i < length && table[U8(p[i])] == U8(p[i])) ++i;
  if (i == length) return 0;
  if (buffer->refs != 1) Resize(length);
  // Fetched anew because Resize may have replaced the block that `p` points to.
  char* q = buffer->text();
  for (; i < length; ++i) q[i] = static_cast<char>(table[U8(q[i])]);
  return 1;
}

int CStr::MakeUpper() { return MapCase(UpperCaseTable.map); }
int CStr::MakeLower() { return MapCase(LowerCaseTable.map); }

// Only a blank starts a new word, so MakeCapitalised turns "o'neil SMITH" into "O'neil Smith".
// Returns 1 when at least one byte changed.
int CStr::MapWords(const unsigned char* startTable, const unsigned char* otherTable) {
  if (buffer == nullptr) return 0;
  int length = buffer->length;
  bool wordStart = true;
  int changed = 0;
  for (int i = 0; i < length; ++i) {
    char ch = buffer->text()[i];
    char mapped = static_cast<char>((wordStart ? startTable : otherTable)[U8(ch)]);
    if (mapped != ch) {
      if (buffer->refs != 1) Resize(length);
      buffer->text()[i] = mapped;
      changed = 1;
      wordStart = false;
    } else {
      // A blank maps to itself in both case tables and so arrives in this branch. Any other
      // unchanged character, such as a digit, ends the word start.
      wordStart = ch == ' ';
    }
  }
  return changed;
}

int CStr::MakeCapitalised() { return MapWords(UpperCaseTable.map, LowerCaseTable.map); }
int CStr::MakeInverse() { return MapWords(LowerCaseTable.map, UpperCaseTable.map); }

// Judges by the first, second and last characters alone: "HeLLo" counts as capitalised. The last
// one is not tested for being a letter, and a digit there reads as upper, so "AB1" is CASE_UPPER
// and "Abc1" is CASE_MIXED.
int CStr::CaseClass() const {
  int length = Length();
  if (length == 0) return CASE_EMPTY;
  const char* p = buffer->text();
  char first = p[0];
  if (!IsLetter(first)) return IsDigit(first) ? CASE_DIGIT : CASE_OTHER;
  int base = IsUpper(first) ? CASE_CAPITALISED : CASE_LOWER;
  // A single capital is reported as CASE_CAPITALISED, not CASE_UPPER.
  if (length == 1) return base;
  char second = p[1];
  if (!IsLetter(second)) return CASE_OTHER;
  bool lastUpper = IsUpper(p[length - 1]);
  if (IsUpper(second)) {
    if (lastUpper) return base == CASE_CAPITALISED ? CASE_UPPER : CASE_INVERSE;
    return CASE_MIXED;
  }
  if (!lastUpper) return base;
  return CASE_MIXED;
}

int CStr::SetCaseClass(int caseClass) {
  switch (caseClass) {
    case CASE_LOWER:
      return MakeLower();
    case CASE_UPPER:
      return MakeUpper();
    case CASE_CAPITALISED:
      return MakeCapitalised();
    case CASE_INVERSE:
      return MakeInverse();
    // Mixed, digit, other and empty classes describe no single mapping, so the text stays as it
    // is.
    default:
      return 0;
  }
}

int CStr::CapitalStyle() const {
  if (buffer == nullptr || !IsUpper(buffer->text()[0])) return -1;
  // For a one-character text this reads the 0 byte, which the table maps to itself, so "A" gives 1
  // just as "AB" does; "Ab" gives 0.
  return IsUpper(buffer->text()[1]) ? 1 : 0;
}

// Strips brackets and punctuation from both ends, then tests the core. Results 1, 2, 8 and 9 agree
// with the case classes; 5 is a number, 3 a joined word, 4 a token with stripped ends, 7 a token
// with no core or a lone other character, 6 the rest.
int CStr::TokenClass(const char* brackets, const char* joiners, const char* punctuation) const {
  int length = Length();
  if (length == 0) return 0;
  const char* p = buffer->text();
  if (length == 1) {
    if (IsLetter(p[0])) return IsUpper(p[0]) ? 8 : 1;
    return IsDigit(p[0]) ? 5 : 7;
  }
  auto stripped = [&](char c) { return InSet(brackets, c) || InSet(punctuation, c); };
  int first = 0;
  while (first < length && stripped(p[first])) ++first;
  if (first == length) return 7;
  bool lead = first > 0;
  int last = length - 1;
  while (last > first && stripped(p[last])) --last;
  bool trail = last < length - 1;

  // number, letters and mixed start true and are struck out by characters that contradict them.
  // With "-" as joiner, "well-known" keeps letters and sets joined, giving 3.
  bool number = true, letters = true, mixed = true, joined = false, doubled = false;
  for (int k = first; k <= last; ++k) {
    char ch = p[k];
    bool letter = IsLetter(ch);
    // Once two joiners have met, later ones are no longer treated as joiners and fall to the
    // branches below. For "a--b" the second '-' clears letters and mixed, giving 6.
    bool joiner = !doubled && InSet(joiners, ch);
    if (letter || joiner) {
      if (letter) number = false;
      if (joiner) {
        if (k == first || k == last || InSet(joiners, p[k - 1]))
          letters = false;
        else if (InSet(joiners, p[k + 1]))
          doubled = true;
        else
          joined = true;
      }
    } else if (IsDigit(ch) || ch == '.' || ch == ',' || ch == '-') {
      letters = false;
      // Order matters: after a letter, a point, comma or '-' rules out mixed, while before any
      // letter it does not. In a number a point or comma may not come first or follow another, so
      // "3.14" gives 5 and "3..4" gives 6.
      if (!number) {
        if (ch == '.' || ch == ',' || ch == '-') mixed = false;
      } else if ((ch == '.' || ch == ',') && (k == first || p[k - 1] == '.' || p[k - 1] == ',')) {
        number = false;
      }
    } else {
      number = letters = mixed = false;
    }
  }
  if (number) mixed = false;
  if ((lead || trail || joined) && (letters || mixed)) return lead || trail ? 4 : 3;
  // Reached by stripped numbers, among others: "(12)" gives 4, while "(12", with nothing stripped
  // behind, goes on and gives 5.
  if (trail) return 4;
  if (letters) {
    // Nothing was stripped if control gets here with letters set, so p[0] and the last byte are
    // the ends of the word itself.
    bool firstUpper = IsUpper(p[0]);
    bool lastUpper = IsUpper(p[length - 1]);
    if (firstUpper) return lastUpper ? 2 : 8;
    return lastUpper ? 9 : 1;
  }
  return number && !joined ? 5 : 6;
}

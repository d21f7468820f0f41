#pragma once
// CStr: the copy-on-write byte text (Windows-1252) of every module, and the case
// tables that describe and restore the capitalisation of words.
//
// Modules hand texts to each other by value and by pointer, and a block made in
// one module is released in another, so the block comes from the task allocator
// and its layout (refs, length, characters, 0 byte) is fixed.
//
// Threads. Reference counts are plain ints, not atomic. The engine and the
// dictionary copy texts on every feature read, list build and lookup, and an
// interlocked count would tax each of those copies for sharing the system does
// not do. What keeps this correct:
//  - a block is shared only among CStr objects used by one thread at a time;
//    a worker owns its texts, and a text handed to another thread is handed
//    over whole (the giving side keeps no copy and no longer touches it);
//  - a text that never changes again (a table filled once, then only read) may
//    be read by many threads at once through the const readers (Text, Length,
//    operator[], the comparisons and searches), but no such thread may copy it
//    into another CStr (that writes the count): copy its characters instead,
//    CStr(shared.Text()).
// Concurrent copies of one block from several threads are a data race.
//  - except for a frozen text (Freeze): its block is never counted, changed or
//    freed again, so any thread may copy it. Tables read once per file and
//    shared by every worker freeze their texts.

#include "platform/com.h"

#include <cstddef>
#include <cstring>
#include <utility>

// A 256-entry byte map, indexed by the character as an unsigned byte (a plain
// char indexes it correctly).
struct SByteTable {
  unsigned char map[256];
  constexpr unsigned char operator[](unsigned char ch) const { return map[ch]; }
};

extern const SByteTable UpperCaseTable;
extern const SByteTable LowerCaseTable;
// Accents removed; nothing in the foundation library consults it.
extern const SByteTable UnaccentTable;
// A letter maps to itself, anything else to 0. The blank counts as a letter.
extern const SByteTable LetterTable;

// Compare through UpperCaseTable: negative, 0 or positive. Null reads as "".
int CaseFoldCompare(const char* a, const char* b);
// The same over exactly n bytes, not stopping at a 0 byte.
int CaseFoldCompareN(const char* a, const char* b, int n);

class CStrs;

class CStr {
 public:
  // Thrown whenever a block cannot be allocated or grown.
  struct eOutOfMemory {};

  // One task-allocator block of length + 9 bytes: the header, then the
  // characters and a 0 byte. Never has length 0.
  struct SBuffer {
    int refs;  // kFrozen: never counted, changed or freed
    int length;
    char* text() { return reinterpret_cast<char*>(this + 1); }
    const char* text() const { return reinterpret_cast<const char*>(this + 1); }
  };
  static_assert(sizeof(SBuffer) == 8);
  static constexpr int kFrozen = -1;

  // Case classes.
  enum {
    CASE_EMPTY = 0,
    CASE_LOWER = 1,
    CASE_UPPER = 2,
    CASE_MIXED = 3,
    CASE_DIGIT = 5,
    CASE_OTHER = 7,
    CASE_CAPITALISED = 8,
    CASE_INVERSE = 9,
  };

  CStr() noexcept : buffer(nullptr) {}
  CStr(const CStr& other) noexcept : buffer(other.buffer) { Hold(buffer); }
  CStr(CStr&& other) noexcept : buffer(std::exchange(other.buffer, nullptr)) {}
  CStr(const char* text);  // NOLINT: texts convert freely
  explicit CStr(int value);
  explicit CStr(unsigned value);
  explicit CStr(char ch);
  ~CStr() { ReleaseBuffer(buffer); }

  CStr& operator=(const CStr& other) noexcept {
    Hold(other.buffer);
    ReleaseBuffer(buffer);
    buffer = other.buffer;
    return *this;
  }
  CStr& operator=(CStr&& other) noexcept {
    if (this != &other) {
      ReleaseBuffer(buffer);
      buffer = std::exchange(other.buffer, nullptr);
    }
    return *this;
  }
  CStr& operator=(const char* text);
  // Replaces the text by `length` bytes; `bytes` may point into the text itself.
  void Assign(const char* bytes, int length);
  void Swap(CStr& other) noexcept { std::swap(buffer, other.buffer); }
  // Makes the text frozen (see above), with a block of its own first when its
  // block is shared. The block stays allocated for the life of the process.
  void Freeze();
  // The text as a frozen block that every later call with the same characters
  // shares, so names and values that the grammar sets on every node cost no
  // allocation. Short texts only, and only while the process-wide table of
  // them has room; any other text is a plain copy.
  static CStr Common(const char* text);

  // Reading.
  int Length() const { return buffer != nullptr ? buffer->length : 0; }
  int IsEmpty() const { return buffer == nullptr ? 1 : 0; }
  const char* Text() const { return buffer != nullptr ? buffer->text() : EmptyText(); }
  // Character i for reading; index Length reads the 0 byte, and so does any
  // index outside the text.
  const char& operator[](int i) const {
    if (buffer == nullptr || static_cast<unsigned>(i) > static_cast<unsigned>(buffer->length)) return *EmptyText();
    return buffer->text()[i];
  }

  // Comparison, exact bytes in unsigned order.
  bool operator==(const CStr& other) const {
    if (buffer == other.buffer) return true;
    if (buffer == nullptr || other.buffer == nullptr || buffer->length != other.buffer->length) return false;
    return std::memcmp(buffer->text(), other.buffer->text(), static_cast<std::size_t>(buffer->length)) == 0;
  }
  bool operator==(const char* other) const {
    if (buffer == nullptr) return other == nullptr || *other == 0;
    return other != nullptr && std::strcmp(buffer->text(), other) == 0;
  }
  bool operator!=(const CStr& other) const { return !(*this == other); }
  bool operator!=(const char* other) const { return !(*this == other); }
  bool operator>(const CStr& other) const;
  int Compare(const char* other) const;
  int CompareNoCase(const char* other) const;
  // 0 when the text starts with `head`, else -1.
  int StartsWith(const char* head, int exact) const;
  // The index where `tail` starts when the text ends with it, else -1.
  int EndsWith(const CStr& tail, int exact) const;
  int EndsWith(const char* tail, int exact) const;
  int FirstDifference(const CStr& other) const;
  int IsDigits() const;
  int Count(char ch) const;

  // Searching; -1 when nothing is found or `from` is at or past the end.
  int Find(char ch, int from = 0) const;
  int Find(const char* what, int from = 0) const;
  int Find(const CStr& what, int from = 0) const;
  int ReverseFind(char ch, int from = 0) const;
  int ReverseFind(const char* what, int from = 0) const;

  // Sub-texts.
  CStr Mid(int pos, int count) const;
  CStr UpTo(int last) const { return Mid(0, last + 1); }
  CStr From(int pos) const { return Mid(pos, Length() - pos); }
  friend CStr operator+(const CStr& left, const CStr& right);
  friend CStr operator+(const CStr& left, const char* right);

  // Editing; a text that shares its block is never changed under its sharers.
  CStr& operator+=(const CStr& other);
  CStr& operator+=(const char* other);
  void Delete(int pos, int count);
  void Replace(int pos, int count, const CStr& with);
  void ReplaceFrom(int pos, const CStr& with) { Replace(pos, Length() - pos, with); }
  void RemoveChars(const char* set);
  int TranslateChars(const char* from, const char* to);
  void CollapseBlanks();

  // Case.
  int MakeUpper();
  int MakeLower();
  int MakeCapitalised();
  int MakeInverse();
  int CaseClass() const;
  int SetCaseClass(int caseClass);
  int CapitalStyle() const;
  int TokenClass(const char* brackets, const char* joiners, const char* punctuation) const;

  // Objects and arrays of texts live in the task allocator too.
  static void* operator new(std::size_t size);
  static void* operator new[](std::size_t size);
  static void operator delete(void* block) noexcept;
  static void operator delete[](void* block) noexcept;

 private:
  friend class CStrs;

  static constexpr char kEmptyText[1] = {0};
  static const char* EmptyText() noexcept { return kEmptyText; }
  static SBuffer* AllocBuffer(int length);
  static void Hold(SBuffer* block) noexcept {
    if (block != nullptr && block->refs != kFrozen) ++block->refs;
  }
  static void ReleaseBuffer(SBuffer* block) noexcept {
    if (block != nullptr && block->refs != kFrozen && --block->refs == 0) CoTaskMemFree(block);
  }
  // Gives the text an unshared block of `length` characters keeping the first
  // min(old, new); the caller writes the rest and the 0 byte.
  void Resize(int length);
  // Writable characters of an unshared block of `length` characters, 0 byte set;
  // used to build a text in place.
  char* Build(int length);
  int MapCase(const unsigned char* table);
  int MapWords(const unsigned char* startTable, const unsigned char* otherTable);

  SBuffer* buffer;
};

static_assert(sizeof(CStr) == sizeof(void*));

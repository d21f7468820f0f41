#pragma once
// CStrs: a list of texts, each with one datum (an object pointer, a 32-bit
// number or two 16-bit values), and the list texts built from it: separated
// parts, parenthesised lists such as "(a,b,(c,d))" and the pieces of a word.
// The dictionary interfaces pass it between modules, so it lives in the task
// allocator like its texts.

#include "include/Containers.h"
#include "include/Str.h"

// An object a list may own: the list calls Delete, which destroys and frees it.
class CStrData {
 public:
  virtual void Delete() = 0;

 protected:
  virtual ~CStrData() = default;
};

class CStrs {
 public:
  NV_TASK_ALLOCATED

  // Thrown by SplitList on a text that is not a parenthesised list.
  struct eInvalidKeyString {};

  // One datum, pointer-sized. Setting the number or a half zeroes the rest of
  // the slot first, so a datum set as a number never reads as a stale pointer.
  union UData {
    CStrData* data;
    LONG value;
    struct {
      short low;
      short high;
    } half;

    UData() noexcept : data(nullptr) {}
    UData(CStrData* object) noexcept : data(object) {}  // NOLINT
    static UData Value(LONG number) noexcept {
      UData d;
      d.value = number;
      return d;
    }
    static UData Halves(short low, short high) noexcept {
      UData d;
      d.half.low = low;
      d.half.high = high;
      return d;
    }
  };
  static_assert(sizeof(UData) == sizeof(void*));

  CStrs() noexcept = default;
  // A copy borrows the data: the owns flag is not copied.
  CStrs(const CStrs& other) : texts(other.texts), data(other.data), owns(0) {}
  CStrs(CStrs&& other) noexcept
      : texts(std::move(other.texts)), data(std::move(other.data)), owns(std::exchange(other.owns, 0)) {}
  ~CStrs() { Clear(); }
  CStrs& operator=(const CStrs& other);
  CStrs& operator=(CStrs&& other) noexcept;

  int Count() const { return texts.count; }
  CStr& operator[](int i) { return texts.items[i]; }
  const CStr& operator[](int i) const { return texts.items[i]; }

  CStrData* GetData(int i) const { return data.items[i].data; }
  LONG GetValue(int i) const { return data.items[i].value; }
  short GetLow(int i) const { return data.items[i].half.low; }
  short GetHigh(int i) const { return data.items[i].half.high; }

  void SetText(int i, const CStr& text) { texts.items[i] = text; }
  void SetData(int i, CStrData* object) { data.items[i].data = object; }
  void SetValue(int i, LONG value) { data.items[i] = UData::Value(value); }
  void SetLow(int i, short value) { data.items[i].half.low = value; }
  void SetHigh(int i, short value) { data.items[i].half.high = value; }

  int Add(const CStr& text, UData datum);
  int Add(const CStr& text) { return Add(text, UData()); }
  int Insert(int index, const CStr& text, LONG value);
  void RemoveAt(int i);
  // Inline for the common empty list: most tag sets and word parts hold nothing.
  void Clear() {
    if (texts.items != nullptr || data.items != nullptr) ClearItems();
  }
  // n empty texts with null data.
  void SetCount(int n);
  int Find(const CStr& text) const;

  // The parts of `text` between separators; the text is not changed.
  int Split(const char* text, char separator);
  // The items of "(a,b,(c,d))" at its top-level commas.
  int SplitList(const char* text);
  // Every text followed by `separator` (0: none).
  CStr Join(char separator) const;
  // "(" + the texts separated by "," + ")"; the empty text for an empty list.
  CStr FormatList() const;
  // The pieces of a word, the low half of each datum its start in the word.
  int SplitWord(const CStr& word, const char* brackets, const char* joiners, const char* punctuation);

  TVector<CStr> texts;
  TVector<UData> data;
  int owns = 0;

 private:
  int InsertItem(int index, const CStr& text, UData datum);
  void DeleteOwned() noexcept;
  void ClearItems();
};

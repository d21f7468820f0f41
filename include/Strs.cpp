/*
 * Keeps a list as two vectors of equal length, where one index names a text and its datum, and
 * cuts and builds list texts on top of them. Split and SplitList size a list with SetCount and
 * then assign its texts; SplitWord adds its pieces one by one. Emptying runs through ClearItems,
 * which deletes the objects while owns is set, then drops both vectors.
 */
#include "include/Strs.h"

#include <cstring>

CStrs& CStrs::operator=(const CStrs& other) {
  if (this == &other) return *this;
  // Both copies come before Clear, so one that throws leaves this list as it was.
  TVector<CStr> newTexts(other.texts);
  TVector<UData> newData(other.data);
  Clear();
  texts = std::move(newTexts);
  data = std::move(newData);
  return *this;
}

CStrs& CStrs::operator=(CStrs&& other) noexcept {
  if (this == &other) return *this;
  Clear();
  texts = std::move(other.texts);
  data = std::move(other.data);
  // The source's flag becomes 0, so it no longer deletes the objects that moved here.
  owns = std::exchange(other.owns, 0);
  return *this;
}

int CStrs::InsertItem(int index, const CStr& text, UData datum) {
  texts.Insert(index, text);
  try {
    data.Insert(index, datum);
  } catch (...) {
    // Without this a failed data insert would leave the vectors unequal, and later indexes would
    // pair texts with the wrong data.
    texts.Remove(index, 1);
    throw;
  }
  return index;
}

int CStrs::Add(const CStr& text, UData datum) { return InsertItem(texts.count, text, datum); }

int CStrs::Insert(int index, const CStr& text, LONG value) { return InsertItem(index, text, UData::Value(value)); }

void CStrs::RemoveAt(int i) {
  // With owns set, a non-null slot is taken for an object pointer, so an owning list must hold no
  // plain numbers.
  if (owns != 0 && data.items[i].data != nullptr) data.items[i].data->Delete();
  texts.Remove(i, 1);
  data.Remove(i, 1);
}

void CStrs::DeleteOwned() noexcept {
  if (owns == 0) return;
  for (int i = 0; i < data.count; ++i)
    if (data.items[i].data != nullptr) data.items[i].data->Delete();
}

void CStrs::ClearItems() {
  DeleteOwned();
  texts = TVector<CStr>();
  data = TVector<UData>();
}

void CStrs::SetCount(int n) {
  Clear();
  if (n <= 0) return;
  // Both arrays exist before either is stored, so a failed allocation leaves an empty list, not
  // texts without data.
  CStr* newTexts = TVector<CStr>::AllocItems(n);
  UData* newData;
  try {
    newData = TVector<UData>::AllocItems(n);
  } catch (...) {
    TVector<CStr>::FreeItems(newTexts, n);
    throw;
  }
  texts.items = newTexts;
  texts.count = n;
  data.items = newData;
  data.count = n;
}

int CStrs::Find(const CStr& text) const { return texts.Find(text, 0); }

int CStrs::Split(const char* text, char separator) {
  if (text == nullptr || *text == 0) {
    Clear();
    return 0;
  }
  std::size_t length = std::strlen(text);
  int items = 0;
  for (std::size_t i = 0; i < length; ++i) items += text[i] == separator;
  // A closing separator opens no further part: "a,b," and "a,b" both give 2, while "a,,b" gives 3
  // with an empty middle.
  if (text[length - 1] != separator) ++items;
  // SetCount clears the list before the parts are read, so `text` must not lie in it.
  SetCount(items);
  const char* part = text;
  for (int k = 0; k < items; ++k) {
    const char* end = static_cast<const char*>(std::memchr(part, separator, static_cast<std::size_t>(text + length - part)));
    if (end == nullptr) end = text + length;
    texts.items[k].Assign(part, static_cast<int>(end - part));
    part = end + 1;
  }
  return items;
}

int CStrs::SplitList(const char* text) {
  if (text == nullptr || *text == 0) {
    Clear();
    return 0;
  }
  std::size_t length = std::strlen(text);
  if (length < 2 || text[0] != '(' || text[length - 1] != ')') throw eInvalidKeyString();
  const char* inner = text + 1;
  const char* end = text + length - 1;
  // Items end at commas outside parentheses, and at line feeds anywhere.
  auto boundary = [](char c, int depth) { return c == '\n' || (c == ',' && depth == 0); };
  // For "(a,b,(c,d))" the two commas at depth 0 make 3 items, the last "(c,d)"; "()" makes one
  // empty item.
  int items = 1;
  int depth = 0;
  for (const char* p = inner; p < end; ++p) {
    if (*p == '(')
      ++depth;
    else if (*p == ')')
      --depth;
    else if (boundary(*p, depth))
      ++items;
  }
  // Parsed apart from this list, so a throw leaves it unchanged.
  CStrs parsed;
  parsed.SetCount(items);
  const char* start = inner;
  int k = 0;
  depth = 0;
  for (const char* p = inner; p < end; ++p) {
    if (*p == '(') {
      ++depth;
    } else if (*p == ')') {
      --depth;
    } else if (boundary(*p, depth)) {
      parsed.texts.items[k++].Assign(start, static_cast<int>(p - start));
      start = p + 1;
    }
  }
  parsed.texts.items[k].Assign(start, static_cast<int>(end - start));
  Clear();
  texts = std::move(parsed.texts);
  data = std::move(parsed.data);
  return items;
}

CStr CStrs::Join(char separator) const {
  CStr joined;
  int total = 0;
  // The last text gets a separator too: "a" and "b" with ',' take 4 characters, "a,b,".
  for (int i = 0; i < texts.count; ++i) total += texts.items[i].Length() + (separator != 0 ? 1 : 0);
  if (total == 0) return joined;
  char* p = joined.Build(total);
  for (int i = 0; i < texts.count; ++i) {
    int n = texts.items[i].Length();
    std::memcpy(p, texts.items[i].Text(), static_cast<std::size_t>(n));
    p += n;
    if (separator != 0) *p++ = separator;
  }
  return joined;
}

CStr CStrs::FormatList() const {
  CStr list;
  if (texts.count == 0) return list;
  int total = 2 + texts.count - 1;
  for (int i = 0; i < texts.count; ++i) total += texts.items[i].Length();
  char* p = list.Build(total);
  *p++ = '(';
  for (int i = 0; i < texts.count; ++i) {
    if (i > 0) *p++ = ',';
    int n = texts.items[i].Length();
    std::memcpy(p, texts.items[i].Text(), static_cast<std::size_t>(n));
    p += n;
  }
  *p = ')';
  return list;
}

int CStrs::SplitWord(const CStr& word, const char* brackets, const char* joiners, const char* punctuation) {
  Clear();
  int length = word.Length();
  if (length == 0) return 0;
  // Start positions are 16-bit: a longer word stays one piece rather than
  // carry positions that wrap.
  if (length > 0x7FFF) return Add(word, UData::Halves(0, 0)) + 1;
  // strchr also finds the 0 that ends a set, so a 0 character is ruled out first.
  auto inSet = [](const char* set, char c) { return c != 0 && set != nullptr && std::strchr(set, c) != nullptr; };
  auto stripped = [&](char c) { return inSet(brackets, c) || inSet(punctuation, c); };
  auto piece = [&](int start, int count) { Add(word.Mid(start, count), UData::Halves(static_cast<short>(start), 0)); };
  const char* p = word.Text();
  // Only one end is cut, the front first: with brackets "()", "(a)" gives "(" at 0 and "a)" at 1.
  if (stripped(p[0])) {
    piece(0, 1);
    if (length > 1) piece(1, length - 1);
  } else if (stripped(p[length - 1])) {
    if (length > 1) piece(0, length - 1);
    piece(length - 1, 1);
  } else {
    // "a-b" with joiner '-' gives "a" at 0, "-" at 1 and "b" at 2; the i > cut test keeps adjacent
    // joiners from adding empty pieces.
    int cut = 0;
    for (int i = 0; i < length; ++i) {
      if (!inSet(joiners, p[i])) continue;
      if (i > cut) piece(cut, i - cut);
      piece(i, 1);
      cut = i + 1;
    }
    if (cut < length) piece(cut, length - cut);
  }
  return texts.count;
}

/*
 * Moves a page from an input pipe to an output pipe while keeping the bytes it has read. Reading
 * takes pushed-back characters before the input buffer and appends them to captured; the unget
 * calls undo both steps. Captured bytes leave through EmitCaptured and PutBytes, which fills the
 * divert string while one is set and otherwise the output buffer that Flush sends on. CopyUntil
 * and ReadUntil build on this to pass on or collect text up to one of at most three terminators.
 */
#include "server/Scan.h"

#include <cstring>
#include <new>

CScan::CScan(WORD source, WORD target, CPipe* in, CPipe* out)
    : inputPipe(in), outputPipe(out), sourceLanguage(source), targetLanguage(target) {
  try {
    // The string's size is the stack's capacity and pushCount its depth; UngetChar grows it by
    // doubling, so it must not start at zero.
    pushback.resize(256);
    captured.reserve(1024);
  } catch (const std::bad_alloc&) {
    throw eOutOfMemory();
  }
}

CScan::~CScan() {
  divert = nullptr;
  Flush();
  if (outputPipe != nullptr) outputPipe->Write(nullptr, 0, 0);
}

int CScan::Refill() {
  // What is translated so far reaches the client before the scanner waits.
  Flush();
  std::uint32_t n = sizeof input;
  // A failed read and an empty one both end the input for good, though GetChar still serves
  // pushed-back characters afterwards.
  if (inputPipe == nullptr || !inputPipe->Read(input, &n, 1) || n == 0) {
    endOfInput = 1;
    return 0;
  }
  fill = n;
  readPos = 0;
  return 1;
}

void CScan::UngetChar(char ch) {
  if (pushCount == pushback.size()) {
    try {
      pushback.resize(pushback.size() * 2);
    } catch (const std::bad_alloc&) {
      throw eOutOfMemory();
    }
  }
  pushback[pushCount++] = ch;
  // Undoes the append GetChar made. Text pushed back after its captured bytes were written or
  // erased may find nothing here to remove.
  if (!captured.empty()) captured.pop_back();
}

// Pushes from the end, since the stack returns the last character first: "ab" goes on as b, a and
// reads as a, b.
void CScan::UngetText(const char* text, std::size_t length) {
  while (length != 0) UngetChar(text[--length]);
}
void CScan::UngetText(const char* text) { UngetText(text, std::strlen(text)); }
void CScan::UngetText(const CStr& text) { UngetText(text.Text(), static_cast<std::size_t>(text.Length())); }

int CScan::Flush() {
  if (outFill == 0) return 1;
  int result = outputPipe != nullptr ? outputPipe->Write(output, outFill, 0) : 0;
  // Emptied whatever the write returned, because PutChar stores before it checks for room.
  outFill = 0;
  return result;
}

int CScan::PutBytes(const char* bytes, std::size_t length) {
  if (divert != nullptr) {
    divert->append(bytes, length);
    return 1;
  }
  int result = 1;
  while (length != 0) {
    std::size_t n = sizeof output - outFill;
    if (n > length) n = length;
    std::memcpy(output + outFill, bytes, n);
    outFill += static_cast<std::uint32_t>(n);
    bytes += n;
    length -= n;
    if (outFill == sizeof output) result = Flush();
  }
  return result;
}

int CScan::PutText(const char* text) { return PutBytes(text, std::strlen(text)); }

void CScan::EmitCaptured(std::size_t from) {
  if (from >= captured.size()) return;
  PutBytes(captured.data() + from, captured.size() - from);
  captured.resize(from);
}

void CScan::PushTag(const CStr& text, int id) {
  openTags.Add(text, CStrs::UData::Value(id));
  // OpenSnapshot reuses its snapshot while this number stands still, so a change to openTags must
  // come with a new one.
  ++openVersion;
}

void CScan::PopTag(const CStr& name) {
  // Searches from the innermost tag: with b, i, b open, closing b removes the last. Tags opened
  // inside the removed one stay open, and a name not found changes nothing.
  for (int i = openTags.Count() - 1; i >= 0; --i) {
    if (TagNameEquals(openTags[i], name)) {
      openTags.RemoveAt(i);
      ++openVersion;
      return;
    }
  }
}

namespace {

inline char Fold(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 32) : ch; }

// Whether `text` (of `length` characters) ends with `tail`, without regard to case.
inline bool EndsWithFolded(const char* text, std::size_t length, const char* tail, std::size_t tailLength) {
  // An absent terminator is an empty string here and must not match.
  if (tailLength == 0 || tailLength > length) return false;
  const char* at = text + length - tailLength;
  for (std::size_t i = 0; i < tailLength; ++i)
    if (Fold(at[i]) != Fold(tail[i])) return false;
  return true;
}

}  // namespace

// Returns the position, 1 to 3, of the terminator met, or 0 at the end of input; if several end on
// the same character, the earliest argument wins.
int CScan::CopyUntil(int copyTerminator, const char* t1, const char* t2, const char* t3) {
  const char* terms[3] = {t1 != nullptr ? t1 : "", t2 != nullptr ? t2 : "", t3 != nullptr ? t3 : ""};
  std::size_t lengths[3];
  std::size_t longest = 0;
  bool lastChar[256] = {};
  // A character that ends no terminator is copied as it comes: runs of them
  // are taken from the input buffer at once.
  bool other[256];
  std::memset(other, 1, sizeof other);
  for (int i = 0; i < 3; ++i) {
    lengths[i] = std::strlen(terms[i]);
    if (lengths[i] > longest) longest = lengths[i];
    if (lengths[i] != 0) {
      unsigned char c = static_cast<unsigned char>(terms[i][lengths[i] - 1]);
      unsigned char lower = static_cast<unsigned char>(Fold(static_cast<char>(c)));
      unsigned char upper = c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c;
      lastChar[lower] = lastChar[upper] = true;
      other[lower] = other[upper] = false;
    }
  }
  // Everything read is captured; what can no longer be part of a terminator is
  // written as it goes.
  std::size_t start = captured.size();
  // The last longest bytes stay captured so that a terminator arriving in pieces is still whole
  // when compared. With a longest terminator of 9, 4105 held bytes write 4096 and keep 9.
  const std::size_t window = 4096 + longest;
  char ch;
  for (;;) {
    std::size_t held = captured.size() - start;
    if (held < window && TakeRun(other, window - held) != 0 && captured.size() - start >= window) {
      PutBytes(captured.data() + start, captured.size() - start - longest);
      captured.erase(start, captured.size() - start - longest);
    }
    if (!GetChar(ch)) break;
    if (lastChar[static_cast<unsigned char>(ch)]) {
      const char* text = captured.data() + start;
      std::size_t length = captured.size() - start;
      for (int i = 0; i < 3; ++i) {
        if (!EndsWithFolded(text, length, terms[i], lengths[i])) continue;
        if (!copyTerminator) {
          // Hand the terminator back as it was written in the page.
          std::string back = captured.substr(captured.size() - lengths[i]);
          UngetText(back.data(), back.size());
        }
        EmitCaptured(start);
        return i + 1;
      }
    }
    if (captured.size() - start >= window) {
      std::size_t keep = longest;
      PutBytes(captured.data() + start, captured.size() - start - keep);
      captured.erase(start, captured.size() - start - keep);
    }
  }
  // Nothing of the page is dropped when it ends before the terminator.
  EmitCaptured(start);
  return 0;
}

// Collects instead of writing; the characters also remain in captured. At the end of input it
// returns 0 with all that was read in text.
int CScan::ReadUntil(CStr& text, int keepTerminator, const char* t1, const char* t2, const char* t3) {
  const char* terms[3] = {t1 != nullptr ? t1 : "", t2 != nullptr ? t2 : "", t3 != nullptr ? t3 : ""};
  std::size_t lengths[3];
  for (int i = 0; i < 3; ++i) lengths[i] = std::strlen(terms[i]);
  std::string read;
  int result = 0;
  char ch;
  try {
    while (result == 0 && GetChar(ch)) {
      read.push_back(ch);
      for (int i = 0; i < 3; ++i) {
        if (EndsWithFolded(read.data(), read.size(), terms[i], lengths[i])) {
          result = i + 1;
          break;
        }
      }
    }
  } catch (const std::bad_alloc&) {
    throw eOutOfMemory();
  }
  if (result != 0 && !keepTerminator) {
    std::size_t n = lengths[result - 1];
    // Pushed back before the resize, while the bytes are still in read: "a-->" with "-->" yields
    // "a", and the next read gives '-'.
    UngetText(read.data() + read.size() - n, n);
    read.resize(read.size() - n);
  }
  text.Assign(read.data(), static_cast<int>(read.size()));
  return result;
}

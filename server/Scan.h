#pragma once
// CScan: reads a page character by character from the input pipe, with
// pushback for look-ahead, and writes through a small buffer into the output
// pipe; keeps the inline tags open in the input and in the output.

#include "engine/ScanWord.h"
#include "include/Strs.h"
#include "server/Pipe.h"

#include <cstdint>
#include <string>

class CScan : public CWordScanner {
 public:
  struct eOutOfMemory {};

  CScan(WORD source, WORD target, CPipe* input, CPipe* output);
  ~CScan() override;
  CScan(const CScan&) = delete;
  CScan& operator=(const CScan&) = delete;

  int GetChar(char& ch) {
    if (pushCount != 0) {
      ch = pushback[--pushCount];
    } else {
      if (endOfInput) return 0;
      if (readPos == fill && !Refill()) return 0;
      ch = input[readPos++];
      ++inputCount;
    }
    captured.push_back(ch);
    return 1;
  }
  // Takes, straight from the input buffer, the characters that `take` marks
  // (indexed by byte), at most `most` of them, as GetChar would one by one;
  // stops at the first other character or the end of the buffer. Pushed-back
  // characters stop it too: they are read first.
  std::size_t TakeRun(const bool* take, std::size_t most) {
    if (pushCount != 0) return 0;
    std::uint32_t at = readPos;
    std::uint32_t end = fill - readPos > most ? readPos + static_cast<std::uint32_t>(most) : fill;
    while (at < end && take[static_cast<unsigned char>(input[at])]) ++at;
    std::size_t n = at - readPos;
    captured.append(input + readPos, n);
    readPos = at;
    inputCount += static_cast<std::uint32_t>(n);
    return n;
  }
  // The next character left to be read: as GetChar followed by UngetChar.
  int PeekChar(char& ch) {
    if (pushCount != 0) {
      ch = pushback[pushCount - 1];
      return 1;
    }
    if (readPos < fill) {
      ch = input[readPos];
      return 1;
    }
    if (!GetChar(ch)) return 0;
    UngetChar(ch);
    return 1;
  }
  // Whether the next character is in the input buffer, not pushed back.
  bool NextInBuffer() const { return pushCount == 0 && readPos < fill; }
  void UngetChar(char ch);
  void UngetText(const char* text);
  void UngetText(const CStr& text);
  void UngetText(const char* text, std::size_t length);

  int PutChar(char ch) {
    if (divert != nullptr) {
      divert->push_back(ch);
      return 1;
    }
    output[outFill++] = ch;
    return outFill == sizeof output ? Flush() : 1;
  }
  int Flush();
  int PutText(const char* text);
  int PutText(const CStr& text) { return PutBytes(text.Text(), static_cast<std::size_t>(text.Length())); }
  int PutBytes(const char* bytes, std::size_t length);

  int NextTagId() { return tagCounter++; }
  int BytesRead() const { return static_cast<int>(inputCount); }
  void PushTag(const CStr& text, int id);
  void PopTag(const CStr& name);

  int CopyUntil(int copyTerminator, const char* t1, const char* t2, const char* t3);
  int ReadUntil(CStr& text, int keepTerminator, const char* t1, const char* t2, const char* t3);

 protected:
  int Refill();
  // Writes the captured input from `from` to its end and forgets it.
  void EmitCaptured(std::size_t from = 0);

  CPipe* inputPipe;
  CPipe* outputPipe;
  std::string pushback;
  std::size_t pushCount = 0;
  char input[CPipe::kBlockData];
  std::uint32_t fill = 0;
  std::uint32_t readPos = 0;
  char output[512];
  std::uint32_t outFill = 0;
  int endOfInput = 0;
  int tagCounter = 0;
  std::uint32_t inputCount = 0;
  WORD sourceLanguage;
  WORD targetLanguage;
  CStrs openTags;
  CStrs writtenTags;
  // Bumped whenever openTags changes.
  unsigned openVersion = 0;

  // Every character read and not yet written or handed out with a word, in the
  // page's own bytes; a pushback takes its character off the end again. It is
  // what lets markup, blanks and unchanged words come out as they came in.
  std::string captured;
  // While set, output goes here instead of the pipe (held back until known).
  std::string* divert = nullptr;
};

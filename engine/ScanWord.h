#pragma once
// What the engine sees of the page scanner: it reads words with their inline-tag
// runs and writes translated words back. The engine's word (CWord) derives from
// CScanWord, so the scanner fills and reads the same fields the engine carries.

#include "engine/TextAttr.h"
#include "include/Str.h"
#include "platform/types.h"

struct CScanWord {
  CStr text;
  BYTE caseClass = 0;
  // A blank stood before the word.
  int spaceBefore = 0;
  // The inline tags open at the blank before the word.
  CTextAttr attributes;
  // innerAttributes holds the runs over the word's own characters.
  int hasInner = 0;
  CTextAttr innerAttributes;
};

class CWordScanner {
 public:
  // Word endings of ReadWord.
  enum : BYTE { kBlank = 1, kBreak = 2, kEnd = 255 };

  virtual int TagNameEquals(const CStr& tagText, const CStr& name) = 0;
  virtual ~CWordScanner() = default;
  // Reads the next word; nextAttributes receives the inline tags open at the
  // blank that ended it (kBlank), else it is left empty.
  virtual BYTE ReadWord(CScanWord& word, CTextAttr& nextAttributes) = 0;
  virtual int WriteWord(const CScanWord& word) = 0;
  virtual int EndSentence() = 0;
};

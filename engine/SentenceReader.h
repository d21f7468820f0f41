#pragma once
// The sentence reader: words from the scanner, looked up in the dictionary, the
// unknown ones handed to the language module, up to the sentence's end; then
// names and capitals chosen, words grouped and the known words counted. The
// parser object keeps one from sentence to sentence, because a blank and open
// tags read after one sentence's last word belong to the next sentence's first.

#include "engine/ParseShared.h"
#include "engine/TextAttr.h"
#include "engine/WordGrouper.h"

class CParse;
class CSentence;
class CWord;
class CWordScanner;

class CSentenceReader {
 public:
  // What one read works with. `dictionary` may be null (nothing is looked up),
  // `scanner` too (nothing is read); `unknownLog` is the parser whose list takes
  // the words the module does not know.
  struct SInputs {
    CWordScanner* scanner;
    IDic* dictionary;
    WORD language;
    const SParserTables& tables;
    CParse& unknownLog;
  };

  // Reads the next sentence into the cleared `s`: 1, or 0 at the end of input.
  int Read(CSentence& s, const SInputs& inputs);

  // A new page or scanner: nothing read before carries over.
  void Restart() {
    blankFlag = 0;
    currentAttributes.Clear();
  }
  // A new scanner keeps the open tags but not the blank.
  void ForgetBlank() { blankFlag = 0; }

  // What the next sentence's first word is given: a blank before it, and the
  // tags open over it.
  int PendingBlank() const { return blankFlag; }
  const CTextAttr& PendingAttributes() const { return currentAttributes; }

  // The word closes a sentence: it has no reading, or a reading with an end
  // mark's frame.
  static int IsEndMark(const CWord& word);

 private:
  // Splits, supplies or keeps word w after a failed lookup; returns the word the
  // analysis goes on with (-1: none).
  int AnalyseUnknown(CSentence& s, int w, IFrameSets*& found, IFrameSets* previous);
  void ReadCapitalsAsNames(CSentence& s);
  static void ChooseNamesAsWritten(CSentence& s);
  static void CountKnownWords(CSentence& s);

  // The call's inputs, set for the length of Read.
  const SInputs* in = nullptr;
  int blankFlag = 0;
  CTextAttr currentAttributes;
  CWordGrouper::SPhraseBuffers phraseBuffers;
};

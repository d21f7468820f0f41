#pragma once
// What a caller outside the engine reads of a sentence the engine holds (its
// words, the parse stack, the figures the reader keeps): a read-only window, so
// that tests and benchmarks check results without reaching into the parser.

#include "engine/Parse.h"

class CSentenceView {
 public:
  explicit CSentenceView(const CSentence& sentence) : s(&sentence) {}

  const TList<CWord>& Words() const { return s->words; }
  const TList<CWord>& Separators() const { return s->separators; }
  const TList<SStackNode>& Nodes() const { return s->nodes; }
  // The root stack node; -1 = no parse.
  int Root() const { return s->root; }
  // The word that closed the sentence; -1 = none.
  int EndWord() const { return s->endWord; }
  float KnownRatio() const { return s->knownRatio; }
  // Position of the last word counted into KnownRatio.
  int LastCounted() const { return s->lastCounted; }
  BYTE FirstCaseClass() const { return s->firstCaseClass; }

 private:
  const CSentence* s;
};

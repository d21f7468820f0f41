#pragma once
// A sentence as the engine holds it from reading to generation (CSentence): its
// words (CWord), the separators of a group, and the parse stack that the GLR
// parser builds over the words and transfer turns into the target's tree.

#include "engine/ParseShared.h"
#include "engine/ScanWord.h"
#include "include/Containers.h"
#include "include/Str.h"
#include "platform/types.h"

class CSentence;

// A word of a sentence. The scanner fills and reads the fields of CScanWord (text,
// case class, space-before flag, attributes, has-inner flag, inner attributes).
class CWord : public CScanWord {
 public:
  enum : BYTE {
    kPlain = 0,
    kLinked = 1,    // words joined by "-" or "/", held in the sub-sentence
    kSentence = 2,  // a quoted or bracketed group, held in the sub-sentence
  };

  CWord();
  ~CWord();
  CWord(const CWord&) = delete;
  CWord& operator=(const CWord&) = delete;

  // Back to an empty plain word; releases the result and the sub-sentence. The
  // case class and the category stay.
  void Reset();
  // Copies `from` into this freshly reset word, sharing its result and
  // sub-sentence (a reference added to each). Case class, category and position
  // are not copied.
  void Assign(const CWord& from);

  BYTE kind = kPlain;
  IFrameSets* result = nullptr;   // dictionary result; one reference held
  CStr category;                  // target words: the chosen frame's name
  int wordFlag = 1;
  int createdNew = 0;             // the result was made for an unknown word
  int position = -1;              // 1-based place in the sentence
  CSentence* subSentence = nullptr;  // one reference held
  // The text the inner runs were read over, when the word holds another (a
  // translation); empty when they lie over its own text.
  CStr runText;
  // The translation of a two-word compound puts the English head first and
  // its modifier after it ("background color", "cor de fundo"), so markup
  // over either word follows it there.
  BYTE headFirst = 0;
};

// A sentence: its words, the separators of a group, and the parse stack.
class CSentence {
 public:
  CSentence(int wordGrowth, int separatorGrowth);
  ~CSentence();
  CSentence(const CSentence&) = delete;
  CSentence& operator=(const CSentence&) = delete;

  // Not interlocked: a sentence lives on one worker thread.
  LONG AddRef() { return ++refCount; }
  // Deletes a sentence made with new at 0. Never called on a sentence held by
  // value (the parser's own), which keeps its first reference.
  LONG Release();

  // No word has a small letter: a heading written in capitals, where capitals
  // say nothing about a word.
  bool IsAllCapitals() const;

  // A word appended at the tail (a reset node of the list); returns its index.
  int AddWord();
  // Resets the word and returns its node to the list's free nodes.
  void RemoveWord(int word);
  // Resets every word and stack node and returns them to the free nodes; root
  // and end word -1. The separators are not touched.
  void ClearWords();

  LONG refCount = 1;
  TList<CWord> words;
  TList<CWord> separators;
  int lastCounted = -1;       // position of the last counted word
  float knownRatio = 0.0f;    // known / counted words
  TList<SStackNode> nodes;
  int root = -1;              // root stack node; -1 = no parse
  int endWord = -1;           // the word that closed the sentence; -1 = none
  BYTE firstCaseClass = 0;
};

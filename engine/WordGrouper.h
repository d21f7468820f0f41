#pragma once
// Word grouping after reading: dictionary phrases and runs of tagged words become
// one word, chains joined by "-" or "/" a linked word, and words between quote
// marks or brackets a quoted word; the last two keep their parts in a
// sub-sentence. The reader makes one per sentence over the parser's dictionary,
// language and module.

#include "engine/ParseShared.h"
#include "include/Str.h"

class CParse;
class CSentence;
class CWord;

class CWordGrouper {
 public:
  // `dictionary` may be null (nothing is looked up or made); `unknownLog` is the
  // parser whose list takes the joined tagged words.
  CWordGrouper(IDic* dictionary, WORD language, const SParserTables& tables, CParse& unknownLog)
      : dictionary(dictionary), language(language), tables(&tables), unknownLog(&unknownLog) {}

  // Dictionary phrases, then runs of tagged words, each joined into one word.
  void JoinMultiWordExpressions(CStr joiner, CSentence& s);
  void LinkWords(CSentence& s);
  void GroupQuotedWords(CSentence& s);

 private:
  int JoinPhrases(CSentence& s);
  IFrameSets* LookupPhrase(CSentence& s, int firstWord, int wordCount);
  void JoinTagged(const CStr& joiner, CSentence& s);
  // Moves word `from` of s into `to`'s words or separators; returns the new index.
  static int MoveWord(CSentence& s, int from, TList<CWord>& to);

  IDic* dictionary;
  WORD language;
  const SParserTables* tables;
  CParse* unknownLog;
};

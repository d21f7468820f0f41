#pragma once
// Word grouping after reading: dictionary phrases and runs of tagged words become
// one word, chains joined by "-" or "/" a linked word, and words between quote
// marks or brackets a quoted word; the last two keep their parts in a
// sub-sentence. The reader makes one per sentence over the parser's dictionary,
// language and module.

#include <cstddef>
#include <string>
#include <vector>

#include "engine/ParseShared.h"
#include "include/Str.h"

class CParse;
class CSentence;
class CWord;

class CWordGrouper {
 public:
  // What phrase lookups build, kept by whoever makes a grouper sentence after
  // sentence so that the buffers stop growing anew. Word i of a phrase offers
  // choices[starts[i]] up to choices[starts[i + 1]].
  struct SPhraseBuffers {
    std::vector<CStr> choices;
    std::vector<std::size_t> starts;
    std::vector<std::string> spellings;
  };

  // `dictionary` may be null (nothing is looked up or made); `unknownLog` is the
  // parser whose list takes the joined tagged words; `reused` the buffers to
  // use, null for buffers of the grouper's own.
  CWordGrouper(IDic* dictionary, WORD language, const SParserTables& tables, CParse& unknownLog,
               SPhraseBuffers* reused = nullptr)
      : dictionary(dictionary),
        language(language),
        tables(&tables),
        unknownLog(&unknownLog),
        buffers(reused != nullptr ? *reused : ownBuffers) {}
  CWordGrouper(const CWordGrouper&) = delete;
  CWordGrouper& operator=(const CWordGrouper&) = delete;

  // Dictionary phrases, then runs of tagged words, each joined into one word.
  void JoinMultiWordExpressions(CStr joiner, CSentence& s);
  void LinkWords(CSentence& s);
  void GroupQuotedWords(CSentence& s);

 private:
  // A phrase has at most this many words: the dictionary marks a word with one
  // flag bit per phrase length.
  static constexpr int kMaxPhraseWords = 33;

  int JoinPhrases(CSentence& s);
  // The spellings of `wordCount` words from `firstWord` on, for LookupPhrase.
  void CollectSpellings(CSentence& s, int firstWord, int wordCount);
  // The dictionary's phrases over the first `wordCount` collected words.
  IFrameSets* LookupPhrase(int wordCount);
  void JoinTagged(const CStr& joiner, CSentence& s);
  // Moves word `from` of s into `to`'s words or separators; returns the new index.
  static int MoveWord(CSentence& s, int from, TList<CWord>& to);

  IDic* dictionary;
  WORD language;
  const SParserTables* tables;
  CParse* unknownLog;
  SPhraseBuffers ownBuffers;
  SPhraseBuffers& buffers;
};

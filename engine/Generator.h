#pragma once
// The generator: a target sentence's leaves in order, re-inflected through the
// target dictionary and the target module, joined, recased and written back
// through the scanner with their markup. The target's parser keeps one from
// sentence to sentence, so its storage is reused.

#include <cstdint>
#include <vector>

#include "engine/ParseShared.h"

class CSentence;
class CWord;
class CWordScanner;

class CGenerator {
 public:
  // Writes `sentence` (and the groups its words hold) through `scanner`, with the
  // inflection and joining functions of the target module's `tables`.
  void Write(CSentence& sentence, const SParserTables& tables, CWordScanner& scanner);

 private:
  void WriteSentence(char kind, CSentence& s, CWord* groupWord);
  // A sentence without analysis, written as it was read.
  void WriteCopied(char kind, CSentence& s, CWord* groupWord);
  void WriteOpening(char kind, CSentence& s, CWord* groupWord);
  void CollectLeaves(CSentence& s, int node, TVector<long>& out);
  void Reinflect(CWord& word, SVertex& leaf);
  static bool SkipsEmpty(const CWord& empty, CSentence& s, const TVector<long>& leaves, int at);
  int WriteWord(CWord& word);

  // The call's inputs, set for the length of Write.
  const SParserTables* tables = nullptr;
  CWordScanner* scanner = nullptr;
  // Scanner records already written for this sentence: a record belongs to one
  // word, so a second word carrying it is written from its own text.
  std::vector<std::uint64_t> writtenRecords;
  int collectDepth = 0;
};

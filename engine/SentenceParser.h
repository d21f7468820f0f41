#pragma once
// The GLR driver of the parser object: a sentence's words handed to the
// generalised LR parser and the tree it leaves put in the sentence for transfer,
// then the same for every group the sentence holds. The parser object keeps one
// from sentence to sentence, so the parser's working storage is reused.

#include <vector>

#include "engine/GlrParser.h"

class CParse;
class CSentence;
class CWord;

class CSentenceParser {
 public:
  // `tables` are the source module's and `callbacks` the parser object the rule
  // actions call back through; both outlive this object. The tables are read
  // through the reference, so a module loaded later is seen by the same driver.
  CSentenceParser(const SParserTables& tables, CParse& callbacks);

  // Parses `s` and its groups; a sentence the reader found too little of is left
  // unparsed. Each sentence is the callbacks' current one while it is parsed.
  void Parse(CSentence& s, short beamWidth);

  // What the GLR parser reads of `word`, the sentence's word `index` (-1: none).
  static SGlrWord ViewOf(const CWord& word, int index);

 private:
  const SParserTables* tables;
  CParse* callbacks;
  CGlrParser glr;
  std::vector<SGlrWord> words;
};

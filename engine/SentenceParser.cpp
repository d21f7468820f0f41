// The GLR driver: a sentence's words handed to the generalised LR parser, and
// the tree it leaves put in the sentence for transfer.

#include "engine/SentenceParser.h"

#include <vector>

#include "dictionary/Dic.h"
#include "engine/Parse.h"
#include "engine/Sentence.h"
#include "engine/SentenceReader.h"

namespace {

constexpr float kSkipRatio = 0.1f;
constexpr BYTE kNoWordCase = 255;

}  // namespace

SGlrWord CSentenceParser::ViewOf(const CWord& word, int index) {
  SGlrWord view;
  view.result = word.result;
  view.attrs = &word.attributes;
  view.spaceBefore = word.spaceBefore;
  view.kind = word.kind;
  view.position = word.position;
  view.index = index;
  return view;
}

CSentenceParser::CSentenceParser(const SParserTables& tables, CParse& callbacks)
    : tables(&tables), callbacks(&callbacks), glr(tables, &callbacks) {}

void CSentenceParser::Parse(CSentence& sentence, short beamWidth) {
  CSentence* s = &sentence;
  // One known word among 11 counted (0.09) is skipped, one among 10 is parsed. A skipped sentence
  // keeps its nodes and root as they were, but its groups are still tried below.
  const bool skip = tables->actions == nullptr || s->knownRatio < kSkipRatio ||
                    (s->words.Count() == 1 && s->words[s->words.head].result == nullptr);
  if (!skip) {
    callbacks->SetCurrentSentence(s);
    if (s->nodes.Count() > 0) {
      for (int n = s->nodes.head; n >= 0; n = s->nodes.nodes[n].next) s->nodes[n] = SStackNode();
      s->nodes.Clear();
    }
    int appended = -1;
    // A word without a result passes as an end mark, so the empty word added here closes the
    // sentence for the parser. It has to be in the list before the views are built from it.
    if (s->words.tail < 0 || !CSentenceReader::IsEndMark(s->words[s->words.tail])) appended = s->AddWord();

    std::vector<SGlrWord>& views = words;
    views.clear();
    for (int w = s->words.head; w >= 0; w = s->words.nodes[w].next) views.push_back(ViewOf(s->words[w], w));

    glr.beamWidth = beamWidth;
    s->root = glr.Parse(s->nodes, views.data(), static_cast<int>(views.size()), s->lastCounted);

    // The added word was never given a result or sub-sentence, so it holds no reference to
    // release.
    if (appended >= 0) s->words.Remove(appended);  // unlinked, not reset
  }
  s->firstCaseClass = s->words.head >= 0 ? s->words[s->words.head].caseClass : kNoWordCase;

  // The recursion refills the same view vector and can change the callbacks' current sentence, so
  // this sentence must be finished with both by now.
  for (int w = s->words.head; w >= 0; w = s->words.nodes[w].next)
    if (s->words[w].subSentence != nullptr) Parse(*s->words[w].subSentence, beamWidth);
}

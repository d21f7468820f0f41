// The parser object's side of the generalised LR parser: the tables it reads, the
// sentence it parses (CSentenceParser) and the tree it leaves for transfer.

#include <vector>

#include "dictionary/Dic.h"
#include "engine/Glr.h"
#include "engine/Parse.h"
#include "engine/SentenceParser.h"

namespace {

// The comparison is strict, so a sentence whose knownRatio is exactly this value is still parsed.
constexpr float kSkipRatio = 0.1f;
constexpr BYTE kNoWordCase = 255;

// The view borrows the word's attributes by address, so it must not outlive the word it was made
// from.
SGlrWord ViewOf(const CWord& word, int index) {
  SGlrWord view;
  view.result = word.result;
  view.attrs = &word.attributes;
  view.spaceBefore = word.spaceBefore;
  view.kind = word.kind;
  view.position = word.position;
  view.index = index;
  return view;
}

}  // namespace

int CParse::SymbolIndex(const char* name) { return glr::SymbolIndex(parserTables, name); }
const char* CParse::SymbolName(int symbol) { return glr::SymbolName(parserTables, symbol); }
const DWORD* CParse::ActionCell(int state, int symbol) { return glr::ActionCell(parserTables, state, symbol); }
int CParse::RuleLength(int production) { return glr::RuleLength(parserTables, production); }
int CParse::RuleLhs(int production) { return glr::RuleLhs(parserTables, production); }
float CParse::RuleWeight(int production) { return glr::RuleWeight(parserTables, production); }
float CParse::ShiftWeight(int state) { return glr::ShiftWeight(parserTables, state); }
void CParse::TerminalsForFrame(const CStr& key, const CStr& frameName, TVector<long>& out) {
  glr::TerminalsForFrame(parserTables, key, frameName, out);
}

int CParse::BestVertex(SStackNode& node) { return glr::BestVertex(node); }

int CParse::BestVertex(int node) {
  if (node < 0 || current == nullptr) return -1;
  return glr::BestVertex(current->nodes[node]);
}

int CParse::HasParse(const CSentence& s) { return s.root >= 0 ? 1 : 0; }

// The word is viewed with index -1 because the caller names no place in the sentence. With no
// current sentence the last counted position is -1 as well.
void CParse::LeafProperties(const CWord& word, IFrame* frame, CProperties& features) {
  glr::LeafProperties(parserTables, ViewOf(word, -1), current != nullptr ? current->lastCounted : -1, frame,
                      features);
}

// The tables are kept by address, so the check in Parse sees whatever modules are loaded at that
// moment, not those present at construction.
CSentenceParser::CSentenceParser(const SParserTables& tables, CParse& callbacks)
    : tables(&tables), callbacks(&callbacks), glr(tables, &callbacks) {}

void CSentenceParser::Parse(CSentence& sentence, short beamWidth) {
  CSentence* s = &sentence;
  // The single-word test comes last and reads the head only when the count is 1, so an empty list
  // is never indexed. A skipped sentence keeps the root it came with.
  const bool skip = tables->actions == nullptr || s->knownRatio < kSkipRatio ||
                    (s->words.Count() == 1 && s->words[s->words.head].result == nullptr);
  if (!skip) {
    // Rule actions run during the parse and call back through IParse, which works on the current
    // sentence, so this must come first.
    callbacks->SetCurrentSentence(s);
    if (s->nodes.Count() > 0) {
      // Each linked node is overwritten before the list is cleared, so no vertices of an earlier
      // parse stay behind in the slots.
      for (int n = s->nodes.head; n >= 0; n = s->nodes.nodes[n].next) s->nodes[n] = SStackNode();
      s->nodes.Clear();
    }
    int appended = -1;
    // The driver's input must end in a closing word. Five words without an end mark give six
    // views, and an empty sentence gives one.
    if (s->words.tail < 0 || !CSentenceReader::IsEndMark(s->words[s->words.tail])) appended = s->AddWord();

    // The view list is a member reused by inner sentences. They are parsed only after this
    // sentence's parse has returned, so they don't overwrite views still in use.
    std::vector<SGlrWord>& views = words;
    views.clear();
    for (int w = s->words.head; w >= 0; w = s->words.nodes[w].next) views.push_back(ViewOf(s->words[w], w));

    glr.beamWidth = beamWidth;
    s->root = glr.Parse(s->nodes, views.data(), static_cast<int>(views.size()), s->lastCounted);

    if (appended >= 0) s->words.Remove(appended);  // unlinked, not reset
  }
  // This follows the removal of the appended word, so a sentence without words gets kNoWordCase
  // and not that word's case class.
  s->firstCaseClass = s->words.head >= 0 ? s->words[s->words.head].caseClass : kNoWordCase;

  // Inner sentences are parsed even when the outer one was skipped, each judged by its own ratio
  // and words.
  for (int w = s->words.head; w >= 0; w = s->words.nodes[w].next)
    if (s->words[w].subSentence != nullptr) Parse(*s->words[w].subSentence, beamWidth);
}

void CParse::ParseSentence(CSentence* s) {
  if (s == nullptr) return;
  if (sentenceParser == nullptr) sentenceParser = std::make_unique<CSentenceParser>(parserTables, *this);
  sentenceParser->Parse(*s, beamWidth);
}

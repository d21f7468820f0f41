/*
 * Manages the lifetime of words and of the sentences nested in them. A word holds one counted
 * reference to its dictionary result and one to its sub-sentence; resetting it gives up both, so
 * freeing an outer sentence can free its groups in turn. List nodes are reused, which is why a
 * word is reset again when it is added.
 */
#include "engine/Sentence.h"

#include "dictionary/Dic.h"

CWord::CWord() { Reset(); }

CWord::~CWord() {
  if (result != nullptr) result->Release();
  if (subSentence != nullptr) subSentence->Release();
}

void CWord::Reset() {
  kind = kPlain;
  text = CStr();
  attributes.Clear();
  innerAttributes.Clear();
  runText = CStr();
  headFirst = 0;
  hasInner = 0;
  wordFlag = 1;
  spaceBefore = 0;
  createdNew = 0;
  position = -1;
  // Both fields are null before either Release runs, so the word never shows a pointer whose
  // reference is already given up.
  IFrameSets* oldResult = result;
  CSentence* oldSub = subSentence;
  result = nullptr;
  subSentence = nullptr;
  if (oldResult != nullptr) oldResult->Release();
  if (oldSub != nullptr) oldSub->Release();
}

// The old result and sub-sentence are overwritten without a Release, so the target must hold
// neither.
void CWord::Assign(const CWord& from) {
  kind = from.kind;
  text = from.text;
  attributes = from.attributes;
  innerAttributes = from.innerAttributes;
  runText = from.runText;
  headFirst = from.headFirst;
  hasInner = from.hasInner;
  wordFlag = from.wordFlag;
  spaceBefore = from.spaceBefore;
  createdNew = from.createdNew;
  result = from.result;
  if (result != nullptr) result->AddRef();
  subSentence = from.subSentence;
  if (subSentence != nullptr) subSentence->AddRef();
}

CSentence::CSentence(int wordGrowth, int separatorGrowth)
    : words(wordGrowth), separators(separatorGrowth), nodes(2 * (wordGrowth < 1 ? 1 : wordGrowth)) {}

CSentence::~CSentence() {
  for (int w = words.head; w >= 0; w = words.nodes[w].next) words[w].Reset();
  for (int w = separators.head; w >= 0; w = separators.nodes[w].next) separators[w].Reset();
}

LONG CSentence::Release() {
  LONG left = --refCount;
  if (left == 0) delete this;
  return left;
}

int CSentence::AddWord() {
  int w = words.Add();
  CWord& word = words[w];
  word.Reset();
  // A reused node still holds what its last word left there.
  word.caseClass = 0;
  word.category = CStr();
  return w;
}

void CSentence::RemoveWord(int word) {
  words[word].Reset();
  words.Remove(word);
  // AddWord can hand out a freed index again, so endWord must not keep it.
  if (endWord == word) endWord = -1;
}

void CSentence::ClearWords() {
  for (int w = words.head; w >= 0; w = words.nodes[w].next) words[w].Reset();
  words.Clear();
  for (int n = nodes.head; n >= 0; n = nodes.nodes[n].next) nodes[n] = SStackNode();
  nodes.Clear();
  root = -1;
  endWord = -1;
}

bool CSentence::IsAllCapitals() const {
  for (int w = words.head; w >= 0; w = words.nodes[w].next) {
    const BYTE c = words[w].caseClass;
    // Other classes, digits for one, do not count against capitals, and a sentence without words
    // gives true.
    if (c == CStr::CASE_LOWER || c == CStr::CASE_CAPITALISED || c == CStr::CASE_INVERSE || c == CStr::CASE_MIXED)
      return false;
  }
  return true;
}

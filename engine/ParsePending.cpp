// Interim bodies of the parser, transfer and generation, so the frame links and
// runs: a sentence is never parsed, it is copied in place of a transfer and
// written as it was read. Each piece that builds the real operation deletes its
// interim body here.

#include "dictionary/Dic.h"
#include "engine/Parse.h"

void CParse::TransferSentence(CSentence& source, CSentence& target) { CopySentence(source, target); }

// Words are appended, so the target must start empty to become an exact copy of the sequence. The
// dictionary result is not carried over.
void CParse::CopySentence(CSentence& source, CSentence& target) {
  for (int w = source.words.head; w >= 0; w = source.words.nodes[w].next) {
    const CWord& from = source.words[w];
    int t = target.AddWord();
    CWord& to = target.words[t];
    to.kind = from.kind;
    to.text = from.text;
    to.caseClass = from.caseClass;
    to.attributes = from.attributes;
    to.spaceBefore = from.spaceBefore;
    to.hasInner = from.hasInner;
    to.innerAttributes = from.innerAttributes;
    to.createdNew = from.createdNew;
    to.subSentence = from.subSentence;
    // The target word takes its own reference, which TransferSubSentences later gives back.
    // Without it that release would use up the source word's reference.
    if (to.subSentence != nullptr) to.subSentence->AddRef();
  }
  // Until this call source and target share their inner sentences; afterwards the target has its
  // own.
  TransferSubSentences(target);
}

// Works in turn with CopySentence, which calls back here for the fresh copy, so nesting of any
// depth is replaced level by level.
void CParse::TransferSubSentences(CSentence& target) {
  for (int w = target.words.head; w >= 0; w = target.words.nodes[w].next) {
    CSentence* s = target.words[w].subSentence;
    if (s == nullptr) continue;
    // The product is cut to a whole number: 11 words give 13, and 4 words give 4.
    CSentence* fresh = new CSentence(static_cast<int>(1.2 * s->words.Count()), s->separators.Count());
    target.words[w].subSentence = fresh;
    for (int n = s->separators.head; n >= 0; n = s->separators.nodes[n].next) {
      int t = fresh->separators.Add();
      CWord& to = fresh->separators[t];
      to.Reset();
      to.Assign(s->separators[n]);
      to.caseClass = s->separators[n].caseClass;
      // The separator's copy drops its result, as the copied words have none, and the pointer is
      // cleared so that no released entry stays reachable.
      if (to.result != nullptr) to.result->Release();
      to.result = nullptr;
    }
    CopySentence(*s, *fresh);
    // This comes last because the old inner sentence is read up to here.
    s->Release();
  }
}

// A sentence group is written between its first and last separators, a linked group with
// separators between its words, and any other kind as its words alone. The group word, when given,
// lends its spacing and attributes to whatever is written first.
void CParse::GenerateSentence(char kind, CSentence& s, CWord* groupWord) {
  if (scanner == nullptr) return;
  // The next separator of a linked word; the last one again when they run out.
  int separator = s.separators.head;
  // With four linked words and separators a and b, the output is word, a, word, b, word, b, word.
  auto nextSeparator = [&]() -> const CWord* {
    if (separator < 0) return nullptr;
    const CWord* mark = &s.separators[separator];
    if (s.separators.nodes[separator].next >= 0) separator = s.separators.nodes[separator].next;
    return mark;
  };
  if (kind == CWord::kSentence && s.separators.head >= 0) {
    CWord& open = s.separators[s.separators.head];
    if (groupWord != nullptr) {
      open.spaceBefore = groupWord->spaceBefore;
      open.attributes = groupWord->attributes;
    }
    scanner->WriteWord(open);
  }
  bool first = true;
  for (int w = s.words.head; w >= 0; w = s.words.nodes[w].next) {
    CWord& word = s.words[w];
    if (kind == CWord::kLinked) {
      if (first && groupWord != nullptr) {
        word.spaceBefore = groupWord->spaceBefore;
        word.attributes = groupWord->attributes;
      }
      scanner->WriteWord(word);
      // The last word gets no separator after it, and a group without separators is written as its
      // words in a row.
      if (s.words.nodes[w].next >= 0)
        if (const CWord* mark = nextSeparator()) scanner->WriteWord(*mark);
    } else if ((word.kind == CWord::kLinked || word.kind == CWord::kSentence) && word.subSentence != nullptr) {
      // The inner sentence is written in place of the word that holds it. A word of these kinds
      // without an inner sentence is written as a plain word.
      GenerateSentence(static_cast<char>(word.kind), *word.subSentence, nullptr);
    } else {
      scanner->WriteWord(word);
    }
    first = false;
  }
  // A lone separator was already written as the opening one, so a closing one needs at least two.
  if (kind == CWord::kSentence && s.separators.Count() >= 2) scanner->WriteWord(s.separators[s.separators.tail]);
}

CProperties* CParse::GetChildProperties(SVertex*, int) { return nullptr; }
CProperties* CParse::GetNodeProperties(SStackNode*) { return nullptr; }
const CStr* CParse::GetWordText(int) { return nullptr; }
const CStr* CParse::GetChildWordText(SVertex*, int) { return nullptr; }
CStr* CParse::GetChildKey(SVertex*, int, CStr* out) { return out; }
CStr* CParse::GetLastWordText(CStr* out) { return out; }
void CParse::MoveChild(SVertex*, TVector<long>*, int, int) {}
void CParse::ExpandTemplate(SVertex*, SVertex*, CTextAttr*, int, TVector<long>*, const STemplateNode*, int) {}
void CParse::LinkProperty(SVertex*, int, const char*, int, const char*) {}

// The transfer builder (see engine/TransferBuilder.h).
//
// No text may be lost on the way: once the tree is built, every source word must
// stand behind a target word (translated, replaced or deliberately dropped by
// its template) or be the sentence's end word. A sentence for which that does
// not hold is copied as it was read instead.

#include <algorithm>
#include <iterator>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dictionary/Dic.h"
#include "engine/GlrParser.h"
#include "engine/Parse.h"
#include "engine/TransferBuilder.h"

namespace {

constexpr int kLabelSize = static_cast<int>(sizeof(STemplateNode::label));

// A vertex that stands for one word: a dictionary leaf, or a word the
// dictionary did not know.
bool IsLeaf(const SVertex& v) { return v.frame != nullptr || (v.rule == -1 && v.word >= 0); }

CStr MetaNameOf(IFrame* frame) {
  if (frame == nullptr) return CStr();
  if (IMetaFrame* meta = frame->GetMetaFrame()) return meta->GetName();
  return frame->GetName();
}

// Whether an English compound of a modifier and its head ("background
// *color") is translated by a phrase that opens with the head ("*cor de
// fundo"), as the marks of the two keys tell.
bool PutsHeadFirst(IFrame* sourceFrame, IFrameSet* target) {
  if (sourceFrame == nullptr || target == nullptr || MetaNameOf(sourceFrame) != "n") return false;
  IFrameSet* source = sourceFrame->GetFrameSet();
  if (source == nullptr) return false;
  char separator = 0;
  const CStr english = source->GetMarkedKey(&separator);
  const int blank = english.Find(' ');
  if (separator != ' ' || blank <= 0 || english.Find(' ', blank + 1) >= 0 || english[0] == '*' ||
      english[blank + 1] != '*')
    return false;
  const CStr portuguese = target->GetMarkedKey(&separator);
  return separator == ' ' && !portuguese.IsEmpty() && portuguese[0] == '*';
}

// A verb left bare in a fragment chain right after its subject ("you can:",
// "If you are new to") has no rule to make it finite: it takes the form a
// subject-and-verb clause gives it, the present, or after "if" and "when" the
// future subjunctive ("você pode", "Se você estiver"), in the subject's person.
// A pronoun after a verb is its object ("lets you choose") and gives nothing.
struct SChainPiece {
  const SVertex* vertex = nullptr;
  const char* symbol = "";  // the source grammar's name of a phrase
  CStr word;                // the text of a leaf
  bool label = false;       // a verb with a capital inside the sentence ("Mouse Review")
};

bool IsCondition(const SChainPiece& p) {
  if (p.vertex == nullptr) return false;
  const CStr av = IsLeaf(*p.vertex) ? p.word : p.vertex->features.Get("av");
  return av.CompareNoCase("if") == 0 || av.CompareNoCase("when") == 0;
}

bool IsChainVerb(const SChainPiece& p) {
  if (p.vertex == nullptr) return false;
  // A verb phrase of the verb alone ("VP -> v") stands for its verb.
  const bool alone = std::strcmp(p.symbol, "VP") == 0 && p.vertex->features.Get("case") == "v";
  if (!IsLeaf(*p.vertex) && !alone) return false;
  const CStr meta = alone ? CStr("v") : MetaNameOf(p.vertex->frame);
  if (meta != "v" && meta != "x") return false;
  const CStr time = p.vertex->features.Get("time");
  return time == "present" || time == "infinitive";
}

// The person of a subject: a personal pronoun or a noun phrase.
CStr SubjectPerson(const SChainPiece& p) {
  if (p.vertex == nullptr) return CStr();
  const bool pronoun = IsLeaf(*p.vertex) && MetaNameOf(p.vertex->frame) == "pn";
  // A noun phrase the chain made a sentence of ("S -> NP") carries its person
  // as the agent.
  if (std::strcmp(p.symbol, "S") == 0 && p.vertex->features.Get("case") == "NP")
    return p.vertex->features.Get("agent");
  if (!pronoun && std::strcmp(p.symbol, "NP") != 0) return CStr();
  return p.vertex->features.Get("person");
}

bool IsVerbPiece(const SChainPiece& p) {
  if (p.vertex == nullptr) return false;
  if (IsLeaf(*p.vertex)) {
    const CStr meta = MetaNameOf(p.vertex->frame);
    return meta == "v" || meta == "x";
  }
  return std::strcmp(p.symbol, "VP") == 0;
}

// Null where the verb keeps its form.
const char* ChainVerbTense(const SChainPiece& opener, const SChainPiece& subject, const SChainPiece& verb,
                           CStr& person) {
  if (!IsChainVerb(verb) || verb.label) return nullptr;
  person = SubjectPerson(subject);
  if (person.IsEmpty() || IsVerbPiece(opener)) return nullptr;
  // A noun before a bare verb that does not agree with it is no subject: "in
  // LibreOffice choose Tools" is an instruction.
  const bool pronoun = IsLeaf(*subject.vertex) && MetaNameOf(subject.vertex->frame) == "pn";
  const bool modal = IsLeaf(*verb.vertex) && MetaNameOf(verb.vertex->frame) == "x";
  if (!pronoun && !modal && person == "3PS" && verb.vertex->features.Get("time") == "infinitive") return nullptr;
  // "the fields in your database | are": "are" after the nearest noun says the
  // subject is many.
  if (!pronoun && person == "3PS" && verb.word.CompareNoCase("are") == 0) person = "3PP";
  return IsCondition(opener) ? "sfuturo" : "ipresente";
}

template <class T>
void SetCount(TVector<T>& v, int n) {
  v.items = TVector<T>::ReallocItems(v.items, v.count, n);
  v.count = n < 0 ? 0 : n;
}

// Sets a list of longs to n entries whose values the caller writes. An array a
// list holds has room for Room(1) entries at least, so a short list keeps it.
void Refill(TVector<long>& v, int n) {
  if (v.items != nullptr && n >= 0 && n <= TVector<long>::Room(1))
    v.count = n;
  else
    SetCount(v, n);
}

bool IsCapital(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return UpperCaseTable[u] == u && LowerCaseTable[u] != u;
}

// True when the frame's entry is no name: its key is in small letters.
bool IsLowerKey(IFrame* frame) {
  IFrameSet* entry = frame != nullptr ? frame->GetFrameSet() : nullptr;
  return entry != nullptr && entry->GetKey().CaseClass() == CStr::CASE_LOWER;
}

// True when the sentence's second word has a capital too (a title); a
// one-letter word ("I") tells nothing, nor does an acronym, written in
// capitals anywhere ("Advanced PGP key options"): the word after it tells.
bool SecondWordCapitalised(CSentence& s) {
  const int first = s.words.head;
  int second = first >= 0 ? s.words.nodes[first].next : -1;
  while (second >= 0 && s.words[second].text.Length() >= 2 && s.words[second].caseClass == CStr::CASE_UPPER) {
    const int next = s.words.nodes[second].next;
    if (next < 0) break;  // an acronym last: a title such as "Using PDF"
    second = next;
  }
  if (second < 0 || s.words[second].text.Length() < 2) return false;
  return IsCapital(s.words[second].text[0]) || s.words[second].caseClass == CStr::CASE_UPPER;
}

bool NodeInRange(const CSentence& s, long node) { return node >= 0 && node < s.nodes.capacity; }
bool WordInRange(const CSentence& s, long word) { return word >= 0 && word < s.words.capacity; }

SVertex* VertexAt(CSentence& s, int node, int vertex) {
  if (!NodeInRange(s, node)) return nullptr;
  SStackNode& n = s.nodes[node];
  if (vertex < 0 || vertex >= n.vertices.Count()) return nullptr;
  return &n.vertices[vertex];
}

int NewTargetNode(CSentence& s) {
  int n = s.nodes.Add();
  s.nodes[n] = SStackNode();  // a reused node keeps what it held
  return n;
}

void CopyWordFrom(CWord& to, const CWord& from) {
  to.kind = from.kind;
  to.text = from.text;
  to.caseClass = from.caseClass;
  to.attributes = from.attributes;
  to.spaceBefore = from.spaceBefore;
  to.hasInner = from.hasInner;
  to.innerAttributes = from.innerAttributes;
  to.runText = from.runText;
  to.subSentence = from.subSentence;
  if (to.subSentence != nullptr) to.subSentence->AddRef();
}

// The label of a template record as a terminated text: the record's own bytes
// when they hold the 0 byte, else a copy (a module's 52 bytes may lack it).
struct SLabel {
  explicit SLabel(const STemplateNode& record) {
    const void* end = std::memchr(record.label, 0, kLabelSize);
    if (end != nullptr) {
      text = record.label;
      length = static_cast<int>(static_cast<const char*>(end) - record.label);
      return;
    }
    std::memcpy(copy, record.label, kLabelSize);
    copy[kLabelSize] = 0;
    text = copy;
    length = kLabelSize;
  }
  SLabel(const SLabel&) = delete;
  SLabel& operator=(const SLabel&) = delete;
  const char* text;
  int length;

 private:
  char copy[kLabelSize + 1];
};

// A short label packed with its length: equal keys, equal labels.
std::uint64_t ShortKey(const char* text, int length) {
  std::uint64_t key = static_cast<std::uint64_t>(length) << 56;
  std::memcpy(&key, text, static_cast<std::size_t>(length));
  return key;
}

// One level deeper in the target tree for as long as it lives.
struct SDepth {
  explicit SDepth(std::size_t& depth) : depth(depth) { ++depth; }
  ~SDepth() { --depth; }
  SDepth(const SDepth&) = delete;
  SDepth& operator=(const SDepth&) = delete;
  std::size_t& depth;
};

// Releases a sentence reference on every way out.
struct SSentenceRef {
  CSentence* sentence;
  ~SSentenceRef() {
    if (sentence != nullptr) sentence->Release();
  }
};

}  // namespace

int CTransferBuilder::NewTargetWord(CSentence& s, int origin) {
  int w = s.AddWord();
  if (wordOrigin.size() <= static_cast<std::size_t>(w)) wordOrigin.resize(static_cast<std::size_t>(s.words.capacity), -1);
  wordOrigin[static_cast<std::size_t>(w)] = origin;
  return w;
}

void CTransferBuilder::Build(const SInputs& in, CSentence& from, CSentence& to) {
  if (in.rulesMatch && from.root >= 0)
    TransferSentence(in, from, to);
  else
    CopySentence(in, from, to);
}

void CTransferBuilder::TransferSentence(const SInputs& in, CSentence& source, CSentence& target) {
  if (in.source == nullptr) {
    CopySentence(in, source, target);
    return;
  }
  in.source->SetCurrentSentence(&source);
  in.target.SetCurrentSentence(&target);
  ClearLinks();
  SSymbolScope symbols(*this);
  wordOrigin.assign(static_cast<std::size_t>(target.words.capacity), -1);

  target.firstCaseClass = source.firstCaseClass;
  sourceAllCapitals = source.IsAllCapitals();
  int root = NewTargetNode(target);
  target.root = root;
  CTextAttr attrs;
  CTextAttr* rootAttrs = nullptr;
  int space = 0;
  if (SVertex* first = VertexAt(source, source.root, 0)) {
    attrs = first->attrs;
    rootAttrs = &attrs;
    space = first->spaceBefore;
  }
  TransferNode(in, source, target, source.root, root, rootAttrs, space);
  ResolveProperties(target);

  int endWord = source.endWord;
  if (CoversSource(source, target, endWord) == 0) {
    ClearLinks();
    target.ClearWords();
    CopySentence(in, source, target);
    return;
  }
  if (WordInRange(source, endWord)) {
    int w = target.AddWord();
    CopyWordFrom(target.words[w], source.words[endWord]);
    target.endWord = w;
  }
  TransferSubSentences(in, target);
}

// Every source word is behind a leaf of the target tree, or is the end word;
// a last word that the parse took as the end of the sentence without the reader
// marking it becomes the end word (through endWord).
int CTransferBuilder::CoversSource(CSentence& source, CSentence& target, int& endWord) {
  std::vector<char>& covered = coveredScratch;
  std::vector<char>& seen = seenScratch;
  std::vector<long>& pending = pendingScratch;
  covered.assign(static_cast<std::size_t>(source.words.capacity), 0);
  seen.assign(static_cast<std::size_t>(target.nodes.capacity), 0);
  pending.clear();
  if (NodeInRange(target, target.root)) pending.push_back(target.root);
  while (!pending.empty()) {
    long node = pending.back();
    pending.pop_back();
    if (!NodeInRange(target, node) || seen[static_cast<std::size_t>(node)] != 0) continue;
    seen[static_cast<std::size_t>(node)] = 1;
    int b = glr::BestVertex(target.nodes[static_cast<int>(node)]);
    if (b < 0) continue;
    const SVertex& v = target.nodes[static_cast<int>(node)].vertices[b];
    if (v.word >= 0) {
      std::size_t w = static_cast<std::size_t>(v.word);
      int origin = w < wordOrigin.size() ? wordOrigin[w] : -1;
      if (WordInRange(source, origin)) covered[static_cast<std::size_t>(origin)] = 1;
      continue;
    }
    for (int k = 0; k < v.children.Count(); ++k) pending.push_back(v.children[k]);
  }
  for (int w = source.words.head; w >= 0; w = source.words.nodes[w].next) {
    if (covered[static_cast<std::size_t>(w)] != 0 || w == endWord) continue;
    if (w == source.words.tail && endWord < 0) {
      endWord = w;
      continue;
    }
    return 0;
  }
  return 1;
}

void CTransferBuilder::CopySentence(const SInputs& in, CSentence& source, CSentence& target) {
  for (int w = source.words.head; w >= 0; w = source.words.nodes[w].next) {
    const CWord& from = source.words[w];
    int t = target.AddWord();
    CWord& to = target.words[t];
    CopyWordFrom(to, from);
    to.createdNew = from.createdNew;
  }
  TransferSubSentences(in, target);
}

void CTransferBuilder::TransferSubSentences(const SInputs& in, CSentence& target) {
  for (int w = target.words.head; w >= 0; w = target.words.nodes[w].next) {
    CSentence* s = target.words[w].subSentence;
    if (s == nullptr) continue;
    SSentenceRef held{s};  // the word's reference to the source's group
    int words = static_cast<int>(1.2 * s->words.Count());
    CSentence* fresh = new CSentence(words < 1 ? 1 : words, s->separators.Count() < 1 ? 1 : s->separators.Count());
    target.words[w].subSentence = fresh;
    for (int n = s->separators.head; n >= 0; n = s->separators.nodes[n].next) {
      int t = fresh->separators.Add();
      CWord& to = fresh->separators[t];
      to.Reset();
      CopyWordFrom(to, s->separators[n]);
    }
    if (s->root >= 0 && in.source != nullptr && in.rulesMatch)
      TransferSentence(in, *s, *fresh);
    else
      CopySentence(in, *s, *fresh);
  }
}

namespace {
// The best analysis of a source node; null when there is none.
SVertex* BestOf(CSentence& source, long node) {
  if (!NodeInRange(source, node)) return nullptr;
  SStackNode& n = source.nodes[static_cast<int>(node)];
  const int b = glr::BestVertex(n);
  return b >= 0 ? &n.vertices[b] : nullptr;
}

// The text of a leaf's word; null when the leaf has none.
const CStr* LeafText(CSentence& source, const SVertex* leaf) {
  return leaf != nullptr && WordInRange(source, leaf->word) ? &source.words[leaf->word].text : nullptr;
}

// A piece whose best analysis is a leaf that reads as `word` in any case.
bool LeafReads(CSentence& source, long node, const char* word) {
  const SVertex* v = BestOf(source, node);
  const CStr* text = v != nullptr && IsLeaf(*v) ? LeafText(source, v) : nullptr;
  return text != nullptr && text->CompareNoCase(word) == 0;
}

// A template record that writes `label` in place of its source word.
void Relabel(STemplateNode& record, const char* label) {
  std::memset(record.label, 0, sizeof record.label);
  std::memcpy(record.label, label, std::strlen(label));
}

// The leaf a phrase ends or starts with.
const SVertex* EdgeLeaf(CSentence& source, long node, bool last) {
  for (int depth = 0; depth < 64; ++depth) {
    const SVertex* v = BestOf(source, node);
    if (v == nullptr) return nullptr;
    if (IsLeaf(*v)) return v;
    if (v->children.Count() == 0) return nullptr;
    node = v->children[last ? v->children.Count() - 1 : 0];
  }
  return nullptr;
}

// The gender of a translated phrase: its own, or that of the first child that
// has one (the noun under "S -> NP").
CStr TranslatedGender(CSentence& target, long node) {
  for (int depth = 0; depth < 8 && NodeInRange(target, node); ++depth) {
    TVector<SVertex>& vs = target.nodes[static_cast<int>(node)].vertices;
    if (vs.Count() == 0) return CStr();
    const CStr g = vs[0].features.Get("gender");
    if (!g.IsEmpty()) return g;
    const TVector<long>& children = vs[0].children;
    long next = -1;
    for (int k = 0; k < children.Count() && next < 0; ++k) {
      if (!NodeInRange(target, children[k]) || target.nodes[static_cast<int>(children[k])].vertices.Count() == 0)
        continue;
      const SVertex& c = target.nodes[static_cast<int>(children[k])].vertices[0];
      if (c.word < 0 || !c.features.Get("gender").IsEmpty()) next = children[k];
    }
    node = next;
  }
  return CStr();
}

CStr KeyOf(const SVertex* v) {
  if (v == nullptr || v->frame == nullptr) return CStr();
  IFrameSet* entry = v->frame->GetFrameSet();
  return entry != nullptr ? entry->GetKey() : CStr();
}

// "tries to close" split into pieces: a verb that takes the infinitive
// directly leaves "to" untranslated ("tenta fechar", not "tenta para fechar").
void DropChainTo(CSentence& source, const SVertex* sourceVertex, STemplateNode* records) {
  static constexpr const char* kDirect[] = {"try", "attempt", "want", "need", "wish", "decide", "prefer"};
  const TVector<long>& pieces = sourceVertex->children;
  for (int i = 1; i + 1 < pieces.Count(); ++i) {
    if (!LeafReads(source, pieces[i], "to")) continue;
    const SVertex* verb = EdgeLeaf(source, pieces[i - 1], true);
    const SVertex* next = EdgeLeaf(source, pieces[i + 1], false);
    if (verb == nullptr || next == nullptr || MetaNameOf(verb->frame) != "v" || MetaNameOf(next->frame) != "v" ||
        next->features.Get("time") != "infinitive")
      continue;
    const CStr key = KeyOf(verb);
    if (std::none_of(std::begin(kDirect), std::end(kDirect), [&](const char* k) { return key == k; })) continue;
    Relabel(records[i + 1], "/");
  }
}

// "be" left apart from what follows it is "ser" before a noun phrase or an
// adjective of what a thing is ("IFS é uma função", "são somente leitura"); the
// word's own "estar" stays before an adjective of state ("está disponível")
// and before a participle, as in a sentence that parses whole.
void ChooseChainCopula(CSentence& source, const SVertex* sourceVertex, STemplateNode* records) {
  const TVector<long>& pieces = sourceVertex->children;
  for (int i = 0; i + 1 < pieces.Count(); ++i) {
    const SVertex* be = BestOf(source, pieces[i]);
    if (be == nullptr || !IsLeaf(*be) || LeafText(source, be) == nullptr) continue;
    const CStr& word = *LeafText(source, be);
    if (word.CompareNoCase("is") != 0 && word.CompareNoCase("are") != 0 && word.CompareNoCase("be") != 0 &&
        word.CompareNoCase("am") != 0)
      continue;
    if (KeyOf(be) != "be") continue;
    const CStr time = be->features.Get("time");
    if (time != "present" && time != "infinitive") continue;
    const SVertex* next = EdgeLeaf(source, pieces[i + 1], false);
    if (next == nullptr) continue;
    const CStr meta = MetaNameOf(next->frame);
    bool ser = meta == "at" || meta == "n";
    if (meta == "a") {
      const SVertex* phrase = BestOf(source, pieces[i + 1]);
      const bool state = next->features.Get("A_e") == "y" || (phrase != nullptr && phrase->features.Get("A_e") == "y");
      // An adjective made from a participle is a state too ("interested").
      const CStr& text = WordInRange(source, next->word) ? source.words[next->word].text : CStr();
      ser = !state && !(text.Length() > 3 && text.EndsWith("ed", 1) >= 0);
    }
    if (!ser) continue;
    Relabel(records[i + 1], "/ser");
  }
}

// A noun phrase: a sentence of one ("S -> NP") or a phrase that ends in a noun.
bool IsNounPiece(CSentence& source, long node) {
  const SVertex* v = BestOf(source, node);
  if (v == nullptr || IsLeaf(*v)) return false;
  const CStr shape = v->features.Get("case");
  if (shape == "NP") return true;
  // Not a clause or a verb phrase that ends in one ("provides a glossary").
  if (shape.Find("VP") >= 0 || shape.Find("S") >= 0 || shape == "PP") return false;
  const SVertex* head = EdgeLeaf(source, node, true);
  return head != nullptr && MetaNameOf(head->frame) == "n";
}

// A preposition left alone, or a phrase it opens.
bool IsPrepositionPiece(CSentence& source, long node) {
  const SVertex* first = EdgeLeaf(source, node, false);
  return first != nullptr && MetaNameOf(first->frame) == "p";
}

// An adverb left apart ("also", "currently").
bool IsAdverbPiece(CSentence& source, long node) {
  const SVertex* v = BestOf(source, node);
  if (v == nullptr) return false;
  return IsLeaf(*v) ? MetaNameOf(v->frame) == "av" : v->features.Get("case") == "av";
}

// The last leaf of a phrase that is no adverb ("are | currently").
const SVertex* LastVerbLeaf(CSentence& source, long node) {
  for (int depth = 0; depth < 64; ++depth) {
    const SVertex* v = BestOf(source, node);
    if (v == nullptr) return nullptr;
    if (IsLeaf(*v)) return v;
    int k = v->children.Count() - 1;
    while (k > 0 && IsAdverbPiece(source, v->children[k])) --k;
    if (k < 0) return nullptr;
    node = v->children[k];
  }
  return nullptr;
}

// A phrase in the present that ends in "is", "are" or "am".
bool EndsInPresentBe(CSentence& source, long node) {
  const SVertex* v = BestOf(source, node);
  if (v == nullptr || IsLeaf(*v) || v->features.Get("time") != "present") return false;
  const CStr* word = LeafText(source, EdgeLeaf(source, node, true));
  return word != nullptr &&
         (word->CompareNoCase("is") == 0 || word->CompareNoCase("are") == 0 || word->CompareNoCase("am") == 0);
}

// A piece whose first word is a gerund.
bool OpensWithGerund(CSentence& source, long node) {
  const SVertex* v = BestOf(source, node);
  if (v == nullptr || (!IsLeaf(*v) && v->features.Get("time") != "gerund")) return false;
  const SVertex* first = EdgeLeaf(source, node, false);
  return first != nullptr && first->features.Get("time") == "gerund" && MetaNameOf(first->frame) == "v";
}

// A verb phrase or a sentence of one ("S -> VP") that opens with its verb.
bool OpensVerbPhrase(CSentence& source, long node) {
  for (int depth = 0; depth < 8; ++depth) {
    const SVertex* v = BestOf(source, node);
    if (v == nullptr) return false;
    if (IsLeaf(*v)) return MetaNameOf(v->frame) == "v";
    const CStr shape = v->features.Get("case");
    if (shape.StartsWith("VP", 1) < 0 && shape != "v") return false;
    if (v->children.Count() == 0) return false;
    node = v->children[0];
  }
  return false;
}

// Piece `k` is one past form of a verb ("carried out"), alone or as a phrase
// of it alone.
bool IsChainParticiple(CSentence& source, long piece) {
  const SVertex* top = BestOf(source, piece);
  if (top == nullptr) return false;
  if (!IsLeaf(*top)) {
    const CStr topTime = top->features.Get("time");
    if (topTime != "past_tense" && topTime != "past_participle") return false;
  }
  const SVertex* verb = EdgeLeaf(source, piece, false);
  if (verb == nullptr || verb != EdgeLeaf(source, piece, true) || MetaNameOf(verb->frame) != "v") return false;
  const CStr time = verb->features.Get("time");
  return time == "past_tense" || time == "past_participle";
}

// "After the search has been | carried out": "been" before a participle the
// chain left apart is the passive ("foi realizada"), not "esteve"; "after"
// before such a clause is "depois que".
void MarkChainPassive(CSentence& source, const SVertex* sourceVertex, STemplateNode* records) {
  const TVector<long>& pieces = sourceVertex->children;
  for (int i = 0; i + 1 < pieces.Count(); ++i) {
    if (!IsChainParticiple(source, pieces[i + 1])) continue;
    const CStr* been = LeafText(source, EdgeLeaf(source, pieces[i], true));
    if (been == nullptr || been->CompareNoCase("been") != 0) continue;
    // The verb group that holds "been" hands its tense on without it.
    long node = pieces[i];
    SVertex* clause = nullptr;
    for (int depth = 0; depth < 8; ++depth) {
      SVertex* v = BestOf(source, node);
      if (v == nullptr || IsLeaf(*v)) break;
      if (depth == 0 && v->features.Get("case") == "NP VP") clause = v;
      if (v->features.Get("time_case") == "been") v->features.Remove("time_case");
      if (v->children.Count() == 0) break;
      node = v->children[v->children.Count() - 1];
    }
    if (clause == nullptr || i == 0 || !LeafReads(source, pieces[i - 1], "after")) continue;
    Relabel(records[i], "/depois que");
  }
}

// A verb without subject in a chain that opens with "To" or "If" (a leading
// purpose or condition); the caller sees that a comma comes before it.
bool IsStepAfterLead(const SChainPiece& verb, const CSentence& source) {
  if (verb.vertex == nullptr) return false;
  if (IsLeaf(*verb.vertex)) {
    if (!IsChainVerb(verb) || verb.word.IsEmpty()) return false;
    if (MetaNameOf(verb.vertex->frame) != "v" && verb.word != "do") return false;  // "do the following"
    if (IsCapital(verb.word[0])) return false;  // a label ("Insert")
  } else {
    // A clause of a bare verb in small letters ("ensure that ...").
    const CProperties& f = verb.vertex->features;
    if (std::strcmp(verb.symbol, "S") != 0 || f.Get("bare_verb") != "yes" || f.Get("time") != "infinitive" ||
        f.Get("v_capital") == "yes" || f.Has("agent") != 0)
      return false;
  }
  if (!WordInRange(source, source.words.head)) return false;
  const CStr& first = source.words[source.words.head].text;
  return first.CompareNoCase("to") == 0 || first.CompareNoCase("if") == 0;
}
}  // namespace

int CTransferBuilder::TransferNode(const SInputs& in, CSentence& source, CSentence& target, int sourceNode,
                                   int targetNode, CTextAttr* attrs, int spaceBefore) {
  if (in.source == nullptr) return 0;
  if (!NodeInRange(target, targetNode)) return 0;
  if (sourceNode >= 0) {
    if (!NodeInRange(source, sourceNode)) return 0;
    SStackNode& node = source.nodes[sourceNode];
    // Leaves are made by the parent's template.
    if (node.vertices.Count() == 0 || IsLeaf(node.vertices[0])) return 0;
  }
  {
    SStackNode& node = target.nodes[targetNode];
    if (node.vertices.Count() == 0)
      SetCount(node.vertices, 1);
    else if (node.vertices.Count() > 1)
      node.vertices.Remove(1, node.vertices.Count() - 1);
    node.bestVertex = -1;
  }
  int b = sourceNode >= 0 ? glr::BestVertex(source.nodes[sourceNode]) : -1;
  if (b < 0) return 0;
  SVertex* targetVertex = &target.nodes[targetNode].vertices[0];
  targetVertex->node = targetNode;
  targetVertex->index = 0;
  SVertex* sourceVertex = &source.nodes[sourceNode].vertices[b];

  // The map of this depth lives on between sentences: a node costs no
  // allocation for it.
  if (mapDepth >= mapScratch.size()) mapScratch.emplace_back();
  TVector<long>& map = mapScratch[mapDepth];
  Refill(map, 0);  // a rule that expands nothing leaves no children to visit
  SDepth deeper{mapDepth};
  const STranslatorTables& rules = in.rules;
  const bool hasRule = sourceVertex->rule >= 0 && sourceVertex->rule < rules.ruleCount &&
                       rules.transferRules != nullptr && rules.transferRules[sourceVertex->rule] != nullptr;
  if (source.nodes[sourceNode].isJoin != 0 || sourceVertex->rule < 0 || !hasRule) {
    // Fragments, joins and rules without a transfer rule keep their children.
    const int n = sourceVertex->children.Count();
    std::vector<STemplateNode> records(static_cast<std::size_t>(n) + 1);
    std::memset(records.data(), 0, records.size() * sizeof(STemplateNode));
    records[0].source = n;
    for (int i = 0; i < n; ++i) {
      STemplateNode& record = records[static_cast<std::size_t>(i) + 1];
      long child = sourceVertex->children[i];
      if (NodeInRange(source, child) && source.nodes[static_cast<int>(child)].vertices.Count() > 0) {
        const char* name = in.source->SymbolName(source.nodes[static_cast<int>(child)].vertices[0].lhs);
        std::size_t length = strnlen(name, kLabelSize - 1);
        std::memcpy(record.label, name, length);
      }
      record.source = record.surface = record.attrFrom = i;
    }
    if (sourceVertex->rule == -2) {
      DropChainTo(source, sourceVertex, records.data());
      ChooseChainCopula(source, sourceVertex, records.data());
      MarkChainPassive(source, sourceVertex, records.data());
    }
    ExpandTemplate(in, &source, target, sourceVertex, targetVertex, attrs, spaceBefore, &map, records.data(), 1);
    AgreeChainVerbs(in, source, target, sourceVertex, targetVertex);
  } else {
    rules.transferRules[sourceVertex->rule](in.source, &in.target, sourceVertex, targetVertex, attrs, spaceBefore,
                                            &map);
  }
  ResolveChanged(target, targetNode);

  // A piece of a chain learns the two pieces before it, which may lie outside
  // its own run ("If you (are new)").
  const bool chain = sourceVertex->rule == -2;
  long before[kChainLook];
  long beforeTarget[kChainLook];
  std::copy(std::begin(chainBefore), std::end(chainBefore), before);
  std::copy(std::begin(chainBeforeTarget), std::end(chainBeforeTarget), beforeTarget);
  for (int i = 0; i < map.Count(); ++i) {
    // The rule may have added nodes: nothing is held across the calls.
    SVertex& vertex = target.nodes[targetNode].vertices[0];
    if (i >= vertex.children.Count()) break;
    long c = vertex.children[i];
    if (!NodeInRange(target, c)) continue;
    long m = map[i];
    long s = m >= 0 && m < sourceVertex->children.Count() ? sourceVertex->children[static_cast<int>(m)] : -1;
    // A child of one vertex hands its formatting in place: its vertex stays
    // where it is while nodes are added, and the template copies from it before
    // it writes it. Extra vertices are dropped first, so those are copied out.
    CTextAttr childAttrs;
    CTextAttr* childAttrsArg = nullptr;
    int childSpace = 0;
    TVector<SVertex>& childVertices = target.nodes[static_cast<int>(c)].vertices;
    if (childVertices.Count() > 0) {
      SVertex& first = childVertices[0];
      if (childVertices.Count() == 1) {
        childAttrsArg = &first.attrs;
      } else {
        childAttrs = first.attrs;
        childAttrsArg = &childAttrs;
      }
      childSpace = first.spaceBefore;
    }
    if (chain && m >= 0) {
      const TVector<long>& pieces = sourceVertex->children;
      const int k = static_cast<int>(m);
      for (int d = 1; d <= kChainLook; ++d) {
        chainBefore[d - 1] = k >= d ? pieces[k - d] : before[d - k - 1];
        chainBeforeTarget[d - 1] = k >= d && k - d < vertex.children.Count() ? vertex.children[k - d]
                                   : k >= d                                 ? -1
                                                                            : beforeTarget[d - k - 1];
      }
    } else {
      std::fill(std::begin(chainBefore), std::end(chainBefore), -1);
      std::fill(std::begin(chainBeforeTarget), std::end(chainBeforeTarget), -1);
    }
    if (chain && m > 0) AgreeChainPredicate(source, target, s, c);
    TransferNode(in, source, target, static_cast<int>(s), static_cast<int>(c), childAttrsArg, childSpace);
  }
  if (chain) {
    AgreeChainArticleGender(source, target, sourceVertex, targetNode);
    AgreeChainParticiples(source, target, sourceVertex, targetNode, before, beforeTarget);
  }
  std::fill(std::begin(chainBefore), std::end(chainBefore), -1);
  std::fill(std::begin(chainBeforeTarget), std::end(chainBeforeTarget), -1);
  return 0;
}

namespace {
// A piece that is an article alone ("the" before a noun the parse left apart).
bool IsChainArticle(CSentence& source, long node) {
  const SVertex* v = BestOf(source, node);
  return v != nullptr && IsLeaf(*v) && MetaNameOf(v->frame) == "at";
}
}  // namespace

namespace {
// Piece `piece` (a verb, or a phrase it opens) stands inside a leading "If
// ..." or "When ..." of the sentence, before its first comma.
bool InLeadingCondition(CSentence& source, long piece) {
  const SVertex* leaf = EdgeLeaf(source, piece, false);
  if (LeafText(source, leaf) == nullptr || !WordInRange(source, source.words.head)) return false;
  const CStr& first = source.words[source.words.head].text;
  if (first.CompareNoCase("if") != 0 && first.CompareNoCase("when") != 0) return false;
  for (int w = source.words.nodes[source.words.head].next; w >= 0; w = source.words.nodes[w].next) {
    if (w == leaf->word) return true;
    if (source.words[w].text == ",") return false;
  }
  return false;
}
}  // namespace

void CTransferBuilder::AgreeChainVerbs(const SInputs& in, CSentence& source, CSentence& target,
                                       const SVertex* sourceVertex, const SVertex* targetVertex) {
  if (sourceVertex->rule != -2 || in.source == nullptr) return;
  auto piece = [&](long node) {
    SChainPiece p;
    p.vertex = BestOf(source, node);
    if (p.vertex == nullptr) return p;
    if (p.vertex->lhs >= 0) p.symbol = in.source->SymbolName(p.vertex->lhs);
    if (const CStr* text = IsLeaf(*p.vertex) ? LeafText(source, p.vertex) : nullptr) p.word = *text;
    return p;
  };
  // A verb piece that is a label: one word, capitalised inside the sentence.
  auto markLabel = [&](SChainPiece& p, long node) {
    const SVertex* leaf = EdgeLeaf(source, node, false);
    const CStr* text = leaf == EdgeLeaf(source, node, true) ? LeafText(source, leaf) : nullptr;
    if (text != nullptr && leaf->word != source.words.head) p.label = !text->IsEmpty() && IsCapital((*text)[0]);
  };
  const TVector<long>& pieces = sourceVertex->children;
  const int n = std::min(pieces.Count(), targetVertex->children.Count());
  for (int i = 0; i < n; ++i) {
    // The piece `d` places before this one.
    auto back = [&](int d) { return i >= d ? pieces[i - d] : chainBefore[d - i - 1]; };
    // This piece's translation, where there is one.
    auto translated = [&]() -> CProperties* {
      const long t = targetVertex->children[i];
      if (!NodeInRange(target, t) || target.nodes[static_cast<int>(t)].vertices.Count() == 0) return nullptr;
      return &target.nodes[static_cast<int>(t)].vertices[0].features;
    };
    // An article left alone counts as many as the noun after it ("os campos").
    if (IsChainArticle(source, pieces[i]) && i + 1 < pieces.Count()) {
      SChainPiece next = piece(pieces[i + 1]);
      CProperties* f = translated();
      if (next.vertex != nullptr && next.vertex->features.Get("number") == "plural" && f != nullptr)
        f->Set("number", "plural", 1);
    }
    // "If the keyring is": the article stands between the opener and its noun.
    // "you are | trying": "be" before a gerund left apart is "estar".
    if (i + 1 < pieces.Count() && OpensWithGerund(source, pieces[i + 1]) && EndsInPresentBe(source, pieces[i]))
      if (CProperties* f = translated()) f->Set("v_estar", "yes", 1);
    SChainPiece verb = piece(pieces[i]);
    // A clause of a bare verb ("ensure that ...") is no chain verb, but may be
    // the step after a leading clause below.
    const bool chainVerb = IsChainVerb(verb);
    if (chainVerb) markLabel(verb, pieces[i]);
    SChainPiece opener = piece(IsChainArticle(source, back(2)) ? back(3) : back(2));
    CStr person;
    const char* tense = chainVerb ? ChainVerbTense(opener, piece(back(1)), verb, person) : nullptr;
    // A verb of the sentence's leading "If ..." or "When ...", before its
    // first comma, states the condition however far the opener stands ("Se
    // os campos em seu banco de dados forem somente leitura").
    if (tense != nullptr && std::strcmp(tense, "ipresente") == 0 && InLeadingCondition(source, pieces[i]))
      tense = "sfuturo";
    // A bare verb right after the comma that closes a leading "To ..." or
    // "If ..." is the instruction ("Para desenhar um arco, arraste").
    // The piece before ends in a comma, or is one ("(are read-only ,)").
    auto afterComma = [&]() {
      SChainPiece before = piece(back(1));
      if (before.vertex != nullptr && before.vertex->rule == -2 && before.vertex->children.Count() > 0)
        before = piece(before.vertex->children[before.vertex->children.Count() - 1]);
      return before.vertex != nullptr && IsLeaf(*before.vertex) && before.word == ",";
    };
    bool step = false;
    if (tense == nullptr && i >= 2 && IsStepAfterLead(verb, source) && afterComma()) {
      tense = "imperativo";
      step = true;
      if (IsLeaf(*verb.vertex)) person = "3PS";  // a phrase's rules give it
    }
    CProperties* f = tense != nullptr ? translated() : nullptr;
    if (f == nullptr) continue;
    // A phrase of the verb alone makes the present itself from the agent.
    if (step || IsLeaf(*verb.vertex)) {
      f->Set("time", tense, 1);
    } else if (std::strcmp(tense, "ipresente") != 0) {
      // The phrase's rule takes a Portuguese tense as it stands, and the verb
      // from its translation, not from the English key it was handed.
      f->Set("time", tense, 1);
      f->Remove("v");
    }
    if (!person.IsEmpty()) f->Set("agent", person.Text(), 1);
  }
}

void CTransferBuilder::AgreeChainArticleGender(CSentence& source, CSentence& target, const SVertex* sourceVertex,
                                               int targetNode) {
  // Only the translated noun knows its gender ("as pastas").
  const TVector<long>& pieces = target.nodes[targetNode].vertices[0].children;
  const int n = std::min(pieces.Count(), sourceVertex->children.Count());
  for (int i = 0; i + 1 < n; ++i) {
    if (!IsChainArticle(source, sourceVertex->children[i])) continue;
    if (!NodeInRange(target, pieces[i]) || !NodeInRange(target, pieces[i + 1])) continue;
    TVector<SVertex>& article = target.nodes[static_cast<int>(pieces[i])].vertices;
    TVector<SVertex>& next = target.nodes[static_cast<int>(pieces[i + 1])].vertices;
    if (article.Count() == 0 || next.Count() == 0) continue;
    const CStr gender = next[0].features.Get("gender");
    if (!gender.IsEmpty()) article[0].features.Set("gender", gender.Text(), 1);
  }
}

// "The window containing the options | is open": a finite verb phrase right
// after a noun phrase the chain left apart is its predicate and agrees with
// it, gender included ("A janela que contém as opções está aberta"). Runs before
// the phrase is transferred and after its subject was.
void CTransferBuilder::AgreeChainPredicate(CSentence& source, CSentence& target, long sourcePiece, long targetPiece) {
  if (!NodeInRange(source, sourcePiece) || !NodeInRange(target, targetPiece) || !NodeInRange(source, chainBefore[0]))
    return;
  SStackNode& node = source.nodes[static_cast<int>(sourcePiece)];
  const int b = glr::BestVertex(node);
  if (b < 0 || IsLeaf(node.vertices[b])) return;
  const SVertex& verb = node.vertices[b];
  const CStr shape = verb.features.Get("case");
  if (shape.StartsWith("VP", 1) < 0) return;
  const CStr time = verb.features.Get("time");
  // A bare past form may be a participle after its noun ("changes made by").
  if (time != "present" && !(time == "past_tense" && shape.StartsWith("x", 1) >= 0)) return;
  SStackNode& before = source.nodes[static_cast<int>(chainBefore[0])];
  const int sb = glr::BestVertex(before);
  if (sb < 0 || before.vertices[sb].features.Get("case") != "NP") return;
  const CStr agent = before.vertices[sb].features.Get("agent");
  // The English verb must agree with it: "is" after one thing, "are" after many.
  const CStr own = verb.features.Get("agent");
  if (agent.IsEmpty() || (own == "3PS") != (agent == "3PS")) return;
  TVector<SVertex>& vs = target.nodes[static_cast<int>(targetPiece)].vertices;
  if (vs.Count() == 0) return;
  vs[0].features.Set("agent", agent.Text(), 1);
  const CStr gender = TranslatedGender(target, chainBeforeTarget[0]);
  if (!gender.IsEmpty()) vs[0].features.Set("agent_gender", gender.Text(), 1);
}

// "If the list | is long": an adjective left alone after "be" agrees with the
// noun phrase before it ("Se a lista for longa").
template <class Src, class Tgt>
static void AgreeChainAdjective(CSentence& source, CSentence& target, int i, const Src& src, const Tgt& tgt) {
  auto leafAt = [&](long node) -> SVertex* {
    if (!NodeInRange(source, node)) return nullptr;
    SStackNode& n = source.nodes[static_cast<int>(node)];
    const int b = glr::BestVertex(n);
    return b >= 0 && IsLeaf(n.vertices[b]) ? &n.vertices[b] : nullptr;
  };
  const SVertex* be = leafAt(src(i - 1));
  if (be == nullptr || !WordInRange(source, be->word)) return;
  const CStr& word = source.words[be->word].text;
  if (word.CompareNoCase("is") != 0 && word.CompareNoCase("are") != 0 && word.CompareNoCase("be") != 0) return;
  const SVertex* adjective = leafAt(src(i));
  if (adjective == nullptr || MetaNameOf(adjective->frame) != "a") return;
  // A constant in capitals keeps its form ("for VERDADEIRO").
  if (WordInRange(source, adjective->word) && source.words[adjective->word].text.CaseClass() == CStr::CASE_UPPER)
    return;
  const long sn = src(i - 2);
  if (!NodeInRange(source, sn) || leafAt(sn) != nullptr) return;
  SStackNode& sub = source.nodes[static_cast<int>(sn)];
  const int sb = glr::BestVertex(sub);
  if (sb < 0) return;
  const SVertex* head = EdgeLeaf(source, sn, true);
  if (sub.vertices[sb].features.Get("case") != "NP" && (head == nullptr || MetaNameOf(head->frame) != "n")) return;
  const long t = tgt(i);
  if (!NodeInRange(target, t) || target.nodes[static_cast<int>(t)].vertices.Count() == 0) return;
  CProperties& f = target.nodes[static_cast<int>(t)].vertices[0].features;
  const CStr agent = sub.vertices[sb].features.Get("agent");
  if (agent == "3PP" || sub.vertices[sb].features.Get("number") == "plural") f.Set("number", "plural", 1);
  const CStr gender = TranslatedGender(target, tgt(i - 2));
  if (!gender.IsEmpty()) f.Set("gender", gender.Text(), 1);
}

// "The tab will be | placed", "these announcements | are | made": a past form
// left apart after a piece that ends in "be" is the passive participle, and
// agrees with the subject before that piece ("será colocada", "são feitos").
void CTransferBuilder::AgreeChainParticiples(CSentence& source, CSentence& target, const SVertex* sourceVertex,
                                             int targetNode, const long* before, const long* beforeTarget) {
  const TVector<long>& pieces = target.nodes[targetNode].vertices[0].children;
  const TVector<long>& english = sourceVertex->children;
  const int n = std::min(pieces.Count(), english.Count());
  // Piece j of this chain; a negative j reaches into the chain around it.
  auto src = [&](int j) -> long { return j >= 0 ? english[j] : -j <= kChainLook ? before[-j - 1] : -1; };
  auto tgt = [&](int j) -> long { return j >= 0 ? pieces[j] : -j <= kChainLook ? beforeTarget[-j - 1] : -1; };
  for (int i = 0; i < n; ++i) {
    AgreeChainAdjective(source, target, i, src, tgt);
    // The piece is one verb: a leaf, or a phrase of it alone; the first piece
    // of a chain inside another may be that verb ("is (placed closest)").
    // A verb phrase that opens with it counts too ("can be | saved with a
    // password").
    {
      // A phrase says its tense at the top; a chain inside another says none.
      if (!NodeInRange(source, english[i])) continue;
      SStackNode& top = source.nodes[static_cast<int>(english[i])];
      const int tb = glr::BestVertex(top);
      if (tb < 0) continue;
      if (!IsLeaf(top.vertices[tb])) {
        const CStr topTime = top.vertices[tb].features.Get("time");
        if (topTime.IsEmpty() ? i != 0 : topTime != "past_tense" && topTime != "past_participle") continue;
      }
    }
    const SVertex* verb = EdgeLeaf(source, english[i], false);
    if (verb == nullptr) continue;
    const CStr time = verb->features.Get("time");
    if ((time != "past_tense" && time != "past_participle") || MetaNameOf(verb->frame) != "v") continue;
    if (verb != EdgeLeaf(source, english[i], true) && !(i == 0 && IsLeaf(*verb)) && !OpensVerbPhrase(source, english[i]))
      continue;
    // "are also | listed": an adverb may stand between.
    int be = i - 1;
    if (IsAdverbPiece(source, src(be))) --be;
    // "the procedures | defined | with": after a noun phrase and before a
    // preposition, the participle of a phrase that says which ones.
    const bool afterNoun = IsNounPiece(source, src(i - 1)) && i + 1 < n && IsPrepositionPiece(source, english[i + 1]);
    if (!afterNoun && KeyOf(LastVerbLeaf(source, src(be))) != "be") continue;
    if (afterNoun) be = i;  // the subject is the piece before
    long t = pieces[i];
    for (int depth = 0; depth < 8 && NodeInRange(target, t); ++depth) {
      const TVector<SVertex>& tvs = target.nodes[static_cast<int>(t)].vertices;
      if (tvs.Count() == 0 || tvs[0].word >= 0 || tvs[0].children.Count() == 0) break;
      t = tvs[0].children[0];
    }
    // The translation must open with that verb too.
    if (!NodeInRange(target, t) || target.nodes[static_cast<int>(t)].vertices.Count() == 0 ||
        target.nodes[static_cast<int>(t)].vertices[0].word < 0 ||
        MetaNameOf(target.nodes[static_cast<int>(t)].vertices[0].frame) != "v")
      continue;
    CProperties& f = target.nodes[static_cast<int>(t)].vertices[0].features;
    f.Set("time", "participio", 1);
    // The subject: the noun phrase before "be", its number and gender; "the
    // search has been | carried out": the subject is in the piece of "be".
    CStr agent = "3PS";
    CStr gender;
    for (int d = 0; d <= 1 && gender.IsEmpty(); ++d) {
      const long sn = src(be - d);
      if (!NodeInRange(source, sn)) continue;
      SStackNode& sub = source.nodes[static_cast<int>(sn)];
      const int sb = glr::BestVertex(sub);
      if (sb < 0 || (d == 0 ? sub.vertices[sb].features.Get("case") != "NP VP" : !IsNounPiece(source, sn))) continue;
      const CStr a = sub.vertices[sb].features.Get("agent");
      if (!a.IsEmpty())
        agent = a;
      else if (sub.vertices[sb].features.Get("number") == "plural")
        agent = "3PP";
      gender = TranslatedGender(target, tgt(be - d));
    }
    f.Set("agent", agent.Text(), 1);
    if (!gender.IsEmpty()) f.Set("agent_gender", gender.Text(), 1);
  }
}

void CTransferBuilder::ExpandTemplate(const SInputs& in, CSentence* from, CSentence& to, SVertex* source,
                                      SVertex* target, CTextAttr* attrs, int spaceBefore, TVector<long>* map,
                                      const STemplateNode* nodes, int copyFeatures) {
  if (target == nullptr || nodes == nullptr) {
    if (map != nullptr) Refill(*map, 0);
    return;
  }
  CSentence& tgt = to;
  CSentence* src = in.source != nullptr ? from : nullptr;
  const int sourceChildren = source != nullptr && src != nullptr ? source->children.Count() : 0;
  int n = nodes[0].source;
  if (n < 0) n = 0;
  if (n > CParse::kMaxTemplateChildren) n = CParse::kMaxTemplateChildren;

  SLabel category(nodes[0]);
  target->rule = -1;
  target->lhs = TargetSymbol(in, category.text, category.length);
  target->word = -1;
  target->frame = nullptr;
  target->spaceBefore = spaceBefore;
  if (attrs != nullptr) target->attrs = *attrs;
  SetCount(target->children, n);
  // Every entry is written below before anything can read it.
  TVector<long> none;
  TVector<long>& local = map != nullptr ? *map : none;
  Refill(local, n);

  // Source children some record translates: a new word whose surface child is
  // one of them is added beside it and takes none of its markup.
  std::vector<char>& carried = carriedScratch;
  carried.assign(static_cast<std::size_t>(sourceChildren), 0);
  for (int i = 1; i <= n; ++i)
    if (nodes[i].source >= 0 && nodes[i].source < sourceChildren) carried[static_cast<std::size_t>(nodes[i].source)] = 1;

  // The first vertex of source child k, null when there is none.
  auto firstOfChild = [&](int k) -> const SVertex* {
    if (k < 0 || k >= sourceChildren) return nullptr;
    long node = source->children[k];
    if (!NodeInRange(*src, node) || src->nodes[static_cast<int>(node)].vertices.Count() == 0) return nullptr;
    return &src->nodes[static_cast<int>(node)].vertices[0];
  };

  for (int i = 1; i <= n; ++i) {
    const STemplateNode& record = nodes[i];
    const int s = record.source >= 0 && record.source < sourceChildren ? record.source : -1;
    local[i - 1] = s;
    const long sourceNode = s >= 0 ? source->children[s] : -1;
    const bool hasSource = s >= 0 && NodeInRange(*src, sourceNode);
    const SVertex* surface = firstOfChild(record.surface);
    const SVertex* attrFrom = firstOfChild(record.attrFrom);

    int child = NewTargetNode(tgt);
    target->children[i - 1] = child;
    if (hasSource && src->nodes[static_cast<int>(sourceNode)].vertices.Count() == 0) continue;
    SStackNode& node = tgt.nodes[child];
    SetCount(node.vertices, 1);
    SVertex& v = node.vertices[0];
    v.node = child;
    v.index = 0;
    if (i == 1) {
      v.spaceBefore = spaceBefore;
      if (attrs != nullptr) v.attrs = *attrs;
    } else if (attrFrom != nullptr) {
      v.attrs = attrFrom->attrs;
      v.spaceBefore = attrFrom->spaceBefore;
      // The word before it took this model's place already ("Excel" at the
      // start becomes "O Excel"): two words never run together.
      for (int j = 1; j < i && v.spaceBefore == 0; ++j)
        if (nodes[j].attrFrom == record.attrFrom) v.spaceBefore = 1;
    } else {
      v.spaceBefore = 1;  // a later word without a model stands apart
    }

    const SVertex* t = nullptr;
    if (hasSource) {
      SStackNode& sn = src->nodes[static_cast<int>(sourceNode)];
      int b = glr::BestVertex(sn);
      if (b >= 0) t = &sn.vertices[b];
    }
    SLabel label(record);
    if (t != nullptr && !IsLeaf(*t)) {
      // A phrase: TransferNode fills it later through the map.
      v.rule = -1;
      v.lhs = TargetSymbol(in, label.text, label.length);
      v.word = -1;
      v.frame = nullptr;
      if (copyFeatures != 0) v.features = t->features;
      continue;
    }
    const bool added = s < 0 && record.surface >= 0 && record.surface < sourceChildren &&
                       carried[static_cast<std::size_t>(record.surface)] != 0;
    ExpandWordChild(in, src != nullptr ? *src : tgt, tgt, label.text, label.length, t, surface, added, child,
                    copyFeatures);
  }
}

// A word child: the translation of a source leaf, a literal target word or the
// empty word, made a new word of the target sentence under vertex 0 of `node`.
void CTransferBuilder::ExpandWordChild(const SInputs& in, CSentence& source, CSentence& target, const char* label,
                                       int labelLength, const SVertex* t, const SVertex* w, bool added, int node,
                                       int copyFeatures) {
  IDic* dictionary = in.dictionary;
  const BYTE lang = static_cast<BYTE>(in.language);
  IFrame* sourceFrame = t != nullptr ? t->frame : nullptr;
  IFrameSet* entry = nullptr;  // one reference
  CStr kept;                   // the text the word gets without a usable entry
  bool hasKept = false;
  if (labelLength == 0 || label[0] != '/') {
    if (sourceFrame != nullptr && sourceFrame->GetTranslationCount() > 0) {
      if (ITranslation* translation = sourceFrame->GetTranslation(0)) {
        kept = translation->GetText();
        hasKept = !kept.IsEmpty();
        if (hasKept && dictionary != nullptr) {
          CStr key = kept;
          entry = dictionary->GetEntry(lang, &key);
        }
      }
    }
  } else {
    kept.Assign(label + 1, labelLength - 1);
    hasKept = true;  // "/" alone: the empty word
    if (!kept.IsEmpty() && dictionary != nullptr) {
      CStr key = kept;
      entry = dictionary->GetEntry(lang, &key);
      if (entry == nullptr && sourceFrame != nullptr) {
        entry = dictionary->NewFrameSet(lang);
        if (entry != nullptr) {
          entry->AddFrameFor(MetaNameOf(sourceFrame), CStr(), CStr());
          entry->SetKey(kept, 1);
        }
      }
    }
  }

  IFrame* frame = nullptr;
  IFrameSets* result = nullptr;
  if (entry != nullptr) {
    CStr wanted = sourceFrame != nullptr ? MetaNameOf(sourceFrame)
                                         : (entry->GetFrameCount() > 0 ? MetaNameOf(entry->GetFrame(0)) : CStr());
    for (LONG f = 0; f < entry->GetFrameCount() && frame == nullptr; ++f) {
      IFrame* candidate = entry->GetFrame(f);
      if (candidate != nullptr && MetaNameOf(candidate) == wanted) frame = candidate;
    }
    if (frame != nullptr) {
      result = dictionary->NewFrameSets(lang);
      if (result != nullptr)
        result->Add(entry);
      else
        frame = nullptr;  // nothing would hold the entry
    }
  }

  // A new word that takes a plain source word's surface stands for that word
  // (an English "at" that becomes "a" and "o"), so the word counts as
  // translated; a group's words are only carried by the word made from it.
  int origin = -1;
  if (t != nullptr && IsLeaf(*t))
    origin = t->word;
  else if (t == nullptr && w != nullptr && IsLeaf(*w) && WordInRange(source, w->word) &&
           source.words[w->word].subSentence == nullptr)
    origin = w->word;
  const int wi = NewTargetWord(target, origin);
  CWord& word = target.words[wi];
  SVertex& v = target.nodes[node].vertices[0];
  v.rule = -1;
  v.lhs = -1;
  v.word = wi;
  v.frame = frame;
  word.attributes = v.attrs;
  word.spaceBefore = v.spaceBefore;
  if (frame != nullptr) {
    const CWord* d = w != nullptr && WordInRange(source, w->word) ? &source.words[w->word] : nullptr;
    if (d != nullptr) {
      if (t != nullptr) {
        word.kind = d->kind;
        word.subSentence = d->subSentence;
        if (word.subSentence != nullptr) word.subSentence->AddRef();
      }
      word.caseClass = d->caseClass;
      // The capital of a sentence's first word marks the sentence, not the word
      // (unless every word has one, as in a title), and that of a one-letter
      // pronoun ("I") is no more: the translation is written in small letters
      // unless the dictionary spells it with a capital (a name), and the
      // generation capitalises whichever word comes first. A capital the
      // English dictionary itself spells (January, English) is English
      // orthography: Portuguese writes "janeiro", "inglÃªs".
      if (t != nullptr && d->caseClass == CStr::CASE_CAPITALISED && IsLeaf(*t) && IsLowerKey(frame) &&
          ((sourceFrame != nullptr && !IsLowerKey(sourceFrame)) ||
           (d->text.Length() == 1 ? MetaNameOf(w->frame) == "pn"
                                  : w->word == source.words.head && source.firstCaseClass == CStr::CASE_CAPITALISED &&
                                        !SecondWordCapitalised(source))))
        word.caseClass = CStr::CASE_LOWER;
      // A word of the template's own ("de", an article) is written in small
      // letters beside a capitalised name ("Gerenciador de Arquivos") or an
      // acronym; only a heading in capitals keeps it in capitals. The
      // sentence's first word is capitalised when it is written.
      if (t == nullptr && !sourceAllCapitals &&
          (d->caseClass == CStr::CASE_CAPITALISED || d->caseClass == CStr::CASE_UPPER))
        word.caseClass = CStr::CASE_LOWER;
      if (!added) {
        word.innerAttributes = d->innerAttributes;
        word.runText = d->text;
        word.hasInner = d->hasInner;
        word.headFirst = d->hasInner != 0 && d->text.Find(' ') > 0 && PutsHeadFirst(sourceFrame, entry) ? 1 : 0;
      }
    }
    word.result = result;
    in.target.LeafProperties(word, frame, v.features);
    if (copyFeatures != 0 && t != nullptr) v.features.Merge(t->features, 0);
  } else {
    // No usable entry: the translation, the literal or the source word as text.
    const CWord* d = t != nullptr && WordInRange(source, t->word) ? &source.words[t->word] : nullptr;
    if (d != nullptr) {
      word.kind = d->kind;
      word.innerAttributes = d->innerAttributes;
      word.runText = d->text;
      word.hasInner = d->hasInner;
      word.subSentence = d->subSentence;
      if (word.subSentence != nullptr) word.subSentence->AddRef();
      word.text = hasKept ? kept : d->text;
    } else {
      word.text = kept;
    }
    word.caseClass = static_cast<BYTE>(word.text.CaseClass());
    if (copyFeatures != 0 && t != nullptr) v.features = t->features;
  }
  if (entry != nullptr) entry->Release();
}

void CTransferBuilder::LinkProperty(CSentence& to, SVertex* vertex, int targetChild, const char* targetName,
                                    int sourceChild, const char* sourceName) {
  if (vertex == nullptr || targetName == nullptr || sourceName == nullptr ||
      *targetName == 0 || *sourceName == 0)
    return;
  auto end = [&](int child, std::int32_t& node, std::int32_t& index) {
    if (child == -1) {
      node = vertex->node;
      index = vertex->index;
      return node >= 0 && index >= 0;
    }
    if (child < 0 || child >= vertex->children.Count()) return false;
    long n = vertex->children[child];
    if (!NodeInRange(to, n)) return false;
    node = static_cast<std::int32_t>(n);
    index = 0;
    return true;
  };
  std::int32_t tNode = -1, tVertex = -1, sNode = -1, sVertex = -1;
  if (!end(targetChild, tNode, tVertex) || !end(sourceChild, sNode, sVertex)) return;
  SResolveProperty& link = pendingLinks[pendingLinks.Add()];
  link.targetNode = tNode;
  link.targetVertex = tVertex;
  link.targetName = LinkName(targetName);
  link.sourceNode = sNode;
  link.sourceVertex = sVertex;
  link.sourceName = LinkName(sourceName);
  link.checked = false;
}

// The target's symbols stay as they are while a sentence is transferred, and
// its templates name the same few categories over and over: within a sentence
// a short label's symbol is looked up once.
int CTransferBuilder::TargetSymbol(const SInputs& in, const char* label, int length) {
  if (!symbolsKept || length <= 0 || length > kShortLabel) return in.target.SymbolIndex(label);
  const std::uint64_t key = ShortKey(label, length);
  for (std::size_t i = 0; i < symbolCount; ++i)
    if (symbolKeys[i] == key) return symbolIndices[i];
  const int index = in.target.SymbolIndex(label);
  if (symbolCount < kKeptSymbols) {
    symbolKeys[symbolCount] = key;
    symbolIndices[symbolCount] = index;
    ++symbolCount;
  }
  return index;
}

// Rules link by a few constant names, handed in by address again and again.
// The address only finds the slot: the bytes decide, so a name at an address
// that held another one is never taken for it.
CStr CTransferBuilder::LinkName(const char* name) {
  SLinkName& slot = linkNames[(reinterpret_cast<std::uintptr_t>(name) >> 2) % kLinkNames];
  if (slot.address != name || std::strcmp(slot.name.Text(), name) != 0) {
    slot.name = CStr::Common(name);
    slot.address = name;
  }
  return slot.name;
}

void CTransferBuilder::ResolveProperties(CSentence& to) { ResolveLinks(to, false); }

void CTransferBuilder::ResolveChanged(CSentence& to, int changed) {
  if (pendingLinks.Count() == 0) return;  // marks serve the links alone
  // A node is changed when it bears this call's mark; marks of earlier calls
  // are told apart by their number, so none is ever wiped.
  if (changedMarks.size() < static_cast<std::size_t>(to.nodes.capacity))
    changedMarks.resize(static_cast<std::size_t>(to.nodes.capacity), 0);
  if (++changedMark == 0) {
    std::fill(changedMarks.begin(), changedMarks.end(), 0);
    changedMark = 1;
  }
  MarkChanged(changed);
  if (SVertex* vertex = VertexAt(to, changed, 0))
    for (int k = 0; k < vertex->children.Count(); ++k) MarkChanged(vertex->children[k]);
  ResolveLinks(to, true);
}

void CTransferBuilder::MarkChanged(long node) {
  if (node >= 0 && static_cast<std::size_t>(node) < changedMarks.size())
    changedMarks[static_cast<std::size_t>(node)] = changedMark;
}

void CTransferBuilder::ResolveLinks(CSentence& to, bool onlyChanged) {
  auto touched = [&](int node) {
    return !onlyChanged ||
           (node >= 0 && static_cast<std::size_t>(node) < changedMarks.size() &&
            changedMarks[static_cast<std::size_t>(node)] == changedMark);
  };
  // A link may feed the source of one listed before it, so a pass repeats when
  // a link applied after one that stayed pending; otherwise a two-step link
  // made by the last rule of a sentence would never be applied. A pending link
  // checked after every link that applied would only read the same again.
  for (bool again = true; again;) {
    again = false;
    bool pendingBefore = false;
    for (int l = pendingLinks.head; l >= 0;) {
      int next = pendingLinks.nodes[l].next;
      SResolveProperty& link = pendingLinks[l];
      if (link.checked && !touched(link.sourceNode) && !touched(link.targetNode)) {
        pendingBefore = true;
        l = next;
        continue;
      }
      SVertex* target = VertexAt(to, link.targetNode, link.targetVertex);
      SVertex* source = VertexAt(to, link.sourceNode, link.sourceVertex);
      bool done = target == nullptr || source == nullptr;  // an end without analysis: nothing to link
      if (!done) {
        const int at = source->features.Index(link.sourceName);
        if (at >= 0) {
          CStr value = source->features.values[at];
          target->features.Set(link.targetName, value, 1);
          done = true;
          again = again || pendingBefore;
          if (onlyChanged) MarkChanged(link.targetNode);
        }
      }
      if (done) {
        link.targetName = CStr();
        link.sourceName = CStr();
        pendingLinks.Remove(l);
      } else {
        link.checked = true;
        pendingBefore = true;
      }
      l = next;
    }
  }
}

void CTransferBuilder::ClearLinks() {
  for (int l = pendingLinks.head; l >= 0; l = pendingLinks.nodes[l].next) {
    pendingLinks[l].targetName = CStr();
    pendingLinks[l].sourceName = CStr();
  }
  pendingLinks.Clear();
}

/*
 * Gives rule actions access to the children of a production by position, without null checks of
 * their own. Node tests the list and the range, FirstVertex goes on to the first vertex, and the
 * readers built on them return empty text or false where a link is absent. Feature lists come from
 * operator[], which remembers those it finds for the first kCached children. The two functions at
 * the end combine features into tests that several actions share.
 */
#include "modules/enparse/ActionArgs.h"

#include "dictionary/Dic.h"

namespace enparse {

SStackNode* CChildren::Node(int k) const {
  if (children_ == nullptr || k < 0 || k >= children_->Count()) return nullptr;
  return (*children_)[k];
}

const SVertex* CChildren::FirstVertex(int k) const {
  SStackNode* node = Node(k);
  if (node == nullptr || node->vertices.Count() == 0) return nullptr;
  return &node->vertices[0];
}

CProperties& CChildren::operator[](int k) {
  // Only lists that were found are cached; a child without one is looked up again at each call.
  if (k >= 0 && k < kCached && cache_[k] != nullptr) return *cache_[k];
  SStackNode* node = Node(k);
  CProperties* features = nullptr;
  if (node != nullptr && node->vertices.Count() > 0 && parser_ != nullptr)
    features = parser_->GetNodeProperties(node);
  if (features == nullptr) {
    // All children without features share this list, so a reference kept from an earlier call is
    // emptied here as well.
    scratch_.Clear();
    return scratch_;
  }
  // Needs no test for a negative k: Node returned null for it, and the scratch list was handed out
  // above.
  if (k < kCached) cache_[k] = features;
  return *features;
}

CStr CChildren::Key(int k) {
  const SVertex* vertex = FirstVertex(k);
  if (vertex == nullptr || vertex->frame == nullptr) return CStr();
  IFrameSet* entry = vertex->frame->GetFrameSet();
  return entry != nullptr ? entry->GetKey() : CStr();
}

CStr CChildren::Word(int k) {
  const SVertex* vertex = FirstVertex(k);
  if (vertex == nullptr || vertex->word < 0 || parser_ == nullptr) return CStr();
  const CStr* text = parser_->GetWordText(vertex->word);
  if (text == nullptr) return CStr();
  // Lower-cased in a copy, because the parser's own text must keep the capitals that the case
  // tests read.
  CStr word(*text);
  word.MakeLower();
  return word;
}

bool CChildren::IsCapitalisedInside(int k) { return CapitalisedInside(k, false, CStr::CASE_CAPITALISED); }

bool CChildren::OpensCapitalisedInside(int k) { return CapitalisedInside(k, true, CStr::CASE_CAPITALISED); }

bool CChildren::IsUpperInside(int k) { return CapitalisedInside(k, false, CStr::CASE_UPPER); }

// The sentence's first word is refused, as its capital says nothing. A vertex without a word of
// its own is judged by its first child: for the two children of "Element Wizard" that happens only
// with `anyPhrase`, otherwise the answer is false.
bool CChildren::CapitalisedInside(int k, bool anyPhrase, int caseClass) {
  SStackNode* node = Node(k);
  if (node == nullptr || node->vertices.Count() == 0 || parser_ == nullptr || Is(k, kSeq, "first")) return false;
  SVertex* vertex = &node->vertices[0];
  const CStr* text = nullptr;
  if (vertex->word >= 0)
    text = parser_->GetWordText(vertex->word);
  else if (anyPhrase ? vertex->children.Count() > 0 : vertex->children.Count() == 1)
    text = parser_->GetChildWordText(vertex, 0);
  return text != nullptr && text->CaseClass() == caseClass;
}

CStr CChildren::Translation(int k) {
  const SVertex* vertex = FirstVertex(k);
  if (vertex == nullptr || vertex->frame == nullptr || vertex->frame->GetTranslationCount() <= 0) return CStr();
  ITranslation* translation = vertex->frame->GetTranslation(0);
  return translation != nullptr ? translation->GetText() : CStr();
}

// Keeps the case as written, unlike Word. A phrase of two or more children gives empty text.
CStr CChildren::PhraseText(int k) {
  SStackNode* node = Node(k);
  if (node == nullptr || node->vertices.Count() == 0 || parser_ == nullptr) return CStr();
  SVertex* vertex = &node->vertices[0];
  const CStr* text = vertex->word >= 0 ? parser_->GetWordText(vertex->word)
                     : vertex->children.Count() == 1 ? parser_->GetChildWordText(vertex, 0)
                                                     : nullptr;
  return text != nullptr ? *text : CStr();
}

// Tests A to Z only, so an accented capital does not count. The place in the sentence is not
// looked at; IsKeyCapInside adds that through CapitalisedInside.
bool CChildren::StartsUpper(int k) {
  SStackNode* node = Node(k);
  if (node == nullptr || node->vertices.Count() == 0 || parser_ == nullptr) return false;
  SVertex* vertex = &node->vertices[0];
  const CStr* text = vertex->word >= 0 ? parser_->GetWordText(vertex->word)
                     : vertex->children.Count() == 1 ? parser_->GetChildWordText(vertex, 0)
                                                     : nullptr;
  return text != nullptr && text->Length() > 0 && text->Text()[0] >= 'A' && text->Text()[0] <= 'Z';
}

CStr CChildren::InnerGet(int k, int j, const char* name) {
  SStackNode* node = Node(k);
  if (node == nullptr || node->vertices.Count() == 0 || parser_ == nullptr) return CStr();
  SVertex* vertex = &node->vertices[0];
  if (j < 0 || j >= vertex->children.Count()) return CStr();
  const CProperties* inner = parser_->GetChildProperties(vertex, j);
  return inner != nullptr ? inner->Get(name) : CStr();
}

// Looks at the count alone, so it can be true where Translation gives an empty text.
bool CChildren::HasTranslation(int k) {
  const SVertex* vertex = FirstVertex(k);
  return vertex != nullptr && vertex->frame != nullptr && vertex->frame->GetTranslationCount() > 0;
}

// Searches the whole entry, not just the frame chosen for this reading: NP_a asks for "v" to see
// that an adjective's word is also a verb.
bool CChildren::EntryHas(int k, const char* metaName) {
  const SVertex* vertex = FirstVertex(k);
  IFrameSet* entry = vertex != nullptr && vertex->frame != nullptr ? vertex->frame->GetFrameSet() : nullptr;
  return entry != nullptr && entry->FindFrameByMetaName(CStr(metaName)) != nullptr;
}

CStr CChildren::LastWord() {
  CStr last;
  if (parser_ != nullptr) parser_->GetLastWordText(&last);
  return last;
}

bool BareStateAdjective(CChildren& c, int k) {
  if (!c.Is(k, kFirst, "a") || c.Is(k, kSeq, "last") || c.Is(k, kA_nc, "y")) return false;
  // With kA_st at "y" the result is false even if kA_e is "y"; such an adjective may follow an
  // article.
  return c.Is(k, kA_st, "p") || (c.Is(k, kA_e, "y") && !c.Is(k, kA_st, "y"));
}

// The production test limits this to the noun alone: "the supports" inherits kNoPlural from its
// noun, but its case is NP_at_NP.
bool BareKeptSingular(CChildren& c, int k) { return c.Is(k, Production::NP_n) && c.Is(k, kNoPlural, "yes"); }

}  // namespace enparse

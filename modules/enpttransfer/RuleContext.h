#pragma once
// What a transfer rule works with: the source vertex and its children (read through
// the source parser), the target vertex and the children its template made (through
// the target parser), and the few operations every rule is written in.
//
// Target children are numbered by their position at the time of the call, so after a
// move the numbers follow the new order. A child the engine cannot hand out (a node
// without analysis) reads as empty and ignores what is set on it.
//
// The source side is read by English feature names (en::), the target side read and
// written by Portuguese ones (pt::), both from the grammars' generated contracts, so
// a feature read from the wrong side, or misspelt, does not compile.

#include <cstring>
#include <initializer_list>

#include "engine/ParseShared.h"
#include "include/Properties.h"
#include "include/Str.h"
#include "modules/enparse/EnglishGrammar.h"
#include "modules/ptparse/PortugueseGrammar.h"

namespace enpttransfer {

namespace en = english;
namespace pt = portuguese;
using english::Production;

// The vertex itself, where a child index is expected.
inline constexpr int kVertex = -1;

// True when `value` is one of the texts.
inline bool OneOf(const CStr& value, std::initializer_list<const char*> texts) {
  for (const char* text : texts)
    if (value == text) return true;
  return false;
}

class CRule {
 public:
  CRule(IParse* source, IParse* target, SVertex* sourceVertex, SVertex* targetVertex,
        CTextAttr* attrs, int spaceBefore, TVector<long>* map)
      : source_(source), target_(target), sourceVertex_(sourceVertex), vertex_(targetVertex),
        attrs_(attrs), spaceBefore_(spaceBefore), map_(map) {}
  CRule(const CRule&) = delete;
  CRule& operator=(const CRule&) = delete;

  // --- the source side ---------------------------------------------------
  CProperties& SourceVertex() { return sourceVertex_->features; }
  CStr Source(en::Feature name) const { return sourceVertex_->features.Get(name.Text()); }
  bool SourceIs(en::Feature name, const char* value) const { return Source(name) == value; }
  CStr SourceChild(int k, en::Feature name) { return SourceChild(k, name.Text()); }
  bool SourceChildIs(int k, en::Feature name, const char* value) {
    return SourceChild(k, name) == value;
  }
  bool SourceChildHas(int k, en::Feature name) {
    const CProperties* features = source_->GetChildProperties(sourceVertex_, k);
    return features != nullptr && features->Has(name.Text()) != 0;
  }
  // Source child k reads as English production p: its "case" is p's.
  bool SourceChildIs(int k, Production p) { return SourceChild(k, en::kCaseFeature) == en::CaseText(p); }
  bool SourceChildIn(int k, std::initializer_list<Production> productions) {
    const CStr shape = SourceChild(k, en::kCaseFeature);
    for (Production p : productions)
      if (shape == en::CaseText(p)) return true;
    return false;
  }
  // The dictionary key of source child k's frame (a terminal with a frame).
  CStr SourceKey(int k) {
    CStr key;
    source_->GetChildKey(sourceVertex_, k, &key);
    return key;
  }
  // The text of source child k's word (a terminal).
  CStr SourceWord(int k) {
    const CStr* text = source_->GetChildWordText(sourceVertex_, k);
    return text != nullptr ? *text : CStr();
  }

  // Source child k (a terminal) is written with a capital inside the sentence:
  // a name, or the label of something on the screen ("the Save button").
  bool SourceCapitalisedInside(int k) {
    return !SourceChildIs(k, en::kSeq, "first") && SourceWord(k).CaseClass() == CStr::CASE_CAPITALISED;
  }

  // --- the target side ---------------------------------------------------
  CProperties& Vertex() { return vertex_->features; }
  CStr Get(pt::Feature name) const { return grammar::Get(vertex_->features, name); }
  bool Is(pt::Feature name, const char* value) const { return Get(name) == value; }
  bool Has(pt::Feature name) const { return grammar::Has(vertex_->features, name); }

  void Expand(const STemplateNode* nodes) {
    target_->ExpandTemplate(sourceVertex_, vertex_, attrs_, spaceBefore_, map_, nodes, 0);
  }

  // Target child k's features, the vertex's for kVertex; null when it has none.
  CProperties* Child(int k) {
    return k == kVertex ? &vertex_->features : target_->GetChildProperties(vertex_, k);
  }
  CStr ChildGet(int k, pt::Feature name) {
    const CProperties* features = Child(k);
    return features != nullptr ? grammar::Get(*features, name) : CStr();
  }
  bool ChildIs(int k, pt::Feature name, const char* value) { return ChildGet(k, name) == value; }
  bool ChildHas(int k, pt::Feature name) {
    const CProperties* features = Child(k);
    return features != nullptr && grammar::Has(*features, name);
  }

  // child k := source child s (every feature).
  void CopyFromSource(int k, int s) {
    CProperties* to = Child(k);
    const CProperties* from = source_->GetChildProperties(sourceVertex_, s);
    if (to == nullptr) return;
    if (from != nullptr)
      *to = *from;
    else
      to->Clear();
  }
  // child k := source vertex.
  void CopyFromSourceVertex(int k) {
    if (CProperties* to = Child(k)) *to = sourceVertex_->features;
  }
  // child k := target child (or vertex) j.
  void CopyFrom(int k, int j) {
    CProperties* to = Child(k);
    const CProperties* from = Child(j);
    if (to == nullptr || from == nullptr || to == from) return;
    *to = *from;
  }
  // Merges the source vertex (s = kVertex) or source child s into target child k.
  void MergeFromSource(int k, int s) {
    CProperties* to = Child(k);
    const CProperties* from =
        s == kVertex ? &sourceVertex_->features : source_->GetChildProperties(sourceVertex_, s);
    if (to != nullptr && from != nullptr) to->Merge(*from, 1);
  }

  // Sets one value now, overwriting; an empty value stores nothing.
  void Set(int k, pt::Feature name, const char* value) {
    if (CProperties* features = Child(k)) features->Set(name.Text(), value, 1);
  }
  void Set(int k, pt::Feature name, const CStr& value) {
    if (value.IsEmpty()) return;
    if (CProperties* features = Child(k)) features->Set(CStr::Common(name.Text()), value, 1);
  }
  // child k.name = target child (or vertex) j's value of the same name.
  void SetFrom(int k, int j, pt::Feature name) { Set(k, name, ChildGet(j, name)); }
  // child k.name = source child s's (the source vertex's for kVertex) `from`.
  void SetFromSource(int k, pt::Feature name, int s, en::Feature from) {
    Set(k, name, s == kVertex ? Source(from) : SourceChild(s, from));
  }
  void Remove(int k, pt::Feature name) {
    if (CProperties* features = Child(k)) grammar::Remove(*features, name);
  }

  // A deferred copy: to.toName <= from.fromName, applied by the engine once the
  // source end has the feature.
  void Link(int to, pt::Feature toName, int from, pt::Feature fromName) {
    target_->LinkProperty(vertex_, to, toName.Text(), from, fromName.Text());
  }
  // to.agent <= from.agent and to.agent_gender <= from.agent_gender.
  void LinkAgent(int to, int from = kVertex) {
    Link(to, pt::kAgent, from, pt::kAgent);
    Link(to, pt::kAgentGender, from, pt::kAgentGender);
  }
  // to.agent <= from.person and to.agent_gender <= from.gender.
  void LinkAgentFromPerson(int to, int from) {
    Link(to, pt::kAgent, from, pt::kPerson);
    Link(to, pt::kAgentGender, from, pt::kGender);
  }
  // child k.agent and child k.agent_gender = the vertex's, now.
  void SetAgent(int k) {
    SetFrom(k, kVertex, pt::kAgent);
    SetFrom(k, kVertex, pt::kAgentGender);
  }

  void Move(int from, int to) { target_->MoveChild(vertex_, map_, from, to); }

 private:
  CStr SourceChild(int k, const char* name) {
    const CProperties* features = source_->GetChildProperties(sourceVertex_, k);
    return features != nullptr ? features->Get(name) : CStr();
  }

  IParse* source_;
  IParse* target_;
  SVertex* sourceVertex_;
  SVertex* vertex_;
  CTextAttr* attrs_;
  int spaceBefore_;
  TVector<long>* map_;
};

// Source child k ends in "it" or "them" as an object ("... and close it"): the
// pronoun takes the gender of an object named before it.
inline bool PronounObject(CRule& r, int k) { return OneOf(r.SourceChild(k, en::kObjectPn), {"it", "them"}); }

// A template copied for one call, so that the rule may change a label without
// touching the module's static data.
template <int N>
class CTemplateCopy {
 public:
  explicit CTemplateCopy(const STemplateNode (&nodes)[N]) {
    std::memcpy(nodes_, nodes, sizeof(nodes_));
  }
  const STemplateNode* Nodes() const { return nodes_; }

  // Makes target child k the literal word "/" + word + suffix. A word that does not
  // fit the label leaves the label as it was (the child keeps its own translation or
  // text), so an outsized word from the page or a dictionary is never cut or spilled.
  bool SetWord(int k, const CStr& word, const char* suffix = "") {
    const std::size_t wordLength = static_cast<std::size_t>(word.Length());
    const std::size_t suffixLength = std::strlen(suffix);
    if (1 + wordLength + suffixLength >= sizeof(nodes_[0].label)) return false;
    char* label = nodes_[k + 1].label;
    label[0] = '/';
    std::memcpy(label + 1, word.Text(), wordLength);
    std::memcpy(label + 1 + wordLength, suffix, suffixLength + 1);
    return true;
  }

 private:
  STemplateNode nodes_[N];
};

}  // namespace enpttransfer

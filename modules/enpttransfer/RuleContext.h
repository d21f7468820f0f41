#pragma once
// What a transfer rule works with: the source vertex and its children (read through
// the source parser), the target vertex and the children its template made (through
// the target parser), and the few operations every rule is written in.
//
// Target children are numbered by their position at the time of the call, so after a
// move the numbers follow the new order. A child the engine cannot hand out (a node
// without analysis) reads as empty and ignores what is set on it.

#include <cstring>
#include <initializer_list>

#include "engine/ParseShared.h"
#include "include/Properties.h"
#include "include/Str.h"

namespace enpttransfer {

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
  CStr Source(const char* name) const { return sourceVertex_->features.Get(name); }
  bool SourceIs(const char* name, const char* value) const { return Source(name) == value; }
  CStr SourceChild(int k, const char* name) {
    const CProperties* features = source_->GetChildProperties(sourceVertex_, k);
    return features != nullptr ? features->Get(name) : CStr();
  }
  bool SourceChildIs(int k, const char* name, const char* value) {
    return SourceChild(k, name) == value;
  }
  bool SourceChildHas(int k, const char* name) {
    const CProperties* features = source_->GetChildProperties(sourceVertex_, k);
    return features != nullptr && features->Has(name) != 0;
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
    return !SourceChildIs(k, "seq", "first") && SourceWord(k).CaseClass() == CStr::CASE_CAPITALISED;
  }

  // --- the target side ---------------------------------------------------
  CProperties& Vertex() { return vertex_->features; }
  CStr Get(const char* name) const { return vertex_->features.Get(name); }
  bool Is(const char* name, const char* value) const { return Get(name) == value; }
  bool Has(const char* name) const { return vertex_->features.Has(name) != 0; }

  void Expand(const STemplateNode* nodes) {
    target_->ExpandTemplate(sourceVertex_, vertex_, attrs_, spaceBefore_, map_, nodes, 0);
  }

  // Target child k's features, the vertex's for kVertex; null when it has none.
  CProperties* Child(int k) {
    return k == kVertex ? &vertex_->features : target_->GetChildProperties(vertex_, k);
  }
  CStr ChildGet(int k, const char* name) {
    const CProperties* features = Child(k);
    return features != nullptr ? features->Get(name) : CStr();
  }
  bool ChildIs(int k, const char* name, const char* value) { return ChildGet(k, name) == value; }
  bool ChildHas(int k, const char* name) {
    const CProperties* features = Child(k);
    return features != nullptr && features->Has(name) != 0;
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
  void Set(int k, const char* name, const char* value) {
    if (CProperties* features = Child(k)) features->Set(name, value, 1);
  }
  void Set(int k, const char* name, const CStr& value) {
    if (value.IsEmpty()) return;
    if (CProperties* features = Child(k)) features->Set(CStr::Common(name), value, 1);
  }
  // child k.name = target child (or vertex) j's value of the same name.
  void SetFrom(int k, int j, const char* name) { Set(k, name, ChildGet(j, name)); }
  // child k.name = source child s's (the source vertex's for kVertex).
  void SetFromSource(int k, int s, const char* name) {
    Set(k, name, s == kVertex ? Source(name) : SourceChild(s, name));
  }
  void Remove(int k, const char* name) {
    if (CProperties* features = Child(k)) features->Remove(name);
  }

  // A deferred copy: to.toName <= from.fromName, applied by the engine once the
  // source end has the feature.
  void Link(int to, const char* toName, int from, const char* fromName) {
    target_->LinkProperty(vertex_, to, toName, from, fromName);
  }
  // to.agent <= from.agent and to.agent_gender <= from.agent_gender.
  void LinkAgent(int to, int from = kVertex) {
    Link(to, "agent", from, "agent");
    Link(to, "agent_gender", from, "agent_gender");
  }
  // to.agent <= from.person and to.agent_gender <= from.gender.
  void LinkAgentFromPerson(int to, int from) {
    Link(to, "agent", from, "person");
    Link(to, "agent_gender", from, "gender");
  }
  // child k.agent and child k.agent_gender = the vertex's, now.
  void SetAgent(int k) {
    SetFrom(k, kVertex, "agent");
    SetFrom(k, kVertex, "agent_gender");
  }

  void Move(int from, int to) { target_->MoveChild(vertex_, map_, from, to); }

 private:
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
inline bool PronounObject(CRule& r, int k) { return OneOf(r.SourceChild(k, "object_pn"), {"it", "them"}); }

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

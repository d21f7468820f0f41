#pragma once
// A recording IParse for the transfer rules: as the source parser it answers from a
// hand-built source vertex and its children; as the target parser it builds the
// children a template names, records every link and moves children as the engine
// does (the child map follows the child).

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/ParseShared.h"
#include "modules/enpttransfer/Rules.h"

namespace enpttest {

using Features = std::vector<std::pair<std::string, std::string>>;

inline CProperties Props(const Features& features) {
  CProperties p;
  for (const auto& [name, value] : features) p.Set(name.c_str(), value.c_str(), 1);
  return p;
}

inline std::string Text(const CStr& text) { return std::string(text.Text(), static_cast<size_t>(text.Length())); }

// "name=value name=value", in list order.
inline std::string Dump(const CProperties* p) {
  if (p == nullptr) return "<none>";
  std::string out;
  for (int i = 0; i < p->Count(); ++i) {
    if (!out.empty()) out += ' ';
    out += Text(p->names[i]) + "=" + Text(p->values[i]);
  }
  return out;
}

// One template record in the notation of the rules: CAT[k], CAT[k;j;m], /w[new;j;m].
inline std::string Record(const STemplateNode& node) {
  std::string out = node.label;
  if (node.source >= 0 && node.source == node.surface && node.source == node.attrFrom)
    return out + "[" + std::to_string(node.source) + "]";
  out += "[" + (node.source < 0 ? std::string("new") : std::to_string(node.source));
  return out + ";" + std::to_string(node.surface) + ";" + std::to_string(node.attrFrom) + "]";
}

inline std::string Describe(const STemplateNode* nodes) {
  std::string out = std::string(nodes[0].label) + " ->";
  for (int i = 1; i <= nodes[0].source; ++i) out += " " + Record(nodes[i]);
  return out;
}

class CRecordingParse final : public IParse {
 public:
  // --- source side ---
  std::vector<CProperties> sourceChildren;
  std::map<int, std::string> words;  // source child -> word text
  std::map<int, std::string> keys;   // source child -> dictionary key

  // --- target side ---
  struct SNode {
    std::string label;
    CProperties features;
  };
  std::vector<SNode> nodes;
  std::vector<std::string> expanded;  // every template, described
  std::vector<std::string> links;     // "c1.agent<=v.person"
  std::vector<std::string> moves;
  std::map<std::string, CProperties> leafFeatures;  // label -> what the target frame gives
  int expandCount = 0;

  CProperties* GetChildProperties(SVertex* vertex, int k) override {
    if (k < 0 || k >= vertex->children.Count()) {
      ADD_FAILURE() << "child " << k << " of " << vertex->children.Count();
      return nullptr;
    }
    const long id = vertex->children[k];
    if (isTarget_) return &nodes[static_cast<size_t>(id)].features;
    return &sourceChildren[static_cast<size_t>(id)];
  }
  CProperties* GetNodeProperties(SStackNode*) override {
    ADD_FAILURE() << "GetNodeProperties";
    return nullptr;
  }
  const CStr* GetWordText(int) override {
    ADD_FAILURE() << "GetWordText";
    return nullptr;
  }
  const CStr* GetChildWordText(SVertex*, int k) override {
    EXPECT_FALSE(isTarget_);
    auto it = words.find(k);
    if (it == words.end()) {
      ADD_FAILURE() << "no word for source child " << k;
      return nullptr;
    }
    wordHold_ = it->second.c_str();
    return &wordHold_;
  }
  CStr* GetChildKey(SVertex*, int k, CStr* out) override {
    EXPECT_FALSE(isTarget_);
    auto it = keys.find(k);
    if (it == keys.end()) {
      ADD_FAILURE() << "no key for source child " << k;
      return out;
    }
    *out = it->second.c_str();
    return out;
  }
  CStr* GetLastWordText(CStr* out) override {
    ADD_FAILURE() << "GetLastWordText";
    return out;
  }
  void MoveChild(SVertex* vertex, TVector<long>* map, int from, int to) override {
    EXPECT_TRUE(isTarget_);
    moves.push_back(std::to_string(from) + "->" + std::to_string(to));
    int at = to > from ? to - 1 : to;
    long child = vertex->children[from], entry = (*map)[from];
    vertex->children.Remove(from);
    map->Remove(from);
    vertex->children.Insert(at, child);
    map->Insert(at, entry);
  }
  void ExpandTemplate(SVertex*, SVertex* target, CTextAttr*, int, TVector<long>* map,
                      const STemplateNode* records, int copyFeatures) override {
    EXPECT_TRUE(isTarget_);
    EXPECT_EQ(copyFeatures, 0);
    ++expandCount;
    expanded.push_back(Describe(records));
    while (map->Count() > 0) map->Remove(0);
    while (target->children.Count() > 0) target->children.Remove(0);
    for (int i = 1; i <= records[0].source; ++i) {
      SNode node{records[i].label, CProperties()};
      auto leaf = leafFeatures.find(node.label);
      if (leaf != leafFeatures.end()) node.features = leaf->second;
      nodes.push_back(std::move(node));
      target->children.Insert(target->children.Count(), static_cast<long>(nodes.size() - 1));
      map->Insert(map->Count(), records[i].source);
    }
  }
  void LinkProperty(SVertex*, int targetChild, const char* targetName, int sourceChild,
                    const char* sourceName) override {
    EXPECT_TRUE(isTarget_);
    auto end = [](int k) { return k < 0 ? std::string("v") : "c" + std::to_string(k); };
    links.push_back(end(targetChild) + "." + targetName + "<=" + end(sourceChild) + "." + sourceName);
  }

  void MakeTarget() { isTarget_ = true; }

 private:
  bool isTarget_ = false;
  CStr wordHold_;
};

// One call of one rule on a hand-built source vertex.
class CTransfer {
 public:
  explicit CTransfer(int production) : production_(production) { target.MakeTarget(); }

  // The source vertex's own features and its children, leftmost first.
  CTransfer& Source(const Features& features) {
    sourceVertex.features = Props(features);
    return *this;
  }
  CTransfer& Children(std::initializer_list<Features> children) {
    for (const Features& child : children) {
      source.sourceChildren.push_back(Props(child));
      sourceVertex.children.Insert(sourceVertex.children.Count(),
                                   static_cast<long>(source.sourceChildren.size() - 1));
    }
    return *this;
  }
  CTransfer& Word(int k, const char* text) {
    source.words[k] = text;
    return *this;
  }
  CTransfer& Key(int k, const char* key) {
    source.keys[k] = key;
    return *this;
  }
  // What a parent rule set on the target vertex before this rule runs.
  CTransfer& Vertex(const Features& features) {
    targetVertex.features = Props(features);
    return *this;
  }
  // The features the target dictionary frame gives a child of this label.
  CTransfer& Leaf(const char* label, const Features& features) {
    target.leafFeatures[label] = Props(features);
    return *this;
  }

  CTransfer& Run() {
    STranslatorTables tables{};
    tables.ruleCount = 76;
    tables.transferRules = enpttransfer::kTransferRules;
    result = tables.transferRules[production_](&source, &target, &sourceVertex, &targetVertex, nullptr, 0, &map);
    return *this;
  }

  // The one template expanded.
  std::string Template() const {
    EXPECT_EQ(target.expandCount, 1);
    return target.expanded.empty() ? "" : target.expanded.back();
  }
  std::string Links() const {
    std::string out;
    for (const std::string& link : target.links) out += (out.empty() ? "" : "; ") + link;
    return out;
  }
  // Target child k's features, in the current order.
  std::string Child(int k) {
    return Dump(&target.nodes[static_cast<size_t>(targetVertex.children[k])].features);
  }
  std::string VertexFeatures() const { return Dump(&targetVertex.features); }
  // The children's labels in the current order, and the child map.
  std::string Order() const {
    std::string out;
    for (int i = 0; i < targetVertex.children.Count(); ++i)
      out += (i ? " " : "") + target.nodes[static_cast<size_t>(targetVertex.children[i])].label;
    return out;
  }
  std::string Map() const {
    std::string out;
    for (int i = 0; i < map.Count(); ++i) out += (i ? " " : "") + std::to_string(map[i]);
    return out;
  }

  CRecordingParse source;
  CRecordingParse target;
  SVertex sourceVertex;
  SVertex targetVertex;
  TVector<long> map;
  int result = 0;

 private:
  int production_;
};

// One expected outcome of one rule call: the template, the links in order, and the
// features of the vertex and of each child ("" for an empty list).
struct SExpect {
  std::string templ;
  std::string links;
  std::string vertex;
  std::vector<std::string> children;
};

inline void Check(CTransfer& t, const SExpect& e) {
  EXPECT_EQ(t.result, 1);
  EXPECT_EQ(t.Template(), e.templ);
  EXPECT_EQ(t.Links(), e.links);
  EXPECT_EQ(t.VertexFeatures(), e.vertex);
  for (size_t k = 0; k < e.children.size(); ++k)
    EXPECT_EQ(t.Child(static_cast<int>(k)), e.children[k]) << "child " << k;
}

}  // namespace enpttest

namespace enpttest {

// One rule call as a row of a table.
struct SCase {
  const char* name;
  int production;
  Features source;                  // the source vertex's own features
  std::vector<Features> children;   // source children, leftmost first
  Features vertex;                  // set on the target vertex by a parent
  SExpect expect;
  std::map<int, std::string> keys = {};  // dictionary keys of source children
  std::map<std::string, Features> leaves = {};  // target frame features by label
};

inline void RunCases(const std::vector<SCase>& cases) {
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    CTransfer t(c.production);
    t.Source(c.source).Vertex(c.vertex);
    for (const Features& child : c.children) t.Children({child});
    for (const auto& [k, key] : c.keys) t.Key(k, key.c_str());
    for (const auto& [label, features] : c.leaves) t.Leaf(label.c_str(), features);
    t.Run();
    Check(t, c.expect);
  }
}

}  // namespace enpttest

#pragma once
// Runs one English rule action on hand-built children: leaves with a dictionary
// key (through a fake entry) and features, phrases with features only, and
// children without an analysis.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "tests/modules/enparse/Fakes.h"

extern "C" SParserTables* GetParserTables(SParserTables* tables);

namespace enparse_test {

struct Kid {
  enum Kind { kLeaf, kPhrase, kNone } kind;
  std::string key;
  Features features;
  std::string word;
};

// A terminal child: its word's dictionary key, its leaf features and its text
// (the key when none is given).
inline Kid L(const char* key, Features f = {}, const char* word = nullptr) {
  return {Kid::kLeaf, key, std::move(f), word != nullptr ? word : key};
}
// A phrase child: features only.
inline Kid P(Features f = {}) { return {Kid::kPhrase, "", std::move(f), ""}; }
// A child without an analysis: a node without vertices.
inline Kid N() { return {Kid::kNone, "", {}, ""}; }

inline const SParserTables& Tables() {
  static const SParserTables tables = [] {
    SParserTables t{};
    GetParserTables(&t);
    return t;
  }();
  return tables;
}

// Length of production p's right-hand side.
inline int RhsLength(int production) { return Tables().rules[production][0] - 1; }

class ActionHarness {
 public:
  explicit ActionHarness(const std::vector<Kid>& kids, std::string lastWord = "") {
    parse.lastWord = std::move(lastWord);
    for (const Kid& kid : kids) {
      auto node = std::make_unique<SStackNode>();
      if (kid.kind != Kid::kNone) {
        SVertex v;
        SetAll(v.features, kid.features);
        if (kid.kind == Kid::kLeaf) {
          auto entry = std::make_unique<FakeFrameSet>();
          entry->key = kid.key;
          v.frame = entry->AddFrameFor(CStr("x"), CStr(), CStr());
          v.word = static_cast<int>(parse.words.size());
          parse.words.push_back(kid.word);
          entries.push_back(std::move(entry));
        }
        node->vertices.Insert(0, v);
      }
      children.Insert(children.Count(), node.get());
      nodes.push_back(std::move(node));
    }
  }

  // Runs production p's action with the production's weight; 0 or 1.
  int Run(int production) {
    weight = Tables().ruleWeights[production];
    return Tables().ruleActions[production](&parse, &features, &children, &weight);
  }

  CProperties& Child(int k) {
    SStackNode* node = nodes[static_cast<size_t>(k)].get();
    return node->vertices[0].features;
  }

  FakeParse parse;
  CProperties features;
  float weight = 0.0f;
  TVector<SStackNode*> children;

 private:
  std::vector<std::unique_ptr<SStackNode>> nodes;
  std::vector<std::unique_ptr<FakeFrameSet>> entries;
};

// A feature expected on a child afterwards: child, name, value ("" = absent).
using ChildFeature = std::tuple<int, std::string, std::string>;

constexpr float kSameWeight = std::numeric_limits<float>::quiet_NaN();

struct SActionCase {
  const char* name;
  int production;
  std::vector<Kid> kids;
  bool accept;
  Features expect = {};  // on the new node; value "" = must be absent
  const char* lastWord = "";
  std::vector<ChildFeature> childExpect = {};
  float weight = kSameWeight;  // NaN: the production's weight unchanged
};

inline void RunCases(const std::vector<SActionCase>& cases) {
  for (const SActionCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.production << " " << c.name);
    ASSERT_EQ(static_cast<int>(c.kids.size()), RhsLength(c.production));
    ActionHarness h(c.kids, c.lastWord);
    int result = h.Run(c.production);
    EXPECT_EQ(result, c.accept ? 1 : 0);
    if (!c.accept) continue;
    for (const auto& [name, value] : c.expect) {
      if (value.empty())
        EXPECT_FALSE(h.features.Has(name.c_str())) << name << " = " << h.features.Get(name.c_str()).Text();
      else
        EXPECT_STREQ(h.features.Get(name.c_str()).Text(), value.c_str()) << name;
    }
    for (const auto& [k, name, value] : c.childExpect)
      EXPECT_STREQ(h.Child(k).Get(name.c_str()).Text(), value.c_str()) << "child " << k << " " << name;
    float expected = std::isnan(c.weight) ? Tables().ruleWeights[c.production] : c.weight;
    EXPECT_EQ(h.weight, expected);
  }
}

}  // namespace enparse_test

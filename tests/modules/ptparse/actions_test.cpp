// The Portuguese grammar's rule actions on small trees: the children's features
// are served by a fake parser, as the engine serves those of their best vertices.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/ptparse/PortugueseActions.h"
#include "tests/modules/ptparse/Fakes.h"
#include "tests/support/ParseStub.h"

namespace {

using pttest::Features;
using pttest::Format;

// A parser that knows only the features of the children's nodes.
class FakeParse : public IParse {
 public:
  // Entry i of features belongs to nodes[i]. The nodes get their final size before their addresses
  // go into list, because growing the vector afterwards would leave list with dangling pointers.
  explicit FakeParse(const std::vector<std::string>& children) {
    for (const std::string& f : children) features.push_back(Features(f));
    nodes.resize(children.size());
    for (SStackNode& node : nodes) list.Insert(list.Count(), &node);
  }

  // Finds the node by address, not by content. The pointer returned leads into features, so
  // whatever an action writes to a child stays there for Reduce to compare afterwards.
  CProperties* GetNodeProperties(SStackNode* node) override {
    for (std::size_t i = 0; i < nodes.size(); ++i)
      if (&nodes[i] == node) return &features[i];
    // ADD_FAILURE records the failure without stopping the test, so the action still gets a null
    // pointer back.
    ADD_FAILURE() << "not a child of the reduction";
    return nullptr;
  }
  // The overrides from here on go through Unused: a rule action that calls one of them fails the
  // test.
  CProperties* GetChildProperties(SVertex*, int) override { return Unused<CProperties*>(); }
  const CStr* GetWordText(int) override { return Unused<const CStr*>(); }
  const CStr* GetChildWordText(SVertex*, int) override { return Unused<const CStr*>(); }
  CStr* GetChildKey(SVertex*, int, CStr*) override { return Unused<CStr*>(); }
  CStr* GetLastWordText(CStr*) override { return Unused<CStr*>(); }
  void MoveChild(SVertex*, TVector<long>*, int, int) override { Unused<void*>(); }
  void ExpandTemplate(SVertex*, SVertex*, CTextAttr*, int, TVector<long>*,
                      const STemplateNode*, int) override {
    Unused<void*>();
  }
  void LinkProperty(SVertex*, int, const char*, int, const char*) override { Unused<void*>(); }

  std::vector<CProperties> features;
  std::vector<SStackNode> nodes;
  // Points into this object's own nodes, so a copied FakeParse would still refer to the nodes of
  // the original.
  TVector<SStackNode*> list;

 private:
  // T has to be a type that nullptr converts to. The void overrides have nothing to return and
  // pass void* just to satisfy this.
  template <class T>
  T Unused() {
    ADD_FAILURE() << "a rule action only reads its children's nodes";
    return nullptr;
  }
};

// One reduction: the input, and everything the action may change. Feature lists are compared as
// text, so their order counts as well as their values.
struct Case {
  int production;
  std::vector<std::string> children;  // features before
  // 1 when the action accepts the reduction, 0 when it refuses; Reduce turns any nonzero return
  // value into 1.
  int result;
  std::string features;               // the new node's, in order
  std::vector<std::string> after;     // the children's after; empty: unchanged
};

// Runs one production's action on a fresh parser and checks its result, the new node's features,
// the weight and the children.
void Reduce(const Case& c) {
  // The cases run in loops from a single source line, so this trace is what tells which of them
  // failed.
  std::string trace = "production " + std::to_string(c.production) + ":";
  for (const std::string& f : c.children) trace += " [" + f + "]";
  SCOPED_TRACE(trace);
  FakeParse parser(c.children);
  CProperties features;
  float weight = 0.5f;
  int result = ptparse::kRuleActions[c.production](&parser, &features, &parser.list, &weight);
  EXPECT_EQ(result != 0 ? 1 : 0, c.result);
  EXPECT_EQ(Format(features), c.features);
  EXPECT_EQ(weight, 0.5f) << "no action changes the weight";
  // An empty after list selects the original children, which makes an untouched input part of the
  // check in every case that leaves it out.
  const std::vector<std::string>& after = c.after.empty() ? c.children : c.after;
  // Ends Reduce on a mismatch, so the loop below can't index past the shorter list. ASSERT_EQ
  // needs a function returning void.
  ASSERT_EQ(after.size(), c.children.size());
  for (std::size_t i = 0; i < after.size(); ++i)
    EXPECT_EQ(Format(parser.features[i]), after[i]) << "child " << i;
}

// Compares the table entries themselves. The two lists together cover productions 1 to 15, so each
// one is pinned as either sharing entry 0 or differing from it. The accepted reductions leave the
// new node empty, whatever features the children have.
TEST(PortugueseRuleActions, AcceptOnlyProductionsShareOneAction) {
  for (int p : {1, 3, 12, 14, 15}) EXPECT_EQ(ptparse::kRuleActions[p], ptparse::kRuleActions[0]);
  for (int p : {2, 4, 5, 6, 7, 8, 9, 10, 11, 13})
    EXPECT_NE(ptparse::kRuleActions[p], ptparse::kRuleActions[0]) << p;
  for (int p : {0, 1, 3}) Reduce({p, {"first=n gender=feminine"}, 1, "", {}});
  for (int p : {12, 14, 15}) Reduce({p, {"first=n", "x=y", "number=plural"}, 1, "", {}});
  Reduce({14, {"A_t=t", "first=n"}, 1, "", {}});
}

// The result goes into the second child, not the new node. The first child's person wins over its
// number: person=1PS with number=plural gives agent=1PS. Without a person, plural gives 3PP and
// another number, even dual, gives 3PS. With neither, the agent stays as it was.
TEST(PortugueseRuleActions, SubjectGivesTheVerbPhraseItsAgent) {
  const Case cases[] = {
      {2, {"person=1PS gender=feminine number=plural", ""}, 1, "",
       {"person=1PS gender=feminine number=plural", "agent=1PS agent_gender=feminine"}},
      {2, {"number=plural", "time=ipresente"}, 1, "", {"number=plural", "time=ipresente agent=3PP"}},
      {2, {"number=singular gender=masculine", ""}, 1, "",
       {"number=singular gender=masculine", "agent=3PS agent_gender=masculine"}},
      {2, {"number=dual", ""}, 1, "", {"number=dual", "agent=3PS"}},
      // An existing agent is overwritten; an absent gender leaves the old one.
      {2, {"number=plural", "agent=1PS agent_gender=feminine"}, 1, "",
       {"number=plural", "agent=3PP agent_gender=feminine"}},
      {2, {"gender=feminine", "agent=2PS"}, 1, "", {"gender=feminine", "agent=2PS agent_gender=feminine"}},
      {2, {"", ""}, 1, "", {}},
  };
  for (const Case& c : cases) Reduce(c);
}

// I_f codes 01 to 04 stand for masculine singular, masculine plural, feminine singular and
// feminine plural, and override what the leaf says. A_g=f I_f=02 becomes A_g=m I_f=02 A_n=p: a
// present feature changes in place, a missing one is appended. With another code, such as >av, the
// leaf's own A_g and A_n are used.
TEST(PortugueseRuleActions, NounPhraseOfANoun) {
  for (int p : {4, 5}) {
    // Production 5 has a second child whose I_f=02 would gain A_n=p if the action spelled it out
    // too. The expected lists keep it as it was, so only the noun may be rewritten.
    std::vector<std::string> adjective = p == 5 ? std::vector<std::string>{"A_g=m I_f=02"}
                                                : std::vector<std::string>{};
    auto children = [&](const std::string& noun) {
      std::vector<std::string> list{noun};
      list.insert(list.end(), adjective.begin(), adjective.end());
      return list;
    };
    const Case cases[] = {
        // The form code is spelled out on the leaf before gender and number are read.
        {p, children("I_f=03"), 1, "first=n gender=feminine number=singular",
         children("I_f=03 A_g=f A_n=s")},
        {p, children("A_g=m"), 1, "first=n gender=masculine", {}},
        {p, children("A_g=f I_f=02"), 1, "first=n gender=masculine number=plural",
         children("A_g=m I_f=02 A_n=p")},
        {p, children("I_f=04"), 1, "first=n gender=feminine number=plural",
         children("I_f=04 A_g=f A_n=p")},
        {p, children("I_f=01 A_n=p"), 1, "first=n gender=masculine number=singular",
         children("I_f=01 A_n=s A_g=m")},
        {p, children("I_f=>av A_n=p"), 1, "first=n number=plural", {}},
        {p, children(""), 1, "first=n", {}},
    };
    for (const Case& c : cases) Reduce(c);
  }
}

// The later children carry a different gender, so a feature taken from them would show up in the
// result.
TEST(PortugueseRuleActions, FirstNounPhraseStandsForTheWhole) {
  for (int p : {6, 11}) {
    std::vector<std::string> children{"first=n gender=feminine number=plural", "A_g=m"};
    if (p == 11) children.push_back("first=n gender=masculine");
    Reduce({p, children, 1, "first=n gender=feminine number=plural", {}});
  }
}

// The second child's features are copied and first is set to a in place, so its position in the
// list is kept. This needs A_p=a on the adjective and first=n or first=a on the phrase; a refusal
// leaves the new node empty.
TEST(PortugueseRuleActions, AdjectiveBeforeANounPhrase) {
  const Case cases[] = {
      {7, {"A_p=a", "first=n gender=masculine"}, 1, "first=a gender=masculine", {}},
      {7, {"A_p=a A_g=f", "gender=feminine first=a"}, 1, "gender=feminine first=a", {}},
      // Only adjectives placed before the noun, never in front of an article.
      {7, {"A_g=m", "first=n"}, 0, "", {}},
      {7, {"A_p=b", "first=n"}, 0, "", {}},
      {7, {"A_p=a", "first=at"}, 0, "", {}},
      {7, {"A_p=a", "first=pn"}, 0, "", {}},
      {7, {"A_p=a", "gender=feminine"}, 0, "", {}},
  };
  for (const Case& c : cases) Reduce(c);
}

// Accepts a phrase whose first is n, a or pn and changes it to at. That value is refused by
// productions 7, 8 and 9, so nothing they add can come before an article. The article's own A_g
// isn't passed on.
TEST(PortugueseRuleActions, ArticleBeforeANounPhrase) {
  const Case cases[] = {
      {8, {"A_g=f", "first=n gender=feminine"}, 1, "first=at gender=feminine", {}},
      {8, {"", "first=a"}, 1, "first=at", {}},
      {8, {"", "number=plural first=pn owner=1PS"}, 1, "number=plural first=at owner=1PS", {}},
      // A second article in front is refused.
      {8, {"", "first=at"}, 0, "", {}},
      {8, {"", "number=plural"}, 0, "", {}},
  };
  for (const Case& c : cases) Reduce(c);
}

// A_01 values 01 to 06 become owner 1PS, 2PS, 3PS, 1PP, 2PP and 3PP, replacing an owner already
// there. An unlisted value such as 07, or none, is still accepted but adds no owner.
TEST(PortugueseRuleActions, PossessiveBeforeANounPhrase) {
  const Case cases[] = {
      {9, {"A_t=ps A_01=02", "first=n gender=feminine"}, 1, "first=pn gender=feminine owner=2PS", {}},
      {9, {"A_t=ps A_01=01", "first=a"}, 1, "first=pn owner=1PS", {}},
      {9, {"A_t=ps A_01=03", "first=n"}, 1, "first=pn owner=3PS", {}},
      {9, {"A_t=ps A_01=04", "first=n"}, 1, "first=pn owner=1PP", {}},
      {9, {"A_t=ps A_01=05", "first=n"}, 1, "first=pn owner=2PP", {}},
      {9, {"A_t=ps A_01=06", "first=n owner=1PS"}, 1, "first=pn owner=3PP", {}},
      {9, {"A_t=ps A_01=07", "first=n"}, 1, "first=pn", {}},
      {9, {"A_t=ps", "first=n"}, 1, "first=pn", {}},
      // Only possessives, and only before a noun or an adjective.
      {9, {"A_t=d A_01=02", "first=n"}, 0, "", {}},
      {9, {"A_01=02", "first=n"}, 0, "", {}},
      {9, {"A_t=ps A_01=02", "first=at"}, 0, "", {}},
      {9, {"A_t=ps A_01=02", "first=pn"}, 0, "", {}},
  };
  for (const Case& c : cases) Reduce(c);
}

// Gender and number missing on the first child are filled in from the second, and the first child
// itself is changed before the new node gets the same features. With gender=masculine already
// present, only number=plural is taken over.
TEST(PortugueseRuleActions, NounPhraseWithDe) {
  const Case cases[] = {
      {10, {"first=n", "gender=feminine number=plural", "first=n gender=masculine"}, 1,
       "first=n gender=feminine number=plural",
       {"first=n gender=feminine number=plural", "gender=feminine number=plural",
        "first=n gender=masculine"}},
      {10, {"first=n gender=masculine", "gender=feminine number=plural", "number=singular"}, 1,
       "first=n gender=masculine number=plural",
       {"first=n gender=masculine number=plural", "gender=feminine number=plural",
        "number=singular"}},
      // The noun phrase after "de" lends nothing.
      {10, {"first=n", "", "gender=feminine number=plural"}, 1, "first=n", {}},
  };
  for (const Case& c : cases) Reduce(c);
}

TEST(PortugueseRuleActions, OnlyIntransitiveVerbsStandAlone) {
  Reduce({13, {"A_t=i I_01=03"}, 1, "", {}});
  Reduce({13, {"A_t=t"}, 0, "", {}});
  Reduce({13, {""}, 0, "", {}});
}

}  // namespace

namespace {

// A parser that has no features to give, and reductions short of children: every
// child reads as one without features.
class NoFeatures final : public nvtest::CParseStub {};

// The refusals expected here are productions 7, 8, 9 and 13, which each need a certain feature
// before they accept.
TEST(PortugueseRuleActions, ChildrenWithoutFeaturesReadAsEmpty) {
  // Accepted or refused as for children without features; nothing crashes.
  const int expected[16] = {1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 1, 1, 0, 1, 1};
  SStackNode nodes[3];
  // The first pass hands over an empty list, so an action has to cope with fewer children than its
  // production has. The second gives three nodes to every production.
  for (int withChildren : {0, 1}) {
    NoFeatures parser;
    TVector<SStackNode*> children;
    if (withChildren != 0)
      for (SStackNode& node : nodes) children.Insert(children.Count(), &node);
    // The expected table is indexed by production and has to grow along with kRuleCount.
    for (int p = 0; p < ptparse::kRuleCount; ++p) {
      CProperties features;
      float weight = 1.0f;
      EXPECT_EQ(ptparse::kRuleActions[p](&parser, &features, &children, &weight) != 0 ? 1 : 0,
                expected[p])
          << "production " << p;
      // Productions 4 and 5 set first=n without needing anything from the noun, so it appears even
      // when there are no children.
      EXPECT_EQ(Format(features), p == 4 || p == 5 ? "first=n" : "") << "production " << p;
    }
  }
}

}  // namespace

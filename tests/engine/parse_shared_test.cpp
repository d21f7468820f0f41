// The parse-tree records that engine and modules share: their starting values,
// and that they survive the bitwise moves of the arrays that hold them.

#include <gtest/gtest.h>

#include "engine/ParseShared.h"

namespace {

TEST(ParseRecords, NewVertexAndResetNode) {
  SVertex v;
  EXPECT_EQ(v.node, -1);
  EXPECT_EQ(v.index, -1);
  EXPECT_EQ(v.cost, 0u);
  EXPECT_EQ(v.weight, 0.0f);
  EXPECT_EQ(v.rule, -1);
  EXPECT_EQ(v.lhs, -1);
  EXPECT_EQ(v.frame, nullptr);
  EXPECT_EQ(v.word, -1);
  EXPECT_EQ(v.attrs.count, 0);
  EXPECT_EQ(v.spaceBefore, 0);
  EXPECT_EQ(v.features.Count(), 0);
  EXPECT_EQ(v.children.Count(), 0);

  SStackNode n;
  EXPECT_EQ(n.state, 0);
  EXPECT_EQ(n.predecessors.Count(), 0);
  EXPECT_EQ(n.vertices.Count(), 0);
  EXPECT_EQ(n.cost, 0u);
  EXPECT_EQ(n.isJoin, 0);
  EXPECT_EQ(n.refCount, 0);
  EXPECT_EQ(n.isNew, 0);
  EXPECT_EQ(n.bestVertex, -1);
}

// Vertices live in a node's array and nodes in the sentence's list; both move
// their elements bitwise when they grow or shift.
TEST(ParseRecords, VerticesSurviveTheirArrayMoving) {
  SStackNode node;
  for (int i = 0; i < 40; ++i) {
    SVertex v;
    v.rule = i;
    v.features.Set("case", ("x NP " + std::to_string(i)).c_str(), 1);
    v.children.Insert(0, i);
    v.attrs.AppendRun(CStrs(), 0);
    node.vertices.Insert(i % 2 ? node.vertices.Count() : 0, v);
  }
  node.vertices.Move(0, node.vertices.Count());
  TList<SStackNode> nodes(2);
  for (int i = 0; i < 5; ++i) nodes[nodes.Add()] = node;  // grows the node array twice
  for (int n = nodes.head; n >= 0; n = nodes.nodes[n].next) {
    const TVector<SVertex>& vertices = nodes.nodes[n].value.vertices;
    ASSERT_EQ(vertices.Count(), 40);
    for (int i = 0; i < vertices.Count(); ++i) {
      const SVertex& v = vertices[i];
      EXPECT_TRUE(v.features.Get("case") == ("x NP " + std::to_string(v.rule)).c_str());
      ASSERT_EQ(v.children.Count(), 1);
      EXPECT_EQ(v.children[0], v.rule);
      EXPECT_EQ(v.attrs.count, 1);
    }
  }
}

}  // namespace

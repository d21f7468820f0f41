#include <gtest/gtest.h>

#include "include/Containers.h"
#include "include/Str.h"

TEST(Containers, Instantiate) {
  TVector<CStr> v;
  v.Insert(0, CStr("a"));
  v.Insert(0, v.items[0]);
  v.Move(0, 2);
  v.Remove(0, 1);
  EXPECT_EQ(v.Find(CStr("a")), 0);
  TList<CStr> l(3);
  int n = l.Add();
  l.MoveAfter(-1, n);
  l.MoveBefore(-1, n);
  l.Remove(n);
  l.Clear();
  TList<CStr> l2(l);
  l2 = l;
  TSet<CStr> s;
  s.Add(CStr("x"));
  TSet<CStr> s2(s);
  s2 = s;
  EXPECT_TRUE(s == s2);
  EXPECT_THROW(s[1], TSet<CStr>::eBoundary);
}

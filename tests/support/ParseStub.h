#pragma once
// A do-nothing IParse: no features, no texts, keys left as they came. A test's
// parser derives from it and overrides what its rule actions call.

#include "engine/ParseShared.h"

namespace nvtest {

class CParseStub : public IParse {
 public:
  CProperties* GetChildProperties(SVertex*, int) override { return nullptr; }
  CProperties* GetNodeProperties(SStackNode*) override { return nullptr; }
  const CStr* GetWordText(int) override { return nullptr; }
  const CStr* GetChildWordText(SVertex*, int) override { return nullptr; }
  CStr* GetChildKey(SVertex*, int, CStr* out) override { return out; }
  CStr* GetLastWordText(CStr* out) override { return out; }
  void MoveChild(SVertex*, TVector<long>*, int, int) override {}
  void ExpandTemplate(SVertex*, SVertex*, CTextAttr*, int, TVector<long>*, const STemplateNode*, int) override {}
  void LinkProperty(SVertex*, int, const char*, int, const char*) override {}
};

}  // namespace nvtest

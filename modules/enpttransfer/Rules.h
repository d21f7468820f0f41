#pragma once
// The transfer rules, one per English production, declared from the English
// grammar's production names; TransferModule.cpp lists them from the same names,
// in production order.

#include "engine/ParseShared.h"
#include "modules/enparse/EnglishGrammar.h"
#include "modules/enpttransfer/RuleContext.h"

namespace enpttransfer {

// The English productions by name; a rule defined under any other name does not
// compile.
using english::Production;

#define NV_TRANSFER_RULE_SIGNATURE(name)                                                \
  int name(IParse* source, IParse* target, SVertex* sourceVertex, SVertex* targetVertex, \
           CTextAttr* attrs, int spaceBefore, TVector<long>* map)

#define NV_DECLARE_TRANSFER_RULE(number, name, action) NV_TRANSFER_RULE_SIGNATURE(name);
ENGLISH_PRODUCTIONS(NV_DECLARE_TRANSFER_RULE)
#undef NV_DECLARE_TRANSFER_RULE

// Opens a rule's definition: the body works on `CRule& r`, the rule's view of the
// source and target vertices, and always builds the target vertex.
#define NV_TRANSFER_RULE(name)                                                        \
  static_assert(static_cast<int>(Production::name) >= 0);                          \
  static void Transfer_##name(CRule& r);                                           \
  NV_TRANSFER_RULE_SIGNATURE(name) {                                               \
    CRule r(source, target, sourceVertex, targetVertex, attrs, spaceBefore, map);  \
    Transfer_##name(r);                                                            \
    return 1;                                                                      \
  }                                                                                \
  static void Transfer_##name([[maybe_unused]] CRule& r)

inline constexpr int kEnglishProductionCount = english::kProductionCount;

// Every rule, indexed by English production.
extern const TransferRule kTransferRules[kEnglishProductionCount];

}  // namespace enpttransfer

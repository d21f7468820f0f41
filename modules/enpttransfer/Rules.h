#pragma once
// The transfer rules, one per English production, declared from the English
// grammar's production names; TransferModule.cpp lists them from the same names,
// in production order.

#include "engine/ParseShared.h"
#include "modules/enparse/EnglishGrammar.h"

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

// Opens a rule's definition.
#define NV_TRANSFER_RULE(name)                               \
  static_assert(static_cast<int>(Production::name) >= 0); \
  NV_TRANSFER_RULE_SIGNATURE(name)

inline constexpr int kEnglishProductionCount = english::kProductionCount;

// Every rule, indexed by English production.
extern const TransferRule kTransferRules[kEnglishProductionCount];

}  // namespace enpttransfer

#pragma once
// The Portuguese grammar's rule actions, one per production that runs its own,
// declared from the grammar's production names and listed from them in
// production order. They run only when Portuguese is parsed; none changes the
// weight.

#include "engine/ParseShared.h"
#include "modules/ptparse/PortugueseGrammar.h"

namespace ptparse {

using portuguese::Production;

PORTUGUESE_PRODUCTIONS(NV_DECLARE_RULE_ACTION)

inline constexpr int kRuleCount = portuguese::kProductionCount;
extern const RuleAction kRuleActions[kRuleCount];

}  // namespace ptparse

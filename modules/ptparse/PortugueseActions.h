#pragma once
// The Portuguese grammar's rule actions, one per production in production order.
// They run only when Portuguese is parsed; none changes the weight.

#include "engine/ParseShared.h"

namespace ptparse {

inline constexpr int kRuleCount = 16;
extern const RuleAction kRuleActions[kRuleCount];

}  // namespace ptparse

#pragma once
// The rule actions of the English grammar, one per production that runs its own,
// declared from the grammar's production names; EnglishModule.cpp lists them from
// the same names, so the list cannot drift from the grammar.

#include "engine/ParseShared.h"
#include "modules/enparse/EnglishGrammar.h"

namespace enparse {

using english::Production;

ENGLISH_PRODUCTIONS(NV_DECLARE_RULE_ACTION)

}  // namespace enparse

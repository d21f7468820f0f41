#pragma once
// The rule actions of the English grammar, one per production that runs its own,
// declared from the grammar's production names; EnglishModule.cpp lists them from
// the same names, so the list cannot drift from the grammar.

#include "engine/ParseShared.h"
#include "modules/enparse/EnglishGrammar.h"

namespace enparse {

using english::Production;

// A production that runs another's action ("same action as" in the grammar)
// declares that one again, which changes nothing.
#define ENPARSE_ACTION(number, name, action)                                           \
  int action(IParse* parser, CProperties* features, TVector<SStackNode*>* children, \
             float* weight);
ENGLISH_PRODUCTIONS(ENPARSE_ACTION)
#undef ENPARSE_ACTION

}  // namespace enparse

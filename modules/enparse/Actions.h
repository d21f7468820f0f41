#pragma once
// The rule actions of the English grammar, one per production, declared from the
// grammar's production names; EnglishModule.cpp lists them from the same names, so
// the list cannot drift from the grammar.

#include "engine/ParseShared.h"
#include "modules/enparse/EnglishProductions.h"

namespace enparse {

// The grammar's productions by name; an action defined under any other name does
// not compile.
enum class Production : int {
#define ENPARSE_PRODUCTION(number, name) name = number,
  ENGLISH_PRODUCTIONS(ENPARSE_PRODUCTION)
#undef ENPARSE_PRODUCTION
};

// A production that runs another's action says so here as ENPARSE_SHARES_<name>,
// expanding to "~, <other>"; ENPARSE_ACTION_OF(name) is then <other>, else <name>.
// DT -> DT HR joins as DT -> HR DT does.
#define ENPARSE_SHARES_DT_DT_HR ~, DT_HR_DT
#define ENPARSE_PICK(ignored, chosen, ...) chosen
#define ENPARSE_PICK_EXPANDED(...) ENPARSE_PICK(__VA_ARGS__)
#define ENPARSE_ACTION_OF(name) ENPARSE_PICK_EXPANDED(ENPARSE_SHARES_##name, name, )

#define ENPARSE_ACTION(number, name)                                   \
  int ENPARSE_ACTION_OF(name)(IParse* parser, CProperties* features, \
                              TVector<SStackNode*>* children, float* weight);
ENGLISH_PRODUCTIONS(ENPARSE_ACTION)
#undef ENPARSE_ACTION

}  // namespace enparse

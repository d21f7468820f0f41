#pragma once
// Shared by the files that define the rule actions.

#include "modules/enparse/ActionArgs.h"
#include "modules/enparse/Actions.h"

// Opens the action of a production of the grammar; a name no production carries,
// or one whose line runs another's action, does not compile.
#define ENPARSE_DEFINE_ACTION(name)                                                            \
  static_assert(english::ActionOf(Production::name) == Production::name,                       \
                "the grammar runs another production's action for " #name);                   \
  int name([[maybe_unused]] IParse* parser, [[maybe_unused]] CProperties* features,          \
           [[maybe_unused]] TVector<SStackNode*>* children, [[maybe_unused]] float* weight)

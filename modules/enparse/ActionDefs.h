#pragma once
// Shared by the files that define the rule actions.

#include "modules/enparse/ActionArgs.h"
#include "modules/enparse/Actions.h"

#define ENPARSE_DEFINE_ACTION(name)                                                            \
  static_assert(static_cast<int>(Production::name) >= 0);                                      \
  int name([[maybe_unused]] IParse* parser, [[maybe_unused]] CProperties* features,          \
           [[maybe_unused]] TVector<SStackNode*>* children, [[maybe_unused]] float* weight)

#pragma once
// Shared by the files that define the rule actions.

#include "modules/enparse/ActionArgs.h"
#include "modules/enparse/Actions.h"

// Opens the action of a production of the English grammar.
#define ENPARSE_DEFINE_ACTION(name) NV_DEFINE_RULE_ACTION(english, name)

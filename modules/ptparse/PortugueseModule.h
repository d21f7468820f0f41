#pragma once
// Everything the Portuguese module hands the engine: the derived parse tables,
// the rule actions and the word callbacks.

#include "engine/ParseShared.h"

namespace ptparse {

// Fills all eighteen fields; the arrays are static and stay valid.
void FillParserTables(SParserTables& tables);

}  // namespace ptparse

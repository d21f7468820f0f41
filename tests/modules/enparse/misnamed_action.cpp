// Must not compile: an action under a name no production of the grammar carries
// (the grammar's S -> NP VP is S_NP_VP). Built only by the test that expects the
// compiler to refuse it.

#include "modules/enparse/ActionDefs.h"

namespace enparse {

ENPARSE_DEFINE_ACTION(S_VP_NP) { return 1; }

}  // namespace enparse

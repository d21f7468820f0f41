// Must not compile: a transfer rule under a name no English production carries
// (the grammar's S -> NP VP is S_NP_VP). Built only by the test that expects the
// compiler to refuse it.

#include "modules/enpttransfer/Rules.h"

namespace enpttransfer {

NV_TRANSFER_RULE(S_VP_NP) {}

}  // namespace enpttransfer

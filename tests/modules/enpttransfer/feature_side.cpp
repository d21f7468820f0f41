// Must not compile: a Portuguese feature read from the English source phrase
// (the source's tense is english::kTime). Built only by the test that expects the
// compiler to refuse it.

#include "modules/enpttransfer/Rules.h"

namespace enpttransfer {

NV_TRANSFER_RULE(S_NP) {
  if (r.SourceIs(pt::kTime, "present")) r.Set(0, pt::kTime, "ipresente");
}

}  // namespace enpttransfer

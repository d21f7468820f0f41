// Must not compile: a feature named by a bare text, which nothing checks against
// the feature list. Built only by the test that expects the compiler to refuse it.

#include "modules/enparse/ActionDefs.h"

namespace enparse {

ENPARSE_DEFINE_ACTION(VP_v) {
  Put(*features, "time", "gerund");
  return kAccept;
}

}  // namespace enparse

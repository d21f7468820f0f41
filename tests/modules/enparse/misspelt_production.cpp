// Must not compile: a child's shape tested against a production the English
// grammar does not have (VP -> AV VP is VP_AV_VP). Built only by the test that
// expects the compiler to refuse it.

#include "modules/enparse/ActionDefs.h"

namespace enparse {

ENPARSE_DEFINE_ACTION(VP_v) {
  CChildren c(parser, children);
  return c.Is(0, Production::VP_AV_VPP) ? kAccept : kReject;
}

}  // namespace enparse

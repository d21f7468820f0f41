// Must not compile: a feature the English feature list does not declare ("tmie"
// for "time"). Built only by the test that expects the compiler to refuse it.

#include "modules/enparse/ActionDefs.h"

namespace enparse {

ENPARSE_DEFINE_ACTION(VP_v) {
  CChildren c(parser, children);
  return c.Is(0, kTmie, "gerund") ? kAccept : kReject;
}

}  // namespace enparse

// Rule actions of prepositional phrases (PP), adverb phrases (AV), clock times
// (HR), dates (DT) and sentence-initial time expressions (T). Clock-time and
// date nodes carry no features: the transfer rules build them from the children.

#include "modules/enparse/ActionDefs.h"

namespace enparse {

namespace {

// A number token: a number ("06") or another token such as "3:05" ("08").
bool IsClockNumber(CChildren& c, int k) { return c.In(k, "A_t", {"08", "06"}); }

bool IsMeridian(CChildren& c, int k) { return OneOf(c.Word(k), {"am", "pm"}); }

}  // namespace

// PP -> p NP
ENPARSE_DEFINE_ACTION(PP_p_NP) {
  CChildren c(parser, children);
  Put(*features, "p", c.Key(0));
  // A day, month or time unit says when, not where: "é na segunda-feira".
  if (c.In(1, "type", {"04", "05", "12"})) Put(*features, "when_np", "yes");
  return 1;
}

// PP -> p S: a clause after "until", and a purpose after "to" ("To open the
// file, click Open").
ENPARSE_DEFINE_ACTION(PP_p_S) {
  CChildren c(parser, children);
  CStr key = c.Key(0);
  const bool purpose = key == "to" && c.Is(1, "case", "VP") && c.Is(1, "time", "infinitive");
  if (key != "until" && !purpose) return 0;
  Put(*features, "p", key);
  return 1;
}

// PP -> /at HR
ENPARSE_DEFINE_ACTION(PP_at_HR) { return 1; }

// PP -> p NP p NP: "from ... to ...".
ENPARSE_DEFINE_ACTION(PP_p_NP_p_NP) {
  CChildren c(parser, children);
  return c.Key(0) == "from" && c.Key(2) == "to" ? 1 : 0;
}

// AV -> av; a lone "not" is never an adverb phrase.
ENPARSE_DEFINE_ACTION(AV_av) {
  CChildren c(parser, children);
  CStr key = c.Key(0);
  if (key == "not") return 0;
  CProperties& f = *features;
  f = c[0];
  Put(f, "av", key);
  Put(f, "case", "av");
  return 1;
}

// AV -> pn a
ENPARSE_DEFINE_ACTION(AV_pn_a) {
  CChildren c(parser, children);
  if (!c.Is(0, "type", "q")) return 0;
  *features = c[1];
  return 1;
}

// AV -> pn av
ENPARSE_DEFINE_ACTION(AV_pn_av) {
  CChildren c(parser, children);
  if (!c.Is(0, "type", "q")) return 0;
  *features = c[1];
  return 1;
}

// AV -> av AV: the new phrase carries the leading adverb's features.
ENPARSE_DEFINE_ACTION(AV_av_AV) {
  CChildren c(parser, children);
  if (!c.In(1, "case", {"av", "av AV", "AV HR"})) return 0;
  CProperties& f = *features;
  f = c[0];
  Put(f, "av", c.Key(0));
  Put(f, "case", "av AV");
  return 1;
}

// AV -> AV HR
ENPARSE_DEFINE_ACTION(AV_AV_HR) {
  CChildren c(parser, children);
  CProperties& f = *features;
  f = c[0];
  Put(f, "case", "AV HR");
  return 1;
}

// DT -> HR DT and DT -> DT HR
ENPARSE_DEFINE_ACTION(DT_HR_DT) { return 1; }

// HR -> n av: "10 pm".
ENPARSE_DEFINE_ACTION(HR_n_av) {
  CChildren c(parser, children);
  return IsClockNumber(c, 0) && IsMeridian(c, 1) ? 1 : 0;
}

// HR -> n av n: "10 pm EST".
ENPARSE_DEFINE_ACTION(HR_n_av_n) {
  CChildren c(parser, children);
  if (!IsClockNumber(c, 0) || !IsMeridian(c, 1)) return 0;
  return OneOf(c.Word(2), {"est", "pst", "cst", "gmt", "et", "pt"}) ? 1 : 0;
}

// HR -> n /o'clock
ENPARSE_DEFINE_ACTION(HR_n_oclock) {
  CChildren c(parser, children);
  return c.Is(0, "A_t", "06") ? 1 : 0;
}

// DT -> n n: a month and a number.
ENPARSE_DEFINE_ACTION(DT_n_n) {
  CChildren c(parser, children);
  return c.Is(0, "A_t", "04") && c.Is(1, "A_t", "06") ? 1 : 0;
}

// T -> NP: a time unit opening the sentence.
ENPARSE_DEFINE_ACTION(T_NP) {
  CChildren c(parser, children);
  return c.Is(0, "type", "12") ? 1 : 0;
}

}  // namespace enparse

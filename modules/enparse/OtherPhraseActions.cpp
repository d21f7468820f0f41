// Rule actions of prepositional phrases (PP), adverb phrases (AV), clock times
// (HR), dates (DT) and sentence-initial time expressions (T). Clock-time and
// date nodes carry no features: the transfer rules build them from the children.

#include "modules/enparse/ActionDefs.h"

namespace enparse {

namespace {

// A number token: a number ("06") or another token such as "3:05" ("08").
bool IsClockNumber(CChildren& c, int k) { return c.In(k, kA_t, {"08", "06"}); }

bool IsMeridian(CChildren& c, int k) { return OneOf(c.Word(k), {"am", "pm"}); }

// A word of "-ing" that the dictionary also knows as a noun or an adjective
// ("opening", "pressing"); a few nouns end so without being verb forms.
bool IngWord(const CStr& key) {
  return key.EndsWith("ing", 1) > 0 &&
         !OneOf(key, {"string", "thing", "something", "anything", "nothing", "everything", "morning", "evening",
                      "ceiling", "spring", "king", "ring", "wing", "during"});
}

}  // namespace

// PP -> p NP. After "by", "without", "before", "after" and "instead of" a word
// of "-ing" is the verb's gerund ("by pressing Ctrl+Z"), read by PP -> p S.
ENPARSE_DEFINE_ACTION(PP_p_NP) {
  CChildren c(parser, children);
  if (OneOf(c.Key(0), {"by", "without", "before", "after", "instead of"}) &&
      ((c.Is(1, Production::NP_n) && IngWord(c.Get(1, kN))) || (c.Is(1, Production::NP_a_NP) && IngWord(c.Get(1, kA)))))
    return kReject;
  Put(*features, kP, c.Key(0));
  Put(*features, kBareRelative, c.Get(1, kBareRelative));
  // A day, month or time unit says when, not where: "é na segunda-feira".
  if (c.In(1, kType, {"04", "05", "12"})) Put(*features, kWhenNp, "yes");
  return kAccept;
}

// PP -> p S: a clause after "until", a purpose after "to" ("To open the
// file, click Open"), and a gerund after a preposition ("by pressing Ctrl+Z",
// "without saving").
ENPARSE_DEFINE_ACTION(PP_p_S) {
  CChildren c(parser, children);
  CStr key = c.Key(0);
  // "how to install" is "como instalar": the manner of the infinitive.
  const bool manner = OneOf(key, {"how to", "on how to", "about how to"}) && c.Is(1, Production::S_VP) &&
                      c.Is(1, kTime, "infinitive");
  const bool purpose = key == "to" && c.Is(1, Production::S_VP) && c.Is(1, kTime, "infinitive");
  const bool gerund = c.Is(1, Production::S_VP) && c.Is(1, kTime, "gerund") &&
                      OneOf(key, {"by", "without", "before", "after", "for", "of", "instead of", "on", "in", "from",
                                  "about"});
  if (key != "until" && !purpose && !gerund && !manner) return kReject;
  Put(*features, kP, key);
  if (purpose || (gerund && key == "for")) Put(*features, kToPurpose, "yes");
  if (gerund) Put(*features, kOpenGerund, c.Get(1, kOpenGerund));
  return kAccept;
}

// PP -> /at HR
ENPARSE_DEFINE_ACTION(PP_at_HR) { return kAccept; }

// PP -> p NP p NP: "from ... to ...".
ENPARSE_DEFINE_ACTION(PP_p_NP_p_NP) {
  CChildren c(parser, children);
  return c.Key(0) == "from" && c.Key(2) == "to" ? kAccept : kReject;
}

// AV -> av; a lone "not" is never an adverb phrase.
ENPARSE_DEFINE_ACTION(AV_av) {
  CChildren c(parser, children);
  CStr key = c.Key(0);
  if (key == "not") return kReject;
  CProperties& f = *features;
  f = c[0];
  Put(f, kAv, key);
  PutCase(f, Production::AV_av);
  return kAccept;
}

// AV -> pn a
ENPARSE_DEFINE_ACTION(AV_pn_a) {
  CChildren c(parser, children);
  if (!c.Is(0, kType, "q")) return kReject;
  *features = c[1];
  return kAccept;
}

// AV -> pn av
ENPARSE_DEFINE_ACTION(AV_pn_av) {
  CChildren c(parser, children);
  if (!c.Is(0, kType, "q")) return kReject;
  *features = c[1];
  return kAccept;
}

// AV -> av AV: the new phrase carries the leading adverb's features.
ENPARSE_DEFINE_ACTION(AV_av_AV) {
  CChildren c(parser, children);
  if (!c.In(1, {Production::AV_av, Production::AV_av_AV, Production::AV_AV_HR})) return kReject;
  // "when" after an adverb opens the clause that follows ("starts
  // automatically when you insert ..."): S -> AV S.
  if (c.Is(1, Production::AV_av) && c.Is(1, kAv, "when")) return kReject;
  CProperties& f = *features;
  f = c[0];
  Put(f, kAv, c.Key(0));
  PutCase(f, Production::AV_av_AV);
  return kAccept;
}

// AV -> AV HR
ENPARSE_DEFINE_ACTION(AV_AV_HR) {
  CChildren c(parser, children);
  CProperties& f = *features;
  f = c[0];
  PutCase(f, Production::AV_AV_HR);
  return kAccept;
}

// DT -> HR DT and DT -> DT HR
ENPARSE_DEFINE_ACTION(DT_HR_DT) { return kAccept; }

// HR -> n av: "10 pm".
ENPARSE_DEFINE_ACTION(HR_n_av) {
  CChildren c(parser, children);
  return IsClockNumber(c, 0) && IsMeridian(c, 1) ? kAccept : kReject;
}

// HR -> n av n: "10 pm EST".
ENPARSE_DEFINE_ACTION(HR_n_av_n) {
  CChildren c(parser, children);
  if (!IsClockNumber(c, 0) || !IsMeridian(c, 1)) return kReject;
  return OneOf(c.Word(2), {"est", "pst", "cst", "gmt", "et", "pt"}) ? kAccept : kReject;
}

// HR -> n /o'clock
ENPARSE_DEFINE_ACTION(HR_n_oclock) {
  CChildren c(parser, children);
  return c.Is(0, kA_t, "06") ? kAccept : kReject;
}

// DT -> n n: a month and a number.
ENPARSE_DEFINE_ACTION(DT_n_n) {
  CChildren c(parser, children);
  return c.Is(0, kA_t, "04") && c.Is(1, kA_t, "06") ? kAccept : kReject;
}

// T -> NP: a time unit opening the sentence.
ENPARSE_DEFINE_ACTION(T_NP) {
  CChildren c(parser, children);
  return c.Is(0, kType, "12") ? kAccept : kReject;
}

}  // namespace enparse

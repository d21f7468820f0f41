// Rule actions of the noun-phrase productions (NP).

#include "modules/enparse/ActionDefs.h"

namespace enparse {

namespace {

// The shapes of a noun phrase that an adjective may stand before.
bool TakesAdjective(CChildren& c, int k) {
  if (c.Is(k, "first", "pn") && c.Is(k, "type", "p")) return false;  // a personal pronoun
  return c.In(k, "case", {"n", "n NP", "a NP", "at NP", "pn"});
}

bool HeadIsNounOrAdjective(CChildren& c, int k) { return c.In(k, "first", {"n", "a"}); }

}  // namespace

// NP -> n
ENPARSE_DEFINE_ACTION(NP_n) {
  CChildren c(parser, children);
  if (!c.Is(0, "seq", "last") && c.In(0, "I_f", {"03", "04"})) return 0;  // a genitive before more words
  CProperties& f = *features;
  f = c[0];
  Put(f, "first", "n");
  Put(f, "n", c.Key(0));
  Put(f, "case", "n");
  return 1;
}

// NP -> a
ENPARSE_DEFINE_ACTION(NP_a) {
  CChildren c(parser, children);
  // An adjective of a state ("empty", "available") stands after "be" anywhere
  // in the sentence: "If the paragraph is empty, ...".
  if (!c.Is(0, "A_st", "y") && !c.Is(0, "seq", "last") && !c.Is(0, "A_nc", "y") && !c.Is(0, "A_e", "y")) return 0;
  // A word of a verb and an adjective written with a capital inside the
  // sentence is a label, read as the verb ("click Open").
  if (c.IsCapitalisedInside(0) && c.EntryHas(0, "v")) return 0;
  CProperties& f = *features;
  f = c[0];
  Put(f, "first", "a");
  Put(f, "a", c.Key(0));
  Put(f, "case", "a");
  return 1;
}

// NP -> at NP
ENPARSE_DEFINE_ACTION(NP_at_NP) {
  CChildren c(parser, children);
  // A repeated article ("the the dog") still makes a noun phrase, so that the
  // rest of the sentence keeps its analysis.
  if ((!HeadIsNounOrAdjective(c, 1) && !c.Is(1, "first", "at")) || BareStateAdjective(c, 1)) return 0;
  CProperties& f = *features;
  f = c[1];
  Put(f, "first", "at");
  Put(f, "case", "at NP");
  return 1;
}

// NP -> a NP
ENPARSE_DEFINE_ACTION(NP_a_NP) {
  CChildren c(parser, children);
  CStr key = c.Key(0);
  if (!c.In(1, "first", {"n", "a", "pn"}) && key != "all") return 0;
  if (!TakesAdjective(c, 1)) return 0;
  CProperties& f = *features;
  f = c[1];
  Put(f, "first", "a");
  Put(f, "a", key);
  if (key == "no") Put(f, "negative", "yes");
  Put(f, "case", "a NP");
  return 1;
}

// NP -> av a NP
ENPARSE_DEFINE_ACTION(NP_av_a_NP) {
  CChildren c(parser, children);
  CStr key = c.Key(1);
  CStr adverbType = c.Get(0, "A_t");
  bool degree = adverbType == "01" && c.In(2, "first", {"n", "a", "pn"});
  if (!degree && key != "all" && adverbType != "02") return 0;
  // "in all languages": a word that is also a preposition begins a phrase of its own.
  if (!degree && key == "all" && c.EntryHas(0, "p")) return 0;
  if (!TakesAdjective(c, 2)) return 0;
  CProperties& f = *features;
  f = c[2];
  Put(f, "first", "a");
  Put(f, "a", key);
  if (key == "no") Put(f, "negative", "yes");
  Put(f, "case", "a NP");
  return 1;
}

// NP -> v NP: a past form used as an adjective, or a verb that labels something
// on the screen ("the Save button").
ENPARSE_DEFINE_ACTION(NP_v_NP) {
  CChildren c(parser, children);
  if (!HeadIsNounOrAdjective(c, 1)) return 0;
  const bool label = c.Is(0, "time", "infinitive") && c.IsCapitalisedInside(0);
  if ((!label && !c.In(0, "time", {"past_tense", "past_participle"})) || c.Is(1, "type", "06")) return 0;
  CProperties& f = *features;
  f = c[1];
  Put(f, "first", "a");
  Put(f, "case", "v NP");
  return 1;
}

// NP -> a /of NP
ENPARSE_DEFINE_ACTION(NP_a_of_NP) {
  CChildren c(parser, children);
  if (!HeadIsNounOrAdjective(c, 2)) return 0;
  CProperties& f = *features;
  f = c[2];
  Put(f, "first", "a");
  Put(f, "case", "a /of NP");
  return 1;
}

// NP -> n NP: a noun modifying a noun phrase.
ENPARSE_DEFINE_ACTION(NP_n_NP) {
  CChildren c(parser, children);
  if (!HeadIsNounOrAdjective(c, 1) || c.Is(0, "no_plural", "yes")) return 0;
  CStr type = c.Get(0, "type");
  if (BareKeptSingular(c, 1) && type != "06") return 0;  // "The program supports", not "2 supports"
  // A noun with a capital inside the sentence before one in small letters is a
  // label ("the Settings window"), a name too ("the Firefox menu"); the
  // transfer places it after the noun.
  const bool label = (type.IsEmpty() || type == "03") && c.IsCapitalisedInside(0) && !c.IsCapitalisedInside(1) &&
                     !c.Is(1, "type", "06");  // "LibreOffice 5.2", "Version 1.3": a name and its number
  if (OneOf(type, {"pe", "02", "03", "08"}) && !label && !c.Is(0, "genitive", "yes")) return 0;
  if (c.Is(1, "type", "03") && type != "03" && type != "11") return 0;
  if (label) Put(c[0], "label", "yes");
  CProperties& f = *features;
  f = c[1];
  Put(f, "first", "n");
  if (type == "06")
    *weight = 1.0f;
  else if (type == "04")
    *weight = 1.5f;
  Put(f, "case", "n NP");
  return 1;
}

// NP -> pn NP: a possessive or demonstrative pronoun before a noun phrase.
ENPARSE_DEFINE_ACTION(NP_pn_NP) {
  CChildren c(parser, children);
  if (!HeadIsNounOrAdjective(c, 1) || !c.In(0, "A_t", {"ps", "d"}) || BareStateAdjective(c, 1)) return 0;
  if (BareKeptSingular(c, 1) && OneOf(c.Key(0), {"this", "that"})) return 0;  // "This supports ..."
  CProperties& f = *features;
  f = c[1];
  Put(f, "first", "pn");
  if (c.Is(0, "A_t", "ps")) {
    Put(f, "owner", c.Get(0, "person"));
    if (c.Has(0, "I_01")) {
      CStr owner = c.Get(0, "I_01");
      Put(f, "owner_gender", owner == "01" ? "masculine" : owner == "02" ? "feminine" : "neutral");
    }
  }
  Put(f, "pn", c.Key(0));
  Put(f, "case", "pn NP");
  return 1;
}

// NP -> pn
ENPARSE_DEFINE_ACTION(NP_pn) {
  CChildren c(parser, children);
  if (c.In(0, "A_t", {"ps", "i", "q"})) return 0;
  CStr key = c.Key(0);
  CProperties& f = *features;
  Put(f, "first", "pn");
  Put(f, "seq", c.Get(0, "seq"));
  Put(f, "type", c.Get(0, "A_t"));
  Put(f, "person", c.Get(0, "person"));
  Put(f, "owner_gender", c.Get(0, "owner_gender"));
  Put(f, "negative", c.Get(0, "negative"));
  if (key == "this") Put(f, "this", "yes");
  Put(f, "pn", key);
  Put(f, "case", "pn");
  return 1;
}

// NP -> NP /of NP: a head without gender or number of its own ("all", "one")
// takes those of the "of" phrase; a noun keeps its own, singular where its form
// says nothing ("the number of rows").
ENPARSE_DEFINE_ACTION(NP_NP_of_NP) {
  CChildren c(parser, children);
  if (BareStateAdjective(c, 0)) return 0;
  CProperties& head = c[0];
  if (!c.Is(0, "first", "n")) {
    if (!head.Has("gender") && c.Has(2, "gender")) Put(head, "gender", c.Get(2, "gender"));
    if (!head.Has("number") && c.Has(2, "number")) Put(head, "number", c.Get(2, "number"));
  }
  CProperties& f = *features;
  f = c[0];
  Put(f, "case", "NP /of NP");
  return 1;
}

// NP -> NP c NP
ENPARSE_DEFINE_ACTION(NP_NP_c_NP) {
  CChildren c(parser, children);
  if (c.Is(0, "case", "pn NP") && c.Is(2, "case", "pn")) return 0;
  if (BareKeptSingular(c, 0) || BareKeptSingular(c, 2)) return 0;  // "Displays or hides ..."
  if (c.Is(0, "type", "06") && !c.Is(2, "type", "06")) return 0;
  // Two states ("empty or hidden") join; a state and a noun do not.
  if (BareStateAdjective(c, 0) != (c.Is(2, "case", "a") || BareStateAdjective(c, 2))) return 0;
  CProperties& f = *features;
  CStr left = c.Get(0, "person");
  CStr right = c.Get(2, "person");
  if (c.Key(1) == "or")
    Put(f, "person", right);
  else if (OneOf(left, {"1PS", "1PP"}) || OneOf(right, {"1PS", "1PP"}))
    Put(f, "person", "1PP");
  else if (OneOf(left, {"2PS", "2PP"}) || OneOf(right, {"2PS", "2PP"}))
    Put(f, "person", "2PP");
  else
    Put(f, "person", "3PP");
  Put(f, "type", c.Get(0, "type"));
  Put(f, "case", "NP c NP");
  return 1;
}

// NP -> NP VP: a noun phrase followed by a gerund.
ENPARSE_DEFINE_ACTION(NP_NP_VP) {
  CChildren c(parser, children);
  if (!c.In(0, "first", {"n", "a", "at"}) || !c.Is(1, "time", "gerund")) return 0;
  CProperties& f = *features;
  f = c[0];
  Put(f, "case", "NP VP");
  return 1;
}

// NP -> pn S
ENPARSE_DEFINE_ACTION(NP_pn_S) {
  CChildren c(parser, children);
  if (c.Key(0) != "who") return 0;
  CProperties& f = *features;
  f = c[0];
  Put(f, "case", "pn S");
  return 1;
}

// NP -> NP pn VP: a relative clause.
ENPARSE_DEFINE_ACTION(NP_NP_pn_VP) {
  CChildren c(parser, children);
  if (!OneOf(c.Key(1), {"that", "who", "which"})) return 0;
  CProperties& f = *features;
  f = c[0];
  Put(f, "case", "NP pn VP");
  return 1;
}

// NP -> NP pn S
ENPARSE_DEFINE_ACTION(NP_NP_pn_S) {
  CChildren c(parser, children);
  CStr key = c.Key(1);
  if ((key != "whose" && key != "that") || !c.Is(2, "case", "NP VP")) return 0;
  CProperties& f = *features;
  f = c[0];
  Put(f, "pn", key);
  Put(f, "case", "NP pn S");
  return 1;
}

// NP -> av a
ENPARSE_DEFINE_ACTION(NP_av_a) {
  CChildren c(parser, children);
  if (!c.Is(0, "A_t", "01")) return 0;
  CProperties& f = *features;
  f = c[1];
  Put(f, "case", "av a");
  return 1;
}

// NP -> NP PP
ENPARSE_DEFINE_ACTION(NP_NP_PP) {
  CChildren c(parser, children);
  if (c.Is(1, "p", "at")) return 0;
  CProperties& f = *features;
  f = c[0];
  Put(f, "case", "NP PP");
  return 1;
}

}  // namespace enparse

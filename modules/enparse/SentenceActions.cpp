// Rule actions of the sentence productions (S).

#include "modules/enparse/ActionDefs.h"

namespace enparse {

namespace {

// Child 2 is a bare compound that opens with a label, after an object that is
// one label ("click the Header or Footer tab"): labels of one noun, joined as
// the object, not a clause of their own.
bool JoinsLabels(CChildren& c, bool objectLabel) {
  return objectLabel && c.Is(2, Production::S_NP) && c.InnerGet(2, 0, kLabelled) == "yes" &&
         (c.InnerIs(2, 0, Production::NP_n_NP) || c.InnerIs(2, 0, Production::NP_NP_PP));
}

// The subject's person, its gender and the tense, taken from child k.
void TakeAgentAndTime(CProperties& f, CChildren& c, int k) {
  Put(f, kAgent, c.Get(k, kAgent));
  Put(f, kAgentGender, c.Get(k, kAgentGender));
  Put(f, kTime, c.Get(k, kTime));
}

// A right-hand sentence without a subject of its own shares the left one's.
void ShareHiddenAgent(CChildren& c) {
  if (!c.Is(2, kAgentHidden, "yes")) return;
  CProperties& right = c[2];
  Put(right, kAgent, c.Get(0, kAgent));
  Put(right, kAgentGender, c.Get(0, kAgentGender));
  Put(right, kTime, c.Get(0, kTime));
}

// A sentence opens with child k: with its bare verb without subject, if it has
// one (a verb phrase whose verb is in the bare form and no label, or a sentence
// that opens with one). The transfer makes it an instruction where it stands
// first or after a leading clause.
void TakeBareVerb(CProperties& f, CChildren& c, int k, bool verbPhrase) {
  if (!verbPhrase) {
    if (c.Has(k, kBareVerb)) Put(f, kBareVerb, c.Get(k, kBareVerb));
  } else if (c.Is(k, kTime, "infinitive") && !c.Has(k, kAgent) && !c.Has(k, kVCapital) && !c.OpensWithAuxiliary(k)) {
    Put(f, kBareVerb, c.Is(k, kSeq, "first") ? "first" : "yes");
  }
}

}  // namespace

// S -> NP
ENPARSE_DEFINE_ACTION(S_NP) {
  CChildren c(parser, children);
  // A pronoun alone is no sentence; "Your empty folder" as a heading is.
  if (c.Is(0, kFirst, "pn") && !c.Is(0, Production::NP_pn_NP)) return kReject;
  if (BareKeptSingular(c, 0)) return kReject;  // "Displays" alone is the verb's
  CProperties& f = *features;
  Put(f, kAgent, c.Get(0, kPerson));
  Put(f, kAgentGender, c.Get(0, kGender));
  PutCase(f, Production::S_NP);
  return kAccept;
}

// S -> T S
ENPARSE_DEFINE_ACTION(S_T_S) {
  CChildren c(parser, children);
  CProperties& f = *features;
  TakeAgentAndTime(f, c, 1);
  PutCase(f, Production::S_T_S);
  return kAccept;
}

// S -> VP
ENPARSE_DEFINE_ACTION(S_VP) {
  CChildren c(parser, children);
  // "like" before a noun phrase inside a sentence compares ("features, like
  // the ones below"): the preposition, never a bare "gostar".
  if (c.Is(0, kV, "like") && c.Is(0, kTime, "infinitive") && !c.Is(0, kSeq, "first")) return kReject;
  CProperties& f = *features;
  Put(f, kAgent, c.Get(0, kAgent));
  Put(f, kAgentGender, c.Get(0, kAgentGender));
  Put(f, kAgentHidden, "yes");
  Put(f, kTime, c.Get(0, kTime));
  Put(f, kObjectPn, c.Get(0, kObjectPn));
  if (c.Is(0, Production::VP_v) && c.Is(0, kTime, "gerund")) Put(f, kOpenGerund, "yes");
  if (c.Is(0, Production::VP_x_VP)) *weight = 1.0f;
  TakeBareVerb(f, c, 0, true);
  PutCase(f, Production::S_VP);
  return kAccept;
}

// S -> NP VP
ENPARSE_DEFINE_ACTION(S_NP_VP) {
  CChildren c(parser, children);
  if (BareStateAdjective(c, 0)) return kReject;  // "Full name" is no subject and verb
  if (BareKeptSingular(c, 0)) return kReject;    // "Displays or hides ..." is an instruction
  if (c.Is(0, kN, "will") && c.Is(0, Production::NP_n)) return kReject;
  if (c.In(1, {Production::S_NP_VP, Production::VP_x_NP_VP}) || c.Is(1, kTime, "gerund")) return kReject;
  // A third person singular takes no bare verb ("Press Enter" is no subject and
  // verb but an instruction). The bare form is the verb read without inflection
  // (its "time" may already read "present" from an earlier candidate); an
  // auxiliary's chain names its own time.
  if (c.Is(0, kPerson, "3PS") && c.In(1, kTime, {"infinitive", "present"}) && !c.Has(1, kA_m) &&
      !c.Has(1, kI_p) && !c.Has(1, kI_pt) && !c.OpensWithAuxiliary(1))
    return kReject;
  // ... and a plural noun none of the third person singular ("Printing large
  // files takes time": the gerund is the subject). A name may look plural.
  if (c.Is(0, kPerson, "3PP") && c.Is(1, kI_p, "03") && !c.In(0, kType, {"02", "03"}) &&
      !c.In(0, kN, {"data", "media"}))
    return kReject;

  // A lone verb written with a capital inside the sentence is a noun of a heading
  // in title case ("Filtering Records"), or a label, never a subject's verb.
  if (c.Is(1, Production::VP_v) && !c.OpensWithAuxiliary(1) && c.IsCapitalisedInside(1)) return kReject;

  CProperties& verb = c[1];
  if (c.Has(0, kPerson))
    Put(verb, kAgent, c.Get(0, kPerson));
  else if (c.Has(0, kNumber))
    Put(verb, kAgent, c.Is(0, kNumber, "plural") ? "3PP" : "3PS");
  Put(verb, kAgentGender, c.Get(0, kGender));
  if (Get(verb, kTime) == "infinitive") Put(verb, kTime, "present");

  CProperties& f = *features;
  TakeAgentAndTime(f, c, 1);
  Put(f, kV, c.Get(1, kV));
  Put(f, kBareRelative, c.Get(1, kBareRelative));
  PutCase(f, Production::S_NP_VP);
  return kAccept;
}

// S -> PP
ENPARSE_DEFINE_ACTION(S_PP) {
  PutCase(*features, Production::S_PP);
  return kAccept;
}

// S -> S S
ENPARSE_DEFINE_ACTION(S_S_S) {
  CChildren c(parser, children);
  if (!c.In(0, {Production::S_NP_VP, Production::S_AV_S, Production::S_S_S}) &&
      !(c.Is(0, Production::S_VP) && c.Is(1, Production::S_pn_NP_VP)))
    return kReject;
  // After a clause without its relative pronoun, a verb ("a date in case you
  // lose access to") or a noun ("the button you get a message") is its verb's
  // object, no sentence of its own; an adjective may end it ("you entered last").
  if (c.Has(0, kBareRelative) && (c.Is(1, Production::S_VP) || (c.Is(1, Production::S_NP) && c.Has(1, kAgent))))
    return kReject;
  CProperties& f = *features;
  TakeAgentAndTime(f, c, 0);
  TakeAgentAndTime(f, c, 1);
  PutCase(f, Production::S_S_S);
  return kAccept;
}

// S -> S u S
ENPARSE_DEFINE_ACTION(S_S_u_S) {
  CChildren c(parser, children);
  CProperties& f = *features;
  TakeAgentAndTime(f, c, 0);
  TakeBareVerb(f, c, 0, false);
  const CStr mark = c.Key(1);
  if (mark == "," && c.Has(2, kBareVerb) && c.In(0, {Production::S_PP, Production::S_AV_S})) Put(f, kBareVerb, "lead");
  if (mark == "-" || mark == ">" || c.Has(2, kLabelPath)) Put(f, kLabelPath, "yes");
  PutCase(f, Production::S_S_u_S);
  return kAccept;
}

// S -> S c S
ENPARSE_DEFINE_ACTION(S_S_c_S) {
  CChildren c(parser, children);
  if (c.Is(0, Production::S_VP) && c.Is(0, kOpenGerund, "yes") && c.Is(2, Production::S_NP)) return kReject;
  if (JoinsLabels(c, c.Is(0, Production::S_VP) && c.InnerGet(0, 0, kLabelWord) == "yes")) return kReject;
  CProperties& f = *features;
  TakeAgentAndTime(f, c, 0);
  ShareHiddenAgent(c);
  TakeBareVerb(f, c, 0, false);
  if (c.Has(2, kLabelPath)) Put(f, kLabelPath, "yes");
  PutCase(f, Production::S_S_c_S);
  return kAccept;
}

// S -> VP c S
ENPARSE_DEFINE_ACTION(S_VP_c_S) {
  CChildren c(parser, children);
  // After a lone gerund and "and" the -ing word is a second gerund with its
  // object ("Finding and Filtering Records"), not the head of a noun phrase.
  if (c.Is(0, Production::VP_v) && c.Is(0, kTime, "gerund") && c.Is(2, Production::S_NP)) return kReject;
  if (JoinsLabels(c, c.Has(0, kLabelWord))) return kReject;
  CProperties& f = *features;
  TakeAgentAndTime(f, c, 0);
  ShareHiddenAgent(c);
  TakeBareVerb(f, c, 0, true);
  if (c.Has(2, kLabelPath)) Put(f, kLabelPath, "yes");
  PutCase(f, Production::S_VP_c_S);
  return kAccept;
}

// S -> AV S
ENPARSE_DEFINE_ACTION(S_AV_S) {
  CChildren c(parser, children);
  if (!c.Is(0, Production::AV_av)) return kReject;
  if (!c.In(1, {Production::S_NP_VP, Production::S_S_S, Production::S_pn_VP, Production::S_VP})) return kReject;
  if (!c.In(0, kAv, {"what", "so", "when", "where", "if", "how", "why", "then", "but"})) return kReject;
  // "where" opens a question built with an auxiliary ("Where did you put ...");
  // before a bare verb it is the adverb of "Where is ..." (VP -> av x NP).
  if (c.Is(0, kAv, "where") && c.In(1, kTime, {"", "present", "past_tense", "past_participle", "infinitive", "gerund"}))
    return kReject;
  CProperties& f = *features;
  TakeAgentAndTime(f, c, 1);
  // The transfer reads the leading adverb: an "if" clause takes its mood from
  // the clause beside it.
  Put(f, kAv, c.Get(0, kAv));
  PutCase(f, Production::S_AV_S);
  return kAccept;
}

// S -> pn VP
ENPARSE_DEFINE_ACTION(S_pn_VP) {
  CChildren c(parser, children);
  CStr type = c.Get(0, kA_t);
  // A pronoun of quantity with a person of its own ("everything", "nothing",
  // "someone") is a subject as a personal pronoun is.
  const bool quantity = type == "q" && !c.Get(0, kPerson).IsEmpty();
  if (type != "p" && type != "i" && !quantity) return kReject;
  if (type != "i" && c.In(1, {Production::S_NP_VP, Production::VP_x_NP_VP})) return kReject;

  CProperties& f = *features;
  Put(f, kFirst, "pn");
  CProperties& verb = c[1];
  if (!Has(verb, kTime)) Put(verb, kTime, "present");
  Put(verb, kAgent, c.Get(0, kPerson));
  TakeAgentAndTime(f, c, 1);
  Put(f, kPn, c.Key(0));
  PutCase(f, Production::S_pn_VP);
  return kAccept;
}

// S -> pn NP VP
ENPARSE_DEFINE_ACTION(S_pn_NP_VP) {
  CChildren c(parser, children);
  if (!c.Is(0, kA_t, "i")) return kReject;
  CProperties& f = *features;
  if (c.Key(0) == "what") Put(f, kQuestion, "what");
  Put(f, kFirst, "pn");
  CProperties& verb = c[2];
  if (!Has(verb, kTime)) Put(verb, kTime, "present");
  TakeAgentAndTime(f, c, 2);
  PutCase(f, Production::S_pn_NP_VP);
  return kAccept;
}

// S -> pn x NP S: only a question that opens with "what".
ENPARSE_DEFINE_ACTION(S_pn_x_NP_S) {
  CChildren c(parser, children);
  if (!c.Is(0, kA_t, "i") || !c.Is(0, kSeq, "first") || c.LastWord() != "?") return kReject;
  if (c.Key(0) != "what") return kReject;
  CProperties& f = *features;
  Put(f, kFirst, "pn");
  Put(f, kAgent, c.Get(2, kPerson));
  Put(f, kAgentGender, c.Get(2, kGender));
  Put(f, kTime, c.Get(1, kTime));
  PutCase(f, Production::S_pn_x_NP_S);
  return kAccept;
}

// S -> VP S
ENPARSE_DEFINE_ACTION(S_VP_S) {
  CChildren c(parser, children);
  if (!c.Is(0, Production::VP_x_NP_VP) || !c.In(1, {Production::S_pn_VP, Production::S_AV_S})) return kReject;
  CProperties& f = *features;
  TakeAgentAndTime(f, c, 0);
  PutCase(f, Production::S_VP_S);
  return kAccept;
}

}  // namespace enparse

// Rule actions of the sentence productions (S).

#include "modules/enparse/ActionDefs.h"

namespace enparse {

namespace {

// The subject's person, its gender and the tense, taken from child k.
void TakeAgentAndTime(CProperties& f, CChildren& c, int k) {
  Put(f, "agent", c.Get(k, "agent"));
  Put(f, "agent_gender", c.Get(k, "agent_gender"));
  Put(f, "time", c.Get(k, "time"));
}

// A right-hand sentence without a subject of its own shares the left one's.
void ShareHiddenAgent(CChildren& c) {
  if (!c.Is(2, "agent_hidden", "yes")) return;
  CProperties& right = c[2];
  Put(right, "agent", c.Get(0, "agent"));
  Put(right, "agent_gender", c.Get(0, "agent_gender"));
  Put(right, "time", c.Get(0, "time"));
}

}  // namespace

// S -> NP
ENPARSE_DEFINE_ACTION(S_NP) {
  CChildren c(parser, children);
  // A pronoun alone is no sentence; "Your empty folder" as a heading is.
  if (c.Is(0, "first", "pn") && !c.Is(0, "case", "pn NP")) return 0;
  if (BareKeptSingular(c, 0)) return 0;  // "Displays" alone is the verb's
  CProperties& f = *features;
  Put(f, "agent", c.Get(0, "person"));
  Put(f, "agent_gender", c.Get(0, "gender"));
  Put(f, "case", "NP");
  return 1;
}

// S -> T S
ENPARSE_DEFINE_ACTION(S_T_S) {
  CChildren c(parser, children);
  CProperties& f = *features;
  TakeAgentAndTime(f, c, 1);
  Put(f, "case", "NP S");
  return 1;
}

// S -> VP
ENPARSE_DEFINE_ACTION(S_VP) {
  CChildren c(parser, children);
  CProperties& f = *features;
  Put(f, "agent", c.Get(0, "agent"));
  Put(f, "agent_gender", c.Get(0, "agent_gender"));
  Put(f, "agent_hidden", "yes");
  Put(f, "time", c.Get(0, "time"));
  Put(f, "object_pn", c.Get(0, "object_pn"));
  if (c.Is(0, "case", "x VP")) *weight = 1.0f;
  Put(f, "case", "VP");
  return 1;
}

// S -> NP VP
ENPARSE_DEFINE_ACTION(S_NP_VP) {
  CChildren c(parser, children);
  if (BareStateAdjective(c, 0)) return 0;  // "Full name" is no subject and verb
  if (BareKeptSingular(c, 0)) return 0;    // "Displays or hides ..." is an instruction
  if (c.Is(0, "n", "will") && c.Is(0, "case", "n")) return 0;
  if (c.In(1, "case", {"NP VP", "x NP VP"}) || c.Is(1, "time", "gerund")) return 0;
  // A third person singular takes no bare verb ("Press Enter" is no subject and
  // verb but an instruction). The bare form is the verb read without inflection
  // (its "time" may already read "present" from an earlier candidate); an
  // auxiliary's chain names its own time.
  if (c.Is(0, "person", "3PS") && c.In(1, "time", {"infinitive", "present"}) && !c.Has(1, "A_m") &&
      !c.Has(1, "I_p") && !c.Has(1, "I_pt") && c.Get(1, "case").StartsWith("x", 1) < 0)
    return 0;

  CProperties& verb = c[1];
  if (c.Has(0, "person"))
    Put(verb, "agent", c.Get(0, "person"));
  else if (c.Has(0, "number"))
    Put(verb, "agent", c.Is(0, "number", "plural") ? "3PP" : "3PS");
  Put(verb, "agent_gender", c.Get(0, "gender"));
  if (verb.Get("time") == "infinitive") Put(verb, "time", "present");

  CProperties& f = *features;
  TakeAgentAndTime(f, c, 1);
  Put(f, "v", c.Get(1, "v"));
  Put(f, "case", "NP VP");
  return 1;
}

// S -> PP
ENPARSE_DEFINE_ACTION(S_PP) {
  Put(*features, "case", "PP");
  return 1;
}

// S -> S S
ENPARSE_DEFINE_ACTION(S_S_S) {
  CChildren c(parser, children);
  if (!c.In(0, "case", {"NP VP", "av S", "S S"}) &&
      !(c.Is(0, "case", "VP") && c.Is(1, "case", "pn NP VP")))
    return 0;
  CProperties& f = *features;
  TakeAgentAndTime(f, c, 0);
  TakeAgentAndTime(f, c, 1);
  Put(f, "case", "S S");
  return 1;
}

// S -> S u S
ENPARSE_DEFINE_ACTION(S_S_u_S) {
  CChildren c(parser, children);
  CProperties& f = *features;
  TakeAgentAndTime(f, c, 0);
  Put(f, "case", "S u S");
  return 1;
}

// S -> S c S
ENPARSE_DEFINE_ACTION(S_S_c_S) {
  CChildren c(parser, children);
  CProperties& f = *features;
  TakeAgentAndTime(f, c, 0);
  ShareHiddenAgent(c);
  Put(f, "case", "S c S");
  return 1;
}

// S -> VP c S
ENPARSE_DEFINE_ACTION(S_VP_c_S) {
  CChildren c(parser, children);
  CProperties& f = *features;
  TakeAgentAndTime(f, c, 0);
  ShareHiddenAgent(c);
  Put(f, "case", "VP c S");
  return 1;
}

// S -> AV S
ENPARSE_DEFINE_ACTION(S_AV_S) {
  CChildren c(parser, children);
  if (!c.Is(0, "case", "av")) return 0;
  if (!c.In(1, "case", {"NP VP", "S S", "pn VP", "VP"})) return 0;
  if (!c.In(0, "av", {"what", "so", "when", "where", "if", "how", "why", "then", "but"})) return 0;
  // "where" opens a question built with an auxiliary ("Where did you put ...");
  // before a bare verb it is the adverb of "Where is ..." (VP -> av x NP).
  if (c.Is(0, "av", "where") && c.In(1, "time", {"", "present", "past_tense", "past_participle", "infinitive", "gerund"}))
    return 0;
  CProperties& f = *features;
  TakeAgentAndTime(f, c, 1);
  // The transfer reads the leading adverb: an "if" clause takes its mood from
  // the clause beside it.
  Put(f, "av", c.Get(0, "av"));
  Put(f, "case", "av S");
  return 1;
}

// S -> pn VP
ENPARSE_DEFINE_ACTION(S_pn_VP) {
  CChildren c(parser, children);
  CStr type = c.Get(0, "A_t");
  if (type != "p" && type != "i") return 0;
  if (type == "p" && c.In(1, "case", {"NP VP", "x NP VP"})) return 0;

  CProperties& f = *features;
  Put(f, "first", "pn");
  CProperties& verb = c[1];
  if (!verb.Has("time")) Put(verb, "time", "present");
  Put(verb, "agent", c.Get(0, "person"));
  TakeAgentAndTime(f, c, 1);
  Put(f, "pn", c.Key(0));
  Put(f, "case", "pn VP");
  return 1;
}

// S -> pn NP VP
ENPARSE_DEFINE_ACTION(S_pn_NP_VP) {
  CChildren c(parser, children);
  if (!c.Is(0, "A_t", "i")) return 0;
  CProperties& f = *features;
  if (c.Key(0) == "what") Put(f, "question", "what");
  Put(f, "first", "pn");
  CProperties& verb = c[2];
  if (!verb.Has("time")) Put(verb, "time", "present");
  TakeAgentAndTime(f, c, 2);
  Put(f, "case", "pn NP VP");
  return 1;
}

// S -> pn x NP S: only a question that opens with "what".
ENPARSE_DEFINE_ACTION(S_pn_x_NP_S) {
  CChildren c(parser, children);
  if (!c.Is(0, "A_t", "i") || !c.Is(0, "seq", "first") || c.LastWord() != "?") return 0;
  if (c.Key(0) != "what") return 0;
  CProperties& f = *features;
  Put(f, "first", "pn");
  Put(f, "agent", c.Get(2, "person"));
  Put(f, "agent_gender", c.Get(2, "gender"));
  Put(f, "time", c.Get(1, "time"));
  Put(f, "case", "pn x NP S");
  return 1;
}

// S -> VP S
ENPARSE_DEFINE_ACTION(S_VP_S) {
  CChildren c(parser, children);
  if (!c.Is(0, "case", "x NP VP") || !c.In(1, "case", {"pn VP", "av S"})) return 0;
  CProperties& f = *features;
  TakeAgentAndTime(f, c, 0);
  Put(f, "case", "VP S");
  return 1;
}

}  // namespace enparse

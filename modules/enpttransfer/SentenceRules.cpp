// Transfer rules of the sentence productions (0-13).

#include "modules/enpttransfer/RuleContext.h"
#include "modules/enpttransfer/Rules.h"
#include "modules/enpttransfer/Templates.h"

namespace enpttransfer {

using namespace templates;

#define NV_RULE CRule r(source, target, sourceVertex, targetVertex, attrs, spaceBefore, map)

// S -> NP
NV_TRANSFER_RULE(S_NP) {
  NV_RULE;
  r.Expand(kS_NP);
  r.Link(kVertex, "agent", 0, "person");
  r.Link(kVertex, "agent_gender", 0, "gender");
  r.CopyFromSource(0, 0);
  r.Remove(0, "first");
  return 1;
}

// S -> T S
NV_TRANSFER_RULE(S_T_S) {
  NV_RULE;
  r.Expand(kS_T_S);
  r.LinkAgent(1);
  r.Link(1, "time", kVertex, "time");
  return 1;
}

// S -> VP: a gerund clause inside a sentence reads "de" + infinitive.
NV_TRANSFER_RULE(S_VP) {
  NV_RULE;
  const bool first = r.SourceChildIs(0, "seq", "first");
  if (r.SourceIs("time", "gerund") && !first) {
    r.Expand(kS_de_VP);
    r.LinkAgent(1);
    r.Set(1, "time", "infinitivo");
    return 1;
  }
  r.Expand(kS_VP);
  r.LinkAgent(0);
  if (r.Has("antecedent_gender")) r.SetFrom(0, kVertex, "antecedent_gender");
  if (first && OneOf(r.Source("time"), {"past_tense", "past_participle"}))
    r.Set(0, "time", "participio");
  else
    r.Link(0, "time", kVertex, "time");
  return 1;
}

// S -> NP VP: the subject's person and gender reach the verb. The subject "it"
// is left out, as Portuguese does ("Está aberto", "Chove").
NV_TRANSFER_RULE(S_NP_VP) {
  NV_RULE;
  r.Expand(kS_NP_VP);
  r.SetFromSource(0, 0, "number");
  r.SetFromSource(0, 0, "gender");
  r.SetFromSource(0, 0, "person");
  if (r.SourceChildIs(0, "case", "pn") && r.SourceChildIs(0, "pn", "it")) r.Set(0, "omit", "yes");
  // A product or place as subject takes its article too ("O Excel abre").
  if (r.SourceChildIs(0, "case", "n") && OneOf(r.SourceChild(0, "type"), {"02", "03"})) r.Set(0, "force", "article");
  const bool hadTime = r.Has("time");
  CStr time = hadTime ? r.Get("time") : r.SourceChild(1, "time");
  if (time == "present") time = "ipresente";
  r.Set(1, "time", time);
  if (!hadTime) r.Link(kVertex, "time", 1, "time");
  r.LinkAgentFromPerson(kVertex, 0);
  r.LinkAgentFromPerson(1, 0);
  return 1;
}

// S -> PP
NV_TRANSFER_RULE(S_PP) {
  NV_RULE;
  r.Expand(kS_PP);
  return 1;
}

// S -> S S: a subject-and-verb clause after another is joined with "que".
NV_TRANSFER_RULE(S_S_S) {
  NV_RULE;
  int second = 1;
  if (r.SourceChildIs(1, "case", "NP VP") && !r.Is("when", "yes")) {
    r.Expand(kS_S_que_S);
    second = 2;
  } else {
    r.Expand(kS_S_S);
  }
  r.CopyFromSource(0, 0);
  r.CopyFromSource(second, 1);
  r.LinkAgent(second, 0);
  if (OneOf(r.SourceChild(0, "time"), {"future_will", "future_will2"}) &&
      OneOf(r.SourceChild(1, "time"), {"present", "infinitive"}))
    r.Set(second, "time", "sfuturo");
  else
    r.Link(second, "time", 0, "time");
  r.LinkAgent(kVertex, 0);
  r.Link(kVertex, "time", 0, "time");
  return 1;
}

namespace {

// The mood of a clause after "if": the imperfect subjunctive under a conditional
// ("se tivesse chovido, teria ido"), the future subjunctive under a future or
// beside a present ("se chover"); null where the indicative stays.
const char* IfClauseTense(const CStr& mainTime, const CStr& ifTime) {
  if (OneOf(mainTime, {"possible_future", "future_would", "conditional_perfect"})) return "spreteritoimperfeito";
  if (OneOf(mainTime, {"future_will", "future_will2"}) || OneOf(ifTime, {"present", "present_simple", "present_continuous"}))
    return "sfuturo";
  return nullptr;
}

}  // namespace

// S -> S u S: a leading "if" clause takes its mood from the main clause.
NV_TRANSFER_RULE(S_S_u_S) {
  NV_RULE;
  r.Expand(kS_S_u_S);
  r.LinkAgent(kVertex, 0);
  r.Link(kVertex, "time", 0, "time");
  if (r.SourceChildIs(0, "case", "av S") && r.SourceChildIs(0, "av", "if"))
    if (const char* tense = IfClauseTense(r.SourceChild(2, "time"), r.SourceChild(0, "time")))
      r.Set(0, "time", tense);
  // A verb without subject after a comma is an instruction: "Na caixa Tipo,
  // selecione o índice" (after the dash of a menu path it is a label).
  if (r.SourceChildIs(2, "agent_hidden", "yes") && !r.SourceChildHas(2, "agent") &&
      OneOf(r.SourceChild(2, "time"), {"infinitive", "present"}) && r.SourceWord(1) == ",")
    r.Set(2, "time", "imperativo");
  return 1;
}

namespace {

// S -> S c S and S -> VP c S: an "if" clause takes its mood from the clause before
// it; an instruction after another is one too.
void Conjoined(CRule& r, const STemplateNode* nodes) {
  r.Expand(nodes);
  r.LinkAgent(kVertex, 0);
  if (r.ChildHas(0, "time"))
    r.Link(kVertex, "time", 0, "time");
  else
    r.Link(0, "time", kVertex, "time");
  r.LinkAgent(2, 0);
  if (PronounObject(r, 2)) {
    r.Set(0, "antecedent", "wanted");
    r.Link(2, "antecedent_gender", 0, "object_gender");
  }
  // Two instructions: the second is in the imperative too ("Selecione o
  // arquivo e clique em Abrir").
  const bool instructions = (r.SourceChildIs(0, "seq", "first") || r.SourceChildIs(0, "agent_hidden", "yes")) &&
                            !r.SourceChildHas(0, "agent") && r.SourceChildIs(2, "agent_hidden", "yes") &&
                            OneOf(r.SourceChild(0, "time"), {"infinitive", "present"});
  const char* tense = r.SourceWord(1) == "if" ? IfClauseTense(r.SourceChild(0, "time"), r.SourceChild(2, "time")) : nullptr;
  if (tense != nullptr)
    r.Set(2, "time", tense);
  else if (instructions)
    r.Set(2, "time", "imperativo");
  else
    r.Link(2, "time", 0, "time");
}

}  // namespace

NV_TRANSFER_RULE(S_S_c_S) {
  NV_RULE;
  Conjoined(r, kS_S_c_S);
  return 1;
}

NV_TRANSFER_RULE(S_VP_c_S) {
  NV_RULE;
  Conjoined(r, kS_VP_c_S);
  return 1;
}

// S -> AV S: after "but" and "when" a past or present sentence takes a fixed tense.
NV_TRANSFER_RULE(S_AV_S) {
  NV_RULE;
  const CStr av = r.SourceChild(0, "av");
  r.Expand(kS_av_S);
  r.LinkAgent(kVertex, 1);
  const char* tense = nullptr;
  if (av == "but" || av == "when") {
    const CStr time = r.SourceChild(1, "time");
    if (time == "past_tense")
      tense = r.SourceChildIs(1, "v", "be") ? "ipreteritoimperfeito" : "ipreteritoperfeito";
    else if (time == "present_simple")
      tense = "ipresente";
  }
  // "then" before a verb without subject goes on with an instruction ("e então
  // clique").
  if (av == "then" && r.SourceChildIs(1, "case", "VP") && r.SourceChildIs(1, "time", "infinitive") &&
      !r.SourceChildHas(1, "agent"))
    tense = "imperativo";
  if (tense != nullptr) {
    r.Set(1, "time", tense);
    r.Set(kVertex, "time", tense);
  } else if (r.Has("time")) {
    r.Link(1, "time", kVertex, "time");
  } else {
    r.Link(kVertex, "time", 1, "time");
  }
  if (av == "when") r.Set(1, "when", "yes");
  return 1;
}

// S -> pn VP
NV_TRANSFER_RULE(S_pn_VP) {
  NV_RULE;
  r.Expand(kS_pn_VP);
  r.CopyFromSource(0, 0);
  if (OneOf(r.Get("time"), {"infinitive", "present"})) r.Set(kVertex, "time", "ipresente");
  if (r.SourceChildIs(0, "A_t", "i")) {
    r.SetFromSource(1, 1, "agent");
    r.SetFromSource(1, 1, "agent_gender");
    r.SetFromSource(1, 1, "time");
  } else {
    r.Link(1, "agent", kVertex, "person");
    r.Link(1, "agent_gender", kVertex, "gender");
    r.Link(1, "time", kVertex, "time");
  }
  return 1;
}

// S -> pn NP VP: "what" becomes "que".
NV_TRANSFER_RULE(S_pn_NP_VP) {
  NV_RULE;
  r.Expand(r.SourceIs("question", "what") ? kS_que_NP_VP : kS_pn_NP_VP);
  r.LinkAgentFromPerson(kVertex, 2);
  r.Link(kVertex, "time", 2, "time");
  r.CopyFromSource(1, 1);
  r.CopyFromSource(2, 2);
  return 1;
}

// S -> pn x NP S: "qual" ... "que".
NV_TRANSFER_RULE(S_pn_x_NP_S) {
  NV_RULE;
  r.Expand(kS_qual_x_NP_que_S);
  r.LinkAgentFromPerson(kVertex, 2);
  r.Link(kVertex, "time", 1, "time");
  r.CopyFromSource(1, 1);
  r.CopyFromSource(2, 2);
  if (r.ChildIs(1, "time", "present")) r.Set(1, "time", "ipresente");
  return 1;
}

// S -> VP S
NV_TRANSFER_RULE(S_VP_S) {
  NV_RULE;
  r.Expand(kS_VP_S);
  r.CopyFromSource(0, 0);
  r.CopyFromSource(1, 1);
  return 1;
}

}  // namespace enpttransfer

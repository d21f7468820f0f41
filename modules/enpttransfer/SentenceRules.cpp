// Transfer rules of the sentence productions (0-13).

#include "modules/enpttransfer/RuleContext.h"
#include "modules/enpttransfer/Rules.h"
#include "modules/enpttransfer/Steps.h"
#include "modules/enpttransfer/Templates.h"

namespace enpttransfer {

using namespace templates;

// S -> NP: an "either" left alone before two instructions joined by "or"
// is not written ("Clique duas vezes em uma entrada, ou selecione-a").
NV_TRANSFER_RULE(S_NP) {
  r.Expand(kS_NP);
  r.Link(kVertex, pt::kAgent, 0, pt::kPerson);
  r.Link(kVertex, pt::kAgentGender, 0, pt::kGender);
  r.CopyFromSource(0, 0);
  r.Remove(0, pt::kFirst);
  if (r.SourceChildIs(0, Production::NP_a) && r.SourceChildIs(0, en::kA, "either") &&
      r.SourceChildIs(0, en::kSeq, "first"))
    r.Set(0, pt::kOmit, "yes");
  if (r.SourceChildIs(0, Production::NP_a_NP) && r.SourceChildIs(0, en::kA, "no")) r.Set(0, pt::kWithout, "yes");
}

// S -> T S
NV_TRANSFER_RULE(S_T_S) {
  r.Expand(kS_T_S);
  r.LinkAgent(1);
  r.Link(1, pt::kTime, kVertex, pt::kTime);
}

namespace {

// A clause of a sentence that does not parse whole, still in the English tense
// (no clause above chose one), that opens with a step on the screen and its
// object, without subject: the next step of an instruction ("Selecione o texto,
// escolha Editar e clique em Inserir").
bool StepOnScreen(CRule& r) {
  return r.SourceIs(en::kBareVerb, "yes") && r.Is(pt::kTime, "infinitive") &&
         !r.SourceChildIs(0, Production::VP_v) && IsStepVerb(r.SourceChild(0, en::kV));
}

}  // namespace

// S -> VP: a gerund clause inside a sentence reads "de" + infinitive, unless
// the phrase it stands in chose the form ("sem salvar", "pressionando").
NV_TRANSFER_RULE(S_VP) {
  const bool first = r.SourceChildIs(0, en::kSeq, "first");
  if (OneOf(r.Get(pt::kTime), {"infinitivo", "gerundio"})) {
    r.Expand(kS_VP);
    r.LinkAgent(0);
    r.Link(0, pt::kTime, kVertex, pt::kTime);
    return;
  }
  if (r.SourceIs(en::kTime, "gerund") && !first) {
    r.Expand(kS_de_VP);
    r.LinkAgent(1);
    r.Set(1, pt::kTime, "infinitivo");
    return;
  }
  r.Expand(kS_VP);
  r.LinkAgent(0);
  if (r.Has(pt::kAntecedentGender)) r.SetFrom(0, kVertex, pt::kAntecedentGender);
  if (r.Is(pt::kVEstar, "yes")) r.Set(0, pt::kVEstar, "yes");  // a broken sentence's "are | trying"
  if (first && OneOf(r.Source(en::kTime), {"past_tense", "past_participle"})) {
    r.Set(0, pt::kTime, "participio");
  } else if (first && r.SourceIs(en::kTime, "gerund")) {
    // A gerund opening a heading or a sentence is its subject: "Imprimir
    // arquivos grandes leva tempo"; "Depending on" stays "Dependendo de".
    r.Set(0, pt::kTime, r.SourceChildIs(0, en::kV, "depend") ? "gerundio" : "infinitivo");
  } else if (StepOnScreen(r)) {
    r.Set(0, pt::kTime, "imperativo");
  } else {
    r.Link(0, pt::kTime, kVertex, pt::kTime);
  }
}

namespace {

// Source child k, a subject, names a person: a personal pronoun or a noun of
// people.
bool SubjectIsPerson(CRule& r, int k) {
  if (r.SourceChildIs(k, Production::NP_pn)) return r.SourceChildIs(k, en::kType, "p");
  return OneOf(r.SourceChild(k, en::kN), {"user", "person", "people", "administrator", "developer", "translator"});
}

}  // namespace

// S -> NP VP: the subject's person and gender reach the verb. The subject "it"
// is left out, as Portuguese does ("Está aberto", "Chove").
NV_TRANSFER_RULE(S_NP_VP) {
  r.Expand(kS_NP_VP);
  r.SetFromSource(0, pt::kNumber, 0, en::kNumber);
  r.SetFromSource(0, pt::kGender, 0, en::kGender);
  r.SetFromSource(0, pt::kPerson, 0, en::kPerson);
  // "No files were found": "Nenhum arquivo foi encontrado".
  if (r.SourceChildIs(0, Production::NP_a_NP) && r.SourceChildIs(0, en::kA, "no") &&
      r.SourceChildIs(0, en::kPerson, "3PP") && r.SourceChildIs(0, en::kI_f, "02")) {
    r.Set(0, pt::kNumber, "singular");
    r.Set(0, pt::kPerson, "3PS");
  }
  if (r.SourceChildIs(0, Production::NP_pn) && r.SourceChildIs(0, en::kPn, "it")) r.Set(0, pt::kOmit, "yes");
  // A product or place as subject takes its article too ("O Excel abre").
  if (r.SourceChildIn(0, {Production::NP_n, Production::NP_n_NP}) && OneOf(r.SourceChild(0, en::kType), {"02", "03"}))
    r.Set(0, pt::kForce, "article");
  // So does a bare noun in the plural, which names things of a kind ("Os
  // layouts de cart�o de visita s�o selecionados"). A word left before it in
  // a chain of fragments may be its determiner ("These preferences"): a noun
  // alone counts where it opens the sentence.
  if ((r.SourceChildIs(0, Production::NP_n_NP) ||
       (r.SourceChildIs(0, Production::NP_n) && r.SourceChildIs(0, en::kSeq, "first"))) &&
      r.SourceChild(0, en::kType).IsEmpty() && r.SourceChildIs(0, en::kNumber, "plural"))
    r.Set(0, pt::kForce, "article");
  const bool hadTime = r.Has(pt::kTime);
  CStr time = hadTime ? r.Get(pt::kTime) : r.SourceChild(1, en::kTime);
  if (time == "present") time = "ipresente";
  // "first" before a bare verb is no subject but the order of the steps:
  // "Primeiro abra o painel"; "either" before two steps joined by "or" is
  // not written ("Pressione Enter ou clique em OK").
  const bool either = r.SourceChildIs(0, en::kA, "either") && r.SourceChildIs(0, en::kSeq, "first") &&
                      r.SourceChildIs(1, Production::VP_VP_c_VP);
  if (r.SourceChildIs(0, Production::NP_a) && (r.SourceChildIs(0, en::kA, "first") || either) &&
      OneOf(r.SourceChild(1, en::kTime), {"present", "infinitive"}) && !r.SourceChildHas(1, en::kAgent) &&
      !OneOf(time, {"infinitivo", "gerundio"})) {
    time = "imperativo";
    if (either) r.Set(0, pt::kOmit, "yes");
  }
  r.Set(1, pt::kTime, time);
  if (!hadTime) r.Link(kVertex, pt::kTime, 1, pt::kTime);
  r.LinkAgentFromPerson(kVertex, 0);
  r.LinkAgentFromPerson(1, 0);
  // A person works ("trabalha"); a thing "funciona" (the verb's own rule).
  if (r.SourceChildIs(1, en::kV, "work") && SubjectIsPerson(r, 0)) r.Set(1, pt::kV, "trabalhar");
}

// S -> PP
NV_TRANSFER_RULE(S_PP) {
  r.Expand(kS_PP);
}

// S -> S S: a subject-and-verb clause after another is joined with "que".
NV_TRANSFER_RULE(S_S_S) {
  int second = 1;
  if (r.SourceChildIs(1, Production::S_NP_VP) && !r.Is(pt::kWhen, "yes")) {
    r.Expand(kS_S_que_S);
    second = 2;
  } else {
    r.Expand(kS_S_S);
  }
  r.CopyFromSource(0, 0);
  r.CopyFromSource(second, 1);
  r.LinkAgent(second, 0);
  // "The image is | placed": a participle after a bare "be" is its passive and
  // agrees with the subject ("A imagem � colocada").
  const bool passive = r.SourceChildIs(0, Production::S_NP_VP) && r.SourceChildIs(0, en::kV, "be") &&
                       r.SourceChildIs(1, Production::S_VP) &&
                       OneOf(r.SourceChild(1, en::kTime), {"past_tense", "past_participle"});
  if (passive)
    r.Set(second, pt::kTime, "participio");
  else if (second == 2 && r.SourceChildIs(0, en::kV, "let") && r.SourceChildIs(1, en::kTime, "present"))
    // "lets you choose": "permite que voc� escolha", the subjunctive.
    r.Set(second, pt::kTime, "spresente");
  else if (OneOf(r.SourceChild(0, en::kTime), {"future_will", "future_will2"}) &&
           OneOf(r.SourceChild(1, en::kTime), {"present", "infinitive"}))
    r.Set(second, pt::kTime, "sfuturo");
  else if (OneOf(r.SourceChild(0, en::kTime), {"present_continuous", "present_simple"}) &&
           r.SourceChildIs(1, Production::S_NP_VP) && r.SourceChildIs(1, en::kTime, "present"))
    // "you are trying to find out why some text is wrong": a present of its
    // own, whatever form the first clause's last verb takes.
    r.Set(second, pt::kTime, "ipresente");
  else
    r.Link(second, pt::kTime, 0, pt::kTime);
  r.LinkAgent(kVertex, 0);
  r.Link(kVertex, pt::kTime, 0, pt::kTime);
}

namespace {

// The mood of a clause after "if": the imperfect subjunctive under a conditional
// ("se tivesse chovido, teria ido"), the future subjunctive under a future or
// beside a present ("se chover"); null where the indicative stays.
const char* IfClauseTense(const CStr& mainTime, const CStr& ifTime) {
  if (OneOf(mainTime, {"possible_future", "future_would", "conditional_perfect"})) return "spreteritoimperfeito";
  if (OneOf(mainTime, {"future_will", "future_will2"}) ||
      OneOf(ifTime, {"present", "present_simple", "present_continuous"}))
    return "sfuturo";
  return nullptr;
}

}  // namespace

// S -> S u S: a leading "if" clause takes its mood from the main clause.
NV_TRANSFER_RULE(S_S_u_S) {
  r.Expand(kS_S_u_S);
  r.LinkAgent(kVertex, 0);
  // A gerund before the comma says how or under what condition: "Usando o
  // teclado, você pode ..."; gerunds in a list are infinitives ("Inserir,
  // editar e vincular quadros").
  // A list of three and more opens with a list of two.
  if (r.SourceChildIn(0, {Production::S_VP, Production::S_S_u_S}) && r.SourceChildIs(0, en::kTime, "gerund")) {
    const bool list = r.SourceChildIs(2, en::kTime, "gerund");
    r.Set(0, pt::kTime, list ? "infinitivo" : "gerundio");
    if (list) r.Set(2, pt::kTime, "infinitivo");
  }
  r.Link(kVertex, pt::kTime, 0, pt::kTime);
  // "..., which is ..." adds to what stands before the comma: no question. The
  // clause may itself be the first of two ("..., which is ..., you can ...").
  const std::initializer_list<Production> clauses = {Production::S_pn_VP, Production::S_S_u_S};
  if (r.SourceChildIn(2, clauses) && r.SourceWord(1) == ",") r.Set(2, pt::kRelative, "yes");
  if (r.Is(pt::kRelative, "yes") && r.SourceChildIn(0, clauses)) r.Set(0, pt::kRelative, "yes");
  if (r.SourceChildIs(0, Production::S_AV_S) && r.SourceChildIs(0, en::kAv, "if"))
    if (const char* tense = IfClauseTense(r.SourceChild(2, en::kTime), r.SourceChild(0, en::kTime)))
      r.Set(0, pt::kTime, tense);
  // A verb without subject after a comma is an instruction: "Na caixa Tipo,
  // selecione o índice" (after the dash of a menu path it is a label). A
  // longer clause is one only after a leading phrase: not where a noun or a
  // clause with a subject lists things ("Você pode definir intervalos,
  // ordenar e filtrar os dados"), nor inside a purpose.
  const bool afterLead = !r.SourceChildIn(0, {Production::S_NP, Production::S_NP_VP}) && !r.Is(pt::kTime, "infinitivo");
  if (((r.SourceChildIs(2, en::kAgentHidden, "yes") && !r.SourceChildHas(2, en::kAgent) &&
        OneOf(r.SourceChild(2, en::kTime), {"infinitive", "present"})) ||
       (r.SourceChildHas(2, en::kBareVerb) && afterLead)) &&
      r.SourceWord(1) == ",")
    r.Set(2, pt::kTime, "imperativo");
  // An instruction the clause above began goes on here ("Pressione o botão e
  // selecione Preferências > Geral").
  if (r.Is(pt::kTime, "imperativo") && r.SourceChildHas(0, en::kBareVerb)) r.Set(0, pt::kTime, "imperativo");
  // A participle without subject after a comma tells how the first clause is
  // done ("Filtra os registros, baseado no conteúdo"), never a past tense.
  if (r.SourceChildIs(2, Production::S_VP) && r.SourceWord(1) == "," &&
      OneOf(r.SourceChild(2, en::kTime), {"past_tense", "past_participle"}))
    r.Set(2, pt::kTime, "participio");
}

namespace {

// S -> S c S and S -> VP c S: an "if" clause takes its mood from the clause before
// it; an instruction after another is one too.
void Conjoined(CRule& r, const STemplateNode* nodes) {
  r.Expand(nodes);
  r.LinkAgent(kVertex, 0);
  // Two gerunds joined ("Moving or copying modules", "Grouping and
  // ungrouping") take one form: the infinitive, unless the phrase above chose
  // the gerund. The first may be a bare verb phrase: inside a sentence it
  // says how, and both stay gerunds ("usando o nome e baseando").
  const bool verbFirst = nodes == kS_VP_c_S;
  auto gerund = [&r, verbFirst](int k) {
    const bool list = k == 0 && r.SourceChildIs(0, Production::S_S_u_S);  // "criar, salvar, abrir e fechar"
    return (r.SourceChildIs(k, Production::S_VP) || (k == 0 && verbFirst) || list) &&
           r.SourceChildIs(k, en::kTime, "gerund");
  };
  if (gerund(0) && gerund(2)) {
    const bool inside = verbFirst && !r.SourceChildIs(0, Production::S_VP) && !r.SourceChildIs(0, en::kSeq, "first");
    const char* form = r.Is(pt::kTime, "gerundio") || inside ? "gerundio" : "infinitivo";
    r.Set(0, pt::kTime, form);
    r.Set(2, pt::kTime, form);
    r.LinkAgent(2, 0);
    return;
  }
  if (r.ChildHas(0, pt::kTime))
    r.Link(kVertex, pt::kTime, 0, pt::kTime);
  else
    r.Link(0, pt::kTime, kVertex, pt::kTime);
  r.LinkAgent(2, 0);
  if (PronounObject(r, 2)) {
    r.Set(0, pt::kAntecedent, "wanted");
    r.Link(2, pt::kAntecedentGender, 0, pt::kObjectGender);
  }
  // Two instructions: the second is in the imperative too ("Selecione o
  // arquivo e clique em Abrir"), also where the first opens the sentence
  // deeper down, follows a leading phrase ("Para reduzir, desabilite Ampliar
  // ou pressione T") or the clause above made it one ("Para editar, clique na
  // célula e abra o menu").
  const bool lead = r.SourceChildIs(0, en::kBareVerb, "lead");
  const bool first = r.SourceChildIs(0, en::kSeq, "first") || r.SourceChildIs(0, en::kBareVerb, "first") ||
                     r.Is(pt::kTime, "imperativo") || lead;
  // After a menu path a label goes on ("Escolha Planilha - Mover ou Copiar
  // Planilha"); a verb in lower case is the next step ("Escolha Arquivo -
  // Abrir e selecione o documento"). A clause after "while", "as" ... says
  // when or how, no step.
  const bool instructions =
      (first || r.SourceChildIs(0, en::kAgentHidden, "yes")) && !r.SourceChildHas(0, en::kAgent) &&
      !r.Is(pt::kTime, "infinitivo") &&
      ((r.SourceChildIs(2, en::kAgentHidden, "yes") &&
        !OneOf(r.SourceChild(2, en::kTime), {"gerund", "past_tense", "past_participle"})) ||
       r.SourceChildHas(2, en::kBareVerb)) &&
      (OneOf(r.SourceChild(0, en::kTime), {"infinitive", "present"}) || r.Is(pt::kTime, "imperativo") || lead) &&
      (!r.SourceChildHas(0, en::kLabelPath) || r.SourceChildHas(2, en::kBareVerb)) &&
      !OneOf(r.SourceWord(1), {"while", "when", "until", "before", "after", "because", "as", "that"});
  // A label at the end of a menu path the parse split off before a verb in
  // small letters: the verb is the next instruction ("... - Entrada de �ndice
  // e clique em Inserir").
  const bool stepAfterLabel = verbFirst && r.SourceChildIs(0, en::kVCapital, "yes") &&
                              r.SourceChildIs(2, en::kBareVerb, "yes") && !r.SourceChildIs(2, en::kVCapital, "yes") &&
                              !r.Is(pt::kTime, "infinitivo");
  const char* tense =
      r.SourceWord(1) == "if" ? IfClauseTense(r.SourceChild(0, en::kTime), r.SourceChild(2, en::kTime)) : nullptr;
  if (tense != nullptr)
    r.Set(2, pt::kTime, tense);
  else if (instructions || stepAfterLabel)
    r.Set(2, pt::kTime, "imperativo");
  else if (r.Is(pt::kTime, "imperativo") && !r.SourceChildIs(2, en::kAgentHidden, "yes"))
    r.SetFromSource(2, pt::kTime, 2, en::kTime);  // a clause with its own subject ("que você quer")
  else if (r.Is(pt::kTime, "imperativo"))
    r.Set(2, pt::kTime, "infinitivo");  // no instruction of its own ("e assinar")
  else if (r.SourceWord(1) == "that" && r.SourceChildIs(2, Production::S_NP_VP))
    r.SetFromSource(2, pt::kTime, 2, en::kTime);  // "para selecionar o comando que voc� quer"
  else
    r.Link(2, pt::kTime, 0, pt::kTime);
}

}  // namespace

NV_TRANSFER_RULE(S_S_c_S) {
  Conjoined(r, kS_S_c_S);
}

NV_TRANSFER_RULE(S_VP_c_S) {
  if (StepOnScreen(r)) r.Set(kVertex, pt::kTime, "imperativo");
  Conjoined(r, kS_VP_c_S);
}

// S -> AV S: after "but" and "when" a past or present sentence takes a fixed tense.
NV_TRANSFER_RULE(S_AV_S) {
  const CStr av = r.SourceChild(0, en::kAv);
  r.Expand(kS_av_S);
  r.LinkAgent(kVertex, 1);
  const char* tense = nullptr;
  if (av == "but" || av == "when") {
    const CStr time = r.SourceChild(1, en::kTime);
    if (time == "past_tense")
      tense = r.SourceChildIs(1, en::kV, "be") ? "ipreteritoimperfeito" : "ipreteritoperfeito";
    else if (time == "present_simple")
      tense = "ipresente";
  }
  // "then" before a verb without subject goes on with an instruction ("e então
  // clique").
  if (av == "then" && r.SourceChildIs(1, Production::S_VP) && r.SourceChildIs(1, en::kTime, "infinitive") &&
      !r.SourceChildHas(1, en::kAgent))
    tense = "imperativo";
  if (tense != nullptr) {
    r.Set(1, pt::kTime, tense);
    r.Set(kVertex, pt::kTime, tense);
  } else if (r.Has(pt::kTime)) {
    r.Link(1, pt::kTime, kVertex, pt::kTime);
  } else {
    r.Link(kVertex, pt::kTime, 1, pt::kTime);
  }
  if (av == "when") r.Set(1, pt::kWhen, "yes");
  // Before a clause with its subject, "so" and "then" tell what follows from
  // what came before: "então" ("..., então você não pode abri-los"); "then"
  // before a step is the next step ("em seguida").
  if (av == "so" || (av == "then" && r.SourceChildIs(1, Production::S_NP_VP))) r.Set(0, pt::kAv, "ent\xE3o");
}

// S -> pn VP
NV_TRANSFER_RULE(S_pn_VP) {
  const bool relative = r.Is(pt::kRelative, "yes") && OneOf(r.Source(en::kPn), {"which", "who"});
  r.Expand(relative ? kS_que_VP : kS_pn_VP);
  if (!relative) r.CopyFromSource(0, 0);
  if (OneOf(r.Get(pt::kTime), {"infinitive", "present"})) r.Set(kVertex, pt::kTime, "ipresente");
  // A question word or a pronoun of quantity ("tudo", "nada", "alguém") gives
  // the verb the person the English verb agreed with.
  if (OneOf(r.SourceChild(0, en::kA_t), {"i", "q"})) {
    // The pronoun's own person wins ("todos" is plural where "everyone" is
    // not); a question word before a past form, which agrees with any person,
    // is a third person singular ("Quem abriu").
    const CStr person = r.SourceChild(0, en::kPerson);
    const CStr agent = r.SourceChild(1, en::kAgent);
    if (!person.IsEmpty())
      r.Set(1, pt::kAgent, person);
    else if (relative && !agent.IsEmpty())
      r.Set(1, pt::kAgent, OneOf(agent, {"1PS", "3PS"}) ? "3PS" : "3PP");  // its antecedent is a third person
    else if (OneOf(r.SourceChild(1, en::kTime), {"past_tense", "past_participle"}))
      r.Set(1, pt::kAgent, "3PS");
    else
      r.SetFromSource(1, pt::kAgent, 1, en::kAgent);
    r.SetFromSource(1, pt::kAgentGender, 1, en::kAgentGender);
    r.SetFromSource(1, pt::kTime, 1, en::kTime);
  } else {
    r.Link(1, pt::kAgent, kVertex, pt::kPerson);
    r.Link(1, pt::kAgentGender, kVertex, pt::kGender);
    r.Link(1, pt::kTime, kVertex, pt::kTime);
  }
}

// S -> pn NP VP: "what" becomes "que".
NV_TRANSFER_RULE(S_pn_NP_VP) {
  r.Expand(r.SourceIs(en::kQuestion, "what") ? kS_que_NP_VP : kS_pn_NP_VP);
  r.LinkAgentFromPerson(kVertex, 2);
  r.Link(kVertex, pt::kTime, 2, pt::kTime);
  r.CopyFromSource(1, 1);
  r.CopyFromSource(2, 2);
}

// S -> pn x NP S: "qual" ... "que".
NV_TRANSFER_RULE(S_pn_x_NP_S) {
  r.Expand(kS_qual_x_NP_que_S);
  r.LinkAgentFromPerson(kVertex, 2);
  r.Link(kVertex, pt::kTime, 1, pt::kTime);
  r.CopyFromSource(1, 1);
  r.CopyFromSource(2, 2);
  if (r.ChildIs(1, pt::kTime, "present")) r.Set(1, pt::kTime, "ipresente");
}

// S -> VP S
NV_TRANSFER_RULE(S_VP_S) {
  r.Expand(kS_VP_S);
  r.CopyFromSource(0, 0);
  r.CopyFromSource(1, 1);
}

}  // namespace enpttransfer

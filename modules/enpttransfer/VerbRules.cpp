// Transfer rules of the verb-phrase productions (32-59): English tense names become
// Portuguese auxiliaries and verb forms, "não" goes before the verb group, and the
// subject's person and gender reach the verbs.

#include <cstring>

#include "modules/enpttransfer/RuleContext.h"
#include "modules/enpttransfer/Rules.h"
#include "modules/enpttransfer/Senses.h"
#include "modules/enpttransfer/Steps.h"
#include "modules/enpttransfer/Templates.h"

namespace enpttransfer {

using namespace templates;

namespace {

#define NV_HA_POUCO "h\xE1 pouco"
#define NV_JA "j\xE1"

// The English tense names a verb word may still carry, sorted by byte, with their
// class: 1 present, 2 past, 3 future, 4 gerund.
struct STense {
  char name[25];
  unsigned char tenseClass;
};
constexpr STense kTenses[11] = {
    {"future", 3},         {"future_will", 3},     {"gerund", 4},
    {"infinitive", 1},     {"past_continuous", 2}, {"past_participle", 2},
    {"past_perfect_continous", 2}, {"past_simple", 2}, {"past_tense", 2},
    {"present", 1},        {"present_simple", 1},
};

// 1 for no tense; 0 for a name the table does not hold (a Portuguese tense a parent
// rule already chose).
// The Portuguese object pronoun that an English object pronoun becomes after a
// verb ("it" "o"); null for a pronoun that has none.
const char* ObjectClitic(const CStr& key) {
  static constexpr const char* kClitics[][2] = {{"it", "o"},  {"him", "o"}, {"her", "a"},
                                                {"them", "os"}, {"me", "me"}, {"us", "nos"}};
  for (const auto& clitic : kClitics)
    if (key == clitic[0]) return clitic[1];
  return nullptr;
}

int TenseClass(const CStr& time) {
  if (time.IsEmpty()) return 1;
  int lo = 0, hi = 10;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const int order = std::strcmp(time.Text(), kTenses[mid].name);
    if (order == 0) return kTenses[mid].tenseClass;
    if (order < 0)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  return 0;
}

// The English tense names the decision rows test.
bool TimeIs(CRule& r, const char* time) { return r.SourceIs(en::kTime, time); }

// "also" or "only" opening the verb phrase after a modal goes before the modal
// in Portuguese ("também pode ver", "só pode ser aberto"); empty for any other.
CStr FrontedAdverb(CRule& r) {
  const CStr av = r.SourceChild(1, en::kAv);
  if (!OneOf(av, {"also", "only"})) return CStr();
  if (!r.SourceChildIn(1, {Production::VP_AV_VP, Production::VP_VP_NP, Production::VP_VP_PP, Production::VP_VP_pn,
                           Production::VP_VP_VP, Production::VP_VP_AV, Production::VP_VP_c_VP}))
    return CStr();
  return av;
}

// A verb phrase whose first adverb went before the modal hands that on to its
// first verb phrase, down to the adverb, which leaves itself out.
void PassFronted(CRule& r, int verb) {
  if (r.Is(pt::kFronted, "yes")) r.Set(verb, pt::kFronted, "yes");
}

// The tense of the finite verb of the group: a subjunctive that a parent clause
// chose ("se chover", "se tivesse chovido") wins over the indicative of the row.
CStr FiniteTense(CRule& r, const char* indicative) {
  const CStr time = r.Get(pt::kTime);
  return OneOf(time, {"spresente", "spreteritoimperfeito", "sfuturo"}) ? time : CStr(indicative);
}

// A modal's own verb ("dever", "poder") is finite: it takes the tense the parent
// chose, the present when that is no Portuguese tense.
CStr ModalTense(CRule& r) {
  const CStr time = r.Get(pt::kTime);
  return time.IsEmpty() || time[0] == 'i' || time[0] == 's' ? FiniteTense(r, "ipresente") : CStr("ipresente");
}

// "be" before a noun phrase: "estar" before an adjective of state (one that may
// stand alone), "ser" before anything else.
const char* Copula(CRule& r, int sourcePhrase) {
  return r.SourceChildIs(sourcePhrase, en::kA_e, "y") ? "estar" : "ser";
}

// Nouns of a measure two things may share ("the same size").
constexpr std::initializer_list<const char*> kMeasures = {"size",   "type",   "kind",  "length", "width",
                                                          "height", "color",  "colour", "shape", "format"};

// Source child k is "the same" and a measure ("the same size", "the same type").
bool SameMeasure(CRule& r, int k) {
  return r.SourceChildIs(k, en::kA, "same") && OneOf(r.SourceChild(k, en::kN), kMeasures);
}

// An adjective after "be" agrees with the subject: its gender, and the plural of a
// plural person.
void AgreesWithSubject(CRule& r, int sourcePhrase, int phrase) {
  if (!r.SourceChildIs(sourcePhrase, en::kFirst, "a")) return;
  r.Link(phrase, pt::kGender, kVertex, pt::kAgentGender);
  const CStr agent = r.Get(pt::kAgent);
  if (!agent.IsEmpty()) r.Set(phrase, pt::kNumber, agent.EndsWith("PP", 1) >= 0 ? "plural" : "singular");
}

// A verb phrase whose English tense no row names keeps its words in their order and
// hands the vertex's agreement and tense to its last verb phrase, so that no word of
// the page is lost.
void KeepOrder(CRule& r, const STemplateNode* nodes, int verbPhrase) {
  r.Expand(nodes);
  r.LinkAgent(verbPhrase);
  r.Link(verbPhrase, pt::kTime, kVertex, pt::kTime);
}

// "be sure" is "ter certeza" ("Se você não tiver certeza").
bool BeSure(CRule& r, int s) { return r.SourceChildIs(s, Production::NP_a) && r.SourceChild(s, en::kA) == "sure"; }

// A greeting's adjective stands alone like a state but takes "ser": "Todos são
// bem-vindos".
bool BeWelcome(CRule& r, int s) {
  return r.SourceChildIs(s, Production::NP_a) && r.SourceChild(s, en::kA) == "welcome";
}

// Verbs whose participle after "be" tells what is done to the subject, never a
// state it is in ("são usadas", "é chamado", "os resultados são exibidos").
constexpr std::initializer_list<const char*> kNeverState = {
    "use",    "call",   "know",   "support",   "require", "recommend", "show",    "display", "insert",
    "export", "import", "return", "calculate", "print",   "interpret", "execute", "perform", "round",
    "ignore", "add",    "apply",  "describe"};

// Source child s, a participle after "be" in the present, is the passive, not
// a state: before a movement, an agent or a role ("são movidos para", "é
// aberto por", "é reconhecido como"), a purpose ("é usado para"), or of a
// verb of kNeverState.
bool Passive(CRule& r, int s) {
  return OneOf(r.SourceChild(s, en::kP), {"to", "into", "onto", "by", "from", "as"}) ||
         r.SourceChildIs(s, en::kToVerb, "yes") || OneOf(r.SourceChild(s, en::kV), kNeverState);
}

// Source child k is a verb that gives its object something: its pronoun is
// no direct object ("dando a ele tempo").
bool Dative(CRule& r, int k) {
  return OneOf(r.SourceChild(k, en::kV), {"give", "send", "tell", "offer", "grant", "bring", "hand", "lend"});
}

}  // namespace

// VP -> v: the verb word, its tense and its agreement.
NV_TRANSFER_RULE(VP_v) {
  CTemplateCopy copy(kVP_v);
  const CStr time = r.Get(pt::kTime);
  const int tenseClass = TenseClass(time);
  if (r.SourceChildIs(0, en::kVBe, "yes") && r.Is(pt::kVEstar, "yes")) {
    copy.SetWord(0, CStr("estar"));
  } else if (r.Has(pt::kV)) {
    const CStr forced = r.Get(pt::kV);
    if (tenseClass != 0 && forced == r.Source(en::kV))
      r.Remove(kVertex, pt::kV);
    else
      copy.SetWord(0, forced);
  } else if (r.SourceIs(en::kV, "work") && OneOf(r.Get(pt::kAgent), {"3PS", "3PP"}) &&
             !OneOf(time, {"infinitivo", "imperativo", "gerundio", "participio", "infinitive", "gerund",
                           "past_participle"})) {
    // A thing that works "funciona" ("Tudo funciona", "a opção não funciona");
    // one works on a file ("trabalhar nele").
    copy.SetWord(0, CStr("funcionar"));
  }
  r.Expand(copy.Nodes());
  r.SetAgent(0);
  r.SetFrom(0, kVertex, pt::kObject);
  r.SetFrom(0, kVertex, pt::kClitic);
  r.SetFrom(0, kVertex, pt::kProclitic);
  r.SetFrom(0, kVertex, pt::kA_r);
  // "it" and "them" take the gender of the thing an earlier instruction named:
  // "Selecione a janela e feche-a".
  if (r.Is(pt::kAntecedentGender, "feminine")) {
    if (r.ChildIs(0, pt::kClitic, "o")) r.Set(0, pt::kClitic, "a");
    if (r.ChildIs(0, pt::kClitic, "os")) r.Set(0, pt::kClitic, "as");
  }
  r.Set(0, pt::kTime, time);
  if (tenseClass == 0) return;
  // An English -s form ("Specifies ...") is a third person even without a
  // subject, never an imperative.
  const bool agent = r.ChildHas(0, pt::kAgent) || (tenseClass == 1 && r.SourceChildIs(0, en::kAgent, "3PS") &&
                                                   r.SourceChildIs(0, en::kTime, "present"));
  if (!agent) r.Set(0, pt::kAgent, "3PS");
  const char* tense = nullptr;
  switch (tenseClass) {
    case 1:
      // A step on the screen no phrase above gave a tense (a part of a
      // sentence that does not parse whole) is the next step of an
      // instruction; one with a capital is a label ("Clique em Selecionar").
      tense = agent ? "ipresente"
              : r.SourceChildIs(0, en::kSeq, "first") ||
                      (time == "infinitive" && !r.SourceIs(en::kVCapital, "yes") && IsStepVerb(r.Source(en::kV)))
                  ? "imperativo"
                  : "infinitivo";
      break;
    case 2:
      tense = !agent ? "participio" : r.ChildIs(0, pt::kA_s, "01") ? "ipreteritoimperfeito" : "ipreteritoperfeito";
      break;
    case 3:
      tense = "ifuturodopresente";
      break;
    case 4:
      tense = "gerundio";
      break;
  }
  if (tense != nullptr) r.Set(0, pt::kTime, tense);
}

// VP -> AV VP
NV_TRANSFER_RULE(VP_AV_VP) {
  r.Expand(kVP_AV_VP);
  r.CopyFromSource(0, 0);
  if (r.Is(pt::kFronted, "yes")) r.Set(0, pt::kOmit, "yes");
  r.LinkAgent(1);
  r.Link(1, pt::kTime, kVertex, pt::kTime);
  r.Link(1, pt::kV, kVertex, pt::kV);
}

// VP -> VP pn: an object pronoun of type "r" goes before the verb; "this" and "that"
// after it are "isto" and "aquilo".
NV_TRANSFER_RULE(VP_VP_pn) {
  const CStr key = r.SourceKey(1);
  const char* clitic = ObjectClitic(key);
  const bool instruction =
      !r.Has(pt::kAgent) &&
      ((r.SourceChildIs(0, en::kSeq, "first") && TenseClass(r.Get(pt::kTime)) == 1) || r.Is(pt::kTime, "imperativo"));
  // After an infinitive the pronoun joins the verb too ("pode fechá-lo").
  const bool infinitive =
      OneOf(r.Get(pt::kTime), {"infinitive", "infinitivo"}) && !r.SourceChildIs(0, en::kSeq, "first");
  // "it" after a finite verb of one word is "o" before it ("o Windows o
  // mostra", "que o contém"), never "ele".
  const bool finite = !instruction && key == "it" &&
                      OneOf(r.Get(pt::kTime), {"present", "present_simple", "past_tense", "past_simple", "ipresente",
                                            "ipreteritoperfeito", "ipreteritoimperfeito"});
  // "it" and "them" as object are never "ele" and "eles" in writing: the
  // verb word places the pronoun by its final form ("Isso o mover�",
  // "movendo-a").
  if (clitic != nullptr && (instruction || finite || (infinitive && OneOf(key, {"him", "her"})) ||
                            (OneOf(key, {"it", "them"}) && r.Has(pt::kTime) && !Dative(r, 0)))) {
    // An instruction takes the pronoun after the verb ("Salve-o", "Remova-os");
    // the verb word writes it.
    r.Expand(kVP_VP_empty);
    r.LinkAgent(0);
    r.Link(0, pt::kTime, kVertex, pt::kTime);
    r.Link(0, pt::kV, kVertex, pt::kV);
    r.Set(0, pt::kClitic, clitic);
    PassFronted(r, 0);
    if (finite) r.Set(0, pt::kProclitic, "yes");
    // The thing named before is transferred by now.
    if ((key == "it" || key == "them") && r.Has(pt::kAntecedentGender)) r.SetFrom(0, kVertex, pt::kAntecedentGender);
    return;
  }
  int verb, pronoun;
  if (r.SourceChildIs(1, en::kA_t, "r")) {
    r.Expand(kVP_pn_VP);
    verb = 1;
    pronoun = 0;
  } else {
    r.Expand(key == "this" ? kVP_VP_isto : key == "that" ? kVP_VP_aquilo : kVP_VP_pn);
    verb = 0;
    pronoun = 1;
    r.Set(verb, pt::kObject, "yes");  // "gostam disso", "gostam dele"
  }
  r.CopyFromSource(pronoun, 1);
  PassFronted(r, verb);
  // The English word alone says it counts many ("siga estes passos").
  if (OneOf(key, {"these", "those"})) r.Set(pronoun, pt::kNumber, "plural");
  r.LinkAgent(verb);
  r.Link(verb, pt::kTime, kVertex, pt::kTime);
  r.Link(verb, pt::kV, kVertex, pt::kV);
}

// VP -> v DT
NV_TRANSFER_RULE(VP_v_DT) {
  r.Expand(kVP_v_VP);
  r.SetAgent(0);
  r.SetFrom(0, kVertex, pt::kTime);
}

// VP -> x VP: one auxiliary before a verb phrase. The present perfect of a
// finished event is the preterite ("has failed" -> "falhou"); "be" before a
// participle is a state with "estar" in the present ("está desabilitado"), the
// passive with "ser" in the past ("foi excluído") and before a movement or an
// agent ("são movidos para", "é aberto por") or a purpose ("é usado para
// alterar"); "would" is the conditional, and another modal keeps its own verb before the infinitive ("deve reiniciar").
NV_TRANSFER_RULE(VP_x_VP) {
  const CStr tc = r.Source(en::kTimeCase);
  // A bare verb after "be" ("was open") is an adjective: always a state.
  const bool participle = OneOf(r.SourceChild(1, en::kTime), {"past_tense", "past_participle"});
  const bool passive = tc == "2" && participle && (TimeIs(r, "past_continuous") || Passive(r, 1));
  if (TimeIs(r, "present_continuous") || TimeIs(r, "past_continuous")) {
    const bool present = TimeIs(r, "present_continuous");
    r.Expand(passive ? kVP_ser_VP : kVP_estar_VP);
    const char* tense = present ? "ipresente" : passive ? "ipreteritoperfeito" : "ipreteritoimperfeito";
    r.Set(0, pt::kTime, FiniteTense(r, tense));
    r.Set(1, pt::kTime, tc == "2" ? "participio" : "gerundio");
    r.Link(0, pt::kAgent, kVertex, pt::kAgent);
    r.LinkAgent(1);
  } else if (TimeIs(r, "present_perfect_simple")) {
    r.Expand(kVP_empty_VP);
    r.Set(1, pt::kTime, FiniteTense(r, "ipreteritoperfeito"));
    r.LinkAgent(1);
    if (tc == "been")
      r.Set(1, pt::kV, "estar");
    else if (tc == "gone")
      r.Set(1, pt::kV, "ir");
  } else if (TimeIs(r, "past_perfect_simple")) {
    r.Expand(kVP_ter_VP);
    r.Set(0, pt::kTime, FiniteTense(r, "ipreteritoimperfeito"));
    r.Set(1, pt::kTime, "participio");
    r.Link(0, pt::kAgent, kVertex, pt::kAgent);
    if (tc == "been")
      r.Set(1, pt::kV, "estar");
    else if (tc == "gone")
      r.Set(1, pt::kV, "ir");
  } else if (TimeIs(r, "permission") || TimeIs(r, "permission_polite")) {
    const CStr front = FrontedAdverb(r);
    const int modal = front.IsEmpty() ? 0 : 1;
    r.Expand(front.IsEmpty() ? kVP_poder_VP : front == "also" ? kVP_tambem_poder_VP : kVP_so_poder_VP);
    r.Set(modal, pt::kTime, TimeIs(r, "permission") ? FiniteTense(r, "ipresente") : CStr("ifuturodopreterito"));
    r.Set(modal + 1, pt::kTime, "infinitivo");
    r.Link(modal, pt::kAgent, kVertex, pt::kAgent);
    r.LinkAgent(modal + 1);
    if (modal != 0) r.Set(modal + 1, pt::kFronted, "yes");
  } else if (TimeIs(r, "future_will") || TimeIs(r, "possible_future")) {
    r.Expand(kVP_empty_VP);
    r.Set(1, pt::kTime, TimeIs(r, "future_will") ? "ifuturodopresente" : "ifuturodopreterito");
    r.Link(1, pt::kAgent, kVertex, pt::kAgent);
  } else if (r.SourceKey(0) == "do") {
    // An emphatic "do" adds no word of its own.
    r.Expand(kVP_empty_VP);
    r.SetFrom(1, kVertex, pt::kTime);
    r.LinkAgent(1);
  } else {
    const CStr front = OneOf(r.SourceKey(0), {"must", "should", "may", "might"}) ? FrontedAdverb(r) : CStr();
    const int modal = front.IsEmpty() ? 0 : 1;
    r.Expand(front.IsEmpty() ? kVP_x_VP : front == "also" ? kVP_tambem_x_VP : kVP_so_x_VP);
    r.Set(modal, pt::kTime, ModalTense(r));
    r.Link(modal, pt::kAgent, kVertex, pt::kAgent);
    r.Set(modal + 1, pt::kTime, "infinitivo");
    r.LinkAgent(modal + 1);
    if (modal != 0) r.Set(modal + 1, pt::kFronted, "yes");
  }
}

// VP -> x AV VP
NV_TRANSFER_RULE(VP_x_AV_VP) {
  const CStr av = r.SourceChild(1, en::kAv);
  const bool been = r.SourceIs(en::kTimeCase, "been");
  if (TimeIs(r, "present_simple") || TimeIs(r, "past_simple")) {
    r.Expand(kVP_estar_AV_VP);
    if (TimeIs(r, "present_simple"))
      r.Set(0, pt::kTime, "ipresente");
    else
      r.Set(0, pt::kTime, av == "always" ? "ipreteritoimperfeito" : "ipreteritoperfeito");
    r.Set(2, pt::kTime, "gerundio");
    r.Link(0, pt::kAgent, kVertex, pt::kAgent);
    r.Link(2, pt::kAgent, kVertex, pt::kAgent);
  } else if (TimeIs(r, "present_perfect_simple")) {
    r.Expand(kVP_empty_AV_VP);
    r.Set(2, pt::kTime, "ipreteritoperfeito");
    r.Link(2, pt::kAgent, kVertex, pt::kAgent);
    if (been) r.Set(2, pt::kV, "estar");
    if (av == "just") {
      // "has just arrived": "chegou há pouco", the adverb after the verb.
      r.Set(1, pt::kAv, NV_HA_POUCO);
      r.Move(1, 3);
    }
  } else if (TimeIs(r, "past_perfect_simple")) {
    r.Expand(kVP_AV_ter_VP);
    r.CopyFromSource(0, 1);
    r.Set(1, pt::kTime, "ipreteritoimperfeito");
    r.Set(2, pt::kTime, "participio");
    r.Link(1, pt::kAgent, kVertex, pt::kAgent);
    if (been) r.Set(2, pt::kV, "estar");
    if (av == "just") r.Set(0, pt::kAv, NV_HA_POUCO);
  } else if (TimeIs(r, "future_will")) {
    r.Expand(kVP_empty_AV_VP);
    r.Set(2, pt::kTime, "ifuturodopresente");
    r.Link(2, pt::kAgent, kVertex, pt::kAgent);
  } else {
    KeepOrder(r, kVP_x_AV_VP, 2);
  }
}

// VP -> x VP AV: "have ... already".
NV_TRANSFER_RULE(VP_x_VP_AV) {
  if (TimeIs(r, "present_perfect_simple")) {
    r.Expand(kVP_empty_realmente_AV_VP);
    r.Set(3, pt::kTime, "ipreteritoperfeito");
    r.Link(3, pt::kAgent, kVertex, pt::kAgent);
  } else if (TimeIs(r, "past_perfect_simple")) {
    r.Expand(kVP_realmente_AV_ter_VP);
    r.Set(2, pt::kTime, "ipreteritoimperfeito");
    r.Set(3, pt::kTime, "participio");
    r.Link(2, pt::kAgent, kVertex, pt::kAgent);
  } else {
    KeepOrder(r, kVP_x_VP_AV, 1);
  }
}

// VP -> VP p VP: "to" before an infinitive is "para", nothing after verbs that take
// the infinitive directly ("quer salvar", "tenta conectar"), the preposition a
// verb governs ("começa a", "gostaria de"), and "que" after "have". After
// "allow" the object is the infinitive's subject: "você" is left out ("Permite
// definir"), another takes "a" ("permite ao usuário selecionar"); after "help"
// and "force" it stays ("ajuda o usuário a criar"), "você" left out too. Any
// other object before "to" leaves a purpose ("Escolha Abrir para abrir").
NV_TRANSFER_RULE(VP_VP_p_VP) {
  static constexpr std::initializer_list<const char*> kDirect = {
      "need", "want", "decide", "know how", "try", "attempt", "choose", "prefer",
      "expect", "wish", "hope", "plan", "intend", "seem", "fail", "refuse"};
  const CStr v = r.SourceChild(0, en::kV);
  const bool object = r.SourceChildIs(0, Production::VP_VP_NP);
  const bool bare = !r.SourceChildIn(0, {Production::VP_VP_NP, Production::VP_VP_NP_NP, Production::VP_VP_pn,
                                         Production::VP_VP_VP});
  if ((object || r.SourceChildIs(0, Production::VP_VP_pn)) && OneOf(v, {"allow", "enable", "permit"})) {
    r.Expand(kVP_VP_empty_VP);
    r.Set(0, pt::kObjectSubject, "a");
    if (v == "enable") r.Set(0, pt::kV, "permitir");  // "habilita" takes no infinitive
  } else if ((object || r.SourceChildIs(0, Production::VP_VP_pn)) && OneOf(v, {"help", "force"})) {
    r.Expand(kVP_VP_a_VP);
    r.Set(0, pt::kObjectSubject, "direct");
  } else if ((bare || OneOf(v, {"want", "need", "expect", "wish"})) && OneOf(v, kDirect)) {
    r.Expand(kVP_VP_empty_VP);
  } else if (bare && v == "require" && OneOf(r.SourceChild(0, en::kTime), {"present", "infinitive"})) {
    // "require to load": what a thing needs, "precisam carregar".
    r.Expand(kVP_VP_empty_VP);
    r.Set(0, pt::kV, "precisar");
  } else if (bare && OneOf(v, {"help", "start", "begin", "continue", "learn"})) {
    r.Expand(kVP_VP_a_VP);
  } else if (bare && OneOf(v, {"like", "love", "forget"})) {
    r.Expand(kVP_VP_de_VP);
  } else if (v == "have") {
    r.Expand(kVP_VP_que_VP);
  } else {
    r.Expand(kVP_VP_para_VP);
  }
  r.Set(2, pt::kTime, "infinitivo");
  r.LinkAgent(0);
  r.Link(0, pt::kTime, kVertex, pt::kTime);
  r.LinkAgent(2);
  r.Link(2, pt::kV, kVertex, pt::kV);
  if (r.Has(pt::kA_r)) r.Set(2, pt::kA_r, "y");  // "tenta se conectar"
  if (v == "know how") r.Set(0, pt::kV, "saber");
}

namespace {

// One row of the two-auxiliary rules: the template, the tenses set on its children
// (null: none) and the children that take the vertex's agreement.
struct SAuxRow {
  const char* time;
  const STemplateNode* nodes;
  const char* tenses[4];
  enum { AGENT_AND_GENDER, AGENT_ONLY } links;
  int linked[3];  // children, -2 ends the list
};

void ApplyRow(CRule& r, const SAuxRow& row) {
  r.Expand(row.nodes);
  for (int k = 0; k < 4; ++k)
    if (row.tenses[k] != nullptr) r.Set(k, pt::kTime, row.tenses[k]);
  for (int k : row.linked) {
    if (k == -2) break;
    if (row.links == SAuxRow::AGENT_AND_GENDER)
      r.LinkAgent(k);
    else
      r.Link(k, pt::kAgent, kVertex, pt::kAgent);
  }
}

constexpr int kEnd = -2;

// The passive perfect and future take "ser" ("foi excluído", "será excluído").
const SAuxRow kTwoAuxiliaries[] = {
    {"present_perfect_simple", kVP_empty_ser_VP, {nullptr, "ipreteritoperfeito", "participio"},
     SAuxRow::AGENT_AND_GENDER, {1, 2, kEnd}},
    {"present_perfect_continous", kVP_vir_empty_VP, {"ipresente", nullptr, "gerundio"},
     SAuxRow::AGENT_ONLY, {0, 2, kEnd}},
    {"past_perfect_simple", kVP_empty_estar_VP, {nullptr, "ipreteritoimperfeito", "participio"},
     SAuxRow::AGENT_AND_GENDER, {1, 2, kEnd}},
    {"past_perfect_continous", kVP_vir_empty_VP, {"ipreteritoimperfeito", nullptr, "gerundio"},
     SAuxRow::AGENT_ONLY, {0, 2, kEnd}},
    {"future_will", kVP_empty_ser_VP, {nullptr, "ifuturodopresente", "participio"},
     SAuxRow::AGENT_AND_GENDER, {1, 2, kEnd}},
    {"future_will2", kVP_empty_ser_VP, {nullptr, "ifuturodopresente", "participio"},
     SAuxRow::AGENT_AND_GENDER, {1, 2, kEnd}},
    {"future_continuous", kVP_empty_estar_VP, {nullptr, "ifuturodopresente", "gerundio"},
     SAuxRow::AGENT_AND_GENDER, {1, 2, kEnd}},
    {"future_perfect", kVP_empty_ter_VP, {nullptr, "ifuturodopresente", "participio"},
     SAuxRow::AGENT_AND_GENDER, {1, kEnd}},
    {"conditional_perfect", kVP_empty_ter_VP, {nullptr, "ifuturodopreterito", "participio"},
     SAuxRow::AGENT_AND_GENDER, {1, kEnd}},
    {"future_goingto", kVP_empty_ir_VP, {nullptr, "ipresente", "infinitivo"},
     SAuxRow::AGENT_AND_GENDER, {1, 2, kEnd}},
    {"future_goingto_past", kVP_empty_ir_VP, {nullptr, "ipreteritoimperfeito", "infinitivo"},
     SAuxRow::AGENT_AND_GENDER, {1, 2, kEnd}},
    {"present_continuous", kVP_estar_ser_VP, {"ipresente", "gerundio", "participio"},
     SAuxRow::AGENT_AND_GENDER, {0, 1, 2}},
};

const SAuxRow kNotTwoAuxiliaries[] = {
    {"present_perfect_continous", kVP_nao_vir_empty_VP, {nullptr, "ipresente", nullptr, "gerundio"},
     SAuxRow::AGENT_ONLY, {1, kEnd}},
    {"past_perfect_continous", kVP_nao_vir_empty_VP, {nullptr, "ipreteritoimperfeito", nullptr, "gerundio"},
     SAuxRow::AGENT_ONLY, {1, kEnd}},
    {"future_will", kVP_nao_empty_ser_VP, {nullptr, nullptr, "ifuturodopresente", "participio"},
     SAuxRow::AGENT_AND_GENDER, {2, 3, kEnd}},
    {"future_continuous", kVP_nao_empty_estar_VP, {nullptr, nullptr, "ifuturodopresente", "gerundio"},
     SAuxRow::AGENT_AND_GENDER, {2, 3, kEnd}},
    {"future_perfect", kVP_nao_empty_ter_VP, {nullptr, nullptr, "ifuturodopresente", "participio"},
     SAuxRow::AGENT_AND_GENDER, {2, kEnd}},
    {"future_goingto", kVP_nao_empty_ir_VP, {nullptr, nullptr, "ipresente", "infinitivo"},
     SAuxRow::AGENT_ONLY, {2, kEnd}},
};

template <std::size_t N>
const SAuxRow* FindRow(CRule& r, const SAuxRow (&rows)[N]) {
  const CStr time = r.Source(en::kTime);
  for (const SAuxRow& row : rows)
    if (time == row.time) return &row;
  return nullptr;
}

}  // namespace

// VP -> x x VP
NV_TRANSFER_RULE(VP_x_x_VP) {
  if (const SAuxRow* row = FindRow(r, kTwoAuxiliaries))
    ApplyRow(r, *row);
  else
    KeepOrder(r, kVP_x_x_VP, 2);
}

// VP -> x /not x VP
NV_TRANSFER_RULE(VP_x_not_x_VP) {
  if (const SAuxRow* row = FindRow(r, kNotTwoAuxiliaries))
    ApplyRow(r, *row);
  else
    KeepOrder(r, kVP_nao_x_x_VP, 3);
}

// VP -> x /not: a short answer. "can" and "will" keep a verb ("Eu não posso.",
// "Eu não vou."); another auxiliary becomes the empty word, so that the
// sentence is still a translation of every word ("Eu não.").
NV_TRANSFER_RULE(VP_x_not) {
  const bool can = TimeIs(r, "permition");
  if (can || TimeIs(r, "future_will")) {
    CTemplateCopy copy(kVP_nao_x);
    copy.SetWord(1, CStr(can ? "poder" : "ir"));
    r.Expand(copy.Nodes());
    r.SetAgent(1);
    r.Set(1, pt::kTime, "ipresente");
  } else {
    r.Expand(kVP_nao_empty);
  }
}

// VP -> x /not NP
NV_TRANSFER_RULE(VP_x_not_NP) {
  if (r.SourceKey(0) == "be") {
    // "is not available": "não está disponível", "não é um livro"; "are not
    // the same" before a measure the parse left after it: "não são do mesmo
    // tamanho".
    const bool measure = r.Is(pt::kMeasureAfter, "yes") && r.SourceChildIs(2, en::kA, "same");
    auto expand = [&r](const auto& nodes) {
      CTemplateCopy copy(nodes);
      copy.SetWord(1, CStr(BeSure(r, 2) ? "ter" : Copula(r, 2)));
      r.Expand(copy.Nodes());
    };
    if (measure)
      expand(kVP_nao_x_de_NP);
    else
      expand(kVP_nao_x_NP);
    r.SetAgent(1);
    r.Set(1, pt::kTime, FiniteTense(r, TimeIs(r, "past_simple") ? "ipreteritoimperfeito" : "ipresente"));
    const int phrase = measure ? 3 : 2;
    r.CopyFromSource(phrase, 2);
    AgreesWithSubject(r, 2, phrase);
    if (BeSure(r, 2)) r.Set(phrase, pt::kSense, "certeza");
    return;
  }
  r.Expand(kVP_NP_nao_o_x);
  if (TimeIs(r, "past_simple")) {
    r.Set(3, pt::kTime, "ipreteritoperfeito");
    r.LinkAgentFromPerson(3, 0);
  }
}

// VP -> x /not NP VP
NV_TRANSFER_RULE(VP_x_not_NP_VP) {
  r.Expand(kVP_NP_nao_VP);
  if (TimeIs(r, "present_simple"))
    r.Set(2, pt::kTime, "ipresente");
  else if (TimeIs(r, "past_simple"))
    r.Set(2, pt::kTime, "ipreteritoperfeito");
  r.LinkAgentFromPerson(2, 0);
}

// VP -> x /not VP: "não" before the verb group; without a subject, a present
// becomes an imperative. A present perfect is the preterite ("não falhou"), a
// modal keeps its own verb ("não deve remover").
NV_TRANSFER_RULE(VP_x_not_VP) {
  if (TimeIs(r, "present_simple")) {
    r.Expand(kVP_nao_empty_VP);
    if (r.Has(pt::kAgent)) {
      r.SetAgent(2);
      r.Set(2, pt::kTime, FiniteTense(r, "ipresente"));
    } else {
      r.Set(2, pt::kAgent, "3PS");
      r.Set(2, pt::kTime, "imperativo");
    }
  } else if (TimeIs(r, "past_simple") || TimeIs(r, "present_perfect_simple")) {
    r.Expand(kVP_nao_empty_VP);
    r.SetAgent(2);
    r.Set(2, pt::kTime, FiniteTense(r, "ipreteritoperfeito"));
  } else if (TimeIs(r, "past_perfect_simple")) {
    r.Expand(kVP_nao_ter_VP);
    r.SetAgent(1);
    r.Set(1, pt::kTime, FiniteTense(r, "ipreteritoimperfeito"));
    r.Set(2, pt::kTime, "participio");
  } else if (TimeIs(r, "ability") && r.SourceChildIs(0, en::kSeq, "first") &&
             r.SourceWord(0).CompareNoCase("could") == 0 && !r.SourceChildIs(2, en::kV, "be")) {
    // A message that opens with the verb: "Não foi possível salvar o arquivo".
    r.Expand(kVP_nao_ser_possivel_VP);
    r.Set(1, pt::kAgent, "3PS");
    r.Set(1, pt::kTime, "ipreteritoperfeito");
    r.Set(3, pt::kTime, "infinitivo");
  } else if (TimeIs(r, "ability")) {
    r.Expand(kVP_nao_poder_VP);
    r.SetAgent(1);
    r.Set(1, pt::kTime, FiniteTense(r, "ipresente"));
    r.SetAgent(2);  // a passive's participle agrees ("não podem ser excluídos")
    r.Set(2, pt::kTime, "infinitivo");
  } else if (r.SourceIs(en::kTimeCase, "2") && (TimeIs(r, "present_continuous") || TimeIs(r, "past_continuous"))) {
    // A participle: a state now ("não está salvo"), an event in the past ("não
    // foi salvo"); a bare verb after "be" is an adjective, always a state ("não
    // estava aberto").
    const bool present = TimeIs(r, "present_continuous");
    const bool participle = OneOf(r.SourceChild(2, en::kTime), {"past_tense", "past_participle"});
    const bool event = participle && (!present || Passive(r, 2));
    CTemplateCopy copy(kVP_nao_estar_VP);
    if (event) copy.SetWord(1, CStr("ser"));
    r.Expand(copy.Nodes());
    r.SetAgent(1);
    r.Set(1, pt::kTime,
          FiniteTense(r, present ? "ipresente" : event ? "ipreteritoperfeito" : "ipreteritoimperfeito"));
    r.LinkAgent(2);
    r.Set(2, pt::kTime, "participio");
  } else if (TimeIs(r, "present_continuous") || TimeIs(r, "past_continuous")) {
    r.Expand(kVP_nao_estar_VP);
    r.SetAgent(1);
    r.Set(1, pt::kTime, FiniteTense(r, TimeIs(r, "present_continuous") ? "ipresente" : "ipreteritoimperfeito"));
    r.SetAgent(2);
    r.Set(2, pt::kTime, "gerundio");
  } else if (TimeIs(r, "future_will") || TimeIs(r, "possible_future")) {
    r.Expand(kVP_empty_nao_VP);
    r.SetAgent(2);
    r.Set(2, pt::kTime, TimeIs(r, "future_will") ? "ifuturodopresente" : "ifuturodopreterito");
  } else if ((TimeIs(r, "infinitive") || TimeIs(r, "present")) && !OneOf(r.SourceKey(0), {"do", "be", "have"})) {
    // A modal ("should not", "must not"); a subject made its time "present".
    // "may not" and "might not" deny what follows, not the modal: "podem n�o
    // estar dispon�veis".
    const bool maybe = OneOf(r.SourceKey(0), {"may", "might"});
    r.Expand(maybe ? kVP_x_nao_VP : kVP_nao_x_VP);
    if (maybe) {
      r.SetAgent(0);
      r.Set(0, pt::kTime, ModalTense(r));
      r.SetAgent(2);
      r.Set(2, pt::kTime, "infinitivo");
      // "may not be able to": "pode n�o conseguir", never "pode n�o poder".
      if (r.SourceChildIs(2, en::kV, "be able to")) r.Set(2, pt::kV, "conseguir");
      return;
    }
    r.SetAgent(1);
    r.Set(1, pt::kTime, ModalTense(r));
    r.SetAgent(2);
    r.Set(2, pt::kTime, "infinitivo");
  } else {
    r.Expand(kVP_empty_nao_VP);
    r.SetAgent(2);
    r.SetFrom(2, kVertex, pt::kTime);
  }
}

// VP -> x /not VP AV: "have not ... yet".
NV_TRANSFER_RULE(VP_x_not_VP_AV) {
  if (TimeIs(r, "present_perfect_simple")) {
    r.Expand(kVP_empty_AV_nao_VP);
    r.LinkAgent(3);
    r.Set(3, pt::kTime, "ipreteritoperfeito");
  } else {
    KeepOrder(r, kVP_x_nao_VP_AV, 2);
  }
}

// VP -> x NP VP: question order becomes subject and verb.
NV_TRANSFER_RULE(VP_x_NP_VP) {
  if (TimeIs(r, "present_simple")) {
    r.Expand(kVP_NP_empty_VP);
    r.SetAgent(2);
    r.Set(2, pt::kTime, "ipresente");
    if (r.SourceChildIs(2, en::kV, "think")) r.Set(2, pt::kV, "achar que");
  } else if (TimeIs(r, "past_simple")) {
    r.Expand(kVP_NP_empty_VP);
    r.SetAgent(2);
    r.Set(2, pt::kTime, "ipreteritoperfeito");
  } else if (TimeIs(r, "present_perfect_simple")) {
    // "have you saved" is the preterite, "have you been" that of "ir".
    r.Expand(kVP_NP_empty_VP);
    r.LinkAgent(2);
    r.Set(2, pt::kTime, "ipreteritoperfeito");
    if (r.SourceChildIs(2, en::kVBe, "yes")) r.Set(2, pt::kV, "ir");
  } else if (TimeIs(r, "past_perfect_simple")) {
    r.Expand(kVP_NP_ter_VP);
    r.Set(1, pt::kTime, "ipreteritoimperfeito");
    r.Set(2, pt::kTime, "participio");
    r.LinkAgentFromPerson(1, 0);
  } else if (TimeIs(r, "present_continuous") || TimeIs(r, "past_continuous")) {
    // "Is the file deleted?" is the passive with "ser".
    const bool passive = r.SourceIs(en::kTimeCase, "2");
    const bool present = TimeIs(r, "present_continuous");
    r.Expand(passive ? kVP_NP_ser_VP : kVP_NP_estar_VP);
    r.SetAgent(1);
    r.Set(1, pt::kTime, present ? "ipresente" : passive ? "ipreteritoperfeito" : "ipreteritoimperfeito");
    r.SetAgent(2);
    r.Set(2, pt::kTime, passive ? "participio" : "gerundio");
  } else if (TimeIs(r, "permission")) {
    r.Expand(kVP_NP_poder_VP);
    r.LinkAgent(1);
    r.LinkAgent(2);
    r.Set(1, pt::kTime, OneOf(r.SourceChild(0, en::kTime), {"past_tense", "past_participle"}) ? "ifuturodopreterito"
                                                                                          : "ipresente");
    r.Set(2, pt::kTime, "infinitivo");
  } else if (TimeIs(r, "future_will") || TimeIs(r, "future_would")) {
    r.Expand(kVP_NP_empty_VP);
    r.LinkAgent(2);
    r.Set(2, pt::kTime, TimeIs(r, "future_will") ? "ifuturodopresente" : "ifuturodopreterito");
  } else if (TimeIs(r, "infinitive")) {
    // "Should I ...?": the modal's own verb agrees with the subject.
    r.Expand(kVP_NP_x_VP);
    r.Set(1, pt::kTime, "ipresente");
    r.LinkAgentFromPerson(1, 0);
    r.Set(2, pt::kTime, "infinitivo");
  } else {
    r.Expand(kVP_NP_empty_VP);
    r.LinkAgent(2);
    r.Link(2, pt::kTime, kVertex, pt::kTime);
  }
}

// VP -> x NP x VP
NV_TRANSFER_RULE(VP_x_NP_x_VP) {
  struct SRow {
    const char* time;
    const STemplateNode* nodes;
    const char* auxiliary;
    const char* verb;
    bool verbAgrees;
  };
  static constexpr SRow kRows[] = {
      {"present_perfect_continuous", kVP_empty_NP_vir_VP, "ipresente", "gerundio", false},
      {"past_perfect_continuous", kVP_empty_NP_vir_VP, "ipreteritoimperfeito", "gerundio", false},
      {"future_will", kVP_empty_NP_ser_VP, "ifuturodopresente", "participio", true},
      {"future_continuous", kVP_empty_NP_estar_VP, "ifuturodopresente", "gerundio", true},
      {"future_perfect", kVP_empty_NP_ter_VP, "ifuturodopresente", "participio", false},
      {"future_goingto", kVP_empty_NP_ir_VP, "ipresente", "infinitivo", false},
  };
  const CStr time = r.Source(en::kTime);
  for (const SRow& row : kRows) {
    if (time != row.time) continue;
    r.Expand(row.nodes);
    r.Set(2, pt::kTime, row.auxiliary);
    r.Set(3, pt::kTime, row.verb);
    r.LinkAgentFromPerson(2, 1);
    if (row.verbAgrees) r.LinkAgentFromPerson(3, 1);
    return;
  }
  KeepOrder(r, kVP_x_NP_x_VP, 3);
}

// VP -> x NP AV VP: "have you ever ..."
NV_TRANSFER_RULE(VP_x_NP_AV_VP) {
  r.Expand(kVP_empty_NP_AV_VP);
  r.CopyFromSource(2, 2);
  r.Set(3, pt::kTime, "ipreteritoperfeito");
  r.LinkAgentFromPerson(3, 1);
}

// VP -> x NP VP AV: "have you ... yet"
NV_TRANSFER_RULE(VP_x_NP_VP_AV) {
  int verb, adverb;
  if (r.SourceChildIs(3, en::kA_t, "02")) {
    r.Expand(kVP_empty_NP_VP_para_AV);
    verb = 2;
    adverb = 4;
  } else {
    r.Expand(kVP_empty_NP_AV3_VP2);
    verb = 3;
    adverb = 2;
  }
  r.CopyFromSource(adverb, 3);
  r.Set(verb, pt::kTime, "ipreteritoperfeito");
  r.LinkAgentFromPerson(verb, 1);
  if (r.SourceChildIs(3, en::kAv, "yet")) r.Set(adverb, pt::kAv, NV_JA);
}

// VP -> x NP NP: "Is it a book?" is "É um livro?": subject first, "ser" or
// "estar", no article forced on the predicate, and no subject for "it".
NV_TRANSFER_RULE(VP_x_NP_NP) {
  CTemplateCopy copy(kVP_NP_x_NP);
  copy.SetWord(1, CStr(Copula(r, 2)));
  r.Expand(copy.Nodes());
  r.SetFromSource(0, pt::kNumber, 1, en::kNumber);
  r.SetFromSource(0, pt::kGender, 1, en::kGender);
  r.SetFromSource(0, pt::kPerson, 1, en::kPerson);
  if (r.SourceChildIs(1, en::kPn, "it")) r.Set(0, pt::kOmit, "yes");
  r.LinkAgentFromPerson(1, 0);
  if (TimeIs(r, "present_simple"))
    r.Set(1, pt::kTime, FiniteTense(r, "ipresente"));
  else if (TimeIs(r, "past_simple"))
    r.Set(1, pt::kTime, FiniteTense(r, "ipreteritoimperfeito"));
  if (r.SourceChildIs(2, en::kFirst, "a")) {
    r.Link(2, pt::kGender, 0, pt::kGender);
    r.Link(2, pt::kNumber, 0, pt::kNumber);
  }
}

// VP -> av x NP: "where is ..." is "onde está", "here is ..." "aqui está", and
// "there is ..." the impersonal "há".
NV_TRANSFER_RULE(VP_av_x_NP) {
  const bool where = TimeIs(r, "present_continuous");
  if (where || TimeIs(r, "av_present_simple")) {
    const bool there = !where && r.SourceKey(0) == "there";
    r.Expand(where ? kVP_onde_estar_NP : there ? kVP_empty_haver_NP : kVP_aqui_estar_NP);
    r.Set(kVertex, pt::kTime, "ipresente");
    if (there) {
      r.Set(1, pt::kAgent, "3PS");
    } else {
      r.SetFromSource(1, pt::kAgent, kVertex, en::kAgent);
      r.SetFromSource(1, pt::kAgentGender, kVertex, en::kAgentGender);
    }
    r.Set(1, pt::kTime, "ipresente");
    r.SetFromSource(2, pt::kNumber, 2, en::kNumber);
    r.SetFromSource(2, pt::kGender, 2, en::kGender);
    return;
  }
  // "where" before a "be" that is not in the present: the same words, with "estar"
  // in the auxiliary's tense and agreeing with the noun phrase.
  r.Expand(kVP_onde_estar_NP);
  r.Set(1, pt::kTime, r.SourceChildIs(1, en::kTime, "past_tense") ? "ipreteritoimperfeito" : "ipresente");
  const CStr number = r.SourceChild(2, en::kNumber);
  if (number == "singular")
    r.Set(1, pt::kAgent, "3PS");
  else if (number == "plural")
    r.Set(1, pt::kAgent, "3PP");
  else
    r.Set(1, pt::kAgent, r.SourceChild(2, en::kPerson));
  r.Set(1, pt::kAgentGender, r.SourceChild(2, en::kGender));
  r.SetFromSource(2, pt::kNumber, 2, en::kNumber);
  r.SetFromSource(2, pt::kGender, 2, en::kGender);
}

// VP -> VP AV: "not" puts "não" before the verb; "yet" goes before it.
NV_TRANSFER_RULE(VP_VP_AV) {
  const CStr av = r.SourceChild(1, en::kAv);
  int verb = 0;
  if (av == "not") {
    r.Expand(kVP_nao_VP_AV);
    r.Set(2, pt::kOmitNot, "yes");
    verb = 1;
  } else {
    r.Expand(kVP_VP_AV);
  }
  r.SetFrom(verb, kVertex, pt::kAgent);
  r.SetFrom(verb, kVertex, pt::kAgentGender);
  r.SetFrom(verb, kVertex, pt::kTime);
  PassFronted(r, verb);
  // "be" and an adverb alone is a place or state ("está aqui"); before an
  // adjective the phrase above chose ("são sempre válidas").
  if (!r.Is(pt::kObject, "yes") || r.Is(pt::kVEstar, "yes")) r.Set(verb, pt::kVEstar, "yes");
  if (av == "yet") r.Move(1, 0);
}

// VP -> VP NP: verb and object.
NV_TRANSFER_RULE(VP_VP_NP) {
  const CStr v = r.SourceChild(0, en::kV);
  const CStr t0 = r.SourceChild(0, en::kTime);
  const bool negated = r.SourceChildIs(1, en::kNegative, "yes");
  int verb = 0, object = 1;
  if (negated) {
    // A negative object ("no money") negates the verb.
    r.Expand(kVP_nao_VP_NP);
    verb = 1;
    object = 2;
  } else if (v == "be" && SameMeasure(r, 1)) {
    // "are the same size" is "são do mesmo tamanho".
    r.Expand(kVP_VP_de_NP);
    object = 2;
  } else if (r.Is(pt::kObjectSubject, "a") && !r.SourceChildIs(1, Production::NP_pn)) {
    // The subject of an infinitive after "permitir": "permite ao usuário".
    r.Expand(kVP_VP_a_NP);
    object = 2;
  } else {
    r.Expand(kVP_VP_NP);
  }
  r.CopyFromSource(object, 1);
  PassFronted(r, verb);
  // ... and "você" is left out: "Permite definir", "ajuda a criar".
  if (r.Has(pt::kObjectSubject) && r.SourceChildIs(1, Production::NP_pn) && r.SourceChildIs(1, en::kPn, "you"))
    r.Set(object, pt::kOmit, "yes");
  if (r.Is(pt::kAntecedent, "wanted")) r.Link(kVertex, pt::kObjectGender, object, pt::kGender);
  SetSense(r, object, 1, v);
  // A measure after "are not the same" belongs to it ("não são do mesmo
  // tamanho"), as the parse could not tell.
  const bool measure = r.SourceChildIs(0, Production::VP_x_not_NP) && r.SourceChildIs(1, Production::NP_n) &&
                       OneOf(r.SourceChild(1, en::kN), kMeasures);
  if (measure) r.Set(verb, pt::kMeasureAfter, "yes");
  // A noun object takes the article; a number does not ("retorna 3"), nor a
  // key combination, named as written ("pressionando Ctrl+Z"), nor a bare
  // plural, which names any of a kind ("precisa de privilégios de root").
  // A command line typed or run is written as it stands, without article.
  const bool command = r.SourceChildIs(1, en::kAsWritten, "yes") && OneOf(v, {"type", "run", "execute", "enter"});
  if (command) r.Set(object, pt::kWritten, "yes");
  if (!command && r.SourceChildIs(1, en::kFirst, "n") && !r.SourceChildIs(0, en::kA_t, "i") &&
      !r.SourceChildIs(0, Production::VP_VP_NP) && !r.SourceChildIs(1, en::kType, "06") && !measure &&
      !(r.SourceChildIs(1, en::kType, "08") && r.SourceChild(1, en::kN).Find('+') > 0) &&
      (!r.SourceChildIs(1, en::kNumber, "plural") || r.SourceChildHas(1, en::kOwner)))
    r.Set(object, pt::kForce, "article");
  if (v == "be") AgreesWithSubject(r, 1, object);
  // A bare "all" that no later object of the parse counts is "tudo"
  // ("Selecione tudo").
  if (r.SourceChildIs(1, Production::NP_a) && !r.Is(pt::kCountsMore, "yes")) r.Set(object, pt::kAlone, "yes");
  // A bare quantifier object before this one counts it ("inclui todas as
  // palavras que ...", parsed as "inclui todas" and "palavras que ...").
  if (r.SourceChildIs(0, Production::VP_VP_NP) && r.SourceChildIs(0, en::kNPFirst, "a"))
    r.Set(verb, pt::kCountsMore, "yes");
  // The verb word puts the preposition its Portuguese verb takes before an
  // object ("gostar de", "clicar em").
  r.Set(verb, pt::kObject, "yes");
  r.LinkAgent(verb);
  if (v == "there be" && r.SourceIs(en::kSeq, "first") && OneOf(t0, {"present", "infinitive"}))
    r.Set(verb, pt::kTime, "ipresente");
  else
    r.Link(verb, pt::kTime, kVertex, pt::kTime);
  const bool forced = negated ? r.Has(pt::kV) : r.Has(pt::kV) && r.Get(pt::kV) != r.Source(en::kV);
  if (forced)
    r.SetFrom(verb, kVertex, pt::kV);
  else if (v == "be" && (r.SourceChildIs(1, en::kA_st, "y") || r.SourceChildIs(1, en::kA_e, "y")) && !BeSure(r, 1) &&
           !BeWelcome(r, 1))
    r.Set(verb, pt::kVEstar, "yes");
  else
    r.Remove(verb, pt::kV);
  if (v == "get") r.Set(verb, pt::kV, r.SourceChildIs(1, en::kA_t, "02") ? "chegar" : "adquirir");
  if (const char* sense = VerbSense(v, r.SourceChild(1, en::kN))) r.Set(verb, pt::kV, sense);
  // "it" before a phrase of its own ("drag it to the top") is the verb's
  // pronoun too ("arraste-o para o topo", "Isso o mover� para").
  if (r.SourceChildIs(1, Production::NP_NP_PP) && !negated && r.SourceChildIs(0, Production::VP_v) && OneOf(r.SourceChild(1, en::kPn), {"it", "them"})) {
    r.Set(verb, pt::kClitic, r.SourceChildIs(1, en::kPn, "it") ? "o" : "os");
    if (r.Has(pt::kAntecedentGender)) r.SetFrom(verb, kVertex, pt::kAntecedentGender);
    r.Set(object, pt::kOmit, "yes");
    r.Remove(verb, pt::kObject);
  }
  if (v == "be" && BeSure(r, 1)) {
    r.Set(verb, pt::kV, "ter");
    r.Set(object, pt::kSense, "certeza");
  }
  // One starts a program ("iniciar"), but starts to do something ("começar a").
  if (v == "start" && !r.SourceChildIs(1, Production::S_VP)) r.Set(verb, pt::kV, "iniciar");
}

// VP -> VP NP NP: an object pronoun goes before the verb; "you" is "lhe".
NV_TRANSFER_RULE(VP_VP_NP_NP) {
  // What the verb gives "it" goes to it: "dando a ele tempo".
  if (r.SourceChildIs(1, Production::NP_pn) && OneOf(r.SourceChild(1, en::kPn), {"it", "them"}) && Dative(r, 0)) {
    r.Expand(kVP_VP_a_NP_NP);
    r.CopyFromSource(2, 1);
    r.CopyFromSource(3, 2);
    if (r.SourceChildIs(1, en::kPn, "them")) r.Set(2, pt::kPn, "eles");
    r.LinkAgent(0);
    r.Link(0, pt::kTime, kVertex, pt::kTime);
    return;
  }
  r.Expand(kVP_VP_NP_NP);
  r.CopyFromSource(2, 2);
  r.CopyFromSource(1, 1);
  // A quantifier the parse left apart from its noun still agrees with it, and
  // "all" takes the article ("inclui todos os objetos").
  if (r.SourceChildIs(1, Production::NP_a)) {
    r.Link(1, pt::kGender, 2, pt::kGender);
    r.Link(1, pt::kNumber, 2, pt::kNumber);
    if (r.SourceChildIs(1, en::kA, "all") && OneOf(r.SourceChild(2, en::kFirst), {"n", "v", "a"}))
      r.Set(2, pt::kForce, "article");
  }
  if (r.SourceChildIs(1, en::kFirst, "n") && !r.SourceChildIs(0, en::kA_t, "i")) r.Set(1, pt::kForce, "article");
  if (r.SourceChildIs(1, en::kPn, "you")) r.Set(1, pt::kPn, "lhe");
  r.LinkAgent(0);
  r.Link(0, pt::kTime, kVertex, pt::kTime);
  // "it" as the object of a verb that gives nothing to it is the verb's
  // pronoun ("Abra-o com o menu").
  if (OneOf(r.SourceChild(1, en::kPn), {"it", "them"}) && r.SourceChildIs(0, Production::VP_v) &&
      r.SourceChildIn(1, {Production::NP_pn, Production::NP_NP_PP}) &&
      !Dative(r, 0)) {
    r.Set(0, pt::kClitic, r.SourceChildIs(1, en::kPn, "it") ? "o" : "os");
    r.Set(1, pt::kOmit, "yes");
    return;
  }
  if (r.SourceChildIs(1, Production::NP_pn) && OneOf(r.SourceChild(1, en::kType), {"p", "r"})) r.Move(1, 0);
}

// VP -> VP PP: "be" before a place is "estar" ("estão na mesa").
NV_TRANSFER_RULE(VP_VP_PP) {
  const bool get = r.SourceChildIs(0, en::kV, "get");
  r.Expand(kVP_VP_PP);
  r.CopyFromSource(1, 1);
  // "arraste-a para a pasta": the pronoun is the verb's, before the phrase.
  if (r.Has(pt::kAntecedentGender)) r.SetFrom(0, kVertex, pt::kAntecedentGender);
  PassFronted(r, 0);
  SetToSense(r, 1, r.SourceChild(0, en::kV));
  SetGoverned(r, 1, r.SourceChild(0, en::kV), r.SourceChild(1, en::kP));
  if (r.SourceChildIs(0, en::kV, "be") && !r.SourceChildIs(1, en::kWhenNp, "yes") &&
      OneOf(r.SourceChild(1, en::kP), {"in", "on", "at", "under", "near", "inside", "outside", "behind", "above",
                                    "below", "over", "between", "beside", "by", "next to", "in front of",
                                    "at the top of", "at the bottom of", "on the left of", "on the right of",
                                    "on the left side of", "on the right side of", "to the left of",
                                    "on the left and right of"}))
    r.Set(0, pt::kVEstar, "yes");
  r.LinkAgent(0);
  // An event that took place: "A reunião foi na segunda-feira".
  if (r.SourceChildIs(0, en::kV, "be") && r.SourceChildIs(1, en::kWhenNp, "yes") && r.Is(pt::kTime, "past_tense"))
    r.Set(0, pt::kTime, "ipreteritoperfeito");
  else
    r.Link(0, pt::kTime, kVertex, pt::kTime);
  r.Link(1, pt::kTime, kVertex, pt::kTime);
  if (!get) r.Link(0, pt::kV, kVertex, pt::kV);
  if (get) r.Set(0, pt::kV, "chegar");
  // A verb of linking without an object links itself: "se conecta ao servidor".
  if (r.SourceChildIs(0, en::kV, "connect") && r.SourceChildIs(1, en::kP, "to") &&
      !r.SourceChildIn(0, {Production::VP_VP_NP, Production::VP_VP_pn}))
    r.Set(0, pt::kA_r, "y");
}

// VP -> /please VP
NV_TRANSFER_RULE(VP_please_VP) {
  r.Expand(kVP_porfavor_VP);
  r.Set(2, pt::kTime, "imperativo");
  r.LinkAgent(2);
}

// VP -> VP VP: a gerund after a verb becomes "de"/"para" + infinitive; "be" +
// participle is the passive with "ser".
NV_TRANSFER_RULE(VP_VP_VP) {
  const bool be = r.SourceChildIs(0, en::kV, "be");
  if (r.SourceChildIs(1, en::kTime, "infinitive")) {
    // A label the first verb acts on, in the infinitive as on the screen, after
    // the verb's preposition: "Clique em Abrir".
    r.Expand(kVP_VP_VP);
    r.Set(1, pt::kTime, "infinitivo");
    r.Set(0, pt::kObject, "yes");
    r.LinkAgent(0);
    r.Link(0, pt::kTime, kVertex, pt::kTime);
    PassFronted(r, 0);
    return;
  }
  int second;
  if (r.SourceChildIs(1, en::kTime, "gerund") && !be) {
    // "start reading" is "começar a ler", "stop reading" "parar de ler".
    const bool start = OneOf(r.SourceChild(0, en::kV), {"start", "begin"});
    r.Expand(r.SourceChildIs(0, en::kTime, "present_continuous") ? kVP_VP_newpara_VP
             : start                                            ? kVP_VP_newa_VP
                                                                : kVP_VP_newde_VP);
    r.Set(2, pt::kTime, "infinitivo");
    second = 2;
  } else {
    r.Expand(kVP_VP_VP);
    r.Set(1, pt::kTime, "participio");
    second = 1;
    if (be) r.Set(0, pt::kV, "ser");
  }
  PassFronted(r, 0);
  r.LinkAgent(second);
  if (!be) r.LinkAgent(0);
  r.Link(0, pt::kTime, kVertex, pt::kTime);
  if (r.SourceIs(en::kV, "get")) r.Set(0, pt::kV, "ser");
}

// VP -> VP c VP
NV_TRANSFER_RULE(VP_VP_c_VP) {
  r.Expand(kVP_VP_c_VP);
  PassFronted(r, 0);
  r.LinkAgent(0);
  r.Link(0, pt::kTime, kVertex, pt::kTime);
  r.LinkAgent(2);
  if (PronounObject(r, 2)) {
    r.Set(0, pt::kAntecedent, "wanted");
    r.Link(2, pt::kAntecedentGender, 0, pt::kObjectGender);
  }
  // An instruction goes on in the imperative after "and": "Selecione o arquivo
  // e clique em Abrir".
  // A step alone after a clause of the person's wish is the next step of the
  // instruction, not a second wish: "Mova o ponteiro para onde voc� quer
  // colocar o ponto e clique".
  const bool stepAfterWish = r.SourceChildIs(2, Production::VP_v) && r.SourceChildIs(2, en::kTime, "infinitive") &&
                             IsStepVerb(r.SourceChild(2, en::kV)) && r.SourceChildIs(0, en::kTime, "present") &&
                             r.SourceChildIs(0, en::kAgent, "2PS") && r.SourceChildIs(0, en::kToVerb, "yes");
  if ((!r.Has(pt::kAgent) && r.SourceChildIs(0, en::kSeq, "first") && TenseClass(r.Get(pt::kTime)) == 1) ||
      stepAfterWish)
    r.Set(2, pt::kTime, "imperativo");
  else
    r.Link(2, pt::kTime, kVertex, pt::kTime);
}

}  // namespace enpttransfer

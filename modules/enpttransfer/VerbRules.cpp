// Transfer rules of the verb-phrase productions (32-59): English tense names become
// Portuguese auxiliaries and verb forms, "não" goes before the verb group, and the
// subject's person and gender reach the verbs.

#include <cstring>

#include "modules/enpttransfer/RuleContext.h"
#include "modules/enpttransfer/Rules.h"
#include "modules/enpttransfer/Senses.h"
#include "modules/enpttransfer/Templates.h"

namespace enpttransfer {

using namespace templates;

#define NV_RULE CRule r(source, target, sourceVertex, targetVertex, attrs, spaceBefore, map)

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
bool TimeIs(CRule& r, const char* time) { return r.SourceIs("time", time); }

// The tense of the finite verb of the group: a subjunctive that a parent clause
// chose ("se chover", "se tivesse chovido") wins over the indicative of the row.
CStr FiniteTense(CRule& r, const char* indicative) {
  const CStr time = r.Get("time");
  return OneOf(time, {"spresente", "spreteritoimperfeito", "sfuturo"}) ? time : CStr(indicative);
}

// A modal's own verb ("dever", "poder") is finite: it takes the tense the parent
// chose, the present when that is no Portuguese tense.
CStr ModalTense(CRule& r) {
  const CStr time = r.Get("time");
  return time.IsEmpty() || time[0] == 'i' || time[0] == 's' ? FiniteTense(r, "ipresente") : CStr("ipresente");
}

// "be" before a noun phrase: "estar" before an adjective of state (one that may
// stand alone), "ser" before anything else.
const char* Copula(CRule& r, int sourcePhrase) {
  return r.SourceChildIs(sourcePhrase, "A_e", "y") ? "estar" : "ser";
}

// Nouns of a measure two things may share ("the same size").
constexpr std::initializer_list<const char*> kMeasures = {"size",   "type",   "kind",  "length", "width",
                                                          "height", "color",  "colour", "shape", "format"};

// Source child k is "the same" and a measure ("the same size", "the same type").
bool SameMeasure(CRule& r, int k) { return r.SourceChildIs(k, "a", "same") && OneOf(r.SourceChild(k, "n"), kMeasures); }

// An adjective after "be" agrees with the subject: its gender, and the plural of a
// plural person.
void AgreesWithSubject(CRule& r, int sourcePhrase, int phrase) {
  if (!r.SourceChildIs(sourcePhrase, "first", "a")) return;
  r.Link(phrase, "gender", kVertex, "agent_gender");
  const CStr agent = r.Get("agent");
  if (!agent.IsEmpty()) r.Set(phrase, "number", agent.EndsWith("PP", 1) >= 0 ? "plural" : "singular");
}

// A verb phrase whose English tense no row names keeps its words in their order and
// hands the vertex's agreement and tense to its last verb phrase, so that no word of
// the page is lost.
void KeepOrder(CRule& r, const STemplateNode* nodes, int verbPhrase) {
  r.Expand(nodes);
  r.LinkAgent(verbPhrase);
  r.Link(verbPhrase, "time", kVertex, "time");
}

}  // namespace

// VP -> v: the verb word, its tense and its agreement.
NV_TRANSFER_RULE(VP_v) {
  NV_RULE;
  CTemplateCopy copy(kVP_v);
  const CStr time = r.Get("time");
  const int tenseClass = TenseClass(time);
  if (r.SourceChildIs(0, "v_be", "yes") && r.Is("v_estar", "yes")) {
    copy.SetWord(0, CStr("estar"));
  } else if (r.Has("v")) {
    const CStr forced = r.Get("v");
    if (tenseClass != 0 && forced == r.Source("v"))
      r.Remove(kVertex, "v");
    else
      copy.SetWord(0, forced);
  }
  r.Expand(copy.Nodes());
  r.SetAgent(0);
  r.SetFrom(0, kVertex, "object");
  r.SetFrom(0, kVertex, "clitic");
  r.SetFrom(0, kVertex, "proclitic");
  // "it" and "them" take the gender of the thing an earlier instruction named:
  // "Selecione a janela e feche-a".
  if (r.Is("antecedent_gender", "feminine")) {
    if (r.ChildIs(0, "clitic", "o")) r.Set(0, "clitic", "a");
    if (r.ChildIs(0, "clitic", "os")) r.Set(0, "clitic", "as");
  }
  r.Set(0, "time", time);
  if (tenseClass == 0) return 1;
  // An English -s form ("Specifies ...") is a third person even without a
  // subject, never an imperative.
  const bool agent = r.ChildHas(0, "agent") ||
                     (tenseClass == 1 && r.SourceChildIs(0, "agent", "3PS") && r.SourceChildIs(0, "time", "present"));
  if (!agent) r.Set(0, "agent", "3PS");
  const char* tense = nullptr;
  switch (tenseClass) {
    case 1:
      tense = agent ? "ipresente" : r.SourceChildIs(0, "seq", "first") ? "imperativo" : "infinitivo";
      break;
    case 2:
      tense = !agent ? "participio" : r.ChildIs(0, "A_s", "01") ? "ipreteritoimperfeito" : "ipreteritoperfeito";
      break;
    case 3:
      tense = "ifuturodopresente";
      break;
    case 4:
      tense = "gerundio";
      break;
  }
  if (tense != nullptr) r.Set(0, "time", tense);
  return 1;
}

// VP -> AV VP
NV_TRANSFER_RULE(VP_AV_VP) {
  NV_RULE;
  r.Expand(kVP_AV_VP);
  r.CopyFromSource(0, 0);
  r.LinkAgent(1);
  r.Link(1, "time", kVertex, "time");
  r.Link(1, "v", kVertex, "v");
  return 1;
}

// VP -> VP pn: an object pronoun of type "r" goes before the verb; "this" and "that"
// after it are "isto" and "aquilo".
NV_TRANSFER_RULE(VP_VP_pn) {
  NV_RULE;
  const CStr key = r.SourceKey(1);
  const char* clitic = ObjectClitic(key);
  const bool instruction = !r.Has("agent") && ((r.SourceChildIs(0, "seq", "first") && TenseClass(r.Get("time")) == 1) ||
                                                 r.Is("time", "imperativo"));
  // After an infinitive the pronoun joins the verb too ("pode fechá-lo").
  const bool infinitive = OneOf(r.Get("time"), {"infinitive", "infinitivo"}) && !r.SourceChildIs(0, "seq", "first");
  // "it" after a finite verb of one word is "o" before it ("o Windows o
  // mostra", "que o contém"), never "ele".
  const bool finite = !instruction && key == "it" &&
                      OneOf(r.Get("time"), {"present", "present_simple", "past_tense", "past_simple", "ipresente",
                                            "ipreteritoperfeito", "ipreteritoimperfeito"});
  if (clitic != nullptr && (instruction || finite || (infinitive && OneOf(key, {"it", "them", "him", "her"})))) {
    // An instruction takes the pronoun after the verb ("Salve-o", "Remova-os");
    // the verb word writes it.
    r.Expand(kVP_VP_empty);
    r.LinkAgent(0);
    r.Link(0, "time", kVertex, "time");
    r.Link(0, "v", kVertex, "v");
    r.Set(0, "clitic", clitic);
    if (finite) r.Set(0, "proclitic", "yes");
    // The thing named before is transferred by now.
    if ((key == "it" || key == "them") && r.Has("antecedent_gender")) r.SetFrom(0, kVertex, "antecedent_gender");
    return 1;
  }
  int verb, pronoun;
  if (r.SourceChildIs(1, "A_t", "r")) {
    r.Expand(kVP_pn_VP);
    verb = 1;
    pronoun = 0;
  } else {
    r.Expand(key == "this" ? kVP_VP_isto : key == "that" ? kVP_VP_aquilo : kVP_VP_pn);
    verb = 0;
    pronoun = 1;
    r.Set(verb, "object", "yes");  // "gostam disso", "gostam dele"
  }
  r.CopyFromSource(pronoun, 1);
  r.LinkAgent(verb);
  r.Link(verb, "time", kVertex, "time");
  r.Link(verb, "v", kVertex, "v");
  return 1;
}

// VP -> v DT
NV_TRANSFER_RULE(VP_v_DT) {
  NV_RULE;
  r.Expand(kVP_v_VP);
  r.SetAgent(0);
  r.SetFrom(0, kVertex, "time");
  return 1;
}

// VP -> x VP: one auxiliary before a verb phrase. The present perfect of a
// finished event is the preterite ("has failed" -> "falhou"); "be" before a
// participle is a state with "estar" in the present ("está desabilitado"), the
// passive with "ser" in the past ("foi excluído") and before a movement or an
// agent ("são movidos para", "é aberto por"); "would" is the conditional, and
// another modal keeps its own verb before the infinitive ("deve reiniciar").
NV_TRANSFER_RULE(VP_x_VP) {
  NV_RULE;
  const CStr tc = r.Source("time_case");
  // A bare verb after "be" ("was open") is an adjective: always a state.
  const bool participle = OneOf(r.SourceChild(1, "time"), {"past_tense", "past_participle"});
  const bool passive = tc == "2" && participle &&
                       (TimeIs(r, "past_continuous") || OneOf(r.SourceChild(1, "p"), {"to", "into", "onto", "by", "from"}));
  if (TimeIs(r, "present_continuous") || TimeIs(r, "past_continuous")) {
    const bool present = TimeIs(r, "present_continuous");
    r.Expand(passive ? kVP_ser_VP : kVP_estar_VP);
    const char* tense = present ? "ipresente" : passive ? "ipreteritoperfeito" : "ipreteritoimperfeito";
    r.Set(0, "time", FiniteTense(r, tense));
    r.Set(1, "time", tc == "2" ? "participio" : "gerundio");
    r.Link(0, "agent", kVertex, "agent");
    r.LinkAgent(1);
  } else if (TimeIs(r, "present_perfect_simple")) {
    r.Expand(kVP_empty_VP);
    r.Set(1, "time", FiniteTense(r, "ipreteritoperfeito"));
    r.LinkAgent(1);
    if (tc == "been")
      r.Set(1, "v", "estar");
    else if (tc == "gone")
      r.Set(1, "v", "ir");
  } else if (TimeIs(r, "past_perfect_simple")) {
    r.Expand(kVP_ter_VP);
    r.Set(0, "time", FiniteTense(r, "ipreteritoimperfeito"));
    r.Set(1, "time", "participio");
    r.Link(0, "agent", kVertex, "agent");
    if (tc == "been")
      r.Set(1, "v", "estar");
    else if (tc == "gone")
      r.Set(1, "v", "ir");
  } else if (TimeIs(r, "permission") || TimeIs(r, "permission_polite")) {
    r.Expand(kVP_poder_VP);
    r.Set(0, "time", TimeIs(r, "permission") ? FiniteTense(r, "ipresente") : CStr("ifuturodopreterito"));
    r.Set(1, "time", "infinitivo");
    r.Link(0, "agent", kVertex, "agent");
    r.LinkAgent(1);
  } else if (TimeIs(r, "future_will") || TimeIs(r, "possible_future")) {
    r.Expand(kVP_empty_VP);
    r.Set(1, "time", TimeIs(r, "future_will") ? "ifuturodopresente" : "ifuturodopreterito");
    r.Link(1, "agent", kVertex, "agent");
  } else if (r.SourceKey(0) == "do") {
    // An emphatic "do" adds no word of its own.
    r.Expand(kVP_empty_VP);
    r.SetFrom(1, kVertex, "time");
    r.LinkAgent(1);
  } else {
    r.Expand(kVP_x_VP);
    r.Set(0, "time", ModalTense(r));
    r.Link(0, "agent", kVertex, "agent");
    r.Set(1, "time", "infinitivo");
    r.LinkAgent(1);
  }
  return 1;
}

// VP -> x AV VP
NV_TRANSFER_RULE(VP_x_AV_VP) {
  NV_RULE;
  const CStr av = r.SourceChild(1, "av");
  const bool been = r.SourceIs("time_case", "been");
  if (TimeIs(r, "present_simple") || TimeIs(r, "past_simple")) {
    r.Expand(kVP_estar_AV_VP);
    if (TimeIs(r, "present_simple"))
      r.Set(0, "time", "ipresente");
    else
      r.Set(0, "time", av == "always" ? "ipreteritoimperfeito" : "ipreteritoperfeito");
    r.Set(2, "time", "gerundio");
    r.Link(0, "agent", kVertex, "agent");
    r.Link(2, "agent", kVertex, "agent");
  } else if (TimeIs(r, "present_perfect_simple")) {
    r.Expand(kVP_empty_AV_VP);
    r.Set(2, "time", "ipreteritoperfeito");
    r.Link(2, "agent", kVertex, "agent");
    if (been) r.Set(2, "v", "estar");
    if (av == "just") {
      // "has just arrived": "chegou há pouco", the adverb after the verb.
      r.Set(1, "av", NV_HA_POUCO);
      r.Move(1, 3);
    }
  } else if (TimeIs(r, "past_perfect_simple")) {
    r.Expand(kVP_AV_ter_VP);
    r.CopyFromSource(0, 1);
    r.Set(1, "time", "ipreteritoimperfeito");
    r.Set(2, "time", "participio");
    r.Link(1, "agent", kVertex, "agent");
    if (been) r.Set(2, "v", "estar");
    if (av == "just") r.Set(0, "av", NV_HA_POUCO);
  } else if (TimeIs(r, "future_will")) {
    r.Expand(kVP_empty_AV_VP);
    r.Set(2, "time", "ifuturodopresente");
    r.Link(2, "agent", kVertex, "agent");
  } else {
    KeepOrder(r, kVP_x_AV_VP, 2);
  }
  return 1;
}

// VP -> x VP AV: "have ... already".
NV_TRANSFER_RULE(VP_x_VP_AV) {
  NV_RULE;
  if (TimeIs(r, "present_perfect_simple")) {
    r.Expand(kVP_empty_realmente_AV_VP);
    r.Set(3, "time", "ipreteritoperfeito");
    r.Link(3, "agent", kVertex, "agent");
  } else if (TimeIs(r, "past_perfect_simple")) {
    r.Expand(kVP_realmente_AV_ter_VP);
    r.Set(2, "time", "ipreteritoimperfeito");
    r.Set(3, "time", "participio");
    r.Link(2, "agent", kVertex, "agent");
  } else {
    KeepOrder(r, kVP_x_VP_AV, 1);
  }
  return 1;
}

// VP -> VP p VP: "to" before an infinitive is "para", nothing after verbs that take
// the infinitive directly, and "que" after "have".
NV_TRANSFER_RULE(VP_VP_p_VP) {
  NV_RULE;
  const CStr v = r.SourceChild(0, "v");
  if (OneOf(v, {"need", "want", "decide", "know how"}))
    r.Expand(kVP_VP_empty_VP);
  else if (v == "have")
    r.Expand(kVP_VP_que_VP);
  else
    r.Expand(kVP_VP_para_VP);
  r.Set(2, "time", "infinitivo");
  r.LinkAgent(0);
  r.Link(0, "time", kVertex, "time");
  r.LinkAgent(2);
  r.Link(2, "v", kVertex, "v");
  if (v == "know how") r.Set(0, "v", "saber");
  return 1;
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
    if (row.tenses[k] != nullptr) r.Set(k, "time", row.tenses[k]);
  for (int k : row.linked) {
    if (k == -2) break;
    if (row.links == SAuxRow::AGENT_AND_GENDER)
      r.LinkAgent(k);
    else
      r.Link(k, "agent", kVertex, "agent");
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
  const CStr time = r.Source("time");
  for (const SAuxRow& row : rows)
    if (time == row.time) return &row;
  return nullptr;
}

}  // namespace

// VP -> x x VP
NV_TRANSFER_RULE(VP_x_x_VP) {
  NV_RULE;
  if (const SAuxRow* row = FindRow(r, kTwoAuxiliaries))
    ApplyRow(r, *row);
  else
    KeepOrder(r, kVP_x_x_VP, 2);
  return 1;
}

// VP -> x /not x VP
NV_TRANSFER_RULE(VP_x_not_x_VP) {
  NV_RULE;
  if (const SAuxRow* row = FindRow(r, kNotTwoAuxiliaries))
    ApplyRow(r, *row);
  else
    KeepOrder(r, kVP_nao_x_x_VP, 3);
  return 1;
}

// VP -> x /not: a short answer. "can" and "will" keep a verb ("Eu não posso.",
// "Eu não vou."); another auxiliary becomes the empty word, so that the
// sentence is still a translation of every word ("Eu não.").
NV_TRANSFER_RULE(VP_x_not) {
  NV_RULE;
  const bool can = TimeIs(r, "permition");
  if (can || TimeIs(r, "future_will")) {
    CTemplateCopy copy(kVP_nao_x);
    copy.SetWord(1, CStr(can ? "poder" : "ir"));
    r.Expand(copy.Nodes());
    r.SetAgent(1);
    r.Set(1, "time", "ipresente");
  } else {
    r.Expand(kVP_nao_empty);
  }
  return 1;
}

// VP -> x /not NP
NV_TRANSFER_RULE(VP_x_not_NP) {
  NV_RULE;
  if (r.SourceKey(0) == "be") {
    // "is not available": "não está disponível", "não é um livro"; "are not
    // the same" before a measure the parse left after it: "não são do mesmo
    // tamanho".
    const bool measure = r.Is("measure_after", "yes") && r.SourceChildIs(2, "a", "same");
    auto expand = [&r](const auto& nodes) {
      CTemplateCopy copy(nodes);
      copy.SetWord(1, CStr(Copula(r, 2)));
      r.Expand(copy.Nodes());
    };
    if (measure)
      expand(kVP_nao_x_de_NP);
    else
      expand(kVP_nao_x_NP);
    r.SetAgent(1);
    r.Set(1, "time", FiniteTense(r, TimeIs(r, "past_simple") ? "ipreteritoimperfeito" : "ipresente"));
    const int phrase = measure ? 3 : 2;
    r.CopyFromSource(phrase, 2);
    AgreesWithSubject(r, 2, phrase);
    return 1;
  }
  r.Expand(kVP_NP_nao_o_x);
  if (TimeIs(r, "past_simple")) {
    r.Set(3, "time", "ipreteritoperfeito");
    r.LinkAgentFromPerson(3, 0);
  }
  return 1;
}

// VP -> x /not NP VP
NV_TRANSFER_RULE(VP_x_not_NP_VP) {
  NV_RULE;
  r.Expand(kVP_NP_nao_VP);
  if (TimeIs(r, "present_simple"))
    r.Set(2, "time", "ipresente");
  else if (TimeIs(r, "past_simple"))
    r.Set(2, "time", "ipreteritoperfeito");
  r.LinkAgentFromPerson(2, 0);
  return 1;
}

// VP -> x /not VP: "não" before the verb group; without a subject, a present
// becomes an imperative. A present perfect is the preterite ("não falhou"), a
// modal keeps its own verb ("não deve remover").
NV_TRANSFER_RULE(VP_x_not_VP) {
  NV_RULE;
  if (TimeIs(r, "present_simple")) {
    r.Expand(kVP_nao_empty_VP);
    if (r.Has("agent")) {
      r.SetAgent(2);
      r.Set(2, "time", FiniteTense(r, "ipresente"));
    } else {
      r.Set(2, "agent", "3PS");
      r.Set(2, "time", "imperativo");
    }
  } else if (TimeIs(r, "past_simple") || TimeIs(r, "present_perfect_simple")) {
    r.Expand(kVP_nao_empty_VP);
    r.SetAgent(2);
    r.Set(2, "time", FiniteTense(r, "ipreteritoperfeito"));
  } else if (TimeIs(r, "past_perfect_simple")) {
    r.Expand(kVP_nao_ter_VP);
    r.SetAgent(1);
    r.Set(1, "time", FiniteTense(r, "ipreteritoimperfeito"));
    r.Set(2, "time", "participio");
  } else if (TimeIs(r, "ability")) {
    r.Expand(kVP_nao_poder_VP);
    r.SetAgent(1);
    r.Set(1, "time", FiniteTense(r, "ipresente"));
    r.Set(2, "time", "infinitivo");
  } else if (r.SourceIs("time_case", "2") && (TimeIs(r, "present_continuous") || TimeIs(r, "past_continuous"))) {
    // A participle: a state now ("não está salvo"), an event in the past ("não
    // foi salvo").
    const bool present = TimeIs(r, "present_continuous");
    CTemplateCopy copy(kVP_nao_estar_VP);
    if (!present) copy.SetWord(1, CStr("ser"));
    r.Expand(copy.Nodes());
    r.SetAgent(1);
    r.Set(1, "time", FiniteTense(r, present ? "ipresente" : "ipreteritoperfeito"));
    r.LinkAgent(2);
    r.Set(2, "time", "participio");
  } else if (TimeIs(r, "present_continuous") || TimeIs(r, "past_continuous")) {
    r.Expand(kVP_nao_estar_VP);
    r.SetAgent(1);
    r.Set(1, "time", FiniteTense(r, TimeIs(r, "present_continuous") ? "ipresente" : "ipreteritoimperfeito"));
    r.SetAgent(2);
    r.Set(2, "time", "gerundio");
  } else if (TimeIs(r, "future_will") || TimeIs(r, "possible_future")) {
    r.Expand(kVP_empty_nao_VP);
    r.SetAgent(2);
    r.Set(2, "time", TimeIs(r, "future_will") ? "ifuturodopresente" : "ifuturodopreterito");
  } else if (TimeIs(r, "infinitive") && r.SourceKey(0) != "do") {
    r.Expand(kVP_nao_x_VP);
    r.SetAgent(1);
    r.Set(1, "time", ModalTense(r));
    r.SetAgent(2);
    r.Set(2, "time", "infinitivo");
  } else {
    r.Expand(kVP_empty_nao_VP);
    r.SetAgent(2);
    r.SetFrom(2, kVertex, "time");
  }
  return 1;
}

// VP -> x /not VP AV: "have not ... yet".
NV_TRANSFER_RULE(VP_x_not_VP_AV) {
  NV_RULE;
  if (TimeIs(r, "present_perfect_simple")) {
    r.Expand(kVP_empty_AV_nao_VP);
    r.LinkAgent(3);
    r.Set(3, "time", "ipreteritoperfeito");
  } else {
    KeepOrder(r, kVP_x_nao_VP_AV, 2);
  }
  return 1;
}

// VP -> x NP VP: question order becomes subject and verb.
NV_TRANSFER_RULE(VP_x_NP_VP) {
  NV_RULE;
  if (TimeIs(r, "present_simple")) {
    r.Expand(kVP_NP_empty_VP);
    r.SetAgent(2);
    r.Set(2, "time", "ipresente");
    if (r.SourceChildIs(2, "v", "think")) r.Set(2, "v", "achar que");
  } else if (TimeIs(r, "past_simple")) {
    r.Expand(kVP_NP_empty_VP);
    r.SetAgent(2);
    r.Set(2, "time", "ipreteritoperfeito");
  } else if (TimeIs(r, "present_perfect_simple")) {
    // "have you saved" is the preterite, "have you been" that of "ir".
    r.Expand(kVP_NP_empty_VP);
    r.LinkAgent(2);
    r.Set(2, "time", "ipreteritoperfeito");
    if (r.SourceChildIs(2, "v_be", "yes")) r.Set(2, "v", "ir");
  } else if (TimeIs(r, "past_perfect_simple")) {
    r.Expand(kVP_NP_ter_VP);
    r.Set(1, "time", "ipreteritoimperfeito");
    r.Set(2, "time", "participio");
    r.LinkAgentFromPerson(1, 0);
  } else if (TimeIs(r, "present_continuous") || TimeIs(r, "past_continuous")) {
    // "Is the file deleted?" is the passive with "ser".
    const bool passive = r.SourceIs("time_case", "2");
    const bool present = TimeIs(r, "present_continuous");
    r.Expand(passive ? kVP_NP_ser_VP : kVP_NP_estar_VP);
    r.SetAgent(1);
    r.Set(1, "time", present ? "ipresente" : passive ? "ipreteritoperfeito" : "ipreteritoimperfeito");
    r.SetAgent(2);
    r.Set(2, "time", passive ? "participio" : "gerundio");
  } else if (TimeIs(r, "permission")) {
    r.Expand(kVP_NP_poder_VP);
    r.LinkAgent(1);
    r.LinkAgent(2);
    r.Set(1, "time", OneOf(r.SourceChild(0, "time"), {"past_tense", "past_participle"}) ? "ifuturodopreterito"
                                                                                          : "ipresente");
    r.Set(2, "time", "infinitivo");
  } else if (TimeIs(r, "future_will") || TimeIs(r, "future_would")) {
    r.Expand(kVP_NP_empty_VP);
    r.LinkAgent(2);
    r.Set(2, "time", TimeIs(r, "future_will") ? "ifuturodopresente" : "ifuturodopreterito");
  } else if (TimeIs(r, "infinitive")) {
    // "Should I ...?": the modal's own verb agrees with the subject.
    r.Expand(kVP_NP_x_VP);
    r.Set(1, "time", "ipresente");
    r.LinkAgentFromPerson(1, 0);
    r.Set(2, "time", "infinitivo");
  } else {
    r.Expand(kVP_NP_empty_VP);
    r.LinkAgent(2);
    r.Link(2, "time", kVertex, "time");
  }
  return 1;
}

// VP -> x NP x VP
NV_TRANSFER_RULE(VP_x_NP_x_VP) {
  NV_RULE;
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
  const CStr time = r.Source("time");
  for (const SRow& row : kRows) {
    if (time != row.time) continue;
    r.Expand(row.nodes);
    r.Set(2, "time", row.auxiliary);
    r.Set(3, "time", row.verb);
    r.LinkAgentFromPerson(2, 1);
    if (row.verbAgrees) r.LinkAgentFromPerson(3, 1);
    return 1;
  }
  KeepOrder(r, kVP_x_NP_x_VP, 3);
  return 1;
}

// VP -> x NP AV VP: "have you ever ..."
NV_TRANSFER_RULE(VP_x_NP_AV_VP) {
  NV_RULE;
  r.Expand(kVP_empty_NP_AV_VP);
  r.CopyFromSource(2, 2);
  r.Set(3, "time", "ipreteritoperfeito");
  r.LinkAgentFromPerson(3, 1);
  return 1;
}

// VP -> x NP VP AV: "have you ... yet"
NV_TRANSFER_RULE(VP_x_NP_VP_AV) {
  NV_RULE;
  int verb, adverb;
  if (r.SourceChildIs(3, "A_t", "02")) {
    r.Expand(kVP_empty_NP_VP_para_AV);
    verb = 2;
    adverb = 4;
  } else {
    r.Expand(kVP_empty_NP_AV3_VP2);
    verb = 3;
    adverb = 2;
  }
  r.CopyFromSource(adverb, 3);
  r.Set(verb, "time", "ipreteritoperfeito");
  r.LinkAgentFromPerson(verb, 1);
  if (r.SourceChildIs(3, "av", "yet")) r.Set(adverb, "av", NV_JA);
  return 1;
}

// VP -> x NP NP: "Is it a book?" is "É um livro?": subject first, "ser" or
// "estar", no article forced on the predicate, and no subject for "it".
NV_TRANSFER_RULE(VP_x_NP_NP) {
  NV_RULE;
  CTemplateCopy copy(kVP_NP_x_NP);
  copy.SetWord(1, CStr(Copula(r, 2)));
  r.Expand(copy.Nodes());
  r.SetFromSource(0, 1, "number");
  r.SetFromSource(0, 1, "gender");
  r.SetFromSource(0, 1, "person");
  if (r.SourceChildIs(1, "pn", "it")) r.Set(0, "omit", "yes");
  r.LinkAgentFromPerson(1, 0);
  if (TimeIs(r, "present_simple"))
    r.Set(1, "time", FiniteTense(r, "ipresente"));
  else if (TimeIs(r, "past_simple"))
    r.Set(1, "time", FiniteTense(r, "ipreteritoimperfeito"));
  if (r.SourceChildIs(2, "first", "a")) {
    r.Link(2, "gender", 0, "gender");
    r.Link(2, "number", 0, "number");
  }
  return 1;
}

// VP -> av x NP: "where is ..." is "onde está", "here is ..." "aqui está", and
// "there is ..." the impersonal "há".
NV_TRANSFER_RULE(VP_av_x_NP) {
  NV_RULE;
  const bool where = TimeIs(r, "present_continuous");
  if (where || TimeIs(r, "av_present_simple")) {
    const bool there = !where && r.SourceKey(0) == "there";
    r.Expand(where ? kVP_onde_estar_NP : there ? kVP_empty_haver_NP : kVP_aqui_estar_NP);
    r.Set(kVertex, "time", "ipresente");
    if (there) {
      r.Set(1, "agent", "3PS");
    } else {
      r.SetFromSource(1, kVertex, "agent");
      r.SetFromSource(1, kVertex, "agent_gender");
    }
    r.Set(1, "time", "ipresente");
    r.SetFromSource(2, 2, "number");
    r.SetFromSource(2, 2, "gender");
    return 1;
  }
  // "where" before a "be" that is not in the present: the same words, with "estar"
  // in the auxiliary's tense and agreeing with the noun phrase.
  r.Expand(kVP_onde_estar_NP);
  r.Set(1, "time", r.SourceChildIs(1, "time", "past_tense") ? "ipreteritoimperfeito" : "ipresente");
  const CStr number = r.SourceChild(2, "number");
  if (number == "singular")
    r.Set(1, "agent", "3PS");
  else if (number == "plural")
    r.Set(1, "agent", "3PP");
  else
    r.Set(1, "agent", r.SourceChild(2, "person"));
  r.Set(1, "agent_gender", r.SourceChild(2, "gender"));
  r.SetFromSource(2, 2, "number");
  r.SetFromSource(2, 2, "gender");
  return 1;
}

// VP -> VP AV: "not" puts "não" before the verb; "yet" goes before it.
NV_TRANSFER_RULE(VP_VP_AV) {
  NV_RULE;
  const CStr av = r.SourceChild(1, "av");
  int verb = 0;
  if (av == "not") {
    r.Expand(kVP_nao_VP_AV);
    r.Set(2, "omit_not", "yes");
    verb = 1;
  } else {
    r.Expand(kVP_VP_AV);
  }
  r.SetFrom(verb, kVertex, "agent");
  r.SetFrom(verb, kVertex, "agent_gender");
  r.SetFrom(verb, kVertex, "time");
  r.Set(verb, "v_estar", "yes");
  if (av == "yet") r.Move(1, 0);
  return 1;
}

// VP -> VP NP: verb and object.
NV_TRANSFER_RULE(VP_VP_NP) {
  NV_RULE;
  const CStr v = r.SourceChild(0, "v");
  const CStr t0 = r.SourceChild(0, "time");
  const bool negated = r.SourceChildIs(1, "negative", "yes");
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
  } else {
    r.Expand(kVP_VP_NP);
  }
  r.CopyFromSource(object, 1);
  if (r.Is("antecedent", "wanted")) r.Link(kVertex, "object_gender", object, "gender");
  SetSense(r, object, 1, v);
  // A measure after "are not the same" belongs to it ("não são do mesmo
  // tamanho"), as the parse could not tell.
  const bool measure = r.SourceChildIs(0, "case", "x /not NP") && r.SourceChildIs(1, "case", "n") &&
                       OneOf(r.SourceChild(1, "n"), kMeasures);
  if (measure) r.Set(verb, "measure_after", "yes");
  // A noun object takes the article; a number does not ("retorna 3").
  if (r.SourceChildIs(1, "first", "n") && !r.SourceChildIs(0, "A_t", "i") && !r.SourceChildIs(0, "case", "VP NP") &&
      !r.SourceChildIs(1, "type", "06") && !measure)
    r.Set(object, "force", "article");
  if (v == "be") AgreesWithSubject(r, 1, object);
  // A bare "all" that no later object of the parse counts is "tudo"
  // ("Selecione tudo").
  if (r.SourceChildIs(1, "case", "a") && !r.Is("counts_more", "yes")) r.Set(object, "alone", "yes");
  // A bare quantifier object before this one counts it ("inclui todas as
  // palavras que ...", parsed as "inclui todas" and "palavras que ...").
  if (r.SourceChildIs(0, "case", "VP NP") && r.SourceChildIs(0, "NP_first", "a")) r.Set(verb, "counts_more", "yes");
  // The verb word puts the preposition its Portuguese verb takes before an
  // object ("gostar de", "clicar em").
  r.Set(verb, "object", "yes");
  r.LinkAgent(verb);
  if (v == "there be" && r.SourceIs("seq", "first") && OneOf(t0, {"present", "infinitive"}))
    r.Set(verb, "time", "ipresente");
  else
    r.Link(verb, "time", kVertex, "time");
  const bool forced = negated ? r.Has("v") : r.Has("v") && r.Get("v") != r.Source("v");
  if (forced)
    r.SetFrom(verb, kVertex, "v");
  else if (v == "be" && (r.SourceChildIs(1, "A_st", "y") || r.SourceChildIs(1, "A_e", "y")))
    r.Set(verb, "v_estar", "yes");
  else
    r.Remove(verb, "v");
  if (v == "get") r.Set(verb, "v", r.SourceChildIs(1, "A_t", "02") ? "chegar" : "adquirir");
  // One starts a program ("iniciar"), but starts to do something ("começar a").
  if (v == "start" && !r.SourceChildIs(1, "case", "VP")) r.Set(verb, "v", "iniciar");
  return 1;
}

// VP -> VP NP NP: an object pronoun goes before the verb; "you" is "lhe".
NV_TRANSFER_RULE(VP_VP_NP_NP) {
  NV_RULE;
  r.Expand(kVP_VP_NP_NP);
  r.CopyFromSource(2, 2);
  r.CopyFromSource(1, 1);
  // A quantifier the parse left apart from its noun still agrees with it, and
  // "all" takes the article ("inclui todos os objetos").
  if (r.SourceChildIs(1, "case", "a")) {
    r.Link(1, "gender", 2, "gender");
    r.Link(1, "number", 2, "number");
    if (r.SourceChildIs(1, "a", "all") && OneOf(r.SourceChild(2, "first"), {"n", "v", "a"}))
      r.Set(2, "force", "article");
  }
  if (r.SourceChildIs(1, "first", "n") && !r.SourceChildIs(0, "A_t", "i")) r.Set(1, "force", "article");
  if (r.SourceChildIs(1, "pn", "you")) r.Set(1, "pn", "lhe");
  r.LinkAgent(0);
  r.Link(0, "time", kVertex, "time");
  if (r.SourceChildIs(1, "case", "pn") && OneOf(r.SourceChild(1, "type"), {"p", "r"})) r.Move(1, 0);
  return 1;
}

// VP -> VP PP: "be" before a place is "estar" ("estão na mesa").
NV_TRANSFER_RULE(VP_VP_PP) {
  NV_RULE;
  const bool get = r.SourceChildIs(0, "v", "get");
  r.Expand(kVP_VP_PP);
  r.CopyFromSource(1, 1);
  SetToSense(r, 1, r.SourceChild(0, "v"));
  if (r.SourceChildIs(0, "v", "be") && !r.SourceChildIs(1, "when_np", "yes") &&
      OneOf(r.SourceChild(1, "p"), {"in", "on", "at", "under", "near", "inside", "outside", "behind", "above",
                                    "below", "over", "between", "beside", "by", "next to", "in front of"}))
    r.Set(0, "v_estar", "yes");
  r.LinkAgent(0);
  // An event that took place: "A reunião foi na segunda-feira".
  if (r.SourceChildIs(0, "v", "be") && r.SourceChildIs(1, "when_np", "yes") && r.Is("time", "past_tense"))
    r.Set(0, "time", "ipreteritoperfeito");
  else
    r.Link(0, "time", kVertex, "time");
  r.Link(1, "time", kVertex, "time");
  if (!get) r.Link(0, "v", kVertex, "v");
  if (get) r.Set(0, "v", "chegar");
  return 1;
}

// VP -> /please VP
NV_TRANSFER_RULE(VP_please_VP) {
  NV_RULE;
  r.Expand(kVP_porfavor_VP);
  r.Set(1, "time", "imperativo");
  r.LinkAgent(1);
  return 1;
}

// VP -> VP VP: a gerund after a verb becomes "de"/"para" + infinitive; "be" +
// participle is the passive with "ser".
NV_TRANSFER_RULE(VP_VP_VP) {
  NV_RULE;
  const bool be = r.SourceChildIs(0, "v", "be");
  if (r.SourceChildIs(1, "time", "infinitive")) {
    // A label the first verb acts on, in the infinitive as on the screen, after
    // the verb's preposition: "Clique em Abrir".
    r.Expand(kVP_VP_VP);
    r.Set(1, "time", "infinitivo");
    r.Set(0, "object", "yes");
    r.LinkAgent(0);
    r.Link(0, "time", kVertex, "time");
    return 1;
  }
  int second;
  if (r.SourceChildIs(1, "time", "gerund") && !be) {
    // "start reading" is "começar a ler", "stop reading" "parar de ler".
    const bool start = OneOf(r.SourceChild(0, "v"), {"start", "begin"});
    r.Expand(r.SourceChildIs(0, "time", "present_continuous") ? kVP_VP_newpara_VP
             : start                                            ? kVP_VP_newa_VP
                                                                : kVP_VP_newde_VP);
    r.Set(2, "time", "infinitivo");
    second = 2;
  } else {
    r.Expand(kVP_VP_VP);
    r.Set(1, "time", "participio");
    second = 1;
    if (be) r.Set(0, "v", "ser");
  }
  r.LinkAgent(second);
  if (!be) r.LinkAgent(0);
  r.Link(0, "time", kVertex, "time");
  if (r.SourceIs("v", "get")) r.Set(0, "v", "ser");
  return 1;
}

// VP -> VP c VP
NV_TRANSFER_RULE(VP_VP_c_VP) {
  NV_RULE;
  r.Expand(kVP_VP_c_VP);
  r.LinkAgent(0);
  r.Link(0, "time", kVertex, "time");
  r.LinkAgent(2);
  if (PronounObject(r, 2)) {
    r.Set(0, "antecedent", "wanted");
    r.Link(2, "antecedent_gender", 0, "object_gender");
  }
  // An instruction goes on in the imperative after "and": "Selecione o arquivo
  // e clique em Abrir".
  if (!r.Has("agent") && r.SourceChildIs(0, "seq", "first") && TenseClass(r.Get("time")) == 1)
    r.Set(2, "time", "imperativo");
  else
    r.Link(2, "time", kVertex, "time");
  return 1;
}

}  // namespace enpttransfer

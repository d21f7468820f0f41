// Transfer rules of the noun-phrase productions (14-31).

#include "modules/enpttransfer/RuleContext.h"
#include "modules/enpttransfer/Rules.h"
#include "modules/enpttransfer/Senses.h"
#include "modules/enpttransfer/Templates.h"

namespace enpttransfer {

using namespace templates;

namespace {

// The vertex takes child k's gender and number when it has none of its own.
void LinkGenderNumberUp(CRule& r, int k) {
  if (!r.Has(pt::kGender)) r.Link(kVertex, pt::kGender, k, pt::kGender);
  if (!r.Has(pt::kNumber)) r.Link(kVertex, pt::kNumber, k, pt::kNumber);
}

// Source child k, a noun phrase, names a stretch of time ("day", "morning").
bool IsStretchOfTime(CRule& r, int k) {
  return r.SourceChildIs(k, en::kType, "12") ||
         OneOf(r.SourceChild(k, en::kN), {"morning", "afternoon", "evening", "night"});
}

// Source child k is a numeral written in digits ("21" of "21st").
bool IsDigitNumeral(CRule& r, int k, CStr& key) {
  if (!r.SourceChildIs(k, en::kA_nc, "y")) return false;
  key = r.SourceKey(k);
  return key.IsDigits() != 0;
}

// Source child k is an adjective in its -er or -est form ("newer", "newest"):
// Portuguese says "mais" before it ("mais novo"), or has a word of its own for
// it ("maior"), which `word` then holds.
bool Compared(CRule& r, int k, CStr& word) {
  if (!r.SourceChildHas(k, en::kI_cp)) return false;
  static constexpr const char* kOwnWords[][2] = {{"large", "maior"}, {"big", "maior"}, {"great", "maior"},
                                                 {"small", "menor"}, {"little", "menor"}, {"good", "melhor"},
                                                 {"bad", "pior"}};
  // A place lower or higher on the page is "inferior", "superior"; the
  // lowest is "o mais baixo".
  static constexpr const char* kPlaceWords[][2] = {{"low", "inferior"}, {"high", "superior"}, {"late", "posterior"}};
  const CStr key = r.SourceKey(k);
  word = CStr();
  for (const auto& own : kOwnWords)
    if (key == own[0]) word = own[1];
  if (r.SourceChildIs(k, en::kI_cp, "01"))
    for (const auto& own : kPlaceWords)
      if (key == own[0]) word = own[1];
  return true;
}

// What a quantifier standing before an "of" phrase (source child 0) does with
// it: agrees with what it counts ("muitos dos arquivos", "yes"), and for "all"
// and "both" also takes it without "de" ("todos os arquivos", "whole"); null
// for any other head ("um dos arquivos", "qualquer dos objetos").
const char* Counting(CRule& r) {
  if (!r.SourceChildIs(0, Production::NP_a)) return nullptr;
  const CStr key = r.SourceChild(0, en::kA);
  if (OneOf(key, {"all", "both"})) return "whole";
  return OneOf(key, {"many", "some", "several", "few"}) ? "yes" : nullptr;
}

// The things on the screen that labels name, as the labels' noun is written
// before them: the transfer makes the word where the first label stood.
struct SLabelKind {
  const char* noun;  // the English noun's key
  const char* word;  // its Portuguese
};
constexpr SLabelKind kLabelKinds[] = {
    {"button", "botão"}, {"tab", "aba"},       {"key", "tecla"},     {"arrow key", "tecla de seta"},
    {"icon", "ícone"},   {"option", "opção"}, {"section", "seção"}, {"field", "campo"},
    {"menu", "menu"},       {"folder", "pasta"},  {"window", "janela"}, {"column", "coluna"},
    {"box", "caixa"},       {"dialog", "caixa de diálogo"}, {"toolbar", "barra de ferramentas"},
    {"bar", "barra"},       {"panel", "painel"},  {"pane", "painel"},   {"page", "página"},
    {"style", "estilo"},    {"category", "categoria"}, {"command", "comando"}, {"list", "lista"},
};

const char* LabelKind(const CStr& noun) {
  for (const SLabelKind& kind : kLabelKinds)
    if (noun == kind.noun) return kind.word;
  return nullptr;
}

// Expands a compound's template, or, where this modifier writes the number
// that closes the compound (`here`), its twin with that number as word `slot`
// ("Ferramentas de Rede 10.9.1").
template <int N, int M>
void ExpandWithNumber(CRule& r, const STemplateNode (&plain)[N], const STemplateNode (&numbered)[M], int slot,
                      const CStr& number, bool here) {
  CTemplateCopy<M> copy(numbered);
  const bool written = here && copy.SetWord(slot, number);
  r.Expand(written ? copy.Nodes() : plain);
  r.CopyFrom(0, kVertex);
  if (written) r.Set(0, pt::kMoved, "number");
}
}  // namespace

// NP -> n: a noun that must have an article gets "o", agreeing with it; a label
// (a common noun written with a capital inside the sentence) gets none
// ("Escolha Ferramentas"). A parent may have chosen the noun's sense.
NV_TRANSFER_RULE(NP_n) {
  if (r.Is(pt::kMoved, "yes")) {
    r.Expand(kNP_empty_n);
    return;
  }
  if (r.Is(pt::kWritten, "yes")) {
    CTemplateCopy copy(kNP_n);
    copy.SetWord(0, r.SourceWord(0));
    r.Expand(copy.Nodes());
    return;
  }
  const CStr type = r.SourceChild(0, en::kType);
  if (r.Is(pt::kForce, "article") && !OneOf(type, {"05", "04", "12"}) &&
      !(type.IsEmpty() && r.SourceCapitalisedInside(0))) {
    CTemplateCopy copy(kNP_o_n);
    if (r.Has(pt::kSense)) copy.SetWord(1, r.Get(pt::kSense));
    r.Expand(copy.Nodes());
    r.SetFrom(kVertex, 1, pt::kGender);
    r.SetFrom(kVertex, 1, pt::kNumber);
    r.SetFrom(0, kVertex, pt::kNumber);
    r.SetFrom(0, kVertex, pt::kGender);
    r.SetFrom(1, kVertex, pt::kNumber);
    r.SetFrom(1, kVertex, pt::kGender);
    // A product the dictionary knows takes the article ("Instale o Excel");
    // a key, a button or a name it does not know takes none.
    if (r.ChildIs(1, pt::kA_a, "n") || (type == "03" && !r.ChildHas(1, pt::kA_g))) r.Set(0, pt::kOmit, "yes");
    return;
  }
  CTemplateCopy copy(kNP_n);
  if (r.Has(pt::kSense)) copy.SetWord(0, r.Get(pt::kSense));
  r.Expand(copy.Nodes());
  r.SetFrom(kVertex, 0, pt::kGender);
  r.SetFrom(kVertex, 0, pt::kNumber);
  r.SetFrom(0, kVertex, pt::kNumber);
  r.SetFrom(0, kVertex, pt::kGender);
}

// NP -> a: an ordinal in digits becomes the numeral "21o" ("21" in a date); "all"
// that a verb takes as its whole object is "tudo".
NV_TRANSFER_RULE(NP_a) {
  if (r.Is(pt::kAlone, "yes") && r.SourceKey(0) == "all" && r.SourceChildIs(0, en::kWordType, "Word")) {
    r.Expand(kNP_tudo);
    return;
  }
  CStr key;
  if (Compared(r, 0, key)) {  // "Ã© mais novo", "Ã© maior"
    if (key.IsEmpty()) {
      r.Expand(kNP_mais_a);
    } else {
      CTemplateCopy copy(kNP_a);
      copy.SetWord(0, key);
      r.Expand(copy.Nodes());
    }
    const int adjective = key.IsEmpty() ? 1 : 0;
    r.Link(adjective, pt::kGender, kVertex, pt::kGender);
    r.Link(adjective, pt::kNumber, kVertex, pt::kNumber);
    return;
  }
  CTemplateCopy copy(kNP_a);
  if (r.Is(pt::kOmit, "yes")) {  // the phrase above leaves it out
    copy.SetWord(0, CStr());
    r.Expand(copy.Nodes());
    return;
  }
  if (IsDigitNumeral(r, 0, key)) copy.SetWord(0, key, r.Is(pt::kDate, "yes") ? "" : "o");
  if (r.Has(pt::kSense)) copy.SetWord(0, r.Get(pt::kSense));  // "ter certeza"
  r.Expand(copy.Nodes());
  r.Link(0, pt::kGender, kVertex, pt::kGender);
  r.Link(0, pt::kNumber, kVertex, pt::kNumber);
}

// NP -> at NP
NV_TRANSFER_RULE(NP_at_NP) {
  if (r.Is(pt::kMoved, "article")) {
    r.Expand(kNP_empty_at_NP);
    r.CopyFrom(1, kVertex);
    r.Remove(1, pt::kMoved);
    r.Remove(1, pt::kForce);
    return;
  }
  r.Expand(kNP_at_NP);
  r.Link(kVertex, pt::kGender, 1, pt::kGender);
  // A quantifier before "of" agrees with it: "todos os arquivos".
  if (!r.Has(pt::kNumber)) r.Link(kVertex, pt::kNumber, 1, pt::kNumber);
  r.Link(0, pt::kGender, 1, pt::kGender);
  r.Link(0, pt::kNumber, 1, pt::kNumber);
  r.CopyFrom(1, kVertex);
  r.Set(1, pt::kDetermined, "yes");
}

// NP -> a NP: the adjective follows the noun unless it is placed before it or is an
// ordinal.
NV_TRANSFER_RULE(NP_a_NP) {
  // Before an adjective, "most" is its degree ("a versÃ£o mais recente"), and so
  // is "more" before a singular ("uma versÃ£o mais recente"); "more new files"
  // counts the files. The adjective's own phrase writes "mais".
  const CStr key = r.SourceChildIs(1, Production::NP_a_NP) && !r.Has(pt::kDegree) ? r.SourceKey(0) : CStr();
  if (OneOf(key, {"most", "least"}) || (OneOf(key, {"more", "less"}) && !r.SourceIs(en::kNumber, "plural"))) {
    r.Expand(kNP_empty_NP);
    r.CopyFrom(1, kVertex);
    r.Set(1, pt::kDegree, OneOf(key, {"most", "more"}) ? "mais" : "menos");
    LinkGenderNumberUp(r, 1);
    return;
  }
  // "only" with no article before it limits the phrase: "apenas um objeto",
  // "apenas arquivos"; after one it is the adjective ("o único arquivo").
  if (r.SourceIs(en::kA, "only") && !r.Has(pt::kDetermined)) {
    r.Expand(kNP_apenas_NP);
    r.CopyFrom(1, kVertex);
    LinkGenderNumberUp(r, 1);
    return;
  }
  int n;
  bool before = false;  // an ordinal, or a word that goes before the noun
  // A heading that opens with "No" ("No data") is "Sem dados"; inside a
  // sentence "no" stays "nenhum".
  const bool without = r.Is(pt::kWithout, "yes") && r.SourceIs(en::kA, "no") &&
                       r.SourceWord(0).CaseClass() == CStr::CASE_CAPITALISED;
  bool compared = false;
  if (r.SourceChildIs(0, en::kWordType, "WordLinked")) {
    r.Expand(kNP_NP_de_a);
    n = 3;
    r.Set(2, pt::kLinked, "no");
  } else if (r.Has(pt::kDegree)) {  // "mais recente"
    CTemplateCopy copy(kNP_NP_mais_a);
    copy.SetWord(1, r.Get(pt::kDegree));
    r.Expand(copy.Nodes());
    n = 3;
    compared = true;
  } else if (CStr own; Compared(r, 0, own)) {  // "a versÃ£o mais nova", "um arquivo maior"
    n = own.IsEmpty() ? 3 : 2;
    if (own.IsEmpty()) {
      r.Expand(kNP_NP_mais_a);
    } else {
      CTemplateCopy copy(kNP_NP_a);
      copy.SetWord(1, own);
      r.Expand(copy.Nodes());
    }
    // "mais" follows the noun; "maior", "melhor" stand before it as their
    // entries say, and a word of its own for the most before it too ("o
    // menor valor").
    compared = own.IsEmpty();
    before = !own.IsEmpty() && r.SourceChildIs(0, en::kI_cp, "02");
  } else {
    CTemplateCopy copy(kNP_NP_a);
    CStr key;
    if (IsDigitNumeral(r, 0, key))
      before = copy.SetWord(1, key, "o");
    else if (r.SourceIs(en::kA, "every") && IsStretchOfTime(r, 1))
      copy.SetWord(1, CStr("todo"));  // "toda manhÃ£", "todo dia"; "cada" counts things
    else if (without)
      before = copy.SetWord(1, CStr("sem"));
    r.Expand(copy.Nodes());
    n = 2;
  }
  r.CopyFrom(0, kVertex);
  r.Remove(0, pt::kDegree);
  // "no" counts one: "nenhum arquivo", never "nenhuns arquivos".
  r.Remove(0, pt::kWithout);
  if (r.SourceIs(en::kA, "no") && r.SourceIs(en::kI_f, "02") && !without)
    r.Set(0, pt::kNumber, "singular");
  r.Link(n - 1, pt::kGender, 0, pt::kGender);
  r.Link(n - 1, pt::kNumber, 0, pt::kNumber);
  LinkGenderNumberUp(r, 0);
  if (r.SourceChildIs(1, Production::NP_pn) && r.SourceChildIs(1, en::kPn, "one")) r.Set(0, pt::kOmit, "yes");
  // "all windows" is "todas as janelas", "both files" "ambos os arquivos":
  // "todo" and "ambos" take the article.
  if (OneOf(r.Source(en::kA), {"all", "both"}) && r.SourceChildIn(1, {Production::NP_n, Production::NP_a_NP, Production::NP_n_NP}))
    r.Set(0, pt::kForce, "article");
  // A label stays after its noun as it is written ("o botÃ£o PrÃ³ximo").
  if (before || (!compared && r.ChildIs(n - 1, pt::kA_p, "a") && !r.SourceChildIs(0, en::kLabel, "yes")))
    r.Move(n - 1, 0);
}

// NP -> av a NP
NV_TRANSFER_RULE(NP_av_a_NP) {
  r.Expand(kNP_NP_av_a);
  r.Link(2, pt::kGender, 0, pt::kGender);
  r.Link(2, pt::kNumber, 0, pt::kNumber);
  LinkGenderNumberUp(r, 0);
  r.CopyFrom(0, kVertex);
  if (r.SourceChildIs(2, Production::NP_pn) && r.SourceChildIs(2, en::kPn, "one")) r.Set(0, pt::kOmit, "yes");
  if (r.ChildIs(2, pt::kA_p, "a")) {
    r.Move(1, 0);
    r.Move(2, 1);
  }
}

// NP -> v NP: a participle after its noun; a label names the thing it stands
// after in the infinitive, as it is written on the screen ("o botÃ£o Salvar").
NV_TRANSFER_RULE(NP_v_NP) {
  const bool label = r.SourceChildIs(0, en::kTime, "infinitive") && r.SourceCapitalisedInside(0);
  // A verb opening a label of more words goes to the label's start, which
  // the compound below writes ("o Ã­cone Salvar Registro").
  // A verb too long for a template's word keeps its own place.
  const CStr opening = r.Source(en::kLabelVerb);
  if (label && !opening.IsEmpty() && 1 + static_cast<std::size_t>(opening.Length()) < sizeof(STemplateNode::label)) {
    r.Expand(kNP_NP_empty_v);
    LinkGenderNumberUp(r, 0);
    r.CopyFrom(0, kVertex);
    r.Set(0, pt::kLabelVerb, opening);
    return;
  }
  // A label of capitals only keeps the English order: "Localizar Tudo".
  if (label && r.SourceIs(en::kLabelWords, "yes")) {
    r.Expand(kNP_v_NP);
    LinkGenderNumberUp(r, 1);
    r.CopyFrom(1, kVertex);
    r.Set(0, pt::kTime, "infinitivo");
    if (r.SourceChildIs(1, Production::NP_a) && r.SourceChildIs(1, en::kA, "all")) r.Set(1, pt::kSense, "Tudo");
    return;
  }
  r.Expand(kNP_NP_v);
  if (!label) {
    r.Link(1, pt::kGender, 0, pt::kGender);
    r.Link(1, pt::kNumber, 0, pt::kNumber);
    // A participle agrees as a verb does, with its agent ("objetos selecionados").
    r.LinkAgentFromPerson(1, 0);
  }
  LinkGenderNumberUp(r, 0);
  r.CopyFrom(0, kVertex);
  r.Set(1, pt::kTime, label ? "infinitivo" : "participio");
}

// NP -> a /of NP
NV_TRANSFER_RULE(NP_a_of_NP) {
  r.Expand(kNP_a_de_NP);
  if (!r.Has(pt::kGender)) r.Link(0, pt::kGender, 2, pt::kGender);
  if (!r.Has(pt::kNumber)) r.Link(0, pt::kNumber, 2, pt::kNumber);
  LinkGenderNumberUp(r, 2);
  r.CopyFrom(2, kVertex);
  if (r.Has(pt::kGender)) r.SetFrom(0, kVertex, pt::kGender);
  if (r.Has(pt::kNumber)) r.SetFrom(0, kVertex, pt::kNumber);
}

// NP -> n NP: dates, numbers before nouns, and compounds of two nouns. A name in
// capitals, or a label (a noun the English actions marked "label"), follows the
// noun as it stands ("a matriz RAID", "a janela ConfiguraÃ§Ãµes").
NV_TRANSFER_RULE(NP_n_NP) {
  // A command line keeps its words and their order.
  if (r.Is(pt::kWritten, "yes")) {
    CTemplateCopy copy(kNP_n_NP);
    copy.SetWord(0, r.SourceWord(0));
    r.Expand(copy.Nodes());
    r.Set(1, pt::kWritten, "yes");
    return;
  }
  const CStr type = r.SourceChild(0, en::kType);
  if (type == "04" && r.SourceChildIs(1, en::kA_nc, "y")) {
    r.Expand(kNP_NP_de_n);
    r.Remove(0, pt::kForce);
    r.Set(0, pt::kDate, "yes");
    return;
  }
  if (OneOf(type, {"02", "03"}) && r.SourceChildIs(1, en::kType, "06")) {
    // A name and its number ("Windows 11", "LibreOffice 5.2") keep their order;
    // the name takes its article where the sentence asks for one, as NP -> n does.
    const bool article = r.Is(pt::kForce, "article");
    r.Expand(article ? kNP_o_n_NP : kNP_n_NP);
    const int name = article ? 1 : 0;
    if (article) {
      r.SetFrom(0, name, pt::kGender);
      r.Set(0, pt::kNumber, "singular");
      if (r.ChildIs(name, pt::kA_a, "n") || !r.ChildHas(name, pt::kA_g)) r.Set(0, pt::kOmit, "yes");
    }
    r.CopyFrom(kVertex, name);
    return;
  }
  if (type.IsEmpty() && r.SourceChildIs(1, en::kType, "06") && r.SourceChildIs(1, Production::NP_n)) {
    // A noun and its number ("CapÃ­tulo 4", "VersÃ£o 1.3") keep their order.
    r.Expand(kNP_n_NP);
    // A modifier before the pair wrote the number after itself.
    if (r.Is(pt::kMoved, "number")) r.Set(1, pt::kMoved, "yes");
    r.SetFromSource(0, pt::kNumber, 0, en::kNumber);
    r.CopyFrom(kVertex, 0);
    return;
  }
  // A noun of the screen before its label names it as the label does after
  // it: "os botões Miniaturas".
  if (type.IsEmpty() && r.SourceChildIs(1, Production::NP_n) && r.SourceChildIs(1, en::kLabelWord, "yes") &&
      !r.SourceChildIs(0, en::kGenitive, "yes") && !r.SourceChildIs(0, en::kSeq, "first") &&
      r.SourceWord(0).CaseClass() == CStr::CASE_LOWER && LabelKind(r.SourceKey(0)) != nullptr) {
    r.Expand(kNP_n_NP);
    r.SetFromSource(0, pt::kNumber, 0, en::kNumber);
    r.SetFromSource(1, pt::kNumber, 1, en::kNumber);
    r.Remove(kVertex, pt::kGender);
    r.Remove(kVertex, pt::kNumber);
    LinkGenderNumberUp(r, 0);
    return;
  }
  const CStr opening = r.Get(pt::kLabelVerb);
  if (type == "09" || r.SourceChildIs(0, en::kLabel, "yes")) {
    // Its noun was written before the labels joined to this one.
    if (r.Is(pt::kMoved, "kind")) {
      r.Expand(kNP_NP_n);
      r.Set(0, pt::kMoved, "yes");
      if (!r.ChildHas(1, pt::kA_n)) r.SetFromSource(1, pt::kNumber, 0, en::kNumber);
      return;
    }
    if (!opening.IsEmpty()) {
      // written with the capital of the label's word
      CStr verb = opening;
      verb.SetCaseClass(CStr::CASE_CAPITALISED);
      CTemplateCopy copy(kNP_NP_v_n);
      copy.SetWord(1, verb);
      r.Expand(copy.Nodes());
      r.Set(1, pt::kTime, "infinitivo");
    } else {
      r.Expand(kNP_NP_n);
    }
    r.CopyFrom(0, kVertex);
    r.Remove(0, pt::kLabelVerb);
    // A key named as the keyboard names it is the keyboard's ("a tecla
    // Enter"); one of capitals ("a chave SSH") is none.
    if (r.SourceChild(1, en::kN) == "key" && type == "03" && r.SourceWord(0).CaseClass() != CStr::CASE_UPPER)
      r.Set(0, pt::kSense, "tecla");
    const int n = opening.IsEmpty() ? 1 : 2;
    if (!r.ChildHas(n, pt::kA_n)) r.SetFromSource(n, pt::kNumber, 0, en::kNumber);  // "Settings": "ConfiguraÃ§Ãµes"
    LinkGenderNumberUp(r, 0);
    return;
  }
  if (OneOf(type, {"06", "11", "12"}) || r.SourceChildIs(1, en::kA, "called")) {
    r.Expand(kNP_n_NP);
    r.CopyFrom(1, kVertex);
    if (!r.Has(pt::kGender)) r.Link(kVertex, pt::kGender, 1, pt::kGender);
    if (!r.Has(pt::kNumber)) r.Link(kVertex, pt::kNumber, 1, pt::kNumber);
    r.Remove(1, pt::kForce);
    if (type != "06") {
      const CStr key = r.SourceKey(0);
      r.Set(1, pt::kNumber, key == "1" || key == "one" ? "singular" : "plural");
    }
    return;
  }
  // A noun that qualifies as an adjective would follows as it stands ("o
  // idioma padrÃ£o").
  if (r.SourceChildIs(0, en::kA_d, "a")) {
    r.Expand(kNP_NP_n);
    r.CopyFrom(0, kVertex);
    r.Set(1, pt::kNumber, "singular");
    LinkGenderNumberUp(r, 0);
    return;
  }
  // The modifier names a kind, without article ("a tela de login", "a lista de
  // arquivos"; a tool's kind in the plural: "o gerenciador de arquivos"),
  // unless it is an owner ("o carro do homem"), or names one thing or the head
  // a part of it ("o botÃ£o do mouse", "o tamanho da fonte"). Before a
  // compound, the modifier qualifies the compound's own modifier, which
  // Portuguese puts beside it: "o status da conexÃ£o de rede".
  const CStr head = r.SourceChildIs(1, Production::NP_n_NP) ? r.SourceChild(1, en::kModifierH) : r.SourceChild(1, en::kA_h);
  // A number closing the compound closes it after the modifier too, written
  // by the outermost modifier.
  const CStr number = r.SourceChildIs(1, Production::NP_n_NP) ? r.SourceChild(1, en::kTrailingNumber) : CStr();
  const bool numberHere = !number.IsEmpty() && !r.Is(pt::kMoved, "number");
  const bool one = head == "o" || r.SourceChildIs(0, en::kA_d, "o");
  if (type != "03" && !r.SourceChildIs(0, en::kGenitive, "yes") && (head == "p" || !one)) {
    ExpandWithNumber(r, kNP_NP_de_n, kNP_NP_de_n_number, 3, number, numberHere);
    if (head == "p" || r.SourceChildIs(0, en::kNumber, "plural")) r.Set(2, pt::kNumber, "plural");
    LinkGenderNumberUp(r, 0);
    return;
  }
  ExpandWithNumber(r, kNP_NP_de_o_n, kNP_NP_de_o_n_number, 4, number, numberHere);
  if (r.SourceChildHas(0, en::kGender) && !r.ChildHas(3, pt::kA_g)) r.SetFromSource(3, pt::kGender, 0, en::kGender);
  if (r.SourceChildHas(0, en::kNumber) && !r.ChildHas(3, pt::kA_n)) r.SetFromSource(3, pt::kNumber, 0, en::kNumber);
  r.CopyFrom(2, 3);
  // A product the dictionary knows takes the article ("a Ajuda do
  // LibreOffice"), a name it does not know none.
  if (type == "03" && !r.ChildHas(3, pt::kA_g)) r.Set(2, pt::kOmit, "yes");
  LinkGenderNumberUp(r, 0);
}

// NP -> pn NP: "that" before a noun is "aquele".
NV_TRANSFER_RULE(NP_pn_NP) {
  r.Expand(r.SourceIs(en::kPn, "that") ? kNP_aquele_NP : kNP_pn_NP);
  if (!r.Has(pt::kGender)) r.Link(0, pt::kGender, 1, pt::kGender);
  if (!r.Has(pt::kNumber)) r.Link(0, pt::kNumber, 1, pt::kNumber);
  LinkGenderNumberUp(r, 1);
  r.SetFromSource(kVertex, pt::kPerson, kVertex, en::kPerson);
  r.SetFromSource(kVertex, pt::kNumber, kVertex, en::kNumber);
  r.SetFromSource(kVertex, pt::kGender, kVertex, en::kGender);
  r.CopyFrom(1, kVertex);
  if (r.Has(pt::kGender)) r.SetFrom(0, kVertex, pt::kGender);
  if (r.Has(pt::kNumber)) r.SetFrom(0, kVertex, pt::kNumber);
  if (r.Has(pt::kOwner)) r.SetFrom(0, kVertex, pt::kOwner);
  r.Set(1, pt::kDetermined, "yes");
}

// NP -> pn: "this" standing alone is "isso", as Brazilian help writes it; a
// parent may force the pronoun.
NV_TRANSFER_RULE(NP_pn) {
  if (r.SourceIs(en::kThis, "yes")) {
    r.Expand(kNP_isso);
  } else {
    CTemplateCopy copy(kNP_pn);
    const CStr pn = r.Get(pt::kPn);
    if (!pn.IsEmpty() && pn != r.Source(en::kPn)) copy.SetWord(0, pn);
    r.Expand(copy.Nodes());
  }
  r.MergeFromSource(kVertex, kVertex);
  r.MergeFromSource(0, 0);
  r.Link(0, pt::kOmit, kVertex, pt::kOmit);
  // The English word alone says it counts many ("Estes são").
  if (r.SourceIs(en::kPn, "these") || r.SourceIs(en::kPn, "those")) {
    r.Set(0, pt::kNumber, "plural");
    r.Set(kVertex, pt::kNumber, "plural");
  }
}

// NP -> NP /of NP
NV_TRANSFER_RULE(NP_NP_of_NP) {
  const char* counting = Counting(r);
  r.Expand(counting != nullptr && counting[0] == 'w' ? kNP_NP_empty_NP : kNP_NP_de_NP);
  // A quantifier agrees with what it counts, and so does the phrase, which
  // the verb agrees with ("muitos dos arquivos estÃ£o abertos").
  LinkGenderNumberUp(r, counting != nullptr ? 2 : 0);
  r.CopyFrom(0, kVertex);
  r.CopyFromSource(2, 2);
  if (counting != nullptr) {
    r.Link(0, pt::kGender, 2, pt::kGender);
    r.Link(0, pt::kNumber, 2, pt::kNumber);
  } else if (r.SourceChildIs(0, Production::NP_a)) {
    r.Link(0, pt::kGender, 2, pt::kGender);  // "uma das cÃ©lulas"
  }
}

// NP -> NP c NP: each side keeps its own number ("um carro e duas casas").
// Labels of one noun follow it together, definite as names are ("as teclas
// Home ou End", "a aba Cabeçalho ou Rodapé"): the noun is written before the
// first label, and the last label's phrase leaves out its own.
NV_TRANSFER_RULE(NP_NP_c_NP) {
  const char* kind = r.SourceIs(en::kLabelPair, "yes") ? LabelKind(r.Source(en::kN)) : nullptr;
  CTemplateCopy labels(kNP_o_n_NP_c_NP);
  if (kind != nullptr && labels.SetWord(1, CStr(kind))) {
    r.Expand(labels.Nodes());
    r.Set(1, pt::kNumber, r.SourceIs(en::kNumber, "plural") ? "plural" : "singular");
    r.SetFrom(0, 1, pt::kGender);
    r.SetFrom(0, 1, pt::kNumber);
    r.SetFrom(kVertex, 1, pt::kGender);
    r.SetFrom(kVertex, 1, pt::kNumber);
    r.CopyFromSource(2, 0);
    r.CopyFromSource(4, 2);
    r.Set(2, pt::kMoved, "article");
    r.Remove(2, pt::kForce);
    r.Set(4, pt::kMoved, "kind");
    r.Remove(4, pt::kForce);
    return;
  }
  r.Expand(kNP_NP_c_NP);
  r.CopyFromSource(0, 0);
  r.CopyFromSource(2, 2);
  LinkGenderNumberUp(r, 0);
  r.Link(0, pt::kForce, kVertex, pt::kForce);
}

// NP -> NP VP: a participle after its noun agrees with it ("as fotos tiradas
// com a cÃ¢mera"); a gerund is a relative clause in the present ("uma janela
// que mostra os resultados"), but "using" and "including" tell how or what
// else and stay gerunds ("a fÃ³rmula usando o teclado"). The two halves of a
// word joined by a hyphen ("accessibility-complying": two words alone) stay
// one word, its second half a participle.
NV_TRANSFER_RULE(NP_NP_VP) {
  const bool joined = r.SourceChildIs(0, Production::NP_n) && r.SourceChildIs(0, en::kSeq, "first") &&
                      r.SourceChildIs(1, Production::VP_v) && r.SourceChildIs(1, en::kSeq, "last");
  const bool gerund = r.SourceChildIs(1, en::kTime, "gerund") && !joined;
  const bool means = gerund && OneOf(r.SourceChild(1, en::kV), {"use", "include"});
  const bool relative = gerund && !means;
  r.Expand(relative ? kNP_NP_newque_VP : kNP_NP_VP);
  const int verb = relative ? 2 : 1;
  r.Link(kVertex, pt::kPerson, 0, pt::kPerson);
  r.Link(kVertex, pt::kGender, 0, pt::kGender);
  r.CopyFromSource(0, 0);
  r.CopyFromSource(verb, 1);
  // The verb agrees with the noun; a noun phrase without a person of its own
  // ("all of the programs") is a third person of its number.
  r.Set(verb, pt::kAgent, r.SourceChildIs(0, en::kNumber, "plural") ? "3PP" : "3PS");
  r.Remove(verb, pt::kAgentGender);
  r.LinkAgentFromPerson(verb, 0);
  r.Set(verb, pt::kTime, relative ? "ipresente" : means ? "gerundio" : "participio");
  r.Remove(verb, pt::kV);
  if (const char* sense = VerbSense(r.SourceChild(1, en::kV), r.SourceChild(0, en::kN))) r.Set(verb, pt::kV, sense);
}

// NP -> pn S
NV_TRANSFER_RULE(NP_pn_S) {
  r.Expand(kNP_pn_S);
  r.Link(kVertex, pt::kPerson, 0, pt::kPerson);
  r.Link(kVertex, pt::kGender, 0, pt::kGender);
  r.CopyFromSource(0, 0);
  r.CopyFromSource(1, 1);
}

// NP -> NP pn VP: the relative pronoun is "que"; a personal pronoun is the
// subject of a clause without one, which "que" opens ("o tamanho que você quer").
NV_TRANSFER_RULE(NP_NP_pn_VP) {
  if (r.SourceChildIs(1, en::kA_t, "p")) {
    r.Expand(kNP_NP_que_pn_VP);
    r.Link(kVertex, pt::kPerson, 0, pt::kPerson);
    r.Link(kVertex, pt::kGender, 0, pt::kGender);
    r.CopyFromSource(0, 0);
    r.CopyFromSource(2, 1);
    const CStr time = r.SourceChild(2, en::kTime);
    r.Set(3, pt::kTime, time == "present" || time == "infinitive" ? CStr("ipresente") : time);
    r.LinkAgentFromPerson(3, 2);
    return;
  }
  r.Expand(kNP_NP_que_VP);
  r.Link(kVertex, pt::kPerson, 0, pt::kPerson);
  r.Link(kVertex, pt::kGender, 0, pt::kGender);
  r.LinkAgentFromPerson(2, 0);
  r.CopyFromSource(0, 0);
  r.CopyFromSource(2, 2);
}

// NP -> NP pn S: "whose" is "cujo", "that" is "que", other relatives are dropped.
NV_TRANSFER_RULE(NP_NP_pn_S) {
  const CStr pn = r.Source(en::kPn);
  r.Expand(pn == "whose" ? kNP_NP_cujo_S : pn == "that" ? kNP_NP_que_S : kNP_NP_empty_S);
  r.Link(kVertex, pt::kPerson, 0, pt::kPerson);
  r.Link(kVertex, pt::kGender, 0, pt::kGender);
  r.Link(1, pt::kPerson, 2, pt::kAgent);
  r.Link(1, pt::kGender, 2, pt::kAgentGender);
  r.CopyFromSource(0, 0);
  r.CopyFromSource(2, 2);
}

// NP -> av a
NV_TRANSFER_RULE(NP_av_a) {
  r.Expand(kNP_av_a);
  r.Link(0, pt::kPerson, kVertex, pt::kPerson);
  r.Link(0, pt::kGender, kVertex, pt::kGender);
  r.CopyFromSource(0, 0);
}

// NP -> NP PP
NV_TRANSFER_RULE(NP_NP_PP) {
  r.Expand(kNP_NP_PP);
  r.Link(kVertex, pt::kPerson, 0, pt::kPerson);
  r.Link(kVertex, pt::kGender, 0, pt::kGender);
  r.CopyFromSource(0, 0);
  r.CopyFromSource(1, 1);
  // A pronoun the verb took as its own ("arraste-o para ...") is not written.
  if (r.SourceChildIn(0, {Production::NP_pn, Production::NP_NP_PP})) r.Link(0, pt::kOmit, kVertex, pt::kOmit);
  // "one of the edges" is "uma das bordas": one of what follows, of its gender.
  const bool oneOf = r.SourceChildIs(0, Production::NP_a) && r.SourceChildIs(1, en::kP, "of") &&
                     OneOf(r.SourceChild(0, en::kA), {"one", "any", "none", "either", "neither"});
  if (oneOf) {
    r.Set(1, pt::kCounted, "one");
    r.Link(0, pt::kGender, 1, pt::kGender);
  }
  // An adjective after "be" agrees with the subject ("estÃ£o prontas para usar").
  if (r.SourceChildIs(0, Production::NP_a) && !oneOf) {
    r.SetFrom(0, kVertex, pt::kNumber);
    r.Link(0, pt::kGender, kVertex, pt::kGender);
  }
  const CStr head = r.SourceChild(0, en::kN);
  SetToSense(r, 1, head.IsEmpty() ? r.SourceChild(0, en::kA) : head);
  const char* counting = r.SourceChildIs(1, en::kP, "of") ? Counting(r) : nullptr;
  if (counting != nullptr) {
    r.Set(1, pt::kCounted, counting);
    r.Link(0, pt::kGender, 1, pt::kGender);
    r.Link(0, pt::kNumber, 1, pt::kNumber);
  }
}

}  // namespace enpttransfer

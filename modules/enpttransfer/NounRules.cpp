// Transfer rules of the noun-phrase productions (14-31).

#include "modules/enpttransfer/RuleContext.h"
#include "modules/enpttransfer/Rules.h"
#include "modules/enpttransfer/Senses.h"
#include "modules/enpttransfer/Templates.h"

namespace enpttransfer {

using namespace templates;

#define NV_RULE CRule r(source, target, sourceVertex, targetVertex, attrs, spaceBefore, map)

namespace {

// The vertex takes child k's gender and number when it has none of its own.
void LinkGenderNumberUp(CRule& r, int k) {
  if (!r.Has("gender")) r.Link(kVertex, "gender", k, "gender");
  if (!r.Has("number")) r.Link(kVertex, "number", k, "number");
}

// Source child k is a numeral written in digits ("21" of "21st").
bool IsDigitNumeral(CRule& r, int k, CStr& key) {
  if (!r.SourceChildIs(k, "A_nc", "y")) return false;
  key = r.SourceKey(k);
  return key.IsDigits() != 0;
}

// What a quantifier standing before an "of" phrase (source child 0) does with
// it: agrees with what it counts ("muitos dos arquivos", "yes"), and for "all"
// and "both" also takes it without "de" ("todos os arquivos", "whole"); null
// for any other head ("um dos arquivos", "qualquer dos objetos").
const char* Counting(CRule& r) {
  if (!r.SourceChildIs(0, "case", "a")) return nullptr;
  const CStr key = r.SourceChild(0, "a");
  if (OneOf(key, {"all", "both"})) return "whole";
  return OneOf(key, {"many", "some", "several", "few"}) ? "yes" : nullptr;
}

}  // namespace

// NP -> n: a noun that must have an article gets "o", agreeing with it; a label
// (a common noun written with a capital inside the sentence) gets none
// ("Escolha Ferramentas"). A parent may have chosen the noun's sense.
NV_TRANSFER_RULE(NP_n) {
  NV_RULE;
  const CStr type = r.SourceChild(0, "type");
  if (r.Is("force", "article") && !OneOf(type, {"05", "04", "12"}) &&
      !(type.IsEmpty() && r.SourceCapitalisedInside(0))) {
    CTemplateCopy copy(kNP_o_n);
    if (r.Has("sense")) copy.SetWord(1, r.Get("sense"));
    r.Expand(copy.Nodes());
    r.SetFrom(kVertex, 1, "gender");
    r.SetFrom(kVertex, 1, "number");
    r.SetFrom(0, kVertex, "number");
    r.SetFrom(0, kVertex, "gender");
    r.SetFrom(1, kVertex, "number");
    r.SetFrom(1, kVertex, "gender");
    // A product the dictionary knows takes the article ("Instale o Excel");
    // a key, a button or a name it does not know takes none.
    if (r.ChildIs(1, "A_a", "n") || (type == "03" && !r.ChildHas(1, "A_g"))) r.Set(0, "omit", "yes");
    return 1;
  }
  CTemplateCopy copy(kNP_n);
  if (r.Has("sense")) copy.SetWord(0, r.Get("sense"));
  r.Expand(copy.Nodes());
  r.SetFrom(kVertex, 0, "gender");
  r.SetFrom(kVertex, 0, "number");
  r.SetFrom(0, kVertex, "number");
  r.SetFrom(0, kVertex, "gender");
  return 1;
}

// NP -> a: an ordinal in digits becomes the numeral "21o" ("21" in a date); "all"
// that a verb takes as its whole object is "tudo".
NV_TRANSFER_RULE(NP_a) {
  NV_RULE;
  if (r.Is("alone", "yes") && r.SourceKey(0) == "all" && r.SourceChildIs(0, "WordType", "Word")) {
    r.Expand(kNP_tudo);
    return 1;
  }
  CTemplateCopy copy(kNP_a);
  CStr key;
  if (IsDigitNumeral(r, 0, key)) copy.SetWord(0, key, r.Is("date", "yes") ? "" : "o");
  r.Expand(copy.Nodes());
  r.Link(0, "gender", kVertex, "gender");
  r.Link(0, "number", kVertex, "number");
  return 1;
}

// NP -> at NP
NV_TRANSFER_RULE(NP_at_NP) {
  NV_RULE;
  r.Expand(kNP_at_NP);
  r.Link(kVertex, "gender", 1, "gender");
  // A quantifier before "of" agrees with it: "todos os arquivos".
  if (!r.Has("number")) r.Link(kVertex, "number", 1, "number");
  r.Link(0, "gender", 1, "gender");
  r.Link(0, "number", 1, "number");
  r.CopyFrom(1, kVertex);
  return 1;
}

// NP -> a NP: the adjective follows the noun unless it is placed before it or is an
// ordinal.
NV_TRANSFER_RULE(NP_a_NP) {
  NV_RULE;
  int n;
  bool numeral = false;
  if (r.SourceChildIs(0, "WordType", "WordLinked")) {
    r.Expand(kNP_NP_de_a);
    n = 3;
    r.Set(2, "Linked", "no");
  } else {
    CTemplateCopy copy(kNP_NP_a);
    CStr key;
    if (IsDigitNumeral(r, 0, key)) numeral = copy.SetWord(1, key, "o");
    r.Expand(copy.Nodes());
    n = 2;
  }
  r.CopyFrom(0, kVertex);
  r.Link(n - 1, "gender", 0, "gender");
  r.Link(n - 1, "number", 0, "number");
  LinkGenderNumberUp(r, 0);
  if (r.SourceChildIs(1, "case", "pn") && r.SourceChildIs(1, "pn", "one")) r.Set(0, "omit", "yes");
  // "all windows" is "todas as janelas": "todo" takes the article.
  if (r.SourceIs("a", "all") && OneOf(r.SourceChild(1, "case"), {"n", "a NP", "n NP"})) r.Set(0, "force", "article");
  if (numeral || r.ChildIs(n - 1, "A_p", "a")) r.Move(n - 1, 0);
  return 1;
}

// NP -> av a NP
NV_TRANSFER_RULE(NP_av_a_NP) {
  NV_RULE;
  r.Expand(kNP_NP_av_a);
  r.Link(2, "gender", 0, "gender");
  r.Link(2, "number", 0, "number");
  LinkGenderNumberUp(r, 0);
  r.CopyFrom(0, kVertex);
  if (r.SourceChildIs(2, "case", "pn") && r.SourceChildIs(2, "pn", "one")) r.Set(0, "omit", "yes");
  if (r.ChildIs(2, "A_p", "a")) {
    r.Move(1, 0);
    r.Move(2, 1);
  }
  return 1;
}

// NP -> v NP: a participle after its noun; a label names the thing it stands
// after in the infinitive, as it is written on the screen ("o botão Salvar").
NV_TRANSFER_RULE(NP_v_NP) {
  NV_RULE;
  r.Expand(kNP_NP_v);
  const bool label = r.SourceChildIs(0, "time", "infinitive") && r.SourceCapitalisedInside(0);
  if (!label) {
    r.Link(1, "gender", 0, "gender");
    r.Link(1, "number", 0, "number");
    // A participle agrees as a verb does, with its agent ("objetos selecionados").
    r.LinkAgentFromPerson(1, 0);
  }
  LinkGenderNumberUp(r, 0);
  r.CopyFrom(0, kVertex);
  r.Set(1, "time", label ? "infinitivo" : "participio");
  return 1;
}

// NP -> a /of NP
NV_TRANSFER_RULE(NP_a_of_NP) {
  NV_RULE;
  r.Expand(kNP_a_de_NP);
  if (!r.Has("gender")) r.Link(0, "gender", 2, "gender");
  if (!r.Has("number")) r.Link(0, "number", 2, "number");
  LinkGenderNumberUp(r, 2);
  r.CopyFrom(2, kVertex);
  if (r.Has("gender")) r.SetFrom(0, kVertex, "gender");
  if (r.Has("number")) r.SetFrom(0, kVertex, "number");
  return 1;
}

// NP -> n NP: dates, numbers before nouns, and compounds of two nouns. A name in
// capitals, or a label (a noun the English actions marked "label"), follows the
// noun as it stands ("a matriz RAID", "a janela Configurações").
NV_TRANSFER_RULE(NP_n_NP) {
  NV_RULE;
  const CStr type = r.SourceChild(0, "type");
  if (type == "04" && r.SourceChildIs(1, "A_nc", "y")) {
    r.Expand(kNP_NP_de_n);
    r.Remove(0, "force");
    r.Set(0, "date", "yes");
    return 1;
  }
  if (type == "09" || r.SourceChildIs(0, "label", "yes")) {
    r.Expand(kNP_NP_n);
    r.CopyFrom(0, kVertex);
    if (!r.ChildHas(1, "A_n")) r.SetFromSource(1, 0, "number");  // "Settings": "Configurações"
    LinkGenderNumberUp(r, 0);
    return 1;
  }
  if (OneOf(type, {"06", "11", "12"}) || r.SourceChildIs(1, "a", "called")) {
    r.Expand(kNP_n_NP);
    r.CopyFrom(1, kVertex);
    if (!r.Has("gender")) r.Link(kVertex, "gender", 1, "gender");
    if (!r.Has("number")) r.Link(kVertex, "number", 1, "number");
    r.Remove(1, "force");
    if (type != "06") {
      const CStr key = r.SourceKey(0);
      r.Set(1, "number", key == "1" || key == "one" ? "singular" : "plural");
    }
    return 1;
  }
  // A plural before the head names a kind, without article ("a lista de arquivos").
  if (r.SourceChildIs(0, "number", "plural")) {
    r.Expand(kNP_NP_de_n);
    r.CopyFrom(0, kVertex);
    r.Set(2, "number", "plural");
    LinkGenderNumberUp(r, 0);
    return 1;
  }
  r.Expand(kNP_NP_de_o_n);
  r.CopyFrom(0, kVertex);
  if (r.SourceChildHas(0, "gender") && !r.ChildHas(3, "A_g")) r.SetFromSource(3, 0, "gender");
  if (r.SourceChildHas(0, "number") && !r.ChildHas(3, "A_n")) r.SetFromSource(3, 0, "number");
  r.CopyFrom(2, 3);
  LinkGenderNumberUp(r, 0);
  return 1;
}

// NP -> pn NP: "that" before a noun is "aquele".
NV_TRANSFER_RULE(NP_pn_NP) {
  NV_RULE;
  r.Expand(r.SourceIs("pn", "that") ? kNP_aquele_NP : kNP_pn_NP);
  if (!r.Has("gender")) r.Link(0, "gender", 1, "gender");
  if (!r.Has("number")) r.Link(0, "number", 1, "number");
  LinkGenderNumberUp(r, 1);
  r.SetFromSource(kVertex, kVertex, "person");
  r.SetFromSource(kVertex, kVertex, "number");
  r.SetFromSource(kVertex, kVertex, "gender");
  r.CopyFrom(1, kVertex);
  if (r.Has("gender")) r.SetFrom(0, kVertex, "gender");
  if (r.Has("number")) r.SetFrom(0, kVertex, "number");
  if (r.Has("owner")) r.SetFrom(0, kVertex, "owner");
  return 1;
}

// NP -> pn: "this" standing alone is "isto"; a parent may force the pronoun.
NV_TRANSFER_RULE(NP_pn) {
  NV_RULE;
  if (r.SourceIs("this", "yes")) {
    r.Expand(kNP_isto);
  } else {
    CTemplateCopy copy(kNP_pn);
    const CStr pn = r.Get("pn");
    if (!pn.IsEmpty() && pn != r.Source("pn")) copy.SetWord(0, pn);
    r.Expand(copy.Nodes());
  }
  r.MergeFromSource(kVertex, kVertex);
  r.MergeFromSource(0, 0);
  r.Link(0, "omit", kVertex, "omit");
  return 1;
}

// NP -> NP /of NP
NV_TRANSFER_RULE(NP_NP_of_NP) {
  NV_RULE;
  const char* counting = Counting(r);
  r.Expand(counting != nullptr && counting[0] == 'w' ? kNP_NP_empty_NP : kNP_NP_de_NP);
  LinkGenderNumberUp(r, 0);
  r.CopyFrom(0, kVertex);
  r.CopyFromSource(2, 2);
  if (counting != nullptr) {
    r.Link(0, "gender", 2, "gender");
    r.Link(0, "number", 2, "number");
  }
  return 1;
}

// NP -> NP c NP: each side keeps its own number ("um carro e duas casas").
NV_TRANSFER_RULE(NP_NP_c_NP) {
  NV_RULE;
  r.Expand(kNP_NP_c_NP);
  r.CopyFromSource(0, 0);
  r.CopyFromSource(2, 2);
  LinkGenderNumberUp(r, 0);
  r.Link(0, "force", kVertex, "force");
  return 1;
}

// NP -> NP VP: a participle clause after its noun.
NV_TRANSFER_RULE(NP_NP_VP) {
  NV_RULE;
  r.Expand(kNP_NP_VP);
  r.Link(kVertex, "person", 0, "person");
  r.Link(kVertex, "gender", 0, "gender");
  r.LinkAgentFromPerson(1, 0);
  r.CopyFromSource(0, 0);
  r.CopyFromSource(1, 1);
  r.Set(1, "time", "participio");
  r.Remove(1, "v");
  return 1;
}

// NP -> pn S
NV_TRANSFER_RULE(NP_pn_S) {
  NV_RULE;
  r.Expand(kNP_pn_S);
  r.Link(kVertex, "person", 0, "person");
  r.Link(kVertex, "gender", 0, "gender");
  r.CopyFromSource(0, 0);
  r.CopyFromSource(1, 1);
  return 1;
}

// NP -> NP pn VP: the relative pronoun is "que".
NV_TRANSFER_RULE(NP_NP_pn_VP) {
  NV_RULE;
  r.Expand(kNP_NP_que_VP);
  r.Link(kVertex, "person", 0, "person");
  r.Link(kVertex, "gender", 0, "gender");
  r.LinkAgentFromPerson(2, 0);
  r.CopyFromSource(0, 0);
  r.CopyFromSource(2, 2);
  return 1;
}

// NP -> NP pn S: "whose" is "cujo", "that" is "que", other relatives are dropped.
NV_TRANSFER_RULE(NP_NP_pn_S) {
  NV_RULE;
  const CStr pn = r.Source("pn");
  r.Expand(pn == "whose" ? kNP_NP_cujo_S : pn == "that" ? kNP_NP_que_S : kNP_NP_empty_S);
  r.Link(kVertex, "person", 0, "person");
  r.Link(kVertex, "gender", 0, "gender");
  r.Link(1, "person", 2, "agent");
  r.Link(1, "gender", 2, "agent_gender");
  r.CopyFromSource(0, 0);
  r.CopyFromSource(2, 2);
  return 1;
}

// NP -> av a
NV_TRANSFER_RULE(NP_av_a) {
  NV_RULE;
  r.Expand(kNP_av_a);
  r.Link(0, "person", kVertex, "person");
  r.Link(0, "gender", kVertex, "gender");
  r.CopyFromSource(0, 0);
  return 1;
}

// NP -> NP PP
NV_TRANSFER_RULE(NP_NP_PP) {
  NV_RULE;
  r.Expand(kNP_NP_PP);
  r.Link(kVertex, "person", 0, "person");
  r.Link(kVertex, "gender", 0, "gender");
  r.CopyFromSource(0, 0);
  r.CopyFromSource(1, 1);
  // An adjective after "be" agrees with the subject ("estão prontas para usar").
  if (r.SourceChildIs(0, "case", "a")) {
    r.SetFrom(0, kVertex, "number");
    r.Link(0, "gender", kVertex, "gender");
  }
  const CStr head = r.SourceChild(0, "n");
  SetToSense(r, 1, head.IsEmpty() ? r.SourceChild(0, "a") : head);
  const char* counting = r.SourceChildIs(1, "p", "of") ? Counting(r) : nullptr;
  if (counting != nullptr) {
    r.Set(1, "counted", counting);
    r.Link(0, "gender", 1, "gender");
    r.Link(0, "number", 1, "number");
  }
  return 1;
}

}  // namespace enpttransfer

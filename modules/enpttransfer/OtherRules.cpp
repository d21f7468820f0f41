// Transfer rules of the prepositional, adverb, date and clock-time phrases and the
// time adverbial (productions 60-75).

#include "modules/enpttransfer/ClockTime.h"
#include "modules/enpttransfer/RuleContext.h"
#include "modules/enpttransfer/Rules.h"
#include "modules/enpttransfer/Senses.h"
#include "modules/enpttransfer/Templates.h"

namespace enpttransfer {

using namespace templates;

namespace {

// Digits, ":" and "." alone: what CTime reads to the end ("3", "10:15", "7:30:15.5").
bool IsClockNumber(const CStr& word) {
  if (word.IsEmpty()) return false;
  for (int i = 0; i < word.Length(); ++i) {
    const char ch = word[i];
    if ((ch < '0' || ch > '9') && ch != ':' && ch != '.') return false;
  }
  return true;
}

// A token read as a clock time on its own: hours and minutes ("10:15").
bool IsClockTime(const CStr& word) {
  const int colon = word.Find(':');
  return colon > 0 && colon + 1 < word.Length() && IsClockNumber(word);
}

}  // namespace

namespace {

// Things one is "by" when one is near them.
constexpr std::initializer_list<const char*> kPlacesBeside = {"river", "sea", "lake", "road", "shore",
                                                               "window", "door", "fire", "wall", "bed"};

}  // namespace

// PP -> p NP: the Portuguese preposition and article follow the English
// preposition and the kind of noun.
NV_TRANSFER_RULE(PP_p_NP) {
  const CStr p = r.Source(en::kP);
  const CStr type = r.SourceChild(1, en::kType);
  const bool pronoun = r.SourceChildIs(1, Production::NP_pn);
  const bool noun = r.SourceChildIs(1, Production::NP_n);
  const CStr governed = r.Get(pt::kGoverned);
  if (!governed.IsEmpty()) {
    // The preposition the verb before governs ("depende de").
    r.Expand(governed == "de"    ? kPP_de_NP
             : governed == "em"  ? kPP_em_NP
             : governed == "com" ? kPP_com_NP
                                 : kPP_por_NP);
    r.CopyFromSource(1, 1);
  } else if (p == "on" && type == "05") {
    r.Expand(kPP_p_o_NP);
    r.CopyFromSource(2, 1);
    r.Link(1, pt::kGender, 2, pt::kGender);
    r.Link(1, pt::kNumber, 2, pt::kNumber);
  } else if (p == "for" && (OneOf(type, {"10", "06"}) ||
                            (OneOf(type, {"12", "04"}) && r.SourceChildIs(1, en::kFirst, "at")))) {
    r.Expand(kPP_por_NP);
    r.CopyFromSource(1, 1);
  } else if (p == "for" && OneOf(type, {"12", "04"})) {
    r.Expand(kPP_haver_NP);
    r.Set(0, pt::kTime, "ipresente");
    r.Set(0, pt::kAgent, "3PS");
    r.CopyFromSource(1, 1);
  } else if (p == "to" && (type == "02" || pronoun)) {
    r.Expand(kPP_a_NP);
    r.CopyFromSource(1, 1);
    r.Set(1, pt::kForce, "article");
  } else if (p == "to" && r.Is(pt::kTo, "a")) {
    r.Expand(kPP_a_NP);
    r.CopyFromSource(1, 1);
  } else if (p == "by" && OneOf(r.SourceChild(1, en::kN), kPlacesBeside)) {
    // Beside a river or a road "by" is nearness, not the agent or the way.
    CTemplateCopy copy(kPP_p_NP);
    copy.SetWord(0, CStr("perto de"));
    r.Expand(copy.Nodes());
    r.CopyFromSource(1, 1);
  } else if (p == "at" && noun &&
             (type == "06" || (type == "08" && IsClockTime(r.SourceChild(1, en::kN))))) {
    r.Expand(kPP_a_NP);
    r.CopyFromSource(1, 1);
    r.Set(1, pt::kForce, "article");
    r.Set(1, pt::kGender, "feminine");
    r.Set(1, pt::kNumber, "plural");
  } else {
    const CStr counted = r.Get(pt::kCounted);
    // What a quantifier counts agrees with it ("todos os arquivos").
    r.Expand(counted == "whole" ? kPP_empty_NP : kPP_p_NP);
    r.CopyFromSource(1, 1);
    SetSense(r, 1, 1, p);
    if (!counted.IsEmpty()) {
      r.Link(kVertex, pt::kGender, 1, pt::kGender);
      if (counted != "one") r.Link(kVertex, pt::kNumber, 1, pt::kNumber);  // "uma das bordas"
    }
    // A country, place or product takes its article after any preposition
    // ("no Brasil", "no Windows"); one that has none says so in the
    // dictionary (Portugal, the Enter key).
    if ((type == "02" || type == "03") && r.SourceChildIn(1, {Production::NP_n, Production::NP_n_NP}))
      r.Set(1, pt::kForce, "article");
  }
}

// PP -> p S: a gerund after a preposition is the Portuguese gerund after "by"
// ("pressionando"), "ao" and the infinitive after "on" ("ao abrir"), and the
// infinitive after the others ("sem salvar", "antes de fechar", "para
// assinar").
NV_TRANSFER_RULE(PP_p_S) {
  if (r.SourceChildIs(1, en::kTime, "gerund")) {
    const CStr p = r.Source(en::kP);
    r.Expand(p == "by" ? kPP_empty_S : p == "on" ? kPP_a_o_S : kPP_p_S);
    const int clause = p == "on" ? 2 : 1;
    r.CopyFromSource(clause, 1);
    r.Set(clause, pt::kTime, p == "by" ? "gerundio" : "infinitivo");
    return;
  }
  r.Expand(kPP_p_S);
  r.CopyFromSource(1, 1);
  if ((r.ChildIs(1, pt::kTime, "present") && r.Is(pt::kTime, "future_will")) || r.ChildIs(1, pt::kTime, "infinitive"))
    r.Set(1, pt::kTime, "infinitivo");
}

// PP -> /at HR: "a" and the feminine plural article ("as horas").
NV_TRANSFER_RULE(PP_at_HR) {
  r.Expand(kPP_a_o_HR);
  r.Set(1, pt::kNumber, "plural");
  r.Set(1, pt::kGender, "feminine");
}

// PP -> p NP p NP: "from ... to ..." is "de ... a ...".
NV_TRANSFER_RULE(PP_p_NP_p_NP) {
  r.Expand(kPP_de_NP_a_NP);
  r.CopyFromSource(1, 1);
  r.CopyFromSource(3, 3);
}

namespace {

// AV -> av and AV -> av AV: a parent may force the Portuguese adverb ("já").
template <int N>
void ExpandAdverb(CRule& r, const STemplateNode (&nodes)[N]) {
  CTemplateCopy copy(nodes);
  const CStr forced = r.Get(pt::kAv);
  if (!forced.IsEmpty() && forced != r.Source(en::kAv)) copy.SetWord(0, forced);
  r.Expand(copy.Nodes());
  r.CopyFromSourceVertex(0);
  r.Remove(0, pt::kAv);
  if (r.Is(pt::kOmit, "yes")) r.Set(0, pt::kOmit, "yes");
}

// HR -> n av [n]: the clock time, rewritten in 24-hour style, takes the place of
// the number; the am/pm word becomes the empty word. A token that is not wholly
// a clock time ("#3", "3x") is no time to rewrite: it stays as written and the
// am/pm word keeps its translation, so no text of the page is lost.
template <int N, int M>
void ExpandClockTime(CRule& r, const STemplateNode (&nodes)[N], const STemplateNode (&asWritten)[M]) {
  const CStr number = r.SourceWord(0);
  CTime time;
  time.Parse(number + " " + r.SourceWord(1));
  time.SetStyle("24");
  const CStr text = time.Format();
  CTemplateCopy copy(nodes);
  if (!IsClockNumber(number) || text.IsEmpty() || !copy.SetWord(0, text)) {
    r.Expand(asWritten);
    return;
  }
  r.Expand(copy.Nodes());
}

}  // namespace

// AV -> av
NV_TRANSFER_RULE(AV_av) {
  ExpandAdverb(r, kAV_av);
}

// AV -> pn a
NV_TRANSFER_RULE(AV_pn_a) {
  r.Expand(kAV_pn_a);
  r.CopyFromSourceVertex(1);
}

// AV -> pn av
NV_TRANSFER_RULE(AV_pn_av) {
  r.Expand(kAV_pn_av);
  r.CopyFromSourceVertex(1);
}

// AV -> av AV
NV_TRANSFER_RULE(AV_av_AV) {
  ExpandAdverb(r, kAV_av_AV);
  if (r.Is(pt::kOmitNot, "yes")) r.Set(0, pt::kOmit, "yes");
}

// AV -> AV HR
NV_TRANSFER_RULE(AV_AV_HR) {
  r.Expand(kAV_AV_HR);
  r.CopyFrom(0, kVertex);
  r.CopyFromSource(1, 1);
}

// DT -> HR DT
NV_TRANSFER_RULE(DT_HR_DT) {
  r.Expand(kDT_HR_DT);
}

// DT -> DT HR
NV_TRANSFER_RULE(DT_DT_HR) {
  r.Expand(kDT_DT_HR);
}

// HR -> n av: "3:05 pm" is "15:05".
NV_TRANSFER_RULE(HR_n_av) {
  ExpandClockTime(r, kHR_time_empty, kHR_n_av);
}

// HR -> n av n: the time-zone word keeps its translation.
NV_TRANSFER_RULE(HR_n_av_n) {
  ExpandClockTime(r, kHR_time_empty_n, kHR_n_av_n);
}

// HR -> n /o'clock: "5 horas".
NV_TRANSFER_RULE(HR_n_oclock) {
  r.Expand(kHR_n_horas);
}

// DT -> n n: the day number, "de", the month.
NV_TRANSFER_RULE(DT_n_n) {
  r.Expand(kDT_n_de_n);
}

// T -> NP
NV_TRANSFER_RULE(T_NP) {
  r.Expand(kT_T);
  r.SetFromSource(0, pt::kPerson, 0, en::kPerson);
  r.SetFromSource(0, pt::kNumber, 0, en::kNumber);
  r.SetFromSource(0, pt::kGender, 0, en::kGender);
}

}  // namespace enpttransfer

// Transfer rules of the prepositional, adverb, date and clock-time phrases and the
// time adverbial (productions 60-75).

#include "modules/enpttransfer/ClockTime.h"
#include "modules/enpttransfer/RuleContext.h"
#include "modules/enpttransfer/Rules.h"
#include "modules/enpttransfer/Senses.h"
#include "modules/enpttransfer/Templates.h"

namespace enpttransfer {

using namespace templates;

#define NV_RULE CRule r(source, target, sourceVertex, targetVertex, attrs, spaceBefore, map)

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

// PP -> p NP: the Portuguese preposition and article follow the English
// preposition and the kind of noun.
NV_TRANSFER_RULE(PP_p_NP) {
  NV_RULE;
  const CStr p = r.Source("p");
  const CStr type = r.SourceChild(1, "type");
  const CStr nounCase = r.SourceChild(1, "case");
  if (p == "on" && type == "05") {
    r.Expand(kPP_p_o_NP);
    r.CopyFromSource(2, 1);
    r.Link(1, "gender", 2, "gender");
    r.Link(1, "number", 2, "number");
  } else if (p == "for" && (OneOf(type, {"10", "06"}) ||
                            (OneOf(type, {"12", "04"}) && r.SourceChildIs(1, "first", "at")))) {
    r.Expand(kPP_por_NP);
    r.CopyFromSource(1, 1);
  } else if (p == "for" && OneOf(type, {"12", "04"})) {
    r.Expand(kPP_haver_NP);
    r.Set(0, "time", "ipresente");
    r.Set(0, "agent", "3PS");
    r.CopyFromSource(1, 1);
  } else if (p == "to" && (type == "02" || nounCase == "pn")) {
    r.Expand(kPP_a_NP);
    r.CopyFromSource(1, 1);
    r.Set(1, "force", "article");
  } else if (p == "to" && r.Is("to", "a")) {
    r.Expand(kPP_a_NP);
    r.CopyFromSource(1, 1);
  } else if (p == "at" && nounCase == "n" &&
             (type == "06" || (type == "08" && IsClockTime(r.SourceChild(1, "n"))))) {
    r.Expand(kPP_a_NP);
    r.CopyFromSource(1, 1);
    r.Set(1, "force", "article");
    r.Set(1, "gender", "feminine");
    r.Set(1, "number", "plural");
  } else {
    const CStr counted = r.Get("counted");
    // What a quantifier counts agrees with it ("todos os arquivos").
    r.Expand(counted == "whole" ? kPP_empty_NP : kPP_p_NP);
    r.CopyFromSource(1, 1);
    SetSense(r, 1, 1, p);
    if (!counted.IsEmpty()) {
      r.Link(kVertex, "gender", 1, "gender");
      r.Link(kVertex, "number", 1, "number");
    }
    // A country, place or product takes its article after any preposition
    // ("no Brasil", "no Windows"); one that has none says so in the
    // dictionary (Portugal, the Enter key).
    if ((type == "02" || type == "03") && nounCase == "n") r.Set(1, "force", "article");
  }
  return 1;
}

// PP -> p S
NV_TRANSFER_RULE(PP_p_S) {
  NV_RULE;
  r.Expand(kPP_p_S);
  r.CopyFromSource(1, 1);
  if ((r.ChildIs(1, "time", "present") && r.Is("time", "future_will")) || r.ChildIs(1, "time", "infinitive"))
    r.Set(1, "time", "infinitivo");
  return 1;
}

// PP -> /at HR: "a" and the feminine plural article ("as horas").
NV_TRANSFER_RULE(PP_at_HR) {
  NV_RULE;
  r.Expand(kPP_a_o_HR);
  r.Set(1, "number", "plural");
  r.Set(1, "gender", "feminine");
  return 1;
}

// PP -> p NP p NP: "from ... to ..." is "de ... a ...".
NV_TRANSFER_RULE(PP_p_NP_p_NP) {
  NV_RULE;
  r.Expand(kPP_de_NP_a_NP);
  r.CopyFromSource(1, 1);
  r.CopyFromSource(3, 3);
  return 1;
}

namespace {

// AV -> av and AV -> av AV: a parent may force the Portuguese adverb ("já").
template <int N>
void ExpandAdverb(CRule& r, const STemplateNode (&nodes)[N]) {
  CTemplateCopy copy(nodes);
  const CStr forced = r.Get("av");
  if (!forced.IsEmpty() && forced != r.Source("av")) copy.SetWord(0, forced);
  r.Expand(copy.Nodes());
  r.CopyFromSourceVertex(0);
  r.Remove(0, "av");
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
  NV_RULE;
  ExpandAdverb(r, kAV_av);
  return 1;
}

// AV -> pn a
NV_TRANSFER_RULE(AV_pn_a) {
  NV_RULE;
  r.Expand(kAV_pn_a);
  r.CopyFromSourceVertex(1);
  return 1;
}

// AV -> pn av
NV_TRANSFER_RULE(AV_pn_av) {
  NV_RULE;
  r.Expand(kAV_pn_av);
  r.CopyFromSourceVertex(1);
  return 1;
}

// AV -> av AV
NV_TRANSFER_RULE(AV_av_AV) {
  NV_RULE;
  ExpandAdverb(r, kAV_av_AV);
  if (r.Is("omit_not", "yes")) r.Set(0, "omit", "yes");
  return 1;
}

// AV -> AV HR
NV_TRANSFER_RULE(AV_AV_HR) {
  NV_RULE;
  r.Expand(kAV_AV_HR);
  r.CopyFrom(0, kVertex);
  r.CopyFromSource(1, 1);
  return 1;
}

// DT -> HR DT
NV_TRANSFER_RULE(DT_HR_DT) {
  NV_RULE;
  r.Expand(kDT_HR_DT);
  return 1;
}

// DT -> DT HR
NV_TRANSFER_RULE(DT_DT_HR) {
  NV_RULE;
  r.Expand(kDT_DT_HR);
  return 1;
}

// HR -> n av: "3:05 pm" is "15:05".
NV_TRANSFER_RULE(HR_n_av) {
  NV_RULE;
  ExpandClockTime(r, kHR_time_empty, kHR_n_av);
  return 1;
}

// HR -> n av n: the time-zone word keeps its translation.
NV_TRANSFER_RULE(HR_n_av_n) {
  NV_RULE;
  ExpandClockTime(r, kHR_time_empty_n, kHR_n_av_n);
  return 1;
}

// HR -> n /o'clock: "5 horas".
NV_TRANSFER_RULE(HR_n_oclock) {
  NV_RULE;
  r.Expand(kHR_n_horas);
  return 1;
}

// DT -> n n: the day number, "de", the month.
NV_TRANSFER_RULE(DT_n_n) {
  NV_RULE;
  r.Expand(kDT_n_de_n);
  return 1;
}

// T -> NP
NV_TRANSFER_RULE(T_NP) {
  NV_RULE;
  r.Expand(kT_T);
  r.SetFromSource(0, 0, "person");
  r.SetFromSource(0, 0, "number");
  r.SetFromSource(0, 0, "gender");
  return 1;
}

}  // namespace enpttransfer

// Rule actions of the verb-phrase productions (VP). The auxiliary chains are
// composed into one tense name in "time"; the transfer rules choose the
// Portuguese verb forms by these exact names, "permition" and the "_continous"
// pair included.

#include "modules/enparse/ActionDefs.h"

namespace enparse {

namespace {

constexpr int kReject = 0;
constexpr int kAccept = 1;

bool IsPresent(const CStr& time) { return time == "infinitive" || time == "present"; }
bool IsPast(const CStr& time) { return time == "past_tense" || time == "past_participle"; }

// Verb phrases an auxiliary may stand before, by production.
bool VerbCase(CChildren& c, int k, std::initializer_list<const char*> cases) {
  return c.In(k, "case", cases);
}

// "have" + "be" as a past participle + a gerund, "be" + "going to", "will" + "be" or
// "have": the second auxiliary is child `second`, the verb phrase child `verb`.
// Productions 41 and 48 differ only in the spelling of the perfect continuous.
int ChainOfTwo(CProperties& f, CChildren& c, int second, int verb, const char* presentPerfect,
               const char* pastPerfect) {
  CStr key = c.Key(0);
  CStr time = c.Get(0, "time");
  CStr secondKey = c.Key(second);
  CStr secondTime = c.Get(second, "time");
  if (key == "have") {
    if (secondKey != "be" || secondTime != "past_participle" || !c.Is(verb, "time", "gerund")) return kReject;
    if (IsPresent(time)) {
      Put(f, "time", presentPerfect);
      return kAccept;
    }
    if (IsPast(time)) {
      Put(f, "time", pastPerfect);
      return kAccept;
    }
    return kReject;
  }
  if (key == "be") {
    if (secondKey != "going to") return kReject;
    Put(f, "time", "future_goingto");
    return kAccept;
  }
  if (key == "will") {
    if (secondKey == "be" && secondTime == "infinitive") {
      Put(f, "time", c.Is(verb, "time", "gerund") ? "future_continuous" : "future_will");
      return kAccept;
    }
    if (secondKey == "have" && secondTime == "infinitive") {
      Put(f, "time", "future_perfect");
      return kAccept;
    }
  }
  return kReject;
}

// Productions 42-44: an auxiliary before "not" at the end of the clause.
int NegatedAuxiliary(CProperties& f, CChildren& c, bool pastSimple) {
  CStr key = c.Key(0);
  CStr time = c.Get(0, "time");
  if (key == "have")
    Put(f, "time", IsPast(time) ? "past_perfect" : "present_perfect");
  else if (key == "be" || key == "do")
    Put(f, "time", pastSimple && time == "past_tense" ? "past_simple" : "present_simple");
  else if (key == "will" || key == "shall")
    Put(f, "time", "future_will");
  else if (key == "can")
    Put(f, "time", "permition");
  else
    return kReject;
  return kAccept;
}

// The subject of production 52 is the noun phrase after the verb.
void AgentOfNounPhrase(CProperties& f, CChildren& c, int k) {
  Put(f, "agent_gender", c.Get(k, "gender"));
  CStr number = c.Get(k, "number");
  if (number == "singular")
    Put(f, "agent", "3PS");
  else if (number == "plural")
    Put(f, "agent", "3PP");
  else
    Put(f, "agent", c.Get(k, "person"));
}

}  // namespace

// VP -> v
ENPARSE_DEFINE_ACTION(VP_v) {
  CChildren c(parser, children);
  CStr key = c.Key(0);
  // "Do" opening a question is the auxiliary, never the verb.
  if (key == "do" && c.Is(0, "seq", "first") && c.LastWord() == "?") return kReject;
  if (key == "be") Put(c[0], "v_be", "yes");
  CProperties& f = *features;
  f = c[0];
  Put(f, "case", "v");
  Put(f, "v", key);
  return kAccept;
}

// VP -> AV VP
ENPARSE_DEFINE_ACTION(VP_AV_VP) {
  CChildren c(parser, children);
  CProperties& f = *features;
  f = c[1];
  Put(f, "av", c.Get(0, "av"));
  Put(f, "case", "AV VP");
  return kAccept;
}

// VP -> VP pn: an object pronoun after a single verb.
ENPARSE_DEFINE_ACTION(VP_VP_pn) {
  CChildren c(parser, children);
  // After "need to sell" the pronoun is the infinitive's object.
  if (!c.Is(0, "case", "v") || c.Has(0, "to_verb")) return kReject;
  if (!c.In(1, "A_t", {"r", "d"}) && c.Key(1) != "it") return kReject;
  CProperties& f = *features;
  f = c[0];
  Put(f, "case", "VP pn");
  if (OneOf(c.Key(1), {"it", "them"})) Put(f, "object_pn", c.Key(1));
  return kAccept;
}

// VP -> v DT
ENPARSE_DEFINE_ACTION(VP_v_DT) {
  CChildren c(parser, children);
  Put(*features, "v", c.Key(0));
  return kAccept;
}

// VP -> x VP
ENPARSE_DEFINE_ACTION(VP_x_VP) {
  CChildren c(parser, children);
  if (!VerbCase(c, 1, {"v", "AV VP", "VP NP", "VP PP", "VP pn"})) return kReject;
  CProperties& f = *features;
  f = c[1];
  Put(f, "case", "x VP");
  f.Remove("av");

  CStr key = c.Key(0);
  CStr time = c.Get(0, "time");
  CStr verbTime = c.Get(1, "time");
  if (key == "be") {
    if (time == "present")
      Put(f, "time", "present_continuous");
    else if (time == "past_tense")
      Put(f, "time", "past_continuous");
    else
      return kReject;
    // A bare verb after "be" is the adjective of the same word ("is open"): it
    // reads as the participle, like the passive.
    if (verbTime != "gerund") Put(f, "time_case", "2");
  } else if (key == "can") {
    if (verbTime != "infinitive") return kAccept;  // the verb phrase's own time stays
    if (time == "infinitive")
      Put(f, "time", "permission");
    else if (IsPast(time))
      Put(f, "time", "permission_polite");
  } else if (key == "have") {
    if (IsPresent(time))
      Put(f, "time", "present_perfect_simple");
    else if (IsPast(time))
      Put(f, "time", "past_perfect_simple");
    else
      return kReject;
    CStr verb = c.Get(1, "v");
    if (verb == "be")
      Put(f, "time_case", "been");
    else if (verb == "go")
      Put(f, "time_case", "gone");
  } else if (key == "will" || key == "shall") {
    Put(f, "time", "future_will");
  } else if (key == "would") {
    Put(f, "time", "possible_future");
  } else {
    Put(f, "time", "infinitive");
  }
  return kAccept;
}

// VP -> x AV VP
ENPARSE_DEFINE_ACTION(VP_x_AV_VP) {
  CChildren c(parser, children);
  if (!VerbCase(c, 2, {"v", "VP NP", "VP pn"}) || c.Is(1, "av", "not")) return kReject;
  CProperties& f = *features;
  CStr key = c.Key(0);
  CStr time = c.Get(0, "time");
  if (key == "be") {
    if (IsPresent(time))
      Put(f, "time", "present_simple");
    else if (IsPast(time))
      Put(f, "time", "past_simple");
    else
      return kReject;
  } else if (key == "have") {
    if (IsPresent(time))
      Put(f, "time", "present_perfect_simple");
    else if (IsPast(time))
      Put(f, "time", "past_perfect_simple");
    else
      return kReject;
    if (c.Is(2, "v", "be")) Put(f, "time_case", "been");
  } else if (key == "will" || key == "shall") {
    Put(f, "time", "future_will");
  } else {
    return kReject;
  }
  Put(f, "case", "x AV VP");
  return kAccept;
}

// VP -> x VP AV: "have" + a past form + "already".
ENPARSE_DEFINE_ACTION(VP_x_VP_AV) {
  CChildren c(parser, children);
  if (!VerbCase(c, 1, {"v", "AV VP", "VP NP", "VP pn"}) || c.Is(2, "av", "when")) return kReject;
  if (c.Key(0) != "have" || !IsPast(c.Get(1, "time"))) return kReject;
  if (!c.Is(2, "av", "already")) return kReject;
  CStr time = c.Get(0, "time");
  CProperties& f = *features;
  if (IsPresent(time))
    Put(f, "time", "present_perfect_simple");
  else if (IsPast(time))
    Put(f, "time", "past_perfect_simple");
  else
    return kReject;
  Put(f, "case", "x VP AV");
  return kAccept;
}

// VP -> VP p VP: "to" before a second verb phrase.
ENPARSE_DEFINE_ACTION(VP_VP_p_VP) {
  CChildren c(parser, children);
  if (c.Is(0, "case", "VP PP") || c.Key(1) != "to") return kReject;
  CProperties& f = *features;
  f = c[2];
  Put(f, "time", c.Get(0, "time"));
  Put(f, "to_verb", "yes");
  return kAccept;
}

// VP -> x x VP
ENPARSE_DEFINE_ACTION(VP_x_x_VP) {
  CChildren c(parser, children);
  if (!VerbCase(c, 2, {"v", "AV VP", "VP NP", "VP pn", "VP PP"})) return kReject;
  CProperties& f = *features;
  CStr key = c.Key(0);
  CStr time = c.Get(0, "time");
  CStr secondKey = c.Key(1);
  CStr secondTime = c.Get(1, "time");
  CStr verbTime = c.Get(2, "time");
  if (key == "have") {
    if (secondKey != "be" || secondTime != "past_participle") return kReject;
    if (IsPresent(time))
      Put(f, "time", verbTime == "gerund" ? "present_perfect_continous" : "present_perfect_simple");
    else if (IsPast(time))
      Put(f, "time", verbTime == "gerund" ? "past_perfect_continous" : "past_perfect_simple");
    else
      return kReject;
  } else if (key == "be") {
    if (secondKey == "going to")
      Put(f, "time", time == "past_tense" ? "future_goingto_past" : "future_goingto");
    else if (secondKey == "be" && secondTime == "gerund")
      Put(f, "time", "present_continuous");
    else
      return kReject;
  } else if (key == "would") {
    // "would have" + participle: the conditional perfect ("teria ido").
    if (secondKey != "have" || secondTime != "infinitive" || !IsPast(verbTime)) return kReject;
    Put(f, "time", "conditional_perfect");
  } else if (key == "will") {
    if (secondKey == "be" && secondTime == "infinitive") {
      if (verbTime == "gerund")
        Put(f, "time", "future_continuous");
      else if (IsPast(verbTime))
        Put(f, "time", "future_will2");
      else
        Put(f, "time", "future_will");
    } else if (secondKey == "have" && secondTime == "infinitive") {
      Put(f, "time", "future_perfect");
    } else {
      return kReject;
    }
  } else {
    return kReject;  // "shall" included
  }
  Put(f, "case", "x x VP");
  return kAccept;
}

// VP -> x /not x VP
ENPARSE_DEFINE_ACTION(VP_x_not_x_VP) {
  CChildren c(parser, children);
  if (!VerbCase(c, 3, {"v", "AV VP"})) return kReject;
  CProperties& f = *features;
  if (ChainOfTwo(f, c, 2, 3, "present_perfect_continous", "past_perfect_continous") == kReject) return kReject;
  Put(f, "case", "x /not x VP");
  return kAccept;
}

// VP -> x /not
ENPARSE_DEFINE_ACTION(VP_x_not) {
  CChildren c(parser, children);
  if (!c.Is(1, "seq", "last")) return kReject;
  CProperties& f = *features;
  if (NegatedAuxiliary(f, c, false) == kReject) return kReject;
  Put(f, "case", "x /not");
  return kAccept;
}

// VP -> x /not NP
ENPARSE_DEFINE_ACTION(VP_x_not_NP) {
  CChildren c(parser, children);
  // After "be" the noun phrase or adjective may take a phrase after it ("not
  // available in all languages", "not part of the standard").
  if (!c.Is(2, "seq", "last") && !c.Is(2, "case", "a") && c.Key(0) != "be") return kReject;
  CProperties& f = *features;
  if (NegatedAuxiliary(f, c, true) == kReject) return kReject;
  Put(f, "case", "x /not NP");
  return kAccept;
}

// VP -> x /not NP VP
ENPARSE_DEFINE_ACTION(VP_x_not_NP_VP) {
  CChildren c(parser, children);
  if (BareStateAdjective(c, 2)) return kReject;  // the subject of an auxiliary
  CProperties& f = *features;
  if (NegatedAuxiliary(f, c, true) == kReject) return kReject;
  Put(f, "case", "x /not NP VP");
  return kAccept;
}

// VP -> x /not VP
ENPARSE_DEFINE_ACTION(VP_x_not_VP) {
  CChildren c(parser, children);
  if (!VerbCase(c, 2, {"v", "AV VP", "VP NP", "VP pn"})) return kReject;
  CProperties& f = *features;
  CStr key = c.Key(0);
  CStr time = c.Get(0, "time");
  CStr verbTime = c.Get(2, "time");
  if (key == "be") {
    if (time == "present" && verbTime == "gerund")
      Put(f, "time", "present_continuous");
    else if (time == "past_tense" && verbTime == "gerund")
      Put(f, "time", "past_continuous");
    // A participle: the state or the passive, as without "not".
    if (verbTime != "gerund" && IsPast(verbTime) && (time == "present" || time == "past_tense")) {
      Put(f, "time", time == "present" ? "present_continuous" : "past_continuous");
      Put(f, "time_case", "2");
    }
  } else if (key == "do") {
    if (IsPresent(time))
      Put(f, "time", "present_simple");
    else if (time == "past_tense")
      Put(f, "time", "past_simple");
  } else if (key == "have") {
    if (IsPresent(time))
      Put(f, "time", "present_perfect_simple");
    else if (IsPast(time))
      Put(f, "time", "past_perfect_simple");
    else
      return kReject;
  } else if (key == "will" || key == "shall") {
    Put(f, "time", "future_will");
  } else if (key == "would") {
    Put(f, "time", "possible_future");
  } else if (key == "can") {
    Put(f, "time", "ability");
  } else {
    Put(f, "time", "infinitive");
  }
  Put(f, "case", "x /not VP");
  Put(f, "v", c.Get(2, "v"));
  return kAccept;
}

// VP -> x /not VP AV: "have not ... yet".
ENPARSE_DEFINE_ACTION(VP_x_not_VP_AV) {
  CChildren c(parser, children);
  if (!VerbCase(c, 2, {"v", "AV VP", "VP NP"}) || c.Is(2, "av", "when")) return kReject;
  if (c.Key(0) != "have" || !c.Is(3, "av", "yet")) return kReject;
  CProperties& f = *features;
  Put(f, "time", "present_perfect_simple");
  Put(f, "case", "x /not VP AV");
  return kAccept;
}

// VP -> x NP VP: question order.
ENPARSE_DEFINE_ACTION(VP_x_NP_VP) {
  CChildren c(parser, children);
  if (BareStateAdjective(c, 1)) return kReject;
  if (!VerbCase(c, 2, {"v", "AV VP", "VP NP", "VP pn", "x VP"})) return kReject;
  CProperties& f = *features;
  CStr key = c.Key(0);
  CStr time = c.Get(0, "time");
  CStr verbTime = c.Get(2, "time");
  // The "be" and "do" rows put "agent" right after "time", before "A_t".
  const char* timeName = nullptr;
  bool agentFirst = false;
  bool passive = false;
  if (key == "be") {
    // As after "be" in a statement: a gerund or a participle (the passive), never
    // a bare verb ("Are the files open?" reads "open" as an adjective).
    if (verbTime != "gerund" && !IsPast(verbTime)) return kReject;
    if (time == "present")
      timeName = "present_continuous";
    else if (time == "past_tense")
      timeName = "past_continuous";
    agentFirst = timeName != nullptr;
    passive = agentFirst && IsPast(verbTime);
  } else if (key == "do") {
    if (c.LastWord() != "?") return kReject;
    if (IsPresent(time))
      timeName = "present_simple";
    else if (time == "past_tense")
      timeName = "past_simple";
    agentFirst = timeName != nullptr;
  } else if (key == "have") {
    if (IsPresent(time))
      timeName = "present_perfect_simple";
    else if (IsPast(time))
      timeName = "past_perfect_simple";
    else
      return kReject;
  } else if (key == "will" || key == "shall") {
    timeName = "future_will";
  } else if (key == "would") {
    timeName = "future_would";
  } else if (key == "can") {
    timeName = "permission";
  } else {
    timeName = "infinitive";
  }
  if (timeName != nullptr) Put(f, "time", timeName);
  if (agentFirst) Put(f, "agent", c.Get(1, "person"));
  if (passive) Put(f, "time_case", "2");
  Put(f, "A_t", c.Get(2, "A_t"));
  Put(f, "agent", c.Get(1, "person"));
  Put(f, "agent_gender", c.Get(1, "gender"));
  Put(f, "case", "x NP VP");
  return kAccept;
}

// VP -> x NP x VP
ENPARSE_DEFINE_ACTION(VP_x_NP_x_VP) {
  CChildren c(parser, children);
  if (BareStateAdjective(c, 1)) return kReject;
  if (!VerbCase(c, 3, {"v", "AV VP", "VP NP", "VP pn"})) return kReject;
  CProperties& f = *features;
  if (ChainOfTwo(f, c, 2, 3, "present_perfect_continuous", "past_perfect_continuous") == kReject) return kReject;
  Put(f, "case", "x NP x VP");
  return kAccept;
}

// VP -> x NP AV VP: "have ... ever/never".
ENPARSE_DEFINE_ACTION(VP_x_NP_AV_VP) {
  CChildren c(parser, children);
  if (!VerbCase(c, 3, {"v", "AV VP"}) || c.Key(0) != "have" || !c.In(2, "av", {"ever", "never"})) return kReject;
  CProperties& f = *features;
  Put(f, "time", "present_perfect_simple");
  Put(f, "case", "x NP AV VP");
  return kAccept;
}

// VP -> x NP VP AV
ENPARSE_DEFINE_ACTION(VP_x_NP_VP_AV) {
  CChildren c(parser, children);
  if (!VerbCase(c, 2, {"v", "AV VP", "VP NP", "VP pn"}) || c.Is(2, "av", "when") || c.Key(0) != "have")
    return kReject;
  CProperties& f = *features;
  Put(f, "time", "present_perfect_simple");
  Put(f, "case", "x NP VP AV");
  return kAccept;
}

// VP -> x NP NP: "Is it a book?"
ENPARSE_DEFINE_ACTION(VP_x_NP_NP) {
  CChildren c(parser, children);
  if (c.LastWord() != "?" || !c.Is(0, "seq", "first") || c.Key(0) != "be") return kReject;
  CProperties& f = *features;
  CStr time = c.Get(0, "time");
  if (time == "present" || time == "past_tense") {
    Put(f, "time", time == "present" ? "present_simple" : "past_simple");
    Put(f, "agent", c.Get(1, "person"));
  }
  Put(f, "case", "x NP NP");
  return kAccept;
}

// VP -> av x NP: "where is ...", "there are ...".
ENPARSE_DEFINE_ACTION(VP_av_x_NP) {
  CChildren c(parser, children);
  CProperties& f = *features;
  CStr key = c.Key(0);
  CStr verbKey = c.Key(1);
  CStr verbTime = c.Get(1, "time");
  if (key == "where") {
    if (verbKey != "be") return kReject;
    if (verbTime == "present") {
      Put(f, "time", "present_continuous");
      AgentOfNounPhrase(f, c, 2);
    }
  } else if (key == "there" || key == "here") {
    if (verbKey != "be" || verbTime != "present") return kReject;
    // "there is" presents a thing, never a bare adjective ("... lives here is old").
    if (c.Is(2, "first", "a")) return kReject;
    Put(f, "time", "av_present_simple");
    AgentOfNounPhrase(f, c, 2);
  } else {
    return kReject;
  }
  Put(f, "case", "av x NP");
  return kAccept;
}

// VP -> VP AV
ENPARSE_DEFINE_ACTION(VP_VP_AV) {
  CChildren c(parser, children);
  if (c.Is(0, "case", "VP c VP") || c.In(1, "av", {"when", "no", "how"})) return kReject;
  CProperties& f = *features;
  f = c[0];
  Put(f, "A_t", "i");
  return kAccept;
}

// VP -> VP NP: the object.
ENPARSE_DEFINE_ACTION(VP_VP_NP) {
  CChildren c(parser, children);
  if (c.Is(1, "this", "yes")) return kReject;
  if (c.Is(0, "A_t", "i") && !c.Is(1, "type", "12")) return kReject;
  if (c.Is(0, "NP_first", "pn") || c.Is(0, "NP_type", "06")) return kReject;
  CStr verbCase = c.Get(0, "case");
  if (verbCase == "VP NP" && (c.Is(0, "v_be", "yes") || c.Is(1, "case", "at NP"))) return kReject;
  // A bare noun after a verb phrase that already has an object is the head of a
  // compound with the noun before it ("change the keyboard layout", "in the
  // Settings window"), not a second object; two objects are VP -> VP NP NP.
  if ((verbCase == "VP NP" || c.Has(0, "NP_first")) && c.In(1, "case", {"n", "n NP"})) return kReject;
  // After verbs joined by "and" the object is the last verb's ("select the file
  // and click Open").
  if (verbCase == "VP c VP") return kReject;
  // "all" before more words is their quantifier, not an object of its own.
  if (verbCase == "VP NP" && c.Is(0, "NP_first", "a") && c.Is(1, "first", "a")) return kReject;
  if (OneOf(verbCase, {"VP NP NP", "VP VP", "VP PP", "VP pn"})) return kReject;
  if (BareStateAdjective(c, 1) && !c.In(0, "v", {"be", "become", "remain", "stay", "seem"})) return kReject;
  // An object pronoun right after the verb is VP -> VP pn, which places it.
  if (verbCase == "v" && c.Is(1, "case", "pn") && c.In(1, "pn", {"it", "them", "him", "her", "me", "us"}))
    return kReject;
  CProperties& f = *features;
  f = c[0];
  Put(f, "case", "VP NP");
  Put(f, "NP_first", c.Get(1, "first"));
  Put(f, "NP_type", c.Get(1, "type"));
  return kAccept;
}

// VP -> VP NP NP: two objects.
ENPARSE_DEFINE_ACTION(VP_VP_NP_NP) {
  CChildren c(parser, children);
  if (c.Is(1, "this", "yes") || c.Is(0, "A_t", "i")) return kReject;
  if (c.In(0, "case", {"VP NP", "VP pn", "VP NP NP"})) return kReject;
  if (BareStateAdjective(c, 1) || BareStateAdjective(c, 2)) return kReject;
  CStr first = c.Get(1, "case");
  CStr second = c.Get(2, "case");
  if (first == "NP c NP" || second == "NP c NP" || second == "pn") return kReject;
  if (first == "pn" && c.Is(1, "type", "d") && second == "n") return kReject;
  CProperties& f = *features;
  f = c[0];
  Put(f, "case", "VP NP NP");
  return kAccept;
}

// VP -> VP PP
ENPARSE_DEFINE_ACTION(VP_VP_PP) {
  CChildren c(parser, children);
  // An "of" phrase after an object belongs to the object ("press one of the
  // keys").
  if (c.Is(0, "case", "VP NP") && c.Is(1, "p", "of")) return kReject;
  CProperties& f = *features;
  f = c[0];
  Put(f, "case", "VP PP");
  // The transfer tells a passive of motion ("moved to ...") by the preposition.
  Put(f, "p", c.Get(1, "p"));
  return kAccept;
}

// VP -> /please VP
ENPARSE_DEFINE_ACTION(VP_please_VP) {
  CChildren c(parser, children);
  *features = c[1];
  return kAccept;
}

// VP -> VP VP
ENPARSE_DEFINE_ACTION(VP_VP_VP) {
  CChildren c(parser, children);
  if (c.In(0, "case", {"VP NP", "VP pn", "VP NP NP"})) return kReject;
  if (!c.In(1, "case", {"v", "AV VP", "x VP", "VP NP"})) return kReject;
  // A verb written with a capital inside the sentence is the label the first
  // verb acts on ("click Open").
  const bool label = c.Is(1, "case", "v") && c.Is(1, "time", "infinitive") && c.IsCapitalisedInside(1);
  if (!label && !c.In(1, "time", {"past_tense", "past_participle", "gerund", "future_will"})) return kReject;
  CProperties& f = *features;
  f = c[0];
  Put(f, "case", "VP VP");
  return kAccept;
}

// VP -> VP c VP: two verb phrases of one time (or of none).
ENPARSE_DEFINE_ACTION(VP_VP_c_VP) {
  CChildren c(parser, children);
  CStr left = c.Get(0, "time");
  CStr right = c.Get(2, "time");
  auto plain = [](const CStr& time) { return time.IsEmpty() || IsPresent(time); };
  if (left != right && (!plain(left) || !plain(right))) return kReject;
  CProperties& f = *features;
  f = c[0];
  Put(f, "case", "VP c VP");
  return kAccept;
}

}  // namespace enparse

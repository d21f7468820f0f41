// Rule actions of the verb-phrase productions (VP). The auxiliary chains are
// composed into one tense name in "time"; the transfer rules choose the
// Portuguese verb forms by these exact names, "permition" and the "_continous"
// pair included.

#include "modules/enparse/ActionDefs.h"

namespace enparse {

namespace {

bool IsPresent(const CStr& time) { return time == "infinitive" || time == "present"; }
bool IsPast(const CStr& time) { return time == "past_tense" || time == "past_participle"; }

// "have" + "be" as a past participle + a gerund, "be" + "going to", "will" + "be" or
// "have": the second auxiliary is child `second`, the verb phrase child `verb`.
// Productions 41 and 48 differ only in the spelling of the perfect continuous.
int ChainOfTwo(CProperties& f, CChildren& c, int second, int verb, const char* presentPerfect,
               const char* pastPerfect) {
  CStr key = c.Key(0);
  CStr time = c.Get(0, kTime);
  CStr secondKey = c.Key(second);
  CStr secondTime = c.Get(second, kTime);
  if (key == "have") {
    if (secondKey != "be" || secondTime != "past_participle" || !c.Is(verb, kTime, "gerund")) return kReject;
    if (IsPresent(time)) {
      Put(f, kTime, presentPerfect);
      return kAccept;
    }
    if (IsPast(time)) {
      Put(f, kTime, pastPerfect);
      return kAccept;
    }
    return kReject;
  }
  if (key == "be") {
    if (secondKey != "going to") return kReject;
    Put(f, kTime, "future_goingto");
    return kAccept;
  }
  if (key == "will") {
    if (secondKey == "be" && secondTime == "infinitive") {
      Put(f, kTime, c.Is(verb, kTime, "gerund") ? "future_continuous" : "future_will");
      return kAccept;
    }
    if (secondKey == "have" && secondTime == "infinitive") {
      Put(f, kTime, "future_perfect");
      return kAccept;
    }
  }
  return kReject;
}

// Productions 42-44: an auxiliary before "not" at the end of the clause.
int NegatedAuxiliary(CProperties& f, CChildren& c, bool pastSimple) {
  CStr key = c.Key(0);
  CStr time = c.Get(0, kTime);
  if (key == "have")
    Put(f, kTime, IsPast(time) ? "past_perfect" : "present_perfect");
  else if (key == "be" || key == "do")
    Put(f, kTime, pastSimple && time == "past_tense" ? "past_simple" : "present_simple");
  else if (key == "will" || key == "shall")
    Put(f, kTime, "future_will");
  else if (key == "can")
    Put(f, kTime, "permition");
  else
    return kReject;
  return kAccept;
}

// The subject of production 52 is the noun phrase after the verb.
void AgentOfNounPhrase(CProperties& f, CChildren& c, int k) {
  Put(f, kAgentGender, c.Get(k, kGender));
  CStr number = c.Get(k, kNumber);
  if (number == "singular")
    Put(f, kAgent, "3PS");
  else if (number == "plural")
    Put(f, kAgent, "3PP");
  else
    Put(f, kAgent, c.Get(k, kPerson));
}

// The prepositions a gerund follows as a verb ("by pressing", "without
// saving").
constexpr std::initializer_list<const char*> kGerundPrepositions = {"by", "without", "before", "after",
                                                                    "instead of"};

// Verbs that act on a label on the screen ("click Open", "choose Save"); after
// another verb opening a heading a word with a capital is a noun ("Insert
// Slide").
constexpr std::initializer_list<const char*> kLabelVerbs = {
    "click", "double-click", "right-click", "choose", "select", "press", "tap", "use", "enable", "disable",
    "check", "uncheck", "activate", "deactivate", "hit", "type", "enter", "pick", "mark", "unmark", "clear", "see"};

// Verbs whose object is the subject of an infinitive after it ("helps the user
// to create").
constexpr std::initializer_list<const char*> kObjectThenInfinitive = {"help", "allow", "enable", "permit"};

// A modal before a verb: its own verb stays finite and the verb after it is an
// infinitive ("deve ser exibido"). Every auxiliary but these three is one.
bool IsModal(const CStr& key) { return !OneOf(key, {"be", "have", "do"}); }

// The times VP -> x VP and VP -> x /not VP give a modal; a subject before it
// makes "infinitive" "present".
bool IsModalTime(const CStr& time) {
  return OneOf(time, {"infinitive", "present", "permission", "permission_polite", "future_will", "possible_future",
                      "ability"});
}

// Child k is "be" and a participle: the passive a modal may stand before
// ("should be displayed"). VP -> VP VP marks it.
bool IsPassive(CChildren& c, int k) { return c.Is(k, Production::VP_VP_VP) && c.Is(k, kTimeCase, "2"); }

// Child k, a bare verb ending the sentence after "be", is a word that is also
// an adjective ("are correct", "is welcome"): the adjective reading stands in
// its place, as the verb's participle would be wrong ("corrigidos").
bool AdjectiveAfterBe(CChildren& c, int k) {
  return c.Is(k, Production::VP_v) && c.Is(k, kVAdjective, "yes");
}

}  // namespace

// VP -> v
ENPARSE_DEFINE_ACTION(VP_v) {
  CChildren c(parser, children);
  CStr key = c.Key(0);
  // "Do" opening a question is the auxiliary, never the verb.
  if (key == "do" && c.Is(0, kSeq, "first") && c.LastWord() == "?") return kReject;
  if (key == "be") Put(c[0], kVBe, "yes");
  CProperties& f = *features;
  f = c[0];
  if (c.Is(0, kTime, "infinitive") && c.Is(0, kSeq, "last") && c.EntryHas(0, "a")) Put(f, kVAdjective, "yes");
  PutCase(f, Production::VP_v);
  Put(f, kV, key);
  if (c.Is(0, kTime, "infinitive") && c.IsCapitalisedInside(0)) Put(f, kVCapital, "yes");
  return kAccept;
}

// VP -> AV VP
ENPARSE_DEFINE_ACTION(VP_AV_VP) {
  CChildren c(parser, children);
  CProperties& f = *features;
  f = c[1];
  Put(f, kAv, c.Get(0, kAv));
  PutCase(f, Production::VP_AV_VP);
  return kAccept;
}

// VP -> VP pn: an object pronoun after a single verb.
ENPARSE_DEFINE_ACTION(VP_VP_pn) {
  CChildren c(parser, children);
  // After "need to sell" the pronoun is the infinitive's object.
  if (!c.Is(0, Production::VP_v) || c.Has(0, kToVerb)) return kReject;
  if (!c.In(1, kA_t, {"r", "d"}) && c.Key(1) != "it") return kReject;
  CProperties& f = *features;
  f = c[0];
  PutCase(f, Production::VP_VP_pn);
  if (OneOf(c.Key(1), {"it", "them"})) Put(f, kObjectPn, c.Key(1));
  return kAccept;
}

// VP -> v DT
ENPARSE_DEFINE_ACTION(VP_v_DT) {
  CChildren c(parser, children);
  Put(*features, kV, c.Key(0));
  return kAccept;
}

// VP -> x VP
ENPARSE_DEFINE_ACTION(VP_x_VP) {
  CChildren c(parser, children);
  if (!c.In(1,
            {Production::VP_v, Production::VP_AV_VP, Production::VP_VP_NP, Production::VP_VP_PP, Production::VP_VP_pn}) &&
      !(IsPassive(c, 1) && IsModal(c.Key(0))))
    return kReject;
  CProperties& f = *features;
  f = c[1];
  PutCase(f, Production::VP_x_VP);
  Remove(f, kAv);

  CStr key = c.Key(0);
  CStr time = c.Get(0, kTime);
  CStr verbTime = c.Get(1, kTime);
  if (key == "be") {
    if (AdjectiveAfterBe(c, 1)) return kReject;
    if (time == "present")
      Put(f, kTime, "present_continuous");
    else if (time == "past_tense")
      Put(f, kTime, "past_continuous");
    else
      return kReject;
    // A bare verb after "be" is the adjective of the same word ("is open"): it
    // reads as the participle, like the passive.
    if (verbTime != "gerund") Put(f, kTimeCase, "2");
  } else if (key == "can") {
    if (verbTime != "infinitive") return kAccept;  // the verb phrase's own time stays
    if (time == "infinitive")
      Put(f, kTime, "permission");
    else if (IsPast(time))
      Put(f, kTime, "permission_polite");
  } else if (key == "have") {
    if (IsPresent(time))
      Put(f, kTime, "present_perfect_simple");
    else if (IsPast(time))
      Put(f, kTime, "past_perfect_simple");
    else
      return kReject;
    CStr verb = c.Get(1, kV);
    if (verb == "be")
      Put(f, kTimeCase, "been");
    else if (verb == "go")
      Put(f, kTimeCase, "gone");
  } else if (key == "will" || key == "shall") {
    Put(f, kTime, "future_will");
  } else if (key == "would") {
    Put(f, kTime, "possible_future");
  } else {
    Put(f, kTime, "infinitive");
  }
  return kAccept;
}

// VP -> x AV VP
ENPARSE_DEFINE_ACTION(VP_x_AV_VP) {
  CChildren c(parser, children);
  if (!c.In(2, {Production::VP_v, Production::VP_VP_NP, Production::VP_VP_pn}) || c.Is(1, kAv, "not")) return kReject;
  CProperties& f = *features;
  CStr key = c.Key(0);
  CStr time = c.Get(0, kTime);
  if (key == "be") {
    if (AdjectiveAfterBe(c, 2)) return kReject;
    if (IsPresent(time))
      Put(f, kTime, "present_simple");
    else if (IsPast(time))
      Put(f, kTime, "past_simple");
    else
      return kReject;
  } else if (key == "have") {
    if (IsPresent(time))
      Put(f, kTime, "present_perfect_simple");
    else if (IsPast(time))
      Put(f, kTime, "past_perfect_simple");
    else
      return kReject;
    if (c.Is(2, kV, "be")) Put(f, kTimeCase, "been");
  } else if (key == "will" || key == "shall") {
    Put(f, kTime, "future_will");
  } else {
    return kReject;
  }
  PutCase(f, Production::VP_x_AV_VP);
  return kAccept;
}

// VP -> x VP AV: "have" + a past form + "already".
ENPARSE_DEFINE_ACTION(VP_x_VP_AV) {
  CChildren c(parser, children);
  if (!c.In(1, {Production::VP_v, Production::VP_AV_VP, Production::VP_VP_NP, Production::VP_VP_pn}) ||
      c.Is(2, kAv, "when"))
    return kReject;
  if (c.Key(0) != "have" || !IsPast(c.Get(1, kTime))) return kReject;
  if (!c.Is(2, kAv, "already")) return kReject;
  CStr time = c.Get(0, kTime);
  CProperties& f = *features;
  if (IsPresent(time))
    Put(f, kTime, "present_perfect_simple");
  else if (IsPast(time))
    Put(f, kTime, "past_perfect_simple");
  else
    return kReject;
  PutCase(f, Production::VP_x_VP_AV);
  return kAccept;
}

// VP -> VP p VP: "to" before a second verb phrase.
ENPARSE_DEFINE_ACTION(VP_VP_p_VP) {
  CChildren c(parser, children);
  if (c.Is(0, Production::VP_VP_PP) || c.Key(1) != "to") return kReject;
  // "the command you want to undo": "to" goes with the clause's verb.
  if (c.Is(0, kBareRelative, "to")) return kReject;
  CProperties& f = *features;
  f = c[2];
  Put(f, kTime, c.Get(0, kTime));
  // The first verb's own form stays known: "The program tries to connect" has
  // a verb of the third person, no bare infinitive.
  Put(f, kI_p, c.Get(0, kI_p));
  Put(f, kI_pt, c.Get(0, kI_pt));
  Put(f, kA_m, c.Get(0, kA_m));
  Put(f, kToVerb, "yes");
  return kAccept;
}

// VP -> x x VP
ENPARSE_DEFINE_ACTION(VP_x_x_VP) {
  CChildren c(parser, children);
  if (!c.In(2,
            {Production::VP_v, Production::VP_AV_VP, Production::VP_VP_NP, Production::VP_VP_pn, Production::VP_VP_PP}))
    return kReject;
  CProperties& f = *features;
  CStr key = c.Key(0);
  CStr time = c.Get(0, kTime);
  CStr secondKey = c.Key(1);
  CStr secondTime = c.Get(1, kTime);
  CStr verbTime = c.Get(2, kTime);
  if (key == "have") {
    if (secondKey != "be" || secondTime != "past_participle") return kReject;
    if (IsPresent(time))
      Put(f, kTime, verbTime == "gerund" ? "present_perfect_continous" : "present_perfect_simple");
    else if (IsPast(time))
      Put(f, kTime, verbTime == "gerund" ? "past_perfect_continous" : "past_perfect_simple");
    else
      return kReject;
  } else if (key == "be") {
    if (secondKey == "going to")
      Put(f, kTime, time == "past_tense" ? "future_goingto_past" : "future_goingto");
    else if (secondKey == "be" && secondTime == "gerund")
      Put(f, kTime, "present_continuous");
    else
      return kReject;
  } else if (key == "would") {
    // "would have" + participle: the conditional perfect ("teria ido").
    if (secondKey != "have" || secondTime != "infinitive" || !IsPast(verbTime)) return kReject;
    Put(f, kTime, "conditional_perfect");
  } else if (key == "will") {
    if (secondKey == "be" && secondTime == "infinitive") {
      if (verbTime == "gerund")
        Put(f, kTime, "future_continuous");
      else if (IsPast(verbTime))
        Put(f, kTime, "future_will2");
      else
        Put(f, kTime, "future_will");
    } else if (secondKey == "have" && secondTime == "infinitive") {
      Put(f, kTime, "future_perfect");
    } else {
      return kReject;
    }
  } else {
    return kReject;  // "shall" included
  }
  PutCase(f, Production::VP_x_x_VP);
  return kAccept;
}

// VP -> x /not x VP
ENPARSE_DEFINE_ACTION(VP_x_not_x_VP) {
  CChildren c(parser, children);
  if (!c.In(3, {Production::VP_v, Production::VP_AV_VP})) return kReject;
  CProperties& f = *features;
  if (ChainOfTwo(f, c, 2, 3, "present_perfect_continous", "past_perfect_continous") == kReject) return kReject;
  PutCase(f, Production::VP_x_not_x_VP);
  return kAccept;
}

// VP -> x /not
ENPARSE_DEFINE_ACTION(VP_x_not) {
  CChildren c(parser, children);
  if (!c.Is(1, kSeq, "last")) return kReject;
  CProperties& f = *features;
  if (NegatedAuxiliary(f, c, false) == kReject) return kReject;
  PutCase(f, Production::VP_x_not);
  return kAccept;
}

// VP -> x /not NP
ENPARSE_DEFINE_ACTION(VP_x_not_NP) {
  CChildren c(parser, children);
  // After "be" the noun phrase or adjective may take a phrase after it ("not
  // available in all languages", "not part of the standard").
  if (!c.Is(2, kSeq, "last") && !c.Is(2, Production::NP_a) && c.Key(0) != "be") return kReject;
  CProperties& f = *features;
  if (NegatedAuxiliary(f, c, true) == kReject) return kReject;
  PutCase(f, Production::VP_x_not_NP);
  return kAccept;
}

// VP -> x /not NP VP
ENPARSE_DEFINE_ACTION(VP_x_not_NP_VP) {
  CChildren c(parser, children);
  if (BareStateAdjective(c, 2)) return kReject;  // the subject of an auxiliary
  CProperties& f = *features;
  if (NegatedAuxiliary(f, c, true) == kReject) return kReject;
  PutCase(f, Production::VP_x_not_NP_VP);
  return kAccept;
}

// VP -> x /not VP
ENPARSE_DEFINE_ACTION(VP_x_not_VP) {
  CChildren c(parser, children);
  if (!c.In(2, {Production::VP_v, Production::VP_AV_VP, Production::VP_VP_NP, Production::VP_VP_pn,
                Production::VP_VP_PP}) &&
      !(IsPassive(c, 2) && IsModal(c.Key(0))))
    return kReject;
  CProperties& f = *features;
  CStr key = c.Key(0);
  // A phrase after a passive stays inside it ("is not checked by ..."); after
  // "do not" it stays outside, as without "not".
  if (c.Is(2, Production::VP_VP_PP) && key != "be") return kReject;
  CStr time = c.Get(0, kTime);
  CStr verbTime = c.Get(2, kTime);
  if (key == "be") {
    if (AdjectiveAfterBe(c, 2)) return kReject;
    if (time == "present" && verbTime == "gerund")
      Put(f, kTime, "present_continuous");
    else if (time == "past_tense" && verbTime == "gerund")
      Put(f, kTime, "past_continuous");
    // A participle: the state or the passive, as without "not"; a bare verb is
    // the adjective of the same word ("is not open") and reads so too.
    if ((IsPast(verbTime) || (verbTime == "infinitive" && c.Is(2, Production::VP_v))) &&
        (time == "present" || time == "past_tense")) {
      Put(f, kTime, time == "present" ? "present_continuous" : "past_continuous");
      Put(f, kTimeCase, "2");
    }
  } else if (key == "do") {
    if (IsPresent(time))
      Put(f, kTime, "present_simple");
    else if (time == "past_tense")
      Put(f, kTime, "past_simple");
  } else if (key == "have") {
    if (IsPresent(time))
      Put(f, kTime, "present_perfect_simple");
    else if (IsPast(time))
      Put(f, kTime, "past_perfect_simple");
    else
      return kReject;
  } else if (key == "will" || key == "shall") {
    Put(f, kTime, "future_will");
  } else if (key == "would") {
    Put(f, kTime, "possible_future");
  } else if (key == "can") {
    Put(f, kTime, "ability");
  } else {
    Put(f, kTime, "infinitive");
  }
  PutCase(f, Production::VP_x_not_VP);
  Put(f, kV, c.Get(2, kV));
  return kAccept;
}

// VP -> x /not VP AV: "have not ... yet".
ENPARSE_DEFINE_ACTION(VP_x_not_VP_AV) {
  CChildren c(parser, children);
  if (!c.In(2, {Production::VP_v, Production::VP_AV_VP, Production::VP_VP_NP}) || c.Is(2, kAv, "when")) return kReject;
  if (c.Key(0) != "have" || !c.Is(3, kAv, "yet")) return kReject;
  CProperties& f = *features;
  Put(f, kTime, "present_perfect_simple");
  PutCase(f, Production::VP_x_not_VP_AV);
  return kAccept;
}

// VP -> x NP VP: question order.
ENPARSE_DEFINE_ACTION(VP_x_NP_VP) {
  CChildren c(parser, children);
  if (BareStateAdjective(c, 1)) return kReject;
  if (!c.In(2,
            {Production::VP_v, Production::VP_AV_VP, Production::VP_VP_NP, Production::VP_VP_pn, Production::VP_x_VP}))
    return kReject;
  CProperties& f = *features;
  CStr key = c.Key(0);
  CStr time = c.Get(0, kTime);
  CStr verbTime = c.Get(2, kTime);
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
  if (timeName != nullptr) Put(f, kTime, timeName);
  if (agentFirst) Put(f, kAgent, c.Get(1, kPerson));
  if (passive) Put(f, kTimeCase, "2");
  Put(f, kA_t, c.Get(2, kA_t));
  Put(f, kAgent, c.Get(1, kPerson));
  Put(f, kAgentGender, c.Get(1, kGender));
  PutCase(f, Production::VP_x_NP_VP);
  return kAccept;
}

// VP -> x NP x VP
ENPARSE_DEFINE_ACTION(VP_x_NP_x_VP) {
  CChildren c(parser, children);
  if (BareStateAdjective(c, 1)) return kReject;
  if (!c.In(3, {Production::VP_v, Production::VP_AV_VP, Production::VP_VP_NP, Production::VP_VP_pn})) return kReject;
  CProperties& f = *features;
  if (ChainOfTwo(f, c, 2, 3, "present_perfect_continuous", "past_perfect_continuous") == kReject) return kReject;
  PutCase(f, Production::VP_x_NP_x_VP);
  return kAccept;
}

// VP -> x NP AV VP: "have ... ever/never".
ENPARSE_DEFINE_ACTION(VP_x_NP_AV_VP) {
  CChildren c(parser, children);
  if (!c.In(3, {Production::VP_v, Production::VP_AV_VP}) || c.Key(0) != "have" || !c.In(2, kAv, {"ever", "never"}))
    return kReject;
  CProperties& f = *features;
  Put(f, kTime, "present_perfect_simple");
  PutCase(f, Production::VP_x_NP_AV_VP);
  return kAccept;
}

// VP -> x NP VP AV
ENPARSE_DEFINE_ACTION(VP_x_NP_VP_AV) {
  CChildren c(parser, children);
  if (!c.In(2, {Production::VP_v, Production::VP_AV_VP, Production::VP_VP_NP, Production::VP_VP_pn}) ||
      c.Is(2, kAv, "when") || c.Key(0) != "have")
    return kReject;
  CProperties& f = *features;
  Put(f, kTime, "present_perfect_simple");
  PutCase(f, Production::VP_x_NP_VP_AV);
  return kAccept;
}

// VP -> x NP NP: "Is it a book?"
ENPARSE_DEFINE_ACTION(VP_x_NP_NP) {
  CChildren c(parser, children);
  if (c.LastWord() != "?" || !c.Is(0, kSeq, "first") || c.Key(0) != "be") return kReject;
  CProperties& f = *features;
  CStr time = c.Get(0, kTime);
  if (time == "present" || time == "past_tense") {
    Put(f, kTime, time == "present" ? "present_simple" : "past_simple");
    Put(f, kAgent, c.Get(1, kPerson));
  }
  PutCase(f, Production::VP_x_NP_NP);
  return kAccept;
}

// VP -> av x NP: "where is ...", "there are ...".
ENPARSE_DEFINE_ACTION(VP_av_x_NP) {
  CChildren c(parser, children);
  CProperties& f = *features;
  CStr key = c.Key(0);
  CStr verbKey = c.Key(1);
  CStr verbTime = c.Get(1, kTime);
  if (key == "where") {
    if (verbKey != "be") return kReject;
    if (verbTime == "present") {
      Put(f, kTime, "present_continuous");
      AgentOfNounPhrase(f, c, 2);
    }
  } else if (key == "there" || key == "here") {
    if (verbKey != "be" || verbTime != "present") return kReject;
    // "there is" presents a thing, never a bare adjective ("... lives here is old").
    if (c.Is(2, kFirst, "a")) return kReject;
    Put(f, kTime, "av_present_simple");
    AgentOfNounPhrase(f, c, 2);
  } else {
    return kReject;
  }
  PutCase(f, Production::VP_av_x_NP);
  return kAccept;
}

// VP -> VP AV
ENPARSE_DEFINE_ACTION(VP_VP_AV) {
  CChildren c(parser, children);
  if (c.Is(0, Production::VP_VP_c_VP) || c.In(1, kAv, {"when", "no", "how"})) return kReject;
  CProperties& f = *features;
  f = c[0];
  Put(f, kA_t, "i");
  return kAccept;
}

// "Form" opening a heading names the form ("Form in Design Mode", "Form
// Design toolbar"); help never tells the reader to form something there.
bool OpensWithForm(CChildren& c) {
  return c.Is(0, Production::VP_v) && c.Is(0, kSeq, "first") && c.Is(0, kV, "form") && c.Is(0, kTime, "infinitive");
}

// VP -> VP NP: the object.
ENPARSE_DEFINE_ACTION(VP_VP_NP) {
  CChildren c(parser, children);
  if (OpensWithForm(c)) return kReject;
  if (c.Is(1, kThis, "yes")) return kReject;
  // "be" and an adverb still take their adjective ("are usually correct").
  const bool beAdverbAdjective =
      c.Is(0, kV, "be") && c.In(0, kTime, {"present", "past_tense"}) && c.Is(1, Production::NP_a);
  if (c.Is(0, kA_t, "i") && !c.Is(1, kType, "12") && !beAdverbAdjective) return kReject;
  if (c.Is(0, kNPFirst, "pn") || c.Is(0, kNPType, "06")) return kReject;
  const bool hasObject = c.Is(0, Production::VP_VP_NP);
  if (hasObject && (c.Is(0, kVBe, "yes") || c.Is(1, Production::NP_at_NP))) return kReject;
  // A bare noun after a verb phrase that already has an object is the head of a
  // compound with the noun before it ("change the keyboard layout", "in the
  // Settings window"), not a second object; two objects are VP -> VP NP NP.
  // So is one that a phrase or a clause follows ("insert a Group Box into a
  // document", "contains the data field whose content ...").
  const bool bareNoun = c.In(1, {Production::NP_n, Production::NP_n_NP}) ||
                        (c.In(1, {Production::NP_NP_PP, Production::NP_NP_pn_S, Production::NP_NP_pn_VP,
                                  Production::NP_NP_VP, Production::NP_NP_of_NP}) &&
                         c.Is(1, kFirst, "n"));
  if ((hasObject || c.Has(0, kNPFirst)) && bareNoun) return kReject;
  // After verbs joined by "and" the object is the last verb's ("select the file
  // and click Open").
  if (c.Is(0, Production::VP_VP_c_VP)) return kReject;
  // "all" before more words is their quantifier, not an object of its own.
  if (hasObject && c.Is(0, kNPFirst, "a") && c.Is(1, kFirst, "a")) return kReject;
  if (c.In(0, {Production::VP_VP_NP_NP, Production::VP_VP_VP, Production::VP_VP_PP, Production::VP_VP_pn}))
    return kReject;
  // A clause without its relative pronoun ends the object ("the direction you
  // are moving"), and one after an object is no second object ("the sheet
  // area you want").
  if (c.Has(0, kBareRelative) || (c.Has(0, kNPFirst) && c.Has(1, kBareRelative) && c.Is(1, kFirst, "n")))
    return kReject;
  // After "help", "allow" and the like an object before "to" is the subject of
  // the infinitive ("allows the user to select"): VP -> VP p VP over VP NP.
  if (c.Is(1, kToPurpose, "yes") && c.In(0, kV, kObjectThenInfinitive)) return kReject;
  // An object after "by pressing" is the gerund's, also under a modal ("can
  // undo it by pressing the Enter key").
  if (c.Is(0, kOpenGerund, "yes")) return kReject;
  if (BareStateAdjective(c, 1) && !c.In(0, kV, {"be", "become", "remain", "stay", "seem"})) return kReject;
  // An object pronoun right after the verb is VP -> VP pn, which places it.
  if (c.Is(0, Production::VP_v) && c.Is(1, Production::NP_pn) && c.In(1, kPn, {"it", "them", "him", "her", "me", "us"}))
    return kReject;
  CProperties& f = *features;
  f = c[0];
  PutCase(f, Production::VP_VP_NP);
  Put(f, kNPFirst, c.Get(1, kFirst));
  Put(f, kNPType, c.Get(1, kType));
  Put(f, kBareRelative, c.Get(1, kBareRelative));
  // An object that is one label: a label joined after it may share its noun.
  if (c.Has(1, kLabelWord) && (c.Is(1, Production::NP_n) || (c.Is(1, Production::NP_at_NP) && c.InnerIs(1, 1, Production::NP_n))))
    Put(f, kLabelWord, c.Get(1, kLabelWord));
  return kAccept;
}

// VP -> VP NP NP: two objects.
ENPARSE_DEFINE_ACTION(VP_VP_NP_NP) {
  CChildren c(parser, children);
  if (OpensWithForm(c)) return kReject;
  if (c.Is(1, kThis, "yes") || c.Is(0, kA_t, "i")) return kReject;
  if (c.In(0, {Production::VP_VP_NP, Production::VP_VP_pn, Production::VP_VP_NP_NP})) return kReject;
  if (c.Is(0, kOpenGerund, "yes") && c.Is(1, Production::NP_pn)) return kReject;  // "by moving it": the gerund's
  // No object follows a phrase after the verb: in "learn how to delete browser
  // cookies" the nouns are the infinitive's object.
  if (c.Is(0, Production::VP_VP_PP)) return kReject;
  if (BareStateAdjective(c, 1) || BareStateAdjective(c, 2)) return kReject;
  if (c.Is(1, Production::NP_NP_c_NP) || c.In(2, {Production::NP_NP_c_NP, Production::NP_pn})) return kReject;
  if (c.Is(1, Production::NP_pn) && c.Is(1, kType, "d") && c.Is(2, Production::NP_n)) return kReject;
  // "the button you get" takes no second object: one after it is the clause's.
  if (c.Has(1, kBareRelative)) return kReject;
  // A bare noun after an object is its compound's head ("the data field", "the
  // SF_FileSystem.FileNaming notation", "the menu commands"), not a second
  // object; one in the plural may be a second object after a bare one.
  if (c.In(2, {Production::NP_n, Production::NP_n_NP}) && !c.Has(2, kType) &&
      (!c.Is(2, kNumber, "plural") || (c.Is(1, Production::NP_at_NP) && c.Is(2, Production::NP_n))) &&
      !c.Is(1, Production::NP_pn))
    return kReject;
  CProperties& f = *features;
  f = c[0];
  PutCase(f, Production::VP_VP_NP_NP);
  return kAccept;
}

// VP -> VP PP
ENPARSE_DEFINE_ACTION(VP_VP_PP) {
  CChildren c(parser, children);
  if (OpensWithForm(c)) return kReject;
  // An "of" phrase after an object belongs to the object ("press one of the
  // keys").
  if (c.Is(0, Production::VP_VP_NP) && c.Is(1, kP, "of")) return kReject;
  // Nor does "to" after "the command you want": it goes with the clause's verb.
  if (c.Is(0, kBareRelative, "to") && c.Is(1, kP, "to")) return kReject;
  // Nor does a bare verb take one, bar the few that govern "of": "Name of the
  // printer", "Type of chart" are the nouns.
  if (c.Is(0, Production::VP_v) && c.Is(1, kP, "of") &&
      !c.In(0, kV, {"think", "consist", "dispose", "approve", "hear", "remind", "warn", "speak", "know", "beware",
                    "take", "make", "die", "smell", "tire", "rid"}))
    return kReject;
  // After a modal and a passive the phrase belongs to the passive ("may be
  // deleted by the program"): VP -> x VP over it keeps the modal first.
  if (c.In(0, {Production::VP_x_VP, Production::VP_x_not_VP}) && c.Is(0, kV, "be") && c.Is(0, kTimeCase, "2"))
    return kReject;
  // So after a passive alone: "is assigned to an item" is "é atribuído a".
  if (c.In(0, {Production::VP_x_VP, Production::VP_x_not_VP}) && c.Is(0, kTimeCase, "2") &&
      c.In(0, kTime, {"present_continuous", "past_continuous"}))
    return kReject;
  CProperties& f = *features;
  f = c[0];
  PutCase(f, Production::VP_VP_PP);
  // The transfer tells a passive of motion ("moved to ...") by the preposition.
  Put(f, kP, c.Get(1, kP));
  Put(f, kOpenGerund, c.Get(1, kOpenGerund));
  Put(f, kBareRelative, c.Get(1, kBareRelative));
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
  if (c.In(0, {Production::VP_VP_NP, Production::VP_VP_pn, Production::VP_VP_NP_NP})) return kReject;
  if (c.Is(0, kOpenGerund, "yes") && c.Is(1, Production::NP_pn)) return kReject;  // "by moving it": the gerund's
  // After "by" and the like the verb belongs to the gerund inside ("by
  // clicking Delete").
  if (c.In(0, kP, kGerundPrepositions)) return kReject;
  if (!c.In(1, {Production::VP_v, Production::VP_AV_VP, Production::VP_x_VP, Production::VP_VP_NP})) return kReject;
  // A verb written with a capital inside the sentence is the label the first
  // verb acts on ("click Open").
  const bool label = c.Is(1, Production::VP_v) && c.Is(1, kTime, "infinitive") && c.IsCapitalisedInside(1) &&
                     (c.In(0, kV, kLabelVerbs) || !c.Is(0, Production::VP_v) || !c.Is(0, kSeq, "first"));
  if (!label && !c.In(1, kTime, {"past_tense", "past_participle", "gerund", "future_will"})) return kReject;
  // A modal before "be" and a participle is VP -> x VP over the passive
  // ("should be displayed"), so that the modal stays the verb phrase's first
  // word for the subject's agreement.
  if (c.In(0, {Production::VP_x_VP, Production::VP_x_not_VP}) && c.Is(0, kV, "be") && IsModalTime(c.Get(0, kTime)) &&
      !label && !c.Is(1, kTime, "gerund"))
    return kReject;
  CProperties& f = *features;
  f = c[0];
  PutCase(f, Production::VP_VP_VP);
  if (c.In(0, {Production::VP_v, Production::VP_AV_VP}) && c.Is(0, kV, "be") && c.Is(0, kTime, "infinitive") && !label &&
      !c.Is(1, kTime, "gerund"))
    Put(f, kTimeCase, "2");
  return kAccept;
}

// VP -> VP c VP: two verb phrases of one time (or of none).
ENPARSE_DEFINE_ACTION(VP_VP_c_VP) {
  CChildren c(parser, children);
  CStr left = c.Get(0, kTime);
  CStr right = c.Get(2, kTime);
  auto plain = [](const CStr& time) { return time.IsEmpty() || IsPresent(time); };
  if (left != right && (!plain(left) || !plain(right))) return kReject;
  CProperties& f = *features;
  f = c[0];
  PutCase(f, Production::VP_VP_c_VP);
  return kAccept;
}

}  // namespace enparse

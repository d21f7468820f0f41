// The verb-phrase actions (VP): the tense names composed from auxiliary chains,
// exactly as the transfer rules expect them, and the shapes verb phrases take.

#include "tests/modules/enparse/ActionHarness.h"

namespace {

using namespace enparse_test;

// The auxiliary tables choose by the pair of key and time, so an inflected form is written as its
// base word plus a time: "was" is Aux("be", "past_tense") and "could" is Aux("can", "past_tense").
// "would" is a key of its own and is not written as a past of "will".
Kid Aux(const char* key, const char* time) { return L(key, {{"time", time}}); }
// Stands for the phrase that VP -> v leaves behind, so a row can test a larger production without
// running that one first. The default verb serves rows where the word does not matter. It has to
// be named where the action looks at it: "be" and "go" after "have" give the "been" and "gone"
// cases, and "consist" may take "of" where "sleep" may not.
Kid Verb(const char* time, const char* verb = "sleep") {
  // The "v" case marks a phrase that has no object, adverb or auxiliary yet, which the shape
  // checks accept most readily. No "A_t" is set, so production 54 does not take the verb for an
  // intransitive one. Rows about other shapes or inflections build their own P() instead.
  return P({{"case", "v"}, {"time", time}, {"v", verb}});
}
// The "last" place is what production 42 asks for: it rejects the same word with "first" or with
// no place. The rows of 41 and 46 use this child too, while those of 43, 44 and 45 pass a plain
// "not" and are accepted, so the place is no condition there.
const Kid kNot = L("not", {{"seq", "last"}});

// These productions use no auxiliary table; they go by the shape stored in "case" and by a few
// marks that earlier actions left. The results feed the tables tested further down. For "should be
// deleted", 58 joins "be" and the participle into a "VP VP" with time_case "2", which is the
// joined phrase that 36 lets a modal stand before. The "x VP" that comes out still carries the
// "2", and by that mark 56 refuses to hang "by ..." on the outside.
TEST(EnglishVerbPhraseActions, SimpleShapes) {
  // In 59 the two times need not be equal: present, infinitive and a missing time go together, but
  // past goes with neither present nor a missing time. In 39 the result mixes both phrases,
  // "present" from the first and "go" from the second, and its case stays "v", so it can still
  // take an object in 54. In 32 "do" is rejected only when it is first and the sentence ends in
  // "?"; either condition alone lets it through. In 58 the first phrase's time is kept: present
  // before past_tense gives "present".
  RunCases({
      // 32 VP -> v
      {"do opening a question", 32, {L("do", {{"seq", "first"}, {"time", "present"}})}, false, {}, "?"},
      {"do in a statement", 32, {L("do", {{"seq", "first"}, {"time", "present"}})}, true,
       {{"time", "present"}, {"case", "v"}, {"v", "do"}, {"v_be", ""}}, "."},
      {"do later in a question", 32, {L("do", {{"time", "present"}})}, true, {{"v", "do"}}, "?"},
      {"be", 32, {L("be", {{"time", "present"}})}, true, {{"v_be", "yes"}, {"v", "be"}, {"case", "v"}}, "",
       {{0, "v_be", "yes"}}},
      // A verb with a capital inside the sentence is a label ("click Copy Sheet").
      {"label verb", 32, {L("copy", {{"time", "infinitive"}}, "Copy")}, true, {{"v_capital", "yes"}}},
      {"verb opening the sentence", 32, {L("copy", {{"time", "infinitive"}, {"seq", "first"}}, "Copy")}, true,
       {{"v_capital", ""}}},
      {"verb in lower case", 32, {L("copy", {{"time", "infinitive"}})}, true, {{"v_capital", ""}}},
      // 33 VP -> AV VP
      {"adverb before verb", 33, {P({{"av", "often"}, {"case", "av"}}), Verb("present")}, true,
       {{"av", "often"}, {"time", "present"}, {"v", "sleep"}, {"case", "AV VP"}}},
      // 34 VP -> VP pn
      {"object pronoun", 34, {Verb("present"), L("me", {{"A_t", "r"}})}, true, {{"case", "VP pn"}, {"v", "sleep"}}},
      {"demonstrative", 34, {Verb("present"), L("this", {{"A_t", "d"}})}, true},
      {"it", 34, {Verb("present"), L("it", {{"A_t", "p"}})}, true},
      {"he", 34, {Verb("present"), L("he", {{"A_t", "p"}})}, false},
      {"after an object", 34, {P({{"case", "VP NP"}}), L("it")}, false},
      // 35 VP -> v DT
      {"verb and date", 35, {L("arrive", {{"time", "present"}}), P()}, true,
       {{"v", "arrive"}, {"case", ""}, {"time", ""}}},
      // 39 VP -> VP p VP
      {"to", 39, {P({{"time", "present"}, {"case", "v"}}), L("to"), Verb("infinitive", "go")}, true,
       {{"time", "present"}, {"v", "go"}, {"case", "v"}}},
      // "tries to" keeps the inflection that tells the first verb's person.
      {"to after an inflected verb", 39,
       {P({{"time", "present"}, {"case", "v"}, {"I_p", "03"}}), L("to"), Verb("infinitive", "go")}, true,
       {{"I_p", "03"}, {"to_verb", "yes"}}},
      {"other particle", 39, {Verb("present"), L("in"), Verb("infinitive")}, false},
      {"after a prepositional phrase", 39, {P({{"case", "VP PP"}}), L("to"), Verb("infinitive")}, false},
      // "Select the command you want to undo": "to" is the clause's.
      {"after a clause that takes to", 39,
       {P({{"case", "VP NP"}, {"bare_relative", "to"}}), L("to"), Verb("infinitive")}, false},
      {"after a clause without its relative pronoun", 39,
       {P({{"case", "VP NP"}, {"bare_relative", "yes"}}), L("to"), Verb("infinitive")}, true},
      // 53 VP -> VP AV
      {"trailing adverb", 53, {Verb("past_tense"), P({{"av", "here"}})}, true,
       {{"A_t", "i"}, {"case", "v"}, {"time", "past_tense"}}},
      {"when", 53, {Verb("past_tense"), P({{"av", "when"}})}, false},
      {"how", 53, {Verb("past_tense"), P({{"av", "how"}})}, false},
      {"joined verb phrases", 53, {P({{"case", "VP c VP"}}), P({{"av", "here"}})}, false},
      // 56 VP -> VP PP
      {"prepositional phrase", 56, {Verb("present"), P({{"p", "in"}})}, true, {{"case", "VP PP"}, {"p", "in"}}},
      {"of after an object", 56, {P({{"case", "VP NP"}}), P({{"p", "of"}})}, false},
      {"of after a verb that governs it", 56, {Verb("present", "consist"), P({{"p", "of"}})}, true},
      {"to after a clause that takes to", 56, {P({{"case", "VP NP"}, {"bare_relative", "to"}}), P({{"p", "to"}})},
       false},
      {"a clause without its relative pronoun in the phrase", 56,
       {Verb("present"), P({{"p", "on"}, {"bare_relative", "to"}})}, true, {{"bare_relative", "to"}}},
      // "Name of the printer", "Type of chart": the noun, not the verb.
      {"of after a bare verb", 56, {Verb("infinitive", "name"), P({{"p", "of"}})}, false},
      {"of after a bare verb in the present", 56, {Verb("present"), P({{"p", "of"}})}, false},
      // "may be deleted by ..." keeps the phrase inside the passive.
      {"after a modal passive", 56, {P({{"case", "x VP"}, {"v", "be"}, {"time_case", "2"}}), P({{"p", "by"}})},
       false},
      {"after a modal and be", 56, {P({{"case", "x VP"}, {"v", "be"}}), P({{"p", "in"}})}, true},
      // ... and so does a passive alone ("is assigned to an item").
      {"after a passive", 56,
       {P({{"case", "x VP"}, {"time", "present_continuous"}, {"time_case", "2"}}), P({{"p", "to"}})}, false},
      {"after a gerund of be", 56,
       {P({{"case", "x VP"}, {"time", "present_continuous"}}), P({{"p", "to"}})}, true},
      {"open gerund carried up", 56, {Verb("present"), P({{"p", "by"}, {"open_gerund", "yes"}})}, true,
       {{"p", "by"}, {"open_gerund", "yes"}}},
      // 58 VP -> VP VP
      {"second in past", 58, {Verb("present"), Verb("past_tense")}, true, {{"time", "present"}, {"case", "VP VP"}}},
      {"second in future", 58, {Verb("present"), P({{"case", "x VP"}, {"time", "future_will"}})}, true},
      {"second gerund", 58, {Verb("present"), P({{"case", "VP NP"}, {"time", "gerund"}})}, true},
      {"second in present", 58, {Verb("present"), Verb("present")}, false},
      {"first with object", 58, {P({{"case", "VP NP"}}), Verb("past_tense")}, false},
      {"second with PP", 58, {Verb("present"), P({{"case", "VP PP"}, {"time", "past_tense"}})}, false},
      // "be" and a participle is the passive a modal stands before; after the
      // modal's own phrase it is left to VP -> x VP.
      {"be and participle", 58, {Verb("infinitive", "be"), Verb("past_tense", "delete")}, true,
       {{"time_case", "2"}, {"v", "be"}}},
      {"been and participle", 58, {Verb("past_participle", "be"), Verb("past_tense", "delete")}, true,
       {{"time_case", ""}}},
      {"be and gerund", 58, {Verb("infinitive", "be"), Verb("gerund")}, true, {{"time_case", ""}}},
      {"should be and participle", 58,
       {P({{"case", "x VP"}, {"v", "be"}, {"time", "infinitive"}}), Verb("past_tense", "delete")}, false},
      {"has been and participle", 58,
       {P({{"case", "x VP"}, {"v", "be"}, {"time", "present_perfect_simple"}}), Verb("past_tense", "delete")}, true},
      {"the file should be and participle", 58,
       {P({{"case", "x VP"}, {"v", "be"}, {"time", "present"}}), Verb("past_tense", "delete")}, false},
      {"label after by and a gerund", 58, {P({{"case", "VP PP"}, {"p", "by"}}), Verb("infinitive", "delete")},
       false},
      {"should not be and participle", 58,
       {P({{"case", "x /not VP"}, {"v", "be"}, {"time", "ability"}}), Verb("past_tense", "delete")}, false},
      // 59 VP -> VP c VP
      {"same time", 59, {Verb("past_tense"), L("and"), Verb("past_tense")}, true, {{"case", "VP c VP"}}},
      {"present and infinitive", 59, {Verb("present"), L("and"), Verb("infinitive")}, true},
      {"no time and present", 59, {P({{"case", "v"}}), L("and"), Verb("present")}, true},
      {"present and past", 59, {Verb("present"), L("and"), Verb("past_tense")}, false},
      {"past and no time", 59, {Verb("past_tense"), L("and"), P({{"case", "v"}})}, false},
  });
}

// VP -> x VP, decision table (a).
TEST(EnglishVerbPhraseActions, AuxiliaryBeforeVerbPhrase) {
  // The auxiliary and its time pick the table entry, then the verb phrase's time refines it. "is
  // writing" and "is written" both give "present_continuous", so time_case "2" is all that tells
  // the passive apart. A pair without an entry need not be rejected: "can" over a present verb
  // phrase keeps that phrase's "present", while "must" over the same phrase gives "infinitive".
  // Real rejections are "be" in the infinitive, "having", and phrases that already hold an
  // auxiliary. A "VP VP" passes only as a passive under a modal: "will" over a plain one fails,
  // and so does "is" over a passive.
  RunCases({
      {"is written", 36, {Aux("be", "present"), Verb("past_participle", "write")}, true,
       {{"time", "present_continuous"}, {"time_case", "2"}, {"case", "x VP"}, {"v", "write"}}},
      {"is writing", 36, {Aux("be", "present"), Verb("gerund")}, true,
       {{"time", "present_continuous"}, {"time_case", ""}}},
      {"was writing", 36, {Aux("be", "past_tense"), Verb("gerund")}, true,
       {{"time", "past_continuous"}, {"time_case", ""}}},
      {"was written", 36, {Aux("be", "past_tense"), Verb("past_tense")}, true,
       {{"time", "past_continuous"}, {"time_case", "2"}}},
      {"be infinitive", 36, {Aux("be", "infinitive"), Verb("gerund")}, false},
      // A bare verb after "be" is the adjective of the word ("is open"): a
      // participle, like the passive.
      {"is open", 36, {Aux("be", "present"), Verb("infinitive", "open")}, true,
       {{"time", "present_continuous"}, {"time_case", "2"}}},
      {"was open", 36, {Aux("be", "past_tense"), Verb("present", "open")}, true,
       {{"time", "past_continuous"}, {"time_case", "2"}}},
      {"has been", 36, {Aux("have", "present"), Verb("past_participle", "be")}, true,
       {{"time", "present_perfect_simple"}, {"time_case", "been"}}},
      {"has gone", 36, {Aux("have", "present"), Verb("past_participle", "go")}, true,
       {{"time", "present_perfect_simple"}, {"time_case", "gone"}}},
      {"had eaten", 36, {Aux("have", "past_tense"), Verb("past_participle", "eat")}, true,
       {{"time", "past_perfect_simple"}, {"time_case", ""}}},
      {"have infinitive", 36, {Aux("have", "infinitive"), Verb("past_participle", "eat")}, true,
       {{"time", "present_perfect_simple"}}},
      {"having", 36, {Aux("have", "gerund"), Verb("past_participle")}, false},
      {"can swim", 36, {Aux("can", "infinitive"), Verb("infinitive", "swim")}, true, {{"time", "permission"}}},
      {"could swim", 36, {Aux("can", "past_tense"), Verb("infinitive", "swim")}, true,
       {{"time", "permission_polite"}}},
      {"could as participle", 36, {Aux("can", "past_participle"), Verb("infinitive")}, true,
       {{"time", "permission_polite"}}},
      {"can before present", 36, {Aux("can", "infinitive"), Verb("present")}, true, {{"time", "present"}}},
      {"can in the present", 36, {Aux("can", "present"), Verb("infinitive")}, true, {{"time", "infinitive"}}},
      {"will", 36, {Aux("will", "infinitive"), Verb("infinitive")}, true, {{"time", "future_will"}}},
      {"shall", 36, {Aux("shall", "infinitive"), Verb("infinitive")}, true, {{"time", "future_will"}}},
      {"would", 36, {Aux("would", "infinitive"), Verb("infinitive")}, true, {{"time", "possible_future"}}},
      {"must", 36, {Aux("must", "infinitive"), Verb("present")}, true, {{"time", "infinitive"}}},
      {"adverb removed", 36,
       {Aux("will", "infinitive"), P({{"case", "AV VP"}, {"av", "often"}, {"time", "infinitive"}})}, true,
       {{"av", ""}, {"time", "future_will"}, {"case", "x VP"}}},
      {"over an object phrase", 36, {Aux("will", "infinitive"), P({{"case", "VP NP"}})}, true},
      {"over joined phrases", 36, {Aux("will", "infinitive"), P({{"case", "VP VP"}})}, false},
      // A modal over "be" and a participle: "should be displayed".
      {"should over a passive", 36,
       {Aux("should", "infinitive"), P({{"case", "VP VP"}, {"v", "be"}, {"time", "infinitive"}, {"time_case", "2"}})},
       true, {{"time", "infinitive"}, {"case", "x VP"}, {"time_case", "2"}}},
      {"can over a passive", 36,
       {Aux("can", "infinitive"), P({{"case", "VP VP"}, {"v", "be"}, {"time", "infinitive"}, {"time_case", "2"}})},
       true, {{"time", "permission"}}},
      {"is over a passive", 36,
       {Aux("be", "present"), P({{"case", "VP VP"}, {"v", "be"}, {"time", "infinitive"}, {"time_case", "2"}})},
       false},
      {"over an auxiliary phrase", 36, {Aux("will", "infinitive"), P({{"case", "x VP"}})}, false},
  });
}

// Where the adverb stands decides which adverbs are allowed. After "have" and a participle, 38
// takes "already" but not "today"; with "not" in the chain, 46 takes "yet" but not "already";
// between subject and verb, 49 takes "ever" and "never" but not "always"; at the end of a
// question, 50 takes "yet". In 38, 46 and 50 "be" is turned away, and in 49 "do" is, since the
// accepted rows there build perfect tenses with "have".
TEST(EnglishVerbPhraseActions, AuxiliaryWithAdverb) {
  // Serves the rows of production 37, including those named after "always": the row name is only a
  // label, and the action sees "often". The word matters only in contrast to "not", which has its
  // own row and is rejected.
  const Kid often = P({{"av", "often"}});
  // Table (b) must not be merged with table (a), though the chains look alike. "be" in the present
  // before a participle gives "present_simple" here and "present_continuous" in 36. "would" before
  // an infinitive is rejected here but gives "possible_future" there. The result of 37 also
  // carries no "v", whereas 36 hands the verb on. In 46 and 50 two adverbs are checked: a valid
  // "yet" at the end does not save a verb phrase that brought "when" along in its own "av".
  RunCases({
      // 37 VP -> x AV VP, table (b)
      {"is often", 37, {Aux("be", "present"), often, Verb("past_participle")}, true,
       {{"time", "present_simple"}, {"case", "x AV VP"}, {"v", ""}}},
      {"was often", 37, {Aux("be", "past_tense"), often, Verb("past_participle")}, true, {{"time", "past_simple"}}},
      {"being often", 37, {Aux("be", "gerund"), often, Verb("gerund")}, false},
      {"has always been", 37, {Aux("have", "present"), often, Verb("past_participle", "be")}, true,
       {{"time", "present_perfect_simple"}, {"time_case", "been"}}},
      {"had always gone", 37, {Aux("have", "past_tense"), often, Verb("past_participle", "go")}, true,
       {{"time", "past_perfect_simple"}, {"time_case", ""}}},
      {"will often", 37, {Aux("will", "infinitive"), often, Verb("infinitive")}, true, {{"time", "future_will"}}},
      {"would often", 37, {Aux("would", "infinitive"), often, Verb("infinitive")}, false},
      {"not", 37, {Aux("will", "infinitive"), P({{"av", "not"}}), Verb("infinitive")}, false},
      {"over an adverb phrase", 37, {Aux("will", "infinitive"), often, P({{"case", "AV VP"}})}, false},
      // 38 VP -> x VP AV, table (c)
      {"have eaten already", 38, {Aux("have", "present"), Verb("past_participle"), P({{"av", "already"}})}, true,
       {{"time", "present_perfect_simple"}, {"case", "x VP AV"}}},
      {"had eaten already", 38, {Aux("have", "past_tense"), Verb("past_participle"), P({{"av", "already"}})}, true,
       {{"time", "past_perfect_simple"}}},
      {"have eaten today", 38, {Aux("have", "present"), Verb("past_participle"), P({{"av", "today"}})}, false},
      {"having eaten already", 38, {Aux("have", "gerund"), Verb("past_participle"), P({{"av", "already"}})}, false},
      {"have eat already", 38, {Aux("have", "present"), Verb("infinitive"), P({{"av", "already"}})}, false},
      {"be", 38, {Aux("be", "present"), Verb("past_participle"), P({{"av", "already"}})}, false},
      {"when", 38, {Aux("have", "present"), Verb("past_participle"), P({{"av", "when"}})}, false},
      // 46 VP -> x /not VP AV
      {"have not eaten yet", 46, {Aux("have", "present"), kNot, Verb("past_participle"), P({{"av", "yet"}})}, true,
       {{"time", "present_perfect_simple"}, {"case", "x /not VP AV"}}},
      {"already", 46, {Aux("have", "present"), kNot, Verb("past_participle"), P({{"av", "already"}})}, false},
      {"be", 46, {Aux("be", "present"), kNot, Verb("past_participle"), P({{"av", "yet"}})}, false},
      {"verb phrase adverb when", 46,
       {Aux("have", "present"), kNot, P({{"case", "AV VP"}, {"av", "when"}}), P({{"av", "yet"}})}, false},
      // 49 VP -> x NP AV VP
      {"have you ever", 49, {Aux("have", "present"), P(), P({{"av", "ever"}}), Verb("past_participle")}, true,
       {{"time", "present_perfect_simple"}, {"case", "x NP AV VP"}}},
      {"never", 49, {Aux("have", "present"), P(), P({{"av", "never"}}), Verb("past_participle")}, true},
      {"always", 49, {Aux("have", "present"), P(), P({{"av", "always"}}), Verb("past_participle")}, false},
      {"do", 49, {Aux("do", "present"), P(), P({{"av", "ever"}}), Verb("infinitive")}, false},
      // 50 VP -> x NP VP AV
      {"have you eaten yet", 50, {Aux("have", "present"), P(), Verb("past_participle"), P({{"av", "yet"}})}, true,
       {{"time", "present_perfect_simple"}, {"case", "x NP VP AV"}}},
      {"when", 50,
       {Aux("have", "present"), P(), P({{"case", "AV VP"}, {"av", "when"}}), P({{"av", "yet"}})}, false},
      {"be", 50, {Aux("be", "present"), P(), Verb("gerund"), P({{"av", "yet"}})}, false},
  });
}

// VP -> x x VP (d) and VP -> x NP x VP (i): the same chains under different
// names, "_continous" and "_continuous".
TEST(EnglishVerbPhraseActions, TwoAuxiliaries) {
  // As second auxiliary it fits after "have" but not after "be": "is been" is rejected. The
  // participle form is required too, because "have" followed by the gerund of "be" is rejected.
  const Kid been = Aux("be", "past_participle");
  // Follows "will", and the main verb's time then names the tense: a gerund gives
  // "future_continuous" in 40, 41 and 48 alike. A participle gives "future_will2" in 40 but
  // "future_will" in 41 and 48. "shall" and "would" before it are rejected in 40.
  const Kid beInf = Aux("be", "infinitive");
  // Used for the perfect after a modal. With a participle, "will" gives "future_perfect" and
  // "would" gives "conditional_perfect"; "would have" before an infinitive is rejected, so the
  // main verb's time is checked and not just the two auxiliaries.
  const Kid haveInf = Aux("have", "infinitive");
  // Two written words held under a single key with a space in it, so the pair fills one auxiliary
  // position. Its own time is "present" in each row; past or present comes from the "be" before
  // it. Only production 40 keeps that difference in the name, "future_goingto" against
  // "future_goingto_past"; 41 and 48 give "future_goingto" for both.
  const Kid goingTo = Aux("going to", "present");
  // The three productions need separate expectations even where the words agree. "have been" with
  // a participle is "present_perfect_simple" in 40 but is rejected with a subject in between (48)
  // or a "not" (41). Table (e) shares the "_continous" names of table (d), not the "_continuous"
  // ones of 48. The strings are expected letter for letter, so a name changed in one table must
  // not be carried over to the others. The last phrase is checked by shape as well: 40 rejects "VP
  // c VP", 48 rejects "VP PP" and 41 rejects "VP NP".
  RunCases({
      {"have been sleeping", 40, {Aux("have", "present"), been, Verb("gerund")}, true,
       {{"time", "present_perfect_continous"}, {"case", "x x VP"}}},
      {"had been sleeping", 40, {Aux("have", "past_tense"), been, Verb("gerund")}, true,
       {{"time", "past_perfect_continous"}}},
      {"have been seen", 40, {Aux("have", "present"), been, Verb("past_participle")}, true,
       {{"time", "present_perfect_simple"}}},
      {"had been seen", 40, {Aux("have", "past_tense"), been, Verb("past_participle")}, true,
       {{"time", "past_perfect_simple"}}},
      {"having been", 40, {Aux("have", "gerund"), been, Verb("gerund")}, false},
      {"have being", 40, {Aux("have", "present"), Aux("be", "gerund"), Verb("gerund")}, false},
      {"am going to", 40, {Aux("be", "present"), goingTo, Verb("infinitive")}, true, {{"time", "future_goingto"}}},
      {"was going to", 40, {Aux("be", "past_tense"), goingTo, Verb("infinitive")}, true,
       {{"time", "future_goingto_past"}}},
      {"is being", 40, {Aux("be", "present"), Aux("be", "gerund"), Verb("past_participle")}, true,
       {{"time", "present_continuous"}}},
      {"is been", 40, {Aux("be", "present"), been, Verb("past_participle")}, false},
      {"will be sleeping", 40, {Aux("will", "infinitive"), beInf, Verb("gerund")}, true,
       {{"time", "future_continuous"}}},
      {"will be seen", 40, {Aux("will", "infinitive"), beInf, Verb("past_participle")}, true,
       {{"time", "future_will2"}}},
      {"will be there", 40, {Aux("will", "infinitive"), beInf, Verb("infinitive")}, true, {{"time", "future_will"}}},
      {"will have slept", 40, {Aux("will", "infinitive"), haveInf, Verb("past_participle")}, true,
       {{"time", "future_perfect"}}},
      {"will do", 40, {Aux("will", "infinitive"), Aux("do", "infinitive"), Verb("infinitive")}, false},
      {"shall be", 40, {Aux("shall", "infinitive"), beInf, Verb("gerund")}, false},
      {"would be", 40, {Aux("would", "infinitive"), beInf, Verb("gerund")}, false},
      {"would have gone", 40, {Aux("would", "infinitive"), haveInf, Verb("past_participle")}, true,
       {{"time", "conditional_perfect"}, {"case", "x x VP"}}},
      {"would have go", 40, {Aux("would", "infinitive"), haveInf, Verb("infinitive")}, false},
      {"after joined phrases", 40, {Aux("will", "infinitive"), beInf, P({{"case", "VP c VP"}})}, false},

      {"have you been sleeping", 48, {Aux("have", "present"), P(), been, Verb("gerund")}, true,
       {{"time", "present_perfect_continuous"}, {"case", "x NP x VP"}}},
      {"had you been sleeping", 48, {Aux("have", "past_tense"), P(), been, Verb("gerund")}, true,
       {{"time", "past_perfect_continuous"}}},
      {"have you been seen", 48, {Aux("have", "present"), P(), been, Verb("past_participle")}, false},
      {"are you going to", 48, {Aux("be", "present"), P(), goingTo, Verb("infinitive")}, true,
       {{"time", "future_goingto"}}},
      {"were you going to", 48, {Aux("be", "past_tense"), P(), goingTo, Verb("infinitive")}, true,
       {{"time", "future_goingto"}}},
      {"will you be sleeping", 48, {Aux("will", "infinitive"), P(), beInf, Verb("gerund")}, true,
       {{"time", "future_continuous"}}},
      {"will you be seen", 48, {Aux("will", "infinitive"), P(), beInf, Verb("past_participle")}, true,
       {{"time", "future_will"}}},
      {"will you have slept", 48, {Aux("will", "infinitive"), P(), haveInf, Verb("past_participle")}, true,
       {{"time", "future_perfect"}}},
      {"can you be", 48, {Aux("can", "infinitive"), P(), beInf, Verb("gerund")}, false},
      {"over a prepositional phrase", 48, {Aux("will", "infinitive"), P(), beInf, P({{"case", "VP PP"}})}, false},

      // 41 VP -> x /not x VP, table (e)
      {"have not been sleeping", 41, {Aux("have", "present"), kNot, been, Verb("gerund")}, true,
       {{"time", "present_perfect_continous"}, {"case", "x /not x VP"}}},
      {"had not been sleeping", 41, {Aux("have", "past_tense"), kNot, been, Verb("gerund")}, true,
       {{"time", "past_perfect_continous"}}},
      {"have not been seen", 41, {Aux("have", "present"), kNot, been, Verb("past_participle")}, false},
      {"am not going to", 41, {Aux("be", "present"), kNot, goingTo, Verb("infinitive")}, true,
       {{"time", "future_goingto"}}},
      {"was not going to", 41, {Aux("be", "past_tense"), kNot, goingTo, Verb("infinitive")}, true,
       {{"time", "future_goingto"}}},
      {"will not be sleeping", 41, {Aux("will", "infinitive"), kNot, beInf, Verb("gerund")}, true,
       {{"time", "future_continuous"}}},
      {"will not be seen", 41, {Aux("will", "infinitive"), kNot, beInf, Verb("past_participle")}, true,
       {{"time", "future_will"}}},
      {"will not have slept", 41, {Aux("will", "infinitive"), kNot, haveInf, Verb("past_participle")}, true,
       {{"time", "future_perfect"}}},
      {"shall not be", 41, {Aux("shall", "infinitive"), kNot, beInf, Verb("gerund")}, false},
      {"over an object phrase", 41, {Aux("will", "infinitive"), kNot, beInf, P({{"case", "VP NP"}})}, false},
  });
}

// VP -> x /not (42), x /not NP (43), x /not NP VP (44): table (f).
TEST(EnglishVerbPhraseActions, NegatedAuxiliary) {
  // The opposite of kNot. Together with the row that gives no place at all, it shows that 42 needs
  // "last" to be present, and that merely not being "first" is not enough.
  const Kid notFirst = L("not", {{"seq", "first"}});
  // In 43 the noun phrase closes the sentence, so the "last" place is asked of it and not of
  // "not", which these rows pass without a place. The same production with a noun phrase marked
  // "first" is rejected.
  const Kid lastNP = P({{"seq", "last"}});
  // The names here follow the auxiliary, with little or no help from a main verb: "was not he
  // sleeping" gives "past_simple" in 44 although the verb is a gerund, where 45 gives
  // "past_continuous" for the same words without the subject. The perfect names lack the "_simple"
  // ending that 45 uses: "present_perfect" and "past_perfect". The same auxiliary can also differ
  // between productions: "did not" is "present_simple" in 42 and "past_simple" in 43. "can" gives
  // "permition" in both, from the infinitive in 42 and from the past in 43.
  RunCases({
      {"I can not.", 42, {Aux("can", "infinitive"), kNot}, true, {{"time", "permition"}, {"case", "x /not"}}},
      {"not not last", 42, {Aux("can", "infinitive"), notFirst}, false},
      {"not without place", 42, {Aux("can", "infinitive"), L("not")}, false},
      {"had not", 42, {Aux("have", "past_tense"), kNot}, true, {{"time", "past_perfect"}}},
      {"have not", 42, {Aux("have", "present"), kNot}, true, {{"time", "present_perfect"}}},
      {"did not", 42, {Aux("do", "past_tense"), kNot}, true, {{"time", "present_simple"}}},
      {"is not", 42, {Aux("be", "present"), kNot}, true, {{"time", "present_simple"}}},
      {"will not", 42, {Aux("will", "infinitive"), kNot}, true, {{"time", "future_will"}}},
      {"shall not", 42, {Aux("shall", "infinitive"), kNot}, true, {{"time", "future_will"}}},
      {"would not", 42, {Aux("would", "infinitive"), kNot}, false},
      {"did not it", 43, {Aux("do", "past_tense"), L("not"), lastNP}, true,
       {{"time", "past_simple"}, {"case", "x /not NP"}}},
      {"is not it", 43, {Aux("be", "present"), L("not"), lastNP}, true, {{"time", "present_simple"}}},
      {"could not it", 43, {Aux("can", "past_tense"), L("not"), lastNP}, true, {{"time", "permition"}}},
      {"phrase not last", 43, {Aux("do", "past_tense"), L("not"), P({{"seq", "first"}})}, false},
      {"was not he sleeping", 44, {Aux("be", "past_tense"), L("not"), P(), Verb("gerund")}, true,
       {{"time", "past_simple"}, {"case", "x /not NP VP"}}},
      {"has not he", 44, {Aux("have", "present"), L("not"), P(), Verb("past_participle")}, true,
       {{"time", "present_perfect"}}},
      {"must not he", 44, {Aux("must", "present"), L("not"), P(), Verb("infinitive")}, false},
  });
}

// VP -> x /not VP, table (g).
TEST(EnglishVerbPhraseActions, AuxiliaryNotVerbPhrase) {
  // An empty time and a rejection are different outcomes here. "doing not" and "is not an object"
  // are accepted with no time filled in, while "having not" is rejected. The shape rules depend on
  // the auxiliary: a "VP PP" is allowed after "be not" as a passive but not after "do not", and a
  // passive "VP VP" is allowed after "should not" and "cannot" but not after "has not". "can"
  // gives "ability" where 36 gives "permission". A participle "have" counts as past, so it makes
  // "past_perfect_simple".
  RunCases({
      {"is not sleeping", 45, {Aux("be", "present"), L("not"), Verb("gerund")}, true,
       {{"time", "present_continuous"}, {"case", "x /not VP"}, {"v", "sleep"}}},
      {"was not sleeping", 45, {Aux("be", "past_tense"), L("not"), Verb("gerund")}, true,
       {{"time", "past_continuous"}}},
      {"is not seen", 45, {Aux("be", "present"), L("not"), Verb("past_participle")}, true,
       {{"time", "present_continuous"}, {"time_case", "2"}}},
      {"was not seen", 45, {Aux("be", "past_tense"), L("not"), Verb("past_participle")}, true,
       {{"time", "past_continuous"}, {"time_case", "2"}}},
      // A bare verb after "be not" is the adjective ("is not open").
      {"is not open", 45, {Aux("be", "present"), L("not"), Verb("infinitive", "open")}, true,
       {{"time", "present_continuous"}, {"time_case", "2"}}},
      {"is not checked by", 45, {Aux("be", "present"), L("not"), P({{"case", "VP PP"}, {"time", "past_tense"}})}, true,
       {{"time", "present_continuous"}, {"time_case", "2"}}},
      {"do not click on", 45, {Aux("do", "present"), L("not"), P({{"case", "VP PP"}, {"time", "infinitive"}})}, false},
      {"is not an object", 45, {Aux("be", "present"), L("not"), P({{"case", "VP NP"}, {"time", "infinitive"}})}, true,
       {{"time", ""}, {"time_case", ""}}},
      {"do not know", 45, {Aux("do", "present"), L("not"), Verb("infinitive", "know")}, true,
       {{"time", "present_simple"}, {"v", "know"}}},
      {"do not go", 45, {Aux("do", "infinitive"), L("not"), Verb("infinitive", "go")}, true,
       {{"time", "present_simple"}}},
      {"did not go", 45, {Aux("do", "past_tense"), L("not"), Verb("infinitive")}, true, {{"time", "past_simple"}}},
      {"doing not", 45, {Aux("do", "gerund"), L("not"), Verb("infinitive")}, true, {{"time", ""}}},
      {"have not eaten", 45, {Aux("have", "present"), L("not"), Verb("past_participle")}, true,
       {{"time", "present_perfect_simple"}}},
      {"had not eaten", 45, {Aux("have", "past_participle"), L("not"), Verb("past_participle")}, true,
       {{"time", "past_perfect_simple"}}},
      {"having not", 45, {Aux("have", "gerund"), L("not"), Verb("past_participle")}, false},
      {"will not go", 45, {Aux("will", "infinitive"), L("not"), Verb("infinitive")}, true, {{"time", "future_will"}}},
      {"shall not go", 45, {Aux("shall", "infinitive"), L("not"), Verb("infinitive")}, true,
       {{"time", "future_will"}}},
      {"would not go", 45, {Aux("would", "infinitive"), L("not"), Verb("infinitive")}, true,
       {{"time", "possible_future"}}},
      {"cannot swim", 45, {Aux("can", "infinitive"), L("not"), Verb("infinitive", "swim")}, true,
       {{"time", "ability"}}},
      {"must not", 45, {Aux("must", "infinitive"), L("not"), Verb("infinitive")}, true, {{"time", "infinitive"}}},
      {"over an auxiliary phrase", 45, {Aux("do", "present"), L("not"), P({{"case", "x VP"}})}, false},
      {"should not over a passive", 45,
       {Aux("should", "infinitive"), L("not"), P({{"case", "VP VP"}, {"time", "infinitive"}, {"time_case", "2"}})},
       true, {{"time", "infinitive"}}},
      {"cannot over a passive", 45,
       {Aux("can", "infinitive"), L("not"), P({{"case", "VP VP"}, {"time", "infinitive"}, {"time_case", "2"}})}, true,
       {{"time", "ability"}}},
      {"has not over a passive", 45,
       {Aux("have", "present"), L("not"), P({{"case", "VP VP"}, {"time", "infinitive"}, {"time_case", "2"}})}, false},
  });
}

// VP -> x NP VP, table (h): question order, agreement from the noun phrase.
TEST(EnglishVerbPhraseActions, QuestionOrder) {
  // The subject stands between auxiliary and verb, so the verb phrase has to take its agreement
  // from this child: "person" becomes "agent" and "gender" becomes "agent_gender" on the result.
  // Both are set so that one row can check the two copies together.
  const Kid you = P({{"person", "2PS"}, {"gender", "feminine"}});
  // "A_t" is there to be carried up to the result. It is still needed after this step, because 54
  // refuses an ordinary object to a verb phrase whose "A_t" is "i" and lets only a time unit
  // through.
  const Kid sleep = P({{"case", "v"}, {"time", "infinitive"}, {"A_t", "i"}});
  // Only the "do" rows depend on the end mark: the same children pass with "?" and fail with ".",
  // while "be", "have" and the modals are accepted with none given. A gerund "do" is still
  // accepted with an empty time, and the agent is copied even then. Two results differ from
  // production 36: "would" gives "future_would" instead of "possible_future", and a verb phrase
  // that already has an auxiliary is allowed. A bare verb after "be" is not read as an adjective
  // here, so "are the files open" is rejected.
  RunCases({
      {"do you sleep?", 47, {Aux("do", "present"), you, sleep}, true,
       {{"time", "present_simple"}, {"agent", "2PS"}, {"agent_gender", "feminine"}, {"A_t", "i"},
        {"case", "x NP VP"}},
       "?"},
      {"did you sleep?", 47, {Aux("do", "past_tense"), you, sleep}, true, {{"time", "past_simple"}}, "?"},
      {"do you sleep.", 47, {Aux("do", "present"), you, sleep}, false, {}, "."},
      {"doing you", 47, {Aux("do", "gerund"), you, sleep}, true, {{"time", ""}, {"agent", "2PS"}}, "?"},
      {"is he sleeping", 47, {Aux("be", "present"), P({{"person", "3PS"}}), Verb("gerund")}, true,
       {{"time", "present_continuous"}, {"agent", "3PS"}}},
      {"was he sleeping", 47, {Aux("be", "past_tense"), P({{"person", "3PS"}}), Verb("gerund")}, true,
       {{"time", "past_continuous"}}},
      {"is he seen", 47, {Aux("be", "present"), you, Verb("past_participle")}, true,
       {{"time", "present_continuous"}, {"time_case", "2"}}},
      {"are the files open", 47, {Aux("be", "present"), you, Verb("infinitive", "open")}, false},
      {"have you eaten", 47, {Aux("have", "present"), you, Verb("past_participle")}, true,
       {{"time", "present_perfect_simple"}}},
      {"had you eaten", 47, {Aux("have", "past_tense"), you, Verb("past_participle")}, true,
       {{"time", "past_perfect_simple"}}},
      {"having you", 47, {Aux("have", "gerund"), you, Verb("past_participle")}, false},
      {"will you", 47, {Aux("will", "infinitive"), you, sleep}, true, {{"time", "future_will"}}},
      {"would you", 47, {Aux("would", "infinitive"), you, sleep}, true, {{"time", "future_would"}}},
      {"can you", 47, {Aux("can", "infinitive"), you, sleep}, true, {{"time", "permission"}}},
      {"must you", 47, {Aux("must", "infinitive"), you, sleep}, true, {{"time", "infinitive"}}},
      {"over a joined phrase", 47, {Aux("will", "infinitive"), you, P({{"case", "VP c VP"}})}, false},
      {"over an auxiliary phrase", 47, {Aux("will", "infinitive"), you, P({{"case", "x VP"}})}, true},
  });
}

// The "be" and "do" rows that store a time put "agent" before "A_t".
TEST(EnglishVerbPhraseActions, QuestionOrderFeatureOrder) {
  // The row tables list just the features a row cares about and so cannot pin down the order of
  // the whole list. This type holds what is needed to check that order for production 47.
  struct SCase {
    // Selects the table branch, and its key labels a failed comparison.
    Kid aux;
    // Always has "A_t" set, since the position of that feature relative to "agent" is what the
    // test is about.
    Kid verb;
    // Names in the order in which they must be stored, without values. The list has to be
    // complete: vectors are equal only with the same length and order, so one extra feature on the
    // result fails the case as well.
    std::vector<std::string> names;
  };
  // Person and gender are both filled so that "agent" and "agent_gender" both turn up in the list
  // and have a position to check.
  const Kid you = P({{"person", "2PS"}, {"gender", "masculine"}});
  // The cases cover the different orders. "do" and "be" give time, agent, A_t; a passive after
  // "be" puts "time_case" between "agent" and "A_t"; "have" gives time, A_t, agent. In all four
  // "agent_gender" and then "case" come last. The verb children have no "v", so none is listed;
  // adding one could lengthen the result and would then need the expected names changed.
  const std::vector<SCase> cases = {
      {Aux("do", "present"), P({{"case", "v"}, {"A_t", "i"}}), {"time", "agent", "A_t", "agent_gender", "case"}},
      {Aux("be", "present"), P({{"case", "v"}, {"time", "gerund"}, {"A_t", "i"}}),
       {"time", "agent", "A_t", "agent_gender", "case"}},
      {Aux("be", "present"), P({{"case", "v"}, {"time", "past_participle"}, {"A_t", "i"}}),
       {"time", "agent", "time_case", "A_t", "agent_gender", "case"}},
      {Aux("have", "present"), P({{"case", "v"}, {"A_t", "i"}}), {"time", "A_t", "agent", "agent_gender", "case"}},
  };
  // The cases share only the constant subject; each one gets a new harness, so features written by
  // one run cannot show up in the next.
  for (const auto& c : cases) {
    // Children go in the order of the production, auxiliary, subject, verb phrase. The "?" is
    // needed for the "do" case, which 47 rejects in a sentence that ends otherwise; the "be" and
    // "have" cases do not depend on it.
    ActionHarness h({c.aux, you, c.verb}, "?");
    // A rejected case has no result worth comparing, so this ends the whole test, and the cases
    // after it are not run.
    ASSERT_EQ(h.Run(47), 1);
    // Declared inside the loop so that it starts empty for each case; otherwise the names of
    // earlier cases would stay in front.
    std::vector<std::string> names;
    // Walks the result in stored order and keeps the names only. The values are left out because
    // the rows of QuestionOrder already check them.
    for (const auto& [name, value] : ToFeatures(h.features)) names.push_back(name);
    // A mismatch is reported but the loop goes on, so one run shows every branch whose order
    // changed. Two cases print the key "be"; the expected list in the message tells them apart, as
    // only the passive one contains "time_case".
    EXPECT_EQ(names, c.names) << c.aux.key;
  }
}

// Both productions put "be" before its subject, so the agent has to come from the noun phrase that
// follows. They treat a form of "be" they have no name for differently: 51 accepts the infinitive
// and leaves time and agent empty, while 52 accepts a past "be" after "where" in the same way but
// rejects it after "there".
TEST(EnglishVerbPhraseActions, InvertedAndExistential) {
  // Production 51 has three conditions, each with a row that breaks just that one: the verb is
  // "be", it opens the sentence, and the sentence ends in "?". In 52 the number goes before the
  // person: after "where", a singular noun phrase marked "1PS" still gives "3PS", and after
  // "there" a plural one gives "3PP". Only without a number is the person used, as in "here we
  // are" with "1PP". The adverb picks the time, "present_continuous" after "where" and
  // "av_present_simple" after "here" and "there". A phrase that begins with an adjective is
  // rejected after "here".
  RunCases({
      // 51 VP -> x NP NP, table (j)
      {"is it a book?", 51, {L("be", {{"time", "present"}, {"seq", "first"}}), P({{"person", "3PS"}}), P()}, true,
       {{"time", "present_simple"}, {"agent", "3PS"}, {"case", "x NP NP"}}, "?"},
      {"was it a book?", 51, {L("be", {{"time", "past_tense"}, {"seq", "first"}}), P({{"person", "3PS"}}), P()},
       true, {{"time", "past_simple"}, {"agent", "3PS"}}, "?"},
      {"be it a book?", 51, {L("be", {{"time", "infinitive"}, {"seq", "first"}}), P({{"person", "3PS"}}), P()}, true,
       {{"time", ""}, {"agent", ""}, {"case", "x NP NP"}}, "?"},
      {"without question mark", 51, {L("be", {{"time", "present"}, {"seq", "first"}}), P(), P()}, false, {}, "."},
      {"not first", 51, {L("be", {{"time", "present"}}), P(), P()}, false, {}, "?"},
      {"do", 51, {L("do", {{"time", "present"}, {"seq", "first"}}), P(), P()}, false, {}, "?"},
      // 52 VP -> av x NP, table (k)
      {"where is the station", 52,
       {L("where"), Aux("be", "present"), P({{"number", "singular"}, {"gender", "feminine"}, {"person", "1PS"}})}, true,
       {{"time", "present_continuous"}, {"agent", "3PS"}, {"agent_gender", "feminine"}, {"case", "av x NP"}}},
      {"where was the station", 52, {L("where"), Aux("be", "past_tense"), P({{"number", "singular"}})}, true,
       {{"time", ""}, {"agent", ""}, {"case", "av x NP"}}},
      {"where has", 52, {L("where"), Aux("have", "present"), P()}, false},
      {"there are two dogs", 52, {L("there"), Aux("be", "present"), P({{"number", "plural"}})}, true,
       {{"time", "av_present_simple"}, {"agent", "3PP"}}},
      {"here we are", 52, {L("here"), Aux("be", "present"), P({{"person", "1PP"}})}, true,
       {{"time", "av_present_simple"}, {"agent", "1PP"}}},
      {"there were", 52, {L("there"), Aux("be", "past_tense"), P()}, false},
      {"here is old", 52, {L("here"), Aux("be", "present"), P({{"first", "a"}})}, false},
      {"there has", 52, {L("there"), Aux("have", "present"), P()}, false},
      {"what is", 52, {L("what"), Aux("be", "present"), P()}, false},
  });
}

// Production 54 adds one object and leaves notes about it, "NP_first" and "NP_type", on the verb
// phrase. When the same production is tried again on its own result, it reads those notes to
// decide whether a second noun phrase may follow. Production 55 takes both objects in one step and
// therefore accepts only a verb phrase that has none yet.
TEST(EnglishVerbPhraseActions, Objects) {
  // The plain case that both productions accept: no object so far and no "A_t" that would make the
  // verb intransitive. A rejected row that uses it therefore fails because of its noun phrases.
  const Kid verb = Verb("present");
  // "first" and "type" come back on the result as "NP_first" and "NP_type". The "n" case makes it
  // a bare noun, which is what stops it as a second object: a phrase with the same type "03" but
  // the case "a NP" is accepted after an object as a time.
  const Kid noun = P({{"first", "n"}, {"type", "03"}, {"case", "n"}});
  // What is already attached decides most rows. After one object, a further phrase fails if the
  // first was a pronoun or has type "06", if the verb is "be", or if the new phrase is a bare noun
  // or starts with an article. "by" blocks an object only together with "open_gerund", because the
  // noun then belongs to the gerund inside the phrase. A purpose on the object is refused after
  // "allow" but not after "use". In 55 the type of a leading pronoun matters before a bare noun:
  // "d" is rejected, as the two form one phrase, and "p" is accepted.
  RunCases({
      // 54 VP -> VP NP
      {"object", 54, {verb, noun}, true, {{"case", "VP NP"}, {"NP_first", "n"}, {"NP_type", "03"}, {"v", "sleep"}}},
      {"this", 54, {verb, P({{"this", "yes"}})}, false},
      {"intransitive verb", 54, {P({{"case", "v"}, {"A_t", "i"}}), noun}, false},
      {"intransitive with time unit", 54, {P({{"case", "v"}, {"A_t", "i"}}), P({{"type", "12"}})}, true},
      {"after a pronoun object", 54, {P({{"case", "VP NP"}, {"NP_first", "pn"}}), noun}, false},
      // A clause without its relative pronoun ends the object: "the direction
      // you are moving", "the sheet area you want".
      {"object with a clause without its relative pronoun", 54,
       {verb, P({{"first", "n"}, {"case", "NP pn VP"}, {"bare_relative", "yes"}})}, true, {{"bare_relative", "yes"}}},
      {"after an object with such a clause", 54, {P({{"case", "VP NP"}, {"NP_first", "at"}, {"bare_relative", "yes"}}),
                                                  P({{"first", "a"}, {"case", "a"}})}, false},
      {"such a clause after an object", 54,
       {P({{"case", "VP NP"}, {"NP_first", "at"}}), P({{"first", "n"}, {"case", "NP pn VP"}, {"bare_relative", "yes"}})},
       false},
      {"after a number object", 54, {P({{"case", "VP NP"}, {"NP_type", "06"}}), noun}, false},
      {"second object after be", 54, {P({{"case", "VP NP"}, {"v_be", "yes"}}), noun}, false},
      {"second object with article", 54, {P({{"case", "VP NP"}}), P({{"case", "at NP"}})}, false},
      {"bare noun after an object", 54, {P({{"case", "VP NP"}, {"NP_first", "n"}}), noun}, false},
      {"bare noun after an object and a place", 54, {P({{"case", "x VP"}, {"NP_first", "at"}}), noun}, false},
      {"time after an object", 54, {P({{"case", "VP NP"}, {"NP_first", "n"}}), P({{"type", "03"}, {"case", "a NP"}})},
       true, {{"NP_type", "03"}}},
      {"after two objects", 54, {P({{"case", "VP NP NP"}}), noun}, false},
      {"after joined phrases", 54, {P({{"case", "VP VP"}}), noun}, false},
      {"after prepositional phrase", 54, {P({{"case", "VP PP"}}), noun}, false},
      {"after object pronoun", 54, {P({{"case", "VP pn"}}), noun}, false},
      {"after by and a bare gerund", 54, {P({{"case", "x VP"}, {"p", "by"}, {"open_gerund", "yes"}}), noun}, false},
      {"after by and a noun", 54, {P({{"case", "x VP"}, {"p", "by"}}), noun}, true},
      {"object before a purpose after allow", 54,
       {P({{"case", "v"}, {"v", "allow"}}), P({{"case", "at NP"}, {"to_purpose", "yes"}})}, false},
      {"object before a purpose after use", 54,
       {P({{"case", "v"}, {"v", "use"}}), P({{"case", "at NP"}, {"to_purpose", "yes"}})}, true},
      // 55 VP -> VP NP NP
      {"two objects", 55, {verb, P({{"case", "pn"}, {"type", "p"}}), P({{"case", "at NP"}})}, true,
       {{"case", "VP NP NP"}}},
      {"this", 55, {verb, P({{"this", "yes"}}), noun}, false},
      {"intransitive", 55, {P({{"case", "v"}, {"A_t", "i"}}), noun, noun}, false},
      {"after an object", 55, {P({{"case", "VP NP"}}), noun, noun}, false},
      {"joined first", 55, {verb, P({{"case", "NP c NP"}}), noun}, false},
      {"first ending in a clause without its relative pronoun", 55,
       {verb, P({{"case", "at NP"}, {"bare_relative", "yes"}}), noun}, false},
      {"joined second", 55, {verb, noun, P({{"case", "NP c NP"}})}, false},
      {"pronoun second", 55, {verb, noun, P({{"case", "pn"}})}, false},
      {"demonstrative and noun", 55, {verb, P({{"case", "pn"}, {"type", "d"}}), P({{"case", "n"}})}, false},
      {"personal pronoun and noun", 55, {verb, P({{"case", "pn"}, {"type", "p"}}), P({{"case", "n"}})}, true},
  });
}

// VP -> /please VP passes the verb phrase's features, "case" included, as they are.
TEST(EnglishVerbPhraseActions, PleaseKeepsFeatures) {
  // The "case" of "VP NP" is the feature to watch: the other verb-phrase actions commonly write
  // the name of their own production there, and here it must survive. "NP_first" must survive as
  // well, since 54 reads it when another noun phrase follows.
  const Features close = {{"case", "VP NP"}, {"time", "infinitive"}, {"v", "close"}, {"NP_first", "at"}};
  // "please" is given no features, so whatever appears on the result can only come from the verb
  // phrase or from the action itself.
  ActionHarness h({L("please"), P(close)});
  // A rejection ends the test here, because the checks below would otherwise compare a result that
  // was never built.
  ASSERT_EQ(h.Run(57), 1);
  // Compares the whole list rather than chosen names, so a feature that the action adds, drops or
  // changes fails the test, even one that no row would have thought to list.
  EXPECT_EQ(ToFeatures(h.features), close);
  // The comparison is exact, not within a tolerance. It holds if the action stores this same float
  // value; a weight reached by arithmetic could differ in the last bit and fail. The weight is the
  // only trace that "please" leaves, as the features are those of the verb phrase alone.
  EXPECT_EQ(h.weight, 1.01f);
}

}  // namespace

// Transfer rules of the verb-phrase productions on small trees.

#include <string>

#include "tests/modules/enpttransfer/RecordingParse.h"

namespace enpttest {
namespace {

// A macro, not a std::string, so that it joins the string literals around it at compile time: "VP
// -> " NAO "[1]" is one literal. The accented letter is the single byte E3, and expected text
// elsewhere uses the same one-byte form. A hex escape takes as many hex digits as follow it; here
// "o" ends it, but a letter from a to f in that place would be swallowed.
#define NAO "/n\xE3o"
// Agreement links for the target child at position 1. Each link reads
// "child.feature<=source.feature", where v is the vertex above the children and c0, c1, c2 number
// the children in the order of the target template, not in English order. Links are joined with ";
// ", so these constants can be put into longer expected strings.
const std::string kAgent1 = "c1.agent<=v.agent; c1.agent_gender<=v.agent_gender";
// The same pair for position 2, needed when an extra word or a second auxiliary stands before the
// main verb.
const std::string kAgent2 = "c2.agent<=v.agent; c2.agent_gender<=v.agent_gender";

// Rule 32 turns a single verb word into a target verb with a person and a tense. What comes down
// from the vertex has priority: a Portuguese tense passes through, and an English tense name is
// translated when there is a subject. Without a subject the rule falls back to 3PS, and the
// position of the word or the verb itself decides between imperative and infinitive.
TEST(VerbRules, VerbWordTenseAndAgreement) {
  // The place of the word in the sentence. With no subject and no tense above, "first" gives
  // time=imperativo and "last" gives time=infinitivo; with a subject, as in the first case, the
  // "last" word becomes ipresente.
  const Features first = {{"seq", "first"}}, last = {{"seq", "last"}};
  // A case holds its name, the rule number, the source features, one feature set for each source
  // child, the vertex features, and then the expected template, links, vertex and target children.
  // Optional words follow, keyed by source child. Expected features stand in the order they were
  // set: a time already on the vertex comes before a filled-in agent, as in "time=imperativo
  // agent=3PS", while two filled-in values read "agent=3PS time=imperativo". A forced verb of 50
  // characters replaces the word; one of 51 is ignored and v[0] stays.
  RunCases({
      {"subject, no tense", 32, {}, {last}, {{"agent", "1PS"}}, {"VP -> v[0]", "", "agent=1PS", {"agent=1PS time=ipresente"}}},
      {"imperative", 32, {}, {first}, {}, {"VP -> v[0]", "", "", {"agent=3PS time=imperativo"}}},
      {"verb before an object", 32, {}, {first}, {{"object", "yes"}},
       {"VP -> v[0]", "", "object=yes", {"object=yes agent=3PS time=imperativo"}}},
      {"infinitive", 32, {}, {last}, {}, {"VP -> v[0]", "", "", {"agent=3PS time=infinitivo"}}},
      // A step on the screen that no phrase above gave a tense (a part of a
      // sentence that does not parse whole) is the next step of an
      // instruction; with a capital it is a label, and other verbs wait.
      {"step on the screen", 32, {{"v", "click"}}, {{}}, {{"time", "infinitive"}},
       {"VP -> v[0]", "", "time=infinitive", {"time=imperativo agent=3PS"}}},
      {"label", 32, {{"v", "select"}, {"v_capital", "yes"}}, {{}}, {{"time", "infinitive"}},
       {"VP -> v[0]", "", "time=infinitive", {"time=infinitivo agent=3PS"}}},
      {"other verb", 32, {{"v", "create"}}, {{}}, {{"time", "infinitive"}},
       {"VP -> v[0]", "", "time=infinitive", {"time=infinitivo agent=3PS"}}},
      {"step with a chosen tense", 32, {{"v", "click"}}, {{}}, {{"time", "infinitivo"}},
       {"VP -> v[0]", "", "time=infinitivo", {"time=infinitivo"}}},
      {"Portuguese tense passes", 32, {}, {last}, {{"time", "gerundio"}},
       {"VP -> v[0]", "", "time=gerundio", {"time=gerundio"}}},
      {"Portuguese tense with subject", 32, {}, {last}, {{"agent", "1PP"}, {"time", "ipresente"}},
       {"VP -> v[0]", "", "agent=1PP time=ipresente", {"agent=1PP time=ipresente"}}},
      {"past, stative verb", 32, {}, {last}, {{"agent", "3PP"}, {"time", "past_perfect_continous"}},
       {"VP -> v[0]", "", "agent=3PP time=past_perfect_continous", {"A_s=01 agent=3PP time=ipreteritoimperfeito"}},
       {}, {{"v", {{"A_s", "01"}}}}},
      {"past, no subject", 32, {}, {last}, {{"time", "past_tense"}},
       {"VP -> v[0]", "", "time=past_tense", {"time=participio agent=3PS"}}},
      {"spelling not in the table", 32, {}, {last}, {{"agent", "1PS"}, {"time", "present_perfect_continuous"}},
       {"VP -> v[0]", "", "agent=1PS time=present_perfect_continuous",
        {"agent=1PS time=present_perfect_continuous"}}},
      {"the verb's own translation", 32, {{"v", "eat"}}, {last}, {{"v", "eat"}, {"agent", "1PS"}},
       {"VP -> v[0]", "", "agent=1PS", {"agent=1PS time=ipresente"}}},
      {"same verb under a Portuguese tense", 32, {{"v", "eat"}}, {last}, {{"v", "eat"}, {"time", "participio"}},
       {"VP -> /eat[0]", "", "v=eat time=participio", {"time=participio"}}},
      {"forced verb", 32, {{"v", "think"}}, {last}, {{"v", "achar que"}, {"agent", "1PS"}},
       {"VP -> /achar que[0]", "", "v=achar que agent=1PS", {"agent=1PS time=ipresente"}}},
      {"be as estar", 32, {{"v", "be"}}, {{{"v_be", "yes"}}}, {{"v_estar", "yes"}, {"v", "ir"}},
       {"VP -> /estar[0]", "", "v_estar=yes v=ir", {"agent=3PS time=infinitivo"}}},
      {"forced verb too long", 32, {}, {last}, {{"v", std::string(51, 'v')}, {"agent", "1PS"}},
       {"VP -> v[0]", "", "v=" + std::string(51, 'v') + " agent=1PS", {"agent=1PS time=ipresente"}}},
      {"forced verb that just fits", 32, {}, {last}, {{"v", std::string(50, 'v')}, {"agent", "1PS"}},
       {"VP -> /" + std::string(50, 'v') + "[0]", "", "v=" + std::string(50, 'v') + " agent=1PS",
        {"agent=1PS time=ipresente"}}},
  });

  // Every name of the tense table is found.
  struct SClass {
    // The time put on the vertex, and also the label shown when a check fails.
    const char* time;
    // The tense the verb must get, or nullptr when the name is not in the table and has to reach
    // the verb unchanged.
    const char* tense;
  };
  // The last three names must not match. "a" sorts before the listed names, "zz" sorts after them,
  // and "past" is only the beginning of several, so a search that stopped early or accepted a
  // prefix would fail here. With a subject even "infinitive" becomes the finite ipresente, unlike
  // the subjectless steps and labels above.
  for (const SClass& c : {SClass{"future", "ifuturodopresente"}, SClass{"future_will", "ifuturodopresente"},
                          SClass{"gerund", "gerundio"}, SClass{"infinitive", "ipresente"},
                          SClass{"past_continuous", "ipreteritoperfeito"},
                          SClass{"past_participle", "ipreteritoperfeito"},
                          SClass{"past_perfect_continous", "ipreteritoperfeito"},
                          SClass{"past_simple", "ipreteritoperfeito"}, SClass{"past_tense", "ipreteritoperfeito"},
                          SClass{"present", "ipresente"}, SClass{"present_simple", "ipresente"},
                          SClass{"a", nullptr}, SClass{"zz", nullptr}, SClass{"past", nullptr}}) {
    // The rows share one EXPECT_EQ, so without this a failure would not tell which name caused it
    // directly.
    SCOPED_TRACE(c.time);
    // A new object for each name, so that no feature set by one run can reach the next.
    CTransfer t(32);
    // The subject is necessary: with agent=1PS the table decides the tense, and the imperative and
    // infinitive readings of a subjectless verb do not come into play.
    t.Vertex({{"agent", "1PS"}, {"time", c.time}}).Children({{}}).Run();
    // "future" must give "agent=1PS time=ifuturodopresente" and "zz" must give "agent=1PS
    // time=zz". The parentheses are needed because + binds tighter than the conditional operator,
    // and the std::string on the left lets the two character pointers be appended.
    EXPECT_EQ(t.Child(0), std::string("agent=1PS time=") + (c.tense != nullptr ? c.tense : c.time));
  }
}

// Rules 33 to 35 attach a word beside a verb phrase. The main question is where an object pronoun
// goes: a clitic such as "her" moves in front of the verb, "this", "that" and "it" stay behind it,
// and in an instruction the pronoun's own place is emptied and the verb carries the clitic
// instead.
TEST(VerbRules, AdverbsAndPronounsAroundVerbs) {
  // Everything the vertex knows is passed to the verb phrase at target position 1, including a
  // forced verb in v. Where the verb phrase stays first, the cases below spell out the same four
  // links for c0.
  const std::string down = "c1.agent<=v.agent; c1.agent_gender<=v.agent_gender; c1.time<=v.time; c1.v<=v.v";
  // In a bracket such as [1;1;0] the first entry is the source child and the last is its new
  // position, so "pn[1;1;0] VP[0;0;1]" swaps the two. An instruction is recognized in two ways:
  // the verb is the first word (seq=first), or the vertex already has time=imperativo. The verb
  // then gets clitic=o for "it" or clitic=os for "them". Rule 35 uses no links; it copies agent
  // and time straight into the verb.
  RunCases({
      {"adverb first", 33, {}, {{{"av", "always"}}, {}}, {}, {"VP -> AV[0] VP[1]", down, "", {"av=always", ""}}},
      {"clitic before the verb", 34, {}, {{}, {{"A_t", "r"}}}, {{"agent", "3PS"}},
       {"VP -> pn[1;1;0] VP[0;0;1]", down, "agent=3PS", {"A_t=r", ""}}, {{1, "her"}}},
      {"this", 34, {}, {{}, {{"A_t", "d"}}}, {},
       {"VP -> VP[0] /isto[1]", "c0.agent<=v.agent; c0.agent_gender<=v.agent_gender; c0.time<=v.time; c0.v<=v.v",
        "", {"object=yes", "A_t=d"}}, {{1, "this"}}},
      {"that", 34, {}, {{}, {}}, {}, {"VP -> VP[0] /aquilo[1]",
        "c0.agent<=v.agent; c0.agent_gender<=v.agent_gender; c0.time<=v.time; c0.v<=v.v", "", {"object=yes", ""}}, {{1, "that"}}},
      {"it", 34, {}, {{}, {}}, {}, {"VP -> VP[0] pn[1]",
        "c0.agent<=v.agent; c0.agent_gender<=v.agent_gender; c0.time<=v.time; c0.v<=v.v", "", {"object=yes", ""}}, {{1, "it"}}},
      // An instruction takes the object pronoun after the verb; the verb word
      // writes it ("Salve-o").
      {"instruction and pronoun", 34, {}, {{{"seq", "first"}}, {}}, {},
       {"VP -> VP[0] /[1]", "c0.agent<=v.agent; c0.agent_gender<=v.agent_gender; c0.time<=v.time; c0.v<=v.v", "",
        {"clitic=o", ""}}, {{1, "it"}}},
      {"instruction after and", 34, {}, {{}, {}}, {{"time", "imperativo"}},
       {"VP -> VP[0] /[1]", "c0.agent<=v.agent; c0.agent_gender<=v.agent_gender; c0.time<=v.time; c0.v<=v.v",
        "time=imperativo", {"clitic=os", ""}}, {{1, "them"}}},
      {"verb and date", 35, {}, {{}, {}}, {{"agent", "1PS"}, {"time", "ipresente"}},
       {"VP -> v[0] VP[1]", "", "agent=1PS time=ipresente", {"agent=1PS time=ipresente", ""}}},
  });
}

// Rule 36 handles one auxiliary and a verb. The time and time_case of the source pick the
// Portuguese auxiliary, its tense and the form of the main verb. If Portuguese needs only one
// verb, the auxiliary becomes the empty word "/" and the tense moves to child 1: "will" plus verb
// gives "" and "time=ifuturodopresente".
TEST(VerbRules, OneAuxiliary) {
  // The auxiliary needs only the person. Gender goes to the main verb through kAgent1, since a
  // participle after "ser" or "estar" agrees with the subject; after "ter" it does not, so the
  // "had" cases expect this link alone.
  const std::string c0 = "c0.agent<=v.agent";
  // time_case "2" separates "be" plus participle from "be" plus gerund, and then the time of the
  // second child matters. For "was written" it is past_tense, which gives "ser" in
  // ipreteritoperfeito; for "was open" it is present, which gives "estar" in ipreteritoimperfeito.
  // The cases "been" and "gone" also name the verb, as v=estar and v=ir, because the participle
  // itself is part of the auxiliary there.
  RunCases({
      {"is writing", 36, {{"time", "present_continuous"}}, {{}, {}}, {},
       {"VP -> /estar[0] VP[1]", c0 + "; " + kAgent1, "", {"time=ipresente", "time=gerundio"}}},
      // "be" + participle: a state with "estar" in the present, the passive with
      // "ser" in the past and before a movement or an agent; a bare verb after
      // "be" (an adjective) is always a state.
      {"is written", 36, {{"time", "present_continuous"}, {"time_case", "2"}}, {{}, {{"time", "past_participle"}}}, {},
       {"VP -> /estar[0] VP[1]", c0 + "; " + kAgent1, "", {"time=ipresente", "time=participio"}}},
      {"are moved to", 36, {{"time", "present_continuous"}, {"time_case", "2"}},
       {{}, {{"time", "past_participle"}, {"p", "to"}}}, {},
       {"VP -> /ser[0] VP[1]", c0 + "; " + kAgent1, "", {"time=ipresente", "time=participio"}}},
      // ... and before a purpose ("é usado para"); some participles are never a
      // state ("são usados").
      {"is used to", 36, {{"time", "present_continuous"}, {"time_case", "2"}},
       {{}, {{"time", "past_tense"}, {"to_verb", "yes"}}}, {},
       {"VP -> /ser[0] VP[1]", c0 + "; " + kAgent1, "", {"time=ipresente", "time=participio"}}},
      {"is used", 36, {{"time", "present_continuous"}, {"time_case", "2"}}, {{}, {{"time", "past_tense"}, {"v", "use"}}},
       {}, {"VP -> /ser[0] VP[1]", c0 + "; " + kAgent1, "", {"time=ipresente", "time=participio"}}},
      {"was written", 36, {{"time", "past_continuous"}, {"time_case", "2"}}, {{}, {{"time", "past_tense"}}}, {},
       {"VP -> /ser[0] VP[1]", c0 + "; " + kAgent1, "", {"time=ipreteritoperfeito", "time=participio"}}},
      {"was open", 36, {{"time", "past_continuous"}, {"time_case", "2"}}, {{}, {{"time", "present"}}}, {},
       {"VP -> /estar[0] VP[1]", c0 + "; " + kAgent1, "", {"time=ipreteritoimperfeito", "time=participio"}}},
      {"was writing", 36, {{"time", "past_continuous"}}, {{}, {}}, {},
       {"VP -> /estar[0] VP[1]", c0 + "; " + kAgent1, "", {"time=ipreteritoimperfeito", "time=gerundio"}}},
      // The present perfect of a finished event is the preterite.
      {"has been", 36, {{"time", "present_perfect_simple"}, {"time_case", "been"}}, {{}, {}}, {},
       {"VP -> /[0] VP[1]", kAgent1, "", {"", "time=ipreteritoperfeito v=estar"}}},
      {"has gone", 36, {{"time", "present_perfect_simple"}, {"time_case", "gone"}}, {{}, {}}, {},
       {"VP -> /[0] VP[1]", kAgent1, "", {"", "time=ipreteritoperfeito v=ir"}}},
      {"has eaten", 36, {{"time", "present_perfect_simple"}}, {{}, {}}, {},
       {"VP -> /[0] VP[1]", kAgent1, "", {"", "time=ipreteritoperfeito"}}},
      {"had been", 36, {{"time", "past_perfect_simple"}, {"time_case", "been"}}, {{}, {}}, {},
       {"VP -> /ter[0] VP[1]", c0, "", {"time=ipreteritoimperfeito", "time=participio v=estar"}}},
      {"had gone", 36, {{"time", "past_perfect_simple"}, {"time_case", "gone"}}, {{}, {}}, {},
       {"VP -> /ter[0] VP[1]", c0, "", {"time=ipreteritoimperfeito", "time=participio v=ir"}}},
      // Under "if" the parent clause chose a subjunctive: "se tivesse chovido".
      {"if it had rained", 36, {{"time", "past_perfect_simple"}}, {{}, {}}, {{"time", "spreteritoimperfeito"}},
       {"VP -> /ter[0] VP[1]", c0, "time=spreteritoimperfeito", {"time=spreteritoimperfeito", "time=participio"}}},
      {"can", 36, {{"time", "permission"}}, {{}, {}}, {},
       {"VP -> /poder[0] VP[1]", c0 + "; " + kAgent1, "", {"time=ipresente", "time=infinitivo"}}},
      {"could", 36, {{"time", "permission_polite"}}, {{}, {}}, {},
       {"VP -> /poder[0] VP[1]", c0 + "; " + kAgent1, "", {"time=ifuturodopreterito", "time=infinitivo"}}},
      {"will", 36, {{"time", "future_will"}}, {{}, {}}, {},
       {"VP -> /[0] VP[1]", "c1.agent<=v.agent", "", {"", "time=ifuturodopresente"}}},
      {"would", 36, {{"time", "possible_future"}}, {{}, {}}, {},
       {"VP -> /[0] VP[1]", "c1.agent<=v.agent", "", {"", "time=ifuturodopreterito"}}},
      // Another modal keeps its own verb, finite, before the infinitive.
      {"should", 36, {{"time", "infinitive"}}, {{}, {}}, {{"time", "ipresente"}},
       {"VP -> x[0] VP[1]", c0 + "; " + kAgent1, "time=ipresente", {"time=ipresente", "time=infinitivo"}},
       {{0, "should"}}},
      {"must, English tense above", 36, {{"time", "infinitive"}}, {{}, {}}, {{"time", "present"}},
       {"VP -> x[0] VP[1]", c0 + "; " + kAgent1, "time=present", {"time=ipresente", "time=infinitivo"}},
       {{0, "must"}}},
      {"emphatic do", 36, {{"time", "infinitive"}}, {{}, {}}, {{"time", "ipresente"}},
       {"VP -> /[0] VP[1]", kAgent1, "time=ipresente", {"", "time=ipresente"}}, {{0, "do"}}},
  });
}

// Rules 37 and 38 put an adverb with the auxiliary and the verb: 37 has the adverb in the middle,
// 38 has it at the end. A time without a row of its own must lose nothing, so the fallback keeps
// all three words in place and links agreement and time to the main verb.
TEST(VerbRules, AuxiliaryAdverbVerb) {
  // For "estar" plus gerund both verbs get the person, and the adverb between them gets nothing.
  // No gender is linked, as a gerund does not change with it.
  const std::string both = "c0.agent<=v.agent; c2.agent<=v.agent";
  // The adverb can change the tense: "was always" is a habit and takes ipreteritoimperfeito, "was
  // still" takes ipreteritoperfeito. In "has just been" the expected child list has the verb
  // before the adverb, although the template and the c2 link still name AV[1] VP[2]. In "had
  // already" the inserted word and the adverb both go to position 0, so "ter" is the third child
  // and its link is c2.
  RunCases({
      // "just" is "há pouco" only in the perfect; "is just reading": "apenas".
      {"is just", 37, {{"time", "present_simple"}}, {{}, {{"av", "just"}}, {}}, {},
       {"VP -> /estar[0] AV[1] VP[2]", both, "", {"time=ipresente", "", "time=gerundio"}}},
      {"was always", 37, {{"time", "past_simple"}}, {{}, {{"av", "always"}}, {}}, {},
       {"VP -> /estar[0] AV[1] VP[2]", both, "", {"time=ipreteritoimperfeito", "", "time=gerundio"}}},
      {"was still", 37, {{"time", "past_simple"}}, {{}, {{"av", "still"}}, {}}, {},
       {"VP -> /estar[0] AV[1] VP[2]", both, "", {"time=ipreteritoperfeito", "", "time=gerundio"}}},
      {"has just been", 37, {{"time", "present_perfect_simple"}, {"time_case", "been"}}, {{}, {{"av", "just"}}, {}},
       {}, {"VP -> /[0] AV[1] VP[2]", "c2.agent<=v.agent", "",
            {"", "time=ipreteritoperfeito v=estar", "av=h\xE1 pouco"}}},
      {"had just", 37, {{"time", "past_perfect_simple"}}, {{}, {{"av", "just"}, {"case", "av"}}, {}}, {},
       {"VP -> AV[1;1;0] /ter[0;0;1] VP[2]", "c1.agent<=v.agent", "",
        {"av=h\xE1 pouco case=av", "time=ipreteritoimperfeito", "time=participio"}}},
      {"will never", 37, {{"time", "future_will"}}, {{}, {{"av", "never"}}, {}}, {},
       {"VP -> /[0] AV[1] VP[2]", "c2.agent<=v.agent", "", {"", "", "time=ifuturodopresente"}}},
      {"no row: every word kept", 37, {{"time", "infinitive"}}, {{}, {}, {}}, {},
       {"VP -> x[0] AV[1] VP[2]", kAgent2 + "; c2.time<=v.time", "", {"", "", ""}}},
      {"has already", 38, {{"time", "present_perfect_simple"}}, {{}, {}, {}}, {},
       {"VP -> /[0] /realmente[new;2;2] AV[2] VP[1]", "c3.agent<=v.agent", "", {"", "", "", "time=ipreteritoperfeito"}}},
      {"had already", 38, {{"time", "past_perfect_simple"}}, {{}, {}, {}}, {},
       {"VP -> /realmente[new;2;0] AV[2;2;0] /ter[0;0;1] VP[1;1;2]", "c2.agent<=v.agent", "",
        {"", "", "time=ipreteritoimperfeito", "time=participio"}}},
      {"no row: every word kept", 38, {}, {{}, {}, {}}, {},
       {"VP -> x[0] VP[1] AV[2]", kAgent1 + "; c1.time<=v.time", "", {"", "", ""}}},
  });
}

// Rule 39 joins two verb phrases with "to". The second verb is an infinitive in each case; the
// first verb decides what "to" becomes: nothing, "que", "para", "a" or "de". The case feature "VP
// NP" says that the first verb already has an object, which can change that choice.
TEST(VerbRules, InfinitiveAfterVerb) {
  // The links are the same whatever "to" becomes, because it keeps its place even as an empty
  // word. A verb forced from above goes to the second phrase (c2.v) and not to the first, whose
  // translation this rule may set itself.
  const std::string links = "c0.agent<=v.agent; c0.agent_gender<=v.agent_gender; c0.time<=v.time; " + kAgent2 + "; c2.v<=v.v";
  // Some first verbs are replaced here: "know how" by saber, "enable" by permitir, and "require"
  // by precisar, the last only when it is not a passive. object_subject is left on the first
  // phrase for the rule that later expands its object: with the value "a", rule 54 puts a new "a"
  // before that object, as the "allow the user" case below shows.
  RunCases({
      {"want to", 39, {}, {{{"v", "want"}}, {}, {}}, {}, {"VP -> VP[0] /[1] VP[2]", links, "", {"", "", "time=infinitivo"}}},
      {"know how to", 39, {}, {{{"v", "know how"}}, {}, {}}, {},
       {"VP -> VP[0] /[1] VP[2]", links, "", {"v=saber", "", "time=infinitivo"}}},
      {"have to", 39, {}, {{{"v", "have"}}, {}, {}}, {}, {"VP -> VP[0] /que[1] VP[2]", links, "", {"", "", "time=infinitivo"}}},
      // Without an object "require" is what a thing needs; its passive keeps "para".
      {"require to", 39, {}, {{{"v", "require"}, {"time", "present"}}, {}, {}}, {},
       {"VP -> VP[0] /[1] VP[2]", links, "", {"v=precisar", "", "time=infinitivo"}}},
      {"be required to", 39, {}, {{{"v", "require"}, {"time", "past_tense"}}, {}, {}}, {},
       {"VP -> VP[0] /para[1] VP[2]", links, "", {"", "", "time=infinitivo"}}},
      {"go to", 39, {}, {{{"v", "go"}}, {}, {}}, {}, {"VP -> VP[0] /para[1] VP[2]", links, "", {"", "", "time=infinitivo"}}},
      // The preposition the Portuguese verb takes before an infinitive.
      {"try to", 39, {}, {{{"v", "try"}}, {}, {}}, {}, {"VP -> VP[0] /[1] VP[2]", links, "", {"", "", "time=infinitivo"}}},
      {"start to", 39, {}, {{{"v", "start"}}, {}, {}}, {}, {"VP -> VP[0] /a[1] VP[2]", links, "", {"", "", "time=infinitivo"}}},
      {"forget to", 39, {}, {{{"v", "forget"}}, {}, {}}, {}, {"VP -> VP[0] /de[1] VP[2]", links, "", {"", "", "time=infinitivo"}}},
      // An object before "to": the infinitive's subject after "allow" and
      // "help", a purpose after another verb ("Escolha Abrir para abrir").
      {"allow someone to", 39, {}, {{{"v", "allow"}, {"case", "VP NP"}}, {}, {}}, {},
       {"VP -> VP[0] /[1] VP[2]", links, "", {"object_subject=a", "", "time=infinitivo"}}},
      {"enable someone to", 39, {}, {{{"v", "enable"}, {"case", "VP NP"}}, {}, {}}, {},
       {"VP -> VP[0] /[1] VP[2]", links, "", {"object_subject=a v=permitir", "", "time=infinitivo"}}},
      {"help someone to", 39, {}, {{{"v", "help"}, {"case", "VP NP"}}, {}, {}}, {},
       {"VP -> VP[0] /a[1] VP[2]", links, "", {"object_subject=direct", "", "time=infinitivo"}}},
      {"choose a label to", 39, {}, {{{"v", "choose"}, {"case", "VP NP"}}, {}, {}}, {},
       {"VP -> VP[0] /para[1] VP[2]", links, "", {"", "", "time=infinitivo"}}},
      {"want someone to", 39, {}, {{{"v", "want"}, {"case", "VP NP"}}, {}, {}}, {},
       {"VP -> VP[0] /[1] VP[2]", links, "", {"", "", "time=infinitivo"}}},
  });
}

// Rule 40 handles two auxiliaries before a verb. Portuguese often needs fewer words, so one of the
// auxiliaries usually becomes empty, and the tense goes to the one that remains. The time of the
// source alone selects the row.
TEST(VerbRules, TwoAuxiliaries) {
  // Used where the word at position 1 carries the tense and the main verb agrees too, as a
  // participle after "ser" must.
  const std::string a12 = kAgent1 + "; " + kAgent2;
  // Used with "vir" plus gerund: the word at position 1 is empty and needs no agreement.
  const std::string only02 = "c0.agent<=v.agent; c2.agent<=v.agent";
  // Builds a case whose only input is the time, which also serves as its name. The strings and the
  // vector are taken by value so that they can be moved into the case.
  auto row = [](const char* time, std::string templ, std::string links, std::vector<std::string> children) {
    // Three children without features, so no result can come from the words below the vertex.
    return SCase{time, 40, {{"time", time}}, {{}, {}, {}}, {}, {std::move(templ), std::move(links), "", std::move(children)}};
  };
  // In "future_goingto" the first auxiliary vanishes, "ir" gets ipresente and the verb becomes an
  // infinitive; the past form differs only in the tense of "ir". In "present_continuous" all three
  // words remain, so c0 needs links besides the usual two pairs. Times are matched letter by
  // letter: present_perfect_continous has a row, while present_perfect_continuous takes the
  // fallback, where the words stay and only the main verb is linked.
  RunCases({
      row("present_perfect_simple", "VP -> /[0] /ser[1] VP[2]", a12, {"", "time=ipreteritoperfeito", "time=participio"}),
      row("present_perfect_continous", "VP -> /vir[0] /[1] VP[2]", only02, {"time=ipresente", "", "time=gerundio"}),
      row("past_perfect_simple", "VP -> /[0] /estar[1] VP[2]", a12, {"", "time=ipreteritoimperfeito", "time=participio"}),
      row("past_perfect_continous", "VP -> /vir[0] /[1] VP[2]", only02,
          {"time=ipreteritoimperfeito", "", "time=gerundio"}),
      row("future_will", "VP -> /[0] /ser[1] VP[2]", a12, {"", "time=ifuturodopresente", "time=participio"}),
      row("future_will2", "VP -> /[0] /ser[1] VP[2]", a12, {"", "time=ifuturodopresente", "time=participio"}),
      row("future_continuous", "VP -> /[0] /estar[1] VP[2]", a12, {"", "time=ifuturodopresente", "time=gerundio"}),
      row("future_perfect", "VP -> /[0] /ter[1] VP[2]", kAgent1, {"", "time=ifuturodopresente", "time=participio"}),
      row("conditional_perfect", "VP -> /[0] /ter[1] VP[2]", kAgent1,
          {"", "time=ifuturodopreterito", "time=participio"}),
      row("future_goingto", "VP -> /[0] /ir[1] VP[2]", a12, {"", "time=ipresente", "time=infinitivo"}),
      row("future_goingto_past", "VP -> /[0] /ir[1] VP[2]", a12, {"", "time=ipreteritoimperfeito", "time=infinitivo"}),
      row("present_continuous", "VP -> /estar[0] /ser[1] VP[2]",
          "c0.agent<=v.agent; c0.agent_gender<=v.agent_gender; " + a12,
          {"time=ipresente", "time=gerundio", "time=participio"}),
      row("present_perfect_continuous", "VP -> x[0] x[1] VP[2]", kAgent2 + "; c2.time<=v.time", {"", "", ""}),
  });
}

// Rule 41 is the negated form of two auxiliaries. English puts "not" after the first auxiliary,
// Portuguese puts it before the whole verb group, so source child 1 comes first in every template
// here, the fallback included.
TEST(VerbRules, NegatedTwoAuxiliaries) {
  // With the negation at target position 0 the emptied first auxiliary is c1, which moves the
  // agreeing pair to c2 and c3.
  const std::string a23 = "c2.agent<=v.agent; c2.agent_gender<=v.agent_gender; c3.agent<=v.agent; c3.agent_gender<=v.agent_gender";
  // Like the helper for rule 40, but for four source children: auxiliary, "not", auxiliary, verb.
  auto row = [](const char* time, std::string templ, std::string links, std::vector<std::string> children) {
    // The expected child list follows the template, so its first entry belongs to the negation and
    // not to the first auxiliary.
    return SCase{time, 41, {{"time", time}}, {{}, {}, {}, {}}, {}, {std::move(templ), std::move(links), "", std::move(children)}};
  };
  // For "vir" the person goes to c1, since there the first auxiliary survives and the second is
  // emptied. future_will2 has a row in rule 40 but none here: the result keeps both auxiliaries as
  // they are, and only the main verb receives person, gender and time.
  RunCases({
      row("present_perfect_continous", "VP -> " NAO "[1] /vir[0] /[2] VP[3]", "c1.agent<=v.agent",
          {"", "time=ipresente", "", "time=gerundio"}),
      row("past_perfect_continous", "VP -> " NAO "[1] /vir[0] /[2] VP[3]", "c1.agent<=v.agent",
          {"", "time=ipreteritoimperfeito", "", "time=gerundio"}),
      row("future_will", "VP -> " NAO "[1] /[0] /ser[2] VP[3]", a23, {"", "", "time=ifuturodopresente", "time=participio"}),
      row("future_continuous", "VP -> " NAO "[1] /[0] /estar[2] VP[3]", a23,
          {"", "", "time=ifuturodopresente", "time=gerundio"}),
      row("future_perfect", "VP -> " NAO "[1] /[0] /ter[2] VP[3]", "c2.agent<=v.agent; c2.agent_gender<=v.agent_gender",
          {"", "", "time=ifuturodopresente", "time=participio"}),
      row("future_goingto", "VP -> " NAO "[1] /[0] /ir[2] VP[3]", "c2.agent<=v.agent",
          {"", "", "time=ipresente", "time=infinitivo"}),
      row("future_will2", "VP -> " NAO "[1] x[0] x[2] VP[3]",
          "c3.agent<=v.agent; c3.agent_gender<=v.agent_gender; c3.time<=v.time", {"", "", "", ""}),
  });
}

// Rules 42 to 44 cover "not" after an auxiliary with no verb, with an object or predicate, and
// with a subject plus a verb. The subject may stand inside the phrase, and then the verb agrees
// with that noun phrase and not with the vertex.
TEST(VerbRules, NotWithoutAndWithObject) {
  // The noun phrase moves to position 0 and a new "o" is inserted after the negation, so the verb
  // ends up at position 3 and takes its person and gender from c0.
  const std::string agree3 = "c3.agent<=c0.person; c3.agent_gender<=c0.gender";
  // In rule 44 the auxiliary has no target word at all: four source children give three target
  // children, and the verb is at position 2.
  const std::string agree2 = "c2.agent<=c0.person; c2.agent_gender<=c0.gender";
  // For "be" the predicate decides the verb. An article phrase (first=at) gives "ser"; an
  // adjective with A_e=y gives "estar" and must agree, so agent=3PP becomes number=plural on it
  // and the gender comes through a link. In rule 44 the lost auxiliary leaves its tense on the
  // verb: present_simple gives ipresente, past_simple gives ipreteritoperfeito, and future_will
  // sets no time there.
  RunCases({
      // A short answer keeps a word for every English word: the verb of "can"
      // and "will", the empty word for another auxiliary.
      {"I can not", 42, {{"time", "permition"}}, {{}, {}}, {{"agent", "1PS"}},
       {"VP -> " NAO "[1;1;0] /poder[0;0;1]", "", "agent=1PS", {"", "agent=1PS time=ipresente"}}},
      {"I will not", 42, {{"time", "future_will"}}, {{}, {}}, {{"agent", "1PS"}},
       {"VP -> " NAO "[1;1;0] /ir[0;0;1]", "", "agent=1PS", {"", "agent=1PS time=ipresente"}}},
      {"I do not", 42, {{"time", "present_simple"}}, {{}, {}}, {}, {"VP -> " NAO "[1;1;0] /[0;0;1]", "", "", {"", ""}}},
      {"did not it", 43, {{"time", "past_simple"}}, {{}, {}, {}}, {},
       {"VP -> NP[2;2;0] " NAO "[1] /o[new;1;1] x[0;0;1]", agree3, "", {"", "", "", "time=ipreteritoperfeito"}},
       {{0, "do"}}},
      {"do not it", 43, {{"time", "present_simple"}}, {{}, {}, {}}, {},
       {"VP -> NP[2;2;0] " NAO "[1] /o[new;1;1] x[0;0;1]", "", "", {"", "", "", ""}}, {{0, "do"}}},
      // "be" + "not" + a predicate: "não é um livro", "não está disponível", the
      // adjective agreeing with the subject.
      {"is not a book", 43, {{"time", "present_simple"}}, {{}, {}, {{"first", "at"}}}, {{"agent", "3PS"}},
       {"VP -> " NAO "[1;1;0] /ser[0;0;1] NP[2]", "", "agent=3PS", {"", "agent=3PS time=ipresente", "first=at"}},
       {{0, "be"}}},
      {"were not available", 43, {{"time", "past_simple"}}, {{}, {}, {{"first", "a"}, {"A_e", "y"}}},
       {{"agent", "3PP"}, {"agent_gender", "feminine"}},
       {"VP -> " NAO "[1;1;0] /estar[0;0;1] NP[2]", "c2.gender<=v.agent_gender",
        "agent=3PP agent_gender=feminine",
        {"", "agent=3PP agent_gender=feminine time=ipreteritoimperfeito", "first=a A_e=y number=plural"}},
       {{0, "be"}}},
      {"do not you know", 44, {{"time", "present_simple"}}, {{}, {}, {}, {}}, {},
       {"VP -> NP[2;2;0] " NAO "[1] VP[3]", agree2, "", {"", "", "time=ipresente"}}},
      {"did not you know", 44, {{"time", "past_simple"}}, {{}, {}, {}, {}}, {},
       {"VP -> NP[2;2;0] " NAO "[1] VP[3]", agree2, "", {"", "", "time=ipreteritoperfeito"}}},
      {"will not you", 44, {{"time", "future_will"}}, {{}, {}, {}, {}}, {},
       {"VP -> NP[2;2;0] " NAO "[1] VP[3]", agree2, "", {"", "", ""}}},
  });
}

// Rule 45 is auxiliary, "not" and a verb phrase; rule 46 adds an adverb at the end. Here person
// and gender are mostly copied into the verbs as values, and links appear only in the passive and
// adjective cases, whose vertex has no subject to copy.
TEST(VerbRules, NotBeforeVerbPhrase) {
  // The time "x" is no tense name, so it shows whether a row replaces the time from above:
  // present_simple turns it into ipresente, while future_goingto lets it through to the verb.
  const Features agent = {{"agent", "1PP"}, {"agent_gender", "feminine"}, {"time", "x"}};
  // The part of the expected text that is common to the agreeing verbs; each row appends its own
  // time.
  const std::string a = "agent=1PP agent_gender=feminine";
  // One row of the table below. Links are left out because none of these rows expects any.
  struct SRow {
    // Time of the English auxiliary, given as a source feature; it selects the behaviour and
    // labels a failure.
    const char* time;
    // What comes from above. When it is empty there is no subject, and "do not" becomes a negative
    // instruction: agent=3PS time=imperativo.
    Features vertex;
    // Expected template, which also shows whether the negation moves in front of the auxiliary or
    // stays behind an emptied one.
    std::string templ;
    // Expected features of the three target children, in template order.
    std::vector<std::string> children;
  };
  // A row with a real auxiliary puts the tense on child 1 and a non-finite form on child 2; a row
  // with an emptied one puts the tense on child 2. After "ter" the participle gets no person or
  // gender: past_perfect_simple expects just "time=participio".
  const SRow rows[] = {
      {"present_simple", agent, "VP -> " NAO "[1;1;0] /[0;0;1] VP[2]", {"", "", a + " time=ipresente"}},
      {"present_simple", {}, "VP -> " NAO "[1;1;0] /[0;0;1] VP[2]", {"", "", "agent=3PS time=imperativo"}},
      {"past_simple", agent, "VP -> " NAO "[1;1;0] /[0;0;1] VP[2]", {"", "", a + " time=ipreteritoperfeito"}},
      {"present_perfect_simple", agent, "VP -> " NAO "[1;1;0] /[0;0;1] VP[2]",
       {"", "", a + " time=ipreteritoperfeito"}},
      {"past_perfect_simple", agent, "VP -> " NAO "[1;1;0] /ter[0;0;1] VP[2]",
       {"", a + " time=ipreteritoimperfeito", "time=participio"}},
      // The verb after "poder" takes the subject too: a passive's participle
      // agrees ("não podem ser excluídos").
      {"ability", agent, "VP -> " NAO "[1;1;0] /poder[0;0;1] VP[2]",
       {"", a + " time=ipresente", a + " time=infinitivo"}},
      {"present_continuous", agent, "VP -> " NAO "[1;1;0] /estar[0;0;1] VP[2]",
       {"", a + " time=ipresente", a + " time=gerundio"}},
      {"past_continuous", agent, "VP -> " NAO "[1;1;0] /estar[0;0;1] VP[2]",
       {"", a + " time=ipreteritoimperfeito", a + " time=gerundio"}},
      {"future_will", agent, "VP -> /[0] " NAO "[1] VP[2]", {"", "", a + " time=ifuturodopresente"}},
      {"possible_future", agent, "VP -> /[0] " NAO "[1] VP[2]", {"", "", a + " time=ifuturodopreterito"}},
      {"future_goingto", agent, "VP -> /[0] " NAO "[1] VP[2]", {"", "", a + " time=x"}},
  };
  for (const SRow& row : rows) {
    // The same time can occur twice, as present_simple does with and without a subject, so the
    // trace alone does not identify a row; the expected children do.
    SCOPED_TRACE(row.time);
    CTransfer t(45);
    // The time is a source feature, while the subject sits on the target vertex. The three empty
    // children are the auxiliary, "not" and the verb phrase.
    t.Source({{"time", row.time}}).Vertex(row.vertex).Children({{}, {}, {}}).Run();
    // The vertex text is read back from the result itself, so these rows check the template, the
    // empty links and the children, and leave the vertex features open.
    Check(t, {row.templ, "", Dump(&t.targetVertex.features), row.children});
  }
  // A modal keeps its own verb ("não deve remover"); "do" has none.
  const Features present = {{"agent", "2PS"}, {"time", "ipresente"}};
  // The word of child 0 matters here, not only its time, since a modal may arrive as "infinitive"
  // or "present". "should" goes after the negation, while "may" and "might" stay before it. A
  // participle or a bare verb under time_case "2" chooses between "ser" and "estar" as in rule 36.
  // In the last case the subjunctive chosen above wins: sfuturo reaches the verb although the
  // auxiliary is present_simple.
  RunCases({
      {"should not", 45, {{"time", "infinitive"}}, {{}, {}, {}}, present,
       {"VP -> " NAO "[1;1;0] x[0;0;1] VP[2]", "", "agent=2PS time=ipresente",
        {"", "agent=2PS time=ipresente", "agent=2PS time=infinitivo"}},
       {{0, "should"}}},
      // A subject turned the modal's time into "present": still the modal.
      {"the file should not", 45, {{"time", "present"}}, {{}, {}, {}}, present,
       {"VP -> " NAO "[1;1;0] x[0;0;1] VP[2]", "", "agent=2PS time=ipresente",
        {"", "agent=2PS time=ipresente", "agent=2PS time=infinitivo"}},
       {{0, "should"}}},
      // "may not" and "might not" deny what follows ("podem não estar"); "be
      // able to" after them is "conseguir", never a second "poder".
      {"may not", 45, {{"time", "infinitive"}}, {{}, {}, {}}, present,
       {"VP -> x[0] " NAO "[1] VP[2]", "", "agent=2PS time=ipresente",
        {"agent=2PS time=ipresente", "", "agent=2PS time=infinitivo"}},
       {{0, "may"}}},
      {"might not be able to", 45, {{"time", "present"}}, {{}, {}, {{"v", "be able to"}}}, present,
       {"VP -> x[0] " NAO "[1] VP[2]", "", "agent=2PS time=ipresente",
        {"agent=2PS time=ipresente", "", "agent=2PS time=infinitivo v=conseguir"}},
       {{0, "might"}}},
      // "be not" and a participle: an event in the past ("não foi salvo"); a bare
      // verb is an adjective, a state ("não estava aberto").
      {"was not saved", 45, {{"time", "past_continuous"}, {"time_case", "2"}}, {{}, {}, {{"time", "past_tense"}}}, {},
       {"VP -> " NAO "[1;1;0] /ser[0;0;1] VP[2]", "c2.agent<=v.agent; c2.agent_gender<=v.agent_gender", "",
        {"", "time=ipreteritoperfeito", "time=participio"}}},
      {"is not moved to", 45, {{"time", "present_continuous"}, {"time_case", "2"}},
       {{}, {}, {{"time", "past_tense"}, {"p", "to"}}}, {},
       {"VP -> " NAO "[1;1;0] /ser[0;0;1] VP[2]", "c2.agent<=v.agent; c2.agent_gender<=v.agent_gender", "",
        {"", "time=ipresente", "time=participio"}}},
      {"was not open", 45, {{"time", "past_continuous"}, {"time_case", "2"}}, {{}, {}, {{"time", "infinitive"}}}, {},
       {"VP -> " NAO "[1;1;0] /estar[0;0;1] VP[2]", "c2.agent<=v.agent; c2.agent_gender<=v.agent_gender", "",
        {"", "time=ipreteritoimperfeito", "time=participio"}}},
      {"if you do not", 45, {{"time", "present_simple"}}, {{}, {}, {}}, {{"agent", "2PS"}, {"time", "sfuturo"}},
       {"VP -> " NAO "[1;1;0] /[0;0;1] VP[2]", "", "agent=2PS time=sfuturo", {"", "", "agent=2PS time=sfuturo"}}},
  });

  // For "has not yet" the adverb moves from the end to a place before the negation, which leaves
  // the verb at position 3 with its links on c3. Without a row the English order stays and the
  // links go to c2.
  RunCases({
      {"has not yet", 46, {{"time", "present_perfect_simple"}}, {{}, {}, {}, {}}, {},
       {"VP -> /[0] AV[3] " NAO "[1] VP[2]", "c3.agent<=v.agent; c3.agent_gender<=v.agent_gender", "",
        {"", "", "", "time=ipreteritoperfeito"}}},
      {"no row: every word kept", 46, {{"time", "past_perfect_simple"}}, {{}, {}, {}, {}}, {},
       {"VP -> x[0] " NAO "[1] VP[2] AV[3]", kAgent2 + "; c2.time<=v.time", "", {"", "", "", ""}}},
  });
}

// Rules 47 to 51 turn a question into statement order, with the subject before the verb. An
// auxiliary that Portuguese does not need is emptied but keeps a target child, so positions in the
// links count it.
TEST(VerbRules, QuestionOrder) {
  // The subject as the vertex knows it. Some rows copy these values into the verbs, others expect
  // links, and the vertex must come out unchanged in both.
  const Features agent = {{"agent", "2PS"}, {"agent_gender", "masculine"}};
  const std::string a = "agent=2PS agent_gender=masculine";
  // For an auxiliary at position 1 that takes person and gender from the subject noun phrase, now
  // at position 0.
  const std::string subject1 = "c1.agent<=c0.person; c1.agent_gender<=c0.gender";
  // For "poder" plus infinitive, where both verbs are linked to the vertex.
  const std::string link12 = kAgent1 + "; " + kAgent2;
  // Captures by reference because it reads the shared agent features when it is called. The
  // children are a parameter, unlike in the other helpers, since some rows depend on what the verb
  // or the auxiliary holds.
  auto row = [&](const char* name, const char* time, std::vector<Features> children, std::string templ,
                 std::string links, std::vector<std::string> expected) {
    // The source gets a time and nothing else, so a case that also needs time_case has to be
    // written out in full, as "is the file deleted" is.
    return SCase{name, 47, {{"time", time}}, std::move(children), agent,
                 {std::move(templ), std::move(links), "agent=2PS agent_gender=masculine", std::move(expected)}};
  };
  // Auxiliary, subject and verb in English order, without features.
  const std::vector<Features> plain = {{}, {}, {}};
  // Features of the children can change a row. "could you" has the time permission like "can you",
  // but past_tense on the auxiliary turns ipresente into ifuturodopreterito. "have you been" has
  // v_be=yes on the verb and becomes v=ir, and "think" becomes "achar que". A modal such as "must"
  // has no row and keeps its word, finite, before an infinitive.
  RunCases({
      row("do you know", "present_simple", plain, "VP -> NP[1;1;0] /[0;0;1] VP[2]", "", {"", "", a + " time=ipresente"}),
      row("do you think", "present_simple", {{}, {}, {{"v", "think"}}}, "VP -> NP[1;1;0] /[0;0;1] VP[2]", "",
          {"", "", a + " time=ipresente v=achar que"}),
      row("did you know", "past_simple", plain, "VP -> NP[1;1;0] /[0;0;1] VP[2]", "",
          {"", "", a + " time=ipreteritoperfeito"}),
      row("have you eaten", "present_perfect_simple", plain, "VP -> NP[1;1;0] /[0;0;1] VP[2]", kAgent2,
          {"", "", "time=ipreteritoperfeito"}),
      row("have you been", "present_perfect_simple", {{}, {}, {{"v_be", "yes"}}}, "VP -> NP[1;1;0] /[0;0;1] VP[2]",
          kAgent2, {"", "", "time=ipreteritoperfeito v=ir"}),
      row("had you eaten", "past_perfect_simple", plain, "VP -> NP[1;1;0] /ter[0;0;1] VP[2]", subject1,
          {"", "time=ipreteritoimperfeito", "time=participio"}),
      row("are you eating", "present_continuous", plain, "VP -> NP[1;1;0] /estar[0;0;1] VP[2]", "",
          {"", a + " time=ipresente", a + " time=gerundio"}),
      row("were you eating", "past_continuous", plain, "VP -> NP[1;1;0] /estar[0;0;1] VP[2]", "",
          {"", a + " time=ipreteritoimperfeito", a + " time=gerundio"}),
      SCase{"is the file deleted", 47, {{"time", "present_continuous"}, {"time_case", "2"}}, plain, agent,
            {"VP -> NP[1;1;0] /ser[0;0;1] VP[2]", "", a, {"", a + " time=ipresente", a + " time=participio"}}},
      row("can you", "permission", plain, "VP -> NP[1;1;0] /poder[0;0;1] VP[2]", link12,
          {"", "time=ipresente", "time=infinitivo"}),
      row("could you", "permission", {{{"time", "past_tense"}}, {}, {}}, "VP -> NP[1;1;0] /poder[0;0;1] VP[2]", link12,
          {"", "time=ifuturodopreterito", "time=infinitivo"}),
      row("will you", "future_will", plain, "VP -> NP[1;1;0] /[0;0;1] VP[2]", kAgent2,
          {"", "", "time=ifuturodopresente"}),
      row("would you", "future_would", plain, "VP -> NP[1;1;0] /[0;0;1] VP[2]", kAgent2,
          {"", "", "time=ifuturodopreterito"}),
      row("must you", "infinitive", plain, "VP -> NP[1;1;0] x[0;0;1] VP[2]", subject1,
          {"", "time=ipresente", "time=infinitivo"}),
  });

  // In rules 48 to 50 the emptied auxiliary is listed first, so the subject is c1 and not c0 as in
  // rule 47. This pair serves the word right after the subject.
  const std::string s2 = "c2.agent<=c1.person; c2.agent_gender<=c1.gender";
  // The same agreement for the word at position 3: the main verb after a second auxiliary or an
  // adverb.
  const std::string s3 = "c3.agent<=c1.person; c3.agent_gender<=c1.gender";
  // Case builder for rule 48: auxiliary, subject, second auxiliary, verb, with no subject on the
  // vertex, so agreement can come only from the noun phrase.
  auto row48 = [](const char* time, std::string templ, std::string links, std::vector<std::string> children) {
    return SCase{time, 48, {{"time", time}}, {{}, {}, {}, {}}, {}, {std::move(templ), std::move(links), "", std::move(children)}};
  };
  // The tense always goes to the second auxiliary in the matched rows. Only "ser" and "estar" need
  // s3 as well, since the form after "vir", "ter" or "ir" takes no agreement here. The fallback
  // moves nothing and links the verb to the vertex.
  RunCases({
      row48("present_perfect_continuous", "VP -> /[0] NP[1;1;0] /vir[2] VP[3]", s2,
            {"", "", "time=ipresente", "time=gerundio"}),
      row48("past_perfect_continuous", "VP -> /[0] NP[1;1;0] /vir[2] VP[3]", s2,
            {"", "", "time=ipreteritoimperfeito", "time=gerundio"}),
      row48("future_will", "VP -> /[0] NP[1;1;0] /ser[2] VP[3]", s2 + "; " + s3,
            {"", "", "time=ifuturodopresente", "time=participio"}),
      row48("future_continuous", "VP -> /[0] NP[1;1;0] /estar[2] VP[3]", s2 + "; " + s3,
            {"", "", "time=ifuturodopresente", "time=gerundio"}),
      row48("future_perfect", "VP -> /[0] NP[1;1;0] /ter[2] VP[3]", s2, {"", "", "time=ifuturodopresente", "time=participio"}),
      row48("future_goingto", "VP -> /[0] NP[1;1;0] /ir[2] VP[3]", s2, {"", "", "time=ipresente", "time=infinitivo"}),
      row48("present_continuous", "VP -> x[0] NP[1] x[2] VP[3]",
            "c3.agent<=v.agent; c3.agent_gender<=v.agent_gender; c3.time<=v.time", {"", "", "", ""}),
  });

  // In rule 50 a plain "yet" moves before the verb, so the verb goes from position 2 to 3 and its
  // links change from s2 to s3. With A_t=02 the adverb stays at the end behind a new "para", and
  // the verb stays at 2. Rule 51 chooses "estar" for an adjective with A_e=y, which then takes
  // gender and number from the subject, and "ser" for the other predicates.
  RunCases({
      {"have you ever", 49, {}, {{}, {}, {{"av", "ever"}}, {}}, {},
       {"VP -> /[0] NP[1] AV[2] VP[3]", s3, "", {"", "", "av=ever", "time=ipreteritoperfeito"}}},
      {"have you ... yet, place adverb", 50, {}, {{}, {}, {}, {{"A_t", "02"}, {"av", "yet"}}}, {},
       {"VP -> /[0] NP[1] VP[2] /para[new;3;3] AV[3]", s2, "",
        {"", "", "time=ipreteritoperfeito", "", "A_t=02 av=j\xE1"}}},
      {"have you ... yet", 50, {}, {{}, {}, {}, {{"av", "yet"}}}, {},
       {"VP -> /[0] NP[1] AV[3] VP[2]", s3, "", {"", "", "av=j\xE1", "time=ipreteritoperfeito"}}},
      // Subject first, "ser" or "estar", no subject for "it", no article forced.
      {"is it a book", 51, {{"time", "present_simple"}}, {{}, {{"pn", "it"}, {"person", "3PS"}}, {{"first", "at"}}},
       agent, {"VP -> NP[1;1;0] /ser[0;0;1] NP[2]", subject1, a, {"person=3PS omit=yes", "time=ipresente", ""}}},
      {"was it a book", 51, {{"time", "past_simple"}}, {{}, {}, {}}, {},
       {"VP -> NP[1;1;0] /ser[0;0;1] NP[2]", subject1, "", {"", "time=ipreteritoimperfeito", ""}}},
      {"are the files open", 51, {{"time", "present_simple"}},
       {{}, {{"number", "plural"}}, {{"first", "a"}, {"A_e", "y"}}}, {},
       {"VP -> NP[1;1;0] /estar[0;0;1] NP[2]", subject1 + "; c2.gender<=c0.gender; c2.number<=c0.number", "",
        {"number=plural", "time=ipresente", ""}}},
  });
}

// Rule 52 covers "where", "there" and "here" with "be" and a noun phrase. The person and tense
// come from the source features when these are present; otherwise they are worked out from the
// noun phrase and from the verb child.
TEST(VerbRules, WhereAndThere) {
  // Plural and feminine on purpose of contrast: "there are" must still give agent=3PS, because the
  // impersonal "haver" does not follow its noun.
  const Features noun = {{"number", "plural"}, {"gender", "feminine"}};
  // In the last two cases the source has no time or agent. number=singular and gender=masculine
  // give agent=3PS and agent_gender=masculine, while a noun phrase with a person of its own passes
  // it on, so 1PP stays 1PP. The tense comes from child 1: past_tense gives ipreteritoimperfeito
  // and infinitive gives ipresente. Only the first three cases, which have a source time, also put
  // a time on the vertex.
  RunCases({
      {"where is", 52, {{"time", "present_continuous"}, {"agent", "3PP"}, {"agent_gender", "feminine"}},
       {{}, {}, noun}, {},
       {"VP -> /onde[0] /estar[1] NP[2]", "", "time=ipresente",
        {"", "agent=3PP agent_gender=feminine time=ipresente", "number=plural gender=feminine"}}},
      // "there is" is the impersonal "há"; "here is" is "aqui está".
      {"there are", 52, {{"time", "av_present_simple"}, {"agent", "3PP"}}, {{}, {}, noun}, {},
       {"VP -> /[0] /haver[1] NP[2]", "", "time=ipresente", {"", "agent=3PS time=ipresente", "number=plural gender=feminine"}},
       {{0, "there"}}},
      {"here are", 52, {{"time", "av_present_simple"}, {"agent", "3PP"}}, {{}, {}, noun}, {},
       {"VP -> /aqui[0] /estar[1] NP[2]", "", "time=ipresente",
        {"", "agent=3PP time=ipresente", "number=plural gender=feminine"}},
       {{0, "here"}}},
      // "where was": the same words, "estar" in the past, agreeing with the noun.
      {"where was", 52, {}, {{}, {{"time", "past_tense"}}, {{"number", "singular"}, {"gender", "masculine"}}}, {},
       {"VP -> /onde[0] /estar[1] NP[2]", "", "",
        {"", "time=ipreteritoimperfeito agent=3PS agent_gender=masculine", "number=singular gender=masculine"}}},
      {"where will be", 52, {}, {{}, {{"time", "infinitive"}}, {{"person", "1PP"}}}, {},
       {"VP -> /onde[0] /estar[1] NP[2]", "", "", {"", "time=ipresente agent=1PP", ""}}},
  });
}

// Rule 53 is a verb phrase with an adverb behind it. "not" needs a new word before the verb, "yet"
// moves forward, and "here" stays where it is.
TEST(VerbRules, TrailingAdverb) {
  const Features vertex = {{"agent", "1PS"}, {"time", "ipresente"}};
  // For "not" the negation is inserted as a new child and the adverb keeps its own place, marked
  // omit_not=yes so that the negation is not expressed twice. In both cases the verb gets
  // v_estar=yes, which makes a "be" below it "estar".
  RunCases({
      {"not", 53, {}, {{}, {{"av", "not"}}}, vertex,
       {"VP -> " NAO "[new;0;0] VP[0;0;1] AV[1]", "", "agent=1PS time=ipresente",
        {"", "agent=1PS time=ipresente v_estar=yes", "omit_not=yes"}}},
      {"here", 53, {}, {{}, {{"av", "here"}}}, vertex,
       {"VP -> VP[0] AV[1]", "", "agent=1PS time=ipresente", {"agent=1PS time=ipresente v_estar=yes", ""}}},
  });
  // Run by hand because the moved order is what matters here, and a case of the table does not
  // state it separately.
  CTransfer yet(53);
  yet.Children({{}, {{"av", "yet"}}}).Run();
  EXPECT_EQ(yet.Order(), "AV VP");
  // Each entry is the source child now at that position: the adverb, child 1, comes first and the
  // verb, child 0, second.
  EXPECT_EQ(yet.Map(), "1 0");
}

// Rules 54 and 55 join a verb with one or two objects. Information goes both ways: the object can
// replace the verb or choose between "ser" and "estar", and the verb can give the object an
// article, a sense or a preposition.
TEST(VerbRules, VerbAndObject) {
  const std::string agent = "c0.agent<=v.agent; c0.agent_gender<=v.agent_gender";
  // A bare noun without a number, which makes it a candidate for force=article.
  const Features noun = {{"first", "n"}, {"type", "01"}};
  // An article is forced on a bare noun, but not on a plural one nor after a verb with A_t=i. A
  // verb from above is passed down only if it differs from the source verb: querer over "want" is,
  // want over "want" is not. The sense needs both words: "press" with "key" gives sense=tecla,
  // while "lose" with "key" or "press" with "button" gives none. With "there be" the time is set
  // on the verb directly, so the time link is missing.
  RunCases({
      {"object takes an article", 54, {}, {{{"v", "eat"}}, noun}, {},
       {"VP -> VP[0] NP[1]", agent + "; c0.time<=v.time", "", {"object=yes", "first=n type=01 force=article"}}},
      {"no article for a bare plural", 54, {}, {{{"v", "need"}}, {{"first", "n"}, {"number", "plural"}}}, {},
       {"VP -> VP[0] NP[1]", agent + "; c0.time<=v.time", "", {"object=yes", "first=n number=plural"}}},
      {"no article after an intransitive reading", 54, {}, {{{"A_t", "i"}}, noun}, {},
       {"VP -> VP[0] NP[1]", agent + "; c0.time<=v.time", "", {"object=yes", "first=n type=01"}}},
      {"a name's noun phrase decides its article", 54, {}, {{}, {{"first", "n"}, {"type", "03"}}}, {},
       {"VP -> VP[0] NP[1]", agent + "; c0.time<=v.time", "", {"object=yes", "first=n type=03 force=article"}}},
      {"negative object", 54, {}, {{}, {{"negative", "yes"}}}, {{"v", "have"}},
       {"VP -> " NAO "[new;0;0] VP[0;0;1] NP[1]", "c1.agent<=v.agent; c1.agent_gender<=v.agent_gender; c1.time<=v.time",
        "v=have", {"", "object=yes v=have", "negative=yes"}}},
      {"there is", 54, {{"seq", "first"}}, {{{"v", "there be"}, {"time", "present"}}, {}}, {},
       {"VP -> VP[0] NP[1]", agent, "", {"object=yes time=ipresente", ""}}},
      {"forced verb", 54, {{"v", "want"}}, {{}, {}}, {{"v", "querer"}},
       {"VP -> VP[0] NP[1]", agent + "; c0.time<=v.time", "v=querer", {"object=yes v=querer", ""}}},
      {"same verb is not forced", 54, {{"v", "want"}}, {{}, {}}, {{"v", "want"}},
       {"VP -> VP[0] NP[1]", agent + "; c0.time<=v.time", "v=want", {"object=yes", ""}}},
      {"be with a standalone adjective", 54, {}, {{{"v", "be"}}, {{"A_st", "y"}}}, {},
       {"VP -> VP[0] NP[1]", agent + "; c0.time<=v.time", "", {"object=yes v_estar=yes", "A_st=y"}}},
      {"be with an adjective of state", 54, {}, {{{"v", "be"}}, {{"A_e", "y"}}}, {},
       {"VP -> VP[0] NP[1]", agent + "; c0.time<=v.time", "", {"object=yes v_estar=yes", "A_e=y"}}},
      // "be sure" is "ter certeza".
      {"be sure", 54, {}, {{{"v", "be"}}, {{"A_e", "y"}, {"case", "a"}, {"a", "sure"}}}, {},
       {"VP -> VP[0] NP[1]", agent + "; c0.time<=v.time", "", {"object=yes v=ter", "A_e=y case=a a=sure alone=yes sense=certeza"}}},
      // "allows the user to": the infinitive's subject takes "a"; "you" is left out.
      {"allow the user", 54, {}, {{}, {{"case", "at NP"}}}, {{"object_subject", "a"}},
       {"VP -> VP[0] /a[new;1;1] NP[1]", agent + "; c0.time<=v.time", "object_subject=a", {"object=yes", "", "case=at NP"}}},
      {"allow you", 54, {}, {{}, {{"case", "pn"}, {"pn", "you"}}}, {{"object_subject", "a"}},
       {"VP -> VP[0] NP[1]", agent + "; c0.time<=v.time", "object_subject=a", {"object=yes", "case=pn pn=you omit=yes"}}},
      // The adjective after "be" agrees with the subject: "são velhas".
      {"be with an adjective", 54, {}, {{{"v", "be"}}, {{"first", "a"}}}, {{"agent", "3PP"}},
       {"VP -> VP[0] NP[1]", "c1.gender<=v.agent_gender; " + agent + "; c0.time<=v.time", "agent=3PP",
        {"object=yes", "first=a number=plural"}}},
      {"get there", 54, {}, {{{"v", "get"}}, {{"A_t", "02"}}}, {},
       {"VP -> VP[0] NP[1]", agent + "; c0.time<=v.time", "", {"object=yes v=chegar", "A_t=02"}}},
      {"get a book", 54, {}, {{{"v", "get"}}, {}}, {},
       {"VP -> VP[0] NP[1]", agent + "; c0.time<=v.time", "", {"object=yes v=adquirir", ""}}},
      // The verb tells the object's sense: a key one presses is a "tecla".
      {"press a key", 54, {}, {{{"v", "press"}}, {{"n", "key"}}}, {},
       {"VP -> VP[0] NP[1]", agent + "; c0.time<=v.time", "", {"object=yes", "n=key sense=tecla"}}},
      {"lose a key", 54, {}, {{{"v", "lose"}}, {{"n", "key"}}}, {},
       {"VP -> VP[0] NP[1]", agent + "; c0.time<=v.time", "", {"object=yes", "n=key"}}},
      {"press a button", 54, {}, {{{"v", "press"}}, {{"n", "button"}}}, {},
       {"VP -> VP[0] NP[1]", agent + "; c0.time<=v.time", "", {"object=yes", "n=button"}}},
  });

  // In the first case the expected child list starts with the pronoun, changed to lhe, although
  // the template still reads VP[0] NP[1] NP[2]: the move shows in the children, not in the
  // template. A noun in the same place stays behind the verb and gets its article.
  RunCases({
      {"give you the book", 55, {}, {{}, {{"pn", "you"}, {"case", "pn"}, {"type", "p"}}, {{"first", "at"}}}, {},
       {"VP -> VP[0] NP[1] NP[2]", agent + "; c0.time<=v.time", "", {"pn=lhe case=pn type=p", "", "first=at"}}},
      {"give the boy a book", 55, {}, {{}, noun, {}}, {},
       {"VP -> VP[0] NP[1] NP[2]", agent + "; c0.time<=v.time", "", {"", "first=n type=01 force=article", ""}}},
  });
  // A pronoun of another type (r instead of p) must move as well.
  CTransfer moved(55);
  moved.Children({{}, {{"case", "pn"}, {"type", "r"}}, {}}).Run();
  EXPECT_EQ(moved.Order(), "NP VP NP");
  // The pronoun, child 1, now comes first, the verb follows, and the second object keeps its
  // place.
  EXPECT_EQ(moved.Map(), "1 0 2");
}

// Rules 56 to 59 combine a verb phrase with a prepositional phrase, with "please", with another
// verb phrase, and with a second one after a conjunction. The first verb governs what follows, and
// an instruction has to stay an instruction throughout.
TEST(VerbRules, VerbPhraseCombinations) {
  const std::string agent0 = "c0.agent<=v.agent; c0.agent_gender<=v.agent_gender";
  // In rule 58 a gerund becomes an infinitive behind a new preposition, which puts the second verb
  // at position 2 and its links on c2; a participle needs no extra word, turns the first verb into
  // "ser" and stays at c1. In rule 56 the verb and preposition count together: "depend on" gives
  // governed=de, "depend in" does not. In rule 59 the second verb becomes imperative only if the
  // first has seq=first and the vertex has no agent; otherwise its time is linked to the vertex.
  RunCases({
      {"verb and place", 56, {}, {{}, {{"p", "in"}}}, {},
       {"VP -> VP[0] PP[1]", agent0 + "; c0.time<=v.time; c1.time<=v.time; c0.v<=v.v", "", {"", "p=in"}}},
      // "be" before a place is "estar"; before another phrase it stays "ser".
      {"be in a place", 56, {}, {{{"v", "be"}}, {{"p", "on"}}}, {},
       {"VP -> VP[0] PP[1]", agent0 + "; c0.time<=v.time; c1.time<=v.time; c0.v<=v.v", "", {"v_estar=yes", "p=on"}}},
      {"be for", 56, {}, {{{"v", "be"}}, {{"p", "for"}}}, {},
       {"VP -> VP[0] PP[1]", agent0 + "; c0.time<=v.time; c1.time<=v.time; c0.v<=v.v", "", {"", "p=for"}}},
      // The preposition the Portuguese verb governs ("depende de").
      {"depend on", 56, {}, {{{"v", "depend"}}, {{"p", "on"}}}, {},
       {"VP -> VP[0] PP[1]", agent0 + "; c0.time<=v.time; c1.time<=v.time; c0.v<=v.v", "", {"", "p=on governed=de"}}},
      {"depend in", 56, {}, {{{"v", "depend"}}, {{"p", "in"}}}, {},
       {"VP -> VP[0] PP[1]", agent0 + "; c0.time<=v.time; c1.time<=v.time; c0.v<=v.v", "", {"", "p=in"}}},
      {"get to", 56, {}, {{{"v", "get"}}, {}}, {},
       {"VP -> VP[0] PP[1]", agent0 + "; c0.time<=v.time; c1.time<=v.time", "", {"v=chegar", ""}}},
      {"please", 57, {}, {{}, {}}, {}, {"VP -> /por favor[0] /,[new;0;0] VP[1]", kAgent2, "", {"", "", "time=imperativo"}}},
      {"start reading", 58, {}, {{{"v", "start"}}, {{"time", "gerund"}}}, {},
       {"VP -> VP[0] /a[new;1;1] VP[1]", kAgent2 + "; " + agent0 + "; c0.time<=v.time", "", {"", "", "time=infinitivo"}}},
      {"stop reading", 58, {}, {{{"v", "stop"}}, {{"time", "gerund"}}}, {},
       {"VP -> VP[0] /de[new;1;1] VP[1]", kAgent2 + "; " + agent0 + "; c0.time<=v.time", "", {"", "", "time=infinitivo"}}},
      {"is going reading", 58, {}, {{{"time", "present_continuous"}}, {{"time", "gerund"}}}, {},
       {"VP -> VP[0] /para[new;1;1] VP[1]", kAgent2 + "; " + agent0 + "; c0.time<=v.time", "",
        {"", "", "time=infinitivo"}}},
      {"passive", 58, {}, {{{"v", "be"}}, {{"time", "past_participle"}}}, {},
       {"VP -> VP[0] VP[1]", kAgent1 + "; c0.time<=v.time", "", {"v=ser", "time=participio"}}},
      {"get + participle", 58, {{"v", "get"}}, {{}, {{"time", "past_participle"}}}, {},
       {"VP -> VP[0] VP[1]", kAgent1 + "; " + agent0 + "; c0.time<=v.time", "", {"v=ser", "time=participio"}}},
      {"label after a verb", 58, {}, {{{"v", "click"}}, {{"time", "infinitive"}}}, {},
       {"VP -> VP[0] VP[1]", agent0 + "; c0.time<=v.time", "", {"object=yes", "time=infinitivo"}}},
      {"and", 59, {}, {{}, {}, {}}, {},
       {"VP -> VP[0] c[1] VP[2]", agent0 + "; c0.time<=v.time; " + kAgent2 + "; c2.time<=v.time", "", {"", "", ""}}},
      {"and, with a subject", 59, {}, {{{"seq", "first"}}, {}, {}}, {{"agent", "1PS"}, {"time", "infinitive"}},
       {"VP -> VP[0] c[1] VP[2]", agent0 + "; c0.time<=v.time; " + kAgent2 + "; c2.time<=v.time",
        "agent=1PS time=infinitive", {"", "", ""}}},
      // Instructions go on in the imperative after "and".
      {"instructions", 59, {}, {{{"seq", "first"}}, {}, {}}, {{"time", "infinitive"}},
       {"VP -> VP[0] c[1] VP[2]", agent0 + "; c0.time<=v.time; " + kAgent2, "time=infinitive",
        {"", "", "time=imperativo"}}},
  });
}

}  // namespace
}  // namespace enpttest

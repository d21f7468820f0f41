// The sentence actions (S): agreement and tense carried up from subject and verb
// phrase, and pushed down into the verb phrase or a subjectless right sentence.

#include "tests/modules/enparse/ActionHarness.h"

namespace {

using namespace enparse_test;

// A row reads: name, production number, children, whether the action accepts, and the features
// expected on the new sentence. Optional columns follow for the sentence's end mark, the features
// expected on a child by its index, and the weight. The columns are positional, so a row that
// needs a late one must fill those before it: "auxiliary chain scores 1.0" passes "" and {} to
// reach 1.0f. An expected "" means that the feature must not be filled. The child column matters
// for the productions that push agreement down, where a correct result on the sentence alone would
// not show that the child was updated too.
TEST(EnglishSentenceActions, FeaturesAndRejections) {
  // The left sentence in rows of productions 5, 6 and 7, and the right one in rows of 9. Its
  // values differ from the other child's so that a row shows which side won: in 5 a right sentence
  // with "3PP" and "past_tense" replaces "1PS" and "present", while "masculine" survives because
  // the right side has no gender. In 6 the same "3PP" loses to "1PS". The rows repeat these values
  // as literals, so a change here must be made there too. The "NP VP" case counts as well, since 5
  // and 9 accept or reject by the shape of the clause.
  const Features statement = {{"case", "NP VP"}, {"agent", "1PS"}, {"agent_gender", "masculine"},
                              {"time", "present"}};
  // Production 3 finds the person in steps. The subject's "person" wins, so "1PS" with "plural"
  // stays "1PS"; without it the number decides, "plural" giving "3PP" and "singular" giving "3PS";
  // with neither, the verb phrase keeps its own agent. An infinitive under a plural subject
  // becomes "present", and person and time are written into child 1 as well. Production 7 fills
  // the right sentence only where "agent_hidden" is set, so a sentence with its own "2PS" and
  // "past_tense" keeps both. Production 10 supplies "present" for a missing time but leaves
  // "past_tense" alone.
  RunCases({
      // 0 S -> NP
      {"pronoun head", 0, {P({{"first", "pn"}, {"person", "3PS"}})}, false},
      {"noun head", 0, {P({{"first", "n"}, {"person", "3PP"}, {"gender", "feminine"}})}, true,
       {{"agent", "3PP"}, {"agent_gender", "feminine"}, {"case", "NP"}}},
      {"kept-singular plural alone", 0, {P({{"first", "n"}, {"case", "n"}, {"no_plural", "yes"}})}, false},
      {"kept-singular plural after an article", 0, {P({{"first", "at"}, {"case", "at NP"}, {"no_plural", "yes"}})},
       true},
      // 1 S -> T S
      {"time expression", 1, {P(), P({{"agent", "3PS"}, {"agent_gender", "neutral"}, {"time", "past_tense"},
                                      {"case", "NP VP"}})},
       true, {{"agent", "3PS"}, {"agent_gender", "neutral"}, {"time", "past_tense"}, {"case", "NP S"}}},
      // 2 S -> VP
      {"auxiliary chain scores 1.0", 2, {P({{"case", "x VP"}, {"agent", "3PS"}, {"time", "future_will"}})}, true,
       {{"agent", "3PS"}, {"agent_hidden", "yes"}, {"time", "future_will"}, {"case", "VP"}}, "", {}, 1.0f},
      {"imperative keeps weight", 2, {P({{"case", "v"}, {"time", "infinitive"}})}, true,
       {{"agent_hidden", "yes"}, {"time", "infinitive"}, {"agent", ""}, {"case", "VP"}, {"open_gerund", ""}}},
      // A gerund alone still waits for its object ("by pressing ...").
      {"bare gerund", 2, {P({{"case", "v"}, {"time", "gerund"}})}, true, {{"open_gerund", "yes"}}},
      {"gerund with its object", 2, {P({{"case", "VP NP"}, {"time", "gerund"}})}, true, {{"open_gerund", ""}}},
      // A bare verb without subject is marked for the transfer, "first" where it
      // opens the sentence: an instruction.
      {"bare verb opening the sentence", 2, {P({{"case", "VP NP"}, {"time", "infinitive"}, {"seq", "first"}})}, true,
       {{"bare_verb", "first"}}},
      {"bare verb after a leading phrase", 2, {P({{"case", "VP PP"}, {"time", "infinitive"}})}, true,
       {{"bare_verb", "yes"}}},
      {"verb with the subject it agrees with", 2, {P({{"case", "v"}, {"time", "infinitive"}, {"agent", "3PS"}})}, true,
       {{"bare_verb", ""}}},
      {"label verb", 2, {P({{"case", "VP NP"}, {"time", "infinitive"}, {"v_capital", "yes"}})}, true,
       {{"bare_verb", ""}}},
      {"modal chain", 2, {P({{"case", "x VP"}, {"time", "infinitive"}})}, true, {{"bare_verb", ""}}, "", {}, 1.0f},
      {"gerund is no bare verb", 2, {P({{"case", "VP NP"}, {"time", "gerund"}})}, true, {{"bare_verb", ""}}},
      // 3 S -> NP VP
      {"plural subject without person", 3,
       {P({{"number", "plural"}, {"gender", "masculine"}}),
        P({{"case", "v"}, {"time", "infinitive"}, {"agent", "1PS"}, {"v", "sleep"}})},
       true,
       {{"agent", "3PP"}, {"agent_gender", "masculine"}, {"time", "present"}, {"v", "sleep"}, {"case", "NP VP"}},
       "", {{1, "agent", "3PP"}, {1, "agent_gender", "masculine"}, {1, "time", "present"}}},
      {"singular subject without person", 3, {P({{"number", "singular"}}), P({{"case", "v"}, {"time", "past_tense"}})},
       true, {{"agent", "3PS"}, {"time", "past_tense"}}, "", {{1, "agent", "3PS"}, {1, "time", "past_tense"}}},
      {"subject person wins", 3,
       {P({{"person", "1PS"}, {"number", "plural"}}), P({{"case", "x VP"}, {"time", "present_continuous"}})}, true,
       {{"agent", "1PS"}, {"time", "present_continuous"}}, "", {{1, "agent", "1PS"}}},
      {"verb phrase agent stays", 3, {P({{"first", "n"}}), P({{"case", "v"}, {"agent", "2PS"}, {"time", "present"}})},
       true, {{"agent", "2PS"}, {"agent_gender", ""}}, "", {{1, "agent", "2PS"}}},
      {"gerund verb phrase", 3, {P({{"person", "3PS"}}), P({{"case", "v"}, {"time", "gerund"}})}, false},
      {"clause as verb phrase", 3, {P({{"person", "3PS"}}), P({{"case", "x NP VP"}})}, false},
      {"clause as verb phrase 2", 3, {P({{"person", "3PS"}}), P({{"case", "NP VP"}})}, false},
      {"the noun will as subject", 3, {P({{"n", "will"}, {"case", "n"}}), P({{"case", "v"}})}, false},
      {"will in a longer subject", 3, {P({{"n", "will"}, {"case", "at NP"}}), P({{"case", "v"}})}, true},
      {"kept-singular plural as subject", 3, {P({{"case", "n"}, {"no_plural", "yes"}}), P({{"case", "v"}})}, false},
      {"kept-singular plural after a possessive as subject", 3,
       {P({{"case", "pn NP"}, {"no_plural", "yes"}}), P({{"case", "v"}})}, true},
      // A third person singular takes no bare verb: "Press Enter" is an instruction.
      {"bare verb after a singular noun", 3,
       {P({{"person", "3PS"}}), P({{"case", "v"}, {"time", "infinitive"}, {"v", "enter"}})}, false},
      {"bare verb read as present earlier", 3,
       {P({{"person", "3PS"}}), P({{"case", "VP NP"}, {"time", "present"}, {"v", "enter"}})}, false},
      {"present form after a singular noun", 3,
       {P({{"person", "3PS"}}), P({{"case", "v"}, {"time", "present"}, {"I_p", "03"}})}, true},
      {"modal chain after a singular noun", 3, {P({{"person", "3PS"}}), P({{"case", "x VP"}, {"time", "infinitive"}})},
       true},
      // ... nor a plural one a singular form: in "Printing large files takes
      // time" the gerund is the subject; a name may look plural.
      {"singular form after a plural noun", 3,
       {P({{"person", "3PP"}}), P({{"case", "VP NP"}, {"time", "present"}, {"I_p", "03"}})}, false},
      {"singular form after a plural name", 3,
       {P({{"person", "3PP"}, {"type", "03"}}), P({{"case", "v"}, {"time", "present"}, {"I_p", "03"}})}, true},
      {"plural form after a plural noun", 3,
       {P({{"person", "3PP"}}), P({{"case", "v"}, {"time", "present"}, {"I_p", "06"}})}, true},
      // 4 S -> PP
      {"prepositional phrase", 4, {P({{"p", "in"}})}, true, {{"case", "PP"}, {"p", ""}}},
      // 5 S -> S S
      {"statement then sentence", 5,
       {P(statement), P({{"agent", "3PP"}, {"time", "past_tense"}, {"case", "VP"}})}, true,
       {{"agent", "3PP"}, {"agent_gender", "masculine"}, {"time", "past_tense"}, {"case", "S S"}}},
      {"imperative then question clause", 5, {P({{"case", "VP"}}), P({{"case", "pn NP VP"}})}, true,
       {{"case", "S S"}}},
      {"adverb sentence first", 5, {P({{"case", "av S"}}), P({{"case", "VP"}})}, true},
      // "a date in case you lose access to the key": the verb is the clause's object.
      {"instruction after a clause without its relative pronoun", 5,
       {P({{"case", "NP VP"}, {"bare_relative", "yes"}}), P({{"case", "VP"}})}, false},
      {"noun after a clause without its relative pronoun", 5,
       {P({{"case", "NP VP"}, {"bare_relative", "yes"}}), P({{"case", "NP"}, {"agent", "3PS"}})}, false},
      {"adjective after a clause without its relative pronoun", 5,
       {P({{"case", "NP VP"}, {"bare_relative", "yes"}}), P({{"case", "NP"}})}, true},
      {"imperative then statement", 5, {P({{"case", "VP"}}), P({{"case", "NP VP"}})}, false},
      {"noun phrase first", 5, {P({{"case", "NP"}}), P({{"case", "NP VP"}})}, false},
      // 6 S -> S u S
      {"separated", 6, {P(statement), P(), P({{"agent", "3PP"}})}, true,
       {{"agent", "1PS"}, {"agent_gender", "masculine"}, {"time", "present"}, {"case", "S u S"}}},
      // The sentence opens as its first part does; a dash or ">" makes a menu
      // path, whose end the sentence shares.
      {"instruction before a comma", 6, {P({{"bare_verb", "first"}}), L(","), P({{"bare_verb", "yes"}})}, true,
       {{"bare_verb", "first"}, {"label_path", ""}}},
      {"instruction after a leading phrase", 6, {P({{"case", "PP"}}), L(","), P({{"bare_verb", "yes"}})}, true,
       {{"bare_verb", "lead"}}},
      {"leading clause with a subject", 6, {P({{"case", "NP VP"}}), L(","), P({{"bare_verb", "yes"}})}, true,
       {{"bare_verb", ""}}},
      {"menu path", 6, {P({{"bare_verb", "first"}}), L("-"), P({{"case", "NP"}})}, true,
       {{"bare_verb", "first"}, {"label_path", "yes"}}},
      {"menu path with an arrow", 6, {P(), L(">"), P({{"case", "NP"}})}, true, {{"label_path", "yes"}}},
      {"menu path at the end", 6, {P({{"case", "PP"}}), L(","), P({{"label_path", "yes"}})}, true,
       {{"bare_verb", ""}, {"label_path", "yes"}}},
      // 7 S -> S c S
      {"right sentence without subject", 7,
       {P(statement), L("and"), P({{"agent_hidden", "yes"}, {"time", "infinitive"}, {"case", "VP"}})}, true,
       {{"agent", "1PS"}, {"time", "present"}, {"case", "S c S"}}, "",
       {{2, "agent", "1PS"}, {2, "agent_gender", "masculine"}, {2, "time", "present"}}},
      {"right sentence with its subject", 7,
       {P(statement), L("and"), P({{"agent", "2PS"}, {"time", "past_tense"}, {"case", "NP VP"}})}, true,
       {{"agent", "1PS"}, {"case", "S c S"}}, "", {{2, "agent", "2PS"}, {2, "time", "past_tense"}}},
      {"instruction and a menu path", 7, {P({{"bare_verb", "first"}}), L("and"), P({{"label_path", "yes"}})}, true,
       {{"bare_verb", "first"}, {"label_path", "yes"}}},
      {"statement and an instruction", 7, {P(statement), L("and"), P({{"bare_verb", "yes"}})}, true,
       {{"bare_verb", ""}}},
      // 8 S -> VP c S
      {"verb phrase and subjectless sentence", 8,
       {P({{"agent", "3PS"}, {"time", "past_tense"}}), L("and"), P({{"agent_hidden", "yes"}})}, true,
       {{"agent", "3PS"}, {"time", "past_tense"}, {"case", "VP c S"}}, "",
       {{2, "agent", "3PS"}, {2, "time", "past_tense"}}},
      {"bare verb phrase first", 8,
       {P({{"case", "VP NP"}, {"time", "infinitive"}, {"seq", "first"}}), L("and"), P({{"label_path", "yes"}})}, true,
       {{"bare_verb", "first"}, {"label_path", "yes"}}},
      // 9 S -> AV S
      {"so before a statement", 9, {P({{"case", "av"}, {"av", "so"}}), P(statement)}, true,
       {{"agent", "1PS"}, {"time", "present"}, {"case", "av S"}}},
      {"why before an imperative", 9, {P({{"case", "av"}, {"av", "why"}}), P({{"case", "VP"}})}, true},
      {"very is no sentence adverb", 9, {P({{"case", "av"}, {"av", "very"}}), P(statement)}, false},
      {"adverb chain", 9, {P({{"case", "av AV"}, {"av", "so"}}), P(statement)}, false},
      {"question clause", 9, {P({{"case", "av"}, {"av", "so"}}), P({{"case", "x NP VP"}})}, false},
      // "where" and "if" open a sentence too; "where" only before an auxiliary's
      // tense (a bare "be" after it is VP -> av x NP).
      {"where before a question", 9, {P({{"case", "av"}, {"av", "where"}}), P({{"case", "VP"}, {"time", "past_simple"}})},
       true, {{"av", "where"}, {"time", "past_simple"}, {"case", "av S"}}},
      {"where before a bare verb", 9, {P({{"case", "av"}, {"av", "where"}}), P({{"case", "VP"}, {"time", "present"}})},
       false},
      {"if before a statement", 9, {P({{"case", "av"}, {"av", "if"}}), P(statement)}, true, {{"av", "if"}}},
      // 10 S -> pn VP
      {"personal pronoun subject", 10,
       {L("he", {{"A_t", "p"}, {"person", "3PS"}}), P({{"case", "v"}, {"agent", "1PS"}, {"agent_gender", "masculine"}})},
       true,
       {{"first", "pn"}, {"agent", "3PS"}, {"agent_gender", "masculine"}, {"time", "present"}, {"pn", "he"},
        {"case", "pn VP"}},
       "", {{1, "time", "present"}, {1, "agent", "3PS"}}},
      {"verb phrase keeps its time", 10,
       {L("it", {{"A_t", "p"}, {"person", "3PS"}}), P({{"case", "v"}, {"time", "past_tense"}})}, true,
       {{"time", "past_tense"}}, "", {{1, "time", "past_tense"}}},
      {"interrogative before a question clause", 10,
       {L("what", {{"A_t", "i"}}), P({{"case", "x NP VP"}, {"time", "present_simple"}})}, true,
       {{"pn", "what"}, {"time", "present_simple"}}},
      {"personal pronoun before a clause", 10, {L("he", {{"A_t", "p"}}), P({{"case", "x NP VP"}})}, false},
      {"possessive pronoun", 10, {L("his", {{"A_t", "ps"}}), P({{"case", "v"}})}, false},
      // 11 S -> pn NP VP
      {"what question", 11, {L("what", {{"A_t", "i"}}), P({{"person", "2PS"}}), P({{"case", "v"}, {"agent", "2PS"}})},
       true,
       {{"question", "what"}, {"first", "pn"}, {"agent", "2PS"}, {"time", "present"}, {"case", "pn NP VP"}}, "",
       {{2, "time", "present"}}},
      {"who question", 11, {L("who", {{"A_t", "i"}}), P(), P({{"time", "past_tense"}})}, true,
       {{"question", ""}, {"time", "past_tense"}}},
      {"not interrogative", 11, {L("that", {{"A_t", "d"}}), P(), P()}, false},
      // 12 S -> pn x NP S
      {"what question with question mark", 12,
       {L("what", {{"A_t", "i"}, {"seq", "first"}}), L("do", {{"time", "present"}}),
        P({{"person", "2PS"}, {"gender", "feminine"}}), P()},
       true, {{"first", "pn"}, {"agent", "2PS"}, {"agent_gender", "feminine"}, {"time", "present"},
              {"case", "pn x NP S"}},
       "?"},
      {"without question mark", 12, {L("what", {{"A_t", "i"}, {"seq", "first"}}), L("do"), P(), P()}, false, {}, "."},
      {"not first", 12, {L("what", {{"A_t", "i"}}), L("do"), P(), P()}, false, {}, "?"},
      {"who", 12, {L("who", {{"A_t", "i"}, {"seq", "first"}}), L("do"), P(), P()}, false, {}, "?"},
      // 13 S -> VP S
      {"question then pronoun sentence", 13,
       {P({{"case", "x NP VP"}, {"agent", "2PS"}, {"time", "present_simple"}}), P({{"case", "pn VP"}})}, true,
       {{"agent", "2PS"}, {"time", "present_simple"}, {"case", "VP S"}}},
      {"question then statement", 13, {P({{"case", "x NP VP"}}), P({{"case", "NP VP"}})}, false},
      {"imperative then adverb sentence", 13, {P({{"case", "v"}}), P({{"case", "av S"}})}, false},
  });
}

}  // namespace

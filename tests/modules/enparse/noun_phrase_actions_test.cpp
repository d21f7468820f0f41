// The noun-phrase actions (NP): which noun phrases may be built, their head kind,
// keys, agreement and shape.

#include "tests/modules/enparse/ActionHarness.h"

namespace {

using namespace enparse_test;

// Each row runs one noun-phrase production on hand-made children and tells whether the phrase may
// be built and, if so, which features it must carry. Rows are grouped by production number, 14 to
// 31, with 24 left to the test below. The number is the production's index, so inserting or
// reordering productions in the grammar means renumbering the rows here. Row names are not unique:
// "possessive" and "personal pronoun" each stand under both 22 and 23, so only name and number
// together identify a failing case.
TEST(EnglishNounPhraseActions, FeaturesAndRejections) {
  // The plain head shared by most rows: a bare singular noun. What it leaves out matters as much
  // as what it sets. It has no "type", so it is neither a name ("03") nor a number ("06"), which
  // 19 and 21 treat differently, and its "case" is "n", not "NP PP", which 17, 19 and 21 refuse as
  // a second part. A row that pairs it with some first word therefore tests that word alone.
  // Adding a feature here can change the outcome of many rows at once, so a special head is better
  // written inside its own row.
  const Kid noun = P({{"first", "n"}, {"case", "n"}, {"number", "singular"}, {"person", "3PS"}});
  // A phrase that already has its article, with the same "first" and "case" that production 16
  // gives its result. It separates words that may stand before an article from those that may not:
  // under 17 "all" is accepted before it and "big" refused, and under 18 "nearly all" is accepted
  // and "very good" refused.
  const Kid article = P({{"first", "at"}, {"case", "at NP"}});
  // "supports": the plural of a noun the dictionary keeps singular.
  const Kid keptPlural = P({{"first", "n"}, {"case", "n"}, {"no_plural", "yes"}, {"number", "plural"}});
  // A row reads: name, production, children, whether the action accepts, features expected on the
  // new phrase, a text left empty here, features expected on a child after the action, and a
  // weight. Trailing parts may be omitted. An expected value of "" means the feature must not be
  // set, as with "negative" after "all". The child checks are needed because actions also mark
  // their children: "Settings" before a noun gives child 0 "label" = "yes" and the phrase
  // "labelled" = "yes". Under 25, "and" joins 1PS with 2PS into 1PP and 3PS with 2PS into 2PP: the
  // lower person wins, in the plural.
  RunCases({
      // 14 NP -> n
      {"genitive before more words", 14, {L("dog", {{"I_f", "03"}, {"seq", "first"}})}, false},
      {"genitive plural inside", 14, {L("dogs", {{"I_f", "04"}})}, false},
      {"genitive as last word", 14, {L("dog", {{"I_f", "03"}, {"seq", "last"}, {"person", "3PS"}})}, true,
       {{"I_f", "03"}, {"person", "3PS"}, {"first", "n"}, {"n", "dog"}, {"case", "n"}}},
      {"plain noun", 14, {L("cat", {{"number", "plural"}})}, true, {{"number", "plural"}, {"n", "cat"}}},
      {"plural of a kept-singular noun", 14, {L("support", {{"no_plural", "yes"}})}, true,
       {{"no_plural", "yes"}, {"case", "n"}}},
      // 15 NP -> a
      {"may stand alone", 15, {L("poor", {{"A_st", "y"}})}, true, {{"first", "a"}, {"a", "poor"}, {"case", "a"}}},
      {"numeral", 15, {L("21", {{"A_nc", "y"}})}, true, {{"a", "21"}}},
      {"last word", 15, {L("red", {{"seq", "last"}})}, true, {{"a", "red"}}},
      {"other adjective", 15, {L("red", {{"seq", "first"}})}, false},
      // 16 NP -> at NP
      {"article before noun", 16, {L("the"), noun}, true,
       {{"first", "at"}, {"number", "singular"}, {"case", "at NP"}}},
      {"article before pronoun", 16, {L("the"), P({{"first", "pn"}})}, false},
      // "the most recent version": "most" is the degree of the adjective after it.
      {"article before a bare degree word", 16, {L("the"), P({{"first", "a"}, {"case", "a"}, {"a", "most"}})}, false},
      {"article before a bare adjective", 16, {L("the"), P({{"first", "a"}, {"case", "a"}, {"a", "same"}})}, true},
      {"article before a kept-singular plural", 16, {L("the"), keptPlural}, true, {{"case", "at NP"}}},
      // 17 NP -> a NP
      {"no", 17, {L("no"), noun}, true, {{"first", "a"}, {"a", "no"}, {"negative", "yes"}, {"case", "a NP"}}},
      {"all before article", 17, {L("all"), article}, true, {{"a", "all"}, {"negative", ""}}},
      {"other adjective before article", 17, {L("big"), article}, false},
      {"adjective before personal pronoun", 17, {L("big"), P({{"first", "pn"}, {"type", "p"}, {"case", "pn"}})}, false},
      {"adjective before demonstrative", 17, {L("big"), P({{"first", "pn"}, {"type", "d"}, {"case", "pn"}})}, true},
      {"adjective before noun with PP", 17, {L("big"), P({{"first", "n"}, {"case", "NP PP"}})}, false},
      // "the Next button": a capital inside the sentence makes a label; a
      // quantifier with one opens a sentence after a colon ("Any value").
      {"capitalised adjective before a noun", 17, {L("next", {}, "Next"), noun}, true, {}, "", {{0, "label", "yes"}}},
      {"capitalised quantifier before a noun", 17, {L("any", {}, "Any"), noun}, true, {}, "", {{0, "label", ""}}},
      {"adjective in small letters", 17, {L("next"), noun}, true, {}, "", {{0, "label", ""}}},
      // 18 NP -> av a NP
      {"degree adverb", 18, {L("very", {{"A_t", "01"}}), L("good"), noun}, true,
       {{"first", "a"}, {"a", "good"}, {"case", "a NP"}}},
      {"all", 18, {L("nearly", {{"A_t", "03"}}), L("all"), article}, true, {{"a", "all"}}},
      {"place adverb", 18, {L("here", {{"A_t", "02"}}), L("no"), noun}, true, {{"a", "no"}, {"negative", "yes"}}},
      {"other adverb", 18, {L("soon", {{"A_t", "03"}}), L("good"), noun}, false},
      {"degree adverb before article", 18, {L("very", {{"A_t", "01"}}), L("good"), article}, false},
      {"before personal pronoun", 18,
       {L("very", {{"A_t", "01"}}), L("good"), P({{"first", "pn"}, {"type", "p"}, {"case", "pn"}})}, false},
      // 19 NP -> v NP
      {"participle before noun", 19, {L("broken", {{"time", "past_participle"}}), noun}, true,
       {{"first", "a"}, {"case", "v NP"}}},
      {"past tense before noun", 19, {L("used", {{"time", "past_tense"}}), noun}, true},
      {"present before noun", 19, {L("use", {{"time", "present"}}), noun}, false},
      {"before a number", 19, {L("used", {{"time", "past_tense"}}), P({{"first", "n"}, {"type", "06"}})}, false},
      {"label before noun", 19, {L("save", {{"time", "infinitive"}}, "Save"), noun}, true, {{"case", "v NP"}}},
      {"label opening the sentence", 19, {L("save", {{"time", "infinitive"}, {"seq", "first"}}, "Save"), noun},
       false},
      {"infinitive in small letters", 19, {L("save", {{"time", "infinitive"}}, "save"), noun}, false},
      {"label before a noun with a place", 19,
       {L("optimize", {{"time", "infinitive"}}, "Optimize"), P({{"first", "n"}, {"case", "NP PP"}})}, false},
      // "click Find All": a label of capitals only keeps the verb first; a
      // mode is named after the verb ("Modo Aprender").
      {"label before capitals", 19,
       {L("find", {{"time", "infinitive"}}, "Find"), L("all", {{"first", "a"}, {"case", "a"}}, "All")}, true,
       {{"label_words", "yes"}}},
      {"label before a mode", 19,
       {L("learn", {{"time", "infinitive"}}, "Learn"), L("mode", {{"first", "n"}, {"case", "n"}, {"n", "mode"}}, "Mode")},
       true, {{"label_words", ""}}},
      {"label before a small-letter noun", 19, {L("save", {{"time", "infinitive"}}, "Save"), noun}, true,
       {{"label_words", ""}, {"label_verb", ""}}},
      // 20 NP -> a /of NP
      {"adjective of noun", 20, {L("full"), L("of"), noun}, true, {{"first", "a"}, {"case", "a /of NP"}}},
      {"adjective of pronoun", 20, {L("full"), L("of"), P({{"first", "pn"}})}, false},
      // 21 NP -> n NP
      {"number before noun", 21, {L("5", {{"type", "06"}}), noun}, true, {{"first", "n"}, {"case", "n NP"}}, "", {},
       1.0f},
      {"month before noun", 21, {L("june", {{"type", "04"}}), noun}, true, {}, "", {}, 1.5f},
      {"plain compound", 21, {L("computer"), noun}, true, {{"first", "n"}}},
      // "file browser panel": the tool before the head names a kind in the plural.
      {"tool before a head", 21, {L("browser", {{"A_h", "p"}}), noun}, true, {{"modifier_h", "p"}}},
      {"owning tool before a head", 21, {L("viewer", {{"A_h", "p"}, {"genitive", "yes"}}), noun}, true,
       {{"modifier_h", ""}}},
      {"part before a head", 21, {L("size", {{"A_h", "o"}}), noun}, true, {{"modifier_h", ""}}},
      {"before a head with a purpose", 21,
       {L("proxy"), P({{"first", "n"}, {"case", "NP PP"}, {"to_purpose", "yes"}})}, false},
      // "(a Group Box) into a document": the phrase follows the whole compound.
      {"before a head with a place", 21, {L("group"), P({{"first", "n"}, {"case", "NP PP"}})}, false},
      // "(the search term) you enter": the clause follows the whole compound.
      {"before a head with a clause without its relative pronoun", 21,
       {L("search"), P({{"first", "n"}, {"case", "NP pn VP"}, {"bare_relative", "yes"}})}, false},
      {"label before a noun", 21, {L("setting", {}, "Settings"), noun}, true, {{"labelled", "yes"}}, "",
       {{0, "label", "yes"}}},
      // "the Table Data bar": "Table" is a word of the label "Table Data".
      {"capital before a label: a word of it", 21,
       {L("table", {}, "Table"), P({{"first", "n"}, {"case", "n NP"}, {"labelled", "yes"}})}, true,
       {{"labelled", "yes"}}, "", {{0, "label", ""}}},
      {"name before a label: a word of it", 21,
       {L("Orca", {{"type", "03"}}), P({{"first", "n"}, {"case", "n NP"}, {"labelled", "yes"}})}, true, {}, "",
       {{0, "label", ""}}},
      {"label opening the sentence", 21, {L("setting", {{"seq", "first"}}, "Settings"), noun}, true, {}, "",
       {{0, "label", ""}}},
      {"name opening the sentence before a noun", 21, {L("John", {{"type", "03"}, {"seq", "first"}}), noun}, false},
      {"name before a noun inside the sentence: a label", 21, {L("Firefox", {{"type", "03"}}), noun}, true, {}, "",
       {{0, "label", "yes"}}},
      // "the LibreOffice Help": what is the product's.
      {"name before a noun with a capital", 21,
       {L("LibreOffice", {{"type", "03"}}), L("help", {{"first", "n"}, {"case", "n"}}, "Help")}, true, {}, "",
       {{0, "label", ""}}},
      {"name and a noun with a capital alone: one name", 21,
       {L("LibreOffice", {{"type", "03"}, {"seq", "first"}}),
        L("help", {{"first", "n"}, {"case", "n"}, {"seq", "last"}}, "Help")},
       false},
      {"name before a name", 21, {L("LibreOffice", {{"type", "03"}}), L("Calc", {{"first", "n"}, {"case", "n"}, {"type", "03"}})},
       false},
      {"name before a name marked as a part", 21,
       {L("LibreOffice", {{"type", "03"}}), L("Help", {{"first", "n"}, {"case", "n"}, {"type", "03"}, {"A_h", "o"}}, "Help")}, true,
       {}, "", {{0, "label", ""}}},
      // "LibreOffice 5.2", "Windows 11": the phrase reads as the name.
      {"name before its number", 21,
       {L("LibreOffice", {{"type", "03"}}), P({{"first", "n"}, {"case", "n"}, {"type", "06"}})}, true,
       {{"type", "03"}, {"first", "n"}}},
      // "Chapter 4", "Tools 10.9.1": the noun's own features, plural kept.
      {"noun before its number", 21,
       {L("tool", {{"number", "plural"}}), P({{"first", "n"}, {"case", "n"}, {"type", "06"}})}, true,
       {{"number", "plural"}, {"first", "n"}}},
      {"name before a number phrase", 21,
       {L("LibreOffice", {{"type", "03"}}), P({{"first", "n"}, {"case", "n NP"}, {"type", "06"}})}, false},
      {"genitive name before noun", 21, {L("John", {{"type", "03"}, {"genitive", "yes"}}), noun}, true},
      // "Firefox's settings": an owner, no label, and the phrase is definite.
      {"genitive name with a capital inside", 21,
       {L("Firefox", {{"type", "03"}, {"genitive", "yes"}, {"person", "3PS"}}, "Firefox"), noun}, true,
       {{"owner", "3PS"}}, "", {{0, "label", ""}}},
      {"noun before a name", 21, {L("doctor"), P({{"first", "n"}, {"type", "03"}})}, false},
      {"title before a name", 21, {L("Mr", {{"type", "11"}}), P({{"first", "n"}, {"type", "03"}})}, true},
      {"before a pronoun", 21, {L("dog"), P({{"first", "pn"}})}, false},
      {"noun before a kept-singular plural: the verb's form", 21, {L("program"), keptPlural}, false},
      {"number before a kept-singular plural", 21, {L("2", {{"type", "06"}}), keptPlural}, true, {}, "", {}, 1.0f},
      {"kept-singular plural before a noun", 21, {L("support", {{"no_plural", "yes"}}), noun}, false},
      // 22 NP -> pn NP
      {"possessive", 22, {L("her", {{"A_t", "ps"}, {"person", "3PS"}, {"I_01", "02"}}), noun}, true,
       {{"first", "pn"}, {"owner", "3PS"}, {"owner_gender", "feminine"}, {"pn", "her"}, {"case", "pn NP"}}},
      {"possessive of unknown gender", 22, {L("its", {{"A_t", "ps"}, {"person", "3PS"}, {"I_01", "03"}}), noun},
       true, {{"owner_gender", "neutral"}}},
      {"possessive without owner gender", 22, {L("my", {{"A_t", "ps"}, {"person", "1PS"}}), noun}, true,
       {{"owner", "1PS"}, {"owner_gender", ""}}},
      {"demonstrative", 22, {L("this", {{"A_t", "d"}, {"person", "3PS"}}), noun}, true,
       {{"pn", "this"}, {"owner", ""}}},
      {"personal pronoun", 22, {L("he", {{"A_t", "p"}}), noun}, false},
      {"possessive before a kept-singular plural", 22, {L("its", {{"A_t", "ps"}}), keptPlural}, true},
      {"plural demonstrative before a kept-singular plural", 22, {L("these", {{"A_t", "d"}}), keptPlural}, true},
      {"singular demonstrative before a kept-singular plural", 22, {L("this", {{"A_t", "d"}}), keptPlural}, false},
      {"demonstrative before a clause without its relative pronoun", 22,
       {L("this", {{"A_t", "d"}}), P({{"first", "n"}, {"case", "NP pn VP"}, {"bare_relative", "yes"}})}, false},
      // 23 NP -> pn
      {"personal pronoun", 23,
       {L("he", {{"A_t", "p"}, {"person", "3PS"}, {"seq", "first"}, {"negative", "yes"}, {"owner_gender", "neutral"},
                 {"WordType", "Word"}})},
       true,
       {{"first", "pn"}, {"seq", "first"}, {"type", "p"}, {"person", "3PS"}, {"owner_gender", "neutral"},
        {"negative", "yes"}, {"pn", "he"}, {"case", "pn"}, {"this", ""}, {"WordType", ""}}},
      {"this", 23, {L("this", {{"A_t", "d"}})}, true, {{"this", "yes"}, {"pn", "this"}}},
      {"possessive", 23, {L("my", {{"A_t", "ps"}})}, false},
      {"interrogative", 23, {L("what", {{"A_t", "i"}})}, false},
      {"quantifier", 23, {L("some", {{"A_t", "q"}})}, false},
      // 25 NP -> NP c NP
      {"I and you", 25, {P({{"person", "1PS"}, {"first", "pn"}}), L("and"), P({{"person", "2PS"}})}, true,
       {{"person", "1PP"}, {"first", ""}, {"case", "NP c NP"}}},
      {"you or he", 25, {P({{"person", "2PS"}}), L("or"), P({{"person", "3PS"}})}, true, {{"person", "3PS"}}},
      {"he and you", 25, {P({{"person", "3PS"}}), L("and"), P({{"person", "2PS"}})}, true, {{"person", "2PP"}}},
      {"two third persons", 25,
       {P({{"person", "3PS"}, {"type", "03"}, {"number", "singular"}}), L("and"), P({{"person", "3PP"}})}, true,
       {{"person", "3PP"}, {"type", "03"}, {"number", ""}}},
      {"possessive phrase and pronoun", 25, {P({{"case", "pn NP"}}), L("and"), P({{"case", "pn"}})}, false},
      {"number and word", 25, {P({{"type", "06"}}), L("and"), P({{"type", "03"}})}, false},
      {"two numbers", 25, {P({{"type", "06"}}), L("and"), P({{"type", "06"}})}, true, {{"type", "06"}}},
      {"kept-singular plural or verb", 25, {keptPlural, L("or"), noun}, false},
      {"noun or kept-singular plural", 25, {noun, L("or"), keptPlural}, false},
      // 26 NP -> NP VP
      {"noun and gerund", 26, {noun, P({{"time", "gerund"}})}, true, {{"first", "n"}, {"case", "NP VP"}}},
      {"noun and present", 26, {noun, P({{"time", "present"}})}, false},
      {"pronoun and gerund", 26, {P({{"first", "pn"}}), P({{"time", "gerund"}})}, false},
      // A participle after its noun: "photos taken with the camera".
      {"noun and participle", 26, {noun, P({{"time", "past_participle"}, {"case", "v"}})}, true,
       {{"first", "n"}, {"case", "NP VP"}}},
      {"noun and past form with a phrase", 26, {noun, P({{"time", "past_tense"}, {"case", "VP PP"}})}, true},
      {"quantifier and participle", 26,
       {P({{"first", "a"}, {"case", "a"}}), P({{"time", "past_participle"}, {"case", "VP NP"}})}, false},
      {"noun and been", 26, {noun, P({{"time", "past_participle"}, {"case", "v"}, {"v", "be"}})}, false},
      {"noun and joined past forms", 26, {noun, P({{"time", "past_tense"}, {"case", "VP c VP"}})}, false},
      {"participle after an adverb", 26,
       {noun, P({{"time", "past_participle"}, {"case", "AV VP"}, {"av", "currently"}})}, true},
      {"gerund after an adverb", 26, {noun, P({{"time", "gerund"}, {"case", "AV VP"}, {"av", "when"}})}, false},
      // 27 NP -> pn S
      {"who", 27, {L("who", {{"A_t", "i"}}), P()}, true, {{"A_t", "i"}, {"case", "pn S"}}},
      {"what", 27, {L("what", {{"A_t", "i"}}), P()}, false},
      // 28 NP -> NP pn VP
      {"that", 28, {noun, L("that"), P()}, true, {{"first", "n"}, {"case", "NP pn VP"}}},
      {"which", 28, {noun, L("which"), P()}, true},
      {"whose", 28, {noun, L("whose"), P()}, false},
      // A personal pronoun opens a clause without its relative pronoun ("the size
      // you want"): its verb takes no object, and "want" may still take "to".
      {"subject pronoun", 28, {noun, L("you", {{"A_t", "p"}}), P({{"case", "v"}, {"v", "select"}})}, true,
       {{"first", "n"}, {"case", "NP pn VP"}, {"bare_relative", "yes"}}},
      {"subject pronoun before want", 28, {noun, L("you", {{"A_t", "p"}}), P({{"case", "v"}, {"v", "want"}})}, true,
       {{"bare_relative", "to"}}},
      {"subject pronoun before a verb with its object", 28,
       {noun, L("you", {{"A_t", "p"}}), P({{"case", "x VP"}, {"NP_first", "at"}})}, false},
      {"subject pronoun before a gerund", 28, {noun, L("you", {{"A_t", "p"}}), P({{"case", "v"}, {"time", "gerund"}})},
       false},
      {"subject pronoun after a demonstrative phrase", 28,
       {P({{"first", "pn"}, {"case", "pn NP"}, {"pn", "this"}}), L("you", {{"A_t", "p"}}), P({{"case", "v"}})}, false},
      {"object pronoun", 28, {noun, L("it", {{"A_t", "p"}}), P({{"case", "v"}})}, false},
      // 29 NP -> NP pn S
      {"whose", 29, {noun, L("whose"), P({{"case", "NP VP"}})}, true, {{"pn", "whose"}, {"case", "NP pn S"}}},
      {"that before imperative", 29, {noun, L("that"), P({{"case", "VP"}})}, false},
      {"who", 29, {noun, L("who"), P({{"case", "NP VP"}})}, false},
      // 30 NP -> av a
      {"degree adverb", 30, {L("very", {{"A_t", "01"}}), L("good", {{"A_st", "y"}})}, true,
       {{"A_st", "y"}, {"first", ""}, {"case", "av a"}}},
      {"place adverb", 30, {L("here", {{"A_t", "02"}}), L("good")}, false},
      // 31 NP -> NP PP
      {"at", 31, {noun, P({{"p", "at"}})}, false},
      {"in", 31, {noun, P({{"p", "in"}})}, true, {{"first", "n"}, {"p", ""}, {"case", "NP PP"}, {"to_purpose", ""}}},
      {"purpose", 31, {noun, P({{"p", "to"}, {"to_purpose", "yes"}})}, true, {{"to_purpose", "yes"}}},
      {"pronoun before a purpose", 31, {P({{"case", "pn"}}), P({{"p", "to"}, {"to_purpose", "yes"}})}, false},
      {"pronoun before a place", 31, {P({{"case", "pn"}}), P({{"p", "to"}})}, true},
  });
}

// NP -> NP /of NP: a first phrase without gender or number takes the second's
// (a person for the verb with them), on its own list and then on the new node;
// a noun keeps its own ("the number
// of rows" is singular).
TEST(EnglishNounPhraseActions, OfPhraseSharesAgreement) {
  // The first and third rows both start without a number and differ in "first": "a" takes feminine
  // plural from the second phrase and so gets person 3PP, while "n" stays without a number. "one"
  // still takes the gender but sets its own number, so feminine plural after it gives feminine
  // singular and 3PS. In the last row masculine singular is kept against feminine plural. The
  // checks on child 0 matter because the first phrase's own list must change too, not just the new
  // node; a result that is right on the node alone would fail here.
  RunCases({
      {"takes gender and number", 24,
       {P({{"first", "a"}}), L("of"), P({{"gender", "feminine"}, {"number", "plural"}})}, true,
       {{"first", "a"}, {"gender", "feminine"}, {"number", "plural"}, {"person", "3PP"}, {"case", "NP /of NP"}}, "",
       {{0, "gender", "feminine"}, {0, "number", "plural"}}},
      // "one of the files is": one thing of many, and the verb agrees with it.
      {"one of many", 24,
       {P({{"first", "a"}, {"a", "one"}}), L("of"), P({{"gender", "feminine"}, {"number", "plural"}})}, true,
       {{"gender", "feminine"}, {"number", "singular"}, {"person", "3PS"}}, "", {{0, "number", "singular"}}},
      {"a noun keeps its number", 24,
       {P({{"first", "n"}}), L("of"), P({{"gender", "feminine"}, {"number", "plural"}})}, true,
       {{"first", "n"}, {"number", ""}, {"case", "NP /of NP"}}, "", {{0, "number", ""}}},
      {"keeps its own", 24,
       {P({{"gender", "masculine"}, {"number", "singular"}}), L("of"), P({{"gender", "feminine"}, {"number", "plural"}})},
       true, {{"gender", "masculine"}, {"number", "singular"}}, "",
       {{0, "gender", "masculine"}, {0, "number", "singular"}}},
  });
}

}  // namespace

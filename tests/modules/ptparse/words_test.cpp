// The Portuguese word callbacks: joining neighbouring words, the inflection
// chosen for a word, reflexive forms, leaf features and unknown words.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/ptparse/PortugueseWords.h"
#include "tests/modules/ptparse/Fakes.h"

namespace {

using pttest::FakeDic;
using pttest::Features;
using pttest::Format;

// ---------------------------------------------------------------------------
// JoinWords

struct JoinResult {
  // A join leaves its result in text1 and empties text2, as "de" + "o" gives {"do", ""}. A dropped
  // first word is the opposite: "o" before the noun "a" gives {"", "a"}. The tests therefore
  // compare both texts, since either may be the empty one.
  std::string text1, text2;
};

// The callback gets the addresses of four local strings and rewrites the texts in place, so the
// result is read back from t1 and t2 after the call. The categories are checked here, which makes
// each joining case also prove that they stay as they were, even when the two texts trade places.
// EXPECT is used because gtest's ASSERT macros return without a value and would not compile in a
// function that returns one.
JoinResult Join(const char* category1, const char* text1, const char* category2,
                const char* text2) {
  CStr c1(category1), t1(text1), c2(category2), t2(text2);
  ptparse::JoinWords(&c1, &t1, &c2, &t2);
  EXPECT_EQ(c1, category1);
  EXPECT_EQ(c2, category2);
  return {t1.Text(), t2.Text()};
}

// Every second word of the table against the five prepositions; "" = stays apart.
// "para" joins nothing: "para o" is a direction, "ao" would read as "a o".
struct ContractionRow {
  // This word is always passed with the category "at", even for "isto" or "ele", so the table pins
  // the contractions by spelling under that one category. OtherJoins covers the results that
  // depend on the category.
  const char* second;
  const char* de;
  const char* em;
  const char* por;
  const char* a;
  const char* para;
};
// Texts are Windows-1252, so "\xE0" is "à". A hex escape in C++ takes in each hex digit that
// follows it: "\xE0s" and "\xE0quele" work because s and q are not hex digits, while a following
// letter from a to f would need the literal split in two.
const ContractionRow kContractionTable[] = {
    {"o", "do", "no", "pelo", "ao", ""},
    {"a", "da", "na", "pela", "\xE0", ""},
    {"os", "dos", "nos", "pelos", "aos", ""},
    {"as", "das", "nas", "pelas", "\xE0s", ""},
    {"este", "deste", "neste", "", "", ""},
    {"estes", "destes", "nestes", "", "", ""},
    {"esta", "desta", "nesta", "", "", ""},
    {"estas", "destas", "nestas", "", "", ""},
    {"esse", "desse", "nesse", "", "", ""},
    {"esses", "desses", "nesses", "", "", ""},
    {"essa", "dessa", "nessa", "", "", ""},
    {"essas", "dessas", "nessas", "", "", ""},
    {"aquele", "daquele", "naquele", "", "\xE0quele", ""},
    {"aqueles", "daqueles", "naqueles", "", "", ""},
    {"aquela", "daquela", "naquela", "", "\xE0quela", ""},
    {"aquelas", "daquelas", "naquelas", "", "", ""},
    {"isto", "disto", "nisto", "", "", ""},
    {"isso", "disso", "nisso", "", "", ""},
    {"aquilo", "daquilo", "naquilo", "", "", ""},
    {"ele", "dele", "nele", "", "", ""},
    {"ela", "dela", "nela", "", "", ""},
    {"eles", "deles", "neles", "", "", ""},
    {"elas", "delas", "nelas", "", "", ""},
};

TEST(PortugueseJoinWords, WholeContractionTable) {
  int joined = 0;
  for (const ContractionRow& row : kContractionTable) {
    // This list ties each preposition to its column, so a new column in ContractionRow needs an
    // entry here or it goes untested. With 23 rows and five prepositions the loops try 115 pairs.
    const std::pair<const char*, const char*> cells[] = {
        {"de", row.de}, {"em", row.em}, {"por", row.por}, {"a", row.a}, {"para", row.para}};
    for (const auto& [preposition, cell] : cells) {
      SCOPED_TRACE(std::string(preposition) + " + " + row.second);
      JoinResult r = Join("p", preposition, "at", row.second);
      // An empty cell is an expectation too: the pair must come back exactly as it went in, which
      // catches a join that goes too far, such as "por" + "este".
      if (*cell != 0) {
        EXPECT_EQ(r.text1, cell);
        EXPECT_EQ(r.text2, "");
        ++joined;
      } else {
        EXPECT_EQ(r.text1, preposition);
        EXPECT_EQ(r.text2, row.second);
      }
    }
  }
  // The 56 joins are counted by column: "de" and "em" join with all 23 words, "por" with the 4
  // articles, "a" with those 4 and with "aquele" and "aquela". A lost row or a blanked cell thus
  // fails here even if the pairs that remain agree. Adding a contraction means changing this sum.
  EXPECT_EQ(joined, 23 + 23 + 4 + 6);
}

// Each case names both words after the call, so a pair that stays apart repeats its input in out1
// and out2. The outcomes are: unchanged, first word dropped, both merged into the first text, or
// the pronoun moved in front of the verb.
TEST(PortugueseJoinWords, OtherJoins) {
  struct Case {
    const char *category1, *text1, *category2, *text2;
    const char *out1, *out2;
  };
  // Joining compares spelling with case, so "De" + "o" stays apart. In the moves the texts change
  // slots but the categories do not: "dou" + "lhe" ends as "lhe", "dou" while the first category
  // is still "v". Moving may also change the pronoun, as "mim" becomes "me" and "isto" becomes
  // "o". In the last case "de" settles the pair before the verb and pronoun rule is reached, so
  // "lhe" does not move.
  const Case cases[] = {
      // A preposition before a word outside the table, or spelled otherwise.
      {"p", "de", "n", "casa", "de", "casa"},
      {"p", "de", "pn", "voc\xEA", "de", "voc\xEA"},
      {"p", "em", "at", "um", "em", "um"},
      {"p", "De", "at", "o", "De", "o"},
      {"p", "de", "at", "O", "de", "O"},
      {"p", "de", "at", "", "de", ""},
      // The article "o" before a word whose translation brings its own article
      // is dropped; before an article word of its own it stays ("the the").
      {"at", "o", "n", "o", "", "o"},
      {"at", "o", "n", "a", "", "a"},
      {"at", "o", "n", "os", "", "os"},
      {"at", "o", "n", "as", "", "as"},
      {"at", "o", "at", "o", "o", "o"},
      {"at", "o", "at", "a", "o", "a"},
      {"at", "o", "at", "as", "o", "as"},
      {"at", "o", "at", "um", "o", "um"},
      // The article "a" is no preposition: "the the house" stays "a a casa".
      {"at", "a", "at", "a", "a", "a"},
      {"at", "a", "at", "as", "a", "as"},
      {"p", "a", "at", "a", "\xE0", ""},
      {"at", "o", "n", "gato", "o", "gato"},
      // "isto" and "isso": dropped before an auxiliary and before "ser" and
      // "estar" ("\xC9 um teste"), kept before any other verb, where the verb
      // alone would read as an instruction; merged with an article.
      {"pn", "isto", "v", "\xE9", "", "\xE9"},
      {"pn", "isto", "x", "est\xE1", "", "est\xE1"},
      {"pn", "isso", "v", "foram", "", "foram"},
      {"pn", "isso", "v", "come", "isso", "come"},
      {"pn", "isso", "x", "pode", "", "pode"},
      {"pn", "isso", "v", "suporta", "isso", "suporta"},
      {"pn", "isto", "at", "o", "este", ""},
      {"pn", "isto", "at", "os", "estes", ""},
      {"pn", "isto", "at", "a", "esta", ""},
      {"pn", "isto", "at", "as", "estas", ""},
      {"pn", "isso", "at", "o", "esse", ""},
      {"pn", "isso", "at", "os", "esses", ""},
      {"pn", "isso", "at", "a", "essa", ""},
      {"pn", "isso", "at", "as", "essas", ""},
      {"pn", "isto", "n", "livro", "isto", "livro"},
      {"pn", "isso", "at", "um", "isso", "um"},
      // After a verb: "isto"/"isso" become "o" in front of it; object pronouns move.
      {"v", "quero", "pn", "isto", "o", "quero"},
      {"v", "quero", "pn", "isso", "o", "quero"},
      {"x", "tenho", "n", "isto", "o", "tenho"},
      {"v", "dou", "pn", "lhe", "lhe", "dou"},
      {"v", "d\xE1", "pn", "mim", "me", "d\xE1"},
      {"v", "vejo", "pn", "o", "o", "vejo"},
      {"x", "vejo", "pn", "a", "a", "vejo"},
      {"v", "vejo", "at", "a", "vejo", "a"},
      {"v", "vejo", "pn", "ele", "vejo", "ele"},
      {"v", "vejo", "pn", "me", "vejo", "me"},
      {"n", "casa", "pn", "lhe", "casa", "lhe"},
      // The first matching word decides, whatever the categories.
      {"v", "o", "n", "a", "", "a"},
      {"v", "de", "pn", "lhe", "de", "lhe"},
  };
  // The trace prints the input pair with its categories, because many cases share the same words
  // and differ in category alone, such as "o" + "a" as a noun or as an article.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.category1) + " " + c.text1 + " + " + c.category2 + " " + c.text2);
    JoinResult r = Join(c.category1, c.text1, c.category2, c.text2);
    EXPECT_EQ(r.text1, c.out1);
    EXPECT_EQ(r.text2, c.out2);
  }
}

// ---------------------------------------------------------------------------
// InflectionCode

struct Inflection {
  // The pair the callback writes: key names the inflection, value the form within it. A verb in
  // the present with agent 1PS gives "01" and "01", a feminine noun gives "f" and "03".
  std::string key, value;
};

// Starts from texts the callback must overwrite or leave alone.
Inflection Inflect(const char* metaName, const std::string& features) {
  // "KEY" and "VALUE" are markers that no rule produces. Getting them back proves that nothing was
  // written, as for "av" and "p", and "KEY" next to a real value shows that just the value was
  // set, as for a pronoun with A_t=p.
  CStr meta(metaName), key("KEY"), value("VALUE");
  CProperties f = Features(features);
  ptparse::InflectionCode(&meta, &f, &key, &value);
  // The features are formatted again and compared with the input string, so a case must spell them
  // just as Format prints them, with single blanks and none at the ends.
  EXPECT_EQ(Format(f), features) << "the features are only read";
  return {key.Text(), value.Text()};
}

// Two word categories, twelve tenses and eight agents give 192 combinations. Tense and person are
// independent: the tense alone sets the key and the agent alone the value. The keys 11, 13 and 14
// are absent because the infinitive, participle and gerund do not take a person.
TEST(PortugueseInflectionCode, EveryTenseAndPerson) {
  // Tenses that take the person, with their inflection codes.
  const std::pair<const char*, const char*> personal[] = {
      {"ipresente", "01"},
      {"ipreteritoperfeito", "02"},
      {"ipreteritoimperfeito", "03"},
      {"ipreteritomaisqueperfeito", "04"},
      {"ifuturodopresente", "05"},
      {"ifuturodopreterito", "06"},
      {"spresente", "07"},
      {"spreteritoimperfeito", "08"},
      {"sfuturo", "09"},
      {"imperativo", "10"},
      {"infinitivopessoal", "12"},
      {"imperativonegativo", "15"},
  };
  // Agents and the person rule each one selects: you (2PS, 2PP) takes the
  // third person's forms.
  const std::pair<const char*, const char*> persons[] = {
      {"agent=1PS", "01"}, {"agent=2PS", "03"}, {"agent=3PS", "03"}, {"agent=1PP", "04"},
      {"agent=2PP", "06"}, {"agent=3PP", "06"}, {"", "03"},          {"agent=4PS", "03"},
  };
  // Both verb categories must give the same codes. The values "02" and "05" do not come up: 2PS
  // maps to "03" and 2PP to "06", and a missing or unknown agent such as 4PS falls back to "03".
  for (const char* meta : {"v", "x"}) {
    for (const auto& [time, key] : personal) {
      for (const auto& [agent, value] : persons) {
        // The blank is added only when there is an agent. A trailing blank after the tense would
        // make the comparison with the formatted features in Inflect fail.
        std::string features = std::string("time=") + time + (*agent ? " " : "") + agent;
        SCOPED_TRACE(std::string(meta) + ": " + features);
        Inflection r = Inflect(meta, features);
        EXPECT_EQ(r.key, key);
        EXPECT_EQ(r.value, value);
      }
    }
  }
}

// These tenses ignore the person, so the infinitive and the gerund have value "00" whatever the
// agent. The participle uses the value for gender and number instead.
TEST(PortugueseInflectionCode, ImpersonalForms) {
  struct Case {
    const char* meta;
    const char* features;
    const char *key, *value;
  };
  // Participle values are not the noun codes: "00" is masculine singular, "01" feminine singular,
  // "02" masculine plural and "04" feminine plural, with "03" unused. So agent=2PP gives "02", and
  // adding agent_gender=feminine gives "04". Tense names are matched with case, which is why
  // "Ipresente" ends as the infinitive "11".
  const Case cases[] = {
      {"v", "time=infinitivo agent=1PS", "11", "00"},
      {"v", "time=infinitivo agent=3PP", "11", "00"},
      {"x", "time=gerundio agent=1PP", "14", "00"},
      {"v", "time=gerundio", "14", "00"},
      // Participles agree with the agent's number and gender.
      {"v", "time=participio", "13", "00"},
      {"v", "time=participio agent=3PS", "13", "00"},
      {"v", "time=participio agent=1PS agent_gender=masculine", "13", "00"},
      {"v", "time=participio agent=1PP", "13", "02"},
      {"v", "time=participio agent=2PP", "13", "02"},
      {"v", "time=participio agent=3PP agent_gender=masculine", "13", "02"},
      {"v", "time=participio agent=3PS agent_gender=feminine", "13", "01"},
      {"v", "time=participio agent_gender=feminine", "13", "01"},
      {"x", "time=participio agent=1PP agent_gender=feminine", "13", "04"},
      {"v", "time=participio agent=2PP agent_gender=feminine", "13", "04"},
      {"v", "time=participio agent=3PP agent_gender=feminine", "13", "04"},
      // No tense, or one this language does not have: the infinitive.
      {"v", "agent=1PS", "11", "00"},
      {"v", "time=present agent=1PS", "11", "00"},
      {"v", "time=Ipresente agent=1PS", "11", "00"},
      {"x", "", "11", "00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.meta) + ": " + c.features);
    Inflection r = Inflect(c.meta, c.features);
    EXPECT_EQ(r.key, c.key);
    EXPECT_EQ(r.value, c.value);
  }
}

// Nouns, articles, adjectives and the pronouns share one value: start at 1, add 1 for plural and 2
// for feminine. Feminine plural is 1 + 1 + 2, "04". Nouns, articles and adjectives use the key
// "f", possessives "01" and demonstratives "02".
TEST(PortugueseInflectionCode, NounsAdjectivesArticlesPronouns) {
  struct Case {
    const char* meta;
    const char* features;
    const char *key, *value;
  };
  // For a noun either spelling of a feature is enough, and A_g=f wins over gender=masculine. For
  // an adjective as=adverb replaces the gender and number code by ">av". For a demonstrative a
  // person hides the number: 3PS with number=plural still gives "01". The person must end in PP to
  // count as plural, so "PPX" is singular.
  const Case cases[] = {
      {"n", "", "f", "01"},
      {"n", "gender=masculine number=singular", "f", "01"},
      {"n", "number=plural", "f", "02"},
      {"n", "A_n=p", "f", "02"},
      {"n", "gender=feminine", "f", "03"},
      {"n", "A_g=f", "f", "03"},
      {"n", "gender=feminine number=plural", "f", "04"},
      {"n", "A_g=f A_n=p", "f", "04"},
      {"n", "gender=masculine A_g=f", "f", "03"},
      {"at", "", "f", "01"},
      {"at", "number=plural", "f", "02"},
      {"at", "gender=feminine", "f", "03"},
      {"at", "gender=feminine number=plural", "f", "04"},
      {"a", "", "f", "01"},
      {"a", "A_n=p", "f", "02"},
      {"a", "gender=feminine number=singular", "f", "03"},
      {"a", "gender=feminine number=plural", "f", "04"},
      {"a", "as=adverb gender=feminine", "f", ">av"},
      // Pronouns: possessives and demonstratives inflect; "person" decides the number.
      {"pn", "A_t=ps gender=feminine", "01", "03"},
      {"pn", "A_t=ps number=plural", "01", "02"},
      {"pn", "A_t=d gender=feminine number=plural", "02", "04"},
      {"pn", "A_t=d person=3PP", "02", "02"},
      {"pn", "A_t=d person=1PP gender=feminine", "02", "04"},
      {"pn", "A_t=d person=3PS number=plural", "02", "01"},
      {"pn", "A_t=d person=PPX number=plural", "02", "01"},
      // Another pronoun keeps the caller's key but still gets its value.
      {"pn", "A_t=p gender=feminine", "KEY", "03"},
      {"pn", "", "KEY", "01"},
      // Other word classes: nothing written.
      {"av", "gender=feminine", "KEY", "VALUE"},
      {"p", "", "KEY", "VALUE"},
      {"$", "", "KEY", "VALUE"},
      {"N", "", "KEY", "VALUE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.meta) + ": " + c.features);
    Inflection r = Inflect(c.meta, c.features);
    EXPECT_EQ(r.key, c.key);
    EXPECT_EQ(r.value, c.value);
  }
}

// ---------------------------------------------------------------------------
// FinishWordForm

std::string Finish(const char* form, const char* metaName, const std::string& features) {
  // The form is edited in place and is the only result; the category and the features just steer
  // the edit.
  CStr text(form), meta(metaName);
  CProperties f = Features(features);
  ptparse::FinishWordForm(&text, &meta, &f);
  return text.Text();
}

// Three choices are covered: whether a pronoun is due (category "v" and A_r=y), which one (1PS
// "me", 1PP "nos", otherwise "se", even for an unknown agent), and where it goes, which the tense
// decides. An empty form is not special and becomes "-se".
TEST(PortugueseFinishWordForm, ReflexiveClitics) {
  struct Case {
    const char* form;
    const char* meta;
    const char* features;
    const char* result;
  };
  // In a form of several words the pronoun attaches to the first word on either side: "sentir à
  // vontade" becomes "sentir-se à vontade", and with a present tense "sente à vontade" becomes "se
  // sente à vontade". The infinitive keeps its final r before a reflexive pronoun, unlike before
  // "lo".
  const Case cases[] = {
      // After an instruction, a gerund and an infinitive (and a form without
      // a tense); "você" and "vocês" take the third person's pronoun.
      {"lembro", "v", "A_r=y agent=1PS", "lembro-me"},
      {"lembra", "v", "A_r=y agent=2PS", "lembra-se"},
      {"lembra", "v", "A_r=y agent=3PS", "lembra-se"},
      {"lembramos", "v", "A_r=y agent=1PP", "lembramos-nos"},
      {"lembram", "v", "A_r=y agent=2PP", "lembram-se"},
      {"lembram", "v", "A_r=y agent=3PP", "lembram-se"},
      {"lembrar", "v", "A_r=y", "lembrar-se"},
      {"lembrar", "v", "A_r=y agent=xx", "lembrar-se"},
      {"lembre", "v", "A_r=y time=imperativo agent=2PS", "lembre-se"},
      {"lembrando", "v", "A_r=y time=gerundio agent=3PS", "lembrando-se"},
      {"lembrar", "v", "A_r=y time=infinitivo agent=1PS", "lembrar-me"},
      {"sentir \xE0 vontade", "v", "A_r=y time=imperativo", "sentir-se \xE0 vontade"},
      // Before a finite verb, as Brazilian Portuguese writes it.
      {"lembro", "v", "A_r=y time=ipresente agent=1PS", "me lembro"},
      {"lembra", "v", "A_r=y time=ipresente agent=2PS", "se lembra"},
      {"lembramos", "v", "A_r=y time=ipresente agent=1PP", "nos lembramos"},
      {"lembrou", "v", "A_r=y time=ipreteritoperfeito agent=3PS", "se lembrou"},
      {"sente \xE0 vontade", "v", "A_r=y time=ipresente agent=3PS", "se sente \xE0 vontade"},
      // A participle takes none.
      {"lembradas", "v", "A_r=y time=participio agent=3PP", "lembradas"},
      // Only reflexive full verbs.
      {"lembra", "x", "A_r=y agent=3PS", "lembra"},
      {"lembra", "v", "agent=3PS", "lembra"},
      {"lembra", "v", "A_r=n agent=3PS", "lembra"},
      {"lembra", "a", "A_r=y agent=3PS", "lembra"},
      {"", "v", "A_r=y agent=3PS", "-se"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.form) + " " + c.meta + ": " + c.features);
    EXPECT_EQ(Finish(c.form, c.meta, c.features), c.result);
  }
}

// Before o, a, os or as the infinitive loses its r, the pronoun gains an l and the vowel left at
// the end takes an accent where it needs one: "fechar" gives "fechá-lo" and "vender" gives
// "vendê-la", while "abrir" gives "abri-los" and "pôr" keeps the accent it has.
TEST(PortugueseFinishWordForm, ObjectPronounAfterAnInfinitive) {
  struct Case {
    const char* form;
    const char* features;
    const char* result;
  };
  // The infinitive is recognised by its ending, since no case here gives a tense. With a
  // preposition the verb keeps its r, because the pronoun no longer touches it: "clicar" with "em"
  // and "o" becomes "clicar nele".
  const Case cases[] = {
      {"fechar", "clitic=o", "fech\xE1-lo"},
      {"vender", "clitic=a", "vend\xEA-la"},
      {"abrir", "clitic=os", "abri-los"},
      {"p\xF4r", "clitic=as", "p\xF4-las"},
      {"feche", "clitic=o", "feche-o"},    // an instruction keeps "o"
      {"fechar", "clitic=me", "fechar-me"},  // only o, a, os, as become lo
      {"clicar", "clitic=o A_p=em object=yes", "clicar nele"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.form) + ": " + c.features);
    EXPECT_EQ(Finish(c.form, "v", c.features), c.result);
  }
}

TEST(PortugueseFinishWordForm, PrepositionBeforeAnObject) {
  // A verb that takes a preposition writes it when an object follows; the
  // generation joins it with the article ("gosta das").
  EXPECT_EQ(Finish("gosta", "v", "A_p=de object=yes"), "gosta de");
  // The preposition stays a word of its own here, with no contraction, because the object's
  // article is not known to this callback.
  EXPECT_EQ(Finish("clique", "v", "A_p=em object=yes"), "clique em");
  EXPECT_EQ(Finish("gosta", "v", "A_p=de"), "gosta");  // no object: "Ela gosta."
  // An object alone adds nothing; the verb must also name a preposition in A_p.
  EXPECT_EQ(Finish("abre", "v", "object=yes"), "abre");
  // The reflexive pronoun is attached to the verb and the preposition comes after it. The other
  // order would put "de" between the verb and its pronoun.
  EXPECT_EQ(Finish("lembra", "v", "A_r=y A_p=de object=yes agent=3PS"), "lembra-se de");
}

TEST(PortugueseFinishWordForm, WhereThePronounAndPrepositionGo) {
  // In a verb of several words pronouns join the verb, its first word, and the
  // preposition follows the last.
  struct Case {
    const char* form;
    const char* features;
    const char* result;
  };
  // When a preposition takes the pronoun, both move to the end as one word: "em" + "o" becomes
  // "em" + "ele", then "nele". The preposition is then not written a second time, although
  // object=yes is set. The r of an infinitive is dropped from the first word, not from the end of
  // the form: "executar novamente" gives "executá-la novamente".
  const Case cases[] = {
      {"clique duas vezes", "A_p=em object=yes", "clique duas vezes em"},
      {"clique duas vezes", "A_p=em clitic=o object=yes", "clique duas vezes nele"},
      {"clique duas vezes", "A_p=em", "clique duas vezes"},
      {"execute novamente", "clitic=o", "execute-o novamente"},
      {"executar novamente", "clitic=a", "execut\xE1-la novamente"},
      {"lembra bem", "A_r=y agent=3PS A_p=de object=yes", "lembra-se bem de"},
      // After a subject the pronoun stands before the verb, unless a
      // preposition takes it.
      {"mostra", "clitic=o proclitic=yes", "o mostra"},
      {"clica", "clitic=o proclitic=yes A_p=em object=yes", "clica nele"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.form) + ": " + c.features);
    EXPECT_EQ(Finish(c.form, "v", c.features), c.result);
  }
}

TEST(PortugueseFinishWordForm, ObjectPronounAfterAnInstruction) {
  // After the verb with a hyphen; after the verb's preposition as the stressed
  // pronoun, joined with it.
  EXPECT_EQ(Finish("salve", "v", "clitic=o"), "salve-o");
  // With no A_p the object feature changes nothing, so the pronoun is joined as usual.
  EXPECT_EQ(Finish("remova", "v", "clitic=os object=yes"), "remova-os");
  EXPECT_EQ(Finish("ajude", "v", "clitic=me"), "ajude-me");
  // The preposition is written without object=yes, because the pronoun itself is its object.
  // Without a pronoun, A_p alone leaves the verb bare, as "gosta" shows.
  EXPECT_EQ(Finish("clique", "v", "A_p=em clitic=o"), "clique nele");
  // The pronoun is first turned into its stressed form and then contracted: "as" becomes "elas",
  // and "de" + "elas" becomes "delas".
  EXPECT_EQ(Finish("goste", "v", "A_p=de clitic=as"), "goste delas");
  // "me" becomes "mim", which has no contraction with "de", so the two stay separate words.
  // JoinWords makes the opposite change when it moves "mim" in front of a verb.
  EXPECT_EQ(Finish("goste", "v", "A_p=de clitic=me"), "goste de mim");
}

TEST(PortugueseFinishWordForm, WithoutFeaturesChangesNothing) {
  CStr text("lembra"), meta("v");
  // The call is made directly because Finish always builds a feature set and could not pass a null
  // pointer.
  ptparse::FinishWordForm(&text, &meta, nullptr);
  EXPECT_EQ(text, "lembra");
}

// ---------------------------------------------------------------------------
// WordProperties

std::string Properties(const char* metaName, const std::string& features) {
  // The callback adds to the feature set it is given, so the formatted set after the call shows
  // the old features, the new ones and their order.
  CStr meta(metaName);
  CProperties f = Features(features);
  ptparse::WordProperties(&meta, &f);
  return Format(f);
}

// The expected strings fix the order too. New features are appended, while one that already exists
// is overwritten where it stands: "time=x agent=y I_03=01" keeps time and agent in front. Unknown
// codes derive nothing, so "A_g=x A_n=y" comes back as it was.
TEST(PortugueseWordProperties, FeaturesFromDictionaryCodes) {
  struct Case {
    const char* meta;
    const char* in;
    const char* out;
  };
  // For nouns and adjectives I_f wins over a given A_g: "04" with A_g=m ends as feminine plural.
  // For verbs A_m, when present, gives the tense and A_01 the person, and the I_ codes are not
  // consulted. Otherwise the number in the I_ name is the tense and its value the person: I_04=04
  // is the fourth tense with 1PP. For I_13 the value is the participle's form, so "02" and "04"
  // give 3PP and "00" and "01" give 3PS. Values outside 1 to 6 set no agent.
  const Case cases[] = {
      // Nouns: the form code spelled out, then gender, number and type.
      {"n", "I_f=01", "I_f=01 A_g=m A_n=s gender=masculine number=singular"},
      {"n", "I_f=02", "I_f=02 A_g=m A_n=p gender=masculine number=plural"},
      {"n", "I_f=03", "I_f=03 A_g=f A_n=s gender=feminine number=singular"},
      {"n", "I_f=04 A_g=m", "I_f=04 A_g=f A_n=p gender=feminine number=plural"},
      {"n", "I_f=05 A_g=m", "I_f=05 A_g=m gender=masculine"},
      {"n", "A_g=f A_t=03", "A_g=f A_t=03 gender=feminine type=03"},
      {"n", "A_n=p", "A_n=p number=plural"},
      {"n", "A_g=x A_n=y", "A_g=x A_n=y"},
      {"n", "gender=feminine A_g=m", "gender=masculine A_g=m"},
      // Adjectives: the same without type; the adverb form stops there.
      {"a", "I_f=03 A_t=x", "I_f=03 A_t=x A_g=f A_n=s gender=feminine number=singular"},
      {"a", "A_g=m", "A_g=m gender=masculine"},
      {"a", "I_f=>av A_g=f", "I_f=>av A_g=f as=adverb"},
      // Verbs: a form entry's tense and person, else the matched inflection.
      {"v", "A_m=05 A_01=04", "A_m=05 A_01=04 time=ifuturodopresente agent=1PP"},
      {"x", "A_m=01 A_01=02", "A_m=01 A_01=02 time=ipresente agent=2PS"},
      {"v", "A_m=15 A_01=06", "A_m=15 A_01=06 time=imperativonegativo agent=3PP"},
      {"v", "A_m=16 A_01=03", "A_m=16 A_01=03 agent=3PS"},
      {"v", "A_m=05", "A_m=05 time=ifuturodopresente"},
      {"v", "A_m=05 I_01=01", "A_m=05 I_01=01 time=ifuturodopresente"},
      {"v", "I_01=01", "I_01=01 time=ipresente agent=1PS"},
      {"v", "I_02=02", "I_02=02 time=ipreteritoperfeito agent=2PS"},
      {"v", "I_03=03", "I_03=03 time=ipreteritoimperfeito agent=3PS"},
      {"v", "I_04=04", "I_04=04 time=ipreteritomaisqueperfeito agent=1PP"},
      {"v", "I_05=05", "I_05=05 time=ifuturodopresente agent=2PP"},
      {"v", "I_06=06", "I_06=06 time=ifuturodopreterito agent=3PP"},
      {"v", "I_07=01", "I_07=01 time=spresente agent=1PS"},
      {"v", "I_08=03", "I_08=03 time=spreteritoimperfeito agent=3PS"},
      {"v", "I_09=04", "I_09=04 time=sfuturo agent=1PP"},
      {"v", "I_10=03", "I_10=03 time=imperativo agent=3PS"},
      {"v", "I_11=00", "I_11=00 time=infinitivo"},
      {"v", "I_12=06", "I_12=06 time=infinitivopessoal agent=3PP"},
      {"v", "I_13=00", "I_13=00 time=participio agent=3PS"},
      {"v", "I_13=01", "I_13=01 time=participio agent=3PS"},
      {"v", "I_13=02", "I_13=02 time=participio agent=3PP"},
      {"v", "I_13=04", "I_13=04 time=participio agent=3PP"},
      {"v", "I_14=00", "I_14=00 time=gerundio"},
      {"v", "I_15=05", "I_15=05 time=imperativonegativo agent=2PP"},
      // The lowest inflection number decides, whatever the order.
      {"v", "I_05=06 I_02=01", "I_05=06 I_02=01 time=ipreteritoperfeito agent=1PS"},
      {"v", "I_01=07", "I_01=07 time=ipresente"},
      {"v", "time=x agent=y I_03=01", "time=ipreteritoimperfeito agent=1PS I_03=01"},
      {"v", "", ""},
      // Other classes: nothing.
      {"at", "I_f=03", "I_f=03"},
      {"pn", "A_01=01 A_t=ps", "A_01=01 A_t=ps"},
      {"av", "I_f=>av", "I_f=>av"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.meta) + ": " + c.in);
    EXPECT_EQ(Properties(c.meta, c.in), c.out);
  }
}

// ---------------------------------------------------------------------------
// AnalyseWord

struct Analysis {
  // A word that is split fills parts and leaves entry null; an unknown word does the reverse. An
  // empty word gives neither.
  std::vector<std::string> parts;
  std::vector<std::pair<int, int>> data;  // low, high
  pttest::FakeFrameSet* entry = nullptr;
  // Both flags start at -1, a value no case expects, so a 0 in a test proves that the callback
  // wrote it.
  int tag = -1, log = -1;
};

// Runs the callback on one word and gathers its outputs. The tests leave previous at null, so a
// word is analysed without regard to the one before it.
Analysis Analyse(FakeDic& dic, const char* word, IFrameSets* previous = nullptr) {
  CStr text(word);
  CStrs parts;
  IFrameSet* entry = nullptr;
  Analysis a;
  ptparse::AnalyseWord(0x16, &dic, &text, previous, &entry, &parts, &a.tag, &a.log);
  // The split compares in lower case, but the caller's word must keep its spelling: "PELAS" yields
  // "por" and "as" while the text itself stays "PELAS".
  EXPECT_EQ(text, word) << "the word as read stays";
  for (int i = 0; i < parts.Count(); ++i) {
    a.parts.emplace_back(parts[i].Text());
    // The two numbers travel with each part. For a token cut at punctuation the low one is the
    // part's offset in the word; the high one is 1 where a blank goes before the part.
    a.data.emplace_back(parts.GetLow(i), parts.GetHigh(i));
  }
  // The cast is unchecked and relies on the entry coming from FakeDic, whose entries are
  // FakeFrameSet objects. A null entry stays null.
  a.entry = static_cast<pttest::FakeFrameSet*>(entry);
  return a;
}

TEST(PortugueseAnalyseWord, ContractionsAreSplitInLowerCase) {
  struct Case {
    const char *word, *first, *second;
  };
  // Each contraction splits into the words that JoinWords would merge, except that the preposition
  // is always lower case: "Daquela" gives "de" and "aquela", and "NISTO" gives "em" and "isto".
  const Case cases[] = {
      {"Pelo", "por", "o"},        {"pela", "por", "a"},       {"pelos", "por", "os"},
      {"PELAS", "por", "as"},      {"nisso", "em", "isso"},    {"naquilo", "em", "aquilo"},
      {"no", "em", "o"},           {"Na", "em", "a"},          {"nestes", "em", "estes"},
      {"do", "de", "o"},           {"Daquela", "de", "aquela"}, {"disto", "de", "isto"},
      {"dessas", "de", "essas"},   {"NISTO", "em", "isto"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    // A new dictionary for each word keeps its list of requested entries limited to that word.
    FakeDic dic;
    Analysis a = Analyse(dic, c.word);
    EXPECT_EQ(a.parts, (std::vector<std::string>{c.first, c.second}));
    // The second part has a blank before it; both take their runs from the start.
    EXPECT_EQ(a.data, (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}}));
    EXPECT_EQ(a.entry, nullptr);
    EXPECT_EQ(a.tag, 0);
    EXPECT_EQ(a.log, 0);
    // A contraction must not ask the dictionary for an entry, since its two parts are complete
    // without one.
    EXPECT_TRUE(dic.newEntryLanguages.empty());
  }
}

TEST(PortugueseAnalyseWord, JoinedOnlyFormsAndOtherWordsAreNotSplit) {
  // "ao", "à", "às", "àquele" are only made by joining; "dono", "pelota" and
  // "nossa" merely begin like a contraction.
  for (const char* word : {"ao", "aos", "\xE0", "\xE0s", "\xE0quele", "dono", "pelota", "nossa",
                           "dos2", "pel"}) {
    SCOPED_TRACE(word);
    FakeDic dic;
    Analysis a = Analyse(dic, word);
    // The whole word has to match: "dos2" goes on after a contraction and "pel" stops short of
    // one. Such words reach the unknown-word path and come back with an entry instead.
    EXPECT_TRUE(a.parts.empty()) << "not split as a contraction";
    EXPECT_NE(a.entry, nullptr);
  }
}

TEST(PortugueseAnalyseWord, UnknownWordsByTokenClass) {
  struct Case {
    const char* word;
    const char *meta, *attribute, *value;
    int split, tag, log;
  };
  // Words made of letters become nouns with split, tag and log at 1. Numbers, mixed tokens and
  // punctuation have all three at 0. The point and comma in "1.000,5" do not cut it, as the token
  // is taken as one number. Case matters as a pattern: "pAULO" gets no attribute, unlike "Lisboa"
  // and "UNESCO".
  const Case cases[] = {
      {"dono", "n", "", "", 1, 1, 1},
      {"\xE0", "n", "", "", 1, 1, 1},
      {"pAULO", "n", "", "", 1, 1, 1},        // inverse case
      {"Lisboa", "n", "t", "03", 1, 1, 1},    // capitalised
      {"UNESCO", "n", "t", "03", 1, 1, 1},    // all capitals: like a capitalised word
      {"42", "n", "t", "06", 0, 0, 0},
      {"1.000,5", "n", "t", "06", 0, 0, 0},
      {"a1b2", "n", "t", "08", 0, 0, 0},
      {"?!", "$", "", "", 0, 0, 0},
      {".", "$", "", "", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    FakeDic dic;
    Analysis a = Analyse(dic, c.word);
    // ASSERT stops the test before the null pointer or the missing frame would be used in the
    // lines that follow.
    ASSERT_NE(a.entry, nullptr);
    EXPECT_EQ(dic.newEntryLanguages, std::vector<BYTE>{0x16});
    ASSERT_EQ(a.entry->frames.size(), 1u);
    EXPECT_EQ(a.entry->frames[0].meta, c.meta);
    EXPECT_EQ(a.entry->frames[0].attribute, c.attribute);
    EXPECT_EQ(a.entry->frames[0].value, c.value);
    // The key is the word as written, capitals included, so "UNESCO" is not stored in lower case.
    EXPECT_EQ(a.entry->key, c.word);
    EXPECT_EQ(a.entry->split, c.split);
    EXPECT_EQ(a.entry->refs, 1u) << "one reference, the caller's";
    EXPECT_EQ(a.tag, c.tag);
    EXPECT_EQ(a.log, c.log);
    EXPECT_TRUE(a.parts.empty());
  }
}

TEST(PortugueseAnalyseWord, TokensWithPunctuationAreSplit) {
  struct Case {
    const char* word;
    std::vector<std::string> parts;
    std::vector<std::pair<int, int>> data;
    int log;
  };
  // Offsets count characters from the start of the token: "guarda" fills 0 to 5, the hyphen is at
  // 6 and "chuva" starts at 7. The punctuation becomes a part of its own and is not lost. The
  // second number stays 0, as there was no blank inside the token.
  const Case cases[] = {
      // Inner joiners: split and logged.
      {"guarda-chuva", {"guarda", "-", "chuva"}, {{0, 0}, {6, 0}, {7, 0}}, 1},
      {"e/ou", {"e", "/", "ou"}, {{0, 0}, {1, 0}, {2, 0}}, 1},
      // Leading or trailing punctuation: split, not logged.
      {"(casa", {"(", "casa"}, {{0, 0}, {1, 0}}, 0},
      {"casa,", {"casa", ","}, {{0, 0}, {4, 0}}, 0},
      {"casa\n", {"casa", "\n"}, {{0, 0}, {4, 0}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    FakeDic dic;
    Analysis a = Analyse(dic, c.word);
    EXPECT_EQ(a.parts, c.parts);
    EXPECT_EQ(a.data, c.data);
    EXPECT_EQ(a.entry, nullptr);
    EXPECT_EQ(a.tag, 0);
    EXPECT_EQ(a.log, c.log);
    EXPECT_TRUE(dic.newEntryLanguages.empty());
  }
}

TEST(PortugueseAnalyseWord, EmptyWordAndMissingEntries) {
  FakeDic dic;
  // An empty word still has its flags set, to 0, and the dictionary is not asked for anything.
  Analysis empty = Analyse(dic, "");
  EXPECT_TRUE(empty.parts.empty());
  EXPECT_EQ(empty.entry, nullptr);
  EXPECT_EQ(empty.tag, 0);
  EXPECT_EQ(empty.log, 0);
  EXPECT_TRUE(dic.newEntryLanguages.empty());

  // A dictionary that makes no entry: nothing comes back, flags as usual.
  dic.refuseEntries = true;
  // The flags follow from the kind of token, not from whether an entry was made: "Lisboa" has 1
  // and 1 here just as with an entry. A caller has to test the entry itself.
  Analysis refused = Analyse(dic, "Lisboa");
  EXPECT_EQ(refused.entry, nullptr);
  EXPECT_EQ(refused.tag, 1);
  EXPECT_EQ(refused.log, 1);
}

// ---------------------------------------------------------------------------
// NewWordEntry and WordPredicate

TEST(PortugueseNewWordEntry, OneAdjectiveFrameWithoutKey) {
  FakeDic dic;
  // Unlike AnalyseWord, which chooses a noun or "$" frame from the token, this makes an adjective
  // frame with no attribute, whatever the word.
  auto* entry = static_cast<pttest::FakeFrameSet*>(ptparse::NewWordEntry(0x16, &dic));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(dic.newEntryLanguages, std::vector<BYTE>{0x16});
  ASSERT_EQ(entry->frames.size(), 1u);
  EXPECT_EQ(entry->frames[0].meta, "a");
  EXPECT_EQ(entry->frames[0].attribute, "");
  EXPECT_EQ(entry->frames[0].value, "");
  EXPECT_EQ(entry->split, -1) << "the key is the caller's";

  dic.refuseEntries = true;
  // A dictionary that refuses and a missing dictionary give the same null result, so callers need
  // one check for both.
  EXPECT_EQ(ptparse::NewWordEntry(0x16, &dic), nullptr);
  EXPECT_EQ(ptparse::NewWordEntry(0x16, nullptr), nullptr);
}

TEST(PortugueseWordPredicate, AlwaysZero) {
  EXPECT_EQ(ptparse::WordPredicate(CStr("casa")), 0);
  // A default-constructed string gives the same answer as a word, so the result does not depend on
  // the text.
  EXPECT_EQ(ptparse::WordPredicate(CStr()), 0);
}

}  // namespace

// English sentences parsed by the engine with the built English module (P09.DLL)
// over the compiled dictionary of the build: the best analysis of each, as the
// productions that built it and the features the rule actions gave its
// phrases ("time", "agent", "number", "p", "av").

#include "tests/modules/shipped/ShippedPair.h"

namespace {

using nvshipped::ShippedPair;

class EnglishParse : public nvshipped::ShippedPairTest<EnglishParse> {
 protected:
  struct SCase {
    const char* sentence;
    const char* tree;
  };
  template <std::size_t N>
  static void Expect(const SCase (&cases)[N]) {
    for (const SCase& c : cases)
      EXPECT_EQ(pair->Analyse(c.sentence, {"time", "agent", "number", "p", "av"}), c.tree) << c.sentence;
  }

};

TEST_F(EnglishParse, SentencesAndNounPhrases) {
  const SCase cases[] = {
      // S -> NP VP; article, adjective and noun; a noun phrase with a
      // prepositional phrase; the subject's person pushed into the verb phrase.
      {"The old man lives in a small house by the river.",
       "(-2 (3{time=present agent=3PS} (16 The (17 old (14 man))) (56{time=present agent=3PS p=in} "
       "(32{time=present agent=3PS} lives) (60{p=in} in (16 a (31 (17 small (14 house)) "
       "(60{p=by} by (16 the (14 river)))))))))"},
      // NP -> NP /of NP; the genitive noun before a noun (NP -> n NP).
      {"The book of the teacher is on the table.",
       "(-2 (3{time=present agent=3PS} (16 The (24 (14 book) of (16 the (14 teacher)))) "
       "(56{time=present agent=3PS p=on} (32{time=present agent=3PS} is) (60{p=on} on (16 the (14 table))))))"},
      {"The man's car is red.",
       "(-2 (3{time=present agent=3PS} (16 The (21 man's (14 car))) (54{time=present agent=3PS} "
       "(32{time=present agent=3PS} is) (15 red))))"},
      // A plural subject: "number" on the noun phrase, "3PP" on the verb phrase.
      {"The girls read the books.",
       "(-2 (3{time=present agent=3PP} (16{number=plural} The (14{number=plural} girls)) "
       "(54{time=present agent=3PP} (32{time=present agent=3PP} read) (16{number=plural} the "
       "(14{number=plural} books)))))"},
      // S -> AV S and sentences joined by a comma and a conjunction; a
      // possessive and an object pronoun after the verb (VP -> VP pn).
      {"Yesterday his daughter visited him, and they walked to the village together.",
       "(-2 (64{av=yesterday} Yesterday) (-2 (-2 (3{time=past_participle agent=3PS} (22 his (14 daughter)) "
       "(34{time=past_participle agent=3PS} (32{time=past_participle agent=3PS} visited) him)) ,) and) "
       "(3{time=past_participle agent=3PP} (23 they) (53{time=past_participle agent=3PP p=to} "
       "(56{time=past_participle agent=3PP p=to} (32{time=past_participle agent=3PP} walked) "
       "(60{p=to} to (16 the (14 village)))) (64{av=together} together))))"},
  };
  Expect(cases);
}

TEST_F(EnglishParse, VerbPhrasesAndTenses) {
  const SCase cases[] = {
      {"She will write a letter.",
       "(-2 (3{time=future_will agent=3PS} (23 She) (36{time=future_will} will (54{time=infinitive} "
       "(32{time=infinitive} write) (16 a (14 letter))))))"},
      {"You could open the door.",
       "(-2 (3{time=permission_polite agent=2PS} (23 You) (36{time=permission_polite agent=2PS} could "
       "(54{time=infinitive} (32{time=infinitive} open) (16 the (14 door))))))"},
      {"He has been here.",
       "(-2 (3{time=present_perfect_simple agent=3PS} (23 He) (36{time=present_perfect_simple agent=3PS} has "
       "(53{time=past_participle agent=1PS} (32{time=past_participle agent=1PS} been) (64{av=here} here)))))"},
      // Two auxiliaries: "be" + "going to".
      {"They are going to build a new school.",
       "(-2 (3{time=future_goingto agent=3PP} (23 They) (40{time=future_goingto agent=3PP} are going to "
       "(54{time=infinitive} (32{time=infinitive} build) (16 a (17 new (14 school)))))))"},
      // Negation: auxiliary, "not" and a verb phrase.
      {"I do not know the answer.",
       "(-2 (3{time=present_simple agent=1PS} (23 I) (45{time=present_simple} do not (54{time=infinitive} "
       "(32{time=infinitive} know) (16 the (14 answer))))))"},
  };
  Expect(cases);
}

TEST_F(EnglishParse, QuestionsAndOtherPhrases) {
  const SCase cases[] = {
      // Question order: auxiliary, subject, verb phrase; "want to see" (VP p VP).
      {"Do you want to see the garden?",
       "(-2 (2{time=present_simple agent=2PS} (47{time=present_simple agent=2PS} Do (23 you) "
       "(54{time=infinitive} (39{time=infinitive} (32{time=infinitive} want) to (32{time=infinitive} see)) "
       "(16 the (14 garden))))))"},
      {"What do you want?",
       "(-2 (9{time=present_simple agent=2PS av=what} (64{av=what} What) (2{time=present_simple agent=2PS} "
       "(47{time=present_simple agent=2PS} do (23 you) (32{time=infinitive} want)))))"},
      {"Where is the station?",
       "(-2 (2{time=present_continuous agent=3PS} (52{time=present_continuous agent=3PS} Where is "
       "(16 the (14 station)))))"},
      {"Is it a good book?",
       "(-2 (2{time=present_simple agent=3PS} (51{time=present_simple agent=3PS} Is (23 it) "
       "(16 a (17 good (14 book))))))"},
      // Clock times: "at" before a time (PP -> /at HR) with "o'clock", and
      // with "pm" in a sentence-initial phrase (a fragment before the sentence).
      {"The shop opens at 10 o'clock.",
       "(-2 (3{time=present agent=3PS} (16 The (14 shop)) (56{time=present agent=3PS} "
       "(32{time=present agent=3PS} opens) (62 at (73 10 o'clock)))))"},
      {"At 3 pm we eat.",
       "(-2 (4 (62 At (71 3 pm))) (3{time=present agent=1PP} (23 we) (32{time=present agent=1PP} eat)))"},
  };
  Expect(cases);
}

}  // namespace

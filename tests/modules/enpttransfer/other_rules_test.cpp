// Transfer rules of the other phrases and the clock-time value.

#include <string>

#include "modules/enpttransfer/ClockTime.h"
#include "tests/modules/enpttransfer/RecordingParse.h"

namespace enpttest {
namespace {

using enpttransfer::CTime;

// Rules 60 to 63 build prepositional phrases. Their template label is either the preposition's own
// translation, p[0], or a fixed Portuguese word such as /por[0], and the noun's features decide
// between them.
TEST(OtherRules, PrepositionalPhrases) {
  // Builds a case for rule 60 with two children: the preposition, which starts without features,
  // and the noun. The vertex starts empty and is expected to stay so. The children argument
  // describes the tree after the rule has run, so it needs an entry for an inserted node too.
  auto pp = [](const char* name, const char* p, Features noun, std::string templ, std::string links,
               std::vector<std::string> children) {
    // The values are positional: name, rule number, source features, children, vertex features,
    // then the expected template, links, vertex and children.
    return SCase{name, 60, {{"p", p}}, {{}, std::move(noun)}, {}, {std::move(templ), std::move(links), "", std::move(children)}};
  };
  // Small differences in the noun flip the result. With type 12, "for" becomes an inserted "haver"
  // in the third person present, but the same type with first=at gives "por". With "on Monday" the
  // inserted article becomes child 1 and pushes the noun to 2, so the links read c1 and c2 while
  // the template still names the noun by its old index, NP[1].
  RunCases({
      pp("on Monday", "on", {{"type", "05"}}, "PP -> p[0] /o[new;0;1] NP[1]", "c1.gender<=c2.gender; c1.number<=c2.number",
         {"", "", "type=05"}),
      pp("for two days", "for", {{"type", "06"}}, "PP -> /por[0] NP[1]", "", {"", "type=06"}),
      pp("for a price", "for", {{"type", "10"}}, "PP -> /por[0] NP[1]", "", {"", "type=10"}),
      pp("for an hour, with article", "for", {{"type", "12"}, {"first", "at"}}, "PP -> /por[0] NP[1]", "",
         {"", "type=12 first=at"}),
      pp("for hours", "for", {{"type", "12"}}, "PP -> /haver[new;0;0] NP[1]", "",
         {"time=ipresente agent=3PS", "type=12"}),
      pp("for months", "for", {{"type", "04"}, {"first", "n"}}, "PP -> /haver[new;0;0] NP[1]", "",
         {"time=ipresente agent=3PS", "type=04 first=n"}),
      pp("for Brazil", "for", {{"type", "02"}, {"case", "n"}}, "PP -> p[0] NP[1]", "",
         {"", "type=02 case=n force=article"}),
      pp("in Brazil", "in", {{"type", "02"}, {"case", "n"}}, "PP -> p[0] NP[1]", "", {"", "type=02 case=n force=article"}),
      pp("in the USA", "in", {{"type", "02"}, {"case", "at NP"}}, "PP -> p[0] NP[1]", "", {"", "type=02 case=at NP"}),
      pp("to Lisbon", "to", {{"type", "02"}}, "PP -> /a[0] NP[1]", "", {"", "type=02 force=article"}),
      pp("to him", "to", {{"case", "pn"}}, "PP -> /a[0] NP[1]", "", {"", "case=pn force=article"}),
      pp("to the house", "to", {{"case", "at NP"}}, "PP -> p[0] NP[1]", "", {"", "case=at NP"}),
      pp("at five", "at", {{"case", "n"}, {"type", "06"}}, "PP -> /a[0] NP[1]", "",
         {"", "case=n type=06 force=article gender=feminine number=plural"}),
      pp("at home", "at", {{"case", "n"}, {"type", "01"}}, "PP -> p[0] NP[1]", "", {"", "case=n type=01"}),
      pp("in the house", "in", {{"type", "05"}}, "PP -> p[0] NP[1]", "", {"", "type=05"}),
      // The preposition tells the noun's sense: what lies on a table lies on furniture.
      pp("on the table", "on", {{"n", "table"}}, "PP -> p[0] NP[1]", "", {"", "n=table sense=mesa"}),
      pp("in the table", "in", {{"n", "table"}}, "PP -> p[0] NP[1]", "", {"", "n=table"}),
  });

  // The preposition a verb before governs wins over the English one's own.
  RunCases({
      {"depends on", 60, {{"p", "on"}}, {{}, {{"type", "05"}}}, {{"governed", "de"}}, {"PP -> /de[0] NP[1]", "", "governed=de", {"", "type=05"}}},
      {"consists of", 60, {{"p", "of"}}, {{}, {}}, {{"governed", "em"}}, {"PP -> /em[0] NP[1]", "", "governed=em", {"", ""}}},
      {"waits for", 60, {{"p", "for"}}, {{}, {{"type", "12"}}}, {{"governed", "por"}}, {"PP -> /por[0] NP[1]", "", "governed=por", {"", "type=12"}}},
  });

  // "at" before a token (its key in "n") read as a clock time is "às" as before an hour; another
  // token keeps the preposition's own translation.
  struct SToken {
    const char* word;
    std::string templ;
    std::string noun;
  };
  // The whole token must read as a time: "#3" does not begin with a digit and "10:" ends in a bare
  // colon, so both miss the feminine plural article that "10:15" gets.
  const SToken tokens[] = {
      {"10:15", "PP -> /a[0] NP[1]", "case=n type=08 n=10:15 force=article gender=feminine number=plural"},
      {"#3", "PP -> p[0] NP[1]", "case=n type=08 n=#3"},
      {"10:", "PP -> p[0] NP[1]", "case=n type=08 n=10:"},
  };
  for (const SToken& token : tokens) {
    SCOPED_TRACE(token.word);
    CTransfer t(60);
    t.Source({{"p", "at"}}).Children({{}, {{"case", "n"}, {"type", "08"}, {"n", token.word}}}).Run();
    Check(t, {token.templ, "", "", {"", token.noun}});
  }

  // A tense on the vertex turns the verb below into an infinitive; without one the child keeps its
  // English tense. Rule 62 drops the preposition child and inserts two nodes, so two children
  // become three, and the feminine plural goes on the inserted article, not on the hour. Rule 63
  // replaces children 0 and 2 with fixed words and leaves the features of both nouns alone.
  RunCases({
      {"to go, future", 61, {}, {{}, {{"time", "present"}}}, {{"time", "future_will"}},
       {"PP -> p[0] S[1]", "", "time=future_will", {"", "time=infinitivo"}}},
      {"to go", 61, {}, {{}, {{"time", "present"}}}, {}, {"PP -> p[0] S[1]", "", "", {"", "time=present"}}},
      // A gerund: the Portuguese gerund after "by", "ao" and the infinitive
      // after "on", the infinitive after the others.
      {"by pressing", 61, {{"p", "by"}}, {{}, {{"time", "gerund"}}}, {},
       {"PP -> /[0] S[1]", "", "", {"", "time=gerundio"}}},
      {"on opening", 61, {{"p", "on"}}, {{}, {{"time", "gerund"}}}, {},
       {"PP -> /a[0] /o[new;0;0] S[1]", "", "", {"", "", "time=infinitivo"}}},
      {"without saving", 61, {{"p", "without"}}, {{}, {{"time", "gerund"}}}, {},
       {"PP -> p[0] S[1]", "", "", {"", "time=infinitivo"}}},
      {"at an hour", 62, {}, {{}, {}}, {},
       {"PP -> /a[new;0;0] /o[new;0;0] HR[1]", "", "", {"", "number=plural gender=feminine", ""}}},
      {"from ... to ...", 63, {}, {{}, {{"type", "05"}}, {}, {{"type", "05"}, {"x", "y"}}}, {},
       {"PP -> /de[0] NP[1] /a[2] NP[3]", "", "", {"", "type=05", "", "type=05 x=y"}}},
  });
}

TEST(OtherRules, AdverbPhrases) {
  // An "av" on the vertex is a forced translation that replaces the adverb's own, unless it is too
  // long for a label: 51 letters fall back to av[0] and the vertex stays unchanged. Rule 68 hands
  // the forced word down to the AV child instead of writing it in the template. Accented letters
  // are single bytes written as hex escapes, and such an escape swallows any hex digit that
  // follows it, so split the literal if the next letter is a to f.
  RunCases({
      {"own translation", 64, {{"av", "just"}, {"case", "av"}}, {{}}, {{"av", "just"}},
       {"AV -> av[0]", "", "av=just", {"case=av"}}},
      {"forced adverb", 64, {{"av", "just"}}, {{}}, {{"av", "h\xE1 pouco"}},
       {"AV -> /h\xE1 pouco[0]", "", "av=h\xE1 pouco", {""}}},
      {"forced adverb too long", 64, {{"av", "yet"}}, {{}}, {{"av", std::string(51, 'j')}},
       {"AV -> av[0]", "", "av=" + std::string(51, 'j'), {""}}},
      {"pronoun and adjective", 65, {{"av", "all"}}, {{}, {}}, {}, {"AV -> pn[0] a[1]", "", "", {"", "av=all"}}},
      {"pronoun and adverb", 66, {{"av", "so"}}, {{}, {}}, {}, {"AV -> pn[0] av[1]", "", "", {"", "av=so"}}},
      {"adverb of adverb", 67, {{"av", "not"}, {"case", "av AV"}}, {{}, {}}, {{"omit_not", "yes"}},
       {"AV -> av[0] AV[1]", "", "omit_not=yes", {"case=av AV omit=yes", ""}}},
      {"forced adverb of adverb", 67, {{"av", "yet"}}, {{}, {}}, {{"av", "j\xE1"}},
       {"AV -> /j\xE1[0] AV[1]", "", "av=j\xE1", {"", ""}}},
      {"adverb and hour", 68, {}, {{}, {{"case", "n av"}}}, {{"av", "h\xE1 pouco"}},
       {"AV -> AV[0] HR[1]", "", "av=h\xE1 pouco", {"av=h\xE1 pouco", "case=n av"}}},
  });
}

TEST(OtherRules, DatesAndHours) {
  // For "March 3" the template names child 1 before child 0 and inserts "de" between them, which
  // puts the day before the month. The features both children came with are gone afterwards, while
  // rule 75 drops just the case and keeps person and number.
  RunCases({
      {"hour before date", 69, {}, {{}, {}}, {}, {"DT -> HR[0] DT[1]", "", "", {"", ""}}},
      {"date before hour", 70, {}, {{}, {}}, {}, {"DT -> DT[0] HR[1]", "", "", {"", ""}}},
      {"five o'clock", 73, {}, {{}, {}}, {}, {"HR -> n[0] /horas[1]", "", "", {"", ""}}},
      {"March 3", 74, {}, {{{"type", "04"}}, {{"A_nc", "y"}}}, {},
       {"DT -> n[1;1;0] /de[new;0;1] n[0;0;1]", "", "", {"", "", ""}}},
      {"time adverbial", 75, {}, {{{"person", "3PS"}, {"number", "plural"}, {"case", "n"}}}, {},
       {"T -> T[0]", "", "", {"person=3PS number=plural"}}},
  });

  // The two words given to the children of rule 71, with the template expected for them.
  struct SClock {
    const char* number;
    const char* ampm;
    std::string templ;
  };
  // The am/pm word is folded into a 24-hour time and its own label is left without text: 3:05 pm
  // is 3 + 12, giving 15:05, while 12 am becomes 0 and 12:30 pm stays 12:30. The rule is stricter
  // than CTime::Parse, which reads an hour of 3 from "3\xE9" although a stray character follows.
  const SClock clocks[] = {
      {"3:05", "pm", "HR -> /15:05[0] /[1]"},
      {"12", "am", "HR -> /0[0] /[1]"},
      {"12:30", "pm", "HR -> /12:30[0] /[1]"},
      {"7:30:15.5", "am", "HR -> /7:30:15.5[0] /[1]"},
      // A token that is not wholly a clock time stays as written and the am/pm
      // word keeps its translation.
      {"noon", "am", "HR -> n[0] av[1]"},
      {"#3", "pm", "HR -> n[0] av[1]"},
      {"3x", "pm", "HR -> n[0] av[1]"},
  };
  for (const SClock& c : clocks) {
    SCOPED_TRACE(c.number);
    CTransfer t(71);
    t.Children({{}, {}}).Word(0, c.number).Word(1, c.ampm).Run();
    Check(t, {c.templ, "", "", {"", ""}});
  }
  // The time-zone word keeps its translation and takes no part in the time.
  CTransfer zone(72);
  // 9:45 pm gives 9 + 12 = 21, and the 5 in the zone's place is not added.
  zone.Children({{}, {}, {}}).Word(0, "9:45").Word(1, "pm").Word(2, "5").Run();
  Check(zone, {"HR -> /21:45[0] /[1] n[2]", "", "", {"", "", ""}});
  // When the number is refused, the three words fall back together to their own translations.
  CTransfer kept(72);
  kept.Children({{}, {}, {}}).Word(0, "#9").Word(1, "pm").Word(2, "5").Run();
  Check(kept, {"HR -> n[0] av[1] n[2]", "", "", {"", "", ""}});
}

TEST(ClockTime, Parse) {
  // Local to this test, where it hides the SCase that RunCases takes.
  struct SCase {
    const char* text;
    // One bit for each part found: 0x01 am/pm, 0x02 hour, 0x04 minute, 0x08 second, 0x10 fraction.
    // So "7:30:15.5" is 2 + 4 + 8 + 16 = 0x1E.
    unsigned flags;
    int hour, minute, second, fraction;
    const char* formatted24;
  };
  // A dot separates parts as well as a colon, a fifth number is ignored, and reading stops quietly
  // at text that does not fit. Minutes and seconds are padded to two digits, the hour is not. The
  // members hold 16 bits, so 99999 wraps to 99999 - 131072 = -31073 and still counts as an hour.
  const SCase cases[] = {
      {"3:05 pm", 0x07, 15, 5, 0, 0, "15:05"},
      {"12 am", 0x03, 0, 0, 0, 0, "0"},
      {"12 pm", 0x03, 12, 0, 0, 0, "12"},
      {"5 p", 0x03, 17, 0, 0, 0, "17"},
      {"11:59 PM", 0x07, 23, 59, 0, 0, "23:59"},
      {"7:30:15.5", 0x1E, 7, 30, 15, 5, "7:30:15.5"},
      {"7:3:4", 0x0E, 7, 3, 4, 0, "7:03:04"},
      {"1.2.3.4.5", 0x1E, 1, 2, 3, 4, "1:02:03.4"},
      {"x", 0x00, 0, 0, 0, 0, ""},
      {"  9", 0x02, 9, 0, 0, 0, "9"},
      {"10:15 h", 0x06, 10, 15, 0, 0, "10:15"},
      {"3\xE9", 0x02, 3, 0, 0, 0, "3"},
      {"99999", 0x02, -31073, 0, 0, 0, "-31073"},
      {"", 0x00, 0, 0, 0, 0, ""},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.text);
    CTime t;
    t.hour = 99;  // every member is reset first
    t.Parse(CStr(c.text));
    EXPECT_EQ(t.flags, c.flags);
    EXPECT_EQ(t.hour, c.hour);
    EXPECT_EQ(t.minute, c.minute);
    EXPECT_EQ(t.second, c.second);
    EXPECT_EQ(t.fraction, c.fraction);
    t.SetStyle("24");
    EXPECT_EQ(Text(t.Format()), c.formatted24);
  }
}

// The time is parsed once; later steps change just the style or the hour, so the minute stays 5
// throughout.
TEST(ClockTime, Styles) {
  CTime t;
  t.Parse(CStr("15:05"));
  // The text had no am/pm word, so the suffix comes from the hour: 15 - 12 = 3, PM.
  t.SetStyle("A");
  EXPECT_EQ(Text(t.Format()), "3:05PM");
  // Style names are case-sensitive: a small "a" gives the 24-hour form.
  t.SetStyle("a");
  EXPECT_EQ(Text(t.Format()), "15:05");
  t.SetStyle("AM");
  // The edges of the 12-hour clock: hour 0 is written as 12AM, 12 as 12PM, and 11 is the last hour
  // before the suffix changes.
  t.hour = 0;
  EXPECT_EQ(Text(t.Format()), "12:05AM");
  t.hour = 12;
  EXPECT_EQ(Text(t.Format()), "12:05PM");
  t.hour = 11;
  EXPECT_EQ(Text(t.Format()), "11:05AM");

  // The widest value the format can write still fits a template label.
  CTime wide;
  // Nothing is parsed here, so the parts are marked as present by hand; without flags Format
  // writes no text.
  wide.flags = CTime::HAS_HOUR | CTime::HAS_MINUTE | CTime::HAS_SECOND | CTime::HAS_FRACTION;
  // The lowest 16-bit value has the longest text, six characters with its sign.
  wide.hour = wide.minute = wide.second = wide.fraction = -32768;
  EXPECT_EQ(Text(wide.Format()), "-32768:-32768:-32768.-32768");
  // Four numbers of 6 characters and 3 separators make 27, or 28 with the extra one counted here.
  // By the same count the 51-letter adverb in AdverbPhrases reaches 52 and is refused.
  EXPECT_LT(wide.Format().Length() + 1, 52);
}

}  // namespace
}  // namespace enpttest

// The Portuguese callbacks against the shipped Portuguese paradigm: every name
// the module writes or reads exists there, and words generated the way the
// engine generates them come out right.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dictionary/MetaFrame.h"
#include "modules/ptparse/PortugueseWords.h"
#include "tests/modules/ptparse/Fakes.h"
#include "tests/support/TestEnv.h"

namespace {

using pttest::Features;

// Loads the paradigm text once for the suite, converts it to the system's code page and checks
// that the module and the paradigm agree on names and on finished words. InflectionCode turns
// features into a key and a value, Resolve turns those two texts into numeric indexes, Inflect
// builds the form from the indexes, and FinishWordForm completes it in place. Lookups pass this
// negative constant where an index would stand, so that the text in the CStr argument decides; a
// negative result means the name was not found. The tests share one set of meta frames and only
// read it.
constexpr short kByName = static_cast<short>(0x8000);

// The paradigm source is UTF-8; the system reads Windows-1252. Its letters all
// lie in the Latin-1 range, where the two agree code point for byte.
std::string ToWindows1252(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
      // Joins the five low bits of the lead byte with the six of the next one: C3 A9 gives (3 <<
      // 6) | 0x29 = 0xE9, which is é as a single byte.
      unsigned code = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
      // From 0x80 to 0x9F the two character sets differ, so a code there cannot simply be copied
      // as a byte.
      EXPECT_GE(code, 0xA0u) << "at byte " << i;
      out += static_cast<char>(code);
      i += 2;
    } else {
      // Only one byte is skipped, so a three-byte character is reported three times, once for its
      // lead and once for each following byte. A lead byte at the very end of the text also lands
      // here.
      ADD_FAILURE() << "character outside Latin-1 at byte " << i;
      ++i;
    }
  }
  return out;
}

class PortugueseParadigm : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string text =
        ToWindows1252(nvtest::ReadFile(nvtest::SourceDir() / "data" / "pt" / "16.frm.txt"));
    frames = new CMetaFrames;
    frames->ReadText(text.c_str());
  }
  static void TearDownTestSuite() {
    // The object is reference counted, so the suite gives up its reference with Release instead of
    // delete.
    frames->Release();
    frames = nullptr;
  }

  // Reports a missing name but still returns null, because a gtest ASSERT cannot be used in a
  // function that returns a value. Callers that go on to use the frame have to test for null
  // themselves.
  static IMetaFrame* Frame(const char* name) {
    IMetaFrame* frame = frames->FindByName(name);
    EXPECT_NE(frame, nullptr) << "meta frame " << name;
    return frame;
  }
  // Looks up the attribute first, then the value within that attribute. The && keeps a negative
  // attribute index from reaching GetValue. Description and default flag are outputs the calls
  // require and the test ignores.
  static bool HasValue(const char* meta, const char* attribute, const char* value) {
    IMetaFrame* frame = Frame(meta);
    if (frame == nullptr) return false;
    CStr a(attribute), v(value), description;
    LONG isDefault = 0;
    short index = frame->GetAttribute(kByName, &a, &description, &isDefault);
    return index >= 0 && frame->GetValue(index, kByName, &v, &description, &isDefault) >= 0;
  }
  // The inflection and rule the engine looks up by the names InflectionCode gives.
  static bool Resolve(IMetaFrame* frame, const CStr& key, const CStr& value, short* inflection,
                      short* rule) {
    // The lookups take non-const pointers, so they get copies and the caller's key and value stay
    // as they were.
    CStr k(key), v(value), description;
    *inflection = frame->GetInflection(kByName, &k, &description);
    // On this path *rule is left untouched, so callers may rely on both outputs only when the
    // result is true.
    if (*inflection < 0) return false;
    *rule = frame->FindRule(*inflection, kByName, &v, &description);
    return *rule >= 0;
  }

  // A target word generated as the engine does: inflection named by the module,
  // form made by the paradigm, finished by the module.
  static std::string Generate(const char* meta, const char* word, const std::string& features) {
    IMetaFrame* frame = Frame(meta);
    if (frame == nullptr) return "";
    CStr metaName(meta), key, value;
    // The same feature set goes to InflectionCode and to FinishWordForm, since A_r=y matters only
    // after the form exists: it is what makes "me lembro" out of a first person present.
    CProperties f = Features(features);
    ptparse::InflectionCode(&metaName, &f, &key, &value);
    short inflection = -1, rule = -1;
    if (!Resolve(frame, key, value, &inflection, &rule)) {
      ADD_FAILURE() << meta << " has no inflection " << key.Text() << "/" << value.Text();
      return "";
    }
    CStr form = frame->Inflect(word, inflection, rule);
    ptparse::FinishWordForm(&form, &metaName, &f);
    return form.Text();
  }

  static CMetaFrames* frames;
};
CMetaFrames* PortugueseParadigm::frames = nullptr;

TEST_F(PortugueseParadigm, HasTheNamesTheModuleWrites) {
  // Meta frames of the entries made for unknown words and of new words.
  for (const char* meta : {"n", "$", "a"}) Frame(meta);
  for (const char* type : {"03", "06", "08"}) EXPECT_TRUE(HasValue("n", "t", type)) << type;

  // Every inflection InflectionCode can name.
  const char* nominal[] = {"01", "02", "03", "04"};
  for (const char* meta : {"n", "a", "at"}) {
    for (const char* code : nominal) {
      short i, r;
      EXPECT_TRUE(Resolve(Frame(meta), "f", code, &i, &r)) << meta << " f/" << code;
    }
  }
  short i, r;
  // The adjective's adverb form sits under the same key as its gender and number forms, with ">av"
  // as its value; the part after ">" is the meta frame looked up next.
  EXPECT_TRUE(Resolve(Frame("a"), "f", ">av", &i, &r));
  EXPECT_NE(frames->FindByName("av"), nullptr) << "the adverb form reads as an adverb";
  // Pronouns keep their four forms under two keys, "01" and "02", instead of under "f".
  for (const char* key : {"01", "02"}) {
    for (const char* code : nominal) EXPECT_TRUE(Resolve(Frame("pn"), key, code, &i, &r)) << key << "/" << code;
  }

  const char* tenses[] = {"ipresente", "ipreteritoperfeito", "ipreteritoimperfeito",
                          "ipreteritomaisqueperfeito", "ifuturodopresente", "ifuturodopreterito",
                          "spresente", "spreteritoimperfeito", "sfuturo", "imperativo",
                          "infinitivo", "infinitivopessoal", "participio", "gerundio",
                          "imperativonegativo"};
  // The empty entry covers features that name no agent, for which InflectionCode must still give a
  // pair that exists.
  const char* agents[] = {"", "agent=1PS", "agent=2PS", "agent=3PS",
                          "agent=1PP", "agent=2PP", "agent=3PP"};
  for (const char* meta : {"v", "x"}) {
    for (const char* time : tenses) {
      for (const char* agent : agents) {
        // Gender changes the participle, as in "pintadas", so each tense is tried with and without
        // it: 15 tenses, 7 agents and 2 genders make 210 feature sets for each meta frame.
        for (const char* gender : {"", " agent_gender=feminine"}) {
          std::string features = std::string("time=") + time + " " + agent + gender;
          CStr metaName(meta), key, value;
          CProperties f = Features(features);
          ptparse::InflectionCode(&metaName, &f, &key, &value);
          EXPECT_TRUE(Resolve(Frame(meta), key, value, &i, &r)) << meta << ": " << features;
        }
      }
    }
  }
}

TEST_F(PortugueseParadigm, HasTheCodesTheModuleReads) {
  for (const char* meta : {"n", "a"}) {
    for (const char* g : {"m", "f"}) EXPECT_TRUE(HasValue(meta, "g", g)) << meta;
    for (const char* n : {"s", "p"}) EXPECT_TRUE(HasValue(meta, "n", n)) << meta;
  }
  EXPECT_TRUE(HasValue("a", "p", "a"));
  EXPECT_TRUE(HasValue("pn", "t", "ps"));
  EXPECT_TRUE(HasValue("pn", "t", "d"));
  for (const char* code : {"01", "02", "03", "04", "05", "06"})
    EXPECT_TRUE(HasValue("pn", "01", code)) << code;
  for (const char* meta : {"v", "x"}) {
    EXPECT_TRUE(HasValue(meta, "r", "y")) << meta;
    EXPECT_TRUE(HasValue(meta, "t", "i")) << meta;
    for (int t = 1; t <= 15; ++t) {
      // Builds a two-digit code with a leading zero and a closing null: 7 becomes "07" and 12
      // becomes "12".
      char code[3] = {static_cast<char>('0' + t / 10), static_cast<char>('0' + t % 10), 0};
      EXPECT_TRUE(HasValue(meta, "m", code)) << meta << " m " << code;
    }
    for (const char* person : {"01", "02", "03", "04", "05", "06"})
      EXPECT_TRUE(HasValue(meta, "01", person)) << meta;
  }
}

TEST_F(PortugueseParadigm, GeneratesPortugueseWords) {
  struct Case {
    const char* meta;
    const char* word;
    const char* features;
    const char* form;
  };
  // Rows with A_r=y fix where the pronoun goes: in front in the present ("se lembram"), after a
  // hyphen in the imperative and infinitive ("lembre-se"), and nowhere for meta frame x. The
  // second person singular takes the third person's form, "come". For the demonstrative "este",
  // person=3PP alone is enough to give the plural "estes".
  const Case cases[] = {
      {"v", "comer", "time=ipresente agent=3PS", "come"},
      {"v", "comer", "time=ipresente agent=3PP", "comem"},
      {"v", "comer", "time=ipresente agent=2PS", "come"},
      {"v", "comer", "time=ifuturodopresente agent=1PP", "comeremos"},
      {"v", "comer", "time=gerundio agent=1PS", "comendo"},
      {"v", "comer", "time=participio agent=1PS", "comido"},
      {"v", "queimar", "time=ipreteritoperfeito agent=3PS", "queimou"},
      {"v", "queimar", "time=ipreteritoperfeito agent=3PP", "queimaram"},
      {"v", "clicar", "time=imperativo agent=3PS", "clique"},
      {"v", "pintar", "time=ipreteritoperfeito agent=1PS", "pintei"},
      {"v", "pintar", "time=participio agent=3PP agent_gender=feminine", "pintadas"},
      {"x", "morar", "time=ipresente agent=1PS", "moro"},
      {"v", "lembrar", "A_r=y time=ipresente agent=1PS", "me lembro"},
      {"v", "lembrar", "A_r=y time=ipresente agent=3PP", "se lembram"},
      {"v", "lembrar", "A_r=y time=imperativo agent=2PS", "lembre-se"},
      {"v", "lembrar", "A_r=y time=infinitivo", "lembrar-se"},
      {"x", "lembrar", "A_r=y time=ipresente agent=3PP", "lembram"},
      {"n", "casa", "A_g=f number=plural", "casas"},
      {"n", "gato", "A_g=m", "gato"},
      {"a", "vermelho", "gender=feminine number=plural", "vermelhas"},
      {"a", "vermelho", "gender=masculine number=plural", "vermelhos"},
      {"at", "o", "gender=feminine number=plural", "as"},
      {"at", "um", "gender=feminine", "uma"},
      {"pn", "aquele", "A_t=d gender=feminine", "aquela"},
      {"pn", "meu", "A_t=ps gender=feminine person=1PS", "minha"},
      {"pn", "este", "A_t=d person=3PP", "estes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.meta) + " " + c.word + ": " + c.features);
    EXPECT_EQ(Generate(c.meta, c.word, c.features), c.form);
  }
}

}  // namespace

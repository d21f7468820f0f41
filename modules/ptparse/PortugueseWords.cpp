#include "modules/ptparse/PortugueseWords.h"

#include <cstring>
#include <initializer_list>
#include <utility>

#include "dictionary/Dic.h"
#include "modules/ptparse/PortugueseGrammar.h"

namespace ptparse {

using namespace portuguese;

namespace {

// ---------------------------------------------------------------------------
// Contractions of a preposition with the following article or demonstrative.
// Read one way they split an unknown word ("do" -> "de" "o"), read the other
// they join two output words. The "a" forms are only ever joined; "para" keeps
// its article apart ("para o"): "ao" is "a" + "o", another preposition.

enum { kDe, kEm, kPor, kA, kPara, kPrepositionCount };
constexpr const char* kPrepositions[kPrepositionCount] = {"de", "em", "por", "a", "para"};
// Only these columns are split by AnalyseWord.
constexpr int kSplitColumns = kPor + 1;

struct SContraction {
  const char* second;
  const char* joined[kPrepositionCount];  // null: no contraction
};

constexpr SContraction kContractions[] = {
    {"o", {"do", "no", "pelo", "ao", nullptr}},
    {"a", {"da", "na", "pela", "\xE0", nullptr}},
    {"os", {"dos", "nos", "pelos", "aos", nullptr}},
    {"as", {"das", "nas", "pelas", "\xE0s", nullptr}},
    {"este", {"deste", "neste", nullptr, nullptr, nullptr}},
    {"estes", {"destes", "nestes", nullptr, nullptr, nullptr}},
    {"esta", {"desta", "nesta", nullptr, nullptr, nullptr}},
    {"estas", {"destas", "nestas", nullptr, nullptr, nullptr}},
    {"esse", {"desse", "nesse", nullptr, nullptr, nullptr}},
    {"esses", {"desses", "nesses", nullptr, nullptr, nullptr}},
    {"essa", {"dessa", "nessa", nullptr, nullptr, nullptr}},
    {"essas", {"dessas", "nessas", nullptr, nullptr, nullptr}},
    {"aquele", {"daquele", "naquele", nullptr, "\xE0quele", nullptr}},
    {"aqueles", {"daqueles", "naqueles", nullptr, nullptr, nullptr}},
    {"aquela", {"daquela", "naquela", nullptr, "\xE0quela", nullptr}},
    {"aquelas", {"daquelas", "naquelas", nullptr, nullptr, nullptr}},
    {"isto", {"disto", "nisto", nullptr, nullptr, nullptr}},
    {"isso", {"disso", "nisso", nullptr, nullptr, nullptr}},
    {"aquilo", {"daquilo", "naquilo", nullptr, nullptr, nullptr}},
    // The third-person pronouns after a preposition ("gosta dele").
    {"ele", {"dele", "nele", nullptr, nullptr, nullptr}},
    {"ela", {"dela", "nela", nullptr, nullptr, nullptr}},
    {"eles", {"deles", "neles", nullptr, nullptr, nullptr}},
    {"elas", {"delas", "nelas", nullptr, nullptr, nullptr}},
};

// Character sets of the token classes.
constexpr char kBrackets[] = {',', '(', ')', '{', '}', '[', ']', '<', '>', '"', '\'', '`',
                              '\xB4', '\x91', '\x92', '\x93', '\x94', '\n', 0};
constexpr char kJoiners[] = {'-', '/', '&', 0};
constexpr char kPunctuation[] = {'.', ';', ':', '!', '?', '-', '+', '/', '=', '*', '|', 0};

// Tense codes "01".."15" and their names.
constexpr const char* kCodes[] = {"00", "01", "02", "03", "04", "05", "06", "07",
                                  "08", "09", "10", "11", "12", "13", "14", "15"};
constexpr int kTenseCount = 15;
enum { kImperativo = 10, kInfinitivo = 11, kInfinitivoPessoal = 12, kParticipio = 13, kGerundio = 14 };
constexpr const char* kTenseNames[kTenseCount + 1] = {
    nullptr,
    "ipresente",
    "ipreteritoperfeito",
    "ipreteritoimperfeito",
    "ipreteritomaisqueperfeito",
    "ifuturodopresente",
    "ifuturodopreterito",
    "spresente",
    "spreteritoimperfeito",
    "sfuturo",
    "imperativo",
    "infinitivo",
    "infinitivopessoal",
    "participio",
    "gerundio",
    "imperativonegativo",
};
// The verb's inflections of tenses 1..15 as leaves carry them.
constexpr Feature kInflectionFeatures[kTenseCount] = {kI_01, kI_02, kI_03, kI_04, kI_05,
                                                      kI_06, kI_07, kI_08, kI_09, kI_10,
                                                      kI_11, kI_12, kI_13, kI_14, kI_15};
// Person codes "01".."06" as agents.
constexpr const char* kAgents[7] = {nullptr, "1PS", "2PS", "3PS", "1PP", "2PP", "3PP"};

// 1..highest for a two-digit code "01".."highest", else 0.
int CodeNumber(const CStr& code, int highest) {
  if (code.Length() != 2) return 0;
  char tens = code[0], units = code[1];
  if (tens < '0' || tens > '9' || units < '0' || units > '9') return 0;
  int n = (tens - '0') * 10 + (units - '0');
  return n >= 1 && n <= highest ? n : 0;
}

int TenseNumber(const CStr& name) {
  if (name.IsEmpty()) return 0;
  for (int t = 1; t <= kTenseCount; ++t)
    if (name == kTenseNames[t]) return t;
  return 0;
}

bool IsVerbClass(const CStr& metaName) { return metaName == "v" || metaName == "x"; }

bool IsOneOf(const CStr& text, std::initializer_list<const char*> words) {
  for (const char* w : words)
    if (text == w) return true;
  return false;
}

// "01" masculine singular, "02" masculine plural, "03" feminine singular,
// "04" feminine plural.
const char* GenderNumberCode(bool feminine, bool plural) {
  if (feminine) return plural ? "04" : "03";
  return plural ? "02" : "01";
}
bool IsFeminine(const CProperties& f) {
  return Get(f, kGender) == "feminine" || Get(f, kA_g) == "f";
}
bool IsPlural(const CProperties& f) { return Get(f, kNumber) == "plural" || Get(f, kA_n) == "p"; }

// "I_f" of a noun or adjective form spelled out as "A_g" and "A_n", then those
// as "gender" and "number".
void NominalFeatures(CProperties& f) {
  CStr form = Get(f, kI_f);
  if (!form.IsEmpty()) {
    const char* gender = nullptr;
    const char* number = nullptr;
    if (form == "01") gender = "m", number = "s";
    else if (form == "02") gender = "m", number = "p";
    else if (form == "03") gender = "f", number = "s";
    else if (form == "04") gender = "f", number = "p";
    if (gender != nullptr) {
      Set(f, kA_g, gender);
      Set(f, kA_n, number);
    }
  }
  CStr gender = Get(f, kA_g);
  if (gender == "m") Set(f, kGender, "masculine");
  else if (gender == "f") Set(f, kGender, "feminine");
  CStr number = Get(f, kA_n);
  if (number == "s") Set(f, kNumber, "singular");
  else if (number == "p") Set(f, kNumber, "plural");
}

void VerbFeatures(CProperties& f) {
  CStr person;
  if (Has(f, kA_m)) {
    int tense = CodeNumber(Get(f, kA_m), kTenseCount);
    if (tense != 0) Set(f, kTime, kTenseNames[tense]);
    person = Get(f, kA_01);
  } else {
    for (int tense = 1; tense <= kTenseCount; ++tense) {
      int i = f.Index(kInflectionFeatures[tense - 1].Text());
      if (i < 0) continue;
      Set(f, kTime, kTenseNames[tense]);
      person = f.values[i];
      // A participle agrees in gender and number, not person: singular forms
      // read as third singular, plural ones as third plural.
      if (tense == kParticipio) person = person == "00" || person == "01" ? "03" : "06";
      break;
    }
  }
  int p = CodeNumber(person, 6);
  if (p != 0) Set(f, kAgent, kAgents[p]);
}

// A new entry of one frame for an unknown word; null when the dictionary gives
// none. The frame's attribute is dropped when the paradigm lacks it.
IFrameSet* NewEntry(unsigned char language, IDic* dic, const char* metaName,
                    const char* attribute, const char* value, const CStr& key, LONG split) {
  if (dic == nullptr) return nullptr;
  IFrameSet* entry = dic->NewFrameSet(language);
  if (entry == nullptr) return nullptr;
  try {
    entry->AddFrameFor(metaName, attribute, value);
    entry->SetKey(key, split);
  } catch (...) {
    entry->Release();
    throw;
  }
  return entry;
}

// The column of a preposition in the contraction table, or -1.
int PrepositionColumn(const CStr& text) {
  for (int c = 0; c < kPrepositionCount; ++c)
    if (text == kPrepositions[c]) return c;
  return -1;
}

// "este", "estes", "esta", "estas" (or the "esse" forms) for "isto" or "isso"
// before an article; null for another word.
const char* MergedDemonstrative(bool isto, const CStr& article) {
  if (article == "o") return isto ? "este" : "esse";
  if (article == "os") return isto ? "estes" : "esses";
  if (article == "a") return isto ? "esta" : "essa";
  if (article == "as") return isto ? "estas" : "essas";
  return nullptr;
}

}  // namespace

void AnalyseWord(unsigned char language, IDic* dic, CStr* word, IFrameSets* /*previous*/,
                 IFrameSet** entry, CStrs* parts, int* tag, int* log) {
  *tag = 0;
  *log = 0;

  // Only whole words of the table are split, whatever their case.
  unsigned char head = LowerCaseTable[static_cast<unsigned char>((*word)[0])];
  int column = head == 'd' ? kDe : head == 'n' ? kEm : head == 'p' ? kPor : -1;
  if (column >= 0 && column < kSplitColumns) {
    CStr lower(*word);
    lower.MakeLower();
    for (const SContraction& row : kContractions) {
      if (row.joined[column] == nullptr || lower != row.joined[column]) continue;
      parts->Add(kPrepositions[column]);
      parts->Add(row.second);
      parts->SetHigh(1, 1);
      return;
    }
  }

  switch (word->TokenClass(kBrackets, kJoiners, kPunctuation)) {
    case CStr::CASE_LOWER:
    case CStr::CASE_INVERSE:
      *entry = NewEntry(language, dic, "n", "", "", *word, 1);
      *tag = 1;
      *log = 1;
      break;
    case CStr::CASE_UPPER:
    case CStr::CASE_CAPITALISED:
      *entry = NewEntry(language, dic, "n", "t", "03", *word, 1);
      *tag = 1;
      *log = 1;
      break;
    case 3:  // letters with inner joiners
      *log = 1;
      parts->SplitWord(*word, kBrackets, kJoiners, kPunctuation);
      break;
    case 4:  // letters with leading or trailing punctuation
      parts->SplitWord(*word, kBrackets, kJoiners, kPunctuation);
      break;
    case CStr::CASE_DIGIT:
      *entry = NewEntry(language, dic, "n", "t", "06", *word, 0);
      break;
    case 6:  // any other mixture
      *entry = NewEntry(language, dic, "n", "t", "08", *word, 0);
      break;
    case CStr::CASE_OTHER:  // punctuation only
      *entry = NewEntry(language, dic, "$", "", "", *word, 0);
      break;
    default:  // empty
      break;
  }
}

void WordProperties(CStr* metaName, CProperties* features) {
  CProperties& f = *features;
  if (*metaName == "n") {
    NominalFeatures(f);
    CStr type = Get(f, kA_t);
    if (!type.IsEmpty()) Set(f, kType, type.Text());
  } else if (IsVerbClass(*metaName)) {
    VerbFeatures(f);
  } else if (*metaName == "a") {
    if (Get(f, kI_f) == ">av") {
      Set(f, kAs, "adverb");
      return;
    }
    NominalFeatures(f);
  }
}

void InflectionCode(CStr* metaName, CProperties* features, CStr* key, CStr* value) {
  // The codes are shared texts: one per word costs no allocation.
  const CProperties& f = *features;
  if (*metaName == "n" || *metaName == "at") {
    *key = CStr::Common("f");
    *value = CStr::Common(GenderNumberCode(IsFeminine(f), IsPlural(f)));
  } else if (*metaName == "a") {
    *key = CStr::Common("f");
    *value = CStr::Common(Get(f, kAs) == "adverb" ? ">av" : GenderNumberCode(IsFeminine(f), IsPlural(f)));
  } else if (IsVerbClass(*metaName)) {
    // You (singular and plural) take the third person's forms.
    CStr agent = Get(f, kAgent);
    const char* person = "03";
    if (agent == "1PS") person = "01";
    else if (agent == "1PP") person = "04";
    else if (agent == "2PP" || agent == "3PP") person = "06";

    int tense = TenseNumber(Get(f, kTime));
    if (tense == 0 || tense == kInfinitivo) {
      *key = CStr::Common(kCodes[kInfinitivo]);
      *value = CStr::Common("00");
    } else if (tense == kGerundio) {
      *key = CStr::Common(kCodes[kGerundio]);
      *value = CStr::Common("00");
    } else if (tense == kParticipio) {
      bool plural = IsOneOf(agent, {"1PP", "2PP", "3PP"});
      *key = CStr::Common(kCodes[kParticipio]);
      if (Get(f, kAgentGender) == "feminine") *value = CStr::Common(plural ? "04" : "01");
      else *value = CStr::Common(plural ? "02" : "00");
    } else {
      *key = CStr::Common(kCodes[tense]);
      *value = CStr::Common(person);
    }
  } else if (*metaName == "pn") {
    CStr type = Get(f, kA_t);
    if (type == "ps") *key = CStr::Common("01");
    else if (type == "d") *key = CStr::Common("02");
    CStr person = Get(f, kPerson);
    bool plural = person.IsEmpty() ? IsPlural(f) : person.EndsWith("PP", 1) >= 0;
    *value = CStr::Common(GenderNumberCode(IsFeminine(f), plural));
  }
}

void JoinWords(CStr* category1, CStr* text1, CStr* category2, CStr* text2) {
  if (IsVerbClass(*category2) && text2->Find('-') > 0 &&
      (*text1 == "n\xE3o" || IsVerbClass(*category1) || PrepositionColumn(*text1) >= 0 ||
       IsOneOf(*text1, {"para", "sem"}))) {
    // "não" draws the reflexive pronoun before the verb ("Não se preocupe");
    // a verb or a preposition before an infinitive does so too ("tenta se
    // conectar", "para se conectar").
    const int blank = text2->Find(' ');
    const int end = blank >= 0 ? blank : text2->Length();
    for (const char* pronoun : {"-se", "-me", "-nos"}) {
      const int n = static_cast<int>(std::strlen(pronoun));
      if (end <= n + 1 || text2->Mid(end - n, n) != pronoun) continue;
      if (*text1 != "n\xE3o" && (*text2)[end - n - 1] != 'r') break;
      CStr moved = CStr(pronoun + 1) + " " + text2->Mid(0, end - n) + text2->Mid(end, text2->Length() - end);
      *text2 = std::move(moved);
      return;
    }
    if (*text1 == "n\xE3o") return;
  }
  if (*text1 == "por" && IsVerbClass(*category2)) {
    // "by" before a gerund is the gerund alone: "acessada escolhendo".
    const int blank = text2->Find(' ');
    const int end = blank >= 0 ? blank : text2->Length();
    if (end > 3 && text2->Mid(end - 3, 3) == "ndo") {
      *text1 = CStr();
      return;
    }
  }
  // The article "a" is spelt as the preposition but never contracts: "the the
  // house" keeps both articles apart, as written.
  int column = *category1 == "at" ? -1 : PrepositionColumn(*text1);
  if (column >= 0) {
    for (const SContraction& row : kContractions) {
      if (*text2 != row.second) continue;
      if (row.joined[column] != nullptr) {
        *text1 = row.joined[column];
        *text2 = CStr();
      }
      return;
    }
    return;
  }
  if (*text1 == "o") {
    // Only an article that a translation brings along ("a casa" for one word)
    // replaces the "o" before it; an article word of its own stands for a
    // source word ("the the"), and both are written.
    if (*category2 != "at" && IsOneOf(*text2, {"o", "a", "os", "as"})) *text1 = CStr();
    return;
  }
  if (*text1 == "favor" && *text2 == "," && *category2 == "u") {
    // "Por favor, selecione": the comma the rule adds after "por favor" joins it,
    // so no blank stands before it. Both carry the same tags ("please"'s).
    *text1 += ",";
    *text2 = CStr();
    return;
  }
  bool isto = *text1 == "isto";
  if (isto || *text1 == "isso") {
    // "Ã‰ um teste", "Pode levar alguns minutos" need no subject, but "Isso
    // suporta muitos formatos" does: without it the verb reads as an instruction.
    if (IsVerbClass(*category2)) {
      if (*category2 == "x" || IsOneOf(*text2, {"\xE9", "s\xE3o", "era", "eram", "foi", "foram", "ser\xE1", "ser\xE3o", "seria", "est\xE1",
                           "est\xE3o", "estava", "estavam", "esteve", "estar\xE1", "estaria"}))
        *text1 = CStr();
    } else if (const char* merged = MergedDemonstrative(isto, *text2)) {
      *text1 = merged;
      *text2 = CStr();
    }
    return;
  }
  if (IsVerbClass(*category1)) {
    // The object pronoun goes before the verb: "isto" and "isso" as "o", "mim"
    // as "me". The new text is made first, so a failed allocation changes nothing.
    if (*text2 == "isto" || *text2 == "isso") {
      CStr pronoun("o");
      *text2 = *text1;
      *text1 = std::move(pronoun);
    } else if (*category2 == "pn" && IsOneOf(*text2, {"lhe", "mim", "o", "a"})) {
      CStr pronoun(*text2 == "mim" ? CStr("me") : *text2);
      *text2 = *text1;
      *text1 = std::move(pronoun);
    }
  }
}

IFrameSet* NewWordEntry(unsigned char language, IDic* dic) {
  if (dic == nullptr) return nullptr;
  IFrameSet* entry = dic->NewFrameSet(language);
  if (entry == nullptr) return nullptr;
  try {
    entry->AddFrameFor("a", "", "");
  } catch (...) {
    entry->Release();
    throw;
  }
  return entry;
}

int WordPredicate(CStr /*text*/) { return 0; }

namespace {

// The pronoun that stands after a preposition for an object clitic.
const char* StressedPronoun(const CStr& clitic) {
  static constexpr const char* kForms[][2] = {{"o", "ele"}, {"a", "ela"}, {"os", "eles"},
                                              {"as", "elas"}, {"me", "mim"}, {"nos", "n\xF3s"}};
  for (const auto& form : kForms)
    if (clitic == form[0]) return form[1];
  return clitic.Text();
}

// The preposition joined with the word after it as the contraction table joins
// them ("em" and "ele" give "nele"); both words with a blank where it has none.
CStr Contracted(const CStr& preposition, const char* second) {
  for (int column = 0; column < kPrepositionCount; ++column) {
    if (preposition != kPrepositions[column]) continue;
    for (const SContraction& row : kContractions)
      if (std::strcmp(row.second, second) == 0 && row.joined[column] != nullptr) return CStr(row.joined[column]);
  }
  return preposition + " " + second;
}

// Turns an infinitive before "o", "a", "os", "as" into its form before "lo":
// "fechar" "fechÃ¡", "vender" "vendÃª", "abrir" "abri", "pÃ´r" "pÃ´". False, and the
// form unchanged, for any other form or pronoun.
bool InfinitiveTakesLo(CStr* form, const CStr& clitic) {
  if (!(clitic == "o" || clitic == "a" || clitic == "os" || clitic == "as")) return false;
  const int n = form->Length();
  if (n < 3 || (*form)[n - 1] != 'r' || form->Find(' ') >= 0) return false;
  static constexpr const char* kStressed[][2] = {{"a", "\xE1"}, {"e", "\xEA"}, {"i", "i"}, {"\xF4", "\xF4"}, {"o", "\xF4"}};
  const CStr vowel = form->Mid(n - 2, 1);
  for (const auto& stressed : kStressed)
    if (vowel == stressed[0]) {
      *form = form->Mid(0, n - 2) + stressed[1];
      return true;
    }
  return false;
}

}  // namespace

void FinishWordForm(CStr* form, CStr* metaName, CProperties* features) {
  if (form == nullptr || metaName == nullptr || features == nullptr || *metaName != "v") return;
  // A verb of several words ("clicar duas vezes") takes its pronouns on its
  // first word, the verb, and its preposition after the last.
  const int blank = form->Find(' ');
  CStr verb = blank >= 0 ? form->Mid(0, blank) : *form;
  const CStr rest = blank >= 0 ? form->Mid(blank, form->Length() - blank) : CStr();
  const int tense = TenseNumber(Get(*features, kTime));
  if (Get(*features, kA_r) == "y" && tense != kParticipio) {
    // A participle takes none ("as senhas lembradas"). "você" takes the
    // third person's pronoun, as it takes its forms. The
    // pronoun goes before a finite verb ("Eu me lembro", "O computador se
    // conecta"), after an instruction, a gerund and an infinitive
    // ("Certifique-se", "conectando-se"); JoinWords draws it before an
    // infinitive that a word precedes ("tenta se conectar").
    const CStr agent = Get(*features, kAgent);
    const char* reflexive = agent == "1PS" ? "me" : agent == "1PP" ? "nos" : "se";
    if (tense == kImperativo || tense == kGerundio || tense == kInfinitivo || tense == 0) {
      verb += "-";
      verb += reflexive;
    } else {
      verb = CStr(reflexive) + " " + verb;
    }
  }
  // A verb that takes a preposition before its object ("gosta de", "clique em");
  // the generation joins it with the article that follows ("das", "no").
  const CStr preposition = Get(*features, kA_p);
  const CStr clitic = Get(*features, kClitic);
  CStr after;
  if (!preposition.IsEmpty() && Get(*features, kObject) == "yes" && clitic.IsEmpty()) {
    after = " ";
    after += preposition;
  }
  // An object pronoun after an instruction: "Salve-o"; after a preposition it
  // is the stressed pronoun, joined with it ("Clique nele"). After an
  // infinitive "o" is "lo" and the infinitive loses its "r" ("fechÃ¡-lo").
  if (!clitic.IsEmpty()) {
    // A finite verb takes it before ("Isso o moverá"), as no other form may.
    const bool finite = tense > 0 && tense < kImperativo;
    if (preposition.IsEmpty() && (Get(*features, kProclitic) == "yes" || finite)) {
      verb = clitic + " " + verb;  // after a subject: "o Windows o mostra"
    } else if (preposition.IsEmpty() && InfinitiveTakesLo(&verb, clitic)) {
      verb += "-l";
      verb += clitic;
    } else if (preposition.IsEmpty()) {
      verb += "-";
      verb += clitic;
    } else {
      after = " ";
      after += Contracted(preposition, StressedPronoun(clitic));
    }
  }
  *form = verb + rest + after;
}

}  // namespace ptparse

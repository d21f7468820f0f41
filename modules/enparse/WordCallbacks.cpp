#include "modules/enparse/WordCallbacks.h"

#include <cstring>

#include "dictionary/Dic.h"
#include "include/Strs.h"
#include "modules/enparse/EnglishGrammar.h"

namespace enparse {

using namespace english;

const char kBrackets[] = ",(){}[]<>\"'`\xB4\x91\x92\x93\x94\xA0";
const char kJoiners[] = "-/&'`\xB4\x91\x92";
const char kPunctuation[] = ".;:!?-+/=*|";

namespace {

// Contractions, tried in this order. A tail matches at the end of the word, a
// whole word only as the whole word; both ignore case, and the typographic
// apostrophes and accents read as the apostrophe.
struct SContraction {
  const char* text;
  bool whole;
  const char* first;   // whole words: the first part; tails: the word's front
  const char* second;
  int secondStart;     // whole words: where the second part starts; tails: the tail's start
};

constexpr SContraction kContractions[] = {
    {"'ll", false, nullptr, "will", 0},     {"won't", true, "will", "not", 2},
    {"shan't", true, "shall", "not", 3},    {"'m", false, nullptr, "am", 0},
    {"'re", false, nullptr, "are", 0},      {"'ve", false, nullptr, "have", 0},
    {"n't", false, nullptr, "not", 0},      {"cannot", true, nullptr, nullptr, 3},
    {"'d", false, nullptr, "had", 0},
};

constexpr const char* kOrdinalTails[] = {"th", "st", "nd", "rd"};

void AddSecondPart(CStrs& parts, const CStr& text, int start) {
  parts.Add(text, CStrs::UData::Halves(static_cast<short>(start), 1));
}

// Splits a contraction into its parts; false when the word is none.
bool SplitContraction(const CStr& word, CStrs& parts) {
  for (const SContraction& rule : kContractions) {
    if (rule.whole) {
      if (word.CompareNoCase(rule.text) != 0) continue;
      if (rule.first != nullptr) {
        parts.Add(CStr(rule.first));
        AddSecondPart(parts, CStr(rule.second), rule.secondStart);
      } else {  // "cannot" keeps its own letters and case
        parts.Add(word.Mid(0, rule.secondStart));
        AddSecondPart(parts, word.From(rule.secondStart), rule.secondStart);
      }
      return true;
    }
    int p = word.EndsWith(rule.text, 0);
    if (p < 0) continue;
    if (p == 0) {
      // A clitic alone: an empty first part would read as an end mark in
      // mid-sentence, so the word becomes the full form alone.
      parts.Add(CStr(rule.second));
    } else {
      parts.Add(word.UpTo(p - 1));
      AddSecondPart(parts, CStr(rule.second), p);
    }
    return true;
  }
  return false;
}

// "row(s)": the optional plural reads as the plural ("as linhas
// selecionadas"); left whole it would be an unknown word with a bracket inside.
bool OptionalPlural(const CStr& word, CStrs& parts) {
  int p = word.EndsWith("(s)", 0);
  if (p < 2) return false;
  for (int i = 0; i < p; ++i) {
    const unsigned char c = static_cast<unsigned char>(word.Text()[i]);
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  }
  parts.Add(word.UpTo(p - 1) + "s");
  return true;
}

// A new entry with one frame; null when the dictionary gives none.
IFrameSet* NewEntry(unsigned char language, IDic* dic, const char* metaName, const char* attribute,
                    const char* value, const CStr& key, LONG split) {
  if (dic == nullptr) return nullptr;
  IFrameSet* entry = dic->NewFrameSet(language);
  if (entry == nullptr) return nullptr;
  try {
    entry->AddFrameFor(CStr(metaName), CStr(attribute), CStr(value));  // an unknown name leaves it frameless
    entry->SetKey(key, split);
  } catch (...) {
    entry->Release();
    throw;
  }
  return entry;
}

// "21st", "3RD": the number as an adjective entry. Only the first tail the word
// ends with is tried.
bool Ordinal(unsigned char language, IDic* dic, const CStr& word, IFrameSet** entry) {
  for (const char* tail : kOrdinalTails) {
    int p = word.EndsWith(tail, 0);
    if (p < 0) continue;
    CStr front = word.UpTo(p - 1);
    if (front.IsDigits() == 0) return false;
    *entry = NewEntry(language, dic, "a", "nc", "y", front, 1);
    return true;
  }
  return false;
}

// The word "'s" after a pronoun or adverb reads as "is"; after a noun it is the
// genitive and gives nothing. The word before keeps only the frames that decided.
bool ApostropheS(IFrameSets* previous, CStrs& parts) {
  if (previous == nullptr) return false;
  static constexpr const char* kNames[] = {"pn", "av", "n"};
  for (const char* name : kNames) {
    CStr metaName(name);
    if (previous->HasFrameNamed(metaName) == 0) continue;
    previous->RemoveFramesNamed(metaName, 1);
    if (std::strcmp(name, "n") != 0) parts.Add(CStr("is"));
    return true;
  }
  return false;
}

void ByTokenClass(unsigned char language, IDic* dic, const CStr& word, IFrameSet** entry, CStrs& parts,
                  int* tag, int* log) {
  switch (word.TokenClass(kBrackets, kJoiners, kPunctuation)) {
    case CStr::CASE_LOWER:
    case CStr::CASE_INVERSE:
      *entry = NewEntry(language, dic, "n", "", "", word, 1);
      *log = 1;
      break;
    case CStr::CASE_UPPER:
      *entry = NewEntry(language, dic, "n", "t", "09", word, 1);
      *tag = 1;
      *log = 1;
      break;
    case CStr::CASE_CAPITALISED:
      *entry = NewEntry(language, dic, "n", "t", "03", word, 1);
      *tag = 1;
      *log = 1;
      break;
    case 3:  // letters with inner joiners
      parts.SplitWord(word, kBrackets, kJoiners, kPunctuation);
      *log = 1;
      break;
    case 4:  // letters with brackets or punctuation around them
      parts.SplitWord(word, kBrackets, kJoiners, kPunctuation);
      break;
    case 5:  // a number
      *entry = NewEntry(language, dic, "n", "t", "06", word, 0);
      break;
    case 6:  // another mixture
      *entry = NewEntry(language, dic, "n", "t", "08", word, 0);
      break;
    case 7:  // brackets or punctuation only: an end mark
      *entry = NewEntry(language, dic, "$", "", "", word, 0);
      break;
    default:  // empty
      break;
  }
}

const char* PersonOfCode(const CStr& code) {
  static constexpr const char* kPersons[][2] = {{"01", "1PS"}, {"02", "2PS"}, {"03", "3PS"},
                                                {"04", "1PP"}, {"05", "2PP"}, {"06", "3PP"}};
  for (const auto& person : kPersons)
    if (code == person[0]) return person[1];
  return nullptr;
}

void NounProperties(CProperties& f) {
  if (Has(f, kI_f)) {
    CStr form = Get(f, kI_f);
    if (form == "01") {
      Set(f, kA_n, "s");
    } else if (form == "02") {
      // A noun the dictionary keeps singular ("support") has no plural: its
      // -s form is the verb's ("The program supports ...").
      if (Get(f, kA_n) == "s") Set(f, kNoPlural, "yes");
      Set(f, kA_n, "p");
    } else if (form == "03") {
      Set(f, kA_n, "s");
      Set(f, kGenitive, "yes");
    } else if (form == "04") {
      Set(f, kA_n, "p");
      Set(f, kGenitive, "yes");
    }
  }
  CStr gender = Get(f, kA_g);
  if (gender == "m")
    Set(f, kGender, "masculine");
  else if (gender == "f")
    Set(f, kGender, "feminine");
  else if (gender == "n")
    Set(f, kGender, "neutral");
  CStr number = Get(f, kA_n);
  if (number == "s") {
    Set(f, kNumber, "singular");
    Set(f, kPerson, "3PS");
  } else if (number == "p") {
    Set(f, kNumber, "plural");
    Set(f, kPerson, "3PP");
  } else {
    Set(f, kPerson, "3PS");
  }
  if (Has(f, kA_t)) Set(f, kType, Get(f, kA_t));
}

void VerbProperties(CProperties& f) {
  // Form code, the inflection that carries the person, the time they name.
  struct STime {
    const char* form;
    Feature inflection;
    const char* time;
  };
  static constexpr STime kTimes[] = {{"p", kI_p, "present"},
                                     {"pt", kI_pt, "past_tense"},
                                     {"pp", kI_pp, "past_participle"},
                                     {"g", kI_g, "gerund"}};
  CStr code;
  if (Has(f, kA_m)) {
    CStr form = Get(f, kA_m);
    for (const STime& time : kTimes) {
      if (form != time.form) continue;
      Set(f, kTime, time.time);
      code = Get(f, time.inflection);
      break;
    }
    if (Has(f, kA_pe)) code = Get(f, kA_pe);
  } else {
    bool found = false;
    for (const STime& time : kTimes) {
      int i = f.Index(time.inflection.Text());
      if (i < 0) continue;
      code = f.values[i];
      Set(f, kTime, time.time);
      found = true;
      break;
    }
    if (!found) Set(f, kTime, "infinitive");
  }
  if (const char* agent = PersonOfCode(code)) Set(f, kAgent, agent);
}

void PronounProperties(CProperties& f) {
  Set(f, kType, Get(f, kA_t));
  if (Get(f, kA_n) == "y") Set(f, kNegative, "yes");
  if (Has(f, kA_pe)) {
    if (const char* person = PersonOfCode(Get(f, kA_pe))) Set(f, kPerson, person);
  }
  if (Has(f, kI_01)) {
    CStr owner = Get(f, kI_01);
    Set(f, kOwnerGender, owner == "01" ? "masculine" : owner == "02" ? "feminine" : "neutral");
  }
}

}  // namespace

void AnalyseWord(unsigned char language, IDic* dic, CStr* word, IFrameSets* previous, IFrameSet** entry,
                 CStrs* parts, int* tag, int* log) {
  if (tag != nullptr) *tag = 0;
  if (log != nullptr) *log = 0;
  if (word == nullptr || entry == nullptr || parts == nullptr || tag == nullptr || log == nullptr) return;

  if (SplitContraction(*word, *parts)) return;
  if (Ordinal(language, dic, *word, entry)) return;
  if (OptionalPlural(*word, *parts)) return;
  bool apostropheS = word->CompareNoCase("'s") == 0;
  if (apostropheS && ApostropheS(previous, *parts)) return;
  if (!apostropheS) {
    int p = word->EndsWith("'s", 0);
    if (p > 0) {
      parts->Add(word->UpTo(p - 1));
      AddSecondPart(*parts, CStr("'s"), p);
      return;
    }
  }
  ByTokenClass(language, dic, *word, entry, *parts, tag, log);
}

void WordProperties(CStr* metaName, CProperties* features) {
  if (metaName == nullptr || features == nullptr) return;
  const CStr& name = *metaName;
  if (name == "n")
    NounProperties(*features);
  else if (name == "v" || name == "x")
    VerbProperties(*features);
  else if (name == "pn")
    PronounProperties(*features);
  else if (name == "a" && Get(*features, kI_f) == ">av")
    Set(*features, kAs, "adverb");
}

void InflectionCode(CStr* metaName, CProperties* features, CStr* key, CStr* value) {
  if (metaName == nullptr || features == nullptr || key == nullptr || value == nullptr) return;
  const CStr& name = *metaName;
  const CProperties& f = *features;
  if (name == "n") {
    *key = "f";
    *value = Get(f, kNumber) == "plural" ? "02" : "01";
  } else if (name == "v") {
    if (Get(f, kTime) != "imperative") return;
    *key = "i";
    *value = "02";
  } else if (name == "pn") {
    if (Get(f, kA_t) != "ps" || Get(f, kOwner) != "3PS") return;
    CStr owner = Get(f, kOwnerGender);
    *key = "01";
    *value = owner == "masculine" ? "01" : owner == "feminine" ? "02" : "03";
  } else if (name == "a") {
    if (Get(f, kAs) != "adverb") return;
    *key = "f";
    *value = ">av";
  }
}

void JoinWords(CStr*, CStr* text1, CStr*, CStr* text2) {
  if (text1 == nullptr || text2 == nullptr || text2->Length() == 0) return;
  if (std::strchr("aeiou", (*text2)[0]) == nullptr) return;
  int blank = text1->Find(' ');
  if (blank < 0) {
    if (*text1 == "a") *text1 = "an";
  } else if (text1->From(blank + 1) == "a") {
    text1->ReplaceFrom(blank + 1, CStr("an"));
  }
}

IFrameSet* NewWordEntry(unsigned char language, IDic* dic) {
  if (dic == nullptr) return nullptr;
  IFrameSet* entry = dic->NewFrameSet(language);
  if (entry == nullptr) return nullptr;
  try {
    entry->AddFrameFor(CStr("a"), CStr(), CStr());
  } catch (...) {
    entry->Release();
    throw;
  }
  return entry;
}

// The by-value text is released once, by its own destructor.
int WordPredicate(CStr) { return 0; }

void FinishWordForm(CStr*, CStr*, CProperties*) {}

}  // namespace enparse

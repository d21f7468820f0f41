#include "modules/enparse/WordCallbacks.h"

#include <cstring>

#include "dictionary/Dic.h"
#include "include/Strs.h"

namespace enparse {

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
  if (f.Has("I_f")) {
    CStr form = f.Get("I_f");
    if (form == "01") {
      f.Set("A_n", "s", 1);
    } else if (form == "02") {
      // A noun the dictionary keeps singular ("support") has no plural: its
      // -s form is the verb's ("The program supports ...").
      if (f.Get("A_n") == "s") f.Set("no_plural", "yes", 1);
      f.Set("A_n", "p", 1);
    } else if (form == "03") {
      f.Set("A_n", "s", 1);
      f.Set("genitive", "yes", 1);
    } else if (form == "04") {
      f.Set("A_n", "p", 1);
      f.Set("genitive", "yes", 1);
    }
  }
  CStr gender = f.Get("A_g");
  if (gender == "m")
    f.Set("gender", "masculine", 1);
  else if (gender == "f")
    f.Set("gender", "feminine", 1);
  else if (gender == "n")
    f.Set("gender", "neutral", 1);
  CStr number = f.Get("A_n");
  if (number == "s") {
    f.Set("number", "singular", 1);
    f.Set("person", "3PS", 1);
  } else if (number == "p") {
    f.Set("number", "plural", 1);
    f.Set("person", "3PP", 1);
  } else {
    f.Set("person", "3PS", 1);
  }
  if (f.Has("A_t")) f.Set(CStr("type"), f.Get("A_t"), 1);
}

void VerbProperties(CProperties& f) {
  // Form code, the inflection that carries the person, the time they name.
  static constexpr const char* kTimes[][3] = {{"p", "I_p", "present"},
                                              {"pt", "I_pt", "past_tense"},
                                              {"pp", "I_pp", "past_participle"},
                                              {"g", "I_g", "gerund"}};
  CStr code;
  if (f.Has("A_m")) {
    CStr form = f.Get("A_m");
    for (const auto& time : kTimes) {
      if (form != time[0]) continue;
      f.Set("time", time[2], 1);
      code = f.Get(time[1]);
      break;
    }
    if (f.Has("A_pe")) code = f.Get("A_pe");
  } else {
    bool found = false;
    for (const auto& time : kTimes) {
      int i = f.Index(time[1]);
      if (i < 0) continue;
      code = f.values[i];
      f.Set("time", time[2], 1);
      found = true;
      break;
    }
    if (!found) f.Set("time", "infinitive", 1);
  }
  if (const char* agent = PersonOfCode(code)) f.Set("agent", agent, 1);
}

void PronounProperties(CProperties& f) {
  f.Set(CStr("type"), f.Get("A_t"), 1);
  if (f.Get("A_n") == "y") f.Set("negative", "yes", 1);
  if (f.Has("A_pe")) {
    if (const char* person = PersonOfCode(f.Get("A_pe"))) f.Set("person", person, 1);
  }
  if (f.Has("I_01")) {
    CStr owner = f.Get("I_01");
    f.Set("owner_gender", owner == "01" ? "masculine" : owner == "02" ? "feminine" : "neutral", 1);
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
  else if (name == "a" && features->Get("I_f") == ">av")
    features->Set("as", "adverb", 1);
}

void InflectionCode(CStr* metaName, CProperties* features, CStr* key, CStr* value) {
  if (metaName == nullptr || features == nullptr || key == nullptr || value == nullptr) return;
  const CStr& name = *metaName;
  const CProperties& f = *features;
  if (name == "n") {
    *key = "f";
    *value = f.Get("number") == "plural" ? "02" : "01";
  } else if (name == "v") {
    if (f.Get("time") != "imperative") return;
    *key = "i";
    *value = "02";
  } else if (name == "pn") {
    if (f.Get("A_t") != "ps" || f.Get("owner") != "3PS") return;
    CStr owner = f.Get("owner_gender");
    *key = "01";
    *value = owner == "masculine" ? "01" : owner == "feminine" ? "02" : "03";
  } else if (name == "a") {
    if (f.Get("as") != "adverb") return;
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

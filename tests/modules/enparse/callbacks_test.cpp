// The English word callbacks: how unknown words are split or given entries, the
// features leaves get from their dictionary codes, and the generation helpers.

#include <gtest/gtest.h>

#include <optional>

#include "include/Strs.h"
#include "modules/enparse/WordCallbacks.h"
#include "tests/modules/enparse/Fakes.h"

namespace {

using namespace enparse_test;

// Drives the English word callbacks directly, with the fake dictionary and lookup results in place
// of the engine's. Most tests are tables: a row gives the input and the complete result expected,
// and a loop runs the callback and compares. For AnalyseWord, Analyse() collects the output
// parameters into an SAnalyseResult made of plain values, so parts and entries compare with == and
// print through the operators below. Entries are reference-counted and their dictionary counts the
// live ones, so the tests also check who releases what. The struct here is one part of a split
// word.
struct SPart {
  std::string text;
  int start;  // low half of the datum
  int blank;  // high half
  bool operator==(const SPart&) const = default;
};

// An entry flattened for comparison: the three texts of its single frame, then the key and split
// flag given to SetKey.
struct SEntry {
  std::string meta, attribute, value, key;
  LONG split;
  bool operator==(const SEntry&) const = default;
};

// Lets a failed comparison print the part readably instead of as raw bytes.
std::ostream& operator<<(std::ostream& os, const SPart& p) {
  return os << "{" << p.text << "," << p.start << "," << p.blank << "}";
}
std::ostream& operator<<(std::ostream& os, const SEntry& e) {
  return os << "{" << e.meta << "," << e.attribute << "=" << e.value << ",key " << e.key << "/" << e.split << "}";
}

// One row of the word table. Parts and entry are alternatives: a word is either split or given an
// entry, and some rows expect neither.
struct SAnalyseCase {
  const char* word;
  std::vector<SPart> parts;
  std::optional<SEntry> entry;
  int tag;
  int log;
  // The lookup result of the word before (its frames' names), and what it keeps.
  std::optional<std::vector<std::string>> previous = std::nullopt;
  // Compared only when the row gives a previous result.
  std::vector<std::string> previousAfter = {};
};

struct SAnalyseResult {
  std::vector<SPart> parts;
  std::optional<SEntry> entry;
  // Neither value is ever expected in a row, so an output the callback forgot to set fails the
  // comparison.
  int tag = -1, log = -1;
  std::vector<std::string> previousAfter;
  int liveEntries = 0;
};

// Runs the callback once on fresh fakes and copies all it produced into plain values, so nothing
// in the result points to the fakes that end with this function.
SAnalyseResult Analyse(const char* text, const std::optional<std::vector<std::string>>& previous) {
  FakeDic dic;
  CStr word(text);
  std::optional<FakeFrameSets> before;
  if (previous) before.emplace(*previous);
  IFrameSet* entry = nullptr;
  CStrs parts;
  SAnalyseResult r;
  // A missing previous result is passed as a null pointer, which is not the same as a result
  // without frames.
  enparse::AnalyseWord(0x09, &dic, &word, before ? &*before : nullptr, &entry, &parts, &r.tag, &r.log);
  for (int i = 0; i < parts.Count(); ++i) r.parts.push_back({parts[i].Text(), parts.GetLow(i), parts.GetHigh(i)});
  if (entry != nullptr) {
    // The cast holds because the entry can only come from FakeDic, whose NewFrameSet makes nothing
    // but FakeFrameSet objects.
    auto* fake = static_cast<FakeFrameSet*>(entry);
    EXPECT_EQ(fake->frames.size(), 1u) << text;
    EXPECT_EQ(dic.lastLanguage, 0x09);
    if (!fake->frames.empty()) {
      const FakeFrame& f = *fake->frames[0];
      r.entry = SEntry{f.meta, f.attribute, f.value, fake->key, fake->split};
    }
    // This has to come before dic.live is read below. The entry counts itself down in the
    // dictionary when destroyed, so the dictionary must also outlive it.
    entry->Release();
  }
  if (before) r.previousAfter = before->names;
  r.liveEntries = dic.live;
  return r;
}

// The splits and token classes of words the dictionary does not know. The first
// part of a split keeps datum 0 (the engine gives it the word's own place).
TEST(EnglishAnalyseWord, SplitsAndTokenClasses) {
  // The start is the offset in the original word, not in the replaced text: in "won't" the "n't"
  // begins at 2, so "not" gets 2 although "will" is longer. The blank is 1 for the second part of
  // contractions and genitives and 0 where marks or hyphens are cut off. The plain apostrophe, the
  // backtick and Windows-1252 byte 0x92 all occur as apostrophes. The last two numbers are tag and
  // log: tag is 1 only for "Smith" and "NATO", and log is 1 for unknown words made of letters,
  // even when a hyphen splits them.
  const std::vector<SAnalyseCase> cases = {
      // contractions
      {"I'll", {{"I", 0, 0}, {"will", 1, 1}}, {}, 0, 0},
      {"I\x92LL", {{"I", 0, 0}, {"will", 1, 1}}, {}, 0, 0},
      {"won't", {{"will", 0, 0}, {"not", 2, 1}}, {}, 0, 0},
      {"Won\x92t", {{"will", 0, 0}, {"not", 2, 1}}, {}, 0, 0},
      {"shan't", {{"shall", 0, 0}, {"not", 3, 1}}, {}, 0, 0},
      {"I'm", {{"I", 0, 0}, {"am", 1, 1}}, {}, 0, 0},
      {"they're", {{"they", 0, 0}, {"are", 4, 1}}, {}, 0, 0},
      {"we've", {{"we", 0, 0}, {"have", 2, 1}}, {}, 0, 0},
      {"don't", {{"do", 0, 0}, {"not", 2, 1}}, {}, 0, 0},
      {"can't", {{"ca", 0, 0}, {"not", 2, 1}}, {}, 0, 0},
      {"DIDN`T", {{"DID", 0, 0}, {"not", 3, 1}}, {}, 0, 0},
      {"Cannot", {{"Can", 0, 0}, {"not", 3, 1}}, {}, 0, 0},
      {"cannot", {{"can", 0, 0}, {"not", 3, 1}}, {}, 0, 0},
      {"I'd", {{"I", 0, 0}, {"had", 1, 1}}, {}, 0, 0},
      // a clitic alone is the full form alone, never an empty first part
      {"'ll", {{"will", 0, 0}}, {}, 0, 0},
      {"n't", {{"not", 0, 0}}, {}, 0, 0},
      {"\x92re", {{"are", 0, 0}}, {}, 0, 0},
      {"'d", {{"had", 0, 0}}, {}, 0, 0},
      // ordinals become adjective entries of the number
      {"21st", {}, SEntry{"a", "nc", "y", "21", 1}, 0, 0},
      {"3RD", {}, SEntry{"a", "nc", "y", "3", 1}, 0, 0},
      {"21th", {}, SEntry{"a", "nc", "y", "21", 1}, 0, 0},
      {"month", {}, SEntry{"n", "", "", "month", 1}, 0, 1},
      // the genitive is split off
      {"John's", {{"John", 0, 0}, {"'s", 4, 1}}, {}, 0, 0},
      {"John\x92s", {{"John", 0, 0}, {"'s", 4, 1}}, {}, 0, 0},
      // an optional plural reads as the plural; anything else in brackets is split
      {"row(s)", {{"rows", 0, 0}}, {}, 0, 0},
      {"File(S)", {{"Files", 0, 0}}, {}, 0, 0},
      {"(s)", {{"(", 0, 0}, {"s)", 1, 0}}, {}, 0, 0},
      {"x(s)", {{"x(s", 0, 0}, {")", 3, 0}}, {}, 0, 0},
      {"2(s)", {{"2(s", 0, 0}, {")", 3, 0}}, {}, 0, 0},
      {"row(es)", {{"row(es", 0, 0}, {")", 6, 0}}, {}, 0, 0},
      // token classes
      {"Smith", {}, SEntry{"n", "t", "03", "Smith", 1}, 1, 1},
      {"smith", {}, SEntry{"n", "", "", "smith", 1}, 0, 1},
      {"sMITH", {}, SEntry{"n", "", "", "sMITH", 1}, 0, 1},
      {"NATO", {}, SEntry{"n", "t", "09", "NATO", 1}, 1, 1},
      {"1,000", {}, SEntry{"n", "t", "06", "1,000", 0}, 0, 0},
      {"42", {}, SEntry{"n", "t", "06", "42", 0}, 0, 0},
      {"3:05", {}, SEntry{"n", "t", "08", "3:05", 0}, 0, 0},
      {"...", {}, SEntry{"$", "", "", "...", 0}, 0, 0},
      {"?", {}, SEntry{"$", "", "", "?", 0}, 0, 0},
      {"(dog)", {{"(", 0, 0}, {"dog)", 1, 0}}, {}, 0, 0},  // one mark a pass; the reader asks again
      {"dog.", {{"dog", 0, 0}, {".", 3, 0}}, {}, 0, 0},
      {"well-known", {{"well", 0, 0}, {"-", 4, 0}, {"known", 5, 0}}, {}, 0, 1},
      {"", {}, {}, 0, 0},
      // "'s" after a pronoun or adverb reads as "is"; after a noun it gives nothing
      {"'s", {{"is", 0, 0}}, {}, 0, 0, std::vector<std::string>{"v", "pn", "pn"}, {"pn", "pn"}},
      {"'s", {{"is", 0, 0}}, {}, 0, 0, std::vector<std::string>{"av", "n"}, {"av"}},
      {"\x92S", {{"is", 0, 0}}, {}, 0, 0, std::vector<std::string>{"av"}, {"av"}},
      {"'s", {}, {}, 0, 0, std::vector<std::string>{"n", "v"}, {"n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    SAnalyseResult r = Analyse(c.word, c.previous);
    EXPECT_EQ(r.parts, c.parts);
    EXPECT_EQ(r.entry, c.entry);
    EXPECT_EQ(r.tag, c.tag);
    EXPECT_EQ(r.log, c.log);
    if (c.previous) {
      EXPECT_EQ(r.previousAfter, c.previousAfter);
    }
    // Holds for every row: an entry that was handed over has gone with the one release in
    // Analyse(), and one made but not handed over would still be counted.
    EXPECT_EQ(r.liveEntries, 0);
  }
}

// Without a word before (or one without pronoun, adverb or noun frames), "'s"
// goes by its token class and is not taken for the genitive.
TEST(EnglishAnalyseWord, ApostropheSWithoutUsefulWordBefore) {
  // The first round has no previous word at all; the second has one whose frames, "v" and "a", do
  // not help to decide.
  for (const auto& previous : {std::optional<std::vector<std::string>>{},
                               std::optional<std::vector<std::string>>{{"v", "a"}}}) {
    SAnalyseResult r = Analyse("'s", previous);
    EXPECT_FALSE(r.entry.has_value());
    ASSERT_EQ(r.parts.size(), 2u);
    // The bare "s" tells the two readings apart: as a genitive the part would keep its apostrophe
    // and be "'s".
    EXPECT_EQ(r.parts[1].text, "s");
    if (previous) {
      // When the frames do not settle the reading, none of them may be removed.
      EXPECT_EQ(r.previousAfter, (std::vector<std::string>{"v", "a"}));
    }
  }
}

// A dictionary without the meta frame leaves the new entry without a frame; the
// entry is still handed over (and released by its new owner).
TEST(EnglishAnalyseWord, UnknownMetaFrameLeavesEntryFrameless) {
  FakeDic dic;
  // Marks such as "!!" need the frame "$", which this dictionary does not know, so AddFrameFor
  // returns null.
  dic.known = {"n"};
  CStr word("!!");
  IFrameSet* entry = nullptr;
  CStrs parts;
  // Neither value is 0, so the zeros checked below must have been written by the callback.
  int tag = 7, log = 7;
  enparse::AnalyseWord(0x09, &dic, &word, nullptr, &entry, &parts, &tag, &log);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->GetFrameCount(), 0);
  EXPECT_TRUE(entry->GetKey() == "!!");
  EXPECT_EQ(tag, 0);
  EXPECT_EQ(log, 0);
  entry->Release();
  EXPECT_EQ(dic.live, 0);
}

// The result is compared as an ordered list, so the order in which the callback sets its features
// is part of what is checked.
struct SPropertiesCase {
  const char* name;
  const char* meta;
  Features in;
  Features out;  // the whole list afterwards, in order
};

TEST(EnglishWordProperties, FeaturesFromDictionaryCodes) {
  // The dictionary's codes stay in the list and new features go to the end, but a feature already
  // present changes in place: A_n "p" with form 03 becomes "s" in its old position. For nouns, 01
  // and 02 are singular and plural, 03 and 04 their genitives. For verbs I_p is preferred to I_pt,
  // and A_m overrides both for the time, with A_pe ahead of the inflection for the person. Person
  // code 04 gives "1PP"; a code beyond 06, such as 07, gives no agent.
  const std::vector<SPropertiesCase> cases = {
      {"noun genitive plural", "n", {{"I_f", "04"}},
       {{"I_f", "04"}, {"A_n", "p"}, {"genitive", "yes"}, {"number", "plural"}, {"person", "3PP"}}},
      {"noun singular form, gender, type", "n", {{"A_g", "f"}, {"I_f", "01"}, {"A_t", "03"}},
       {{"A_g", "f"}, {"I_f", "01"}, {"A_t", "03"}, {"A_n", "s"}, {"gender", "feminine"},
        {"number", "singular"}, {"person", "3PS"}, {"type", "03"}}},
      {"noun genitive singular overrides fixed number", "n", {{"A_n", "p"}, {"I_f", "03"}, {"A_g", "m"}},
       {{"A_n", "s"}, {"I_f", "03"}, {"A_g", "m"}, {"genitive", "yes"}, {"gender", "masculine"},
        {"number", "singular"}, {"person", "3PS"}}},
      {"plural form of a noun kept singular", "n", {{"A_n", "s"}, {"I_f", "02"}},
       {{"A_n", "p"}, {"I_f", "02"}, {"no_plural", "yes"}, {"number", "plural"}, {"person", "3PP"}}},
      {"noun without codes", "n", {}, {{"person", "3PS"}}},
      {"noun neutral, unknown form", "n", {{"A_g", "n"}, {"I_f", "09"}},
       {{"A_g", "n"}, {"I_f", "09"}, {"gender", "neutral"}, {"person", "3PS"}}},
      {"verb past tense", "v", {{"I_pt", "03"}}, {{"I_pt", "03"}, {"time", "past_tense"}, {"agent", "3PS"}}},
      {"verb present before past", "v", {{"I_pt", "01"}, {"I_p", "04"}},
       {{"I_pt", "01"}, {"I_p", "04"}, {"time", "present"}, {"agent", "1PP"}}},
      {"verb gerund", "x", {{"I_g", "02"}}, {{"I_g", "02"}, {"time", "gerund"}, {"agent", "2PS"}}},
      {"verb without code", "v", {}, {{"time", "infinitive"}}},
      {"form entry with person", "v", {{"A_m", "pp"}, {"A_pe", "06"}},
       {{"A_m", "pp"}, {"A_pe", "06"}, {"time", "past_participle"}, {"agent", "3PP"}}},
      {"form entry, person from inflection", "x", {{"A_m", "p"}, {"I_p", "05"}},
       {{"A_m", "p"}, {"I_p", "05"}, {"time", "present"}, {"agent", "2PP"}}},
      {"form entry, own person wins", "x", {{"A_m", "pt"}, {"I_pt", "01"}, {"A_pe", "03"}},
       {{"A_m", "pt"}, {"I_pt", "01"}, {"A_pe", "03"}, {"time", "past_tense"}, {"agent", "3PS"}}},
      {"form entry of unknown kind", "v", {{"A_m", "zz"}, {"I_p", "01"}}, {{"A_m", "zz"}, {"I_p", "01"}}},
      {"verb with odd person code", "v", {{"I_p", "07"}}, {{"I_p", "07"}, {"time", "present"}}},
      {"possessive pronoun", "pn", {{"A_t", "ps"}, {"A_pe", "03"}, {"I_01", "02"}},
       {{"A_t", "ps"}, {"A_pe", "03"}, {"I_01", "02"}, {"type", "ps"}, {"person", "3PS"},
        {"owner_gender", "feminine"}}},
      {"negative pronoun", "pn", {{"A_t", "i"}, {"A_n", "y"}, {"I_01", "03"}},
       {{"A_t", "i"}, {"A_n", "y"}, {"I_01", "03"}, {"type", "i"}, {"negative", "yes"},
        {"owner_gender", "neutral"}}},
      {"personal pronoun", "pn", {{"A_t", "p"}, {"A_pe", "04"}, {"I_01", "01"}},
       {{"A_t", "p"}, {"A_pe", "04"}, {"I_01", "01"}, {"type", "p"}, {"person", "1PP"},
        {"owner_gender", "masculine"}}},
      {"adjective adverb form", "a", {{"I_f", ">av"}}, {{"I_f", ">av"}, {"as", "adverb"}}},
      {"plain adjective", "a", {{"A_nc", "y"}}, {{"A_nc", "y"}}},
      {"other meta frame", "av", {{"A_t", "01"}}, {{"A_t", "01"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CProperties f;
    SetAll(f, c.in);
    CStr meta(c.meta);
    enparse::WordProperties(&meta, &f);
    EXPECT_EQ(ToFeatures(f), c.out);
  }
}

// Checks which inflected form is requested for a word's features. A noun without a number asks for
// the singular, 01. A possessive pronoun asks only when its owner is "3PS", and a missing gender
// then counts as neutral, 03. The imperative is requested for "v" but not for "x".
TEST(EnglishInflectionCode, FormToFetch) {
  struct SCase {
    const char* meta;
    Features features;
    const char* key;  // "-" = left untouched
    const char* value;
  };
  const std::vector<SCase> cases = {
      {"n", {{"number", "plural"}}, "f", "02"},
      {"n", {{"number", "singular"}}, "f", "01"},
      {"n", {}, "f", "01"},
      {"v", {{"time", "imperative"}}, "i", "02"},
      {"v", {{"time", "present"}}, "-", "-"},
      {"pn", {{"A_t", "ps"}, {"owner", "3PS"}, {"owner_gender", "masculine"}}, "01", "01"},
      {"pn", {{"A_t", "ps"}, {"owner", "3PS"}, {"owner_gender", "feminine"}}, "01", "02"},
      {"pn", {{"A_t", "ps"}, {"owner", "3PS"}}, "01", "03"},
      {"pn", {{"A_t", "ps"}, {"owner", "1PS"}}, "-", "-"},
      {"pn", {{"A_t", "p"}, {"owner", "3PS"}}, "-", "-"},
      {"a", {{"as", "adverb"}}, "f", ">av"},
      {"a", {}, "-", "-"},
      {"x", {{"time", "imperative"}}, "-", "-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.meta);
    CProperties f;
    SetAll(f, c.features);
    // Both start as "-", so a row expecting "-" proves that the callback did not write to them.
    CStr meta(c.meta), key("-"), value("-");
    enparse::InflectionCode(&meta, &f, &key, &value);
    EXPECT_STREQ(key.Text(), c.key);
    EXPECT_STREQ(value.Text(), c.value);
  }
}

// The following word's first letter decides, not its sound: "hour" keeps "a" and "university"
// takes "an". Only a small vowel counts, so "Apple" changes nothing. The first text must be
// exactly "a" or "such a": "A" and "one such a" stay as they are.
TEST(EnglishJoinWords, ArticleBeforeVowel) {
  const std::vector<std::array<const char*, 3>> cases = {
      {"a", "apple", "an"},           {"a", "Apple", "a"},          {"an", "apple", "an"},
      {"a", "hour", "a"},             {"a", "university", "an"},    {"a", "", "a"},
      {"A", "apple", "A"},            {"such a", "owl", "such an"}, {"one such a", "owl", "one such a"},
      {"such a", "dog", "such a"},    {"the", "apple", "the"},      {"", "apple", ""},
  };
  for (const auto& [first, second, result] : cases) {
    SCOPED_TRACE(std::string(first) + " + " + second);
    CStr cat1("at"), cat2("n"), text1(first), text2(second);
    enparse::JoinWords(&cat1, &text1, &cat2, &text2);
    EXPECT_STREQ(text1.Text(), result);
    // Only the first text may change; the second word is read and left alone.
    EXPECT_STREQ(text2.Text(), second);
  }
}

// The new entry has one frame, "a", with empty attribute and value, and its key is still empty, so
// filling it in is left to the caller.
TEST(EnglishNewWordEntry, AdjectiveWithoutKey) {
  FakeDic dic;
  IFrameSet* entry = enparse::NewWordEntry(0x09, &dic);
  ASSERT_NE(entry, nullptr);
  auto* fake = static_cast<FakeFrameSet*>(entry);
  ASSERT_EQ(fake->frames.size(), 1u);
  EXPECT_EQ(fake->frames[0]->meta, "a");
  EXPECT_EQ(fake->frames[0]->attribute, "");
  EXPECT_EQ(fake->frames[0]->value, "");
  EXPECT_EQ(fake->key, "");
  // AddRef returns the new count, so 2 means that the caller had been given exactly one reference.
  // The two releases then bring it to 0, and the dictionary must count no live entry.
  EXPECT_EQ(entry->AddRef(), 2u);  // the caller's reference and this one
  EXPECT_EQ(entry->Release(), 1u);
  entry->Release();
  EXPECT_EQ(dic.live, 0);
}

// The predicate gets its own copy of the text and releases it once: the
// caller's text is intact afterwards, and sanitizer builds see no double free.
TEST(EnglishWordPredicate, ReleasesItsTextOnce) {
  CStr text("word");
  // Repeated on the same text, so a release too many in an early call has later calls in which to
  // show.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(enparse::WordPredicate(text), 0);
  EXPECT_STREQ(text.Text(), "word");
  // A temporary has no other owner in the test, so this covers the case where the argument is the
  // text's only holder.
  EXPECT_EQ(enparse::WordPredicate(CStr("temporary")), 0);
}

// The callback gets pointers to the form and the features and could change both in place; the text
// and the number of features must come back the same.
TEST(EnglishFinishWordForm, ChangesNothing) {
  CStr form("walked"), meta("v");
  CProperties f;
  f.Set("time", "past_tense", 1);
  enparse::FinishWordForm(&form, &meta, &f);
  EXPECT_STREQ(form.Text(), "walked");
  EXPECT_EQ(f.Count(), 1);
}

}  // namespace

/*
 * Exercises the inflection paradigms of a dictionary: word frames with attributes, inflections and
 * rewrite rules, held in a collection that reads and writes them as bracketed text or as a
 * scrambled file. The first tests feed text to ReadText, find a frame by name, inflect a base
 * word, and un-inflect the form to see that the base comes back. The middle ones cover rule
 * conditions, editing by name or index, and refusal of bad lines. The fixture tests work on real
 * files in a temporary folder, following Open, Save and Close through their modes, failures,
 * shared read-only contents and a save killed halfway. Object counts and references are checked
 * along the way, since frames can outlive their collection.
 */
#include "dictionary/MetaFrame.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dictionary/DicConstants.h"
#include "dictionary/DicModule.h"
#include "platform/testhooks.h"
#include "tests/support/TestEnv.h"

namespace {

namespace fs = std::filesystem;
using nvtest::ReadFile;
using nvtest::TempDir;
using nvtest::WriteFile;

// Passed where an index is expected, it makes the call look the item up by the text in the
// accompanying CStr, which is then input rather than output. As a short it is -32768, so it cannot
// be mistaken for a real index.
constexpr short kByName = static_cast<short>(0x8000);

// One line holds one frame: name, description, attributes, inflections. A rule is name,
// description, conditions and rewrites, the rewrites being pairs of old ending and new ending.
// Order matters, because the first matching old ending wins: 'ay' must precede 'y', or 'day' would
// become 'daies', and the empty ending, which fits any word, must come last. A leading star marks
// a default.
const char kEnglish[] =
    "(n,noun,(*num,number,(*sg,singular,pl,plural)),(pl,plural,(s,regular,,(ay,ays,y,ies,s,ses,,s))))\n"
    "(v,verb,(*form,form,),(past,past tense,(ed,regular,,(e,ed,y,ied,,ed)),ing,gerund,(ing,regular,,(e,ing,,ing))))\n";

// Accents in Windows-1252: \xEA e-circumflex, \xFA u-acute, \xE3 a-tilde, \xF5 o-tilde,
// \xF3 o-acute, \xE9 e-acute, \xE1 a-acute, \xE7 c-cedilla.
const char kPortuguese[] =
    "(n,substantivo,(*g,g\xEAnero,(*m,masculino,f,feminino),*n,n\xFAmero,(*s,singular,p,plural)),"
    "(pl,plural,(p,regular,,(\xE3o,\xF5" "es,l,is,,s))))\n"
    "(v,verbo,,(pres,presente,(1s,eu,,(ar,o),2s,tu,,(ar,as),3s,ele,,(ar,a),1p,n\xF3s,,(ar,amos),3p,eles,,(ar,am)),"
    "pret,pret\xE9rito perfeito,(1s,eu,,(car,quei,ar,ei),2s,tu,,(ar,aste),3s,ele,,(ar,ou),1p,n\xF3s,,(ar,amos),"
    "3p,eles,,(ar,aram)),fut,futuro,(1s,eu,,(ar,arei),3s,ele,,(ar,ar\xE1),1p,n\xF3s,,(ar,aremos))))\n";

std::string S(const CStr& s) { return s.Text(); }

// One reading of an inflected form, with the names of its inflection and rule instead of their
// indices. The ordering lets readings sit in a set, so tests built on it see neither the order of
// the candidates nor duplicates.
struct Candidate {
  std::string text;
  std::string inflection;
  std::string rule;
  bool operator<(const Candidate& o) const {
    return std::tie(text, inflection, rule) < std::tie(o.text, o.inflection, o.rule);
  }
};

// Each candidate string carries two numbers: the high one is the inflection index, the low one the
// rule index. A rule index counts within its inflection, so FindRule needs both to give the name.
std::set<Candidate> Uninflect(IMetaFrame* frame, const char* word) {
  CStrs candidates;
  frame->Uninflect(word, &candidates);
  std::set<Candidate> out;
  for (int i = 0; i < candidates.Count(); ++i) {
    CStr inflection, rule;
    frame->GetInflection(candidates.GetHigh(i), &inflection, nullptr);
    frame->FindRule(candidates.GetHigh(i), candidates.GetLow(i), &rule, nullptr);
    out.insert({S(candidates[i]), S(inflection), S(rule)});
  }
  return out;
}

// Inflects `base` with the named inflection and rule, checks the form, and checks
// that un-inflecting the form gives the base back under that inflection and rule.
void ExpectForm(IMetaFrame* frame, const char* base, const char* inflection, const char* rule, const char* form) {
  CStr inflName(inflection), ruleName(rule);
  short i = frame->GetInflection(kByName, &inflName, nullptr);
  // A failed ASSERT returns from this helper alone; the calling test runs on with its next form.
  // The check is needed because a name that is not found gives a negative index, which must not
  // reach Inflect.
  ASSERT_GE(i, 0) << inflection;
  short r = frame->FindRule(i, kByName, &ruleName, nullptr);
  ASSERT_GE(r, 0) << rule;
  EXPECT_EQ(S(frame->Inflect(base, i, r)), form) << base << " " << inflection << "/" << rule;
  std::set<Candidate> back = Uninflect(frame, form);
  // Looks for the expected reading among the results instead of comparing the whole set, because
  // un-inflection may also propose bases that are not words.
  EXPECT_TRUE(back.count({base, inflection, rule})) << form << " does not give " << base;
}

TEST(MetaFrame, EnglishPluralAndPastInflectAndUninflect) {
  CMetaFrames frames;
  frames.ReadText(kEnglish);
  ASSERT_EQ(frames.GetCount(), 2);
  IMetaFrame* noun = frames.FindByName("n");
  IMetaFrame* verb = frames.FindByName("v");
  ASSERT_NE(noun, nullptr);
  ASSERT_NE(verb, nullptr);
  EXPECT_EQ(verb->GetIndex(), 1);
  EXPECT_EQ(verb->GetOwner(), &frames);

  // The four words reach the four rewrite pairs in turn: 'city' takes y to ies, 'cat' falls
  // through to the empty ending and gains s, 'bus' takes s to ses, and 'day' stops at ay to ays
  // before y is tried.
  for (auto [base, form] : {std::pair{"city", "cities"}, {"cat", "cats"}, {"bus", "buses"}, {"day", "days"}})
    ExpectForm(noun, base, "pl", "s", form);
  for (auto [base, form] : {std::pair{"walk", "walked"}, {"like", "liked"}, {"carry", "carried"}})
    ExpectForm(verb, base, "past", "ed", form);
  for (auto [base, form] : {std::pair{"walk", "walking"}, {"make", "making"}})
    ExpectForm(verb, base, "ing", "ing", form);

  // Every ending is tried: 'liked' also gives 'lik'; capitals carry over.
  std::set<Candidate> liked = Uninflect(verb, "liked");
  EXPECT_TRUE(liked.count({"lik", "past", "ed"}));
  EXPECT_TRUE(Uninflect(verb, "WALKED").count({"WALK", "past", "ed"}));
}

TEST(MetaFrame, PortugueseArVerbOverTensesAndPersons) {
  CMetaFrames frames;
  frames.ReadText(kPortuguese);
  IMetaFrame* verb = frames.FindByName("v");
  IMetaFrame* noun = frames.FindByName("n");
  ASSERT_NE(verb, nullptr);
  ASSERT_NE(noun, nullptr);
  struct Case {
    const char* inflection;
    const char* rule;
    const char* form;
  } cases[] = {
      {"pres", "1s", "falo"},  {"pres", "2s", "falas"},  {"pres", "3s", "fala"},        {"pres", "1p", "falamos"},
      {"pres", "3p", "falam"}, {"pret", "1s", "falei"},  {"pret", "2s", "falaste"},     {"pret", "3s", "falou"},
      {"pret", "1p", "falamos"}, {"pret", "3p", "falaram"}, {"fut", "1s", "falarei"}, {"fut", "3s", "falar\xE1"},
      {"fut", "1p", "falaremos"},
  };
  for (const Case& c : cases) ExpectForm(verb, "falar", c.inflection, c.rule, c.form);
  // This rule lists 'car' before 'ar', so 'ficar' loses 'car' and gains 'quei', giving 'fiquei'.
  // The third person has the single pair ar to ou, which gives 'ficou'.
  ExpectForm(verb, "ficar", "pret", "1s", "fiquei");
  ExpectForm(verb, "ficar", "pret", "3s", "ficou");
  // One form, two readings.
  std::set<Candidate> falamos = Uninflect(verb, "falamos");
  // Both tenses rewrite 'ar' to 'amos' in the first person plural, so the form alone cannot decide
  // between them and both readings must be returned.
  EXPECT_TRUE(falamos.count({"falar", "pres", "1p"}));
  EXPECT_TRUE(falamos.count({"falar", "pret", "1p"}));
  EXPECT_TRUE(Uninflect(verb, "FALOU").count({"FALAR", "pret", "3s"}));

  // The literal is split after \xF5 because a hex escape takes in as many hex digits as follow it;
  // unsplit, the 'e' of 'es' would become part of the character code.
  ExpectForm(noun, "cora\xE7\xE3o", "pl", "p", "cora\xE7\xF5" "es");
  ExpectForm(noun, "animal", "pl", "p", "animais");
  ExpectForm(noun, "casa", "pl", "p", "casas");
  CStr g("g"), name, description;
  LONG isDefault = 0;
  // Looked up by name, so g is the key and the description and default flag are the results. In
  // the GetValue calls below the value is given by index, and there name is filled in instead.
  short a = noun->GetAttribute(kByName, &g, &description, &isDefault);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(S(description), "g\xEAnero");
  EXPECT_EQ(isDefault, 1);
  EXPECT_EQ(noun->GetValue(a, 0, &name, &description, &isDefault), 0);
  EXPECT_EQ(S(name), "m");
  EXPECT_EQ(isDefault, 1);
  EXPECT_EQ(noun->GetValue(a, 1, &name, &description, &isDefault), 1);
  EXPECT_EQ(S(name), "f");
  EXPECT_EQ(isDefault, 0);
}

TEST(MetaFrame, RewritesAndUninflectionTableFollowTheirOrder) {
  // A frame made on its own, outside a collection. The test owns the reference and must release
  // it, as it does with this frame and with the one that replaces it.
  CMetaFrame* frame = ComObject<CMetaFrame>::Create();
  short i = frame->AddInflection("pl", "plural");
  // Rewrites form a flat list: even positions hold the ending to match, odd positions its
  // replacement. Here y becomes ies, and the empty ending adds s to whatever is left.
  CStrs none, rewrites;
  rewrites.Add("y");
  rewrites.Add("ies");
  rewrites.Add("");
  rewrites.Add("s");
  ASSERT_EQ(frame->AddRule(i, "s", "regular", none, rewrites), 0);
  EXPECT_EQ(S(frame->ApplyRewrites("city", rewrites)), "cities");
  EXPECT_EQ(S(frame->ApplyRewrites("cat", rewrites)), "cats");
  // The empty word stays empty although the empty ending would fit it; no bare 's' is produced.
  EXPECT_EQ(S(frame->ApplyRewrites("", rewrites)), "");
  EXPECT_EQ(S(frame->ApplyRewrites("CITY", rewrites)), "CITYs");  // patterns are case-sensitive
  EXPECT_EQ(S(frame->Inflect("city", i, 0)), "cities");

  // The table is built when a line is read.
  EXPECT_TRUE(frame->UninflectionTable().empty());
  CMetaFrame* read = ComObject<CMetaFrame>::Create();
  // Sends the hand-built frame through its text form to get a frame with a filled table. The
  // source must stay alive until its line has been written, so it is released afterwards.
  read->ReadLine(frame->WriteLine());
  frame->Release();
  frame = read;
  // The table has one entry for each rewrite pair, in the order of the rule, turned round so that
  // the inflected ending is what gets matched.
  ASSERT_EQ(frame->UninflectionTable().size(), 2u);
  EXPECT_EQ(S(frame->UninflectionTable()[0].inflectedEnding), "ies");
  EXPECT_EQ(S(frame->UninflectionTable()[0].baseEnding), "y");
  EXPECT_EQ(S(frame->UninflectionTable()[1].inflectedEnding), "s");

  auto texts = [&](const char* word) {
    CStrs c;
    LONG found = frame->Uninflect(word, &c);
    std::vector<std::string> out;
    for (int k = 0; k < c.Count(); ++k) out.push_back(S(c[k]));
    EXPECT_EQ(found, c.Count() > 0 ? 1 : 0);
    return out;
  };
  // 'CITIES' ends in 'ies', giving CIT plus y, and also in 's', giving CITIE. The added ending is
  // put in capitals because the word is all capitals.
  EXPECT_EQ(texts("CITIES"), (std::vector<std::string>{"CITY", "CITIE"}));
  // With just a first capital, the stem keeps its letters as they stand and the added 'y' stays
  // small.
  EXPECT_EQ(texts("Cities"), (std::vector<std::string>{"City", "Citie"}));
  EXPECT_TRUE(texts("cat").empty());
  EXPECT_TRUE(texts("").empty());
  frame->Release();
}

// Un-inflection compares a word only with the endings it can have: what it
// gives, and in which order, is what a walk over the whole table gives, also
// where the table holds an empty ending (every word has it).
TEST(MetaFrame, UninflectionGivesWhatTheWholeTableGivesInItsOrder) {
  CMetaFrames frames;
  frames.ReadText(
      "(n,noun,,(pl,plural,(s,regular,,(y,ies,,s,x,xes),z,zero,,(us,,um,a),e,e,,(\xE3o,\xF5" "es,,\xC3"
      "O))))\n"
      "(v,verb,,(past,past,(ed,regular,,(e,ed,y,ied,,ed))))\n");
  // The words are picked for the edges of the matching: 'a' and 's' are whole endings with no stem
  // before them, 'x' has just the empty ending, and the accented words come in small letters and
  // in capitals. The pair 'us' to nothing puts an empty inflected ending in the noun table, so
  // there even 'x' has a candidate, 'xus'.
  const char* const words[] = {"cities", "CITIES", "boxes", "cats", "data", "radius", "LIMA\xC3O",
                               "le\xF5" "es", "LE\xD5" "ES", "walked", "a", "s", "x"};
  for (LONG f = 0; f < frames.GetCount(); ++f) {
    auto* frame = static_cast<CMetaFrame*>(frames.GetItem(f));
    ASSERT_NE(frame, nullptr);
    for (const char* text : words) {
      const CStr word(text);
      std::vector<std::string> whole;
      for (const auto& entry : frame->UninflectionTable()) {
        // EndsWith gives the position where the ending starts, or a negative number. For 'cities'
        // and 'ies' that is 3, and UpTo takes an inclusive last position, so UpTo(2) is 'cit'. At
        // position 0 there is no stem, and the base ending is the entire candidate.
        int at = word.EndsWith(entry.inflectedEnding, 0);
        if (at < 0) continue;
        CStr candidate = at == 0 ? entry.baseEnding : word.UpTo(at - 1) + entry.baseEnding;
        if (word.CapitalStyle() > 0) candidate.MakeUpper();
        // The indices are joined to the text so that the comparison also covers which rule gave a
        // candidate. Lists are compared, not sets, so a changed order or a lost duplicate fails.
        whole.push_back(S(candidate) + "/" + std::to_string(entry.inflection) + "." + std::to_string(entry.rule));
      }
      CStrs candidates;
      frame->Uninflect(word, &candidates);
      std::vector<std::string> got;
      for (int k = 0; k < candidates.Count(); ++k)
        got.push_back(S(candidates[k]) + "/" + std::to_string(candidates.GetHigh(k)) + "." +
                      std::to_string(candidates.GetLow(k)));
      EXPECT_EQ(got, whole) << text;
    }
  }
}

TEST(MetaFrame, MatchConditionsTable) {
  CMetaFrames frames;
  frames.ReadText(
      "(c,cond,(num,number,(sg,singular,pl,plural),gen,gender,(m,m,f,f)),"
      "(i,infl,(plain,,(num,pl),,anyv,,(num,),,neg,,(~num,),,negv,,(~num,pl),,two,,(num,pl,gen,f),,"
      "ghost,,(mood,x),,free,,,)))\n");
  IMetaFrame* c = frames.GetItem(0);
  ASSERT_NE(c, nullptr);
  // A word's properties are a flat list of attribute index and value index: {0, 1} is num=pl and
  // {1, 1} is gen=f. The list 'twice' names num as sg and then as pl, and a rule asking for pl
  // must still refuse it. In freeText, -1 is a value outside the attribute's list: it satisfies a
  // condition that accepts any value but not one that names a value.
  const std::vector<short> sg{0, 0}, pl{0, 1}, none{}, genF{1, 1}, plF{0, 1, 1, 1}, twice{0, 0, 0, 1}, freeText{0, -1};
  struct Row {
    const char* rule;
    const std::vector<short>* pairs;
    LONG expected;
  } rows[] = {
      {"plain", &sg, 0},    {"plain", &pl, 1},    {"plain", &none, 0},  {"plain", &genF, 0}, {"plain", &twice, 0},
      {"plain", &freeText, 0}, {"anyv", &sg, 1},  {"anyv", &freeText, 1}, {"anyv", &none, 0}, {"neg", &sg, 0},
      {"neg", &none, 1},    {"neg", &genF, 1},    {"negv", &sg, 1},     {"negv", &pl, 0},    {"negv", &none, 1},
      {"two", &plF, 1},     {"two", &pl, 0},      {"ghost", &pl, 0},    {"free", &none, 1},
  };
  // Conditions are joined by 'and', so 'two' fails on pl alone. A negated one also holds when the
  // attribute is absent: ~num with pl accepts sg and an empty list, and refuses pl. 'ghost' names
  // an attribute the frame lacks and does not match, while 'free' has no conditions and accepts a
  // word without properties.
  for (const Row& row : rows) {
    CStr name(row.rule);
    short r = c->FindRule(0, kByName, &name, nullptr);
    ASSERT_GE(r, 0) << row.rule;
    // The length passed is the number of shorts, twice the number of pairs.
    EXPECT_EQ(c->MatchConditions(0, r, row.pairs->data(), static_cast<short>(row.pairs->size())), row.expected)
        << row.rule << " with " << row.pairs->size() / 2 << " pairs";
  }
  CStrs conditions, rewrites;
  CStr name("negv");
  c->GetRule(0, kByName, &name, nullptr, &conditions, &rewrites);
  ASSERT_EQ(conditions.Count(), 2);
  EXPECT_EQ(S(conditions[0]), "~num");  // the mark stays in the text
  // Besides its text, each condition string carries the index it was resolved to: the attribute at
  // even positions, the value at odd ones. The mark is ignored in the lookup, so '~num' resolves
  // to 0 and 'pl' to 1.
  EXPECT_EQ(conditions.GetValue(0), 0);
  EXPECT_EQ(conditions.GetValue(1), 1);
  name = "ghost";
  c->GetRule(0, kByName, &name, nullptr, &conditions, &rewrites);
  // Neither 'mood' nor 'x' exists in this frame, so both stay unresolved at -1.
  EXPECT_EQ(conditions.GetValue(0), -1);
  EXPECT_EQ(conditions.GetValue(1), -1);
}

TEST(MetaFrame, NameOrIndexAndEditing) {
  CMetaFrames frames;
  IMetaFrame* f = frames.Add("n", "noun");
  EXPECT_EQ(f->AddAttribute("num", "number", 1), 0);
  EXPECT_EQ(f->AddAttribute("num", "again", 0), -1);
  EXPECT_EQ(f->AddAttribute("gen", "gender", 0), 1);
  EXPECT_EQ(f->AddValue(0, "sg", "singular", 1), 0);
  EXPECT_EQ(f->AddValue(0, "pl", "plural", 0), 1);
  // A repeated value name is answered with 513, where attributes, inflections and rules answer -1.
  // The value count checked below is still 2, so nothing was added.
  EXPECT_EQ(f->AddValue(0, "pl", "again", 0), 513);
  EXPECT_EQ(f->AddInflection("pl", "plural"), 0);
  EXPECT_EQ(f->AddInflection("pl", "again"), -1);
  CStrs conditions, rewrites;
  conditions.Add("num");
  conditions.Add("pl");
  rewrites.Add("");
  rewrites.Add("s");
  EXPECT_EQ(f->AddRule(0, "s", "regular", conditions, rewrites), 0);
  EXPECT_EQ(f->AddRule(0, "s", "again", conditions, rewrites), -1);

  CStr name, description;
  LONG isDefault = 0;
  EXPECT_EQ(f->GetAttribute(1, &name, &description, &isDefault), 1);
  EXPECT_EQ(S(name), "gen");
  EXPECT_EQ(isDefault, 0);
  name = "num";
  EXPECT_EQ(f->FindAttribute(kByName, &name), 0);
  name = "none";
  isDefault = 5;
  EXPECT_EQ(f->GetAttribute(kByName, &name, &description, &isDefault), -1);
  EXPECT_EQ(isDefault, 5);  // nothing more written when not found
  name = "pl";
  EXPECT_EQ(f->FindValue(0, kByName, &name), 1);
  EXPECT_EQ(f->GetValueCount(0), 2);
  EXPECT_EQ(f->GetRuleCount(0), 1);
  EXPECT_EQ(f->GetRuleCount(1), 0);
  description = "x";
  name = "zz";
  // A failed lookup here empties the description, whereas the failed GetAttribute above left
  // isDefault as it was.
  EXPECT_EQ(f->GetInflection(kByName, &name, &description), -1);
  EXPECT_TRUE(description.IsEmpty());
  name = "left";
  description = "alone";
  // With a negative inflection the rule index comes back unchanged and both texts are emptied, so
  // a result of 0 or more does not by itself prove that the rule exists.
  EXPECT_EQ(f->FindRule(-1, 7, &name, &description), 7);
  EXPECT_TRUE(name.IsEmpty());
  EXPECT_TRUE(description.IsEmpty());
  EXPECT_EQ(f->FindRule(0, 0, &name, &description), 0);
  EXPECT_EQ(S(name), "s");
  EXPECT_EQ(S(description), "regular");
  // Out-of-range indices give nothing instead of reading past the lists.
  EXPECT_EQ(f->GetAttribute(9, &name, nullptr, nullptr), -1);
  EXPECT_EQ(f->GetValue(9, 0, &name, nullptr, nullptr), -1);
  // A rule that does not exist has no conditions to fail, so the answer is 1, and Inflect likewise
  // returns the word unchanged for an unknown inflection.
  EXPECT_EQ(f->MatchConditions(9, 9, nullptr, 0), 1);
  EXPECT_EQ(S(f->Inflect("cat", 3, 0)), "cat");

  // Removing moves later items down; resolved indices in rules keep their numbers.
  f->RemoveAttribute(0);
  EXPECT_EQ(f->GetAttributeCount(), 1);
  EXPECT_EQ(f->GetAttribute(0, &name, nullptr, nullptr), 0);
  EXPECT_EQ(S(name), "gen");
  CStrs got;
  f->GetRule(0, 0, nullptr, nullptr, &got, nullptr);
  // The condition was resolved when 'num' was attribute 0. It still says 0, although attribute 0
  // is now 'gen'.
  EXPECT_EQ(got.GetValue(0), 0);
  f->RemoveRule(0, 0);
  EXPECT_EQ(f->GetRuleCount(0), 0);
  f->RemoveInflection(0);
  EXPECT_EQ(f->GetInflectionCount(), 0);

  IMetaFrame* g = frames.Add("v", "verb");
  IMetaFrame* h = frames.Add("a", "adjective");
  EXPECT_EQ(h->GetIndex(), 2);
  // An extra reference taken before Remove, which drops the collection's own; without it g could
  // not be used in the checks that follow.
  g->AddRef();
  frames.Remove(1);
  EXPECT_EQ(frames.GetCount(), 2);
  EXPECT_EQ(h->GetIndex(), 1);
  EXPECT_EQ(frames.FindByName("v"), nullptr);
  EXPECT_EQ(S(g->GetName()), "v");  // still alive for its other holder
  g->Release();
  EXPECT_EQ(frames.GetItem(5), nullptr);

  void* p = nullptr;
  EXPECT_EQ(h->QueryInterface(IID_IMetaFrame, &p), S_OK);
  EXPECT_EQ(p, static_cast<void*>(h));
  // Gives back the reference that the successful QueryInterface took. The failed one below takes
  // none and sets the pointer to null.
  h->Release();
  EXPECT_EQ(h->QueryInterface(IID_IMetaFrames, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(frames.QueryInterface(IID_IMetaFrames, &p), S_OK);
  frames.Release();
}

TEST(MetaFrame, TextFormRoundTripsAndRefusesBadLines) {
  const char* example =
      "(n,noun,(*gen,gender,(*m,masculine,f,feminine),num,number,(*sg,singular,pl,plural)),"
      "(pl,plural,(s,regular,(num,pl),(,s))))\n";
  // Besides the full examples, this covers the smallest valid frame, four fields with two of them
  // empty, and a text with no frames at all.
  for (const char* text : {example, kEnglish, kPortuguese, "(x,d,,)\n", ""}) {
    CMetaFrames frames;
    frames.ReadText(text);
    EXPECT_EQ(S(frames.WriteText()), text);
  }
  CMetaFrames frames;
  frames.ReadText(example);
  IMetaFrame* n = frames.GetItem(0);
  CStr name;
  LONG isDefault = 0;
  EXPECT_EQ(n->GetAttribute(0, &name, nullptr, &isDefault), 0);
  EXPECT_EQ(S(name), "gen");  // the default mark is not part of the name
  EXPECT_EQ(isDefault, 1);

  // Two kinds of damage are told apart. A list with the wrong number of items, such as an
  // attribute without its value list or a blank line, is an invalid frame. Plain text where a
  // bracketed list must stand, such as 'a' for the attributes or a line without outer brackets, is
  // an invalid key string.
  struct Bad {
    const char* text;
    bool keyString;  // CStrs::eInvalidKeyString rather than eInvalidMetaFrame
  } bad[] = {
      {"(x,d,)\n", false},
      {"(x,d,(a,b),)\n", false},
      {"(x,d,(a,b,(v)),)\n", false},
      {"(x,d,,(i,d))\n", false},
      {"(x,d,,(i,d,(r,d,)))\n", false},
      {"(x,d,,)\n\n(y,d,,)\n", false},
      {"x,d,,\n", true},
      {"(x,d,a,)\n", true},
      {"(x,d,,(i,d,r))\n", true},
  };
  for (const Bad& b : bad) {
    CMetaFrames f;
    if (b.keyString)
      EXPECT_THROW(f.ReadText(b.text), CStrs::eInvalidKeyString) << b.text;
    else
      EXPECT_THROW(f.ReadText(b.text), CMetaFrame::eInvalidMetaFrame) << b.text;
  }
}

TEST(MetaFrame, EditedTextsCannotBreakTheFile) {
  CMetaFrames frames;
  // Brackets, commas and line breaks give the text form its structure, so names and endings
  // containing them must not reach the file as they are. The checks below show 'n(oun)' read back
  // as 'noun', and 'y,' and '(ies)' still working as y to ies.
  IMetaFrame* f = frames.Add("n(oun)", "a, b\nc");
  f->AddAttribute("nu,m", "(number)", 0);
  CStrs none, rewrites;
  rewrites.Add("y,");
  rewrites.Add("(ies)");
  f->AddInflection("p)l", "plural");
  f->AddRule(0, "s", "regular", none, rewrites);
  CStr text = frames.WriteText();
  CMetaFrames again;
  again.ReadText(text.Text());
  EXPECT_EQ(S(again.WriteText()), S(text));
  EXPECT_EQ(S(again.GetItem(0)->GetName()), "noun");
  EXPECT_EQ(S(again.GetItem(0)->Inflect("city", 0, 0)), "cities");
}

// Gives each test an empty folder of its own and points both dictionary folders at it. File names
// come from the language number in hex, so 0x16 is kept in 16.frm and 0x09 in 09.frm.
class MetaFrameFileTest : public ::testing::Test {
 protected:
  void SetUp() override { nvdic::SetDicFolders(dir.str().c_str(), dir.str().c_str()); }
  fs::path File(const char* name) const { return dir.path() / name; }
  // The language 09's paradigm file, holding `text`.
  void WriteParadigm(std::string text) {
    // The terminating zero belongs to the file contents and must be added before scrambling, which
    // works in place on the whole buffer.
    text.push_back('\0');
    CMetaFrames::ScrambleText(reinterpret_cast<BYTE*>(text.data()), text.size());
    fs::remove(File("09.frm"));
    WriteFile(File("09.frm"), text);
  }
  TempDir dir;
};

TEST_F(MetaFrameFileTest, SaveAndReopenGiveTheSameParadigms) {
  {
    CMetaFrames frames;
    // Mode 1 creates the file, 2 opens it for reading and 3 for editing; these tests show Save
    // refused in mode 2 and other modes, such as 4, rejected.
    ASSERT_EQ(frames.Open(0x16, 1), S_OK);
    EXPECT_EQ(frames.GetLanguage(), 0x16);
    frames.ReadText(kPortuguese);
    ASSERT_EQ(frames.Save(), S_OK);
    ASSERT_EQ(frames.Close(), S_OK);
  }
  std::string bytes = ReadFile(File("16.frm"));
  // sizeof counts the literal's own terminating zero, so it equals the text length plus the one
  // terminator written to the file.
  ASSERT_EQ(bytes.size(), sizeof(kPortuguese));  // the text and its scrambled terminator
  EXPECT_EQ(static_cast<unsigned char>(bytes.back()), nvdic::kFrmStepByte);
  EXPECT_EQ(bytes.find("falar"), std::string::npos);
  EXPECT_EQ(bytes.find("verbo"), std::string::npos);
  for (BYTE mode : {2, 3}) {
    CMetaFrames frames;
    ASSERT_EQ(frames.Open(0x16, mode), S_OK);
    EXPECT_EQ(S(frames.WriteText()), kPortuguese);
    IMetaFrame* verb = frames.FindByName("v");
    ASSERT_NE(verb, nullptr);
    ExpectForm(verb, "falar", "pret", "3s", "falou");
    EXPECT_EQ(frames.Save(), mode == 2 ? static_cast<HRESULT>(0x80040207) : S_OK);
    // A collection holds one open file at a time; a second Open before Close is refused, even for
    // the same language.
    EXPECT_EQ(frames.Open(0x16, 2), static_cast<HRESULT>(0x80040205));
    EXPECT_EQ(frames.Close(), S_OK);
  }
  EXPECT_TRUE(fs::exists(File("16.frm")));
}

TEST_F(MetaFrameFileTest, OpenModesAndTheirFailures) {
  CMetaFrames frames;
  EXPECT_EQ(frames.Save(), static_cast<HRESULT>(0x80040206));
  EXPECT_EQ(frames.Close(), static_cast<HRESULT>(0x80040206));
  EXPECT_EQ(frames.Open(0x09, 4), E_INVALIDARG);
  EXPECT_EQ(frames.Open(0x09, 2), static_cast<HRESULT>(0x80070002));

  // Created and never saved: no file is left.
  ASSERT_EQ(frames.Open(0x09, 1), S_OK);
  EXPECT_TRUE(fs::exists(File("09.frm")));
  {
    CMetaFrames other;
    // Creating puts the file on disk at once, so a second collection cannot create the same
    // language while the first is still open.
    EXPECT_EQ(other.Open(0x09, 1), static_cast<HRESULT>(0x80070050));
  }
  ASSERT_EQ(frames.Close(), S_OK);
  EXPECT_FALSE(fs::exists(File("09.frm")));

  // An empty collection saves as one scrambled zero byte and reads back empty.
  ASSERT_EQ(frames.Open(0x09, 1), S_OK);
  ASSERT_EQ(frames.Save(), S_OK);
  ASSERT_EQ(frames.Close(), S_OK);
  EXPECT_EQ(ReadFile(File("09.frm")), std::string(1, static_cast<char>(nvdic::kFrmStepByte)));
  ASSERT_EQ(frames.Open(0x09, 2), S_OK);
  EXPECT_EQ(frames.GetCount(), 0);
  ASSERT_EQ(frames.Close(), S_OK);

  // A file of size 0 is never saved (an empty collection is one byte): read
  // for use it is damaged and refused, naming the file; opened for editing it
  // opens empty and is removed at Close.
  fs::remove(File("09.frm"));
  WriteFile(File("09.frm"), "");
  // Reset before the call, so that the name read afterwards is the one this Open recorded.
  SetLastErrorFile(nullptr);
  EXPECT_EQ(frames.Open(0x09, 2), static_cast<HRESULT>(0x80070570));
  EXPECT_EQ(std::string(GetLastErrorFile()), File("09.frm").string());
  EXPECT_TRUE(fs::exists(File("09.frm")));
  ASSERT_EQ(frames.Open(0x09, 3), S_OK);
  EXPECT_EQ(frames.GetCount(), 0);
  ASSERT_EQ(frames.Close(), S_OK);
  EXPECT_FALSE(fs::exists(File("09.frm")));
}

TEST_F(MetaFrameFileTest, MalformedFileFailsCleanly) {
  auto scrambled = [](std::string text) {
    text.push_back('\0');
    CMetaFrames::ScrambleText(reinterpret_cast<BYTE*>(text.data()), text.size());
    return text;
  };
  for (const char* text : {"(x,d,)\n", "not a list\n", "(x,d,,)\n\n(y,d,,)\n", "(v,d,,(i,d,(r,d,)))\n"}) {
    fs::remove(File("09.frm"));
    WriteFile(File("09.frm"), scrambled(text));
    CMetaFrames frames;
    // A frame present before Open must not survive a failed one: the collection ends up empty,
    // holding neither the old contents nor part of the damaged file.
    frames.Add("kept", "before");
    SetLastErrorFile(nullptr);
    EXPECT_EQ(frames.Open(0x09, 2), static_cast<HRESULT>(0x80070570)) << text;
    EXPECT_EQ(std::string(GetLastErrorFile()), File("09.frm").string()) << "the refusal names the file";
    EXPECT_EQ(frames.GetCount(), 0);
    // Nothing stays open: the file can be opened again (and fails the same way).
    EXPECT_EQ(frames.Open(0x09, 3), static_cast<HRESULT>(0x80070570));
  }
  // A file cut inside a line is malformed too.
  std::string good = scrambled(kEnglish);
  // The scrambled text ends in four closing brackets, a line break and the terminator. Dropping 4
  // bytes leaves two brackets, dropping 6 leaves none. The cut is made after scrambling, so the
  // remaining bytes are those of the intact file.
  for (std::size_t n : {good.size() - 4, good.size() - 6}) {
    fs::remove(File("09.frm"));
    WriteFile(File("09.frm"), good.substr(0, n));
    CMetaFrames frames;
    EXPECT_EQ(frames.Open(0x09, 2), static_cast<HRESULT>(0x80070570)) << n;
  }
}

// Read-only opens share what was parsed from one version of the file: each
// open gets a copy of its own, a changed file is read anew, and the kept
// paradigm is not among the live objects.
TEST_F(MetaFrameFileTest, ReadOnlyOpensFollowTheFileAndStayApart) {
  auto write = [&](const char* text) { WriteParadigm(text); };
  const long live = nvdic::Module().ObjectCount();
  write(kEnglish);
  {
    CMetaFrames first;
    ASSERT_EQ(first.Open(0x09, 2), S_OK);
    EXPECT_EQ(S(first.WriteText()), kEnglish);
    first.GetItem(0)->SetName("changed");
    first.Remove(1);
    // Opened while the first collection is still open and already changed, so an edit that leaked
    // into the shared contents would show here.
    CMetaFrames second;
    ASSERT_EQ(second.Open(0x09, 2), S_OK);
    EXPECT_EQ(S(second.WriteText()), kEnglish);
    std::set<Candidate> cities = Uninflect(second.FindByName("n"), "cities");
    EXPECT_EQ(cities.count(Candidate{"city", "pl", "s"}), 1u);
  }
  EXPECT_EQ(nvdic::Module().ObjectCount(), live);

  write(kPortuguese);
  std::vector<std::string> texts(4);
  std::vector<std::thread> threads;
  // Four threads open the rewritten file at once, each storing into its own string. A failed Open
  // leaves that string empty, which the comparison after the joins reports.
  for (std::string& text : texts)
    threads.emplace_back([&text] {
      CMetaFrames frames;
      if (frames.Open(0x09, 2) == S_OK) text = S(frames.WriteText());
    });
  for (auto& t : threads) t.join();
  for (const std::string& text : texts) EXPECT_EQ(text, kPortuguese);
  EXPECT_EQ(nvdic::Module().ObjectCount(), live);
}

// Later read-only opens read the kept paradigm in place: whatever changes one of
// their frames copies that frame first, so the change stays in that open.
TEST_F(MetaFrameFileTest, ChangesToASharedParadigmStayInTheirOpen) {
  WriteParadigm(kEnglish);
  // Opened first and kept open through all the edits, so that the last check of each round can
  // show that it was not affected either.
  CMetaFrames parsed;
  ASSERT_EQ(parsed.Open(0x09, 2), S_OK);
  CStrs rewrites;
  rewrites.Add("x");
  rewrites.Add("xen");
  struct Edit {
    const char* what;
    std::function<void(IMetaFrame*)> edit;
  };
  const Edit edits[] = {
      {"name", [](IMetaFrame* f) { f->SetName("changed"); }},
      {"description", [](IMetaFrame* f) { f->SetDescription("changed"); }},
      {"new attribute", [](IMetaFrame* f) { f->AddAttribute("case", "case", 0); }},
      {"new value", [](IMetaFrame* f) { f->AddValue(0, "du", "dual", 0); }},
      {"new inflection", [](IMetaFrame* f) { f->AddInflection("gen", "genitive"); }},
      {"new rule", [&](IMetaFrame* f) { f->AddRule(0, "x", "ox", CStrs(), rewrites); }},
      {"removed attribute", [](IMetaFrame* f) { f->RemoveAttribute(0); }},
      {"removed value", [](IMetaFrame* f) { f->RemoveValue(0, 1); }},
      {"removed inflection", [](IMetaFrame* f) { f->RemoveInflection(0); }},
      {"removed rule", [](IMetaFrame* f) { f->RemoveRule(0, 0); }},
  };
  for (const Edit& e : edits) {
    CMetaFrames changed;
    ASSERT_EQ(changed.Open(0x09, 2), S_OK);
    e.edit(changed.GetItem(0));
    // Proves that the edit took effect; without it, the unchanged text in the other collections
    // would show nothing.
    EXPECT_NE(S(changed.WriteText()), kEnglish) << e.what;
    CMetaFrames fresh;
    ASSERT_EQ(fresh.Open(0x09, 2), S_OK);
    EXPECT_EQ(S(fresh.WriteText()), kEnglish) << e.what;
    EXPECT_EQ(Uninflect(fresh.FindByName("n"), "cities").count(Candidate{"city", "pl", "s"}), 1u) << e.what;
    EXPECT_EQ(S(parsed.WriteText()), kEnglish) << e.what;
  }
}

// A save of the paradigm file killed at any step leaves the old text or the new
// one, and the next open, for use or for editing, clears the temporary file
// the killed save left.
TEST_F(MetaFrameFileTest, AKilledSaveLeavesNoTemporaryFileOnceTheFileIsOpened) {
  std::vector<std::string> texts;
  // Each round kills the save one file change later than the round before, until the save has
  // fewer changes than stopAt and the child ends by itself. The limit of 100 keeps a save that
  // never completes from looping forever.
  for (int stopAt = 1;; ++stopAt) {
    ASSERT_LT(stopAt, 100) << "the save never finished";
    for (const auto& item : fs::directory_iterator(dir.path())) fs::remove_all(item.path());
    WriteParadigm(kEnglish);
    pid_t child = fork();
    if (child == 0) {
      // The child leaves through _exit, so the test framework's exit handlers and the destructor
      // of the temporary folder, which the parent still uses, do not run in it. Code 2 means Open
      // failed, 3 that Save did.
      CMetaFrames frames;
      if (frames.Open(0x09, 3) != S_OK) _exit(2);
      frames.Clear();
      frames.ReadText(kPortuguese);
      int seen = 0;
      // Installed after Open, so the count covers the changes made from here on, and in the child
      // alone, so the parent's own Open is not disturbed. Returning 0 lets the change go ahead.
      nvhooks::Set(nvhooks::FileChanges{[&seen, stopAt](nvhooks::FileChange) -> DWORD {
        // SIGKILL cannot be caught, so no cleanup code gets a chance to run, as in a real crash.
        if (++seen == stopAt) raise(SIGKILL);
        return 0;
      }});
      _exit(frames.Save() == S_OK ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const bool finished = WIFEXITED(status);
    if (finished) {
      EXPECT_EQ(WEXITSTATUS(status), 0) << "stop " << stopAt;
    }
    CMetaFrames frames;
    // Even stops reopen for reading and odd ones for editing, so both kinds of open are seen
    // clearing up after a killed save.
    ASSERT_EQ(frames.Open(0x09, stopAt % 2 == 0 ? 2 : 3), S_OK) << "stop " << stopAt;
    texts.push_back(S(frames.WriteText()));
    ASSERT_EQ(frames.Close(), S_OK);
    std::set<std::string> names;
    for (const auto& item : fs::directory_iterator(dir.path())) names.insert(item.path().filename().string());
    EXPECT_EQ(names, std::set<std::string>{"09.frm"}) << "stop " << stopAt;
    if (finished) break;
  }
  // Old up to the rename, new from there on.
  std::size_t firstNew = 0;
  while (firstNew < texts.size() && texts[firstNew] == kEnglish) ++firstNew;
  EXPECT_GE(firstNew, 2u) << "too few steps before the save took effect";
  // From the first text that is not the old one, the rest must be the complete new one. A mixed or
  // cut text, or a later return to the old one, fails here. Entry i belongs to stop i + 1.
  for (std::size_t i = firstNew; i < texts.size(); ++i) EXPECT_EQ(texts[i], kPortuguese) << "stop " << i + 1;
}

TEST(MetaFrame, ObjectsAreCountedAndReleased) {
  long before = nvdic::Module().ObjectCount();
  {
    CMetaFrames frames;
    frames.ReadText(kEnglish);
    // Three objects: the collection and its two frames. After Clear the count is 2, the collection
    // and the frame held by the extra reference; releasing that and leaving the block brings it
    // back to the start.
    EXPECT_EQ(nvdic::Module().ObjectCount(), before + 3);
    IMetaFrame* kept = frames.GetItem(0);
    kept->AddRef();
    frames.Clear();
    EXPECT_EQ(nvdic::Module().ObjectCount(), before + 2);
    kept->Release();
  }
  EXPECT_EQ(nvdic::Module().ObjectCount(), before);
}

}  // namespace

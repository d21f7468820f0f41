/*
 * Takes dictionary entries through their life in memory: a key is set and split, frames with
 * attributes, stored forms and translations are added, then the entry is written as text, read
 * back or asked for inflected forms. The fixture opens a new user pair and makes the entries from
 * it, and the English meta frames written by World decide which names and rules exist. Casts to
 * the implementation classes reach members that the interfaces do not offer. Each entry a test
 * makes has to be released before teardown, where the live object count must be back at its start.
 * The last test also goes through saving.
 */
#include "dictionary/Entries.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "dictionary/DicObject.h"
#include "tests/dictionary/DicWorld.h"

namespace {

using dictest::FrameShape;
using dictest::S;

// Passed in place of an index, this makes the meta frame search by the name given and return the
// index found.
constexpr short kByName = static_cast<short>(0x8000);

// An open, new user pair to make entries in; the English direction's entries.
class EntriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Counted before the dictionary is made, so the dictionary itself must be gone again at
    // teardown too.
    live = nvdic::Module().ObjectCount();
    dic = dictest::World::NewDic();
    ASSERT_EQ(dic->Open(0x09, 0x16, "scratch", 1, nullptr), S_OK);
  }
  void TearDown() override {
    dic->Close();
    dic->Release();
    EXPECT_EQ(nvdic::Module().ObjectCount(), live) << "every object made in the test was released";
  }
  // The caller owns the entry and must release it, or the count in TearDown fails.
  IFrameSet* New(const char* key, LONG split = 1) {
    IFrameSet* e = dic->NewFrameSet(0x09);
    e->SetKey(key, split);
    return e;
  }
  // The entry read back from its text into a fresh object.
  std::string RoundTrip(IFrameSet* e) {
    // Comparing the two texts shows that reading loses nothing that writing gives. Callers compare
    // the returned text with a literal as well, because a reader and writer that share a mistake
    // would still agree with each other.
    std::string text = S(static_cast<CFrameSet*>(e)->WriteText());
    IFrameSet* copy = dic->NewFrameSet(0x09);
    copy->SetKey(e->GetKey(), 1);  // as a dictionary read sets the stored key first
    static_cast<CFrameSet*>(copy)->ReadText(text.c_str());
    std::string again = S(static_cast<CFrameSet*>(copy)->WriteText());
    copy->Release();
    EXPECT_EQ(again, text);
    return text;
  }
  short Infl(IFrame* f, const char* name) {
    CStr n = name;
    return f->GetMetaFrame()->GetInflection(kByName, &n, nullptr);
  }
  // A rule name is unique only within its inflection: "ed" is found under both "pt" and "pp", so
  // the inflection is resolved first.
  short Rule(IFrame* f, const char* infl, const char* name) {
    CStr n = name;
    return f->GetMetaFrame()->FindRule(Infl(f, infl), kByName, &n, nullptr);
  }

  // Built with the fixture, before SetUp runs, because its constructor sets the folders and writes
  // the meta frames that Open needs.
  dictest::World world;
  IDic* dic = nullptr;
  long live = 0;
};

TEST_F(EntriesTest, SetKeySplitsCleansAndMarksParts) {
  struct Case {
    const char* given;
    const char* key;
    const char* marked;
    char separator;
  } cases[] = {
      {" New  York ", "New York", "New York", ' '},
      {"well-known", "well-known", "well-known", '-'},
      {"-ish", "-ish", "-ish", 0},
      {",", ",", ",", 0},
      {"a,b", "ab", "ab", 0},
      {"*mother-in-law", "mother-in-law", "*mother-in-law", '-'},  // 'mother' not in the dictionary
      {"*take place", "take place", "*take place", ' '},
  };
  for (const Case& c : cases) {
    IFrameSet* e = New(c.given);
    // Flags are set here so that the zero below shows that SetKey clears them.
    e->SetFlags(7);
    e->SetKey(c.given, 1);
    EXPECT_EQ(S(e->GetKey()), c.key) << c.given;
    // Starts as 'x' so that a separator of 0, for a key that was not split, has to be written by
    // the call.
    char sep = 'x';
    EXPECT_EQ(S(e->GetMarkedKey(&sep)), c.marked) << c.given;
    EXPECT_EQ(sep, c.separator) << c.given;
    EXPECT_EQ(e->GetFlags(), 0);
    e->Release();
  }
}

TEST_F(EntriesTest, TextFormRoundTrips) {
  // A noun with attributes, a stored plural and two translations, one with conditions.
  IFrameSet* noun = New("child");
  // Only "gen" is set here; "num" with "sg" comes from the starred default in the English meta
  // frame.
  IFrame* f = dictest::AddFrame(noun, {"n", {{"pl", "s", "children"}}, {"crian\xE7" "a", "filho"}, {{"gen", "m"}}});
  SCondition c1{0, 2, 1, 0, 0, 1};  // kind 2, negated, meta frame n, attribute num, value pl
  SCondition c2{1, 0, 0, 5, -1, -1};
  // The first field joins a condition to the one before it: 0 writes nothing, 1 writes "&". Kind
  // 2, negated, comes out as "2~" with the names after it; the second condition gives "&0 5", its
  // two -1 fields left out.
  static_cast<CTranslation*>(f->GetTranslation(1))->AddCondition(&c1);
  f->GetTranslation(1)->AddCondition(&c2);
  f->SetAttribute(2, -1, "free, text");  // "note" without values keeps a free text
  // The parts are links, key, then one group per frame: meta frame name, attributes, stored forms
  // in threes, and translations in twos with their conditions. The first translation has none,
  // hence the double comma. The free text has a star in front and has lost its comma, which would
  // split the field.
  EXPECT_EQ(RoundTrip(noun),
            "(,child,(n,(num,sg,gen,m,note,*free text),(pl,s,children),(crian\xE7" "a,,filho,2~n num pl&0 5)))");
  noun->Release();

  // A verb with irregular forms and a second word class.
  IFrameSet* go = New("go");
  dictest::AddFrame(go, {"v", {{"pt", "ed", "went"}, {"pp", "ed", "gone"}}, {"ir"}});
  dictest::AddFrame(go, {"n", {}, {"vez"}});
  // The verb has no attributes, so its slot is empty, while the noun gets its default "num,sg"
  // without being asked.
  EXPECT_EQ(RoundTrip(go), "(,go,(v,,(pt,ed,went,pp,ed,gone),(ir,)),(n,(num,sg),,(vez,)))");
  go->Release();

  // Entries without frames, with and without back-links.
  IFrameSet* bare = New("key");
  EXPECT_EQ(RoundTrip(bare), "(,key)");
  static_cast<CFrameSet*>(bare)->AddLink("went");
  // A link already there and a link to the entry's own key are both refused with 0, so the text
  // below holds "went" once.
  EXPECT_EQ(static_cast<CFrameSet*>(bare)->AddLink("went"), 0);
  EXPECT_EQ(static_cast<CFrameSet*>(bare)->AddLink("key"), 0);
  EXPECT_EQ(RoundTrip(bare), "((went),key)");
  bare->Release();

  // A phrase whose inflecting part is marked, and a comma key.
  IFrameSet* phrase = New("*take place");
  dictest::AddFrame(phrase, {"v", {}, {"acontecer", "ocorrer"}});
  // The star is written with the key, so the inflecting part is still known after reading.
  EXPECT_EQ(RoundTrip(phrase), "(,*take place,(v,,,(acontecer,,ocorrer,)))");
  phrase->Release();
  IFrameSet* comma = New(",");
  dictest::AddFrame(comma, {"a", {}, {}});
  // The first comma ends the empty links, the second is the key and the third ends it.
  EXPECT_EQ(RoundTrip(comma), "(,,,(a,,,))");
  comma->Release();
  IFrameSet* bracket = New("(");
  dictest::AddFrame(bracket, {"a", {}, {"("}});
  EXPECT_EQ(S(bracket->GetKey()), "(");
  // The key slot is empty in the text, as a lone bracket would upset the nesting. The key survives
  // because the reader is given it beforehand, as RoundTrip does with SetKey.
  EXPECT_EQ(RoundTrip(bracket), "(,,(a,,,(,)))");  // a translation loses its brackets
  dictest::Put(dic, 0x09, "(", {{"a", {}, {"x"}}});
  CStr key = "(";
  IFrameSet* stored = dic->GetEntry(0x09, &key);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->GetFrameCount(), 1);
  stored->Release();
  bracket->Release();
}

TEST_F(EntriesTest, ReadingDropsUnknownNamesAndRefusesUnknownMetaFrames) {
  IFrameSet* e = New("x");
  CFrameSet* impl = static_cast<CFrameSet*>(e);
  // One good item is mixed with each kind of bad one: "colour" is no attribute, "zz" no value of
  // "gen", the first "nope" no inflection and the second no rule of "pl".
  impl->ReadText("(,x,(n,(num,pl,colour,red,gen,zz),(pl,s,xs,nope,s,xx,pl,nope,xy),(y,)))");
  ASSERT_EQ(e->GetFrameCount(), 1);
  IFrame* f = e->GetFrame(0);
  ASSERT_EQ(f->GetAttributeCount(), 1);  // only num=pl survives
  // All three forms are held in the frame, but the two with unknown names are left out when the
  // text is written.
  EXPECT_EQ(static_cast<CFrame*>(f)->GetStoredFormCount(), 3);
  EXPECT_EQ(S(impl->WriteText()), "(,x,(n,(num,pl),(pl,s,xs),(y,)))");
  // An unknown meta frame throws instead of being dropped, since nothing in the frame can be
  // understood without it. Text without brackets is no list and throws as well.
  EXPECT_THROW(impl->ReadText("(,x,(nosuch,,,))"), CFrame::eUnknownMetaFrame);
  EXPECT_THROW(impl->ReadText("x"), CStrs::eInvalidKeyString);
  e->Release();
}

TEST_F(EntriesTest, FrameDefaultsFindAndMove) {
  IFrameSet* e = New("bank");
  // A failed add gives null and leaves no empty frame behind.
  EXPECT_EQ(e->AddFrameFor("nosuch", "", ""), nullptr);
  EXPECT_EQ(e->GetFrameCount(), 0);
  IFrame* n = e->AddFrameFor("n", "gen", "f");
  ASSERT_NE(n, nullptr);
  ASSERT_EQ(n->GetAttributeCount(), 2);  // the default num=sg, then gen=f
  short a, v;
  n->GetAttribute(1, &a, &v, nullptr);
  // "gen" is the noun's second attribute and "f" its second value, so both indexes are 1.
  EXPECT_EQ(a, 1);
  EXPECT_EQ(v, 1);
  IFrame* verb = e->AddFrameFor("v", "", "");
  IFrame* n2 = e->AddFrameFor("n", "", "");
  n->AddTranslation()->SetText(" banco  (x) ");
  // SetText trims the ends, joins runs of spaces and drops brackets, which the text form needs for
  // itself. Later searches must use the cleaned text.
  EXPECT_EQ(S(n->GetTranslation(0)->GetText()), "banco x");
  n2->AddTranslation()->SetText("margem");

  ITranslation* found = nullptr;
  EXPECT_EQ(e->FindTranslation("n", &found, "margem"), n2);
  EXPECT_EQ(found, n2->GetTranslation(0));
  EXPECT_EQ(e->FindTranslation("n", &found, "nada"), n2);  // the last frame of that meta frame
  // The out pointer is cleared when no translation matches, so a returned frame alone does not
  // mean that the text was found.
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(e->FindTranslation("a", &found, "nada"), nullptr);
  EXPECT_EQ(e->FindFrameByMetaName("v"), verb);
  EXPECT_EQ(e->FindFrameByMetaIndex(0), n);
  // The frames stood as n, verb, n2; n2 now stands before n.
  EXPECT_EQ(e->MoveFrame(n2, n), 1);
  EXPECT_EQ(e->GetFrame(0), n2);
  EXPECT_EQ(e->MoveFrame(n2, nullptr), 0);
  EXPECT_EQ(n->RemoveTranslationByText("nada"), 0);
  EXPECT_EQ(n->RemoveTranslationByText("banco x"), 1);
  verb->RemoveFromSet();
  EXPECT_EQ(e->GetFrameCount(), 2);
  e->Release();
}

TEST_F(EntriesTest, ListsKeepFlagsAndRemoveFramesByName) {
  IFrameSets* list = dic->NewFrameSets(0x09);
  IFrameSet* a = New("a");
  IFrameSet* b = New("b");
  a->SetFlags(1);
  b->SetFlags(4);
  dictest::AddFrame(a, {"v", {}, {}});
  dictest::AddFrame(b, {"v", {}, {}});
  dictest::AddFrame(b, {"n", {}, {}});
  list->Add(a);
  list->Add(b);
  // The list holds its own references, so the entries outlive these releases.
  a->Release();
  b->Release();
  // The list's flags combine those of its entries: 1 and 4 give 5.
  EXPECT_EQ(list->GetFlags(), 5);
  EXPECT_EQ(list->HasFrameNamed("n"), 1);
  EXPECT_EQ(list->HasFrameNamed("a"), 0);
  list->RemoveFramesNamed("v", 0);  // 'a' had only verb frames: it leaves the list
  ASSERT_EQ(list->GetCount(), 1);
  EXPECT_EQ(S(list->GetItem(0)->GetKey()), "b");
  EXPECT_EQ(list->GetFlags(), 5);  // flags stay until a Remove
  EXPECT_EQ(list->Remove(0), 0);
  EXPECT_EQ(list->GetFlags(), 0);
  list->Release();
}

// --- generation -----------------------------------------------------------

struct Seen {
  std::vector<std::string> forms;
  std::vector<std::string> metaNames;
};

// Notes the form before changing it, so "forms" holds what the frame produced and the "!" shows
// whether the change reaches the caller.
void Record(CStr* form, CStr* metaName, void* context) {
  auto* seen = static_cast<Seen*>(context);
  seen->forms.push_back(form->Text());
  seen->metaNames.push_back(metaName->Text());
  *form += "!";
}

// The third argument of GetForm allows stored forms. The fourth decides what an unmet condition
// gives: the plain key for 0, empty text for 1.
TEST_F(EntriesTest, GetFormUsesStoredFormsConditionsAndRange) {
  IFrameSet* e = New("child");
  IFrame* f = dictest::AddFrame(e, {"n", {{"pl", "s", "children"}}, {}});
  EXPECT_EQ(S(f->GetForm(0, 0, 1, 0)), "children");
  // With stored forms off, the rule alone works: "child" matches none of the special endings and
  // takes a plain "s".
  EXPECT_EQ(S(f->GetForm(0, 0, 0, 0)), "childs");
  EXPECT_EQ(S(f->GetForm(1, 0, 1, 0)), "child");  // inflection == count
  EXPECT_EQ(S(f->GetForm(-1, -1, 1, 0)), "child");  // no base inflection
  // SetForm of the regular form removes the stored one.
  EXPECT_EQ(f->SetForm("childs", 0, 0), 1);
  EXPECT_EQ(static_cast<CFrame*>(f)->GetStoredFormCount(), 0);

  // A plural conditioned on num=pl: a singular noun gives the key, or nothing.
  IFrameSet* sheep = New("sheep");
  IFrame* c = dictest::AddFrame(sheep, {"c", {}, {}});
  EXPECT_EQ(S(c->GetForm(0, 0, 1, 0)), "sheep");
  EXPECT_EQ(S(c->GetForm(0, 0, 1, 1)), "");
  // A form cannot be stored while the frame's attributes fail the rule's condition; "num" is still
  // at its default "sg".
  EXPECT_EQ(c->SetForm("sheeps", 0, 0), 0);
  // Attribute 0 is "num" and value 1 is "pl", which meets the condition of the rule.
  c->SetAttribute(0, 1, "");
  EXPECT_EQ(S(c->GetForm(0, 0, 1, 1)), "sheeps");
  e->Release();
  sheep->Release();
}

TEST_F(EntriesTest, CompoundsInflectTheirMarkedPart) {
  // Stored first so that the marked part "mother" can be found in the dictionary when the
  // compounds below are inflected.
  dictest::Put(dic, 0x09, "mother", {{"n", {}, {"m\xE3" "e"}}});
  IFrameSet* lower = New("*mother-in-law");
  IFrame* f = dictest::AddFrame(lower, {"n", {}, {}});
  EXPECT_EQ(S(f->GetForm(0, 0, 1, 0)), "mothers-in-law");
  IFrameSet* upper = New("*Mother-in-law");
  IFrame* g = dictest::AddFrame(upper, {"n", {}, {}});
  EXPECT_EQ(S(upper->GetMarkedKey(nullptr)), "*Mother-in-law");
  // The part is found although only "mother" is stored, and its capital is kept in the result.
  EXPECT_EQ(S(g->GetForm(0, 0, 1, 0)), "Mothers-in-law");
  // An unresolved "*" part is inflected by the frame's own rule; plain parts never.
  IFrameSet* loose = New("*city hall");
  IFrame* h = dictest::AddFrame(loose, {"n", {}, {}});
  // "city" ends in "y" but not in "ay", so the rule turns "y" into "ies"; "hall" has no mark and
  // stays as it is.
  EXPECT_EQ(S(h->GetForm(0, 0, 1, 0)), "cities hall");
  IFrameSet* plain = New("city hall");
  IFrame* p = dictest::AddFrame(plain, {"n", {}, {}});
  EXPECT_EQ(S(p->GetForm(0, 0, 1, 0)), "city hall");
  // The callback finishes each inflected piece, not the joined text.
  Seen seen;
  g->SetFormCallback(&Record, &seen);
  EXPECT_EQ(S(g->GetForm(0, 0, 1, 0)), "Mothers!-in-law");
  EXPECT_EQ(seen.forms, std::vector<std::string>{"Mothers"});
  for (IFrameSet* e : {lower, upper, loose, plain}) e->Release();
}

TEST_F(EntriesTest, CallbackSeesEveryFormTheFrameYields) {
  IFrameSet* e = New("go");
  IFrame* f = dictest::AddFrame(e, {"v", {{"pt", "ed", "went"}}, {}});
  Seen seen;
  f->SetFormCallback(&Record, &seen);
  EXPECT_EQ(S(f->GetForm(-1, -1, 1, 0)), "go");  // no base inflection: the key, no callback
  EXPECT_TRUE(seen.forms.empty());
  std::vector<std::string> produced;
  IMetaFrame* meta = f->GetMetaFrame();
  for (short i = 0; i < meta->GetInflectionCount(); ++i)
    for (short r = 0; r < meta->GetRuleCount(i); ++r) produced.push_back(S(f->GetForm(i, r, 1, 0)));
  // One form for each rule in order: "pt", "pp", "ing", then the two rules of "ap". The stored
  // "went" passes through the callback like the generated ones.
  EXPECT_EQ(seen.forms, (std::vector<std::string>{"went", "goed", "going", "goed", "goed"}));
  EXPECT_EQ(produced, (std::vector<std::string>{"went!", "goed!", "going!", "goed!", "goed!"}));
  // The meta frame's own name, also when the effective word class differs.
  f->SetBaseInflection(Infl(f, "ap"), Rule(f, "ap", ">a"));
  EXPECT_EQ(S(f->GetName()), "a");
  // With a base inflection set, -1 now yields that inflected form, so the callback is called,
  // unlike in the first call of this test.
  f->GetForm(-1, -1, 1, 0);
  EXPECT_EQ(seen.metaNames.back(), "v");
  f->SetFormCallback(nullptr, nullptr);
  seen.forms.clear();
  f->GetForm(0, 0, 1, 0);
  EXPECT_TRUE(seen.forms.empty());
  e->Release();
}

TEST_F(EntriesTest, BaseInflectionSetsTheEffectiveWordClass) {
  IFrameSet* e = New("walk");
  IFrame* f = dictest::AddFrame(e, {"v", {}, {}});
  IMetaFrames* frames = f->GetMetaFrame()->GetOwner();
  CStr aName = "a";
  LONG aIndex = frames->FindByName(aName)->GetIndex();
  // The rule name ">a" sends the derived word to meta frame "a", so the name and index follow it
  // while the frame still inflects as a verb.
  f->SetBaseInflection(Infl(f, "ap"), Rule(f, "ap", ">a"));
  EXPECT_EQ(S(f->GetName()), "a");
  EXPECT_EQ(f->GetMetaIndex(), aIndex);
  EXPECT_EQ(S(f->GetForm(-1, -1, 1, 0)), "walked");
  f->SetBaseInflection(Infl(f, "ap"), Rule(f, "ap", ">zz"));  // no meta frame "zz"
  EXPECT_EQ(S(f->GetName()), "v");
  f->SetBaseInflection(9, 0);  // out of range
  // Both start at 0 so that the -1 has to be written by the call.
  short i = 0, r = 0;
  EXPECT_EQ(f->GetBaseInflection(&i, &r), -1);
  EXPECT_EQ(i, -1);
  e->Release();
}

TEST_F(EntriesTest, InflectLikeFollowsTheModelsIrregularForms) {
  IFrameSet* go = New("go");
  IFrame* model = dictest::AddFrame(go, {"v", {{"pt", "ed", "went"}}, {}});
  IFrameSet* walk = New("walk");
  IFrame* walkFrame = dictest::AddFrame(walk, {"v", {}, {}});

  IFrameSet* undergo = New("undergo");
  IFrame* f = dictest::AddFrame(undergo, {"v", {}, {}});
  EXPECT_EQ(f->InflectLike(model), 1);
  // "undergo" ends in the model's key "go", so its prefix "under" is put before the model's
  // "went".
  EXPECT_EQ(S(f->GetForm(0, 0, 1, 0)), "underwent");
  // Only the irregular past is stored; the other forms follow the rules and need no entry.
  EXPECT_EQ(static_cast<CFrame*>(f)->GetStoredFormCount(), 1);

  IFrameSet* sidewalk = New("sidewalk");
  IFrame* s = dictest::AddFrame(sidewalk, {"v", {{"pt", "ed", "sidewolk"}}, {}});
  // The model has no irregular forms, so following it removes "sidewolk" instead of adding
  // anything.
  EXPECT_EQ(s->InflectLike(walkFrame), 1);
  EXPECT_EQ(static_cast<CFrame*>(s)->GetStoredFormCount(), 0);  // regular again
  EXPECT_EQ(S(s->GetForm(0, 0, 1, 0)), "sidewalked");

  IFrameSet* talk = New("talk");
  IFrame* t = dictest::AddFrame(talk, {"v", {}, {}});
  // "talk" does not end in "walk", yet the call succeeds: the model has no irregular form to carry
  // over, so nothing is stored.
  EXPECT_EQ(t->InflectLike(walkFrame), 1);
  EXPECT_EQ(static_cast<CFrame*>(t)->GetStoredFormCount(), 0);

  IFrame* noun = dictest::AddFrame(talk, {"n", {}, {}});
  // Both calls need two frames of the same meta frame; a noun cannot follow a verb.
  EXPECT_EQ(noun->InflectLike(model), 0);  // other word class
  EXPECT_EQ(noun->CopyAttributesFrom(model), 0);
  for (IFrameSet* e : {go, walk, undergo, sidewalk, talk}) e->Release();
}

}  // namespace
namespace {

// An entry text the reader takes whose written form it would read otherwise (a
// link with an unmatched bracket swallows the key behind it) is refused before
// anything is stored; one that reads back the same is stored.
TEST_F(EntriesTest, SavingEitherRoundTripsOrStoresNothing) {
  struct Case {
    const char* text;
    HRESULT saved;
  };
  const Case cases[] = {
      {"((walk,w,waed,(v,,(pt,ed,walked),(andou,)))", E_INVALIDARG},
      {"((walk,walks),fuzz,(v,,(pt,ed,walked),(andou,)))", S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    IFrameSet* entry = New("fuzz");
    static_cast<CFrameSet*>(entry)->ReadText(c.text);
    // Taken before saving, so the stored entry is compared with what was handed in.
    const std::string written = S(static_cast<CFrameSet*>(entry)->WriteText());
    // Counting entries also catches a link entry written before the refusal, which a lookup of
    // "fuzz" would miss.
    const LONG before = dic->GetEntryCount(0x09);
    EXPECT_EQ(dic->SaveEntry(0x09, entry), c.saved);
    CStr key = "fuzz";
    IFrameSet* stored = dic->GetEntry(0x09, &key);
    if (c.saved == S_OK) {
      ASSERT_NE(stored, nullptr);
      EXPECT_EQ(S(static_cast<CFrameSet*>(stored)->WriteText()), written);
      // Both cases use the key "fuzz", so a stored entry is removed before another case can find
      // it.
      dic->DeleteEntry(0x09, stored);
    } else {
      EXPECT_EQ(stored, nullptr);
      EXPECT_EQ(dic->GetEntryCount(0x09), before) << "nothing stored, no link entry either";
    }
    if (stored != nullptr) stored->Release();
    entry->Release();
  }
}

}  // namespace

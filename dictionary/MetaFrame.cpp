/*
 * Reads, edits, queries and writes a language's paradigms: word classes with their attributes,
 * inflections and rewrite rules, one class to a line of a scrambled text file. CMetaFrames opens
 * the file, unscrambles it and splits it into lines; each CMetaFrame parses its line and builds
 * from its rules the table that Uninflect searches. A read-only open may instead share the frozen
 * contents of a cached collection, and the editing methods go through Own, which first copies what
 * is shared. Rules hold the indices of the attributes they name, so attributes come before rules,
 * and the table must be built again after rules change.
 */
#include "dictionary/MetaFrame.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "dictionary/DicConstants.h"
#include "dictionary/DicFile.h"
#include "dictionary/DicModule.h"
#include "dictionary/FileVersion.h"
#include "dictionary/SafeSave.h"
#include "platform/files.h"

namespace {

// The sign bit of a 16-bit item: set, it asks for a lookup by the name passed along instead of by
// index.
constexpr short kByName = static_cast<short>(0x8000);
constexpr int kMaxItems = 0x7FFF;  // indices are 16-bit

// True for every negative short, so an index of -1 is taken as a request by name and not as an
// invalid index.
bool ByName(short item) { return (item & kByName) != 0; }

// The paradigm text has no escapes: these characters would end a field or a line.
CStr FieldText(const CStr& text) {
  // Cleaning can make two names equal: "a,b" and "ab" both become "ab", so the Add methods look
  // for duplicates only after this.
  CStr clean = text;
  clean.RemoveChars("(),\n");
  return clean;
}

// Name-or-index over one list: the index of the item, or -1.
short Resolve(const CStrs& list, short item, CStr* name) {
  // The name is an input here and an output below, where the text at the index is stored into it.
  // By name without a name finds nothing.
  if (ByName(item)) return name != nullptr ? static_cast<short>(list.Find(*name)) : -1;
  if (item >= list.Count()) return -1;
  if (name != nullptr) *name = list[item];
  return item;
}

// Unlike Resolve, this takes plain indices only: a negative one is refused and never leads to a
// lookup by name.
bool InRange(const CStrs& list, short i) { return i >= 0 && i < list.Count(); }

// Splits off a leading mark: "*abc" with '*' gives "abc" and sets marked to 1, while "abc" comes
// back as it is with 0.
CStr StripMark(const CStr& text, char mark, LONG* marked) {
  *marked = text[0] == mark ? 1 : 0;
  return *marked ? text.From(1) : text;
}

// Texts shared into an empty list; data words as they are (numbers only). The
// list is sized once rather than grown by every item.
void CopyTexts(CStrs& to, const CStrs& from) {
  to.SetCount(from.Count());
  for (int i = 0; i < from.Count(); ++i) {
    to.texts.items[i] = from.texts.items[i];
    to.data.items[i] = from.data.items[i];
  }
}

// Freezes the texts alone. Records hanging from the data words have lists of their own, which
// SContents::Freeze visits one by one.
void FreezeTexts(CStrs& list) {
  for (int i = 0; i < list.Count(); ++i) list.texts.items[i].Freeze();
}

// Paradigms as read from their files, one per path and file version: a read-only
// open shares one instead of parsing the file and building its un-inflection
// tables again. Guarded by the dictionary service's lock; a cached collection
// is never changed and its texts are frozen, so the frames of every thread
// read it at once, and a frame copies it only to change it.
struct SParadigm {
  std::string path;
  nvdic::FileVersion version;
  std::shared_ptr<const CMetaFrames> frames;
};

// A function's static, so the list is made at its first use and does not depend on the order in
// which globals are initialized.
std::vector<SParadigm>& Paradigms() {
  static std::vector<SParadigm> paradigms;
  return paradigms;
}

// The shared pointer is copied under the lock, so the collection stays alive for the caller even
// if RememberParadigm drops its entry right after.
std::shared_ptr<const CMetaFrames> CachedParadigm(const std::string& path, const nvdic::FileVersion& version) {
  std::lock_guard lock(nvdic::DicServiceLock());
  for (const SParadigm& p : Paradigms())
    if (p.path == path && p.version == version) return p.frames;
  return nullptr;
}

// Replaces whatever is held for the path, so at most one version of each file stays. When two
// threads miss and both parse, the later one takes the place of the earlier; frames sharing the
// replaced contents keep them alive.
void RememberParadigm(const std::string& path, const nvdic::FileVersion& version,
                      std::shared_ptr<const CMetaFrames> frames) {
  std::lock_guard lock(nvdic::DicServiceLock());
  auto& all = Paradigms();
  std::erase_if(all, [&](const SParadigm& p) { return p.path == path; });
  all.push_back(SParadigm{path, version, std::move(frames)});
}

}  // namespace

// ---------------------------------------------------------------------------
// CMetaFrame

CMetaFrame::CMetaFrame(CMetaFrames* collection)
    : owner(collection), index(0), contents(std::make_shared<SContents>()) {
  nvdic::Module().ObjectCreated();
}

CMetaFrame::~CMetaFrame() {
  if (counted) nvdic::Module().ObjectDestroyed();
}

// Takes the frame out of the module's count ahead of its destruction. Clearing the flag keeps the
// destructor, or a second call, from subtracting it twice.
void CMetaFrame::Uncount() {
  if (counted) nvdic::Module().ObjectDestroyed();
  counted = false;
}

// The copy is finished before it replaces the contents, so an exception on the way leaves the
// frame as it was.
void CMetaFrame::CopyFrom(const CMetaFrame& from) {
  auto copy = std::make_shared<SContents>();
  copy->CopyFrom(*from.contents);
  contents = std::move(copy);
  shared = false;
}

void CMetaFrame::ShareFrom(const CMetaFrame& from) {
  contents = from.contents;
  shared = true;
}

// Copy on write: the first change to a shared frame gives it contents of its own, and later calls
// return those at once. Call it before taking references into the contents, since the copy
// replaces them. It runs ahead of the argument checks, so even a refused change ends the sharing.
CMetaFrame::SContents& CMetaFrame::Own() {
  if (shared) {
    auto copy = std::make_shared<SContents>();
    copy->CopyFrom(*contents);
    contents = std::move(copy);
    shared = false;
  }
  return *contents;
}

// Appends to the lists, so the target must be new and empty, as it is for both callers. Attribute
// and inflection records are owned by their lists and therefore duplicated; sharing the pointers
// would have two lists delete the same record.
void CMetaFrame::SContents::CopyFrom(const SContents& from) {
  description = from.description;
  name = from.name;
  for (int a = 0; a < from.attributes.Count(); ++a) {
    const m_SAttrValue* source = from.Attribute(a);
    auto record = std::make_unique<m_SAttrValue>();
    record->isDefault = source->isDefault;
    CopyTexts(record->values, source->values);
    CopyTexts(record->valueDescriptions, source->valueDescriptions);
    attributes.Add(from.attributes[a], record.release());
  }
  CopyTexts(attributeDescriptions, from.attributeDescriptions);
  for (int i = 0; i < from.inflections.Count(); ++i) {
    const m_SInflValue* source = from.Inflection(i);
    auto record = std::make_unique<m_SInflValue>();
    for (int r = 0; r < source->rules.Count(); ++r) {
      const auto* rule = static_cast<const m_SInflWhenHow*>(source->rules.GetData(r));
      auto copy = std::make_unique<m_SInflWhenHow>();
      // The data words come along with the texts, so the copied conditions keep their resolved
      // indices and need no ResolveConditions.
      CopyTexts(copy->conditions, rule->conditions);
      CopyTexts(copy->rewrites, rule->rewrites);
      record->rules.Add(source->rules[r], copy.release());
    }
    CopyTexts(record->ruleDescriptions, source->ruleDescriptions);
    inflections.Add(from.inflections[i], record.release());
  }
  CopyTexts(inflectionDescriptions, from.inflectionDescriptions);
  uninflCount = from.uninflCount;
  // The table and its index are copied together: uninflByLast holds positions in uninfl and means
  // nothing for a table in another order.
  uninfl = from.uninfl;
  uninflFrom = from.uninflFrom;
  uninflByLast = from.uninflByLast;
}

// Works on the contents directly and not through Own, so it belongs on a frame with contents of
// its own, before other threads can see them.
void CMetaFrame::Freeze() { contents->Freeze(); }

void CMetaFrame::SContents::Freeze() {
  description.Freeze();
  name.Freeze();
  FreezeTexts(attributes);
  FreezeTexts(attributeDescriptions);
  for (int a = 0; a < attributes.Count(); ++a) {
    FreezeTexts(Attribute(a)->values);
    FreezeTexts(Attribute(a)->valueDescriptions);
  }
  FreezeTexts(inflections);
  FreezeTexts(inflectionDescriptions);
  for (int i = 0; i < inflections.Count(); ++i) {
    m_SInflValue* record = Inflection(i);
    FreezeTexts(record->rules);
    FreezeTexts(record->ruleDescriptions);
    for (int r = 0; r < record->rules.Count(); ++r) {
      auto* rule = static_cast<m_SInflWhenHow*>(record->rules.GetData(r));
      FreezeTexts(rule->conditions);
      FreezeTexts(rule->rewrites);
    }
  }
  // The table holds endings as texts of its own, apart from those in the rules' rewrite lists, so
  // they are frozen too.
  for (m_SUninfl& entry : uninfl) {
    entry.inflectedEnding.Freeze();
    entry.baseEnding.Freeze();
  }
}

std::span<const InterfaceEntry> CMetaFrame::Interfaces() {
  static constexpr InterfaceEntry table[] = {Entry<CMetaFrame, IMetaFrame>(IID_IMetaFrame)};
  return table;
}

IMetaFrames* CMetaFrame::GetOwner() { return owner; }

// Null for an index out of range, -1 included, which lets callers pass on the result of a failed
// lookup unchecked.
CMetaFrame::m_SInflWhenHow* CMetaFrame::SContents::Rule(int inflection, int rule) const {
  if (inflection < 0 || inflection >= inflections.Count()) return nullptr;
  const CStrs& rules = Inflection(inflection)->rules;
  if (rule < 0 || rule >= rules.Count()) return nullptr;
  return static_cast<m_SInflWhenHow*>(rules.GetData(rule));
}

// The name is read when asking by name and filled in when asking by index. If nothing is found,
// the description and the default mark are left untouched.
short CMetaFrame::GetAttribute(short attribute, CStr* attrName, CStr* attrDescription, LONG* isDefault) {
  const SContents& c = *contents;
  short i = Resolve(c.attributes, attribute, attrName);
  if (i < 0) return -1;
  if (attrDescription != nullptr) *attrDescription = c.attributeDescriptions[i];
  if (isDefault != nullptr) *isDefault = c.Attribute(i)->isDefault;
  return i;
}

short CMetaFrame::FindAttribute(short attribute, CStr* attrName) {
  return Resolve(contents->attributes, attribute, attrName);
}

LONG CMetaFrame::GetValueCount(short attribute) {
  const SContents& c = *contents;
  return InRange(c.attributes, attribute) ? c.Attribute(attribute)->values.Count() : 0;
}

// The attribute must be a plain index; only the value may be asked for by name. The default mark
// is the value's data word, as AddValue stored it.
short CMetaFrame::GetValue(short attribute, short value, CStr* valueName, CStr* valueDescription, LONG* isDefault) {
  const SContents& c = *contents;
  if (!InRange(c.attributes, attribute)) return -1;
  m_SAttrValue* a = c.Attribute(attribute);
  short v = Resolve(a->values, value, valueName);
  if (v < 0) return -1;
  if (valueDescription != nullptr) *valueDescription = a->valueDescriptions[v];
  if (isDefault != nullptr) *isDefault = a->values.GetValue(v);
  return v;
}

short CMetaFrame::FindValue(short attribute, short value, CStr* valueName) {
  const SContents& c = *contents;
  if (!InRange(c.attributes, attribute)) return -1;
  return Resolve(c.Attribute(attribute)->values, value, valueName);
}

// Unlike GetAttribute, this empties the description when nothing is found.
short CMetaFrame::GetInflection(short inflection, CStr* inflName, CStr* inflDescription) {
  const SContents& c = *contents;
  short i = Resolve(c.inflections, inflection, inflName);
  if (inflDescription != nullptr) *inflDescription = i < 0 ? CStr() : c.inflectionDescriptions[i];
  return i;
}

LONG CMetaFrame::GetRuleCount(short inflection) {
  const SContents& c = *contents;
  return InRange(c.inflections, inflection) ? c.Inflection(inflection)->rules.Count() : 0;
}

// With an inflection whose by-name bit is set, -1 included, no rule is looked up: both texts are
// emptied and the rule number comes back as it was given.
short CMetaFrame::FindRule(short inflection, short rule, CStr* ruleName, CStr* ruleDescription) {
  const SContents& c = *contents;
  if (ByName(inflection)) {
    if (ruleName != nullptr) *ruleName = CStr();
    if (ruleDescription != nullptr) *ruleDescription = CStr();
    return rule;
  }
  if (!InRange(c.inflections, inflection)) return -1;
  m_SInflValue* infl = c.Inflection(inflection);
  short r = Resolve(infl->rules, rule, ruleName);
  if (r >= 0 && ruleDescription != nullptr) *ruleDescription = infl->ruleDescriptions[r];
  return r;
}

// FindRule settles the index and the texts, then the record supplies the lists. When there is no
// such record, conditions and rewrites keep what the caller had in them.
short CMetaFrame::GetRule(short inflection, short rule, CStr* ruleName, CStr* ruleDescription, CStrs* conditions,
                          CStrs* rewrites) {
  const SContents& c = *contents;
  short r = FindRule(inflection, rule, ruleName, ruleDescription);
  if (m_SInflWhenHow* record = c.Rule(inflection, r)) {
    if (conditions != nullptr) *conditions = record->conditions;
    if (rewrites != nullptr) *rewrites = record->rewrites;
  }
  return r;
}

// Tests whether a word's attributes admit a rule. The pairs lie flat as attribute, value,
// attribute, value, and count is the number of shorts, not of pairs: {2, 1, 4, 0} has count 4. All
// conditions must hold; a rule that does not exist, or has no conditions, matches.
LONG CMetaFrame::MatchConditions(short inflection, short rule, const short* pairs, short count) {
  const SContents& c = *contents;
  m_SInflWhenHow* record = c.Rule(inflection, rule);
  if (record == nullptr) return 1;
  const CStrs& conditions = record->conditions;
  for (int c = 0; c + 1 < conditions.Count(); c += 2) {
    // The '~' stays in the condition's text, while its data word holds the index of the attribute
    // without the mark.
    bool negated = conditions[c][0] == '~';
    LONG attribute = conditions.GetValue(c);
    LONG value = conditions.GetValue(c + 1);
    int carried = -1;
    for (int p = 0; p + 1 < count; p += 2)
      if (pairs[p] == attribute) {
        carried = p;
        break;
      }
    // A value of -1 accepts whatever value the word carries for the attribute. With pairs {2, 1},
    // condition (2, 1) matches and (2, 0) does not. An attribute the word lacks never matches, so
    // a negated condition on it passes.
    bool valueMatches = carried >= 0 && (value == -1 || value == pairs[carried + 1]);
    bool pass = negated ? !valueMatches : valueMatches;
    if (!pass) return 0;
  }
  return 1;
}

// The first pattern that ends the word is replaced and the rest are ignored, so the order of the
// pairs matters and a more specific ending has to precede a general one. With the pair (y, ies),
// "city" matches at 3 and becomes "cities". A word that no pattern fits comes back unchanged.
CStr CMetaFrame::ApplyRewrites(const CStr& word, const CStrs& rewrites) {
  CStr result = word;
  for (int i = 0; i + 1 < rewrites.Count(); i += 2) {
    int at = result.EndsWith(rewrites[i], 1);
    if (at >= 0) {
      result.ReplaceFrom(at, rewrites[i + 1]);
      break;
    }
  }
  return result;
}

// Does not test the rule's conditions; that is left to MatchConditions. An unknown rule gives the
// word back unchanged.
CStr CMetaFrame::Inflect(const CStr& word, short inflection, short rule) {
  const SContents& c = *contents;
  m_SInflWhenHow* record = c.Rule(inflection, rule);
  return record != nullptr ? ApplyRewrites(word, record->rewrites) : word;
}

// Collects each base form that some rewrite, run backwards, could have turned into the word.
// Conditions are not looked at, so the candidates are only possible ones. They are appended to the
// list, and the result tells whether the list holds anything afterwards, earlier entries included.
LONG CMetaFrame::Uninflect(const CStr& word, CStrs* candidates) {
  const SContents& c = *contents;
  if (candidates == nullptr) return 0;
  bool capitals = word.CapitalStyle() > 0;
  const int length = word.Length();
  // The word's last letter, folded as EndsWith folds it, picks the endings it
  // can have: the tables of verbs run to thousands.
  const unsigned char last = UpperCaseTable[static_cast<unsigned char>(word[length - 1])];
  // Without a built index the range is empty and nothing is found. The index has 257 entries, so
  // last + 1 is valid even for letter 255.
  const std::int32_t from = c.uninflFrom.empty() ? 0 : c.uninflFrom[last];
  const std::int32_t to = c.uninflFrom.empty() ? 0 : c.uninflFrom[last + 1u];
  for (std::int32_t k = from; k < to; ++k) {
    const m_SUninfl& entry = c.uninfl[static_cast<std::size_t>(c.uninflByLast[static_cast<std::size_t>(k)])];
    const int n = entry.inflectedEnding.Length();
    if (n > length) continue;
    int at = word.EndsWith(entry.inflectedEnding, 0);
    if (at < 0) continue;
    // For "cities" and an entry with inflected ending "ies" and base ending "y", at is 3, so "cit"
    // is kept and "city" results. With at 0 the ending is the whole word and nothing is kept.
    CStr candidate = at == 0 ? entry.baseEnding : word.UpTo(at - 1) + entry.baseEnding;
    // The base ending comes in the table's own letters, so "CIT" and "y" have to be raised
    // together to "CITY".
    if (capitals) candidate.MakeUpper();
    // The datum packs the rule and the inflection that would lead from the candidate back to the
    // word.
    candidates->Add(candidate, CStrs::UData::Halves(entry.rule, entry.inflection));
  }
  return candidates->Count() > 0 ? 1 : 0;
}

void CMetaFrame::SetDescription(const CStr& text) { Own().description = FieldText(text); }
void CMetaFrame::SetName(const CStr& text) { Own().name = FieldText(text); }

// Returns the new index, or -1 for a duplicate name or a full list. The description goes to the
// same position in its own list; the two must always grow and shrink together.
short CMetaFrame::AddAttribute(const CStr& attrName, const CStr& attrDescription, LONG isDefault) {
  SContents& c = Own();
  CStr n = FieldText(attrName);
  if (c.attributes.Find(n) >= 0 || c.attributes.Count() >= kMaxItems) return -1;
  auto record = std::make_unique<m_SAttrValue>();
  record->isDefault = isDefault;
  c.attributeDescriptions.Add(FieldText(attrDescription));
  return static_cast<short>(c.attributes.Add(n, record.release()));
}

// A duplicate name gives 513 here, where the other Add methods give -1; an unknown attribute or a
// full list gives -1.
short CMetaFrame::AddValue(short attribute, const CStr& valueName, const CStr& valueDescription, LONG isDefault) {
  SContents& c = Own();
  if (!InRange(c.attributes, attribute)) return -1;
  m_SAttrValue* a = c.Attribute(attribute);
  CStr n = FieldText(valueName);
  if (a->values.Find(n) >= 0) return 513;
  if (a->values.Count() >= kMaxItems) return -1;
  a->valueDescriptions.Add(FieldText(valueDescription));
  return static_cast<short>(a->values.Add(n, CStrs::UData::Value(isDefault)));
}

short CMetaFrame::AddInflection(const CStr& inflName, const CStr& inflDescription) {
  SContents& c = Own();
  CStr n = FieldText(inflName);
  if (c.inflections.Find(n) >= 0 || c.inflections.Count() >= kMaxItems) return -1;
  auto record = std::make_unique<m_SInflValue>();
  c.inflectionDescriptions.Add(FieldText(inflDescription));
  return static_cast<short>(c.inflections.Add(n, record.release()));
}

// Conditions are resolved against the attributes and values present now, so these must be added
// first. Uninflect learns of the rule's rewrites only when BuildUninflectionTable runs again.
short CMetaFrame::AddRule(short inflection, const CStr& ruleName, const CStr& ruleDescription,
                          const CStrs& conditions, const CStrs& rewrites) {
  SContents& c = Own();
  if (!InRange(c.inflections, inflection)) return -1;
  m_SInflValue* infl = c.Inflection(inflection);
  CStr n = FieldText(ruleName);
  if (infl->rules.Find(n) >= 0 || infl->rules.Count() >= kMaxItems) return -1;
  auto record = std::make_unique<m_SInflWhenHow>();
  for (int i = 0; i < conditions.Count(); ++i) record->conditions.Add(FieldText(conditions[i]));
  for (int i = 0; i < rewrites.Count(); ++i) record->rewrites.Add(FieldText(rewrites[i]));
  ResolveConditions(record->conditions);
  infl->ruleDescriptions.Add(FieldText(ruleDescription));
  return static_cast<short>(infl->rules.Add(n, record.release()));
}

// Later attributes move down by one, so indices a caller has kept beyond this one no longer fit.
void CMetaFrame::RemoveAttribute(short attribute) {
  SContents& c = Own();
  if (!InRange(c.attributes, attribute)) return;
  c.attributes.RemoveAt(attribute);
  c.attributeDescriptions.RemoveAt(attribute);
}

void CMetaFrame::RemoveValue(short attribute, short value) {
  SContents& c = Own();
  if (!InRange(c.attributes, attribute)) return;
  m_SAttrValue* a = c.Attribute(attribute);
  if (!InRange(a->values, value)) return;
  a->values.RemoveAt(value);
  a->valueDescriptions.RemoveAt(value);
}

void CMetaFrame::RemoveInflection(short inflection) {
  SContents& c = Own();
  if (!InRange(c.inflections, inflection)) return;
  c.inflections.RemoveAt(inflection);
  c.inflectionDescriptions.RemoveAt(inflection);
}

// The rule numbers after this one shift down, and the un-inflection table, which stores rule
// numbers, is not rebuilt here.
void CMetaFrame::RemoveRule(short inflection, short rule) {
  SContents& c = Own();
  if (!InRange(c.inflections, inflection)) return;
  m_SInflValue* infl = c.Inflection(inflection);
  if (!InRange(infl->rules, rule)) return;
  infl->rules.RemoveAt(rule);
  infl->ruleDescriptions.RemoveAt(rule);
}

// Stores in each condition's data word the index of the attribute or value it names, so that
// matching compares numbers. If Num is attribute 2 and Sg its value 0, the pair (~Num, Sg) gets 2
// and 0, with the texts unchanged. Names not found and empty values get -1.
void CMetaFrame::ResolveConditions(CStrs& conditions) const {
  const SContents& c = *contents;
  for (int i = 0; i < conditions.Count(); i += 2) {
    CStr attribute = conditions[i];
    if (attribute[0] == '~') attribute = attribute.From(1);
    int a = c.attributes.Find(attribute);
    conditions.SetValue(i, a);
    // In a list of odd length the last attribute has no value to resolve; MatchConditions skips it
    // as well.
    if (i + 1 >= conditions.Count()) break;
    const CStr& value = conditions[i + 1];
    conditions.SetValue(i + 1, value.IsEmpty() || a < 0 ? -1 : c.Attribute(a)->values.Find(value));
  }
}

// Turns each rewrite pair around: (y, ies) of a rule becomes an entry with inflected ending "ies"
// and base ending "y", tagged with the inflection and rule it came from. Call it once after the
// last change to the rules, since it starts from nothing each time.
void CMetaFrame::BuildUninflectionTable() {
  SContents& c = Own();
  c.uninfl.clear();
  c.uninflCount = 0;
  for (int i = 0; i < c.inflections.Count(); ++i) {
    const CStrs& rules = c.Inflection(i)->rules;
    for (int r = 0; r < rules.Count(); ++r) {
      const CStrs& rewrites = static_cast<m_SInflWhenHow*>(rules.GetData(r))->rewrites;
      for (int k = 0; k + 1 < rewrites.Count(); k += 2)
        c.uninfl.push_back(m_SUninfl{static_cast<short>(i), static_cast<short>(r), rewrites[k + 1], rewrites[k]});
    }
  }
  // Longest inflected ending first, by the selection order of the file format's
  // readers: the first of the longest among the later entries is swapped forward.
  for (std::size_t p = 0; p + 1 < c.uninfl.size(); ++p) {
    // A stable sort would give another order among equal lengths, and with it other candidate
    // orders in Uninflect. For entries A, B, C of lengths 1, 1, 2, the first pass swaps A with C,
    // leaving C, B, A, where a stable sort would leave C, A, B.
    std::size_t best = p + 1;
    for (std::size_t q = p + 2; q < c.uninfl.size(); ++q)
      if (c.uninfl[q].inflectedEnding.Length() > c.uninfl[best].inflectedEnding.Length()) best = q;
    if (c.uninfl[best].inflectedEnding.Length() > c.uninfl[p].inflectedEnding.Length())
      std::swap(c.uninfl[p], c.uninfl[best]);
  }
  // The count is a short, so the table is cut at 32767 entries. Cutting after the ordering drops
  // the entries at its end, not the longest endings.
  c.uninflCount = static_cast<short>(c.uninfl.size() > 0x7FFF ? 0x7FFF : c.uninfl.size());
  if (c.uninfl.size() > std::size_t(c.uninflCount)) c.uninfl.resize(c.uninflCount);
  // Has to come last: the index stores positions, which the swaps and the cut would make stale.
  c.IndexUninflections();
}

// Groups the entries by last letter with a counting sort. An entry with an empty ending fits every
// word and is listed under all 256 letters. For "ies", "ed" and an empty ending as entries 0, 1
// and 2, the letter of s lists 0 and 2, that of d lists 1 and 2, and the others list only 2, which
// makes 2 + 256 = 258 places.
void CMetaFrame::SContents::IndexUninflections() {
  uninflFrom.assign(257, 0);
  uninflByLast.clear();
  auto lastOf = [](const CStr& ending) {
    const int n = ending.Length();
    return n > 0 ? static_cast<int>(UpperCaseTable[static_cast<unsigned char>(ending[n - 1])]) : -1;
  };
  std::int32_t empty = 0;
  for (const m_SUninfl& entry : uninfl) {
    // Counts go one slot past their letter, so that the running sum below turns slot c into the
    // start of letter c and slot 256 into the total.
    const int l = lastOf(entry.inflectedEnding);
    if (l < 0)
      ++empty;
    else
      ++uninflFrom[static_cast<std::size_t>(l) + 1];
  }
  for (std::size_t c = 1; c <= 256; ++c) uninflFrom[c] += uninflFrom[c - 1] + empty;
  uninflByLast.resize(static_cast<std::size_t>(uninflFrom[256]));
  // Each letter's next free place, beginning at its start. It is a copy, because uninflFrom itself
  // must keep the starts.
  std::vector<std::int32_t> at(uninflFrom.begin(), uninflFrom.end() - 1);
  // Going through the table in order keeps that order within every letter's list, so Uninflect
  // still meets longer endings first.
  for (std::size_t e = 0; e < uninfl.size(); ++e) {
    const int l = lastOf(uninfl[e].inflectedEnding);
    for (int c = l < 0 ? 0 : l; c <= (l < 0 ? 255 : l); ++c)
      uninflByLast[static_cast<std::size_t>(at[static_cast<std::size_t>(c)]++)] = static_cast<std::int32_t>(e);
  }
}

// Parses four fields: name, description, a list of attributes in threes (name, description, values
// in pairs) and a list of inflections in threes (name, description, rules in fours). It adds to
// the attributes and inflections already there, so it is meant for a new frame. An exception
// leaves the frame partly filled.
void CMetaFrame::ReadLine(const CStr& line) {
  SContents& c = Own();
  // The old table goes first: if the line turns out malformed, no entries remain that refer to
  // other rules.
  c.uninfl.clear();
  c.uninflCount = 0;
  c.uninflFrom.clear();
  c.uninflByLast.clear();
  CStrs items;
  items.SplitList(line.Text());
  if (items.Count() != 4) throw eInvalidMetaFrame();
  c.name = items[0];
  c.description = items[1];

  CStrs attrs;
  attrs.SplitList(items[2].Text());
  if (attrs.Count() % 3 != 0) throw eInvalidMetaFrame();
  for (int k = 0; k < attrs.Count(); k += 3) {
    LONG starred = 0;
    CStr attrName = StripMark(attrs[k], '*', &starred);
    // For a duplicate name this is -1, and AddValue then refuses each of its values. Their list is
    // still parsed, so a wrong shape there rejects the line all the same.
    short a = AddAttribute(attrName, attrs[k + 1], starred);
    CStrs values;
    values.SplitList(attrs[k + 2].Text());
    if (values.Count() % 2 != 0) throw eInvalidMetaFrame();
    for (int v = 0; v < values.Count(); v += 2) {
      LONG valueStarred = 0;
      CStr valueName = StripMark(values[v], '*', &valueStarred);
      AddValue(a, valueName, values[v + 1], valueStarred);
    }
  }

  CStrs infls;
  infls.SplitList(items[3].Text());
  if (infls.Count() % 3 != 0) throw eInvalidMetaFrame();
  for (int k = 0; k < infls.Count(); k += 3) {
    // Attributes are complete by now, as AddRule needs them to resolve the conditions. A duplicate
    // inflection gives -1, and its rules are refused.
    short i = AddInflection(infls[k], infls[k + 1]);
    CStrs rules;
    rules.SplitList(infls[k + 2].Text());
    if (rules.Count() % 4 != 0) throw eInvalidMetaFrame();
    for (int r = 0; r < rules.Count(); r += 4) {
      CStrs conditions, rewrites;
      conditions.SplitList(rules[r + 2].Text());
      rewrites.SplitList(rules[r + 3].Text());
      AddRule(i, rules[r], rules[r + 1], conditions, rewrites);
    }
  }
  BuildUninflectionTable();
}

// The counterpart of ReadLine, with the same nesting and order of fields. Defaults get their '*'
// back, and conditions are written as texts with any '~'; their indices and the un-inflection
// table are left out, since reading derives them again.
CStr CMetaFrame::WriteLine() const {
  const SContents& c = *contents;
  CStrs attrs;
  for (int a = 0; a < c.attributes.Count(); ++a) {
    const m_SAttrValue* record = c.Attribute(a);
    attrs.Add(record->isDefault ? CStr("*") + c.attributes[a] : c.attributes[a]);
    attrs.Add(c.attributeDescriptions[a]);
    CStrs values;
    for (int v = 0; v < record->values.Count(); ++v) {
      values.Add(record->values.GetValue(v) ? CStr("*") + record->values[v] : record->values[v]);
      values.Add(record->valueDescriptions[v]);
    }
    attrs.Add(values.FormatList());
  }
  CStrs infls;
  for (int i = 0; i < c.inflections.Count(); ++i) {
    const m_SInflValue* record = c.Inflection(i);
    infls.Add(c.inflections[i]);
    infls.Add(c.inflectionDescriptions[i]);
    CStrs rules;
    for (int r = 0; r < record->rules.Count(); ++r) {
      const auto* rule = static_cast<const m_SInflWhenHow*>(record->rules.GetData(r));
      rules.Add(record->rules[r]);
      rules.Add(record->ruleDescriptions[r]);
      rules.Add(rule->conditions.FormatList());
      rules.Add(rule->rewrites.FormatList());
    }
    infls.Add(rules.FormatList());
  }
  CStrs line;
  line.Add(c.name);
  line.Add(c.description);
  line.Add(attrs.FormatList());
  line.Add(infls.FormatList());
  return line.FormatList();
}

// ---------------------------------------------------------------------------
// CMetaFrames

CMetaFrames::CMetaFrames() : language(0), file(INVALID_HANDLE_VALUE), mode(0) { nvdic::Module().ObjectCreated(); }

// Close already clears the frames, and clearing again is harmless. The second call serves a
// collection that was filled without ever being opened.
CMetaFrames::~CMetaFrames() {
  if (mode != 0) Close();
  Clear();
  if (counted) nvdic::Module().ObjectDestroyed();
}

std::span<const InterfaceEntry> CMetaFrames::Interfaces() {
  static constexpr InterfaceEntry table[] = {Entry<CMetaFrames, IMetaFrames>(IID_IMetaFrames)};
  return table;
}

// Covers the frames as well, since each counts itself. Frames added afterwards would be counted
// again.
void CMetaFrames::Uncount() {
  if (counted) nvdic::Module().ObjectDestroyed();
  counted = false;
  for (int i = 0; i < frames.Count(); ++i) frames[i]->Uncount();
}

// Clear also drops the reference to the cached paradigm, so a caller that shares must set paradigm
// after this call, not before.
void CMetaFrames::CopyFramesFrom(const CMetaFrames& from, bool share) {
  Clear();
  for (int i = 0; i < from.frames.Count(); ++i) {
    auto* frame = ComObject<CMetaFrame>::Create(this);
    try {
      frames.Insert(frames.Count(), frame);
    } catch (...) {
      // Until the insertion succeeds, the list does not own the frame, and its first reference
      // must be given up here.
      frame->Release();
      throw;
    }
    frame->SetIndex(i);
    if (share)
      frame->ShareFrom(*from.frames[i]);
    else
      frame->CopyFrom(*from.frames[i]);
  }
}

// Mode 1 creates a new file, 2 reads an existing one and 3 edits an existing one; 0 means closed.
// The name is the language as two hex digits: language 9 opens "09.frm".
HRESULT CMetaFrames::Open(BYTE lang, BYTE openMode) {
  if (mode != 0) return NV_E_ALREADYOPEN;
  char fileName[16];
  std::snprintf(fileName, sizeof(fileName), "%02x.frm", lang & 0xFF);
  path = nvdic::DicSystemFolder() + fileName;
  language = lang;
  DWORD access, share, disposition;
  switch (openMode) {
    case 1:
      access = GENERIC_READ | GENERIC_WRITE, share = 0, disposition = CREATE_NEW;
      break;
    case 2:
      access = GENERIC_READ, share = FILE_SHARE_READ, disposition = OPEN_EXISTING;
      break;
    case 3:
      access = GENERIC_READ | GENERIC_WRITE, share = 0, disposition = OPEN_EXISTING;
      break;
    default:
      return E_INVALIDARG;
  }
  HANDLE opened = CreateFileA(path.Text(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) {
    SetLastErrorFile(path.Text());
    return HResultFromLastError();
  }
  // Whoever saves the file holds it unshared: with it open here, no save of it
  // runs, and a temporary file of one was left by a kill.
  nvdic::RemoveLeftTemporaries(path.Text());
  if (openMode == 1) Clear();
  mode = openMode;
  file = opened;
  if (openMode == 1) return S_OK;

  // A file that cannot be read leaves nothing open and nothing half read.
  auto fail = [this](HRESULT hr) {
    // The handle is closed directly and not through Close, which would delete an empty file. The
    // result code is worked out before this runs, so closing cannot overwrite the last error it
    // came from.
    CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
    mode = 0;
    Clear();
    SetLastErrorFile(path.Text());
    return hr;
  };
  DWORD high = 0;
  // GetFileSize returns 0xFFFFFFFF both on failure and as a real low half of a size; only a last
  // error set since this line tells them apart.
  SetLastError(0);
  DWORD size = GetFileSize(file, &high);
  if (size == INVALID_FILE_SIZE && GetLastError() != 0) return fail(HResultFromLastError());
  if (size == 0 && high == 0) {
    // Being edited, a new file is empty until saved; read for use, an empty
    // file is a damaged one: a language without paradigms inflects nothing.
    return openMode == 2 ? fail(HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT)) : S_OK;
  }

  // The read loop and the buffer work with a single 32-bit size, plus one byte for the terminator.
  if (high != 0 || size == 0xFFFFFFFFu) return fail(HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT));
  try {
    const std::string key(path.Text());
    // Only read-only opens use the cache; the others get an unknown version and always parse.
    // Comparing sizes checks that the file at the path agrees with the one behind the handle.
    const nvdic::FileVersion version = openMode == 2 ? nvdic::FileVersion::Of(key) : nvdic::FileVersion();
    if (version.known && version.size == size) {
      if (auto cached = CachedParadigm(key, version)) {
        CopyFramesFrom(*cached, true);
        // Set only now, because CopyFramesFrom clears it.
        paradigm = std::move(cached);
        return S_OK;
      }
    }
    std::unique_ptr<BYTE[]> text = std::make_unique_for_overwrite<BYTE[]>(std::size_t(size) + 1);
    BYTE* out = text.get();
    for (DWORD left = size; left > 0;) {
      DWORD got = 0;
      if (!ReadFile(file, out, left, &got, nullptr)) return fail(HResultFromLastError());
      // The file ended before the size it reported; without this the loop would never finish.
      if (got == 0) return fail(HRESULT_FROM_WIN32(ERROR_HANDLE_EOF));
      out += got;
      left -= got;
    }
    ScrambleText(text.get(), size);
    // Files written by Save already end in a scrambled zero. This one ends the text of a file that
    // lacks it.
    text[size] = 0;
    ReadText(reinterpret_cast<const char*>(text.get()));
    // Kept only when the file at the path is still the one that was read.
    if (version.known && version.size == size && nvdic::FileVersion::Of(key) == version) {
      // The cache gets a collection of its own, since the caller can still change this one. It
      // leaves the module's count, so that the cache does not keep the module looking in use, and
      // it is frozen before other threads can reach it.
      auto paradigm = std::make_shared<CMetaFrames>();
      paradigm->language = language;
      paradigm->CopyFramesFrom(*this, false);
      paradigm->Uncount();
      for (int i = 0; i < paradigm->frames.Count(); ++i) paradigm->frames[i]->Freeze();
      RememberParadigm(key, version, std::move(paradigm));
    }
  } catch (const CMetaFrame::eInvalidMetaFrame&) {
    return fail(HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT));
  } catch (const CStrs::eInvalidKeyString&) {
    return fail(HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT));
  } catch (const std::bad_alloc&) {
    return fail(E_OUTOFMEMORY);
  } catch (const CStr::eOutOfMemory&) {
    return fail(E_OUTOFMEMORY);
  }
  return S_OK;
}

// The terminator is scrambled and written along with the text, so even a collection without frames
// gives a file of one byte, which Close does not take for an unsaved one.
HRESULT CMetaFrames::Save() {
  if (mode == 0) return NV_E_NOTOPEN;
  if (mode == 2) return NV_E_READONLY;
  try {
    CStr text = WriteText();
    std::size_t n = std::size_t(text.Length()) + 1;
    std::unique_ptr<BYTE[]> bytes = std::make_unique_for_overwrite<BYTE[]>(n);
    std::memcpy(bytes.get(), text.Text(), n);
    ScrambleText(bytes.get(), n);
    return nvdic::SaveFileAtomically(path.Text(), bytes.get(), n, &file, GENERIC_READ | GENERIC_WRITE, 0);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const CStr::eOutOfMemory&) {
    return E_OUTOFMEMORY;
  }
}

// Reports the first error but carries on: whatever fails, the collection ends closed and empty.
// Unsaved changes are dropped.
HRESULT CMetaFrames::Close() {
  if (mode == 0) return NV_E_NOTOPEN;
  HRESULT hr = S_OK;
  bool empty = false;
  if (file != INVALID_HANDLE_VALUE) {
    DWORD high = 0;
    SetLastError(0);
    // The size has to be asked for while the handle is open. If that fails, empty stays false and
    // the file is not deleted.
    DWORD size = GetFileSize(file, &high);
    if (size == INVALID_FILE_SIZE && GetLastError() != 0)
      hr = HResultFromLastError();
    else
      empty = size == 0 && high == 0;
    if (!CloseHandle(file) && SUCCEEDED(hr)) hr = HResultFromLastError();
    file = INVALID_HANDLE_VALUE;
  }
  // A collection created and never saved leaves no file behind.
  if (empty && !DeleteFileA(path.Text()) && SUCCEEDED(hr)) hr = HResultFromLastError();
  mode = 0;
  Clear();
  return hr;
}

// Releases the frames instead of deleting them, so one that a caller still holds a reference to
// lives on outside the collection.
HRESULT CMetaFrames::Clear() {
  paradigm.reset();
  for (int i = 0; i < frames.Count(); ++i) frames[i]->Release();
  frames.Remove(0, frames.Count());
  return S_OK;
}

// Returns null when the collection is full. The frame's first reference belongs to the collection
// and none is added for the caller, so the pointer must not be released without an AddRef.
IMetaFrame* CMetaFrames::Add(const CStr& frameName, const CStr& frameDescription) {
  if (frames.Count() >= kMaxItems) return nullptr;
  // With a frame added, the collection no longer equals the cached paradigm. The other frames go
  // on sharing their contents, which each holds by itself.
  paradigm.reset();
  auto* frame = ComObject<CMetaFrame>::Create(this);
  frame->SetName(frameName);
  frame->SetDescription(frameDescription);
  try {
    frames.Insert(frames.Count(), frame);
  } catch (...) {
    frame->Release();
    throw;
  }
  frame->SetIndex(frames.Count() - 1);
  return frame;
}

void CMetaFrames::Remove(short at) {
  if (at < 0 || at >= frames.Count()) return;
  paradigm.reset();
  frames[at]->Release();
  frames.Remove(at, 1);
  // Keeps each frame's own index equal to its place in the list.
  for (int i = at; i < frames.Count(); ++i) frames[i]->SetIndex(i);
}

// As with Add, the caller gets no reference of its own.
IMetaFrame* CMetaFrames::GetItem(short at) {
  if (at < 0 || at >= frames.Count()) return nullptr;
  return frames[at];
}

// Returns the first match. Names set through SetName have lost parentheses, commas and line
// breaks, so a name containing these does not find them.
IMetaFrame* CMetaFrames::FindByName(const CStr& frameName) {
  for (int i = 0; i < frames.Count(); ++i)
    if (frames[i]->GetName() == frameName) return frames[i];
  return nullptr;
}

// The old frames go only once the text has been split. A malformed line throws with the frames so
// far still in the list; Open clears them on that path.
void CMetaFrames::ReadText(const char* text) {
  CStrs lines;
  lines.Split(text, '\n');
  Clear();
  // Frame numbers are handed out as shorts, so more lines than that could not be addressed.
  if (lines.Count() > kMaxItems) throw CMetaFrame::eInvalidMetaFrame();
  for (int i = 0; i < lines.Count(); ++i) {
    auto* frame = ComObject<CMetaFrame>::Create(this);
    try {
      frames.Insert(frames.Count(), frame);
    } catch (...) {
      frame->Release();
      throw;
    }
    frame->SetIndex(i);
    frame->ReadLine(lines[i]);
  }
}

CStr CMetaFrames::WriteText() const {
  CStrs lines;
  for (int i = 0; i < frames.Count(); ++i) lines.Add(frames[i]->WriteLine());
  return lines.Join('\n');
}

// XOR with a fixed byte undoes itself, so the same call scrambles for Save and unscrambles for
// Open.
void CMetaFrames::ScrambleText(BYTE* data, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) data[i] ^= nvdic::kFrmStepByte;
}

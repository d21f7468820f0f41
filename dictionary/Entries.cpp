/*
 * Builds, edits, copies and writes out dictionary entries. A CFrameSets list holds
 * reference-counted CFrameSet entries; an entry owns CFrame objects, and a frame owns CTranslation
 * objects. Edits in a translation or frame pass up to the entry through NoteChange, while a new
 * base inflection or form callback is noted apart, so that ReinflectLike can reset just those.
 * Text is read from the entry down to its frames and written in the same item order. Forms follow
 * the meta frame's rules unless a stored form overrides them, and copies can share translations
 * until TakeTranslations makes them the frame's own.
 */
#include "dictionary/Entries.h"

#include <cassert>
#include <utility>
#include <vector>

#include "dictionary/DicModule.h"
#include "dictionary/DicObject.h"

namespace {

// Passed where the meta frame calls take an index, to ask for a lookup by the name in the text
// argument. As a short it is -32768, so it cannot clash with a real index, which is zero or more.
constexpr short kByName = static_cast<short>(0x8000);

// A "*" part whose own entry was not found.
CStrData* UnresolvedPart() { return CStrs::UData::Value(-1).data; }

// Entries read for "*" parts read their own parts in turn; a damaged file whose
// parts lead back to themselves must not recurse without end.
thread_local int t_partDepth = 0;
// A part met at this depth is not looked up and stays unresolved; SetKey does the counting. The
// counter is per thread, so lookups on one thread do not use up the depth of another.
constexpr int kMaxPartDepth = 8;

// Texts that would end an item of the entry text.
CStr ItemText(const CStr& text) {
  CStr clean = text;
  clean.RemoveChars("(),");
  return clean;
}

// Compares addresses only, through const void*. It therefore needs the interface passed as `item`
// to sit at the start of the object; a pointer that is not in the list gives -1.
template <class T>
int IndexOf(const TVector<T*>& list, const void* item) {
  for (int i = 0; i < list.Count(); ++i)
    if (static_cast<const void*>(list[i]) == item) return i;
  return -1;
}

CStr MetaName(IMetaFrame* meta) { return meta != nullptr ? meta->GetName() : CStr(); }

}  // namespace

// ---------------------------------------------------------------------------
// CFrameSets

CFrameSets::CFrameSets() : flags(0), tag(0) {}

CFrameSets::~CFrameSets() {
  for (int i = 0; i < entries.Count(); ++i) entries[i]->Release();
}

std::span<const InterfaceEntry> CFrameSets::Interfaces() {
  static constexpr InterfaceEntry table[] = {Entry<CFrameSets, IFrameSets>(IID_IFrameSets)};
  return table;
}

LONG CFrameSets::Add(IFrameSet* entry) {
  changed = true;
  int at = entries.Count();
  entries.Insert(at, entry);
  entry->AddRef();
  flags |= entry->GetFlags();
  return at;
}

void CFrameSets::AddAll(IFrameSets* other) {
  // Adding the list to itself would never end, as each Add raises the count the loop tests.
  if (other == nullptr || other == this) return;
  for (LONG i = 0; i < other->GetCount(); ++i) Add(other->GetItem(i));
}

LONG CFrameSets::Remove(LONG index) {
  changed = true;
  IFrameSet* entry = entries[index];
  entries.Remove(index);
  entry->Release();
  // A flag may come from several entries, so it cannot just be cleared: with flags 1 and 3,
  // removing the entry with 3 must leave 1.
  flags = 0;
  for (int i = 0; i < entries.Count(); ++i) flags |= entries[i]->GetFlags();
  return entries.Count();
}

LONG CFrameSets::HasFrameNamed(const CStr& name) {
  for (int i = 0; i < entries.Count(); ++i) {
    IFrameSet* entry = entries[i];
    for (LONG f = 0; f < entry->GetFrameCount(); ++f)
      if (MetaName(entry->GetFrame(f)->GetMetaFrame()) == name) return 1;
  }
  return 0;
}

// With `others` zero the frames of this name go; otherwise they stay and the rest go. Both loops
// run backwards so that a removal does not shift items still to be visited. Frames are removed
// from the entries themselves, so other holders of an entry see the change too. Entries left
// without frames drop out of the list.
void CFrameSets::RemoveFramesNamed(const CStr& name, LONG others) {
  changed = true;
  for (int i = entries.Count() - 1; i >= 0; --i) {
    IFrameSet* entry = entries[i];
    for (LONG f = entry->GetFrameCount() - 1; f >= 0; --f) {
      bool same = MetaName(entry->GetFrame(f)->GetMetaFrame()) == name;
      if (same != (others != 0)) entry->RemoveFrame(f);
    }
    if (entry->GetFrameCount() == 0) {
      entries.Remove(i);
      entry->Release();
    }
  }
}

// ---------------------------------------------------------------------------
// CTranslation

CTranslation::CTranslation(CFrame* holder) : frame(holder) {}

CTranslation::~CTranslation() = default;

std::span<const InterfaceEntry> CTranslation::Interfaces() {
  static constexpr InterfaceEntry table[] = {Entry<CTranslation, ITranslation>(IID_ITranslation)};
  return table;
}

void CTranslation::NoteChange() {
  if (frame != nullptr) frame->NoteChange();
}

// Returns the text as kept, which can differ from `value`. FindTranslation compares with the kept
// text, so a search for "set (up)" misses what is stored as "set up".
CStr CTranslation::SetText(const CStr& value) {
  NoteChange();
  CStr clean = value;
  clean.CollapseBlanks();
  clean.RemoveChars("(),");
  text = clean;
  return text;
}

LONG CTranslation::AddCondition(const SCondition* condition) {
  NoteChange();
  int at = conditions.Count();
  conditions.Insert(at, *condition);
  return at;
}

void CTranslation::SetCondition(LONG index, const SCondition* condition) {
  NoteChange();
  conditions[index] = *condition;
}

void CTranslation::RemoveCondition(LONG index) {
  NoteChange();
  conditions.Remove(index);
}

void CTranslation::ClearConditions() {
  NoteChange();
  conditions = TVector<SCondition>();
}

void CTranslation::ReadConditions(const CStr& value) {
  NoteChange();
  nvdic::ReadConditions(value, frame != nullptr ? frame->MetaFrames() : nullptr, conditions);
}

CStr CTranslation::WriteConditions(IMetaFrames* frames) const {
  if (conditions.Count() == 0) return CStr();
  return nvdic::WriteConditions(conditions, frames);
}

// ---------------------------------------------------------------------------
// CFrame

CFrame::CFrame(CFrameSet* holder)
    : entry(holder),
      metaFrame(nullptr),
      metaIndex(-1),
      checkConditions(1),
      formCallback(nullptr),
      formContext(nullptr),
      baseInflection(-1),
      baseRule(-1) {}

CFrame::~CFrame() {
  for (int i = 0; i < translations.Count(); ++i) translations[i]->Release();
  if (shared != nullptr) shared->Release();
}

std::span<const InterfaceEntry> CFrame::Interfaces() {
  static constexpr InterfaceEntry table[] = {::Entry<CFrame, IFrame>(IID_IFrame)};
  return table;
}

IMetaFrames* CFrame::MetaFrames() const {
  if (metaFrame != nullptr && metaFrame->GetOwner() != nullptr) return metaFrame->GetOwner();
  return entry != nullptr ? entry->MetaFrames() : nullptr;
}

// The set may hold the last reference, so this call can destroy the frame; nothing may touch the
// object after it.
void CFrame::RemoveFromSet() {
  if (entry != nullptr) entry->RemoveFrameObject(this);
}

IFrameSet* CFrame::GetFrameSet() { return entry; }

void CFrame::NoteChange() {
  if (entry != nullptr) entry->NoteChange();
}

// Starts the frame afresh: stored forms and attributes go, since they refer to the previous meta
// frame by number, and the defaults of the new one are set. A null meta frame leaves an empty name
// and index -1.
void CFrame::SetMetaFrame(IMetaFrame* meta) {
  NoteChange();
  metaFrame = meta;
  storedForms.Clear();
  attributes = TVector<SFrameAttr>();
  name = MetaName(meta);
  metaIndex = meta != nullptr ? meta->GetIndex() : -1;
  if (meta == nullptr) return;
  for (LONG a = 0; a < meta->GetAttributeCount(); ++a) {
    LONG isDefault = 0;
    meta->GetAttribute(static_cast<short>(a), nullptr, nullptr, &isDefault);
    if (isDefault == 0) continue;
    LONG values = meta->GetValueCount(static_cast<short>(a));
    // An attribute without listed values is recorded with value -1, the mark for free text that
    // WriteText writes with a "*".
    if (values == 0) {
      SetAttribute(static_cast<short>(a), -1, CStr());
      continue;
    }
    for (LONG v = 0; v < values; ++v) {
      LONG valueDefault = 0;
      meta->GetValue(static_cast<short>(a), static_cast<short>(v), nullptr, nullptr, &valueDefault);
      if (valueDefault != 0) SetAttribute(static_cast<short>(a), static_cast<short>(v), CStr());
    }
  }
}

void CFrame::SetFormCallback(FormCallbackFunc callback, void* context) {
  if ((callback != nullptr || formCallback != nullptr) && entry != nullptr) entry->NoteReinflection();
  formCallback = callback;
  formContext = callback != nullptr ? context : nullptr;
}

void CFrame::GetAttribute(short i, short* attribute, short* value, CStr* text) {
  const SFrameAttr& a = attributes[i];
  if (attribute != nullptr) *attribute = a.attribute;
  if (value != nullptr) *value = a.value;
  if (text != nullptr) *text = a.text;
}

void CFrame::SetAttribute(short attribute, short value, const CStr& text) {
  NoteChange();
  SFrameAttr record{attribute, value, ItemText(text)};
  for (int i = 0; i < attributes.Count(); ++i)
    if (attributes[i].attribute == attribute) {
      attributes[i] = record;
      return;
    }
  attributes.Insert(attributes.Count(), record);
}

void CFrame::RemoveAttribute(short attribute) {
  NoteChange();
  for (int i = 0; i < attributes.Count(); ++i)
    if (attributes[i].attribute == attribute) {
      attributes.Remove(i);
      return;
    }
}

// The result is borrowed: the frame keeps the reference. Shared translations are copied first, so
// the caller gets an object of this frame and can change it without touching the frame that lent
// them.
ITranslation* CFrame::FindTranslation(const CStr& text) {
  TakeTranslations();
  for (int i = 0; i < translations.Count(); ++i)
    if (translations[i]->GetText() == text) return translations[i];
  return nullptr;
}

ITranslation* CFrame::AddTranslation() {
  NoteChange();
  TakeTranslations();
  CTranslation* t = ComObject<CTranslation>::Create(this);
  try {
    translations.Insert(translations.Count(), t);
  } catch (...) {
    t->Release();
    throw;
  }
  return t;
}

namespace {
// Translations of `holder` equal to `from`; none are left behind on a failure.
TVector<CTranslation*> CopyTranslations(const TVector<CTranslation*>& from, CFrame* holder) {
  TVector<CTranslation*> copies;
  try {
    for (int i = 0; i < from.Count(); ++i) {
      CTranslation* t = ComObject<CTranslation>::Create(holder);
      try {
        copies.Insert(i, t);
      } catch (...) {
        t->Release();
        throw;
      }
      t->CopyTextsOf(*from[i]);
    }
  } catch (...) {
    for (int i = 0; i < copies.Count(); ++i) copies[i]->Release();
    throw;
  }
  return copies;
}
}  // namespace

void CFrame::TakeTranslations() {
  if (shared == nullptr) return;
  assert(translations.Count() == 0);
  // The copy is finished before the share is given up. If copying throws, `translations` is still
  // empty and `shared` still set, so the frame is as it was.
  translations = CopyTranslations(shared->translations, this);
  std::exchange(shared, nullptr)->Release();
}

LONG CFrame::MoveTranslation(ITranslation* item, ITranslation* before) {
  NoteChange();
  TakeTranslations();
  int from = IndexOf(translations, item), to = IndexOf(translations, before);
  if (from < 0 || to < 0) return 0;
  translations.Move(from, to);
  return 1;
}

LONG CFrame::RemoveTranslation(LONG index) {
  NoteChange();
  TakeTranslations();
  CTranslation* t = translations[index];
  translations.Remove(index);
  t->Release();
  return 1;
}

LONG CFrame::RemoveTranslationByText(const CStr& text) {
  TakeTranslations();
  for (int i = 0; i < translations.Count(); ++i)
    if (translations[i]->GetText() == text) return RemoveTranslation(i);
  return 0;
}

// The callback receives the form by pointer and may rewrite it. It is run on stored and on
// generated forms, but not where GetForm or MakeForm falls back to the bare key.
void CFrame::Finish(CStr* form) {
  if (formCallback == nullptr) return;
  CStr metaName = MetaName(metaFrame);
  formCallback(form, &metaName, formContext);
}

// The pair is packed into the number kept with each text, inflection in the high half and rule in
// the low one; Halves takes them in the order rule, inflection.
int CFrame::FindStoredForm(short inflection, short rule) const {
  for (int i = 0; i < storedForms.Count(); ++i)
    if (storedForms.GetHigh(i) == inflection && storedForms.GetLow(i) == rule) return i;
  return -1;
}

// A negative inflection or rule asks for the frame's base form. A pair beyond the meta frame's
// range gives the key, as does a frame without a base pair. Otherwise a stored form wins if
// `useStored` allows it, and MakeForm generates the rest.
CStr CFrame::GetForm(short inflection, short rule, LONG useStored, LONG emptyOnFail) {
  if (inflection < 0 || rule < 0) {
    inflection = baseInflection;
    rule = baseRule;
  } else if (metaFrame == nullptr || inflection >= metaFrame->GetInflectionCount() ||
             rule >= metaFrame->GetRuleCount(inflection)) {
    inflection = rule = -1;
  }
  if (inflection < 0 || rule < 0 || metaFrame == nullptr) return entry != nullptr ? entry->GetKey() : CStr();
  if (useStored != 0) {
    int i = FindStoredForm(inflection, rule);
    if (i >= 0) {
      CStr form = storedForms[i];
      Finish(&form);
      return form;
    }
  }
  return MakeForm(inflection, rule, emptyOnFail);
}

// Generates a form without regard to those stored in this frame, which is what lets SetForm
// compare the two. With `emptyOnFail` set, failed conditions give an empty text; without it they
// give the key, which looks the same as a form equal to the key.
CStr CFrame::MakeForm(short inflection, short rule, LONG emptyOnFail) {
  CStr key = entry != nullptr ? entry->GetKey() : CStr();
  if (metaFrame == nullptr) return emptyOnFail != 0 ? CStr() : key;
  if (checkConditions != 0) {
    // The attributes are flattened into one row: (3, 1) and (5, 0) become 3, 1, 5, 0. The count
    // passed on is 4, the number of shorts and not of pairs.
    std::vector<short> pairs;
    pairs.reserve(static_cast<std::size_t>(attributes.Count()) * 2);
    for (int i = 0; i < attributes.Count(); ++i) {
      pairs.push_back(attributes[i].attribute);
      pairs.push_back(attributes[i].value);
    }
    if (metaFrame->MatchConditions(inflection, rule, pairs.data(), static_cast<short>(pairs.size())) == 0)
      return emptyOnFail != 0 ? CStr() : key;
  }
  if (entry == nullptr || entry->PartCount() == 0) {
    CStr form = metaFrame->Inflect(key, inflection, rule);
    Finish(&form);
    return form;
  }
  // Plain parts are copied and marked ones inflected: for "*look up", where "look" gives "looked",
  // the result is "looked up".
  CStr joined;
  for (int p = 0; p < entry->PartCount(); ++p) {
    if (p > 0) joined += entry->Separator();
    const CStr& part = entry->PartText(p);
    bool unresolved = false;
    CFrameSet* linked = entry->PartEntry(p, &unresolved);
    if (linked == nullptr && !unresolved) {
      joined += part;
      continue;
    }
    CStr piece;
    CFrame* model = linked != nullptr
                        ? static_cast<CFrame*>(linked->FindFrameByMetaIndex(static_cast<short>(metaFrame->GetIndex())))
                        : nullptr;
    if (model != nullptr) {
      // Conditions are a matter for this frame's attributes, dealt with above; the linked frame's
      // own attributes must not turn the form down.
      model->checkConditions = 0;
      piece = model->GetForm(inflection, rule, 1, 0);
      model->checkConditions = 1;
      // The linked entry may be written in another case, so the piece takes the case class of the
      // part as it stands in this key.
      piece.SetCaseClass(part.CaseClass());
    } else {
      piece = metaFrame->Inflect(part, inflection, rule);
      if (piece.IsEmpty()) piece = part;
    }
    Finish(&piece);
    joined += piece;
  }
  return joined;
}

// Keeps just the exceptions to the rules: with "goed" generated, "went" is stored, and setting
// "goed" later drops the stored form. Returns 0 for a pair that does not exist, or where no form
// can be generated and none is stored yet.
LONG CFrame::SetForm(const CStr& form, short inflection, short rule) {
  // A pair the meta frame does not have cannot be stored or named.
  if (metaFrame == nullptr || inflection < 0 || rule < 0 || inflection >= metaFrame->GetInflectionCount() ||
      rule >= metaFrame->GetRuleCount(inflection))
    return 0;
  NoteChange();
  CStr clean = ItemText(form);
  int i = FindStoredForm(inflection, rule);
  CStr generated = MakeForm(inflection, rule, 1);
  if (i < 0 && generated.IsEmpty()) return 0;
  if (generated == clean) {
    if (i >= 0) storedForms.RemoveAt(i);
    return 1;
  }
  if (i >= 0)
    storedForms.SetText(i, clean);
  else
    storedForms.Add(clean, CStrs::UData::Halves(rule, inflection));
  return 1;
}

// Chooses which form GetForm gives for a negative pair. A pair outside the meta frame is reduced
// to -1, -1. This is noted as reinflection, not as a change of the entry's content.
void CFrame::SetBaseInflection(short inflection, short rule) {
  if (entry != nullptr) entry->NoteReinflection();
  baseInflection = inflection;
  baseRule = rule;
  if (inflection >= 0 && rule >= 0 &&
      (metaFrame == nullptr || inflection >= metaFrame->GetInflectionCount() ||
       rule >= metaFrame->GetRuleCount(inflection)))
    baseInflection = baseRule = -1;
  if (metaFrame == nullptr) {
    name = CStr();
    metaIndex = -1;
    return;
  }
  name = metaFrame->GetName();
  metaIndex = metaFrame->GetIndex();
  if (baseInflection < 0 || baseRule < 0) return;
  CStr ruleName;
  metaFrame->FindRule(baseInflection, baseRule, &ruleName, nullptr);
  // A rule named ">noun" makes the frame report the meta frame "noun" in `name` and `metaIndex`,
  // while `metaFrame` stays as it was and goes on generating the forms. If no such meta frame is
  // found, the frame keeps its own name.
  if (ruleName[0] != '>') return;
  IMetaFrames* owner = metaFrame->GetOwner();
  IMetaFrame* switched = owner != nullptr ? owner->FindByName(ruleName.From(1)) : nullptr;
  if (switched == nullptr) return;
  name = switched->GetName();
  metaIndex = switched->GetIndex();
}

short CFrame::GetBaseInflection(short* inflection, short* rule) {
  if (inflection != nullptr) *inflection = baseInflection;
  if (rule != nullptr) *rule = baseRule;
  return baseRule;
}

namespace {
// Compares by language and name, not by pointer, so frames from two different sets can match. A
// meta frame without an owner has no language to compare and does not match.
bool SameKind(IMetaFrame* a, IMetaFrame* b) {
  if (a == nullptr || b == nullptr) return false;
  IMetaFrames* oa = a->GetOwner();
  IMetaFrames* ob = b->GetOwner();
  if (oa == nullptr || ob == nullptr || oa->GetLanguage() != ob->GetLanguage()) return false;
  return a->GetName() == b->GetName();
}
}  // namespace

LONG CFrame::CopyAttributesFrom(IFrame* other) {
  if (other == nullptr || !SameKind(metaFrame, other->GetMetaFrame())) return 0;
  if (other == this) return 1;
  NoteChange();
  TVector<SFrameAttr> copy;
  for (short i = 0; i < other->GetAttributeCount(); ++i) {
    SFrameAttr a{0, 0, CStr()};
    other->GetAttribute(i, &a.attribute, &a.value, &a.text);
    copy.Insert(copy.Count(), a);
  }
  attributes = std::move(copy);
  return 1;
}

// Derives forms by analogy: the tail of the model's key that differs from its form is replaced at
// the end of this key. From "go" and "went", "undergo" loses "go" at position 5 and becomes
// "underwent". SetForm then stores the result only if the rules give something else. A key that
// does not end in that tail keeps the form it had.
LONG CFrame::InflectLike(IFrame* model) {
  if (model == nullptr || !SameKind(metaFrame, model->GetMetaFrame())) return 0;
  IFrameSet* modelEntry = model->GetFrameSet();
  CStr modelKey = modelEntry != nullptr ? modelEntry->GetKey() : CStr();
  CStr key = entry != nullptr ? entry->GetKey() : CStr();
  for (LONG i = 0; i < metaFrame->GetInflectionCount(); ++i) {
    for (LONG j = 0; j < metaFrame->GetRuleCount(static_cast<short>(i)); ++j) {
      CStr modelForm = model->GetForm(static_cast<short>(i), static_cast<short>(j), 1, 0);
      CStr tail, replacement;
      if (modelForm.IsEmpty()) {
        tail = key;
      } else {
        int p = modelKey.FirstDifference(modelForm);
        if (p < 0) {
          tail = modelKey;
          replacement = modelForm;
        } else {
          tail = modelKey.From(p);
          replacement = modelForm.From(p);
        }
      }
      int at = key.EndsWith(tail, 1);
      if (at < 0) continue;
      CStr result = key;
      result.ReplaceFrom(at, replacement);
      SetForm(result, static_cast<short>(i), static_cast<short>(j));
    }
  }
  return 1;
}

template <class To, class From>
void CFrame::CopyForms(To& to, const From& from) {
  to.metaIndex = from.metaIndex;
  to.name = from.name;
  to.storedForms = from.storedForms;
  to.checkConditions = from.checkConditions;
  to.attributes = from.attributes;
  to.baseInflection = from.baseInflection;
  to.baseRule = from.baseRule;
}

CFrame* CFrame::CopyFor(CFrameSet* holder, bool unchanging) const {
  CFrame* copy = ComObject<CFrame>::Create(holder);
  try {
    copy->metaFrame = metaFrame;
    CopyForms(*copy, *this);
    copy->formCallback = formCallback;
    copy->formContext = formContext;
    if (unchanging) {
      // A copy of a sharing frame points at the first source, so a chain does not grow beyond one
      // step. The reference keeps the source alive while it is shared. Its translations must not
      // change meanwhile, as the change would reach the copy.
      CFrame* source = shared != nullptr ? shared : const_cast<CFrame*>(this);
      source->AddRef();
      copy->shared = source;
    } else {
      copy->translations = CopyTranslations(Translations(), copy);
    }
  } catch (...) {
    copy->Release();
    throw;
  }
  return copy;
}

namespace {
void FreezeText(CStr& text, std::size_t& bytes) {
  if (text.IsEmpty()) return;
  text.Freeze();
  // Counts the buffer header, the characters and the closing zero: a text of length 5 adds
  // sizeof(CStr::SBuffer) + 6. A text used in several places is counted at each of them.
  bytes += sizeof(CStr::SBuffer) + static_cast<std::size_t>(text.Length()) + 1;
}

void FreezeTexts(CStrs& list, std::size_t& bytes) {
  for (int i = 0; i < list.Count(); ++i) FreezeText(list[i], bytes);
}
}  // namespace

void CFrame::ToImage(SFrameImage& image, std::size_t& bytes) const {
  CopyForms(image, *this);
  const TVector<CTranslation*>& own = Translations();
  image.translations.reserve(static_cast<std::size_t>(own.Count()));
  for (int i = 0; i < own.Count(); ++i) image.translations.push_back({own[i]->text, own[i]->conditions});
  FreezeText(image.name, bytes);
  FreezeTexts(image.storedForms, bytes);
  for (int i = 0; i < image.attributes.Count(); ++i) FreezeText(image.attributes[i].text, bytes);
  for (auto& t : image.translations) FreezeText(t.text, bytes);
}

CFrame* CFrame::FromImage(CFrameSet* holder, const SFrameImage& image, IMetaFrame* meta) {
  CFrame* frame = ComObject<CFrame>::Create(holder);
  try {
    frame->metaFrame = meta;
    CopyForms(*frame, image);
    for (const auto& t : image.translations) {
      CTranslation* copy = static_cast<CTranslation*>(frame->AddTranslation());
      copy->text = t.text;
      copy->conditions = t.conditions;
    }
  } catch (...) {
    frame->Release();
    throw;
  }
  return frame;
}

// Reads the items meta frame name, attributes, forms and translations, the last three being lists
// of their own. The meta frame is assigned directly and not through SetMetaFrame, so its default
// attributes do not appear unless the text names them. An unknown meta frame name throws before
// the frame's data is replaced.
void CFrame::ReadText(const CStr& text) {
  NoteChange();
  CStrs items;
  items.SplitList(text.Text());
  IMetaFrames* frames = entry != nullptr ? entry->MetaFrames() : nullptr;
  IMetaFrame* meta = items.Count() > 0 && frames != nullptr ? frames->FindByName(items[0]) : nullptr;
  if (meta == nullptr) throw eUnknownMetaFrame();
  metaFrame = meta;
  name = meta->GetName();
  metaIndex = meta->GetIndex();

  if (items.Count() > 1 && !items[1].IsEmpty()) {
    CStrs attrs;
    attrs.SplitList(items[1].Text());
    // Attributes come as name and value. A "*" before the value marks free text; an attribute or
    // value the meta frame does not know is skipped, and so is a last name without a value.
    for (int k = 0; k + 1 < attrs.Count(); k += 2) {
      CStr attrName = attrs[k];
      short a = meta->GetAttribute(kByName, &attrName, nullptr, nullptr);
      if (a < 0) continue;
      const CStr& valueText = attrs[k + 1];
      if (valueText[0] == '*') {
        SetAttribute(a, -1, valueText.From(1));
        continue;
      }
      CStr valueName = valueText;
      short v = meta->GetValue(a, kByName, &valueName, nullptr, nullptr);
      if (v >= 0) SetAttribute(a, v, CStr());
    }
  }
  if (items.Count() > 2 && !items[2].IsEmpty()) {
    CStrs forms;
    forms.SplitList(items[2].Text());
    // Forms come in threes: inflection, rule, text. One with an unknown inflection is still
    // stored, under -1, -1, where GetForm cannot reach it and WriteText leaves it out.
    for (int k = 0; k + 2 < forms.Count(); k += 3) {
      CStr inflName = forms[k], ruleName = forms[k + 1];
      short inflection = meta->GetInflection(kByName, &inflName, nullptr);
      short rule = inflection < 0 ? static_cast<short>(-1) : meta->FindRule(inflection, kByName, &ruleName, nullptr);
      if (inflection < 0) rule = -1;
      storedForms.Add(forms[k + 2], CStrs::UData::Halves(rule, inflection));
    }
  }
  if (items.Count() > 3 && !items[3].IsEmpty()) {
    CStrs list;
    list.SplitList(items[3].Text());
    for (int k = 0; k < list.Count(); k += 2) {
      CTranslation* t = static_cast<CTranslation*>(AddTranslation());
      t->SetText(list[k]);
      if (k + 1 < list.Count()) t->ReadConditions(list[k + 1]);
    }
  }
}

CStr CFrame::WriteText() const {
  if (metaFrame == nullptr) return CStr();
  CStrs attrs;
  for (int i = 0; i < attributes.Count(); ++i) {
    const SFrameAttr& a = attributes[i];
    CStr attrName;
    if (metaFrame->FindAttribute(a.attribute, &attrName) < 0) continue;
    CStr valueText;
    if (a.value >= 0) {
      if (metaFrame->FindValue(a.attribute, a.value, &valueText) < 0) continue;
    } else {
      // A free text is kept; without one the attribute's own name stands in.
      valueText = CStr("*") + (a.text.IsEmpty() ? attrName : a.text);
    }
    attrs.Add(attrName);
    attrs.Add(valueText);
  }
  CStrs forms;
  for (int i = 0; i < storedForms.Count(); ++i) {
    short inflection = storedForms.GetHigh(i), rule = storedForms.GetLow(i);
    CStr inflName, ruleName;
    // A form stored for a pair the meta frame cannot name is not written.
    if (inflection < 0 || rule < 0 || metaFrame->GetInflection(inflection, &inflName, nullptr) < 0 ||
        metaFrame->FindRule(inflection, rule, &ruleName, nullptr) < 0)
      continue;
    forms.Add(inflName);
    forms.Add(ruleName);
    forms.Add(storedForms[i]);
  }
  CStrs list;
  const TVector<CTranslation*>& own = Translations();
  for (int i = 0; i < own.Count(); ++i) {
    list.Add(own[i]->GetText());
    // Written even when there are no conditions: the empty item keeps the list in pairs for
    // ReadText.
    list.Add(own[i]->WriteConditions(MetaFrames()));
  }
  CStr text = "(";
  // Takes the name from the meta frame and not from `name`, which SetBaseInflection may have
  // switched to another one.
  text += metaFrame->GetName();
  text += ",";
  text += attrs.FormatList();
  text += ",";
  text += forms.FormatList();
  text += ",";
  text += list.FormatList();
  text += ")";
  return text;
}

// ---------------------------------------------------------------------------
// CFrameSet

CFrameSet::CFrameSet(CDicObject* direction) : owner(direction), flags(0), index(-1) {}

CFrameSet::~CFrameSet() {
  ClearFrames();
  ReleaseParts();
}

std::span<const InterfaceEntry> CFrameSet::Interfaces() {
  static constexpr InterfaceEntry table[] = {Entry<CFrameSet, IFrameSet>(IID_IFrameSet)};
  return table;
}

IMetaFrames* CFrameSet::MetaFrames() const { return owner != nullptr ? owner->GetMetaFrames() : nullptr; }

// The datum of a part has three states: null for plain text, the unresolved mark, or an entry
// pointer on which this set holds a reference. The mark is no real address and must be tested for
// before the cast. The pointer returned is borrowed.
CFrameSet* CFrameSet::PartEntry(int i, bool* unresolved) const {
  CStrData* datum = parts.GetData(i);
  *unresolved = datum == UnresolvedPart();
  if (datum == nullptr || *unresolved) return nullptr;
  return reinterpret_cast<CFrameSet*>(datum);
}

void CFrameSet::ReleaseParts() {
  for (int i = 0; i < parts.Count(); ++i) {
    bool unresolved = false;
    if (CFrameSet* linked = PartEntry(i, &unresolved)) linked->Release();
  }
  parts.Clear();
}

// Cleans the key and breaks it into parts. Blanks take precedence over hyphens as separator, so
// "x-ray *tube" has the parts "x-ray" and "tube", the second looked up as an entry. Without a
// separator the stars are just dropped: "*go" becomes "go" with no parts. Returns the key as kept.
CStr CFrameSet::SetKey(const CStr& value, LONG split) {
  changed = true;
  key = value;
  flags = 0;
  key.CollapseBlanks();
  // A one-character key may itself be a parenthesis or comma; removing it would leave the key
  // empty.
  if (key.Length() > 1) key.RemoveChars("(),");
  ReleaseParts();
  separator = CStr();
  if (split != 0) {
    // The search for a hyphen starts at position 1, so in "-ness" the leading hyphen belongs to
    // the word.
    if (key.Find(' ') >= 0)
      separator = " ";
    else if (key.Find('-', 1) >= 0)
      separator = "-";
  }
  if (separator.IsEmpty()) {
    key.RemoveChars("*");
    return key;
  }
  CStrs pieces;
  pieces.Split(key.Text(), separator[0]);
  for (int i = 0; i < pieces.Count(); ++i) {
    CStr part = pieces[i];
    if (part[0] != '*') {
      parts.Add(part);
      continue;
    }
    part.RemoveChars("*");
    CStrData* datum = UnresolvedPart();
    if (owner != nullptr && !part.IsEmpty() && t_partDepth < kMaxPartDepth) {
      ++t_partDepth;
      IFrameSets* found = nullptr;
      try {
        found = owner->Lookup(part, CStr(), 1);
      } catch (...) {
        --t_partDepth;
        throw;
      }
      --t_partDepth;
      if (found != nullptr) {
        if (found->GetCount() > 0) {
          IFrameSet* first = found->GetItem(0);
          // Taken before `found` is released, since that list may hold the only other reference to
          // the entry; ReleaseParts gives it back.
          first->AddRef();
          datum = reinterpret_cast<CStrData*>(static_cast<CFrameSet*>(first));
        }
        found->Release();
      }
    }
    parts.Add(part, CStrs::UData(datum));
  }
  key.RemoveChars("*");
  return key;
}

// Rebuilds the marked text from the parts: "look up" with its first part marked comes out as
// "*look up". Unresolved parts get their star too, so the mark survives being written and read
// again.
CStr CFrameSet::GetMarkedKey(char* separatorOut) {
  if (parts.Count() == 0) {
    if (separatorOut != nullptr) *separatorOut = 0;
    return key;
  }
  if (separatorOut != nullptr) *separatorOut = separator[0];
  CStr marked;
  for (int i = 0; i < parts.Count(); ++i) {
    if (i > 0) marked += separator;
    if (parts.GetData(i) != nullptr) marked += "*";
    marked += parts[i];
  }
  return marked;
}

// Takes over the caller's reference even when it throws, so the caller must not release the frame
// in either case.
void CFrameSet::AdoptFrame(CFrame* frame) {
  changed = true;
  try {
    frames.Insert(frames.Count(), frame);
  } catch (...) {
    frame->Release();
    throw;
  }
}

IFrame* CFrameSet::AddFrame() {
  CFrame* frame = ComObject<CFrame>::Create(this);
  AdoptFrame(frame);
  return frame;
}

// An unknown meta frame name gives null and adds nothing; an empty one adds a frame without a meta
// frame. An unknown attribute or value is passed over and the frame is added all the same.
IFrame* CFrameSet::AddFrameFor(const CStr& metaName, const CStr& attribute, const CStr& value) {
  IMetaFrame* meta = nullptr;
  if (!metaName.IsEmpty()) {
    IMetaFrames* all = MetaFrames();
    meta = all != nullptr ? all->FindByName(metaName) : nullptr;
    if (meta == nullptr) return nullptr;
  }
  CFrame* frame = ComObject<CFrame>::Create(this);
  if (meta != nullptr) {
    frame->SetMetaFrame(meta);
    if (!attribute.IsEmpty()) {
      CStr attrName = attribute;
      short a = meta->GetAttribute(kByName, &attrName, nullptr, nullptr);
      if (a >= 0) {
        CStr valueName = value;
        short v = meta->GetValue(a, kByName, &valueName, nullptr, nullptr);
        if (v >= 0) frame->SetAttribute(a, v, CStr());
      }
    }
  }
  AdoptFrame(frame);
  return frame;
}

void CFrameSet::RemoveFrame(LONG i) {
  changed = true;
  CFrame* frame = frames[i];
  frames.Remove(i);
  frame->Release();
}

void CFrameSet::RemoveFrameObject(CFrame* frame) {
  int i = IndexOf(frames, frame);
  if (i >= 0) RemoveFrame(i);
}

LONG CFrameSet::MoveFrame(IFrame* item, IFrame* before) {
  int from = IndexOf(frames, item), to = IndexOf(frames, before);
  if (from < 0 || to < 0) return 0;
  changed = true;
  frames.Move(from, to);
  return 1;
}

IFrame* CFrameSet::FindFrameByMetaIndex(short metaIndexWanted) {
  IMetaFrames* all = MetaFrames();
  IMetaFrame* wanted = all != nullptr ? all->GetItem(metaIndexWanted) : nullptr;
  for (int i = 0; i < frames.Count(); ++i) {
    IMetaFrame* meta = frames[i]->GetMetaFrame();
    if (meta == nullptr) continue;
    // With a set of meta frames at hand the match is by pointer; without one, the index has to do.
    if (wanted != nullptr ? meta == wanted : meta->GetIndex() == metaIndexWanted) return frames[i];
  }
  return nullptr;
}

IFrame* CFrameSet::FindFrameByMetaName(const CStr& metaName) {
  IMetaFrames* all = MetaFrames();
  IMetaFrame* wanted = all != nullptr ? all->FindByName(metaName) : nullptr;
  if (wanted == nullptr) return nullptr;
  for (int i = 0; i < frames.Count(); ++i)
    if (frames[i]->GetMetaFrame() == wanted) return frames[i];
  return nullptr;
}

// A returned frame does not prove a match: if no frame of that kind has the text, the last such
// frame is returned with `*found` null. A null result means that there is no frame of that kind.
IFrame* CFrameSet::FindTranslation(const CStr& metaName, ITranslation** found, const CStr& text) {
  IMetaFrames* all = MetaFrames();
  IMetaFrame* wanted = all != nullptr ? all->FindByName(metaName) : nullptr;
  IFrame* last = nullptr;
  if (found != nullptr) *found = nullptr;
  if (wanted == nullptr) return nullptr;
  for (int i = 0; i < frames.Count(); ++i) {
    CFrame* frame = frames[i];
    if (frame->GetMetaFrame() != wanted) continue;
    last = frame;
    if (ITranslation* t = frame->FindTranslation(text)) {
      if (found != nullptr) *found = t;
      return frame;
    }
  }
  return last;
}

void CFrameSet::ClearFrames() {
  changed = true;
  // The list is emptied before the frames are released, so nothing run by a release can find them
  // in it.
  TVector<CFrame*> old = std::move(frames);
  for (int i = 0; i < old.Count(); ++i) old[i]->Release();
}

LONG CFrameSet::AddLink(const CStr& link) {
  if (link == key || links.Find(link) >= 0) return 0;
  changed = true;
  links.Insert(links.Count(), link);
  return 1;
}

LONG CFrameSet::RemoveLink(const CStr& link) {
  int i = links.Find(link);
  if (i < 0) return 0;
  changed = true;
  links.Remove(i);
  return 1;
}

// Expects the order links, marked key, frames. Old frames, links and parts are dropped in any
// case, while the old key stays if the text gives none.
void CFrameSet::ReadText(const CStr& text) {
  ClearFrames();
  links = TVector<CStr>();
  ReleaseParts();
  separator = CStr();
  CStrs items;
  items.SplitList(text.Text());
  if (items.Count() == 0) return;
  if (!items[0].IsEmpty()) {
    CStrs list;
    list.SplitList(items[0].Text());
    for (int i = 0; i < list.Count(); ++i) links.Insert(links.Count(), list[i]);
  }
  if (items.Count() > 1 && !items[1].IsEmpty()) SetKey(items[1], 1);
  for (int i = 2; i < items.Count(); ++i) {
    // An empty item stands where a key "," was written unquoted.
    if (items[i].IsEmpty()) continue;
    CFrame* frame = ComObject<CFrame>::Create(this);
    // Adopted before it is read: if its text throws, the entry already owns the frame and will
    // release it.
    AdoptFrame(frame);
    frame->ReadText(items[i]);
  }
}

CFrameSet* CFrameSet::Copy(bool unchanging) const {
  // CopyHeader takes no references, yet both sets would release the entries linked to their parts.
  // An entry with marked parts, resolved or not, is therefore not copied and gives null.
  for (int i = 0; i < parts.Count(); ++i)
    if (parts.GetData(i) != nullptr) return nullptr;
  CFrameSet* copy = ComObject<CFrameSet>::Create(owner);
  try {
    CopyHeader(*copy, *this);
    for (int i = 0; i < frames.Count(); ++i) {
      copy->AdoptFrame(frames[i]->CopyFor(copy, unchanging));
    }
    // AdoptFrame raised the flag while the copy was being built; the finished copy starts as
    // unchanged.
    copy->changed = false;
  } catch (...) {
    copy->Release();
    throw;
  }
  return copy;
}

template <class To, class From>
void CFrameSet::CopyHeader(To& to, const From& from) {
  to.parts = from.parts;
  to.separator = from.separator;
  to.key = from.key;
  to.flags = from.flags;
  to.index = from.index;
  to.links = from.links;
}

// Brings an entry back to the model's inflection state without copying it anew. Frames are paired
// by position, so both entries must have the same frames in the same order; the assert tests just
// the count, and only in debug builds.
void CFrameSet::ReinflectLike(const CFrameSet& model) {
  assert(!changed && frames.Count() == model.frames.Count());
  for (int i = 0; i < frames.Count(); ++i) {
    CFrame& frame = *frames[i];
    const CFrame& from = *model.frames[i];
    frame.baseInflection = from.baseInflection;
    frame.baseRule = from.baseRule;
    frame.name = from.name;
    frame.metaIndex = from.metaIndex;
    frame.formCallback = nullptr;
    frame.formContext = nullptr;
  }
  reinflected = false;
}

// True if exactly `holders` references to the entry exist and each frame is held by the entry
// alone. A frame that lends its translations to a copy has a second reference and makes this
// false.
bool CFrameSet::HeldOnlyBy(ULONG holders) {
  if (ReferenceCount(this) != holders) return false;
  for (int i = 0; i < frames.Count(); ++i)
    if (ReferenceCount(frames[i]) != 1) return false;
  return true;
}

std::unique_ptr<SEntryImage> CFrameSet::MakeImage() const {
  for (int i = 0; i < parts.Count(); ++i)
    if (parts.GetData(i) != nullptr) return nullptr;
  auto image = std::make_unique<SEntryImage>();
  CopyHeader(*image, *this);
  image->frames.resize(static_cast<std::size_t>(frames.Count()));
  std::size_t bytes = 0;
  for (int i = 0; i < frames.Count(); ++i) frames[i]->ToImage(image->frames[static_cast<std::size_t>(i)], bytes);
  FreezeTexts(image->parts, bytes);
  FreezeText(image->separator, bytes);
  FreezeText(image->key, bytes);
  for (int i = 0; i < image->links.Count(); ++i) FreezeText(image->links[i], bytes);
  image->bytes = bytes;
  return image;
}

CFrameSet* CFrameSet::FromImage(CDicObject* direction, const SEntryImage& image) {
  IMetaFrames* metas = direction->GetMetaFrames();
  // Checked before anything is built: each frame needs a meta frame at its index in this
  // direction, and a shared one. Otherwise the null result tells the caller that the image cannot
  // be used here.
  for (const auto& frame : image.frames) {
    auto* meta = static_cast<CMetaFrame*>(metas->GetItem(static_cast<short>(frame.metaIndex)));
    if (meta == nullptr || !meta->IsShared()) return nullptr;
  }
  CFrameSet* copy = ComObject<CFrameSet>::Create(direction);
  try {
    CopyHeader(*copy, image);
    for (const auto& frame : image.frames) {
      copy->AdoptFrame(CFrame::FromImage(copy, frame, metas->GetItem(static_cast<short>(frame.metaIndex))));
    }
  } catch (...) {
    copy->Release();
    throw;
  }
  return copy;
}

// Writes links, marked key and frames as one list. With no links the first item is empty but its
// comma stays, so that ReadText still finds the key in second place.
CStr CFrameSet::WriteText() {
  CStr text = "(";
  if (links.Count() > 0) {
    CStrs list;
    for (int i = 0; i < links.Count(); ++i) list.Add(links[i]);
    text += list.FormatList();
  }
  text += ",";
  // A one-character key "(" or ")" would break the list; it is left out, as a
  // dictionary read takes the key from the file before the text.
  CStr marked = GetMarkedKey(nullptr);
  if (marked != "(" && marked != ")") text += marked;
  for (int i = 0; i < frames.Count(); ++i) {
    CStr frame = frames[i]->WriteText();
    // A frame without a meta frame writes an empty text and is left out.
    if (frame.IsEmpty()) continue;
    text += ",";
    text += frame;
  }
  text += ")";
  return text;
}

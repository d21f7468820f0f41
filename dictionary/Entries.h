#pragma once
// The entry objects behind the dictionary interfaces, and the entry text that the
// dictionary files store beside each key.

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "dictionary/Dic.h"
#include "dictionary/DicModule.h"
#include "include/Containers.h"

class CDicObject;
class CFrameSet;
class CFrame;
struct SFrameImage;
struct SEntryImage;

// A lookup result.
class CFrameSets : public IFrameSets {
 public:
  NV_TASK_ALLOCATED
  CFrameSets();

  static ServerModule& TheModule() { return nvdic::Module(); }
  static std::span<const InterfaceEntry> Interfaces();

  LONG Add(IFrameSet* entry) override;
  void AddAll(IFrameSets* other) override;
  LONG Remove(LONG index) override;
  IFrameSet* GetItem(LONG index) override { return entries[index]; }
  LONG GetFlags() override { return flags; }
  LONG GetCount() override { return entries.Count(); }
  void SetTag(LONG value) override {
    changed = true;
    tag = value;
  }
  LONG GetTag() override { return tag; }
  LONG HasFrameNamed(const CStr& name) override;
  void RemoveFramesNamed(const CStr& name, LONG others) override;

  // Whether the list was changed since Settle: a list handed out again must
  // still hold just what it was made with.
  bool Changed() const { return changed; }
  void Settle() { changed = false; }

 protected:
  ~CFrameSets();

 private:
  TVector<IFrameSet*> entries;
  LONG flags;
  LONG tag;
  bool changed = false;
};

// How many references `object` has now.
inline ULONG ReferenceCount(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

class CTranslation : public ITranslation {
 public:
  NV_TASK_ALLOCATED
  explicit CTranslation(CFrame* holder);

  static ServerModule& TheModule() { return nvdic::Module(); }
  static std::span<const InterfaceEntry> Interfaces();

  CStr SetText(const CStr& value) override;
  CStr GetText() override { return text; }
  LONG GetConditionCount() override { return conditions.Count(); }
  void GetCondition(LONG index, SCondition* out) override { *out = conditions[index]; }
  LONG AddCondition(const SCondition* condition) override;
  void SetCondition(LONG index, const SCondition* condition) override;
  void RemoveCondition(LONG index) override;
  void ClearConditions() override;

  void CopyTextsOf(const CTranslation& other) {
    text = other.text;
    conditions = other.conditions;
  }
  void ReadConditions(const CStr& value);
  // The conditions as text, their names taken from `frames`.
  CStr WriteConditions(IMetaFrames* frames) const;

 protected:
  ~CTranslation();

 private:
  friend class CFrame;
  void NoteChange();
  CFrame* frame;
  CStr text;
  TVector<SCondition> conditions;
};

class CFrame : public IFrame {
 public:
  NV_TASK_ALLOCATED
  struct SFrameAttr {
    short attribute;
    short value;
    CStr text;
  };

  explicit CFrame(CFrameSet* holder);

  static ServerModule& TheModule() { return nvdic::Module(); }
  static std::span<const InterfaceEntry> Interfaces();

  void RemoveFromSet() override;
  void SetMetaFrame(IMetaFrame* meta) override;
  IMetaFrame* GetMetaFrame() override { return metaFrame; }
  IFrameSet* GetFrameSet() override;
  CStr GetName() override { return name; }
  LONG GetMetaIndex() override { return metaIndex; }
  void SetFormCallback(FormCallbackFunc callback, void* context) override;
  short GetAttributeCount() override { return static_cast<short>(attributes.Count()); }
  void GetAttribute(short i, short* attribute, short* value, CStr* text) override;
  void SetAttribute(short attribute, short value, const CStr& text) override;
  void RemoveAttribute(short attribute) override;
  LONG GetTranslationCount() override { return Translations().Count(); }
  ITranslation* GetTranslation(LONG index) override {
    TakeTranslations();
    return translations[index];
  }
  ITranslation* FindTranslation(const CStr& text) override;
  ITranslation* AddTranslation() override;
  LONG MoveTranslation(ITranslation* item, ITranslation* before) override;
  LONG RemoveTranslation(LONG index) override;
  LONG RemoveTranslationByText(const CStr& text) override;
  CStr GetForm(short inflection, short rule, LONG useStored, LONG emptyOnFail) override;
  LONG SetForm(const CStr& form, short inflection, short rule) override;
  void SetBaseInflection(short inflection, short rule) override;
  short GetBaseInflection(short* inflection, short* rule) override;
  LONG CopyAttributesFrom(IFrame* other) override;
  LONG InflectLike(IFrame* model) override;

  CStr MakeForm(short inflection, short rule, LONG emptyOnFail);
  int FindStoredForm(short inflection, short rule) const;
  int GetStoredFormCount() const { return storedForms.Count(); }
  CStr GetStoredForm(int i) const { return storedForms[i]; }

  // Throws CStrs::eInvalidKeyString for a text that is not a list, and
  // eUnknownMetaFrame when it names a meta frame the direction does not have.
  void ReadText(const CStr& text);
  // The frame's text; empty for a frame without a meta frame (it cannot be named).
  CStr WriteText() const;
  CFrameSet* Entry() const { return entry; }
  // A frame of `holder` equal to this one, translations included. With
  // `unchanging` this frame is never changed again (a kept answer): the copy
  // reads its translations from this frame until one is asked for, since most
  // copies are read for their forms only.
  CFrame* CopyFor(CFrameSet* holder, bool unchanging) const;
  // This frame as an image with frozen texts; adds their bytes to `bytes`.
  void ToImage(SFrameImage& image, std::size_t& bytes) const;
  // A frame of `holder` equal to `image`, of the meta frame `meta`.
  static CFrame* FromImage(CFrameSet* holder, const SFrameImage& image, IMetaFrame* meta);

  struct eUnknownMetaFrame {};

 protected:
  ~CFrame();

 private:
  friend class CTranslation;
  friend class CFrameSet;
  IMetaFrames* MetaFrames() const;
  void Finish(CStr* form);
  void NoteChange();
  // What a frame, its copy and its image share besides meta frame and
  // translations: word class, stored forms, attributes, base inflection.
  template <class To, class From>
  static void CopyForms(To& to, const From& from);
  const TVector<CTranslation*>& Translations() const {
    return shared != nullptr ? shared->translations : translations;
  }
  // Gives the frame translations of its own in place of the shared ones.
  void TakeTranslations();

  CFrameSet* entry;
  IMetaFrame* metaFrame;
  CStrs storedForms;  // datum: high half inflection, low half rule
  CStr name;
  LONG metaIndex;
  LONG checkConditions;
  TVector<CTranslation*> translations;  // empty while `shared` is set
  CFrame* shared = nullptr;  // the unchanging frame whose translations stand for ours; one reference
  FormCallbackFunc formCallback;
  void* formContext;
  TVector<SFrameAttr> attributes;
  short baseInflection;
  short baseRule;
};

class CFrameSet : public IFrameSet {
 public:
  NV_TASK_ALLOCATED
  // `direction` gives the meta frames and the lookups of "*" parts; may be null
  // (then no part is linked and no meta frame is found).
  explicit CFrameSet(CDicObject* direction);

  static ServerModule& TheModule() { return nvdic::Module(); }
  static std::span<const InterfaceEntry> Interfaces();

  CStr SetKey(const CStr& value, LONG split) override;
  CStr GetKey() override { return key; }
  CStr GetMarkedKey(char* separatorOut) override;
  LONG GetIndex() override { return index; }
  LONG GetFlags() override { return flags; }
  void SetFlags(LONG value) override {
    changed = true;
    flags = value;
  }
  IFrame* AddFrame() override;
  IFrame* AddFrameFor(const CStr& metaName, const CStr& attribute, const CStr& value) override;
  void RemoveFrame(LONG i) override;
  IFrame* GetFrame(LONG i) override { return frames[i]; }
  LONG GetFrameCount() override { return frames.Count(); }
  LONG MoveFrame(IFrame* item, IFrame* before) override;
  IFrame* FindFrameByMetaIndex(short metaIndexWanted) override;
  IFrame* FindFrameByMetaName(const CStr& metaName) override;
  IFrame* FindTranslation(const CStr& metaName, ITranslation** found, const CStr& text) override;
  LONG GetLinkCount() override { return links.Count(); }
  CStr GetLink(LONG i) override { return links[i]; }

  // Throws CStrs::eInvalidKeyString or CFrame::eUnknownMetaFrame on a malformed text.
  void ReadText(const CStr& text);
  CStr WriteText();
  // A new entry equal to this one, as reading its text again would make it;
  // null for an entry with "*" parts, whose reading depends on other entries.
  // The texts are shared with this entry: both stay on one thread. For
  // `unchanging`, see CFrame::CopyFor.
  CFrameSet* Copy(bool unchanging = false) const;
  // This entry as an image (null where Copy gives null), its texts frozen: any
  // thread may copy them, and they stay allocated for the life of the process.
  std::unique_ptr<SEntryImage> MakeImage() const;
  // A new entry of `direction` equal to `image`; null when a meta frame it names
  // is not, unchanged, the one of the shared paradigm at that index.
  static CFrameSet* FromImage(CDicObject* direction, const SEntryImage& image);
  void SetIndex(LONG value) {
    changed = true;
    index = value;
  }
  LONG AddLink(const CStr& link);
  LONG RemoveLink(const CStr& link);
  void ClearFrames();
  LONG IsEmpty() const { return frames.Count() == 0 && links.Count() == 0 ? 1 : 0; }

  CDicObject* Owner() const { return owner; }
  IMetaFrames* MetaFrames() const;
  int PartCount() const { return parts.Count(); }
  const CStr& PartText(int i) const { return parts[i]; }
  // The part's linked entry, or null; `unresolved` tells a "*" part without entry.
  CFrameSet* PartEntry(int i, bool* unresolved) const;
  const CStr& Separator() const { return separator; }
  void RemoveFrameObject(CFrame* frame);

  // Whether the entry, a frame of it or a translation of one was changed since
  // it was made: a kept answer handed out as it is must not be handed out again
  // once its holder changed it. Setting base inflections and form callbacks
  // alone (what writing a word does) can be undone by ReinflectLike.
  bool Changed() const { return changed || reinflected; }
  bool ChangedMoreThanInflection() const { return changed; }
  void NoteChange() { changed = true; }
  void NoteReinflection() { reinflected = true; }
  // The frames' base inflections as in `model`, which this entry is a copy of
  // changed by no more than that, and no form callbacks.
  void ReinflectLike(const CFrameSet& model);
  // Nothing but its `holders` refers to the entry, and nothing but the entry to
  // its frames (no copy reads their translations): it may be handed out as it is.
  bool HeldOnlyBy(ULONG holders);

 protected:
  ~CFrameSet();

 private:
  void ReleaseParts();
  // What an entry, its copy and its image share besides the frames: parts,
  // separator, key, flags, index and links.
  template <class To, class From>
  static void CopyHeader(To& to, const From& from);
  // Appends `frame`, which the entry then owns; released when the list cannot
  // grow, so no way out leaks it.
  void AdoptFrame(CFrame* frame);

  CStrs parts;  // datum: 0 plain, -1 unresolved "*" part, else the part's entry
  CStr separator;
  CDicObject* owner;
  CStr key;
  LONG flags;
  LONG index;
  TVector<CFrame*> frames;
  TVector<CStr> links;
  bool changed = false;
  bool reinflected = false;
};

// An entry as its text reads, apart from any direction: its meta frames are
// named by index, and its texts are frozen.
struct SFrameImage {
  struct STranslation {
    CStr text;
    TVector<SCondition> conditions;
  };
  LONG metaIndex = -1;
  CStr name;
  CStrs storedForms;
  LONG checkConditions = 0;
  TVector<CFrame::SFrameAttr> attributes;
  short baseInflection = -1;
  short baseRule = -1;
  std::vector<STranslation> translations;
};

struct SEntryImage {
  CStrs parts;
  CStr separator;
  CStr key;
  LONG flags = 0;
  LONG index = -1;
  TVector<CStr> links;
  std::vector<SFrameImage> frames;
  std::size_t bytes = 0;  // of the frozen texts
};

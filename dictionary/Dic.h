#pragma once
// The dictionary interfaces: a dictionary object for one language pair (IDic), the
// entries it hands out (IFrameSet), their word classes (IFrame), translations
// (ITranslation) and lookup results (IFrameSets).
//
// References: objects contained in another (an entry of a list, a frame of an
// entry, a translation of a frame) are returned as plain pointers without a
// reference; objects made for the caller (lookup results, entries read, new
// entries and lists) come with one reference that the caller releases. A
// contained object points back to its holder without a reference, so the holder
// must outlive every use of its contents.
//
// The methods pass texts by reference and by value, so the interfaces are used
// only in-process by modules built on the same foundation library.

#include "dictionary/Conditions.h"
#include "dictionary/DicFile.h"
#include "dictionary/MetaFrames.h"
#include "include/Str.h"
#include "include/Strs.h"
#include "platform/com.h"

class IFrameSets;
class IFrameSet;
class IFrame;
class ITranslation;

// {4B7E6197-91C5-4F0A-B3D2-5E8C17A9F046} "Zarvek.Nolvex.Dic"
inline constexpr CLSID CLSID_Dic = {0x4B7E6197, 0x91C5, 0x4F0A, {0xB3, 0xD2, 0x5E, 0x8C, 0x17, 0xA9, 0xF0, 0x46}};
// {4B7E619A-91C5-4F0A-B3D2-5E8C17A9F046}
inline constexpr IID IID_IDic = {0x4B7E619A, 0x91C5, 0x4F0A, {0xB3, 0xD2, 0x5E, 0x8C, 0x17, 0xA9, 0xF0, 0x46}};
// {4B7E619B-91C5-4F0A-B3D2-5E8C17A9F046}
inline constexpr IID IID_IFrame = {0x4B7E619B, 0x91C5, 0x4F0A, {0xB3, 0xD2, 0x5E, 0x8C, 0x17, 0xA9, 0xF0, 0x46}};
// {4B7E619C-91C5-4F0A-B3D2-5E8C17A9F046}
inline constexpr IID IID_IFrameSet = {0x4B7E619C, 0x91C5, 0x4F0A, {0xB3, 0xD2, 0x5E, 0x8C, 0x17, 0xA9, 0xF0, 0x46}};
// {4B7E619D-91C5-4F0A-B3D2-5E8C17A9F046}
inline constexpr IID IID_IFrameSets = {0x4B7E619D, 0x91C5, 0x4F0A, {0xB3, 0xD2, 0x5E, 0x8C, 0x17, 0xA9, 0xF0, 0x46}};
// {4B7E619E-91C5-4F0A-B3D2-5E8C17A9F046}
inline constexpr IID IID_ITranslation = {0x4B7E619E, 0x91C5, 0x4F0A, {0xB3, 0xD2, 0x5E, 0x8C, 0x17, 0xA9, 0xF0, 0x46}};

// Dictionary codes besides those of the file store.
inline constexpr HRESULT DIC_S_ENUM_END = NV_S_ENUMEND;             // 0x00040204, end of an enumeration
inline constexpr HRESULT DIC_E_STAMPS_DIFFER = NV_E_STAMPMISMATCH;  // 0x80096005, the pair's files differ

// Open modes of IDic::Open.
inline constexpr BYTE DIC_MODE_NEW = 1;       // create a new user dictionary pair
inline constexpr BYTE DIC_MODE_SYSTEM = 2;    // the system pair, read-only; user dictionaries may be stacked
inline constexpr BYTE DIC_MODE_EDIT = 3;      // a user dictionary pair for editing (info required)

// Finishes a generated word form: `form` in and out, `metaName` the name of the
// frame's meta frame, `context` what was registered with the function. The
// target language's module supplies it; it runs inside the call that generates.
using FormCallbackFunc = void (*)(CStr* form, CStr* metaName, void* context);

// A lookup result: entries with their flags words OR-ed.
class IFrameSets : public IUnknown {
 public:
  // Holds a reference on the entry; returns its index.
  virtual LONG Add(IFrameSet* entry) = 0;
  // Every entry of another list made by this module, in order.
  virtual void AddAll(IFrameSets* other) = 0;
  // Returns the new count; the flags become those of the remaining entries.
  virtual LONG Remove(LONG index) = 0;
  virtual IFrameSet* GetItem(LONG index) = 0;
  virtual LONG GetFlags() = 0;
  virtual LONG GetCount() = 0;
  virtual void SetTag(LONG tag) = 0;
  virtual LONG GetTag() = 0;
  // Compare the names of the frames' meta frames (not their effective names).
  virtual LONG HasFrameNamed(const CStr& name) = 0;
  // Removes the frames named `name` (others 0) or the others (others nonzero);
  // an entry left without frames leaves the list. The flags stay.
  virtual void RemoveFramesNamed(const CStr& name, LONG others) = 0;

 protected:
  ~IFrameSets() = default;
};

// A dictionary entry: a key and one frame per word class.
class IFrameSet : public IUnknown {
 public:
  // Blanks collapsed, "()," removed from keys longer than one character; with
  // split nonzero the key is cut into parts at " " or "-", and each part marked
  // "*" is linked to its own entry. Returns the stored key (without marks).
  virtual CStr SetKey(const CStr& key, LONG split) = 0;
  virtual CStr GetKey() = 0;
  // The key with "*" before every linked part; the parts' separator (0 when the
  // key has no parts) is stored through `separator`.
  virtual CStr GetMarkedKey(char* separator) = 0;
  // Position in the dictionary file the entry was read from, -1 when none.
  virtual LONG GetIndex() = 0;
  virtual LONG GetFlags() = 0;
  virtual void SetFlags(LONG flags) = 0;
  // A new frame without a meta frame; the entry's reference is its only one.
  virtual IFrame* AddFrame() = 0;
  // A new frame of the named meta frame (with its defaults and, when both names
  // are known, the attribute value); null for an unknown meta-frame name.
  virtual IFrame* AddFrameFor(const CStr& metaName, const CStr& attribute, const CStr& value) = 0;
  virtual void RemoveFrame(LONG index) = 0;
  virtual IFrame* GetFrame(LONG index) = 0;
  virtual LONG GetFrameCount() = 0;
  // 1 when both are frames of this entry and `item` now stands before `before`.
  virtual LONG MoveFrame(IFrame* item, IFrame* before) = 0;
  virtual IFrame* FindFrameByMetaIndex(short index) = 0;
  virtual IFrame* FindFrameByMetaName(const CStr& name) = 0;
  // The frame (of meta frame `metaName`) holding a translation `text`, stored
  // through `found`; else null through `found` and the last frame of that meta
  // frame (or null).
  virtual IFrame* FindTranslation(const CStr& metaName, ITranslation** found, const CStr& text) = 0;
  // Back-links: keys of other entries that refer to this one.
  virtual LONG GetLinkCount() = 0;
  virtual CStr GetLink(LONG index) = 0;

 protected:
  ~IFrameSet() = default;
};

// One word class of an entry: meta frame, attribute values, irregular forms and
// translations.
class IFrame : public IUnknown {
 public:
  virtual void RemoveFromSet() = 0;
  // Empties the stored forms and attributes and seeds the meta frame's defaults.
  virtual void SetMetaFrame(IMetaFrame* metaFrame) = 0;
  virtual IMetaFrame* GetMetaFrame() = 0;
  virtual IFrameSet* GetFrameSet() = 0;
  // The effective word class (see SetBaseInflection).
  virtual CStr GetName() = 0;
  virtual LONG GetMetaIndex() = 0;
  // Every form the frame yields passes through `callback`; null removes it.
  virtual void SetFormCallback(FormCallbackFunc callback, void* context) = 0;
  virtual short GetAttributeCount() = 0;
  virtual void GetAttribute(short i, short* attribute, short* value, CStr* text) = 0;
  // Replaces the entry of that attribute or appends one; value -1 carries text.
  virtual void SetAttribute(short attribute, short value, const CStr& text) = 0;
  virtual void RemoveAttribute(short attribute) = 0;
  virtual LONG GetTranslationCount() = 0;
  virtual ITranslation* GetTranslation(LONG index) = 0;
  virtual ITranslation* FindTranslation(const CStr& text) = 0;
  // A new empty translation; the frame's reference is its only one.
  virtual ITranslation* AddTranslation() = 0;
  virtual LONG MoveTranslation(ITranslation* item, ITranslation* before) = 0;
  virtual LONG RemoveTranslation(LONG index) = 0;
  virtual LONG RemoveTranslationByText(const CStr& text) = 0;
  // The form for (inflection, rule): negative means the base inflection; a pair
  // out of range gives the key.
  virtual CStr GetForm(short inflection, short rule, LONG useStored, LONG emptyOnFail) = 0;
  // Stores `form` only when it differs from the regular one; 0 when the pair
  // does not apply to the word.
  virtual LONG SetForm(const CStr& form, short inflection, short rule) = 0;
  // The pair under which the word was found; sets the effective word class.
  virtual void SetBaseInflection(short inflection, short rule) = 0;
  virtual short GetBaseInflection(short* inflection, short* rule) = 0;
  virtual LONG CopyAttributesFrom(IFrame* other) = 0;
  // Stores the forms that follow the model's irregular forms.
  virtual LONG InflectLike(IFrame* model) = 0;

 protected:
  ~IFrame() = default;
};

// One translation of a frame with its conditions.
class ITranslation : public IUnknown {
 public:
  // Stores the text with blanks collapsed and "()," removed; returns it.
  virtual CStr SetText(const CStr& text) = 0;
  virtual CStr GetText() = 0;
  virtual LONG GetConditionCount() = 0;
  virtual void GetCondition(LONG index, SCondition* out) = 0;
  virtual LONG AddCondition(const SCondition* condition) = 0;
  virtual void SetCondition(LONG index, const SCondition* condition) = 0;
  virtual void RemoveCondition(LONG index) = 0;
  virtual void ClearConditions() = 0;

 protected:
  ~ITranslation() = default;
};

// The dictionary of one language pair: calls that take a language go to the
// direction whose source language it is (another language gets the "other"
// result: null, empty, 0, or E_INVALIDARG for edits).
class IDic : public IUnknown {
 public:
  virtual CStr GetVersionText() = 0;
  // Iterations: the caller sets *iterator to null before the first call and
  // stops on DIC_S_ENUM_END (a success code).
  virtual HRESULT EnumLanguagePairs(HANDLE* iterator, BYTE* source, BYTE* target) = 0;
  virtual HRESULT EnumUserDictionaries(HANDLE* iterator, BYTE source, BYTE target, CStr* name) = 0;
  virtual HRESULT RenameUserDictionary(const char* oldName, const char* newName, BYTE l1, BYTE l2) = 0;
  virtual HRESULT CopyUserDictionaries(CStrs* names, BYTE l1, BYTE l2) = 0;
  virtual HRESULT DeleteUserDictionaries(CStrs* names, BYTE l1, BYTE l2) = 0;
  virtual HRESULT Open(BYTE source, BYTE target, const char* name, BYTE mode, DicFileInfo* info) = 0;
  virtual HRESULT AddUserDictionary(const char* name) = 0;
  virtual HRESULT RemoveUserDictionary(const char* name) = 0;
  virtual HRESULT Save(DicFileInfo* info) = 0;
  virtual HRESULT Close() = 0;
  virtual BYTE GetSourceLanguage() = 0;
  virtual BYTE GetTargetLanguage() = 0;
  virtual IFrameSets* Lookup(BYTE language, CStr* word) = 0;
  virtual IFrameSets* LookupEx(BYTE language, CStr* word, CStr* written) = 0;
  virtual IFrameSet* GetEntryWithIndex(BYTE language, CStr* key, LONG* index) = 0;
  virtual IFrameSet* GetEntry(BYTE language, CStr* key) = 0;
  virtual CStr GetKeyAt(BYTE language, LONG index) = 0;
  virtual LONG GetEntryCount(BYTE language) = 0;
  virtual IFrameSet* NewFrameSet(BYTE language) = 0;
  virtual IFrameSets* NewFrameSets(BYTE language) = 0;
  virtual HRESULT SaveEntry(BYTE language, IFrameSet* entry) = 0;
  virtual HRESULT DeleteEntry(BYTE language, IFrameSet* entry) = 0;

 protected:
  ~IDic() = default;
};

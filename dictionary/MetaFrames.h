#pragma once
// The meta-frame interfaces: a language's word classes with their inflection
// paradigms. The engine and the language modules reach meta frames only through
// these.
//
// Name-or-index arguments are 16-bit: with bit 0x8000 set the item is looked up by
// the name in the accompanying text argument (its index is returned, or -1);
// otherwise the value is the index, and the item's name is written into the text.

#include "include/Str.h"
#include "include/Strs.h"
#include "platform/com.h"

class IMetaFrame;

// {4B7E6192-91C5-4F0A-B3D2-5E8C17A9F046}
inline constexpr IID IID_IMetaFrames = {0x4B7E6192, 0x91C5, 0x4F0A, {0xB3, 0xD2, 0x5E, 0x8C, 0x17, 0xA9, 0xF0, 0x46}};
// {4B7E6193-91C5-4F0A-B3D2-5E8C17A9F046}
inline constexpr IID IID_IMetaFrame = {0x4B7E6193, 0x91C5, 0x4F0A, {0xB3, 0xD2, 0x5E, 0x8C, 0x17, 0xA9, 0xF0, 0x46}};

class IMetaFrames : public IUnknown {
 public:
  // mode 1 creates the language's ".frm" file, 2 reads it, 3 edits it.
  virtual HRESULT Open(BYTE language, BYTE mode) = 0;
  virtual HRESULT Save() = 0;
  virtual HRESULT Close() = 0;
  virtual HRESULT Clear() = 0;
  // The collection's reference is the only one on the new meta frame.
  virtual IMetaFrame* Add(const CStr& name, const CStr& description) = 0;
  virtual void Remove(short index) = 0;
  virtual IMetaFrame* GetItem(short index) = 0;
  virtual IMetaFrame* FindByName(const CStr& name) = 0;
  virtual short GetCount() = 0;
  virtual BYTE GetLanguage() = 0;

 protected:
  ~IMetaFrames() = default;
};

class IMetaFrame : public IUnknown {
 public:
  virtual IMetaFrames* GetOwner() = 0;
  virtual CStr GetDescription() = 0;
  virtual CStr GetName() = 0;
  virtual LONG GetIndex() = 0;
  virtual LONG GetAttributeCount() = 0;
  virtual short GetAttribute(short attribute, CStr* name, CStr* description, LONG* isDefault) = 0;
  virtual short FindAttribute(short attribute, CStr* name) = 0;
  virtual LONG GetValueCount(short attribute) = 0;
  virtual short GetValue(short attribute, short value, CStr* name, CStr* description, LONG* isDefault) = 0;
  virtual short FindValue(short attribute, short value, CStr* name) = 0;
  virtual LONG GetInflectionCount() = 0;
  virtual short GetInflection(short inflection, CStr* name, CStr* description) = 0;
  virtual LONG GetRuleCount(short inflection) = 0;
  virtual short FindRule(short inflection, short rule, CStr* name, CStr* description) = 0;
  virtual short GetRule(short inflection, short rule, CStr* name, CStr* description, CStrs* conditions,
                        CStrs* rewrites) = 0;
  // `pairs` holds (attribute, value) pairs; `count` counts 16-bit values.
  virtual LONG MatchConditions(short inflection, short rule, const short* pairs, short count) = 0;
  virtual CStr ApplyRewrites(const CStr& word, const CStrs& rewrites) = 0;
  virtual CStr Inflect(const CStr& word, short inflection, short rule) = 0;
  // Appends base-form candidates, each datum (high: inflection, low: rule).
  virtual LONG Uninflect(const CStr& word, CStrs* candidates) = 0;
  virtual void SetDescription(const CStr& description) = 0;
  virtual void SetName(const CStr& name) = 0;
  virtual short AddAttribute(const CStr& name, const CStr& description, LONG isDefault) = 0;
  // 513 when the attribute already has a value of that name.
  virtual short AddValue(short attribute, const CStr& name, const CStr& description, LONG isDefault) = 0;
  virtual short AddInflection(const CStr& name, const CStr& description) = 0;
  virtual short AddRule(short inflection, const CStr& name, const CStr& description, const CStrs& conditions,
                        const CStrs& rewrites) = 0;
  virtual void RemoveAttribute(short attribute) = 0;
  virtual void RemoveValue(short attribute, short value) = 0;
  virtual void RemoveInflection(short inflection) = 0;
  virtual void RemoveRule(short inflection, short rule) = 0;

 protected:
  ~IMetaFrame() = default;
};

/*
 * Gives tests inert versions of the four dictionary interfaces, so that a fake has to write only
 * the calls its test cares about. The objects are not linked to each other: calls that would hand
 * out another object return null, and counts are 0, so code that walks a dictionary finds it
 * empty. Reference calls change nothing, so the test that creates a stub decides how long it
 * lives. The calls keep no state, and nothing set through one can be read back through another.
 */
#pragma once
// Do-nothing stand-ins for the dictionary's objects: every call gives back
// nothing (no interface, null, 0, an empty text, E_NOTIMPL) and references are
// not counted. A test's fake derives from one and overrides what it looks at.

#include "dictionary/Dic.h"

namespace nvtest {

// A frame without attributes, translations or forms. What is passed to a setter is dropped, so a
// fake that must remember it has to override the setter and its getter together.
class CFrameStub : public IFrame {
 public:
  // Refuses every interface, whatever id is asked for, and clears the result so the caller is not
  // left with an old pointer. A fake that is to be queried must override this.
  HRESULT QueryInterface(REFIID, void** ppv) override {
    if (ppv != nullptr) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // A constant 1 in both calls: Release never reaches 0 and never deletes, so a stub can be a
  // local or a member of the test.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  void RemoveFromSet() override {}
  void SetMetaFrame(IMetaFrame*) override {}
  IMetaFrame* GetMetaFrame() override { return nullptr; }
  IFrameSet* GetFrameSet() override { return nullptr; }
  CStr GetName() override { return CStr(); }
  // -1 rather than 0, so the answer cannot be mistaken for an index of 0.
  LONG GetMetaIndex() override { return -1; }
  void SetFormCallback(FormCallbackFunc, void*) override {}
  short GetAttributeCount() override { return 0; }
  // Leaves the three results unwritten. The count of 0 above keeps a loop over the attributes from
  // getting here, so a fake that raises the count should override this as well.
  void GetAttribute(short, short*, short*, CStr*) override {}
  void SetAttribute(short, short, const CStr&) override {}
  void RemoveAttribute(short) override {}
  LONG GetTranslationCount() override { return 0; }
  ITranslation* GetTranslation(LONG) override { return nullptr; }
  ITranslation* FindTranslation(const CStr&) override { return nullptr; }
  ITranslation* AddTranslation() override { return nullptr; }
  LONG MoveTranslation(ITranslation*, ITranslation*) override { return 0; }
  LONG RemoveTranslation(LONG) override { return 0; }
  LONG RemoveTranslationByText(const CStr&) override { return 0; }
  CStr GetForm(short, short, LONG, LONG) override { return CStr(); }
  LONG SetForm(const CStr&, short, short) override { return 0; }
  void SetBaseInflection(short, short) override {}
  // Returns 0 and does not write through either pointer.
  short GetBaseInflection(short*, short*) override { return 0; }
  LONG CopyAttributesFrom(IFrame*) override { return 0; }
  LONG InflectLike(IFrame*) override { return 0; }
};

// An entry with an empty key and no frames or links. A fake that gives it frames needs
// GetFrameCount and GetFrame to agree, since each answers on its own.
class CFrameSetStub : public IFrameSet {
 public:
  HRESULT QueryInterface(REFIID, void** ppv) override {
    if (ppv != nullptr) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  // Hands back the key it was given, yet does not store it: GetKey still returns an empty text
  // afterwards.
  CStr SetKey(const CStr& k, LONG) override { return k; }
  CStr GetKey() override { return CStr(); }
  // Goes through the virtual GetKey, so a fake that overrides only GetKey answers here with the
  // same text. The char argument is not written.
  CStr GetMarkedKey(char*) override { return GetKey(); }
  LONG GetIndex() override { return -1; }
  LONG GetFlags() override { return 0; }
  void SetFlags(LONG) override {}
  IFrame* AddFrame() override { return nullptr; }
  IFrame* AddFrameFor(const CStr&, const CStr&, const CStr&) override { return nullptr; }
  void RemoveFrame(LONG) override {}
  IFrame* GetFrame(LONG) override { return nullptr; }
  LONG GetFrameCount() override { return 0; }
  LONG MoveFrame(IFrame*, IFrame*) override { return 0; }
  IFrame* FindFrameByMetaIndex(short) override { return nullptr; }
  IFrame* FindFrameByMetaName(const CStr&) override { return nullptr; }
  IFrame* FindTranslation(const CStr&, ITranslation** found, const CStr&) override {
    // The result is cleared along with the null return, so a caller that looks only at found also
    // sees that there is none.
    if (found != nullptr) *found = nullptr;
    return nullptr;
  }
  LONG GetLinkCount() override { return 0; }
  CStr GetLink(LONG) override { return CStr(); }
};

// A lookup result holding no entries. Add takes no hold of the set it is given and the count stays
// 0, so a fake that collects entries must override Add, GetCount and GetItem together.
class CFrameSetsStub : public IFrameSets {
 public:
  HRESULT QueryInterface(REFIID, void** ppv) override {
    if (ppv != nullptr) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  LONG Add(IFrameSet*) override { return 0; }
  void AddAll(IFrameSets*) override {}
  LONG Remove(LONG) override { return 0; }
  IFrameSet* GetItem(LONG) override { return nullptr; }
  LONG GetFlags() override { return 0; }
  LONG GetCount() override { return 0; }
  void SetTag(LONG) override {}
  LONG GetTag() override { return 0; }
  LONG HasFrameNamed(const CStr&) override { return 0; }
  void RemoveFramesNamed(const CStr&, LONG) override {}
};

// A dictionary that cannot be opened and holds no entries. The calls returning HRESULT fail with
// E_NOTIMPL, except QueryInterface, which has its own code; the others return null, 0 or an empty
// text.
class CDicStub : public IDic {
 public:
  HRESULT QueryInterface(REFIID, void** ppv) override {
    if (ppv != nullptr) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  CStr GetVersionText() override { return CStr(); }
  // Neither the handle nor the language bytes are written, so a caller may use them only after
  // checking the result.
  HRESULT EnumLanguagePairs(HANDLE*, BYTE*, BYTE*) override { return E_NOTIMPL; }
  HRESULT EnumUserDictionaries(HANDLE*, BYTE, BYTE, CStr*) override { return E_NOTIMPL; }
  HRESULT RenameUserDictionary(const char*, const char*, BYTE, BYTE) override { return E_NOTIMPL; }
  HRESULT CopyUserDictionaries(CStrs*, BYTE, BYTE) override { return E_NOTIMPL; }
  HRESULT DeleteUserDictionaries(CStrs*, BYTE, BYTE) override { return E_NOTIMPL; }
  HRESULT Open(BYTE, BYTE, const char*, BYTE, DicFileInfo*) override { return E_NOTIMPL; }
  HRESULT AddUserDictionary(const char*) override { return E_NOTIMPL; }
  HRESULT RemoveUserDictionary(const char*) override { return E_NOTIMPL; }
  HRESULT Save(DicFileInfo*) override { return E_NOTIMPL; }
  // Fails like the others, so a fake for code that checks the result of closing has to override
  // it.
  HRESULT Close() override { return E_NOTIMPL; }
  BYTE GetSourceLanguage() override { return 0; }
  BYTE GetTargetLanguage() override { return 0; }
  // Null, not an empty IFrameSets, stands for no result here; a fake that wants an empty result
  // can return a CFrameSetsStub.
  IFrameSets* Lookup(BYTE, CStr*) override { return nullptr; }
  IFrameSets* LookupEx(BYTE, CStr*, CStr*) override { return nullptr; }
  IFrameSet* GetEntryWithIndex(BYTE, CStr*, LONG*) override { return nullptr; }
  IFrameSet* GetEntry(BYTE, CStr*) override { return nullptr; }
  CStr GetKeyAt(BYTE, LONG) override { return CStr(); }
  LONG GetEntryCount(BYTE) override { return 0; }
  IFrameSet* NewFrameSet(BYTE) override { return nullptr; }
  IFrameSets* NewFrameSets(BYTE) override { return nullptr; }
  HRESULT SaveEntry(BYTE, IFrameSet*) override { return E_NOTIMPL; }
  HRESULT DeleteEntry(BYTE, IFrameSet*) override { return E_NOTIMPL; }
};

}  // namespace nvtest

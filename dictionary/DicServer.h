/*
 * Declares the COM-style object behind IDic, built on two embedded CDicObject members. Calls on
 * entries carry a language byte, and Direction takes such a byte and gives a CDicObject pointer.
 * The object keeps the two language bytes itself, so the language getters answer without asking
 * either direction.
 */
#pragma once
// The dictionary object of one language pair: two directions opened and closed
// together, calls routed by language, and the user dictionaries on disk.

#include <span>

#include "dictionary/Dic.h"
#include "dictionary/DicModule.h"
#include "dictionary/DicObject.h"

class CDic : public IDic {
 public:
  CDic();

  static ServerModule& TheModule() { return nvdic::Module(); }
  static std::span<const InterfaceEntry> Interfaces();

  CStr GetVersionText() override;
  HRESULT EnumLanguagePairs(HANDLE* iterator, BYTE* sourceOut, BYTE* targetOut) override;
  HRESULT EnumUserDictionaries(HANDLE* iterator, BYTE l1, BYTE l2, CStr* name) override;
  HRESULT RenameUserDictionary(const char* oldName, const char* newName, BYTE l1, BYTE l2) override;
  HRESULT CopyUserDictionaries(CStrs* names, BYTE l1, BYTE l2) override;
  HRESULT DeleteUserDictionaries(CStrs* names, BYTE l1, BYTE l2) override;
  HRESULT Open(BYTE sourceLanguage, BYTE targetLanguage, const char* name, BYTE mode, DicFileInfo* info) override;
  HRESULT AddUserDictionary(const char* name) override;
  HRESULT RemoveUserDictionary(const char* name) override;
  HRESULT Save(DicFileInfo* info) override;
  HRESULT Close() override;
  BYTE GetSourceLanguage() override { return source; }
  BYTE GetTargetLanguage() override { return target; }
  IFrameSets* Lookup(BYTE language, CStr* word) override;
  IFrameSets* LookupEx(BYTE language, CStr* word, CStr* written) override;
  IFrameSet* GetEntryWithIndex(BYTE language, CStr* key, LONG* index) override;
  IFrameSet* GetEntry(BYTE language, CStr* key) override;
  CStr GetKeyAt(BYTE language, LONG index) override;
  LONG GetEntryCount(BYTE language) override;
  IFrameSet* NewFrameSet(BYTE language) override;
  IFrameSets* NewFrameSets(BYTE language) override;
  HRESULT SaveEntry(BYTE language, IFrameSet* entry) override;
  HRESULT DeleteEntry(BYTE language, IFrameSet* entry) override;

 protected:
  // Protected, so outside code can neither delete a CDic nor place one on the stack.
  ~CDic();

 private:
  CDicObject* Direction(BYTE language);
  HRESULT OpenBoth(BYTE sourceLanguage, BYTE targetLanguage, const char* name, BYTE mode, DicFileInfo* info);
  HRESULT AddBoth(const char* name);

  BYTE source;
  BYTE target;
  // Held by value: both directions are built before the constructor body runs and destroyed after
  // the destructor body, `backward` first, so their addresses stay the same for the whole life of
  // the object.
  CDicObject forward;
  CDicObject backward;
};

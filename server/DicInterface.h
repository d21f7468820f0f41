#pragma once
// The dictionary service's IDic as the translation server calls it: the whole
// slot order, so the table lines up with the service's object. The server calls
// only the slots it needs; the rest are declared to keep the order.

#include "platform/com.h"

class CStr;
class CStrs;
class IFrameSets;
class IFrameSet;
struct DicFileInfo;

// "Zarvek.Nolvex.Dic", in process.
inline constexpr CLSID CLSID_Dic{0x4B7E6197, 0x91C5, 0x4F0A, {0xB3, 0xD2, 0x5E, 0x8C, 0x17, 0xA9, 0xF0, 0x46}};
inline constexpr IID IID_IDic{0x4B7E619A, 0x91C5, 0x4F0A, {0xB3, 0xD2, 0x5E, 0x8C, 0x17, 0xA9, 0xF0, 0x46}};

class IDic : public IUnknown {
 public:
  virtual CStr GetVersionText() = 0;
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
  virtual IFrameSet* GetEntryWithIndex(BYTE language, CStr* key, long* index) = 0;
  virtual IFrameSet* GetEntry(BYTE language, CStr* key) = 0;
  virtual CStr GetKeyAt(BYTE language, long index) = 0;
  virtual long GetEntryCount(BYTE language) = 0;
  virtual IFrameSet* NewFrameSet(BYTE language) = 0;
  virtual IFrameSets* NewFrameSets(BYTE language) = 0;
  virtual HRESULT SaveEntry(BYTE language, IFrameSet* entry) = 0;
  virtual HRESULT DeleteEntry(BYTE language, IFrameSet* entry) = 0;

 protected:
  ~IDic() = default;
};

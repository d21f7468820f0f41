#pragma once
// Helpers of the Portuguese module's tests: features written as "name=value"
// lists, and a fake dictionary that records the entries the module makes.

#include <string>
#include <vector>

#include "dictionary/Dic.h"
#include "include/Properties.h"
#include "include/Str.h"

namespace pttest {

// "a=1 b=2" -> features in that order; "" -> none.
inline CProperties Features(const std::string& list) {
  CProperties f;
  std::size_t pos = 0;
  while (pos < list.size()) {
    std::size_t end = list.find(' ', pos);
    if (end == std::string::npos) end = list.size();
    std::string item = list.substr(pos, end - pos);
    std::size_t eq = item.find('=');
    if (!item.empty()) f.Set(item.substr(0, eq).c_str(), item.substr(eq + 1).c_str(), 1);
    pos = end + 1;
  }
  return f;
}

// The features in their order, as Features reads them.
inline std::string Format(const CProperties& f) {
  std::string out;
  for (int i = 0; i < f.Count(); ++i) {
    if (i > 0) out += ' ';
    out += std::string(f.names[i].Text()) + "=" + f.values[i].Text();
  }
  return out;
}

// An entry that only remembers what was asked of it.
class FakeFrameSet final : public IFrameSet {
 public:
  struct SFrameCall {
    std::string meta, attribute, value;
  };
  std::vector<SFrameCall> frames;
  std::string key;
  LONG split = -1;
  ULONG refs = 1;

  HRESULT QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }  // the test owns the object

  CStr SetKey(const CStr& k, LONG s) override {
    key = k.Text();
    split = s;
    return k;
  }
  CStr GetKey() override { return CStr(key.c_str()); }
  CStr GetMarkedKey(char* separator) override {
    *separator = 0;
    return GetKey();
  }
  LONG GetIndex() override { return -1; }
  LONG GetFlags() override { return 0; }
  void SetFlags(LONG) override {}
  IFrame* AddFrame() override { return nullptr; }
  IFrame* AddFrameFor(const CStr& meta, const CStr& attribute, const CStr& value) override {
    frames.push_back({meta.Text(), attribute.Text(), value.Text()});
    return nullptr;
  }
  void RemoveFrame(LONG) override {}
  IFrame* GetFrame(LONG) override { return nullptr; }
  LONG GetFrameCount() override { return static_cast<LONG>(frames.size()); }
  LONG MoveFrame(IFrame*, IFrame*) override { return 0; }
  IFrame* FindFrameByMetaIndex(short) override { return nullptr; }
  IFrame* FindFrameByMetaName(const CStr&) override { return nullptr; }
  IFrame* FindTranslation(const CStr&, ITranslation** found, const CStr&) override {
    *found = nullptr;
    return nullptr;
  }
  LONG GetLinkCount() override { return 0; }
  CStr GetLink(LONG) override { return CStr(); }
};

// A dictionary whose only working call is NewFrameSet.
class FakeDic final : public IDic {
 public:
  std::vector<BYTE> newEntryLanguages;
  std::vector<FakeFrameSet*> made;
  bool refuseEntries = false;

  FakeDic() = default;
  FakeDic(const FakeDic&) = delete;
  FakeDic& operator=(const FakeDic&) = delete;
  ~FakeDic() {
    for (FakeFrameSet* e : made) delete e;
  }

  HRESULT QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }

  IFrameSet* NewFrameSet(BYTE language) override {
    newEntryLanguages.push_back(language);
    if (refuseEntries) return nullptr;
    made.push_back(new FakeFrameSet);
    return made.back();
  }

  CStr GetVersionText() override { return CStr(); }
  HRESULT EnumLanguagePairs(HANDLE*, BYTE*, BYTE*) override { return E_NOTIMPL; }
  HRESULT EnumUserDictionaries(HANDLE*, BYTE, BYTE, CStr*) override { return E_NOTIMPL; }
  HRESULT RenameUserDictionary(const char*, const char*, BYTE, BYTE) override { return E_NOTIMPL; }
  HRESULT CopyUserDictionaries(CStrs*, BYTE, BYTE) override { return E_NOTIMPL; }
  HRESULT DeleteUserDictionaries(CStrs*, BYTE, BYTE) override { return E_NOTIMPL; }
  HRESULT Open(BYTE, BYTE, const char*, BYTE, DicFileInfo*) override { return E_NOTIMPL; }
  HRESULT AddUserDictionary(const char*) override { return E_NOTIMPL; }
  HRESULT RemoveUserDictionary(const char*) override { return E_NOTIMPL; }
  HRESULT Save(DicFileInfo*) override { return E_NOTIMPL; }
  HRESULT Close() override { return E_NOTIMPL; }
  BYTE GetSourceLanguage() override { return 0x16; }
  BYTE GetTargetLanguage() override { return 0x09; }
  IFrameSets* Lookup(BYTE, CStr*) override { return nullptr; }
  IFrameSets* LookupEx(BYTE, CStr*, CStr*) override { return nullptr; }
  IFrameSet* GetEntryWithIndex(BYTE, CStr*, LONG*) override { return nullptr; }
  IFrameSet* GetEntry(BYTE, CStr*) override { return nullptr; }
  CStr GetKeyAt(BYTE, LONG) override { return CStr(); }
  LONG GetEntryCount(BYTE) override { return 0; }
  IFrameSets* NewFrameSets(BYTE) override { return nullptr; }
  HRESULT SaveEntry(BYTE, IFrameSet*) override { return E_NOTIMPL; }
  HRESULT DeleteEntry(BYTE, IFrameSet*) override { return E_NOTIMPL; }
};

}  // namespace pttest

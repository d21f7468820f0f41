#pragma once
// Stand-ins for what the English module meets in the engine: a dictionary that
// records the entries made through it, lookup results whose frames are only
// names, and a parser (IParse) over hand-built stack nodes.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dictionary/Dic.h"
#include "engine/ParseShared.h"

namespace enparse_test {

using Features = std::vector<std::pair<std::string, std::string>>;

inline void SetAll(CProperties& target, const Features& features) {
  for (const auto& [name, value] : features) target.Set(name.c_str(), value.c_str(), 1);
}

// The features as an ordered list, for comparisons in test output.
inline Features ToFeatures(const CProperties& p) {
  Features out;
  for (int i = 0; i < p.Count(); ++i) out.emplace_back(p.names[i].Text(), p.values[i].Text());
  return out;
}

class FakeFrameSet;

class FakeFrame final : public IFrame {
 public:
  FakeFrame(FakeFrameSet* owner, std::string meta, std::string attribute, std::string value)
      : owner(owner), meta(std::move(meta)), attribute(std::move(attribute)), value(std::move(value)) {}
  virtual ~FakeFrame() = default;

  FakeFrameSet* owner;
  std::string meta, attribute, value;

  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  void RemoveFromSet() override {}
  void SetMetaFrame(IMetaFrame*) override {}
  IMetaFrame* GetMetaFrame() override { return nullptr; }
  IFrameSet* GetFrameSet() override;
  CStr GetName() override { return CStr(meta.c_str()); }
  LONG GetMetaIndex() override { return -1; }
  void SetFormCallback(FormCallbackFunc, void*) override {}
  short GetAttributeCount() override { return 0; }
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
  short GetBaseInflection(short*, short*) override { return 0; }
  LONG CopyAttributesFrom(IFrame*) override { return 0; }
  LONG InflectLike(IFrame*) override { return 0; }
};

// An entry: its key, the split flag it was set with and its frames. It deletes
// itself at its last release; `live` counts the entries not yet released.
class FakeFrameSet final : public IFrameSet {
 public:
  explicit FakeFrameSet(int* live = nullptr, std::vector<std::string> knownMetaNames = {})
      : live(live), known(std::move(knownMetaNames)) {
    if (live != nullptr) ++*live;
  }
  virtual ~FakeFrameSet() {
    if (live != nullptr) --*live;
  }

  int refs = 1;
  int* live;
  std::vector<std::string> known;  // empty: every meta-frame name is known
  std::string key;
  LONG split = -1;
  std::vector<std::unique_ptr<FakeFrame>> frames;

  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return static_cast<ULONG>(++refs); }
  ULONG Release() override {
    int left = --refs;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }
  CStr SetKey(const CStr& k, LONG s) override {
    key = k.Text();
    split = s;
    return k;
  }
  CStr GetKey() override { return CStr(key.c_str()); }
  CStr GetMarkedKey(char*) override { return CStr(key.c_str()); }
  LONG GetIndex() override { return -1; }
  LONG GetFlags() override { return 0; }
  void SetFlags(LONG) override {}
  IFrame* AddFrame() override { return nullptr; }
  IFrame* AddFrameFor(const CStr& meta, const CStr& attribute, const CStr& value) override {
    if (!known.empty()) {
      bool found = false;
      for (const auto& name : known) found = found || meta == name.c_str();
      if (!found) return nullptr;
    }
    frames.push_back(std::make_unique<FakeFrame>(this, meta.Text(), attribute.Text(), value.Text()));
    return frames.back().get();
  }
  void RemoveFrame(LONG) override {}
  IFrame* GetFrame(LONG i) override { return frames[static_cast<size_t>(i)].get(); }
  LONG GetFrameCount() override { return static_cast<LONG>(frames.size()); }
  LONG MoveFrame(IFrame*, IFrame*) override { return 0; }
  IFrame* FindFrameByMetaIndex(short) override { return nullptr; }
  IFrame* FindFrameByMetaName(const CStr&) override { return nullptr; }
  IFrame* FindTranslation(const CStr&, ITranslation** found, const CStr&) override {
    if (found != nullptr) *found = nullptr;
    return nullptr;
  }
  LONG GetLinkCount() override { return 0; }
  CStr GetLink(LONG) override { return CStr(); }
};

inline IFrameSet* FakeFrame::GetFrameSet() { return owner; }

// A lookup result reduced to the meta-frame names of its frames.
class FakeFrameSets final : public IFrameSets {
 public:
  explicit FakeFrameSets(std::vector<std::string> names) : names(std::move(names)) {}
  virtual ~FakeFrameSets() = default;

  std::vector<std::string> names;

  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  LONG Add(IFrameSet*) override { return 0; }
  void AddAll(IFrameSets*) override {}
  LONG Remove(LONG) override { return 0; }
  IFrameSet* GetItem(LONG) override { return nullptr; }
  LONG GetFlags() override { return 0; }
  LONG GetCount() override { return names.empty() ? 0 : 1; }
  void SetTag(LONG) override {}
  LONG GetTag() override { return 0; }
  LONG HasFrameNamed(const CStr& name) override {
    for (const auto& n : names)
      if (name == n.c_str()) return 1;
    return 0;
  }
  void RemoveFramesNamed(const CStr& name, LONG others) override {
    std::vector<std::string> kept;
    for (const auto& n : names)
      if ((name == n.c_str()) == (others != 0)) kept.push_back(n);
    names = std::move(kept);
  }
};

// A dictionary that makes fake entries for one language.
class FakeDic final : public IDic {
 public:
  virtual ~FakeDic() = default;

  int live = 0;                    // entries made and not yet released
  int made = 0;
  std::vector<std::string> known;  // meta-frame names AddFrameFor accepts (empty: all)
  unsigned char lastLanguage = 0;

  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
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
  HRESULT Close() override { return S_OK; }
  BYTE GetSourceLanguage() override { return 0x09; }
  BYTE GetTargetLanguage() override { return 0x16; }
  IFrameSets* Lookup(BYTE, CStr*) override { return nullptr; }
  IFrameSets* LookupEx(BYTE, CStr*, CStr*) override { return nullptr; }
  IFrameSet* GetEntryWithIndex(BYTE, CStr*, LONG*) override { return nullptr; }
  IFrameSet* GetEntry(BYTE, CStr*) override { return nullptr; }
  CStr GetKeyAt(BYTE, LONG) override { return CStr(); }
  LONG GetEntryCount(BYTE) override { return 0; }
  IFrameSet* NewFrameSet(BYTE language) override {
    lastLanguage = language;
    ++made;
    return new FakeFrameSet(&live, known);
  }
  IFrameSets* NewFrameSets(BYTE) override { return nullptr; }
  HRESULT SaveEntry(BYTE, IFrameSet*) override { return E_NOTIMPL; }
  HRESULT DeleteEntry(BYTE, IFrameSet*) override { return E_NOTIMPL; }
};

// The engine's side over hand-built nodes: a node's features are those of its
// best vertex (the first when none is cached), a word's text comes from `words`.
class FakeParse final : public IParse {
 public:
  virtual ~FakeParse() = default;

  std::vector<std::string> words;
  std::string lastWord;
  int nodeReads = 0;

  CProperties* GetChildProperties(SVertex*, int) override { return nullptr; }
  CProperties* GetNodeProperties(SStackNode* node) override {
    ++nodeReads;
    if (node == nullptr || node->vertices.Count() == 0) return nullptr;
    int best = node->bestVertex >= 0 ? node->bestVertex : 0;
    return &node->vertices[best].features;
  }
  const CStr* GetWordText(int word) override {
    if (word < 0 || word >= static_cast<int>(words.size())) return nullptr;
    text_ = words[static_cast<size_t>(word)].c_str();
    return &text_;
  }
  const CStr* GetChildWordText(SVertex*, int) override { return nullptr; }
  CStr* GetChildKey(SVertex*, int, CStr* out) override { return out; }
  CStr* GetLastWordText(CStr* out) override {
    *out = lastWord.c_str();
    return out;
  }
  void MoveChild(SVertex*, TVector<long>*, int, int) override {}
  void ExpandTemplate(SVertex*, SVertex*, CTextAttr*, int, TVector<long>*, const STemplateNode*, int) override {}
  void LinkProperty(SVertex*, int, const char*, int, const char*) override {}

 private:
  CStr text_;
};

}  // namespace enparse_test

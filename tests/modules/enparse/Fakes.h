#pragma once
// Stand-ins for what the English module meets in the engine: a dictionary that
// records the entries made through it, lookup results whose frames are only
// names, and a parser (IParse) over hand-built stack nodes.

#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "dictionary/Dic.h"
#include "engine/ParseShared.h"
#include "tests/support/DicStubs.h"
#include "tests/support/ParseStub.h"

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

class FakeFrame final : public nvtest::CFrameStub {
 public:
  FakeFrame(FakeFrameSet* owner, std::string meta, std::string attribute, std::string value)
      : owner(owner), meta(std::move(meta)), attribute(std::move(attribute)), value(std::move(value)) {}
  virtual ~FakeFrame() = default;

  FakeFrameSet* owner;
  std::string meta, attribute, value;

  IFrameSet* GetFrameSet() override;
  CStr GetName() override { return CStr(meta.c_str()); }
};

// An entry: its key, the split flag it was set with and its frames; `live` counts
// the entries not yet destroyed. The dictionary's entries are counted through
// ComObject and go with their last release; a bare one belongs to the test.
class FakeFrameSet : public nvtest::CFrameSetStub {
 public:
  static std::span<const InterfaceEntry> Interfaces() {
    static constexpr InterfaceEntry table[] = {Entry<FakeFrameSet, IFrameSet>(IID_IFrameSet)};
    return table;
  }
  explicit FakeFrameSet(int* live = nullptr, std::vector<std::string> knownMetaNames = {})
      : live(live), known(std::move(knownMetaNames)) {
    if (live != nullptr) ++*live;
  }
  virtual ~FakeFrameSet() {
    if (live != nullptr) --*live;
  }

  int* live;
  std::vector<std::string> known;  // empty: every meta-frame name is known
  std::string key;
  LONG split = -1;
  std::vector<std::unique_ptr<FakeFrame>> frames;

  CStr SetKey(const CStr& k, LONG s) override {
    key = k.Text();
    split = s;
    return k;
  }
  CStr GetKey() override { return CStr(key.c_str()); }
  IFrame* AddFrameFor(const CStr& meta, const CStr& attribute, const CStr& value) override {
    if (!known.empty()) {
      bool found = false;
      for (const auto& name : known) found = found || meta == name.c_str();
      if (!found) return nullptr;
    }
    frames.push_back(std::make_unique<FakeFrame>(this, meta.Text(), attribute.Text(), value.Text()));
    return frames.back().get();
  }
  IFrame* GetFrame(LONG i) override { return frames[static_cast<size_t>(i)].get(); }
  LONG GetFrameCount() override { return static_cast<LONG>(frames.size()); }
};

inline IFrameSet* FakeFrame::GetFrameSet() { return owner; }

// A lookup result reduced to the meta-frame names of its frames.
class FakeFrameSets final : public nvtest::CFrameSetsStub {
 public:
  explicit FakeFrameSets(std::vector<std::string> names) : names(std::move(names)) {}
  virtual ~FakeFrameSets() = default;

  std::vector<std::string> names;

  LONG GetCount() override { return names.empty() ? 0 : 1; }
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
class FakeDic final : public nvtest::CDicStub {
 public:
  virtual ~FakeDic() = default;

  int live = 0;                    // entries made and not yet released
  int made = 0;
  std::vector<std::string> known;  // meta-frame names AddFrameFor accepts (empty: all)
  unsigned char lastLanguage = 0;

  HRESULT Close() override { return S_OK; }
  BYTE GetSourceLanguage() override { return 0x09; }
  BYTE GetTargetLanguage() override { return 0x16; }
  IFrameSet* NewFrameSet(BYTE language) override {
    lastLanguage = language;
    ++made;
    return ComObject<FakeFrameSet>::Create(&live, known);
  }
};

// The engine's side over hand-built nodes: a node's features are those of its
// best vertex (the first when none is cached), a word's text comes from `words`.
class FakeParse final : public nvtest::CParseStub {
 public:
  virtual ~FakeParse() = default;

  std::vector<std::string> words;
  std::string lastWord;
  int nodeReads = 0;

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
  CStr* GetLastWordText(CStr* out) override {
    *out = lastWord.c_str();
    return out;
  }

 private:
  CStr text_;
};

}  // namespace enparse_test

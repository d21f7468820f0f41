#pragma once
// Helpers of the Portuguese module's tests: features written as "name=value"
// lists, and a fake dictionary that records the entries the module makes.

#include <string>
#include <vector>

#include "dictionary/Dic.h"
#include "include/Properties.h"
#include "include/Str.h"
#include "tests/support/DicStubs.h"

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
class FakeFrameSet final : public nvtest::CFrameSetStub {
 public:
  struct SFrameCall {
    std::string meta, attribute, value;
  };
  std::vector<SFrameCall> frames;
  std::string key;
  LONG split = -1;
  ULONG refs = 1;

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
  IFrame* AddFrameFor(const CStr& meta, const CStr& attribute, const CStr& value) override {
    frames.push_back({meta.Text(), attribute.Text(), value.Text()});
    return nullptr;
  }
  LONG GetFrameCount() override { return static_cast<LONG>(frames.size()); }
};

// A dictionary whose only working call is NewFrameSet.
class FakeDic final : public nvtest::CDicStub {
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

  IFrameSet* NewFrameSet(BYTE language) override {
    newEntryLanguages.push_back(language);
    if (refuseEntries) return nullptr;
    made.push_back(new FakeFrameSet);
    return made.back();
  }

  BYTE GetSourceLanguage() override { return 0x16; }
  BYTE GetTargetLanguage() override { return 0x09; }
};

}  // namespace pttest

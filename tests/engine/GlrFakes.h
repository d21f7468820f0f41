#pragma once
// Dictionary results and a parser callback stand-in for the parser's tests: words
// with readings and frames named at will, owned by the test (references are not
// counted).

#include <deque>
#include <string>
#include <vector>

#include "dictionary/Dic.h"
#include "engine/ParseShared.h"

namespace glrtest {

class FakeFrame final : public IFrame {
 public:
  FakeFrame(std::string name, IMetaFrame* meta) : name(std::move(name)), meta(meta) {}

  struct Attr {
    short attribute, value;
    std::string text;
  };
  std::string name;
  IMetaFrame* meta;
  std::vector<Attr> attributes;
  short inflection = -1, rule = -1;

  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  void RemoveFromSet() override {}
  void SetMetaFrame(IMetaFrame*) override {}
  IMetaFrame* GetMetaFrame() override { return meta; }
  IFrameSet* GetFrameSet() override { return nullptr; }
  CStr GetName() override { return CStr(name.c_str()); }
  LONG GetMetaIndex() override { return 0; }
  void SetFormCallback(FormCallbackFunc, void*) override {}
  short GetAttributeCount() override { return static_cast<short>(attributes.size()); }
  void GetAttribute(short i, short* attribute, short* value, CStr* text) override {
    *attribute = attributes[static_cast<std::size_t>(i)].attribute;
    *value = attributes[static_cast<std::size_t>(i)].value;
    *text = attributes[static_cast<std::size_t>(i)].text.c_str();
  }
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
  void SetBaseInflection(short i, short r) override {
    inflection = i;
    rule = r;
  }
  short GetBaseInflection(short* i, short* r) override {
    *i = inflection;
    *r = rule;
    return rule;
  }
  LONG CopyAttributesFrom(IFrame*) override { return 0; }
  LONG InflectLike(IFrame*) override { return 0; }
};

class FakeFrameSet final : public IFrameSet {
 public:
  FakeFrameSet(std::string key, LONG index) : key(std::move(key)), index(index) {}
  std::string key;
  LONG index;
  std::vector<FakeFrame*> frames;

  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  CStr SetKey(const CStr& k, LONG) override { return k; }
  CStr GetKey() override { return CStr(key.c_str()); }
  CStr GetMarkedKey(char*) override { return GetKey(); }
  LONG GetIndex() override { return index; }
  LONG GetFlags() override { return 0; }
  void SetFlags(LONG) override {}
  IFrame* AddFrame() override { return nullptr; }
  IFrame* AddFrameFor(const CStr&, const CStr&, const CStr&) override { return nullptr; }
  void RemoveFrame(LONG) override {}
  IFrame* GetFrame(LONG i) override { return frames[static_cast<std::size_t>(i)]; }
  LONG GetFrameCount() override { return static_cast<LONG>(frames.size()); }
  LONG MoveFrame(IFrame*, IFrame*) override { return 0; }
  IFrame* FindFrameByMetaIndex(short) override { return nullptr; }
  IFrame* FindFrameByMetaName(const CStr&) override { return nullptr; }
  IFrame* FindTranslation(const CStr&, ITranslation**, const CStr&) override { return nullptr; }
  LONG GetLinkCount() override { return 0; }
  CStr GetLink(LONG) override { return CStr(); }
};

class FakeFrameSets final : public IFrameSets {
 public:
  std::vector<FakeFrameSet*> entries;

  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  LONG Add(IFrameSet*) override { return 0; }
  void AddAll(IFrameSets*) override {}
  LONG Remove(LONG) override { return 0; }
  IFrameSet* GetItem(LONG i) override { return entries[static_cast<std::size_t>(i)]; }
  LONG GetFlags() override { return 0; }
  LONG GetCount() override { return static_cast<LONG>(entries.size()); }
  void SetTag(LONG) override {}
  LONG GetTag() override { return 0; }
  LONG HasFrameNamed(const CStr&) override { return 0; }
  void RemoveFramesNamed(const CStr&, LONG) override {}
};

// Owns the fakes of a test's words. A word is written "key:frame,frame;frame"
// (readings separated by ";", frames of a reading by ","; the key defaults to the
// text before ":"), or "?" for a word without dictionary result.
class Lexicon {
 public:
  IFrameSets* Word(const std::string& desc, IMetaFrame* meta = nullptr) {
    if (desc == "?") return nullptr;
    std::string key = desc, readings;
    std::size_t colon = desc.find(':');
    if (colon != std::string::npos) {
      key = desc.substr(0, colon);
      readings = desc.substr(colon + 1);
    }
    FakeFrameSets& result = results.emplace_back();
    std::size_t start = 0;
    while (start <= readings.size()) {
      std::size_t end = readings.find(';', start);
      if (end == std::string::npos) end = readings.size();
      FakeFrameSet& entry = entries.emplace_back(key, nextIndex++);
      std::string reading = readings.substr(start, end - start);
      std::size_t f = 0;
      while (f <= reading.size()) {
        std::size_t comma = reading.find(',', f);
        if (comma == std::string::npos) comma = reading.size();
        entry.frames.push_back(&frames.emplace_back(reading.substr(f, comma - f), meta));
        f = comma + 1;
      }
      result.entries.push_back(&entry);
      start = end + 1;
    }
    return &result;
  }

 private:
  std::deque<FakeFrame> frames;
  std::deque<FakeFrameSet> entries;
  std::deque<FakeFrameSets> results;
  LONG nextIndex = 0;
};

// Rule actions of the tests read their children directly; nothing calls back.
class NullParse final : public IParse {
 public:
  CProperties* GetChildProperties(SVertex*, int) override { return nullptr; }
  CProperties* GetNodeProperties(SStackNode*) override { return nullptr; }
  const CStr* GetWordText(int) override { return nullptr; }
  const CStr* GetChildWordText(SVertex*, int) override { return nullptr; }
  CStr* GetChildKey(SVertex*, int, CStr* out) override { return out; }
  CStr* GetLastWordText(CStr* out) override { return out; }
  void MoveChild(SVertex*, TVector<long>*, int, int) override {}
  void ExpandTemplate(SVertex*, SVertex*, CTextAttr*, int, TVector<long>*, const STemplateNode*, int) override {}
  void LinkProperty(SVertex*, int, const char*, int, const char*) override {}
};

}  // namespace glrtest

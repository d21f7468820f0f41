#pragma once
// Dictionary results and a parser callback stand-in for the parser's tests: words
// with readings and frames named at will, owned by the test (references are not
// counted).

#include <deque>
#include <string>
#include <vector>

#include "dictionary/Dic.h"
#include "engine/ParseShared.h"
#include "tests/support/DicStubs.h"
#include "tests/support/ParseStub.h"

namespace glrtest {

class FakeFrame final : public nvtest::CFrameStub {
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

  IMetaFrame* GetMetaFrame() override { return meta; }
  CStr GetName() override { return CStr(name.c_str()); }
  LONG GetMetaIndex() override { return 0; }
  short GetAttributeCount() override { return static_cast<short>(attributes.size()); }
  void GetAttribute(short i, short* attribute, short* value, CStr* text) override {
    *attribute = attributes[static_cast<std::size_t>(i)].attribute;
    *value = attributes[static_cast<std::size_t>(i)].value;
    *text = attributes[static_cast<std::size_t>(i)].text.c_str();
  }
  void SetBaseInflection(short i, short r) override {
    inflection = i;
    rule = r;
  }
  short GetBaseInflection(short* i, short* r) override {
    *i = inflection;
    *r = rule;
    return rule;
  }
};

class FakeFrameSet final : public nvtest::CFrameSetStub {
 public:
  FakeFrameSet(std::string key, LONG index) : key(std::move(key)), index(index) {}
  std::string key;
  LONG index;
  std::vector<FakeFrame*> frames;

  CStr GetKey() override { return CStr(key.c_str()); }
  LONG GetIndex() override { return index; }
  IFrame* GetFrame(LONG i) override { return frames[static_cast<std::size_t>(i)]; }
  LONG GetFrameCount() override { return static_cast<LONG>(frames.size()); }
};

class FakeFrameSets final : public nvtest::CFrameSetsStub {
 public:
  std::vector<FakeFrameSet*> entries;

  IFrameSet* GetItem(LONG i) override { return entries[static_cast<std::size_t>(i)]; }
  LONG GetCount() override { return static_cast<LONG>(entries.size()); }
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
class NullParse final : public nvtest::CParseStub {};

}  // namespace glrtest

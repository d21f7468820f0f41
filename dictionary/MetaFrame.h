#pragma once
// Meta frames (a word class with its paradigm) and their collection, kept in the
// language's ".frm" file.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "dictionary/MetaFrames.h"
#include "include/Containers.h"

class CMetaFrames;

class CMetaFrame : public IMetaFrame {
 public:
  // A line of the paradigm text that does not have the shape of a meta frame.
  struct eInvalidMetaFrame {};

  // One attribute: its default mark and its values (datum: the value's default mark).
  struct m_SAttrValue : CStrData {
    LONG isDefault = 0;
    CStrs values;
    CStrs valueDescriptions;
    void Delete() override { delete this; }
  };
  // One inflection: its rules (datum: the rule's m_SInflWhenHow, owned).
  struct m_SInflValue : CStrData {
    m_SInflValue() { rules.owns = 1; }
    CStrs rules;
    CStrs ruleDescriptions;
    void Delete() override { delete this; }
  };
  // One rule: (attribute, value) condition pairs with their resolved indices, and
  // (pattern, replacement) rewrite pairs.
  struct m_SInflWhenHow : CStrData {
    CStrs conditions;
    CStrs rewrites;
    void Delete() override { delete this; }
  };
  // One entry of the un-inflection table.
  struct m_SUninfl {
    short inflection;
    short rule;
    CStr inflectedEnding;
    CStr baseEnding;
  };

  explicit CMetaFrame(CMetaFrames* owner = nullptr);

  static std::span<const InterfaceEntry> Interfaces();

  IMetaFrames* GetOwner() override;
  CStr GetDescription() override { return contents->description; }
  CStr GetName() override { return contents->name; }
  LONG GetIndex() override { return index; }
  LONG GetAttributeCount() override { return contents->attributes.Count(); }
  short GetAttribute(short attribute, CStr* name, CStr* description, LONG* isDefault) override;
  short FindAttribute(short attribute, CStr* name) override;
  LONG GetValueCount(short attribute) override;
  short GetValue(short attribute, short value, CStr* name, CStr* description, LONG* isDefault) override;
  short FindValue(short attribute, short value, CStr* name) override;
  LONG GetInflectionCount() override { return contents->inflections.Count(); }
  short GetInflection(short inflection, CStr* name, CStr* description) override;
  LONG GetRuleCount(short inflection) override;
  short FindRule(short inflection, short rule, CStr* name, CStr* description) override;
  short GetRule(short inflection, short rule, CStr* name, CStr* description, CStrs* conditions,
                CStrs* rewrites) override;
  LONG MatchConditions(short inflection, short rule, const short* pairs, short count) override;
  CStr ApplyRewrites(const CStr& word, const CStrs& rewrites) override;
  CStr Inflect(const CStr& word, short inflection, short rule) override;
  LONG Uninflect(const CStr& word, CStrs* candidates) override;
  void SetDescription(const CStr& text) override;
  void SetName(const CStr& text) override;
  short AddAttribute(const CStr& name, const CStr& description, LONG isDefault) override;
  short AddValue(short attribute, const CStr& name, const CStr& description, LONG isDefault) override;
  short AddInflection(const CStr& name, const CStr& description) override;
  short AddRule(short inflection, const CStr& name, const CStr& description, const CStrs& conditions,
                const CStrs& rewrites) override;
  void RemoveAttribute(short attribute) override;
  void RemoveValue(short attribute, short value) override;
  void RemoveInflection(short inflection) override;
  void RemoveRule(short inflection, short rule) override;

  // One line of the paradigm text (throws eInvalidMetaFrame or
  // CStrs::eInvalidKeyString on a malformed line).
  void ReadLine(const CStr& line);
  CStr WriteLine() const;
  void ResolveConditions(CStrs& conditions) const;
  void BuildUninflectionTable();
  // Becomes a copy of `from` sharing its texts: `from` is this thread's own, or
  // frozen and read by other threads meanwhile.
  void CopyFrom(const CMetaFrame& from);
  // Says what the frozen `from` says, without a copy until this frame changes.
  void ShareFrom(const CMetaFrame& from);
  // Freezes every text, for a paradigm that many threads share.
  void Freeze();
  // No longer counted among the module's live objects (a cached paradigm).
  void Uncount();

  // Still the cached paradigm's frame, unchanged.
  bool IsShared() const { return shared; }
  void SetOwner(CMetaFrames* collection) { owner = collection; }
  void SetIndex(LONG position) { index = position; }
  const std::vector<m_SUninfl>& UninflectionTable() const { return contents->uninfl; }

 protected:
  ~CMetaFrame();

 private:
  // What the frame says, apart from its place in a collection.
  struct SContents {
    SContents() {
      attributes.owns = 1;
      inflections.owns = 1;
    }
    SContents(const SContents&) = delete;
    SContents& operator=(const SContents&) = delete;
    void CopyFrom(const SContents& from);
    void Freeze();
    m_SAttrValue* Attribute(int i) const { return static_cast<m_SAttrValue*>(attributes.GetData(i)); }
    m_SInflValue* Inflection(int i) const { return static_cast<m_SInflValue*>(inflections.GetData(i)); }
    m_SInflWhenHow* Rule(int inflection, int rule) const;

    CStr description;
    CStr name;
    CStrs attributes;
    CStrs attributeDescriptions;
    CStrs inflections;
    CStrs inflectionDescriptions;
    short uninflCount = 0;
    std::vector<m_SUninfl> uninfl;
    // The table's entries by the folded last letter of their inflected ending, in
    // table order, each list with the entries of an empty ending in their places:
    // a word is compared only with the endings it can have. Entries of letter c
    // are uninflByLast[uninflFrom[c]] up to uninflByLast[uninflFrom[c + 1]].
    void IndexUninflections();
    std::vector<std::int32_t> uninflFrom;
    std::vector<std::int32_t> uninflByLast;
  };
  // The contents to change: shared ones are copied first.
  SContents& Own();

  CMetaFrames* owner;
  LONG index;
  // Shared (read-only, frozen) with the cached paradigm after ShareFrom.
  std::shared_ptr<SContents> contents;
  bool shared = false;
  // Among the module's live objects. Meta frames count themselves instead of
  // naming the module to ComObject, since a cached paradigm's leave the count.
  bool counted = true;
};

// Made with new by the service's factory, and held by value by each dictionary
// direction and by the tools, which keep its first reference.
class CMetaFrames : public ComValue<CMetaFrames, IMetaFrames> {
 public:
  CMetaFrames();
  // Also destroys a collection held by value: closes the file and releases every
  // meta frame.
  virtual ~CMetaFrames();
  CMetaFrames(const CMetaFrames&) = delete;
  CMetaFrames& operator=(const CMetaFrames&) = delete;

  static std::span<const InterfaceEntry> Interfaces();

  HRESULT Open(BYTE language, BYTE mode) override;
  HRESULT Save() override;
  HRESULT Close() override;
  HRESULT Clear() override;
  IMetaFrame* Add(const CStr& name, const CStr& description) override;
  void Remove(short index) override;
  IMetaFrame* GetItem(short index) override;
  IMetaFrame* FindByName(const CStr& name) override;
  short GetCount() override { return static_cast<short>(frames.Count()); }
  BYTE GetLanguage() override { return language; }

  // The whole paradigm text (unscrambled), one meta frame per line.
  void ReadText(const char* text);
  CStr WriteText() const;
  static void ScrambleText(BYTE* data, std::size_t n);

  BYTE GetMode() const { return mode; }
  CStr GetPath() const { return path; }
  // The cached paradigm these frames were shared from, while none was added or
  // removed; else null.
  const std::shared_ptr<const CMetaFrames>& Paradigm() const { return paradigm; }

  // Meta frames copied from `from` as CMetaFrame::CopyFrom copies one, or with
  // `share` sharing the frozen `from` as CMetaFrame::ShareFrom does.
  void CopyFramesFrom(const CMetaFrames& from, bool share);

 private:
  void Uncount();

  BYTE language;
  CStr path;
  HANDLE file;
  BYTE mode;
  TVector<CMetaFrame*> frames;
  std::shared_ptr<const CMetaFrames> paradigm;
  bool counted = true;
};

#pragma once
// What a rule action sees of its production: the children's features, the
// dictionary keys and texts of terminal children, and the sentence's last word.
// A child without an analysis (no node, no vertex, no features, no frame) reads
// as empty everywhere, and what an action sets on such a child goes to a scratch
// list that is emptied before every later read. Features and productions are
// named from the grammar's generated contract, never by a text.

#include <initializer_list>

#include "engine/ParseShared.h"
#include "include/Properties.h"
#include "include/Str.h"
#include "modules/enparse/EnglishGrammar.h"

namespace enparse {

using namespace english;
using grammar::kAccept;
using grammar::kReject;

// True when `value` is one of the texts.
inline bool OneOf(const CStr& value, std::initializer_list<const char*> texts) {
  for (const char* text : texts)
    if (value == text) return true;
  return false;
}

// Sets `name` to a copy of `value` (shared, not duplicated); an empty value stores
// nothing, an existing entry is overwritten.
inline void Put(CProperties& features, Feature name, const CStr& value) {
  if (value.IsEmpty()) return;
  int i = features.Index(name.Text());
  if (i >= 0)
    features.values[i] = value;
  else
    features.Add(CStr::Common(name.Text()), value);
}

inline void Put(CProperties& features, Feature name, const char* value) {
  features.Set(name.Text(), value, 1);
}

// Records that the phrase reads as production p: its "case" text.
inline void PutCase(CProperties& features, Production p) { features.Set(kCaseFeature, CaseText(p), 1); }

class CChildren;
// Child k is an adjective standing alone inside the sentence only because it
// names a state ("empty") or stands after "be" ("useful"): the complement of
// "be", no article's head.
bool BareStateAdjective(CChildren& c, int k);
// Child k is the -s form of a noun the dictionary keeps singular ("supports")
// standing alone: the verb's form, unless what stands before it makes it a
// noun ("the supports", "its supports", "two supports", "of supports").
bool BareKeptSingular(CChildren& c, int k);

class CChildren {
 public:
  CChildren(IParse* parser, TVector<SStackNode*>* children) : parser_(parser), children_(children) {}
  CChildren(const CChildren&) = delete;
  CChildren& operator=(const CChildren&) = delete;

  // The feature list of child k's best vertex, changed in place by a Set.
  CProperties& operator[](int k);
  CStr Get(int k, Feature name) { return (*this)[k].Get(name.Text()); }
  bool Is(int k, Feature name, const char* value) {
    const CStr* found = Find(k, name);
    return found != nullptr ? *found == value : CStr() == value;
  }
  bool Has(int k, Feature name) { return (*this)[k].Has(name.Text()) != 0; }
  bool In(int k, Feature name, std::initializer_list<const char*> texts) {
    const CStr* found = Find(k, name);
    return found != nullptr ? OneOf(*found, texts) : OneOf(CStr(), texts);
  }

  // Child k reads as production p: its "case" is p's. A phrase whose production
  // records none carries the case of the child it was copied from.
  bool Is(int k, Production p) {
    const CStr* found = Case(k);
    return found != nullptr && *found == CaseText(p);
  }
  bool In(int k, std::initializer_list<Production> productions) {
    const CStr* found = Case(k);
    if (found == nullptr) return false;
    for (Production p : productions)
      if (*found == CaseText(p)) return true;
    return false;
  }
  // Child k is a verb phrase an auxiliary opens (VP -> x ...).
  bool OpensWithAuxiliary(int k) {
    const CStr* found = Case(k);
    return found != nullptr && found->StartsWith("x", 1) >= 0;
  }

  // The dictionary key of the entry that owns the frame of the first vertex of
  // child k (a terminal).
  CStr Key(int k);
  // The text of child k's word (a terminal), in lower case.
  CStr Word(int k);
  // Child k (a terminal, or a phrase of one word) is written with a capital
  // inside the sentence: a name or the label of something on the screen ("the
  // Save button", "click Open").
  bool IsCapitalisedInside(int k);
  // The first word of child k (a terminal, or a phrase whose first child is
  // one) is written with a capital inside the sentence: "Element Wizard".
  bool OpensCapitalisedInside(int k);
  // Child k (as for IsCapitalisedInside) is written in capitals inside the
  // sentence: "the OK button".
  bool IsUpperInside(int k);
  // Child k (as for IsCapitalisedInside) opens with a capital and a digit or a
  // mark inside the sentence: "the F9 key".
  bool IsLowerInside(int k) { return CapitalisedInside(k, false, CStr::CASE_LOWER); }
  bool IsKeyCapInside(int k) { return CapitalisedInside(k, false, CStr::CASE_OTHER) && StartsUpper(k); }
  // Child j of child k's first analysis reads as production p ("the Home": an
  // article over a bare noun).
  bool InnerIs(int k, int j, Production p) { return InnerGet(k, j, kCaseFeature) == CaseText(p); }
  CStr InnerGet(int k, int j, Feature name) { return InnerGet(k, j, name.Text()); }
  CStr InnerGet(int k, int j, const char* name);
  // The text of child k's word, a terminal or a phrase of one word, as written.
  CStr PhraseText(int k);
  // The first translation of the frame of child k (a terminal).
  CStr Translation(int k);
  // The frame of child k (a terminal) has a translation: the dictionary knows the word.
  bool HasTranslation(int k);
  // The entry of child k's word (a terminal) also has a frame of this meta frame.
  bool EntryHas(int k, const char* metaName);
  // The text of the sentence's last word.
  CStr LastWord();

 private:
  // Child k's first word has a capital and does not open the sentence; a
  // phrase counts only where it is of one word, unless `anyPhrase`.
  bool CapitalisedInside(int k, bool anyPhrase, int caseClass);
  bool StartsUpper(int k);
  static constexpr int kCached = 4;  // the longest right-hand side

  // The value Get would copy, for a comparison made at once; null when none.
  const CStr* Find(int k, Feature name) { return Find(k, name.Text()); }
  const CStr* Find(int k, const char* name) {
    CProperties& features = (*this)[k];
    int i = features.Index(name);
    return i >= 0 ? &features.values[i] : nullptr;
  }
  // Child k's "case", read once: an action tests it again and again, and no
  // action writes a child's case.
  const CStr* Case(int k) {
    if (k < 0 || k >= kCached) return Find(k, kCaseFeature);
    if (!caseRead_[k]) {
      const CStr* found = Find(k, kCaseFeature);
      if (found != nullptr) caseOf_[k] = *found;
      caseRead_[k] = true;
    }
    return caseOf_[k].IsEmpty() ? nullptr : &caseOf_[k];
  }
  SStackNode* Node(int k) const;
  const SVertex* FirstVertex(int k) const;

  IParse* parser_;
  TVector<SStackNode*>* children_;
  CProperties* cache_[kCached] = {};
  CStr caseOf_[kCached];
  bool caseRead_[kCached] = {};
  CProperties scratch_;
};

}  // namespace enparse

#pragma once
// The transfer builder: the target tree of a source sentence, built node by node
// through the transfer module's rules and the templates they expand; a sentence
// without analysis is copied word for word. The target's parser keeps one from
// sentence to sentence and hands it the template expansions and feature links
// that the rules ask of the target parser.

#include <cstdint>
#include <deque>
#include <vector>

#include "engine/ParseShared.h"
#include "include/Containers.h"
#include "include/Str.h"

class CParse;
class CSentence;
class CWord;

class CTransferBuilder {
 public:
  // What a transfer works with. `source` is the parser whose sentence is
  // transferred (null: there is nothing to read from), `target` the parser the
  // tree is built for: the rules are handed both, and the target's symbols,
  // dictionary and language make the new words. `rulesMatch`: the rules are
  // the source grammar's, so they may be called.
  struct SInputs {
    CParse* source;
    CParse& target;
    const STranslatorTables& rules;
    IDic* dictionary;
    WORD language;
    bool rulesMatch;
  };

  CTransferBuilder() : pendingLinks(10) {}

  // Builds `to` from `from` through the rules when they match and `from` has a
  // parse, else copies it.
  void Build(const SInputs& in, CSentence& from, CSentence& to);

  // A template's children under `target`, a vertex of `to`, made from those of
  // `source`, a vertex of `from` (null: only new words).
  void ExpandTemplate(const SInputs& in, CSentence* from, CSentence& to, SVertex* source, SVertex* target,
                      CTextAttr* attrs, int spaceBefore, TVector<long>* map, const STemplateNode* nodes,
                      int copyFeatures);
  // Feature links of `to`'s tree, applied once their source feature is set.
  void LinkProperty(CSentence& to, SVertex* vertex, int targetChild, const char* targetName, int sourceChild,
                    const char* sourceName);
  void ResolveProperties(CSentence& to);
  // The same after a rule ran on `changed`, a node of `to`, when nothing else
  // changed since the last resolve: a rule changes only its vertex and its
  // children, so a link checked before and touching none of them stays pending.
  void ResolveChanged(CSentence& to, int changed);
  void ClearLinks();
  int PendingLinkCount() const { return pendingLinks.Count(); }

 private:
  // A deferred feature link of the target tree; both names empty = a free link.
  struct SResolveProperty {
    std::int32_t targetNode = -1;
    std::int32_t targetVertex = -1;
    CStr targetName;
    std::int32_t sourceNode = -1;
    std::int32_t sourceVertex = -1;
    CStr sourceName;
    // Found pending by a resolve: only a change at one of its ends can apply it.
    bool checked = false;
  };

  // `onlyChanged`: links already checked are looked at only when an end is
  // marked changed; else every link is looked at.
  void ResolveLinks(CSentence& to, bool onlyChanged);
  void MarkChanged(long node);

  void TransferSentence(const SInputs& in, CSentence& source, CSentence& target);
  void CopySentence(const SInputs& in, CSentence& source, CSentence& target);
  void TransferSubSentences(const SInputs& in, CSentence& target);
  int TransferNode(const SInputs& in, CSentence& source, CSentence& target, int sourceNode, int targetNode,
                   CTextAttr* attrs, int spaceBefore);
  int NewTargetWord(CSentence& s, int origin);
  // `added`: a word of the template's own beside the word it takes its surface
  // from, which it does not stand for.
  void ExpandWordChild(const SInputs& in, CSentence& source, CSentence& target, const char* label,
                       int labelLength, const SVertex* t, const SVertex* w, bool added, int node,
                       int copyFeatures);
  int CoversSource(CSentence& source, CSentence& target, int& endWord);
  // Verbs of a fragment chain right after their subject take its person.
  void AgreeChainArticleGender(CSentence& source, CSentence& target, const SVertex* sourceVertex, int targetNode);
  void AgreeChainPredicate(CSentence& source, CSentence& target, long sourcePiece, long targetPiece);
  void AgreeChainParticiples(CSentence& source, CSentence& target, const SVertex* sourceVertex, int targetNode,
                             const long* before, const long* beforeTarget);
  void AgreeChainVerbs(const SInputs& in, CSentence& source, CSentence& target, const SVertex* sourceVertex,
                       const SVertex* targetVertex);

  // The shared text of a name a rule links by; see LinkName.
  CStr LinkName(const char* name);
  // The target's symbol of a template label (a terminated text of `length`).
  int TargetSymbol(const SInputs& in, const char* label, int length);

  // While a sentence is transferred, its short labels' symbols are kept.
  struct SSymbolScope {
    explicit SSymbolScope(CTransferBuilder& builder)
        : builder(builder), wasKept(builder.symbolsKept), count(builder.symbolCount) {
      builder.symbolsKept = true;
      builder.symbolCount = 0;
    }
    ~SSymbolScope() {
      builder.symbolsKept = wasKept;
      builder.symbolCount = count;
    }
    SSymbolScope(const SSymbolScope&) = delete;
    SSymbolScope& operator=(const SSymbolScope&) = delete;
    CTransferBuilder& builder;
    bool wasKept;
    std::size_t count;
  };
  static constexpr int kShortLabel = 7;
  static constexpr std::size_t kKeptSymbols = 16;
  std::uint64_t symbolKeys[kKeptSymbols] = {};
  int symbolIndices[kKeptSymbols] = {};
  std::size_t symbolCount = 0;
  bool symbolsKept = false;

  TList<SResolveProperty> pendingLinks;
  struct SLinkName {
    const char* address = nullptr;
    CStr name;
  };
  static constexpr std::size_t kLinkNames = 64;
  SLinkName linkNames[kLinkNames];
  // Per target word of the sentence being transferred: the source word it was
  // made from or takes its surface from, -1 for a word of its own.
  std::vector<int> wordOrigin;
  // ExpandTemplate's marks of the source children a record translates, kept so
  // that a template costs no allocation (a template never expands another).
  std::vector<char> carriedScratch;
  // CoversSource's marks and walk, kept for the next sentence.
  std::vector<char> coveredScratch;
  std::vector<char> seenScratch;
  std::vector<long> pendingScratch;
  // TransferNode's child maps, one per depth of the tree (a deque, so that a
  // deeper one never moves those above it).
  std::deque<TVector<long>> mapScratch;
  std::size_t mapDepth = 0;
  // While a chain's piece is transferred: the source nodes of the pieces
  // before it, nearest first, -1 outside a chain.
  static constexpr int kChainLook = 3;
  long chainBefore[kChainLook] = {-1, -1, -1};
  long chainBeforeTarget[kChainLook] = {-1, -1, -1};  // their translations, where known
  // Per target node: the number of the last ResolveChanged that marked it.
  std::vector<unsigned> changedMarks;
  unsigned changedMark = 0;
  // The sentence being transferred is written all in capitals.
  bool sourceAllCapitals = false;
};

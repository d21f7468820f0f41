#pragma once
// The generalised LR parser of the source language: a graph-structured stack of
// SStackNode records inside the sentence, a frontier of pending actions ranked by
// cost and weight and pruned to a beam, the reducer that packs analyses of one
// span into one node, recovery past words that fit nowhere, and the fragment root
// that holds the complete analysis or chains of fragments.
//
// CGlrParser works on a view of the sentence's words (SGlrWord) and on the
// sentence's stack-node list, so it knows nothing of how sentences are read.

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dictionary/Dic.h"
#include "engine/ParseShared.h"

// What the parser reads of one word of the sentence.
struct SGlrWord {
  IFrameSets* result = nullptr;       // null: the word reads as "$"
  const CTextAttr* attrs = nullptr;   // inline-tag runs at the blank before it
  std::int32_t spaceBefore = 0;
  std::int32_t kind = 0;              // 0 plain, 1 linked group, 2 quoted sentence
  std::int32_t position = -1;         // 1-based counted position
  std::int32_t index = -1;            // in the sentence's word list; -1: the word's order
};

// Table access, with the pseudo state -1 (after a skipped word), the pseudo symbol
// -1 (the join symbol) and the join production -2. No bound is checked beyond them:
// the tables are derived consistent at build time.
namespace glr {
int SymbolIndex(const SParserTables& tables, const char* name);
const char* SymbolName(const SParserTables& tables, int symbol);
const DWORD* ActionCell(const SParserTables& tables, int state, int symbol);
int RuleLength(const SParserTables& tables, int production);
int RuleLhs(const SParserTables& tables, int production);
float RuleWeight(const SParserTables& tables, int production);
float ShiftWeight(const SParserTables& tables, int state);
void TerminalsForFrame(const SParserTables& tables, const CStr& key, const CStr& frameName, TVector<long>& out);
// The analysis of a node that everyone downstream uses; cached in the node.
int BestVertex(SStackNode& node);
// A leaf's features from its dictionary frame and the module's WordProperties.
void LeafProperties(const SParserTables& tables, const SGlrWord& word, int lastCountedPosition, IFrame* frame,
                    CProperties& features);

// The two process-wide recovery cells.
extern const DWORD kJoinShift;   // {shift, -1}
extern const DWORD kJoinReduce;  // {reduce, -2}
}  // namespace glr

class CGlrParser {
 public:
  // One pending action of the parser.
  struct SFrontier {
    std::int32_t node = -1;
    std::int32_t word = -1;
    IFrame* frame = nullptr;
    const DWORD* action = nullptr;
    std::uint32_t cost = 0;
    float weight = 0.0f;
    std::int32_t pending = 1;
    std::int32_t pruneable = 0;
  };

  // The work one sentence may take. Past any bound the parser stops parsing and
  // ends with the fragments it has, each remaining word a fragment of its own.
  // Ordinary sentences of up to 40 words stay far below them (see the benchmark).
  struct SLimits {
    std::int64_t maxNodes = 20000;   // stack nodes made
    std::int64_t maxPaths = 40000;   // reduction paths, each a rule action and a vertex
    std::int64_t maxWork = 2000000;  // actor calls, paths and actions ranked
  };

  // What the last parse did; for tests and measurements.
  struct SCounters {
    std::int64_t nodes = 0;
    std::int64_t paths = 0;
    std::int64_t work = 0;
    std::int64_t maxFrontier = 0;
    std::int64_t rankings = 0;  // frontier rankings
    std::int64_t ranked = 0;    // actions they walked
    int stoppedAt = -1;  // word at which the bounds stopped the parse, -1 none
  };

  // `parser` is what rule actions receive; both must outlive this object.
  CGlrParser(const SParserTables& tables, IParse* parser);
  CGlrParser(const CGlrParser&) = delete;
  CGlrParser& operator=(const CGlrParser&) = delete;

  // Prune limit; the caller sets 6 before every parse.
  short beamWidth = 6;
  // A parse keeps its ranking from one pruning to the next and merges the new
  // actions in; false ranks the whole frontier every time (the same order, for
  // tests that check so).
  bool keepRanking = true;
  SLimits limits;
  const SCounters& Counters() const { return counters; }

  // Parses `count` words (the last one the end word, never shifted) on the empty
  // node list `nodes`; returns the root node, -1 when the stack emptied.
  // `lastCountedPosition` is the sentence's, for the leaves' "seq".
  int Parse(TList<SStackNode>& nodes, const SGlrWord* words, int count, int lastCountedPosition);

  // Ranks the frontier and drops pruneable actions beyond the beam. Works on the
  // node list and active list of Begin (or of the parse under way).
  void PruneFrontier(TList<SFrontier>& frontier, TList<long>& active);

  // Attaches a node list and words without parsing, for driving the steps one by
  // one (tests); `active` then holds the initial node.
  void Begin(TList<SStackNode>& nodes, const SGlrWord* words, int count, int lastCountedPosition,
             TList<long>& active);
  int RunActor(int state, int node, int pruneable, TList<long>& active, TList<SFrontier>& frontier,
               int word);
  int Shift(int state, TList<long>& group, TList<SFrontier>& frontier, TList<long>& active);
  int Reduce(const SFrontier& action, int word, TList<long>& newNodes, TList<SFrontier>& frontier,
             TList<long>& active);
  void SkipWord(int node, int word, TList<long>& active, TList<SFrontier>& frontier);
  int BuildFragmentRoot(TList<long>& active);
  // glr::TerminalsForFrame through maps made on first use; key null: none.
  // Writes at most two symbols and returns their number.
  int TerminalsFor(const char* key, const char* frameName, std::int32_t* out);
  void BuildFragmentChain(int root, int node, TVector<long>& children);
  // The chain's runs of stack nodes closed as the end of a sentence closes them.
  void CloseFragments(std::vector<std::int32_t>& chain);
  int NewNode();
  void AddActive(TList<long>& active, int node);

 public:
  // What the ranking reads of one action, in a compact copy.
  struct SRank {
    std::uint64_t key;
    float weight;
    std::int32_t kind;
    std::int32_t item;
    std::int16_t pruneable;
    std::int16_t ordinary;  // not a recovery action
    std::uint32_t serial;  // the action's, 0 none
    std::int32_t node;
  };

 private:
  struct SReading {  // one (reading, frame, terminal) of a word, duplicates dropped
    std::uint32_t cost;  // i + j
    std::int32_t symbol;
    IFrame* frame;
  };
  struct SWordReadings {
    std::int32_t first = 0;  // into readings
    std::int32_t count = 0;
    IFrame* firstFrame = nullptr;  // first frame of the first reading, for recovery
  };

  void PrepareWords();
  void NoteLastPruneable();
  SRank RankOf(const SFrontier& action, int item);
  void Settle(bool plain);
  std::size_t InsertAdded(TList<SFrontier>& frontier, std::size_t ranked);
  void OrderFrontier(TList<SFrontier>& frontier);
  static std::uint64_t PackPrint(int lhs, const long* items, int count);
  void IndexPacked(int node, std::uint64_t print);
  void RebuildPackIndex(const TList<long>& newNodes);
  int FindPacked(const TList<long>& newNodes, std::uint64_t print, int lhs);
  // `take`: the vertex is moved in and left empty.
  void AppendVertexCopy(SStackNode& node, SVertex& vertex, int owner, bool take);
  bool PairKept(IFrame* frame, std::int32_t node, bool record);
  void AddAction(TList<SFrontier>& frontier, const SFrontier& action);
  void RemoveAction(TList<SFrontier>& frontier, int item);
  void RemoveActive(TList<long>& active, int node);
  bool OverBudget() const {
    return counters.nodes > limits.maxNodes || counters.paths > limits.maxPaths || counters.work > limits.maxWork;
  }
  void FinishOverBudget(TList<long>& active, TList<SFrontier>& frontier);
  void AppendVertex(SStackNode& node, SVertex&& vertex);
  SVertex* VertexSlot(SStackNode& node);
  int CloseStack(std::vector<std::int32_t>& stack, int& budget);
  int ReduceClosing(std::vector<std::int32_t>& stack, int production, int& budget);

  const DWORD* ActionCell(int state, int symbol) const { return glr::ActionCell(tables, state, symbol); }

  const SParserTables& tables;
  IParse* parser;

  // The sentence being parsed.
  TList<SStackNode>* nodes = nullptr;
  const SGlrWord* words = nullptr;
  int wordCount = 0;
  int lastCounted = -1;
  int initialNode = -1;
  std::unordered_map<std::string_view, std::int32_t> symbolByName, literalByWord;
  std::vector<SReading> readings;
  std::vector<SWordReadings> wordReadings;
  std::vector<std::int32_t> activeSlot;  // per node: its item in the active list, -1 none
  std::vector<std::int32_t> nodeEnd;     // per node: the last word it covers
  SCounters counters;

  // Working storage kept between sentences.
  struct SPairSlot {
    IFrame* frame = nullptr;
    std::int32_t node = -1;
    std::uint32_t stamp = 0;
  };
  std::vector<SPairSlot> pairSlots;
  std::uint32_t pairStamp = 0;
  std::vector<std::uint32_t> pairNode;  // per node: pairStamp when a pair on it is looked up
  std::size_t pairCount = 0;
  std::vector<SRank> ranks;
  std::vector<SRank> merged;
  std::vector<std::size_t> runs;
  std::vector<std::int32_t> before;
  // The ranking kept between calls during a parse (see OrderFrontier).
  bool inParse = false;
  bool tracked = false;
  bool settledPlain = true;
  std::size_t settled = 0;
  std::size_t walkFrom = 0;  // the pruning walk's first position
  std::size_t removed = 0;   // actions removed since the last ranking
  // The first ranked position an action was removed from since then: the
  // ranking before it stands as it was.
  std::size_t removedFrom = 0;
  std::uint32_t serial = 0;
  std::vector<std::uint32_t> serialOf;  // per frontier item: its action's serial, 0 none
  int lastPruneable = -1;  // in ranking order, -1 none
  std::vector<long> groupItems;
  // The lists of a parse, kept with their room between sentences.
  TList<long> activeList{TList<long>::SNoNodes{}, 16};
  TList<SFrontier> frontierList{TList<SFrontier>::SNoNodes{}, 16};
  TList<long> newNodeList{TList<long>::SNoNodes{}, 16};
  TList<long> groupList{TList<long>::SNoNodes{}, 16};
  struct SPackSlot {
    std::uint64_t print = 0;
    std::int32_t first = -1, last = -1;  // node chain of that print
    std::uint32_t stamp = 0;
  };
  SPackSlot& PackSlot(std::uint64_t print);
  void GrowPackSlots();
  std::vector<SPackSlot> packSlots;
  std::uint32_t packStamp = 1;
  std::vector<std::int32_t> packNext;
  const TList<long>* packList = nullptr;
  int packIndexed = 0;
  std::vector<std::uint32_t> markStamp;
  std::uint32_t mark = 0;
  // A step of a path down the stack.
  struct SPath {
    std::int32_t node = -1;
    std::int32_t position = -1;
  };
  // A node below a reduced path and its goto state.
  struct SBaseNodes {
    std::int32_t done = 0;
    std::int32_t node = -1;
    std::int32_t state = -1;
  };
  std::vector<SPath> path;
  TVector<SStackNode*> childNodes;
  std::vector<SBaseNodes> bases;
  SVertex candidate;
};

#pragma once
// What the engine and the language modules share: the records the modules fill,
// the functions they supply, the parse-table cell encoding, the parse-tree records
// and the IParse interface the modules call back through. Engine and every module
// include this one header, so both sides agree on every layout.

#include <cstddef>
#include <cstdint>

#include "engine/TextAttr.h"
#include "include/Containers.h"
#include "include/Properties.h"
#include "platform/types.h"

class IDic;
class IFrame;
class IFrameSet;
class IFrameSets;

class IParse;
struct SStackNode;
struct SVertex;
struct STemplateNode;

// ---------------------------------------------------------------------------
// Parse-table cells: kind in the low byte, signed 16-bit argument in the high 16
// bits, bits 8-15 zero. A kind-4 cell's argument is the index, in cells, of the
// first cell of its run in `conflicts`; a run ends with an error cell.

enum : DWORD {
  ACTION_ACCEPT = 0,   // argument 0; so a zero cell accepts
  ACTION_SHIFT = 1,    // target state
  ACTION_REDUCE = 2,   // production
  ACTION_GOTO = 3,     // target state (nonterminal columns)
  ACTION_SEVERAL = 4,  // index of a run in `conflicts`
  ACTION_ERROR = 0xFF,
};

constexpr DWORD MakeAction(DWORD kind, int argument) {
  return (static_cast<DWORD>(static_cast<std::uint16_t>(argument)) << 16) | kind;
}
constexpr DWORD ActionKind(DWORD cell) { return cell & 0xFF; }
constexpr int ActionArgument(DWORD cell) { return static_cast<std::int16_t>(cell >> 16); }

constexpr DWORD ACTION_ERROR_CELL = MakeAction(ACTION_ERROR, 0);

// ---------------------------------------------------------------------------
// Functions a module supplies. The parser is passed as the IParse it implements,
// since a module knows the engine only through this header.

// Semantic action of a production: 0 rejects the reduction, anything else accepts.
using RuleAction = int (*)(IParse* parser, CProperties* features,
                           TVector<SStackNode*>* children, float* weight);

// Builds the target vertex of a source vertex; returns 1.
using TransferRule = int (*)(IParse* source, IParse* target, SVertex* sourceVertex,
                             SVertex* targetVertex, CTextAttr* attributes, int spaceBefore,
                             TVector<long>* childMap);

using AnalyseWordFunc = void (*)(unsigned char language, IDic* dic, CStr* word,
                                 IFrameSets* previous, IFrameSet** entry, CStrs* parts,
                                 int* tag, int* log);
using WordPropertiesFunc = void (*)(CStr* metaName, CProperties* features);
using InflectionCodeFunc = void (*)(CStr* metaName, CProperties* features, CStr* key,
                                    CStr* value);
using JoinWordsFunc = void (*)(CStr* category1, CStr* text1, CStr* category2, CStr* text2);
using NewWordEntryFunc = IFrameSet* (*)(unsigned char language, IDic* dic);
using WordPredicateFunc = int (*)(CStr text);
using FinishWordFormFunc = void (*)(CStr* form, CStr* metaName, CProperties* features);

// ---------------------------------------------------------------------------
// The records the modules' exports fill. The arrays belong to the module and stay
// valid while it is loaded; the engine only reads them.

struct SParserTables {
  int ruleCount;
  int symbolCount;                 // columns of `actions`
  int stateCount;                  // rows of `actions`
  int actionCount;                 // entries of `ruleActions`, = ruleCount
  const char* const* symbolNames;  // 0 is "$", 1 is "S"; "/word" is a literal word
  const short* const* rules;       // {n, lhs, n - 1 right-hand symbols}
  const float* ruleWeights;
  const float* stateOpenness;
  const DWORD* actions;            // stateCount x symbolCount cells, row by row
  const DWORD* conflicts;          // runs of alternative actions
  const RuleAction* ruleActions;
  AnalyseWordFunc AnalyseWord;
  WordPropertiesFunc WordProperties;
  InflectionCodeFunc InflectionCode;
  JoinWordsFunc JoinWords;
  NewWordEntryFunc NewWordEntry;
  WordPredicateFunc WordPredicate;  // never called by the engine
  FinishWordFormFunc FinishWordForm;
};

struct STranslatorTables {
  int ruleCount;                     // = the source grammar's ruleCount
  const TransferRule* transferRules; // one per source production, in order
};

// The modules' exports, looked up by these names.
using GetParserTablesFunc = SParserTables* (*)(SParserTables* tables);
using GetTranslatorTablesFunc = STranslatorTables* (*)(STranslatorTables* tables);
inline constexpr char GET_PARSER_TABLES[] = "GetParserTables";
inline constexpr char GET_TRANSLATOR_TABLES[] = "GetTranslatorTables";

#define NOLVEX_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

// ---------------------------------------------------------------------------
// Template records of the transfer module (static data, read by the engine).
// Record 0 describes the target vertex, records 1 .. n its children in target order.

struct STemplateNode {
  char label[52];         // record 0: target category; then a category, "/word" or "/"
  std::int32_t source;    // record 0: n; then the source child translated, -1 = a new word
  std::int32_t surface;   // source child lending the new word its surface
  std::int32_t attrFrom;  // source child lending text attributes and space-before
};
static_assert(sizeof(STemplateNode) == 64);
static_assert(offsetof(STemplateNode, source) == 52);
static_assert(offsetof(STemplateNode, surface) == 56);
static_assert(offsetof(STemplateNode, attrFrom) == 60);

// ---------------------------------------------------------------------------
// The parse: a graph-structured stack of nodes, each packing the analyses (vertices)
// of one span. Nodes and vertices live in arrays and refer to each other by index;
// the arrays move their elements bitwise, so neither record may point into itself.

// One analysis, and the node of the parse tree that transfer and the modules see.
// The defaults are those of a new vertex.
struct SVertex {
  std::int32_t node = -1;   // owning stack node
  std::int32_t index = -1;  // position in the owner's vertices
  std::uint32_t cost = 0;
  float weight = 0.0f;
  std::int32_t rule = -1;   // production; -1 a leaf, -2 a join or fragment
  std::int32_t lhs = -1;    // grammar symbol; -1 for leaves, joins and fragments
  IFrame* frame = nullptr;  // dictionary frame of a leaf's word (no reference held)
  std::int32_t word = -1;   // a leaf's word in the sentence's word list
  CTextAttr attrs;          // inline-tag runs travelling with the analysis
  std::int32_t spaceBefore = 0;
  CProperties features;
  TVector<long> children;   // child stack nodes, left to right
};

// One node of the stack. The defaults are those of a reset node.
struct SStackNode {
  std::int32_t state = 0;        // LR state; -1 for a skipped word
  TSet<long> predecessors;       // nodes directly below, no duplicates
  TVector<SVertex> vertices;     // the analyses packed into this node
  std::uint32_t cost = 0;
  std::int32_t isJoin = 0;       // made by the join production, or the fragment root
  std::int32_t refCount = 0;     // pending actions acting on this node
  std::int32_t isNew = 0;        // made by a reduction during the current word
  std::int32_t bestVertex = -1;  // cached best vertex, -1 = not computed
};

// ---------------------------------------------------------------------------
// The engine's side, as rule actions and transfer rules see it. All operations act
// on the parser's current sentence; no reference counting, no result codes.

class IParse {
 public:
  // Features of the best vertex of child node k of the vertex.
  virtual CProperties* GetChildProperties(SVertex* vertex, int k) = 0;
  virtual CProperties* GetNodeProperties(SStackNode* node) = 0;
  virtual const CStr* GetWordText(int word) = 0;
  // Only for a child whose best vertex is a leaf.
  virtual const CStr* GetChildWordText(SVertex* vertex, int k) = 0;
  // Only for a child whose best vertex has a frame; returns out.
  virtual CStr* GetChildKey(SVertex* vertex, int k, CStr* out) = 0;
  virtual CStr* GetLastWordText(CStr* out) = 0;
  virtual void MoveChild(SVertex* vertex, TVector<long>* map, int from, int to) = 0;
  virtual void ExpandTemplate(SVertex* source, SVertex* target, CTextAttr* attrs,
                              int spaceBefore, TVector<long>* map,
                              const STemplateNode* nodes, int copyFeatures) = 0;
  virtual void LinkProperty(SVertex* vertex, int targetChild, const char* targetName,
                            int sourceChild, const char* sourceName) = 0;

 protected:
  ~IParse() = default;  // modules never own or delete a parser
};

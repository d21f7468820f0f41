#include "engine/GlrParser.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr std::uint32_t kRecoveryCost = 99;
constexpr float kRecoveryWeight = -1.0f;
constexpr std::uint64_t kRecoveryFactor = 1000;
constexpr double kUnprunedWeight = 0.8;
constexpr float kFragmentShare = 0.01f;
constexpr int kStartSymbol = 1;
constexpr int kEndSymbol = 0;
// Reductions one fragment chain may spend on closing its runs.
constexpr int kClosingBudget = 16;

// Costs add up along every path of the stack, so they can grow past 32 bits on a
// long sentence; they stop at the largest value rather than wrap to a small one.
inline std::uint32_t SatAdd(std::uint32_t a, std::uint32_t b) {
  std::uint32_t sum = a + b;
  return sum < a ? std::numeric_limits<std::uint32_t>::max() : sum;
}

template <class T>
inline int Next(const TList<T>& list, int item) {
  return list.nodes[item].next;
}

// The lists of a parse grow by doubling: a fixed step copies the whole list at
// every step of a long parse. Slots are handed out in the same order either way.
template <class T>
inline int AddDoubling(TList<T>& list) {
  if (list.freeHead < 0 && list.growBy < list.capacity) list.growBy = list.capacity;
  return list.Add();
}

// The parse's lists keep their room from one sentence to the next: made anew,
// each grew by copying itself a few times per sentence. A list that grew past
// `kKeptItems` on a rare long sentence is given back.
constexpr int kKeptItems = 8192;

template <class T>
TList<T>& Ready(TList<T>& list, int grow) {
  list.Clear();
  if (list.capacity == 0) list.growBy = grow;
  return list;
}

template <class T>
void Release(TList<T>& list) {
  list.Clear();
  if (list.capacity > kKeptItems) list = TList<T>(typename TList<T>::SNoNodes{}, 16);
}

// A new node's predecessors, already distinct, made as one array: growing the
// set one element at a time copies it on every add.
void SetPredecessors(SStackNode& node, const std::vector<long>& distinct) {
  const int n = static_cast<int>(distinct.size());
  node.predecessors.items = TSet<long>::AllocItems(n);
  std::copy(distinct.begin(), distinct.end(), node.predecessors.items);
  node.predecessors.count = n;
}

}  // namespace

namespace glr {

const DWORD kJoinShift = MakeAction(ACTION_SHIFT, -1);
const DWORD kJoinReduce = MakeAction(ACTION_REDUCE, -2);

int SymbolIndex(const SParserTables& tables, const char* name) {
  for (int s = 0; s < tables.symbolCount; ++s)
    if (std::strcmp(tables.symbolNames[s], name) == 0) return s;
  return -1;
}

const char* SymbolName(const SParserTables& tables, int symbol) {
  if (symbol < 0 || symbol >= tables.symbolCount) return "";
  return tables.symbolNames[symbol];
}

const DWORD* ActionCell(const SParserTables& tables, int state, int symbol) {
  if (state == -1) return &glr::kJoinReduce;
  if (symbol == -1) return &glr::kJoinShift;
  return tables.actions + static_cast<std::ptrdiff_t>(state) * tables.symbolCount + symbol;
}

int RuleLength(const SParserTables& tables, int production) {
  if (production == -2) return 2;
  return tables.rules[production][0] - 1;
}

int RuleLhs(const SParserTables& tables, int production) {
  if (production == -2) return -1;
  return tables.rules[production][1];
}

float RuleWeight(const SParserTables& tables, int production) {
  if (production == -2) return 0.0f;
  return tables.ruleWeights[production];
}

float ShiftWeight(const SParserTables& tables, int state) {
  if (state == -1) return 0.0f;
  return tables.stateOpenness[state];
}

void TerminalsForFrame(const SParserTables& tables, const CStr& key, const CStr& frameName, TVector<long>& out) {
  out = TVector<long>();
  if (!key.IsEmpty()) {
    for (int s = 0; s < tables.symbolCount; ++s) {
      const char* name = tables.symbolNames[s];
      if (name[0] == '/' && std::strcmp(name + 1, key.Text()) == 0) {
        out.Insert(out.Count(), s);
        break;
      }
    }
  }
  int s = SymbolIndex(tables, frameName.Text());
  if (s >= 0) out.Insert(out.Count(), s);
}

}  // namespace glr

CGlrParser::CGlrParser(const SParserTables& tables, IParse* parser) : tables(tables), parser(parser) {}

// ---------------------------------------------------------------------------
// Stack bookkeeping

int CGlrParser::NewNode() {
  int n = AddDoubling(*nodes);
  SStackNode& node = (*nodes)[n];
  node.state = 0;
  node.predecessors = TSet<long>();
  node.vertices = TVector<SVertex>();
  node.cost = 0;
  node.isJoin = 0;
  node.refCount = 0;
  node.isNew = 0;
  node.bestVertex = -1;
  if (static_cast<std::size_t>(nodes->capacity) > activeSlot.size()) {
    activeSlot.resize(static_cast<std::size_t>(nodes->capacity), -1);
    nodeEnd.resize(static_cast<std::size_t>(nodes->capacity), -1);
  }
  activeSlot[static_cast<std::size_t>(n)] = -1;
  nodeEnd[static_cast<std::size_t>(n)] = -1;
  ++counters.nodes;
  return n;
}

// A node's vertex array grows as every vector does (room for a power of two):
// a node can pack thousands of analyses; vertices move bitwise.
SVertex* CGlrParser::VertexSlot(SStackNode& node) {
  TVector<SVertex>& vertices = node.vertices;
  const int count = vertices.count;
  if (count + 1 > TVector<SVertex>::Room(count)) {
    void* block = CoTaskMemRealloc(static_cast<void*>(vertices.items),
                                   sizeof(SVertex) * static_cast<std::size_t>(TVector<SVertex>::Room(count + 1)));
    if (block == nullptr) throw std::bad_alloc();
    vertices.items = static_cast<SVertex*>(block);
  }
  node.bestVertex = -1;
  return vertices.items + count;
}

void CGlrParser::AppendVertex(SStackNode& node, SVertex&& vertex) {
  ::new (static_cast<void*>(VertexSlot(node))) SVertex(std::move(vertex));
  ++node.vertices.count;
}

void CGlrParser::AddAction(TList<SFrontier>& frontier, const SFrontier& action) {
  int item = AddDoubling(frontier);
  frontier[item] = action;
  ++(*nodes)[action.node].refCount;
  if (frontier.Count() > counters.maxFrontier) counters.maxFrontier = frontier.Count();
  if (tracked) {
    if (static_cast<std::size_t>(item) >= serialOf.size()) serialOf.resize(static_cast<std::size_t>(frontier.capacity), 0);
    ranks.push_back(RankOf(action, item));
  }
}

void CGlrParser::RemoveAction(TList<SFrontier>& frontier, int item) {
  --(*nodes)[frontier[item].node].refCount;
  frontier.Remove(item);
  if (tracked) {
    serialOf[static_cast<std::size_t>(item)] = 0;
    ++removed;
    removedFrom = 0;  // its place in the ranking is not known here
  }
}

void CGlrParser::AddActive(TList<long>& active, int node) {
  int item = AddDoubling(active);
  active[item] = node;
  activeSlot[static_cast<std::size_t>(node)] = item;
}

// A node stands at most once in the active list, so its first occurrence is the
// one the slot map remembers.
void CGlrParser::RemoveActive(TList<long>& active, int node) {
  std::int32_t& slot = activeSlot[static_cast<std::size_t>(node)];
  if (slot < 0) return;
  active.Remove(slot);
  slot = -1;
}

// The literal word's symbol, then the frame's; the first symbol of a name wins,
// as in the tables' own order. A word's readings ask for it per frame, and the
// scan of every symbol name cost more than the rest of the preparation.
int CGlrParser::TerminalsFor(const char* key, const char* frameName, std::int32_t* out) {
  if (symbolByName.empty()) {
    symbolByName.reserve(static_cast<std::size_t>(tables.symbolCount));
    literalByWord.reserve(static_cast<std::size_t>(tables.symbolCount));
    for (int s = 0; s < tables.symbolCount; ++s) {
      const char* name = tables.symbolNames[s];
      symbolByName.emplace(name, s);
      if (name[0] == '/') literalByWord.emplace(name + 1, s);
    }
  }
  int count = 0;
  if (key != nullptr) {
    auto literal = literalByWord.find(key);
    if (literal != literalByWord.end()) out[count++] = literal->second;
  }
  auto symbol = symbolByName.find(frameName);
  if (symbol != symbolByName.end()) out[count++] = symbol->second;
  return count;
}

// The readings of every word resolved once: the same (reading, frame, terminal)
// list serves every node the word acts on.
void CGlrParser::PrepareWords() {
  readings.clear();
  wordReadings.assign(static_cast<std::size_t>(wordCount), SWordReadings());
  struct SHandled {
    int symbol, frame;
    LONG entry;
  };
  std::vector<SHandled> handled;
  std::int32_t terminals[2];
  int terminalCount = 0;
  for (int w = 0; w < wordCount; ++w) {
    SWordReadings& wr = wordReadings[static_cast<std::size_t>(w)];
    wr.first = static_cast<std::int32_t>(readings.size());
    handled.clear();
    auto addTerminals = [&](std::uint32_t i, int j, LONG entry, IFrame* frame) {
      for (int k = 0; k < terminalCount; ++k) {
        int t = terminals[k];
        bool seen = false;
        for (const SHandled& h : handled)
          if (h.symbol == t && h.frame == j && h.entry == entry) {
            seen = true;
            break;
          }
        if (seen) continue;
        handled.push_back({t, j, entry});
        readings.push_back({i + static_cast<std::uint32_t>(j), t, frame});
      }
    };
    IFrameSets* result = words[w].result;
    if (result == nullptr) {
      terminalCount = TerminalsFor(nullptr, "$", terminals);
      addTerminals(0, 0, 0, nullptr);
    } else {
      LONG count = result->GetCount();
      for (LONG i = 0; i < count; ++i) {
        IFrameSet* entry = result->GetItem(i);
        if (entry == nullptr) continue;
        CStr key = entry->GetKey();
        LONG index = entry->GetIndex();
        LONG frames = entry->GetFrameCount();
        for (LONG j = 0; j < frames; ++j) {
          IFrame* frame = entry->GetFrame(j);
          if (frame == nullptr) continue;
          if (i == 0 && j == 0) wr.firstFrame = frame;
          terminalCount = TerminalsFor(key.IsEmpty() ? nullptr : key.Text(), frame->GetName().Text(), terminals);
          addTerminals(static_cast<std::uint32_t>(i), static_cast<int>(j), index, frame);
        }
      }
    }
    wr.count = static_cast<std::int32_t>(readings.size()) - wr.first;
  }
}

// ---------------------------------------------------------------------------
// Actor and shifter

int CGlrParser::RunActor(int state, int node, int pruneable, TList<long>& active,
                         TList<SFrontier>& frontier, int word) {
  ++counters.work;
  const SWordReadings& wr = wordReadings[static_cast<std::size_t>(word)];
  const std::uint32_t nodeCost = (*nodes)[node].cost;
  const bool endWord = word == wordCount - 1;
  bool added = false;
  auto add = [&](const SReading& r, const DWORD* cell) {
    DWORD kind = ActionKind(*cell);
    if (kind == ACTION_ACCEPT && !endWord) return;
    SFrontier a;
    a.node = node;
    a.word = word;
    a.frame = r.frame;
    a.action = cell;
    a.pending = 1;
    a.pruneable = kind == ACTION_ACCEPT ? 0 : pruneable;
    a.cost = SatAdd(r.cost, nodeCost);
    if (kind == ACTION_SHIFT)
      a.weight = glr::ShiftWeight(tables, ActionArgument(*cell));
    else if (kind == ACTION_REDUCE)
      a.weight = glr::RuleWeight(tables, ActionArgument(*cell));
    else
      a.weight = 0.0f;
    AddAction(frontier, a);
    added = true;
  };
  for (int k = 0; k < wr.count; ++k) {
    const SReading& r = readings[static_cast<std::size_t>(wr.first + k)];
    const DWORD* cell = ActionCell(state, r.symbol);
    DWORD kind = ActionKind(*cell);
    if (kind == ACTION_SEVERAL) {
      for (const DWORD* run = tables.conflicts + ActionArgument(*cell); ActionKind(*run) != ACTION_ERROR; ++run)
        add(r, run);
    } else if (kind != ACTION_ERROR) {
      add(r, cell);
    }
  }
  if (added)
    PruneFrontier(frontier, active);
  else
    SkipWord(node, word, active, frontier);
  return 1;
}

int CGlrParser::Shift(int state, TList<long>& group, TList<SFrontier>& frontier, TList<long>& active) {
  int n = NewNode();
  SStackNode& node = (*nodes)[n];
  node.state = state;

  const SFrontier& first = frontier[group[group.head]];
  const SGlrWord& word = words[first.word];
  std::uint32_t cost = first.cost;
  for (int g = group.head; g >= 0; g = Next(group, g)) {
    std::uint32_t c = frontier[group[g]].cost;
    if (c < cost) cost = c;
  }
  node.cost = cost;
  nodeEnd[static_cast<std::size_t>(n)] = first.word;
  // The leaf is made in place; it keeps node and index -1.
  SVertex& leaf = *::new (static_cast<void*>(VertexSlot(node))) SVertex();
  node.vertices.count = 1;
  leaf.rule = -1;
  leaf.lhs = -1;
  leaf.word = word.index >= 0 ? word.index : first.word;
  leaf.frame = first.frame;
  if (word.attrs != nullptr) leaf.attrs = *word.attrs;
  leaf.spaceBefore = word.spaceBefore;
  leaf.cost = cost;
  glr::LeafProperties(tables, word, lastCounted, first.frame, leaf.features);

  groupItems.clear();
  for (int g = group.head; g >= 0; g = Next(group, g)) {
    int below = frontier[group[g]].node;
    RemoveActive(active, below);
    if (std::find(groupItems.begin(), groupItems.end(), below) == groupItems.end()) groupItems.push_back(below);
  }
  SetPredecessors(node, groupItems);
  AddActive(active, n);
  return n;
}

// ---------------------------------------------------------------------------
// Reducer

namespace {
inline std::uint64_t Mix(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDull;
  x ^= x >> 33;
  x *= 0xC4CEB9FE1A85EC53ull;
  return x ^ (x >> 33);
}
}  // namespace

// A node packs a new analysis when its first vertex has the analysis's left-hand
// side and its predecessors are the same set. The nodes made during the word are
// indexed by a print of both that ignores the set's order; among equal prints the
// first made is found first, as a walk of the list would find it.
std::uint64_t CGlrParser::PackPrint(int lhs, const long* items, int count) {
  std::uint64_t sum = 0;
  for (int k = 0; k < count; ++k) sum += Mix(static_cast<std::uint64_t>(items[k]) + 1);
  return sum ^ Mix(static_cast<std::uint64_t>(static_cast<std::uint32_t>(lhs)) << 32 | static_cast<std::uint32_t>(count));
}

void CGlrParser::IndexPacked(int node, std::uint64_t print) {
  if (static_cast<std::size_t>(node) >= packNext.size()) packNext.resize(static_cast<std::size_t>(nodes->capacity), -1);
  packNext[static_cast<std::size_t>(node)] = -1;
  if (2 * (packIndexed + 1) > static_cast<int>(packSlots.size())) GrowPackSlots();
  SPackSlot& slot = PackSlot(print);
  if (slot.stamp != packStamp) {
    slot = {print, node, node, packStamp};
  } else {
    packNext[static_cast<std::size_t>(slot.last)] = node;
    slot.last = node;
  }
  ++packIndexed;
}

// The print index: open addressing over slots of the current stamp, so that a
// new word empties it by a new stamp.
CGlrParser::SPackSlot& CGlrParser::PackSlot(std::uint64_t print) {
  const std::size_t mask = packSlots.size() - 1;
  for (std::size_t i = static_cast<std::size_t>(print) & mask;; i = (i + 1) & mask) {
    SPackSlot& slot = packSlots[i];
    if (slot.stamp != packStamp || slot.print == print) return slot;
  }
}

void CGlrParser::GrowPackSlots() {
  std::vector<SPackSlot> old;
  old.swap(packSlots);
  packSlots.assign(old.empty() ? 64 : 2 * old.size(), SPackSlot());
  const std::uint32_t stamp = packStamp;
  packStamp = 1;
  for (const SPackSlot& o : old)
    if (o.stamp == stamp) {
      SPackSlot& slot = PackSlot(o.print);
      slot = o;
      slot.stamp = packStamp;
    }
}

void CGlrParser::RebuildPackIndex(const TList<long>& newNodes) {
  if (++packStamp == 0) {
    packSlots.assign(packSlots.size(), SPackSlot());
    packStamp = 1;
  }
  packList = &newNodes;
  packIndexed = 0;
  for (int item = newNodes.head; item >= 0; item = Next(newNodes, item)) {
    const SStackNode& node = (*nodes)[newNodes[item]];
    int lhs = node.vertices.Count() > 0 ? node.vertices[0].lhs : -3;
    IndexPacked(static_cast<int>(newNodes[item]),
                PackPrint(lhs, node.predecessors.items, node.predecessors.Count()));
  }
}

int CGlrParser::FindPacked(const TList<long>&, std::uint64_t print, int lhs) {
  if (packSlots.empty()) return -1;
  const SPackSlot& slot = PackSlot(print);
  if (slot.stamp != packStamp) return -1;
  const int count = static_cast<int>(groupItems.size());
  bool marked = false;
  for (int n = slot.first; n >= 0; n = packNext[static_cast<std::size_t>(n)]) {
    const SStackNode& other = (*nodes)[n];
    if (other.vertices.Count() == 0 || other.vertices[0].lhs != lhs || other.predecessors.Count() != count) continue;
    if (!marked) {
      if (markStamp.size() < static_cast<std::size_t>(nodes->capacity)) markStamp.resize(static_cast<std::size_t>(nodes->capacity), 0);
      if (++mark == 0) {
        std::fill(markStamp.begin(), markStamp.end(), 0);
        mark = 1;
      }
      for (long e : groupItems) markStamp[static_cast<std::size_t>(e)] = mark;
      marked = true;
    }
    bool same = true;
    for (int k = 0; k < count && same; ++k) same = markStamp[static_cast<std::size_t>(other.predecessors.items[k])] == mark;
    if (same) return n;
  }
  return -1;
}

void CGlrParser::AppendVertexCopy(SStackNode& node, SVertex& vertex, int owner, bool take) {
  SVertex* copy = take ? ::new (static_cast<void*>(VertexSlot(node))) SVertex(std::move(vertex))
                       : ::new (static_cast<void*>(VertexSlot(node))) SVertex(vertex);
  copy->node = owner;
  copy->index = node.vertices.count++;
}

int CGlrParser::Reduce(const SFrontier& action, int word, TList<long>& newNodes, TList<SFrontier>& frontier,
                       TList<long>& active) {
  const int p = ActionArgument(*action.action);
  int length = glr::RuleLength(tables, p);
  if (p == -2) {
    const TSet<long>& preds = (*nodes)[action.node].predecessors;
    if (preds.Count() >= 1 && (*nodes)[preds.items[0]].predecessors.Count() == 0) length = 1;
  }
  const int lhs = glr::RuleLhs(tables, p);

  if (&newNodes != packList || newNodes.Count() != packIndexed) RebuildPackIndex(newNodes);

  path.assign(static_cast<std::size_t>(length), SPath());
  path[0] = {action.node, -1};
  int depth = 1;
  while (depth >= 1) {
    if (depth < length) {
      SPath& level = path[static_cast<std::size_t>(depth - 1)];
      ++level.position;
      const TSet<long>& preds = (*nodes)[level.node].predecessors;
      if (level.position < preds.Count()) {
        path[static_cast<std::size_t>(depth)] = {static_cast<std::int32_t>(preds.items[level.position]), -1};
        ++depth;
      } else {
        --depth;
      }
      continue;
    }

    // A complete path: path[length - 1] is the leftmost node.
    ++counters.paths;
    ++counters.work;
    const int leftmost = path[static_cast<std::size_t>(length - 1)].node;
    candidate.node = -1;
    candidate.index = -1;
    candidate.rule = p;
    candidate.lhs = lhs;
    candidate.frame = nullptr;
    candidate.word = -1;
    candidate.weight = action.weight;
    candidate.features.Clear();
    if (candidate.children.Count() != length) {
      candidate.children = TVector<long>();
      candidate.children.items = TVector<long>::AllocItems(length);
      candidate.children.count = length;
    }
    // Rule lengths alternate from path to path; the array keeps its room.
    if (childNodes.items == nullptr || length > TVector<SStackNode*>::Room(childNodes.count)) {
      childNodes = TVector<SStackNode*>();
      childNodes.items = TVector<SStackNode*>::AllocItems(length);
    }
    childNodes.count = length;
    std::uint32_t cost = 0;
    for (int k = 0; k < length; ++k) {
      int child = path[static_cast<std::size_t>(length - 1 - k)].node;
      candidate.children[k] = child;
      childNodes[k] = &(*nodes)[child];
      cost = SatAdd(cost, (*nodes)[child].cost);
    }
    candidate.cost = cost;

    int accepted = 1;
    if (p >= 0) {
      RuleAction act = tables.ruleActions[p];
      accepted = act != nullptr ? act(parser, &candidate.features, &childNodes, &candidate.weight) : 1;
    }
    if (accepted == 0) {
      SkipWord(action.node, word, active, frontier);
    } else {
      // The action never reads the tags, so a rejected path does not copy them.
      const SStackNode& left = (*nodes)[leftmost];
      if (left.vertices.Count() > 0) {
        candidate.attrs = left.vertices[0].attrs;
        candidate.spaceBefore = left.vertices[0].spaceBefore;
      } else {
        candidate.attrs.Clear();
        candidate.spaceBefore = 0;
      }
      // The predecessors below the path, latest first, with their goto states.
      const TSet<long>& below = (*nodes)[leftmost].predecessors;
      bases.resize(static_cast<std::size_t>(below.Count()));
      for (int k = 0; k < below.Count(); ++k) {
        int pred = static_cast<int>(below.items[below.Count() - 1 - k]);
        const DWORD* cell = ActionCell((*nodes)[pred].state, lhs);
        bases[static_cast<std::size_t>(k)] = {0, pred, ActionKind(*cell) == ACTION_GOTO ? ActionArgument(*cell) : 0};
      }
      for (std::size_t j = 0; j < bases.size(); ++j) {
        if (bases[j].done) continue;
        const int state = bases[j].state;
        groupItems.clear();
        for (std::size_t k = j; k < bases.size(); ++k) {
          if (bases[k].done || bases[k].state != state) continue;
          groupItems.push_back(bases[k].node);  // distinct: they are one node's predecessors
          bases[k].done = 1;
        }

        // The last group takes the candidate itself; the next path builds a new one.
        bool last = true;
        for (std::size_t k = j + 1; k < bases.size() && last; ++k) last = bases[k].done != 0;
        const std::uint64_t print = PackPrint(lhs, groupItems.data(), static_cast<int>(groupItems.size()));
        const int packed = FindPacked(newNodes, print, lhs);
        if (packed >= 0) {
          SStackNode& node = (*nodes)[packed];
          AppendVertexCopy(node, candidate, packed, last);
          if (candidate.cost < node.cost) node.cost = candidate.cost;
        } else {
          int n = NewNode();
          SStackNode& node = (*nodes)[n];
          node.state = state;
          node.cost = candidate.cost;
          node.isJoin = p == -2 ? 1 : 0;
          SetPredecessors(node, groupItems);
          AppendVertexCopy(node, candidate, n, last);
          node.isNew = 1;
          nodeEnd[static_cast<std::size_t>(n)] = nodeEnd[static_cast<std::size_t>(action.node)];
          RunActor(state, n, 1, active, frontier, word);
          int item = AddDoubling(newNodes);
          newNodes[item] = n;
          IndexPacked(n, print);
          AddActive(active, n);
        }
        for (int k = 0; k < length; ++k) {
          int pathNode = path[static_cast<std::size_t>(k)].node;
          if ((*nodes)[pathNode].refCount == 0) RemoveActive(active, pathNode);
        }
      }
    }
    --depth;
    if (OverBudget()) break;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Pruning and recovery

namespace {

inline std::uint64_t RankKey(const CGlrParser::SFrontier& a) {
  std::uint64_t k = a.cost;
  return ActionArgument(*a.action) < 0 ? k * kRecoveryFactor : k;
}

// a ranks before b: a smaller key; on equal keys a shift before a reduce, or the
// greater weight between two actions of one kind. An accept ranks against nothing
// of equal key, so with accepts about this is no ordering in the usual sense.
inline bool Ranks(const CGlrParser::SRank& a, const CGlrParser::SRank& b) {
  if (a.key != b.key) return a.key < b.key;
  if (a.kind == ACTION_SHIFT && b.kind == ACTION_REDUCE) return true;
  return a.kind == b.kind && a.weight > b.weight;
}

}  // namespace

// The frontier ordered as the selection does it: for each position from the head,
// the first best of the rest comes to the position and the action that stood there
// follows directly after it. Without accepts and with ordinary weights, "better" is
// a plain order (key, shifts before reductions, heavier first), and then this
// selection gives exactly the stable sort by that order; the sort is taken there
// because the frontier can hold hundreds of actions. Otherwise the selection runs
// as it stands.
CGlrParser::SRank CGlrParser::RankOf(const SFrontier& a, int item) {
  SRank r{RankKey(a),
          a.weight,
          static_cast<std::int32_t>(ActionKind(*a.action)),
          item,
          static_cast<std::int16_t>(a.pruneable != 0),
          static_cast<std::int16_t>(ActionArgument(*a.action) >= 0),
          ++serial,
          a.node};
  if (serial == 0) r.serial = serial = 1;  // 0 marks a removed action
  serialOf[static_cast<std::size_t>(item)] = r.serial;
  return r;
}

// During a parse the ranking is kept in `ranks` from one call to the next: the
// ranked actions (`settled` of them, in list order), then the actions added since,
// in the order added. Removed actions are dropped by their serial. The list then
// reads exactly as that array, so nothing needs reading from it again.
void CGlrParser::OrderFrontier(TList<SFrontier>& frontier) {
  walkFrom = 0;
  std::size_t broken = 0;  // first action that ranks before the one it follows
  bool plain = true;
  if (tracked) {
    // Before the first removal since, the ranked actions stand as they were.
    const std::size_t start = removed == 0 ? settled : std::min(removedFrom, settled);
    std::size_t live = start, k = start, found = 0;
    for (; k < settled && found < removed; ++k) {
      const SRank& r = ranks[k];
      if (serialOf[static_cast<std::size_t>(r.item)] != r.serial) {
        ++found;
        continue;
      }
      if (live != k) ranks[live] = r;
      ++live;
    }
    // Once every removed action is found, the rest of the ranked ones moves up
    // as one block.
    if (k < settled) {
      if (live != k) std::copy(ranks.begin() + static_cast<std::ptrdiff_t>(k),
                               ranks.begin() + static_cast<std::ptrdiff_t>(settled),
                               ranks.begin() + static_cast<std::ptrdiff_t>(live));
      live += settled - k;
      k = settled;
    }
    const std::size_t settledLive = live;
    for (; k < ranks.size(); ++k) {
      const SRank& r = ranks[k];
      if (serialOf[static_cast<std::size_t>(r.item)] != r.serial) continue;
      if (r.kind == ACTION_ACCEPT || r.weight != r.weight) plain = false;
      if (broken == 0 && live > 0 && Ranks(r, ranks[live - 1])) broken = live;
      if (live != k) ranks[live] = r;
      ++live;
    }
    ranks.resize(live);
    settled = settledLive;
    plain = plain && settledPlain;
    if (!plain) {
      tracked = false;  // ranked below from the list, as it stands
    } else {
      counters.work += static_cast<std::int64_t>(live);
      ++counters.rankings;
      counters.ranked += static_cast<std::int64_t>(live);
      walkFrom = broken != 0 ? InsertAdded(frontier, settledLive) : settledLive;
      Settle(true);
      NoteLastPruneable();
      return;
    }
  }
  if (!tracked) {
    ranks.clear();
    broken = 0;
    plain = true;
    for (int item = frontier.head; item >= 0; item = Next(frontier, item)) {
      if (static_cast<std::size_t>(item) >= serialOf.size()) serialOf.resize(static_cast<std::size_t>(frontier.capacity), 0);
      const SFrontier& a = frontier[item];
      SRank r = RankOf(a, item);
      if (r.kind == ACTION_ACCEPT || a.weight != a.weight) plain = false;
      if (broken == 0 && !ranks.empty() && Ranks(r, ranks.back())) broken = ranks.size();
      ranks.push_back(r);
    }
  }
  const std::size_t count = ranks.size();
  counters.work += static_cast<std::int64_t>(count);
  ++counters.rankings;
  counters.ranked += static_cast<std::int64_t>(count);
  Settle(plain);
  if (broken == 0 && plain) {
    NoteLastPruneable();
    return;  // already in order
  }
  std::size_t changed = 0;  // first position whose action changes
  if (plain) {
    // A stable sort, as a merge of the runs already in order: the head up to
    // `broken` is one, and the actions just added mostly make one or two more.
    before.resize(count);
    for (std::size_t k = 0; k < count; ++k) before[k] = ranks[k].item;
    runs.clear();
    runs.push_back(0);
    for (std::size_t k = broken; k < count; ++k)
      if (k == broken || Ranks(ranks[k], ranks[k - 1])) runs.push_back(k);
    runs.push_back(count);
    merged.resize(count);
    while (runs.size() > 2) {
      std::size_t out = 0;
      for (std::size_t r = 0; r + 1 < runs.size(); r += 2) {
        const std::size_t from = runs[r], middle = runs[r + 1];
        const std::size_t to = r + 2 < runs.size() ? runs[r + 2] : middle;
        std::merge(ranks.begin() + static_cast<std::ptrdiff_t>(from), ranks.begin() + static_cast<std::ptrdiff_t>(middle),
                   ranks.begin() + static_cast<std::ptrdiff_t>(middle), ranks.begin() + static_cast<std::ptrdiff_t>(to),
                   merged.begin() + static_cast<std::ptrdiff_t>(from), Ranks);
        runs[out++] = from;
      }
      runs[out++] = count;
      runs.resize(out);
      ranks.swap(merged);
    }
    changed = 0;
    while (changed < count && ranks[changed].item == before[changed]) ++changed;
  } else {
    for (std::size_t pos = 0; pos < count; ++pos) {
      std::size_t best = pos;
      for (std::size_t k = pos + 1; k < count; ++k) {
        ++counters.work;
        if (Ranks(ranks[k], ranks[best])) best = k;
      }
      // The best comes to the position; the one that stood there follows it.
      if (best != pos) std::rotate(ranks.begin() + static_cast<std::ptrdiff_t>(pos),
                                   ranks.begin() + static_cast<std::ptrdiff_t>(best),
                                   ranks.begin() + static_cast<std::ptrdiff_t>(best + 1));
    }
  }
  // Relinks the used chain from the first change on; the free chain is untouched.
  auto* links = frontier.nodes;
  for (std::size_t k = changed > 0 ? changed - 1 : 0; k < count; ++k) {
    auto& link = links[ranks[k].item];
    link.prev = k > 0 ? ranks[k - 1].item : -1;
    link.next = k + 1 < count ? ranks[k + 1].item : -1;
  }
  if (count > 0) {
    frontier.head = ranks.front().item;
    frontier.tail = ranks.back().item;
  }
  NoteLastPruneable();
}

// The ranked actions are in order and the ones added since follow them: the
// added ones are sorted stably and merged in from the back, each after the ranked
// ones it ties with, which is the stable sort of the whole. Only the links from
// the first added action on change.
std::size_t CGlrParser::InsertAdded(TList<SFrontier>& frontier, std::size_t ranked) {
  const std::size_t count = ranks.size();
  std::size_t i = ranked;
  if (count - ranked == 1) {
    // One added action, as a skipped word's recovery action always is: it moves
    // up past the ranked ones it ranks before.
    const SRank added = ranks.back();
    for (; i > 0 && Ranks(added, ranks[i - 1]); --i) ranks[i] = ranks[i - 1];
    ranks[i] = added;
  } else {
    auto first = ranks.begin() + static_cast<std::ptrdiff_t>(ranked);
    if (ranks.end() - first <= 16) {
      for (auto k = first + 1; k < ranks.end(); ++k)
        for (auto j = k; j > first && Ranks(*j, *(j - 1)); --j) std::iter_swap(j, j - 1);
    } else {
      std::stable_sort(first, ranks.end(), Ranks);
    }
    merged.assign(first, ranks.end());
    std::size_t j = merged.size(), out = count;
    while (j > 0) {
      if (i > 0 && Ranks(merged[j - 1], ranks[i - 1]))
        ranks[--out] = ranks[--i];
      else
        ranks[--out] = merged[--j];
    }
  }
  auto* links = frontier.nodes;
  for (std::size_t k = i > 0 ? i - 1 : 0; k < count; ++k) {
    auto& link = links[ranks[k].item];
    link.prev = k > 0 ? ranks[k - 1].item : -1;
    link.next = k + 1 < count ? ranks[k + 1].item : -1;
  }
  frontier.head = ranks.front().item;
  frontier.tail = ranks.back().item;
  return i;
}

// Every action is now ranked. Inside a parse the next ranking starts from here,
// unless an action that ranks against nothing (an accept) keeps it from a sort.
void CGlrParser::Settle(bool plain) {
  settled = ranks.size();
  settledPlain = plain;
  removed = 0;
  removedFrom = settled;
  tracked = inParse && keepRanking;
}

void CGlrParser::NoteLastPruneable() {
  lastPruneable = -1;
  for (std::size_t k = ranks.size(); k-- > 0;)
    if (ranks[k].pruneable != 0) {
      lastPruneable = static_cast<int>(k);
      break;
    }
}

// (frame, node) pairs of one pruning, hashed; a new stamp empties the table.
// Whether the pair is there; an absent pair is recorded when `record` is set.
inline bool CGlrParser::PairKept(IFrame* frame, std::int32_t node, bool record) {
  std::uint64_t h = reinterpret_cast<std::uintptr_t>(frame) * 0x9E3779B97F4A7C15ull ^
                    static_cast<std::uint32_t>(node) * 0xC2B2AE3D27D4EB4Full;
  const std::size_t mask = pairSlots.size() - 1;
  for (std::size_t i = (h >> 17) & mask;; i = (i + 1) & mask) {
    SPairSlot& slot = pairSlots[i];
    if (slot.stamp != pairStamp) {
      if (record) {
        slot = {frame, node, pairStamp};
        ++pairCount;
      }
      return false;
    }
    if (slot.frame == frame && slot.node == node) return true;
  }
}

void CGlrParser::PruneFrontier(TList<SFrontier>& frontier, TList<long>& active) {
  OrderFrontier(frontier);

  // Every node's refCount already counts its actions: adding and removing an
  // action keep it, so there is nothing to recount. Without a pruneable action
  // the walk below would keep everything and change nothing.
  if (lastPruneable < 0) return;

  // The ranked actions before the first added one all stayed at the last walk,
  // and nothing came before them since: they stay again, so the walk starts at
  // `walkFrom` with what they leave (an ordinary action kept, their pairs).
  // Pairs are looked up only for pruneable actions past the beam and from
  // `walkFrom` on, so only those of actions before the last pruneable one need
  // recording.
  const int from = static_cast<int>(walkFrom);
  const bool pairs = lastPruneable >= std::max<int>(beamWidth, from);
  if (pairs) {
    // At most one pair per action: twice as many slots keeps the probes short.
    std::size_t want = 16;
    while (want < 2 * static_cast<std::size_t>(frontier.Count())) want *= 2;
    // The stamp runs on across a resize: the node marks below keep theirs.
    if (pairSlots.size() < want) pairSlots.assign(want, SPairSlot());
    if (pairNode.size() < static_cast<std::size_t>(nodes->capacity)) pairNode.resize(static_cast<std::size_t>(nodes->capacity), 0);
    if (++pairStamp == 0) {
      pairSlots.assign(pairSlots.size(), SPairSlot());
      std::fill(pairNode.begin(), pairNode.end(), 0);
      pairStamp = 1;
    }
    pairCount = 0;
  }
  // A pair is looked up only on the node of a pruneable action past the beam,
  // so only pairs on those few nodes need recording. Their refCounts say how
  // many of their actions stand before `from`: the record stops at the last.
  // A short head is recorded whole rather than counted from behind.
  std::int64_t before = 0, actions = 0;
  if (pairs) {
    for (int k = std::max<int>(beamWidth, from); k <= lastPruneable; ++k) {
      const SRank& r = ranks[static_cast<std::size_t>(k)];
      std::uint32_t& marked = pairNode[static_cast<std::size_t>(r.node)];
      if (r.pruneable != 0 && marked != pairStamp) {
        marked = pairStamp;
        actions += (*nodes)[r.node].refCount;
      }
    }
    const std::size_t head = static_cast<std::size_t>(from);
    if (head <= ranks.size() - head) {
      before = from;
    } else {
      before = actions;
      for (std::size_t k = head; k < ranks.size() && before > 0; ++k)
        if (pairNode[static_cast<std::size_t>(ranks[k].node)] == pairStamp) --before;
    }
  }

  // The walk follows the ranking just made; `ranks` holds the list's order.
  // Past the last pruneable action everything stays and nothing is looked up.
  bool ordinaryKept = false;
  for (int k = 0; k < from && !ordinaryKept; ++k) ordinaryKept = ranks[static_cast<std::size_t>(k)].ordinary != 0;
  for (int k = 0; k < from && before > 0; ++k) {
    const SRank& r = ranks[static_cast<std::size_t>(k)];
    if (pairNode[static_cast<std::size_t>(r.node)] == pairStamp) {
      PairKept(frontier[r.item].frame, r.node, true);
      --before;
    }
  }
  const int count = lastPruneable + 1;
  for (int k = from; k < count; ++k) {
    const int rank = k + 1;
    const int item = ranks[static_cast<std::size_t>(k)].item;
    SFrontier& a = frontier[item];
    const int argument = ActionArgument(*a.action);
    if (ranks[static_cast<std::size_t>(k)].kind == ACTION_REDUCE && static_cast<double>(a.weight) >= kUnprunedWeight)
      a.pruneable = ranks[static_cast<std::size_t>(k)].pruneable = 0;
    const bool record = pairs && rank <= lastPruneable && pairNode[static_cast<std::size_t>(a.node)] == pairStamp;
    bool keep;
    if (a.pruneable == 0 || rank <= beamWidth) {
      keep = a.pruneable == 0 || !ordinaryKept || argument >= 0;
      if (keep && record) PairKept(a.frame, a.node, true);
    } else {
      // One probe looks the pair up and records it when the action stays.
      keep = (!ordinaryKept || argument >= 0) && !PairKept(a.frame, a.node, record);
    }
    if (keep) {
      if (argument >= 0) ordinaryKept = true;
    } else {
      int node = a.node;
      frontier.Remove(item);
      serialOf[static_cast<std::size_t>(item)] = 0;
      ++removed;
      removedFrom = std::min(removedFrom, static_cast<std::size_t>(k));
      if (--(*nodes)[node].refCount == 0) RemoveActive(active, node);
    }
  }
}

void CGlrParser::SkipWord(int node, int word, TList<long>& active, TList<SFrontier>& frontier) {
  if (word == wordCount - 1) return;
  SFrontier a;
  a.node = node;
  a.word = word;
  a.frame = wordReadings[static_cast<std::size_t>(word)].firstFrame;
  a.pending = 1;
  a.pruneable = 1;
  a.cost = kRecoveryCost;
  a.weight = kRecoveryWeight;
  a.action = (*nodes)[node].state == 0 ? &glr::kJoinShift : &glr::kJoinReduce;
  AddAction(frontier, a);
  PruneFrontier(frontier, active);
}

// ---------------------------------------------------------------------------
// Fragments

int CGlrParser::BuildFragmentRoot(TList<long>& active) {
  if (active.Count() == 0) return -1;
  int root = NewNode();
  (*nodes)[root].isJoin = 1;
  TVector<long> chain;
  for (int item = active.head; item >= 0; item = Next(active, item)) {
    int n = static_cast<int>(active[item]);
    BuildFragmentChain(root, n, chain);
    (*nodes)[root].predecessors.Add(n);
  }
  return root;
}

// Follows the cheapest predecessors from `node` down to the initial node and adds
// the chain as one vertex of the root. A loop, not a recursion: a chain is as long
// as the sentence.
void CGlrParser::BuildFragmentChain(int root, int node, TVector<long>& children) {
  std::vector<std::int32_t> chain;
  for (int at = node; (*nodes)[at].predecessors.Count() > 0;) {
    chain.push_back(at);
    const TSet<long>& preds = (*nodes)[at].predecessors;
    int cheapest = static_cast<int>(preds.items[0]);
    for (int k = 1; k < preds.Count(); ++k)
      if ((*nodes)[preds.items[k]].cost < (*nodes)[cheapest].cost) cheapest = static_cast<int>(preds.items[k]);
    at = cheapest;
  }
  if (chain.empty()) return;
  std::reverse(chain.begin(), chain.end());
  if (chain.size() > 1) CloseFragments(chain);

  const int count = static_cast<int>(chain.size());
  children = TVector<long>();
  children.items = TVector<long>::AllocItems(count);
  children.count = count;
  for (int k = 0; k < count; ++k) children[k] = chain[static_cast<std::size_t>(k)];

  SVertex fragment;
  fragment.rule = -2;
  fragment.lhs = -1;
  fragment.frame = nullptr;
  fragment.word = -1;
  fragment.node = root;
  const SStackNode& first = (*nodes)[children[0]];
  if (first.vertices.Count() > 0) {
    fragment.attrs = first.vertices[0].attrs;
    fragment.spaceBefore = first.vertices[0].spaceBefore;
  }
  float weight = 0.0f;
  std::uint32_t cost = 0;
  for (int k = 0; k < count; ++k) {
    const SStackNode& child = (*nodes)[children[k]];
    bool sentence = false;
    std::uint32_t marks = 0;
    for (int v = 0; v < child.vertices.Count(); ++v) {
      const SVertex& vertex = child.vertices[v];
      if (vertex.lhs == kStartSymbol) {
        sentence = true;
        if (vertex.weight > 0.0f && vertex.weight > weight) weight = vertex.weight;
      }
      marks = SatAdd(marks, vertex.lhs >= 0 ? 1 : 2);
    }
    if (!sentence) cost = SatAdd(cost, SatAdd(child.cost, marks));
  }
  fragment.weight = count > 1 ? weight * kFragmentShare : weight;
  fragment.cost = cost;
  fragment.children = std::move(children);

  SStackNode& rootNode = (*nodes)[root];
  fragment.index = rootNode.vertices.Count();
  AppendVertex(rootNode, std::move(fragment));
  rootNode.isJoin = 1;
}

// A word that fits nowhere cuts the stack where it stands, and the nodes before it
// stay as they were: a subject and its verb phrase never become the sentence they
// would have made had the sentence ended there. Each run of stack nodes above a
// state-0 node (the initial node or a join) is closed as the end of a sentence
// closes it, its longest head that reduces to a sentence replaced by that
// sentence; the reductions run their rule actions as the parse runs them.
void CGlrParser::CloseFragments(std::vector<std::int32_t>& chain) {
  int budget = kClosingBudget;
  std::vector<std::int32_t> closed, stack;
  closed.reserve(chain.size());
  std::size_t i = 0;
  while (i < chain.size()) {
    if ((*nodes)[chain[i]].state <= 0) {
      closed.push_back(chain[i++]);
      continue;
    }
    std::size_t end = i;
    while (end < chain.size() && (*nodes)[chain[end]].state > 0) ++end;
    const int below = i > 0 ? chain[i - 1] : initialNode;
    std::size_t done = i;
    const bool sentence = end - i == 1 && (*nodes)[chain[i]].vertices.Count() > 0 &&
                          (*nodes)[chain[i]].vertices[0].lhs == kStartSymbol;
    if (below >= 0 && (*nodes)[below].state == 0 && !sentence) {
      for (std::size_t last = end; last > i && budget > 0; --last) {
        stack.assign(1, below);
        stack.insert(stack.end(), chain.begin() + static_cast<std::ptrdiff_t>(i),
                     chain.begin() + static_cast<std::ptrdiff_t>(last));
        const int s = CloseStack(stack, budget);
        if (s >= 0) {
          closed.push_back(s);
          done = last;
          break;
        }
      }
    }
    closed.insert(closed.end(), chain.begin() + static_cast<std::ptrdiff_t>(done),
                  chain.begin() + static_cast<std::ptrdiff_t>(end));
    i = end;
  }
  chain.swap(closed);
}

// Runs the end-of-sentence actions on `stack` (its first node in state 0): the
// sentence node it closes to, -1 when it does not. Where the table gives several
// actions, each is tried in turn.
int CGlrParser::CloseStack(std::vector<std::int32_t>& stack, int& budget) {
  for (;;) {
    const DWORD* cell = ActionCell((*nodes)[stack.back()].state, kEndSymbol);
    if (ActionKind(*cell) == ACTION_SEVERAL) {
      for (const DWORD* run = tables.conflicts + ActionArgument(*cell); ActionKind(*run) != ACTION_ERROR; ++run) {
        if (ActionKind(*run) == ACTION_ACCEPT && stack.size() == 2) return stack[1];
        if (ActionKind(*run) != ACTION_REDUCE) continue;
        std::vector<std::int32_t> tried(stack);
        if (ReduceClosing(tried, ActionArgument(*run), budget) < 0) continue;
        const int s = CloseStack(tried, budget);
        if (s >= 0) return s;
      }
      return -1;
    }
    if (ActionKind(*cell) == ACTION_ACCEPT) return stack.size() == 2 ? stack[1] : -1;
    if (ActionKind(*cell) != ACTION_REDUCE || ReduceClosing(stack, ActionArgument(*cell), budget) < 0) return -1;
  }
}

// One reduction on the top of `stack`, its rule action deciding; the new node
// replaces the reduced ones. -1 when the action rejects, the table has no goto
// or the budget is spent.
int CGlrParser::ReduceClosing(std::vector<std::int32_t>& stack, int production, int& budget) {
  if (budget-- <= 0) return -1;
  const int length = glr::RuleLength(tables, production);
  if (length < 1 || static_cast<std::size_t>(length) >= stack.size()) return -1;
  const int lhs = glr::RuleLhs(tables, production);
  const int below = stack[stack.size() - 1 - static_cast<std::size_t>(length)];
  const DWORD* go = ActionCell((*nodes)[below].state, lhs);
  if (ActionKind(*go) != ACTION_GOTO) return -1;

  SVertex vertex;
  vertex.rule = production;
  vertex.lhs = lhs;
  vertex.weight = glr::RuleWeight(tables, production);
  vertex.children = TVector<long>();
  vertex.children.items = TVector<long>::AllocItems(length);
  vertex.children.count = length;
  TVector<SStackNode*> childNodes;
  childNodes.items = TVector<SStackNode*>::AllocItems(length);
  childNodes.count = length;
  std::uint32_t cost = 0;
  for (int k = 0; k < length; ++k) {
    const int child = stack[stack.size() - static_cast<std::size_t>(length - k)];
    vertex.children[k] = child;
    childNodes[k] = &(*nodes)[child];
    cost = SatAdd(cost, (*nodes)[child].cost);
  }
  vertex.cost = cost;
  RuleAction act = tables.ruleActions[production];
  if (act != nullptr && act(parser, &vertex.features, &childNodes, &vertex.weight) == 0) return -1;
  const SStackNode& left = (*nodes)[vertex.children[0]];
  if (left.vertices.Count() > 0) {
    vertex.attrs = left.vertices[0].attrs;
    vertex.spaceBefore = left.vertices[0].spaceBefore;
  }

  const int n = NewNode();  // may move the node list
  SStackNode& node = (*nodes)[n];
  node.state = ActionArgument(*go);
  node.cost = cost;
  node.predecessors.Add(below);
  vertex.node = n;
  vertex.index = 0;
  AppendVertex(node, std::move(vertex));
  stack.resize(stack.size() - static_cast<std::size_t>(length));
  stack.push_back(n);
  return n;
}

int glr::BestVertex(SStackNode& node) {
  if (node.bestVertex >= 0) return node.bestVertex;
  float bestWeight = std::numeric_limits<float>::lowest();
  std::uint32_t bestCost = std::numeric_limits<std::uint32_t>::max();
  int best = -1;
  for (int v = 0; v < node.vertices.Count(); ++v) {
    const SVertex& vertex = node.vertices[v];
    if (vertex.weight > bestWeight || (vertex.weight == bestWeight && vertex.cost < bestCost)) {
      best = v;
      bestWeight = vertex.weight;
      bestCost = vertex.cost;
    }
  }
  node.bestVertex = best;
  return best;
}

// ---------------------------------------------------------------------------
// Leaf features

namespace {
// "A_" or "I_" and a code of the paradigm: the few such names are shared blocks,
// so a leaf allocates none and lookups meet them by their block.
CStr CodeName(const char* prefix, const CStr& code) {
  constexpr int kLongest = 30;
  const int length = code.Length();
  if (length > kLongest || std::memchr(code.Text(), 0, static_cast<std::size_t>(length)) != nullptr)
    return CStr(prefix) + code;
  char name[kLongest + 3] = {prefix[0], prefix[1]};
  std::memcpy(name + 2, code.Text(), static_cast<std::size_t>(length) + 1);
  return CStr::Common(name);
}

// A name or value that every leaf carries, made once; frozen, so any thread may
// copy it.
CStr Frozen(const char* text) {
  CStr frozen = CStr::Common(text);
  frozen.Freeze();
  return frozen;
}
}  // namespace

void glr::LeafProperties(const SParserTables& tables, const SGlrWord& word, int lastCounted, IFrame* frame,
                         CProperties& features) {
  features.Clear();
  if (frame == nullptr) return;
  IMetaFrame* meta = frame->GetMetaFrame();

  // The list was just emptied, so these two names are new to it.
  static const CStr kWordType = Frozen("WordType");
  static const CStr kWordTypes[] = {Frozen("Word"), Frozen("WordLinked"), Frozen("WordSentence")};
  static const CStr kSeq = Frozen("seq"), kFirst = Frozen("first"), kLast = Frozen("last");
  if (word.kind >= 0 && word.kind <= 2) features.Add(kWordType, kWordTypes[word.kind]);
  if (word.position == 1)
    features.Add(kSeq, kFirst);
  else if (word.position == lastCounted)
    features.Add(kSeq, kLast);

  if (meta == nullptr) return;  // a frame without paradigm has no codes to give
  short attributes = frame->GetAttributeCount();
  for (short i = 0; i < attributes; ++i) {
    short a = -1, v = -1;
    CStr text;
    frame->GetAttribute(i, &a, &v, &text);
    CStr code;
    meta->FindAttribute(a, &code);
    if (v >= 0) {
      CStr value;
      meta->FindValue(a, v, &value);
      text = value;
    }
    features.Set(CodeName("A_", code), text, 1);
  }
  short k = -1, m = -1;
  frame->GetBaseInflection(&k, &m);
  if (k >= 0) {
    CStr inflection, description, rule;
    meta->GetInflection(k, &inflection, &description);
    meta->FindRule(k, m, &rule, &description);
    features.Set(CodeName("I_", inflection), rule, 1);
  }
  if (tables.WordProperties != nullptr) {
    CStr metaName = meta->GetName();
    tables.WordProperties(&metaName, &features);
  }
}

// ---------------------------------------------------------------------------
// Past the bounds: the analyses made so far end at one node; every word after it
// becomes a fragment of its own, so no word is lost and the rest costs a node each.

void CGlrParser::FinishOverBudget(TList<long>& active, TList<SFrontier>& frontier) {
  while (frontier.head >= 0) RemoveAction(frontier, frontier.head);
  int best = -1;
  for (int item = active.head; item >= 0; item = Next(active, item)) {
    int n = static_cast<int>(active[item]);
    if (best < 0 || nodeEnd[static_cast<std::size_t>(n)] > nodeEnd[static_cast<std::size_t>(best)] ||
        (nodeEnd[static_cast<std::size_t>(n)] == nodeEnd[static_cast<std::size_t>(best)] &&
         (*nodes)[n].cost < (*nodes)[best].cost))
      best = n;
  }
  if (best < 0) best = initialNode;
  while (active.head >= 0) RemoveActive(active, static_cast<int>(active[active.head]));

  const int endWord = wordCount - 1;
  int at = best;
  for (int u = nodeEnd[static_cast<std::size_t>(best)] + 1; u < endWord; ++u) {
    int n = NewNode();
    SStackNode& node = (*nodes)[n];
    node.state = -1;
    node.cost = SatAdd((*nodes)[at].cost, kRecoveryCost);
    SVertex leaf;
    leaf.word = words[u].index >= 0 ? words[u].index : u;
    leaf.frame = wordReadings[static_cast<std::size_t>(u)].firstFrame;
    if (words[u].attrs != nullptr) leaf.attrs = *words[u].attrs;
    leaf.spaceBefore = words[u].spaceBefore;
    leaf.cost = node.cost;
    glr::LeafProperties(tables, words[u], lastCounted, leaf.frame, leaf.features);
    AppendVertex(node, std::move(leaf));
    node.predecessors.Add(at);
    nodeEnd[static_cast<std::size_t>(n)] = u;
    at = n;
  }
  AddActive(active, at);
}

// ---------------------------------------------------------------------------
// Driver

void CGlrParser::Begin(TList<SStackNode>& list, const SGlrWord* sentenceWords, int count, int lastCountedPosition,
                       TList<long>& active) {
  nodes = &list;
  words = sentenceWords;
  wordCount = count;
  lastCounted = lastCountedPosition;
  counters = SCounters();
  inParse = tracked = false;
  activeSlot.assign(static_cast<std::size_t>(list.capacity), -1);
  nodeEnd.assign(static_cast<std::size_t>(list.capacity), -1);
  PrepareWords();
  initialNode = NewNode();
  AddActive(active, initialNode);
}

int CGlrParser::Parse(TList<SStackNode>& list, const SGlrWord* sentenceWords, int count, int lastCountedPosition) {
  const int grow = count > 0 ? count : 1;
  TList<long>& active = Ready(activeList, grow + 1);
  TList<SFrontier>& frontier = Ready(frontierList, grow);
  TList<long>& newNodes = Ready(newNodeList, grow);
  TList<long>& group = Ready(groupList, grow);
  Begin(list, sentenceWords, count, lastCountedPosition, active);
  inParse = true;  // every change to the frontier is the parser's own from here
  const int endWord = count - 1;

  // Executes the first shift group of the frontier; false when none is left.
  auto shiftOnce = [&](int w, bool& shifted) {
    int a = frontier.head;
    while (a >= 0 && ActionKind(*frontier[a].action) != ACTION_SHIFT) a = Next(frontier, a);
    if (a < 0) return false;
    const SFrontier first = frontier[a];
    if (first.word == w) shifted = true;
    group.Clear();
    for (int k = a; k >= 0; k = Next(frontier, k)) {
      const SFrontier& f = frontier[k];
      // Grouped by word too: a carried recovery shift never merges two words.
      if (ActionKind(*f.action) == ACTION_SHIFT && ActionArgument(*f.action) == ActionArgument(*first.action) &&
          f.frame == first.frame && f.word == first.word) {
        int g = AddDoubling(group);
        group[g] = k;
      }
    }
    if (first.word != endWord) Shift(ActionArgument(*first.action), group, frontier, active);
    for (int g = group.head; g >= 0; g = Next(group, g)) RemoveAction(frontier, static_cast<int>(group[g]));
    return true;
  };

  bool stopped = false;
  for (int w = 0; w < count && !stopped; ++w) {
    // A recovery shift left from an earlier word goes onto the stack before this
    // word's actors run, so the words stay in order.
    bool carried = false;
    while (shiftOnce(w, carried)) {
    }

    for (int item = active.head; item >= 0; item = Next(active, item)) (*nodes)[active[item]].isNew = 0;

    for (int item = active.head; item >= 0;) {
      int next = Next(active, item);
      int n = static_cast<int>(active[item]);
      RunActor((*nodes)[n].state, n, beamWidth < 6 ? 1 : 0, active, frontier, w);
      if (OverBudget()) break;
      item = next;
    }
    newNodes.Clear();

    bool shifted = false, recovered = false;
    while (!OverBudget()) {
      // Reductions, pass by pass: the actions a pass adds wait for the next one.
      for (;;) {
        bool any = false;
        for (int item = frontier.head; item >= 0; item = Next(frontier, item))
          if (ActionKind(*frontier[item].action) == ACTION_REDUCE) {
            frontier[item].pending = 0;
            any = true;
          }
        if (!any || OverBudget()) break;
        for (;;) {
          int item = frontier.head;
          while (item >= 0 &&
                 (ActionKind(*frontier[item].action) != ACTION_REDUCE || frontier[item].pending != 0))
            item = Next(frontier, item);
          if (item < 0) break;
          const SFrontier action = frontier[item];
          RemoveAction(frontier, item);
          Reduce(action, w, newNodes, frontier, active);
          if (OverBudget()) break;
        }
      }
      if (OverBudget()) break;

      if (frontier.Count() > 0) {
        for (int item = active.head; item >= 0;) {
          int next = Next(active, item);
          int n = static_cast<int>(active[item]);
          if ((*nodes)[n].refCount == 0) RemoveActive(active, n);
          item = next;
        }
      }

      while (shiftOnce(w, shifted)) {
      }

      bool complete = false;
      for (int item = frontier.head; item >= 0; item = Next(frontier, item)) {
        SFrontier& a = frontier[item];
        if (ActionKind(*a.action) != ACTION_ACCEPT) continue;
        if (frontier.Count() == 1 && w == endWord) {
          complete = true;
          break;
        }
        tracked = false;  // the action changes rank: the next ranking reads the list
        a.frame = nullptr;
        a.action = &glr::kJoinShift;
        a.cost = SatAdd(a.cost, kRecoveryCost);
        a.weight = 0.0f;
      }
      if (complete || shifted || recovered) break;

      for (int item = active.head; item >= 0;) {
        int next = Next(active, item);
        SkipWord(static_cast<int>(active[item]), w, active, frontier);
        item = next;
      }
      recovered = true;
    }
    if (OverBudget()) {
      counters.stoppedAt = w;
      FinishOverBudget(active, frontier);
      stopped = true;
    }
  }

  inParse = tracked = false;
  int root = BuildFragmentRoot(active);
  nodes = nullptr;
  words = nullptr;
  Release(activeList);
  Release(frontierList);
  Release(newNodeList);
  Release(groupList);
  return root;
}

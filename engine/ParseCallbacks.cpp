// IParse: how the modules' rule actions and transfer rules read and change the
// parser's trees, and the feature links of the target tree.
//
// Every index a module hands in is checked. A child without an analysis is
// refused: its features read as null (never a shared stand-in that a module
// could write through), its texts as the empty text.

#include "dictionary/Dic.h"
#include "engine/GlrParser.h"
#include "engine/Parse.h"
#include "engine/TransferBuilder.h"

namespace {

const CStr& EmptyText() {
  static const CStr empty;  // no block, so copies never touch a count
  return empty;
}

bool NodeInRange(const CSentence& s, long node) { return node >= 0 && node < s.nodes.capacity; }

// Modules ask for the same nodes' features many times over, after their best
// vertex was chosen: that choice is read where it is kept.
int Best(SStackNode& node) { return node.bestVertex >= 0 ? node.bestVertex : glr::BestVertex(node); }

}  // namespace

// The best vertex of child k of `vertex` in the current sentence; null when
// there is no such child or it has no analysis.
static SVertex* BestChild(CSentence* s, SVertex* vertex, int k) {
  if (s == nullptr || vertex == nullptr || k < 0 || k >= vertex->children.Count()) return nullptr;
  long node = vertex->children[k];
  if (!NodeInRange(*s, node)) return nullptr;
  SStackNode& n = s->nodes[static_cast<int>(node)];
  int b = Best(n);
  return b >= 0 ? &n.vertices[b] : nullptr;
}

CProperties* CParse::GetChildProperties(SVertex* vertex, int k) {
  SVertex* child = BestChild(current, vertex, k);
  return child != nullptr ? &child->features : nullptr;
}

CProperties* CParse::GetNodeProperties(SStackNode* node) {
  if (node == nullptr) return nullptr;
  int b = Best(*node);
  return b >= 0 ? &node->vertices[b].features : nullptr;
}

const CStr* CParse::GetWordText(int word) {
  if (current == nullptr || word < 0 || word >= current->words.capacity) return &EmptyText();
  return &current->words[word].text;
}

const CStr* CParse::GetChildWordText(SVertex* vertex, int k) {
  SVertex* child = BestChild(current, vertex, k);
  if (child == nullptr) return &EmptyText();
  return GetWordText(child->word);
}

CStr* CParse::GetChildKey(SVertex* vertex, int k, CStr* out) {
  if (out == nullptr) return nullptr;
  *out = CStr();
  SVertex* child = BestChild(current, vertex, k);
  if (child == nullptr || child->frame == nullptr) return out;
  if (IFrameSet* entry = child->frame->GetFrameSet()) *out = entry->GetKey();
  return out;
}

CStr* CParse::GetLastWordText(CStr* out) {
  if (out == nullptr) return nullptr;
  if (current == nullptr || current->words.tail < 0)
    *out = CStr();
  else
    *out = current->words[current->words.tail].text;
  return out;
}

void CParse::MoveChild(SVertex* vertex, TVector<long>* map, int from, int to) {
  if (vertex == nullptr || current == nullptr) return;
  const int n = vertex->children.Count();
  // A child moved behind the last one needs `to` = n.
  if (from < 0 || from >= n || to < 0 || to > n) return;
  // The formatting stays with the positions: the two children trade the text
  // attributes and space-before flags of their first vertices.
  if (to < n) {
    long a = vertex->children[to];
    long d = vertex->children[from];
    if (NodeInRange(*current, a) && NodeInRange(*current, d) && a != d) {
      SStackNode& na = current->nodes[static_cast<int>(a)];
      SStackNode& nd = current->nodes[static_cast<int>(d)];
      if (na.vertices.Count() > 0 && nd.vertices.Count() > 0) {
        CTextAttr attrsA = na.vertices[0].attrs;
        CTextAttr attrsD = nd.vertices[0].attrs;
        int spaceA = na.vertices[0].spaceBefore;
        int spaceD = nd.vertices[0].spaceBefore;
        // A word already made for a vertex goes with its vertex's formatting.
        auto give = [&](SStackNode& node, const CTextAttr& attrs, int space) {
          for (int v = 0; v < node.vertices.Count(); ++v) {
            SVertex& vx = node.vertices[v];
            vx.attrs = attrs;
            vx.spaceBefore = space;
            if (vx.word >= 0 && vx.word < current->words.capacity) {
              current->words[vx.word].attributes = attrs;
              current->words[vx.word].spaceBefore = space;
            }
          }
        };
        give(na, attrsD, spaceD);
        give(nd, attrsA, spaceA);
      }
    }
  }
  vertex->children.Move(from, to);
  // The map stays aligned with the children; one of another length is not the
  // children's map and is left alone.
  if (map != nullptr && map->Count() == n) map->Move(from, to);
}

void CParse::LinkProperty(SVertex* vertex, int targetChild, const char* targetName, int sourceChild,
                          const char* sourceName) {
  if (current == nullptr) return;
  transfer.LinkProperty(*current, vertex, targetChild, targetName, sourceChild, sourceName);
}

void CParse::ExpandTemplate(SVertex* source, SVertex* target, CTextAttr* attrs, int spaceBefore, TVector<long>* map,
                            const STemplateNode* nodes, int copyFeatures) {
  if (current == nullptr) {
    if (map != nullptr) *map = TVector<long>();
    return;
  }
  transfer.ExpandTemplate(TransferInputs(), sourceParser != nullptr ? sourceParser->current : nullptr, *current,
                          source, target, attrs, spaceBefore, map, nodes, copyFeatures);
}

void CParse::ResolveProperties() {
  if (current != nullptr) transfer.ResolveProperties(*current);
}

// Generation: the target sentence's leaves in order, re-inflected through the
// target dictionary and the target module, joined, recased and written back
// through the scanner with their markup.

#include <algorithm>
#include <vector>

#include "dictionary/Dic.h"
#include "engine/Generator.h"
#include "engine/GlrParser.h"
#include "engine/Parse.h"

namespace {

constexpr short kByName = static_cast<short>(0x8000);

bool NodeInRange(const CSentence& s, long node) { return node >= 0 && node < s.nodes.capacity; }
bool WordInRange(const CSentence& s, long word) { return word >= 0 && word < s.words.capacity; }

// What the dictionary hands to the form callback: the module's function and
// the leaf's features. A phrase of several words ("clicar duas vezes") is
// finished once as a whole, after the dictionary has joined it, so that what
// the module adds after a verb ("em") follows the phrase; the dictionary's
// calls on its pieces only note that the form is one to finish.
struct SFormContext {
  FinishWordFormFunc finish;
  CProperties* features;
  bool whole = false;
  bool due = false;
};

void FinishForm(CStr* form, CStr* metaName, void* context) {
  auto* c = static_cast<SFormContext*>(context);
  if (c->whole)
    c->due = true;
  else
    c->finish(form, metaName, c->features);
}

// The callback and its context live only for one form: it is removed on every
// way out, so the frame never keeps a pointer into this sentence or module.
struct SFormCallbackScope {
  SFormCallbackScope(IFrame* frame, SFormContext* context) : frame(frame) {
    frame->SetFormCallback(context->finish != nullptr ? &FinishForm : nullptr, context);
  }
  ~SFormCallbackScope() { frame->SetFormCallback(nullptr, nullptr); }
  SFormCallbackScope(const SFormCallbackScope&) = delete;
  SFormCallbackScope& operator=(const SFormCallbackScope&) = delete;
  IFrame* frame;
};

void Append(TVector<long>& out, long value) { out.Insert(out.Count(), value); }

// The tags of a word's first or last run; null when it has none.
const CStrs* FirstTags(const CWord& w) {
  return w.hasInner != 0 && w.innerAttributes.head >= 0 ? &w.innerAttributes[w.innerAttributes.head].tags : nullptr;
}
const CStrs* LastTags(const CWord& w) {
  return w.hasInner != 0 && w.innerAttributes.tail >= 0 ? &w.innerAttributes[w.innerAttributes.tail].tags : nullptr;
}

// Whether a word carries the tag `id` over any of its characters.
bool Carries(const CWord& w, LONG id) {
  if (w.hasInner == 0 || w.text.IsEmpty()) return false;
  for (int node = w.innerAttributes.head; node >= 0; node = w.innerAttributes.nodes[node].next) {
    const CStrs& tags = w.innerAttributes[node].tags;
    for (int i = 0; i < tags.Count(); ++i)
      if (tags.GetValue(i) == id) return true;
  }
  return false;
}

// The blank-separated pieces of a text: where each starts.
std::vector<int> PieceStarts(const CStr& text) {
  std::vector<int> starts;
  for (int i = 0; i < text.Length(); ++i)
    if (text[i] != ' ' && (i == 0 || text[i - 1] == ' ')) starts.push_back(i);
  return starts;
}

bool SameIds(const CStrs& a, const CStrs& b) {
  if (a.Count() != b.Count()) return false;
  for (int i = 0; i < a.Count(); ++i)
    if (a.GetValue(i) != b.GetValue(i)) return false;
  return true;
}

// Whether every tag of `a` is in `b`.
bool Within(const CStrs& a, const CStrs& b) {
  for (int i = 0; i < a.Count(); ++i) {
    int j = 0;
    while (j < b.Count() && b.GetValue(j) != a.GetValue(i)) ++j;
    if (j == b.Count()) return false;
  }
  return true;
}

// The tags of `b` that `a` has too, in the order of `b`.
CStrs Common(const CStrs& a, const CStrs& b) {
  CStrs common;
  for (int j = 0; j < b.Count(); ++j)
    for (int i = 0; i < a.Count(); ++i)
      if (a.GetValue(i) == b.GetValue(j)) {
        common.Add(b[j], CStrs::UData::Value(b.GetValue(j)));
        break;
      }
  return common;
}

void AddMissing(CStrs& to, const CStrs& from) {
  for (int i = 0; i < from.Count(); ++i) {
    int j = 0;
    while (j < to.Count() && to.GetValue(j) != from.GetValue(i)) ++j;
    if (j == to.Count()) to.Add(from[i], CStrs::UData::Value(from.GetValue(i)));
  }
}

// Whether the piece of `text` at `start` is a word that joins a modifier to
// its head ("cor de fundo", "espaço em disco", "botão do mouse").
bool Joins(const CStr& text, int start) {
  int end = start;
  while (end < text.Length() && text[end] != ' ') ++end;
  const CStr word = text.Mid(start, end - start);
  static const char* const kJoining[] = {"de", "do", "da", "dos", "das", "em", "no", "na", "nos", "nas",
                                         "ao", "aos", "\xe0", "\xe0s", "para"};
  for (const char* joining : kJoining)
    if (word.CompareNoCase(joining) == 0) return true;
  return false;
}

// Each piece of a phrase went into a range of translated pieces (`into`,
// first and last). A translated piece stands inside every tag over any
// character of the pieces that went into it, in the order they open: an
// element may come to hold a neighbour, but none is lost and none begins or
// ends inside a word. A piece no phrase piece went into (an added "de")
// stands inside the tags of its neighbours on both sides. A blank of the
// phrase counts with the piece whose run it was read in.
template <typename ElsewhereFn>
bool MapRunsOntoPieces(CWord& w, const std::vector<int>& fromStarts, const std::vector<int>& toStarts,
                       const std::vector<std::pair<int, int>>& into, ElsewhereFn carriedElsewhere) {
  CTextAttr& runs = w.innerAttributes;
  const CStr& from = w.runText;
  const int length = from.Length();
  const int pieces = static_cast<int>(fromStarts.size());
  std::vector<const CStrs*> tagsOf;
  std::vector<int> runOf(static_cast<std::size_t>(length), 0);
  int begin = 0;
  for (int node = runs.head; node >= 0 && begin < length; node = runs.nodes[node].next) {
    const int last = runs[node].last < 0 || runs.nodes[node].next < 0 ? length - 1 : runs[node].last;
    tagsOf.push_back(&runs[node].tags);
    const int run = static_cast<int>(tagsOf.size()) - 1;
    for (; begin <= last && begin < length; ++begin) runOf[static_cast<std::size_t>(begin)] = run;
  }
  if (tagsOf.empty()) return true;
  std::vector<CStrs> tags(toStarts.size());
  std::vector<bool> sourced(toStarts.size(), false);
  int piece = 0;
  bool runChanged = false;  // since the piece's last character
  int lastRun = -1;
  int lastOwner = -1;
  for (int c = 0; c < length; ++c) {
    while (piece + 1 < pieces && c >= fromStarts[static_cast<std::size_t>(piece) + 1]) ++piece;
    const std::size_t at = static_cast<std::size_t>(c);
    int owner = piece;
    if (from[c] != ' ' || c < fromStarts[0]) {
      runChanged = false;
    } else {
      runChanged = runChanged || runOf[at] != runOf[at - 1];
      if (runChanged && piece + 1 < pieces) owner = piece + 1;
    }
    if (runOf[at] != lastRun || owner != lastOwner) {
      const std::pair<int, int> range = into[static_cast<std::size_t>(owner)];
      for (int to = range.first; to <= range.second; ++to) {
        AddMissing(tags[static_cast<std::size_t>(to)], *tagsOf[static_cast<std::size_t>(runOf[at])]);
        sourced[static_cast<std::size_t>(to)] = true;
      }
    }
    lastRun = runOf[at];
    lastOwner = owner;
  }
  for (std::size_t q = 0; q < toStarts.size(); ++q) {
    if (sourced[q]) continue;
    std::size_t before = q, after = q;
    while (before > 0 && !sourced[before]) --before;
    while (after + 1 < toStarts.size() && !sourced[after]) ++after;
    if (sourced[before] && sourced[after]) tags[q] = Common(tags[before], tags[after]);
  }
  // An element that goes on past the phrase ("Background <b>color and font</b>")
  // is closed by the page after it, so the last word keeps its tags; one
  // that ends with the phrase follows its word ("<b>Cor</b> de fundo").
  const CStrs& lastTags = *tagsOf.back();
  for (int t = 0; t < lastTags.Count(); ++t) {
    bool kept = false;
    for (int k = 0; k < tags.back().Count() && !kept; ++k) kept = tags.back().GetValue(k) == lastTags.GetValue(t);
    if (!kept && carriedElsewhere(lastTags.GetValue(t))) return false;
  }
  // A blank between two translated pieces stands inside the tags open on
  // both sides of it, so that an element begins and ends with a word.
  CTextAttr aligned;
  aligned.AppendRun(tags[0], 0);
  CStrs open = tags[0];
  for (std::size_t q = 1; q < toStarts.size(); ++q) {
    const CStrs common = Common(tags[q - 1], tags[q]);
    int gap = toStarts[q];
    while (gap > 0 && w.text[gap - 1] == ' ') --gap;
    if (!SameIds(common, open)) aligned.AppendRun(common, gap);
    if (!SameIds(tags[q], common)) aligned.AppendRun(tags[q], toStarts[q]);
    open = tags[q];
  }
  // The page's record of the word tells what opened before its first run.
  const std::uint64_t source = SameIds(tags[0], runs[runs.head].tags) ? runs.source : 0;
  runs = aligned;
  runs.source = source;
  return true;
}

// Runs read over the pieces of a phrase ("Click <a>here</a>") go over the
// pieces of its translation ("Clique <a>aqui</a>"). Where the translation has
// more pieces ("Check <a>spelling</a>", "Verifique a <a>ortografia</a>") its
// first piece stays the phrase's first and the others are counted from the
// end, since what Portuguese adds (articles, prepositions) comes between a
// verb and the word it serves; a run never begins inside a translated piece.
// What lies between two translated pieces (a blank, the words added) stands
// inside the tags open on both sides of it. Runs that begin inside a piece of
// the phrase keep their character places.
template <typename ElsewhereFn>
void AlignRunsToPieces(CWord& w, ElsewhereFn carriedElsewhere) {
  CTextAttr& runs = w.innerAttributes;
  if (w.hasInner == 0 || runs.Count() < 2 || w.runText.IsEmpty() || w.runText == w.text) return;
  const CStr& from = w.runText;
  const std::vector<int> fromStarts = PieceStarts(from);
  const std::vector<int> toStarts = PieceStarts(w.text);
  if (w.headFirst != 0 && fromStarts.size() == 2 && toStarts.size() >= 2) {
    // The head went first, the modifier into what follows the words that
    // join it on ("cor de fundo", "chave privada").
    std::size_t modifier = 1;
    while (modifier + 1 < toStarts.size() && Joins(w.text, toStarts[modifier])) ++modifier;
    if (MapRunsOntoPieces(w, fromStarts, toStarts,
                          {{static_cast<int>(modifier), static_cast<int>(toStarts.size()) - 1}, {0, 0}},
                          carriedElsewhere))
      return;
  }
  if (fromStarts.size() > toStarts.size()) {
    // Counted from the end as well: the phrase's pieces left over at its
    // start go into the first translated piece ("Turn <b>on</b>", "Ative").
    if (toStarts.empty()) return;
    const int merged = static_cast<int>(fromStarts.size() - toStarts.size());
    std::vector<std::pair<int, int>> into;
    for (int p = 0; p < static_cast<int>(fromStarts.size()); ++p)
      into.emplace_back(std::max(0, p - merged), std::max(0, p - merged));
    static_cast<void>(MapRunsOntoPieces(w, fromStarts, toStarts, into, [](LONG) { return true; }));
    return;
  }
  const std::size_t added = toStarts.size() - fromStarts.size();
  std::vector<short> lasts;
  std::vector<short> gaps;  // where a run of the tags common to both sides ends; -1: none
  for (int node = runs.head; node >= 0 && runs.nodes[node].next >= 0; node = runs.nodes[node].next) {
    const int last = runs[node].last;
    if (last < 0 || last + 1 >= from.Length()) return;
    // The piece the next run begins with, and whether the blank before it
    // went with the run before.
    const bool blankBefore = from[last] == ' ';
    int begin = last + 1;
    while (begin < from.Length() && from[begin] == ' ') ++begin;
    if (!blankBefore && begin == last + 1) return;  // inside a piece
    auto piece = std::find(fromStarts.begin(), fromStarts.end(), begin);
    if (piece == fromStarts.end() || piece == fromStarts.begin()) return;
    const std::size_t p = static_cast<std::size_t>(piece - fromStarts.begin());
    const int start = toStarts[p + added];
    const int between = (p == 1 ? toStarts[1] : start) - 1;  // the blank after the previous piece
    const CStrs& here = runs[node].tags;
    const CStrs& next = runs[runs.nodes[node].next].tags;
    int moved = start - 2;
    short gap = -1;
    if (blankBefore && Within(here, next))
      moved = start - 1;
    else if (blankBefore && Within(next, here))
      moved = between - 1;
    else if (blankBefore)
      moved = between - 1, gap = static_cast<short>(start - 1);
    if (moved < 0 || (!lasts.empty() && moved <= std::max(lasts.back(), gaps.back()))) return;
    lasts.push_back(static_cast<short>(moved));
    gaps.push_back(gap);
  }
  if (std::all_of(gaps.begin(), gaps.end(), [](short g) { return g < 0; })) {
    std::size_t k = 0;
    for (int node = runs.head; node >= 0 && runs.nodes[node].next >= 0; node = runs.nodes[node].next)
      runs[node].last = lasts[k++];
    return;
  }
  CTextAttr aligned;
  std::size_t k = 0;
  int begin = 0;
  for (int node = runs.head; node >= 0; node = runs.nodes[node].next) {
    aligned.AppendRun(runs[node].tags, begin);
    if (runs.nodes[node].next < 0) break;
    if (gaps[k] >= 0) aligned.AppendRun(Common(runs[node].tags, runs[runs.nodes[node].next].tags), lasts[k] + 1);
    begin = (gaps[k] >= 0 ? gaps[k] : lasts[k]) + 1;
    ++k;
  }
  aligned.source = runs.source;
  runs = aligned;
}

// A word the transfer added stands inside the tags open on both sides of it,
// in the order they open after it; it takes no tag of one neighbour alone.
void SetSpanningTags(CWord& added, const CStrs* before, const CStrs* after) {
  CStrs tags;
  if (before != nullptr && after != nullptr) {
    for (int j = 0; j < after->Count(); ++j) {
      for (int i = 0; i < before->Count(); ++i) {
        if (before->GetValue(i) != after->GetValue(j)) continue;
        tags.Add((*after)[j], CStrs::UData::Value(after->GetValue(j)));
        break;
      }
    }
  }
  added.innerAttributes.Clear();
  added.innerAttributes.AppendRun(tags, -1);
  added.hasInner = 1;
}

}  // namespace

int CGenerator::WriteWord(CWord& word) {
  // The scanner writes a word from its page record when it carries one; a
  // record serves one word only, so a second word that carries it (a word that
  // took its neighbour's formatting, a separator written again) goes by text.
  std::uint64_t id = word.innerAttributes.source;
  if (id != 0) {
    if (std::find(writtenRecords.begin(), writtenRecords.end(), id) != writtenRecords.end())
      word.innerAttributes.source = 0;
    else
      writtenRecords.push_back(id);
  }
  return scanner->WriteWord(word);
}

void CGenerator::Reinflect(CWord& word, SVertex& leaf) {
  IFrame* frame = leaf.frame;
  IMetaFrame* meta = frame->GetMetaFrame();
  CStr metaName = meta != nullptr ? meta->GetName() : frame->GetName();
  CStr key, value;
  if (tables->InflectionCode != nullptr) tables->InflectionCode(&metaName, &leaf.features, &key, &value);
  short inflection = -1;
  short rule = -1;
  if (meta != nullptr && !key.IsEmpty()) {
    CStr name = key;
    inflection = meta->GetInflection(kByName, &name, nullptr);
    if (inflection >= 0) {
      CStr ruleName = value;
      rule = meta->FindRule(inflection, kByName, &ruleName, nullptr);
    }
  }
  if (inflection < 0 || rule < 0) inflection = rule = -1;
  frame->SetBaseInflection(inflection, rule);
  word.category = frame->GetName();
  CStr form;
  {
    SFormContext context{tables->FinishWordForm, &leaf.features};
    IFrameSet* entry = frame->GetFrameSet();
    context.whole = entry != nullptr && entry->GetKey().Find(' ') >= 0;
    SFormCallbackScope scope(frame, &context);
    form = frame->GetForm(-1, -1, 1, 0);
    if (context.due && context.finish != nullptr) {
      CStr name = meta != nullptr ? meta->GetName() : frame->GetName();
      context.finish(&form, &name, context.features);
    }
  }
  if (form.IsEmpty()) {
    if (IFrameSet* entry = frame->GetFrameSet()) form = entry->GetKey();
  }
  word.text = form;
}

void CGenerator::CollectLeaves(CSentence& s, int node, TVector<long>& out) {
  if (!NodeInRange(s, node)) return;
  // A tree that a module wired into a loop ends here.
  if (out.Count() > s.words.capacity || collectDepth > s.nodes.Count()) return;
  int b = glr::BestVertex(s.nodes[node]);
  if (b < 0) return;
  SVertex& v = s.nodes[node].vertices[b];
  if (v.word < 0) {
    ++collectDepth;
    for (int k = 0; k < v.children.Count(); ++k) CollectLeaves(s, static_cast<int>(v.children[k]), out);
    --collectDepth;
    return;
  }
  if (!WordInRange(s, v.word)) return;
  CWord& w = s.words[v.word];
  if (w.kind == CWord::kLinked && w.subSentence != nullptr && v.features.Get("Linked") == "no") {
    TList<CWord>& marks = w.subSentence->separators;
    for (int m = marks.head; m >= 0; m = marks.nodes[m].next) marks[m].text = " ";
  }
  if (v.frame != nullptr && v.features.Get("omit") != "yes") Reinflect(w, v);
  Append(out, v.word);
}

// A word with no text (emptied by joining, "em" + "a" giving "na" and "", or
// dropped) is not written when a later word of the sentence carries each of
// its tags: they open with that word's text. Otherwise it is written, so that
// an element around no word left still comes out.
bool CGenerator::SkipsEmpty(const CWord& empty, CSentence& s, const TVector<long>& leaves, int at) {
  for (int node = empty.innerAttributes.head; node >= 0; node = empty.innerAttributes.nodes[node].next) {
    const CStrs& tags = empty.innerAttributes[node].tags;
    for (int t = 0; t < tags.Count(); ++t) {
      bool carried = false;
      for (int i = at + 1; i < leaves.Count() && !carried; ++i)
        carried = Carries(s.words[static_cast<int>(leaves[i])], tags.GetValue(t));
      if (!carried) return false;
    }
  }
  return true;
}

void CGenerator::Write(CSentence& sentence, const SParserTables& t, CWordScanner& out) {
  tables = &t;
  scanner = &out;
  writtenRecords.clear();
  WriteSentence(0, sentence, nullptr);
  tables = nullptr;
  scanner = nullptr;
}

// A sentence's opening separator stands where the group's word stood, so it takes
// that word's space and attributes.
void CGenerator::WriteOpening(char kind, CSentence& s, CWord* groupWord) {
  if (kind != CWord::kSentence || s.separators.head < 0) return;
  CWord& open = s.separators[s.separators.head];
  if (groupWord != nullptr) {
    open.spaceBefore = groupWord->spaceBefore;
    open.attributes = groupWord->attributes;
  }
  WriteWord(open);
}

void CGenerator::WriteSentence(char kind, CSentence& s, CWord* groupWord) {
  if (s.root < 0 || !NodeInRange(s, s.root)) {
    WriteCopied(kind, s, groupWord);
    return;
  }
  WriteOpening(kind, s, groupWord);
  TVector<long> leaves;
  collectDepth = 0;
  CollectLeaves(s, s.root, leaves);

  char link[2] = {0, 0};
  if (kind == CWord::kLinked && s.separators.head >= 0) link[0] = s.separators[s.separators.head].text[0];
  int separator = s.separators.head;
  bool firstWritten = false;
  const CWord* previous = nullptr;  // the last word written with text
  const int last = leaves.Count() - 1;
  // A first word that the translation leaves out hands its place at the start
  // of the sentence to the first word written.
  const int firstSpace = last >= 0 ? s.words[static_cast<int>(leaves[0])].spaceBefore : 0;
  bool groupWritten = false;
  // Nested groups change the current sentence: this one is reached through `s`.
  for (int i = 0; i <= last; ++i) {
    CWord& r = s.words[static_cast<int>(leaves[i])];
    if (r.subSentence != nullptr) {
      WriteSentence(static_cast<char>(r.kind), *r.subSentence, &r);
      groupWritten = true;
      continue;
    }
    if (kind == CWord::kLinked && i == 0 && groupWord != nullptr) {
      r.spaceBefore = groupWord->spaceBefore;
      r.attributes = groupWord->attributes;
    }
    if (i < last) {
      int j = i + 1;
      while (j < last && s.words[static_cast<int>(leaves[j])].text.IsEmpty()) ++j;
      CWord& next = s.words[static_cast<int>(leaves[j])];
      if (!next.text.IsEmpty()) {
        if (r.hasInner == 0) {
          // A word of the transfer's own: capitals only amid capitals, markup
          // only where it spans the word (the next word that has its own).
          const bool capitals = next.caseClass == CStr::CASE_UPPER &&
                                (previous == nullptr || previous->caseClass == CStr::CASE_UPPER);
          r.caseClass = capitals ? CStr::CASE_UPPER : CStr::CASE_LOWER;
          int k = j;
          while (k < last && (s.words[static_cast<int>(leaves[k])].hasInner == 0 ||
                              s.words[static_cast<int>(leaves[k])].text.IsEmpty()))
            ++k;
          const CWord& model = s.words[static_cast<int>(leaves[k])];
          const CStrs* before = previous != nullptr ? LastTags(*previous)
                                : r.attributes.head >= 0 ? &r.attributes[r.attributes.head].tags
                                                         : nullptr;
          SetSpanningTags(r, before, FirstTags(model));
        }
        int blank = r.text.ReverseFind(' ');
        CStr t1 = blank >= 0 ? r.text.From(blank + 1) : r.text;
        int nextBlank = next.text.Find(' ');
        CStr t2 = nextBlank >= 0 ? next.text.Mid(0, nextBlank) : next.text;
        CStr out1 = t1;
        CStr out2 = t2;
        if (tables->JoinWords != nullptr) tables->JoinWords(&r.category, &out1, &next.category, &out2);
        if (out1 != t1) r.text = r.text.Mid(0, r.text.Length() - t1.Length()) + out1;
        if (out2 != t2) next.text = out2 + next.text.From(t2.Length());
      }
    }
    if (r.text.IsEmpty()) {
      r.spaceBefore = 0;
    } else {
      if (!firstWritten) {
        firstWritten = true;
        if (i > 0 && !groupWritten) r.spaceBefore = firstSpace;
        if (s.firstCaseClass == CStr::CASE_CAPITALISED && r.caseClass == CStr::CASE_LOWER)
          r.caseClass = CStr::CASE_CAPITALISED;
      }
      // A capitalised word takes a capital first letter and keeps the rest as
      // the dictionary writes it: a phrase is not capitalised word by word
      // ("Clique com o botão direito"), nor a name flattened ("LibreOffice").
      if (r.caseClass == CStr::CASE_CAPITALISED) {
        CStr first = r.text.Mid(0, 1);
        first.MakeUpper();
        r.text = first + r.text.From(1);
      } else {
        r.text.SetCaseClass(r.caseClass);
      }
    }
    if (r.text.IsEmpty() && r.subSentence == nullptr && SkipsEmpty(r, s, leaves, i)) continue;
    AlignRunsToPieces(r, [&](LONG id) {
      for (int k = 0; k <= last; ++k)
        if (k != i && Carries(s.words[static_cast<int>(leaves[k])], id)) return true;
      return WordInRange(s, s.endWord) && Carries(s.words[s.endWord], id);
    });
    if (kind == CWord::kLinked && link[0] != 0) r.text.TranslateChars(" ", link);
    WriteWord(r);
    if (!r.text.IsEmpty()) previous = &r;
    // A part the parse took as the group's end word follows its link too.
    if (kind == CWord::kLinked && !r.text.IsEmpty() && (i < last || WordInRange(s, s.endWord)) && separator >= 0) {
      WriteWord(s.separators[separator]);
      if (s.separators.nodes[separator].next >= 0) separator = s.separators.nodes[separator].next;
    }
  }
  if (WordInRange(s, s.endWord)) {
    CWord& end = s.words[s.endWord];
    if (end.subSentence != nullptr)
      WriteSentence(static_cast<char>(end.kind), *end.subSentence, &end);
    else
      WriteWord(end);
  }
  if (kind == CWord::kSentence && s.separators.Count() >= 2) WriteWord(s.separators[s.separators.tail]);
}

void CGenerator::WriteCopied(char kind, CSentence& s, CWord* groupWord) {
  int separator = s.separators.head;
  WriteOpening(kind, s, groupWord);
  bool first = true;
  for (int w = s.words.head; w >= 0; w = s.words.nodes[w].next) {
    CWord& word = s.words[w];
    if (kind == CWord::kLinked) {
      if (first && groupWord != nullptr) {
        word.spaceBefore = groupWord->spaceBefore;
        word.attributes = groupWord->attributes;
      }
      WriteWord(word);
      if (s.words.nodes[w].next >= 0 && separator >= 0) {
        WriteWord(s.separators[separator]);
        if (s.separators.nodes[separator].next >= 0) separator = s.separators.nodes[separator].next;
      }
    } else if ((word.kind == CWord::kLinked || word.kind == CWord::kSentence) && word.subSentence != nullptr) {
      WriteSentence(static_cast<char>(word.kind), *word.subSentence, nullptr);
    } else {
      WriteWord(word);
    }
    first = false;
  }
  if (kind == CWord::kSentence && s.separators.Count() >= 2) WriteWord(s.separators[s.separators.tail]);
}

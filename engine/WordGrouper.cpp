// Word grouping after reading (see engine/WordGrouper.h).

#include <algorithm>
#include <string>
#include <vector>

#include "dictionary/Dic.h"
#include "engine/Parse.h"
#include "engine/WordGrouper.h"

namespace {

// 1 single quotes, 2 double quotes and brackets, 0 anything else.
int MarkSet(const CStr& text) {
  if (text.Length() != 1) return 0;
  switch (static_cast<unsigned char>(text[0])) {
    case 0x27: case 0x60: case 0xB4: case 0x91: case 0x92:
      return 1;
    case 0x22: case 0x93: case 0x94: case '(': case ')': case '[': case ']': case '{': case '}':
      return 2;
    default:
      return 0;
  }
}

// Appends word `from` to `into`: a blank or the joiner, its text, its inner runs.
void JoinText(CWord& into, const CWord& from, const CStr& joiner) {
  into.text += from.spaceBefore != 0 ? CStr(" ") : joiner;
  int offset = into.text.Length();
  into.text += from.text;
  if (from.hasInner != 0) {
    into.hasInner = 1;
    into.innerAttributes.AppendShifted(from.innerAttributes, offset);
  }
}

// Adds a word of `kind` holding `sub`, standing where word `at` stands (its
// blank, tags and case); the index of the new word.
int AddGroupWord(CSentence& s, char kind, int at, CSentence* sub) {
  int group = s.AddWord();
  CWord& g = s.words[group];
  g.kind = kind;
  g.spaceBefore = s.words[at].spaceBefore;
  g.attributes = s.words[at].attributes;
  g.caseClass = s.words[at].caseClass;
  g.category = CStr();
  g.subSentence = sub;
  return group;
}

}  // namespace

int CWordGrouper::MoveWord(CSentence& s, int from, TList<CWord>& to) {
  int t = to.Add();
  CWord& moved = to[t];
  moved.Reset();
  moved.Assign(s.words[from]);
  moved.caseClass = s.words[from].caseClass;
  moved.category = CStr();
  s.RemoveWord(from);
  return t;
}

void CWordGrouper::JoinMultiWordExpressions(CStr joiner, CSentence& s) {
  JoinPhrases(s);
  JoinTagged(joiner, s);
}

int CWordGrouper::JoinPhrases(CSentence& s) {
  int joinedAny = 0;
  for (int w = s.words.head; w >= 0; w = s.words.nodes[w].next) {
    if (s.words[w].result == nullptr) continue;
    LONG flags = s.words[w].result->GetFlags();
    if (flags == 0) continue;
    int after = 0;
    for (int n = s.words.nodes[w].next; n >= 0; n = s.words.nodes[n].next) ++after;
    int top = after - 1 < 31 ? after - 1 : 31;
    while (top >= 0 && (static_cast<DWORD>(flags) & (1u << top)) == 0) --top;
    if (top < 0) continue;
    CollectSpellings(s, w, top + 2);
    for (int c = top; c >= 0; --c) {
      if ((static_cast<DWORD>(flags) & (1u << c)) == 0) continue;
      IFrameSets* phrase = LookupPhrase(c + 2);
      if (phrase == nullptr) continue;
      for (int k = 0; k <= c; ++k) {
        int next = s.words.nodes[w].next;
        JoinText(s.words[w], s.words[next], CStr());
        // RemoveWord also drops the end mark when the phrase took it in: the
        // phrase is a word of the sentence and is written once, as such.
        s.RemoveWord(next);
      }
      s.words[w].result->Release();
      s.words[w].result = phrase;
      joinedAny = 1;
      break;
    }
  }
  buffers.choices.clear();  // the words' texts go with the sentence
  return joinedAny;
}

void CWordGrouper::CollectSpellings(CSentence& s, int firstWord, int wordCount) {
  // Each word's spellings: as written, then its readings' keys; a spelling a word
  // offers twice is tried once.
  std::vector<CStr>& choices = buffers.choices;
  std::vector<std::size_t>& starts = buffers.starts;
  choices.clear();
  starts.clear();
  int w = firstWord;
  for (int i = 0; i < wordCount && w >= 0; ++i, w = s.words.nodes[w].next) {
    const std::size_t own = choices.size();
    starts.push_back(own);
    choices.push_back(s.words[w].text);
    IFrameSets* result = s.words[w].result;
    if (result == nullptr) continue;
    const LONG readings = result->GetCount();
    for (LONG r = 0; r < readings; ++r) {
      IFrameSet* reading = result->GetItem(r);
      if (reading == nullptr) continue;
      CStr key = reading->GetKey();
      if (std::find(choices.begin() + static_cast<std::ptrdiff_t>(own), choices.end(), key) == choices.end())
        choices.push_back(std::move(key));
    }
  }
  starts.push_back(choices.size());
}

IFrameSets* CWordGrouper::LookupPhrase(int wordCount) {
  const std::vector<CStr>& choices = buffers.choices;
  const std::vector<std::size_t>& starts = buffers.starts;
  std::vector<std::string>& spellings = buffers.spellings;
  const auto words = static_cast<std::size_t>(wordCount);
  if (starts.size() < words + 1 || dictionary == nullptr) return nullptr;

  // Odometer order, the last word varying fastest; the first spelling is the
  // phrase as written. The number tried is bounded: a long phrase over words
  // of many readings would otherwise try exponentially many.
  std::size_t digit[kMaxPhraseWords] = {};
  std::size_t count = 0;  // spellings[0, count) are this phrase's, each once
  bool done = false;
  for (int tried = 0; tried < CParse::kMaxPhraseSpellings && !done; ++tried) {
    if (count == spellings.size()) spellings.emplace_back();
    std::string& spelling = spellings[count];
    spelling.clear();
    for (std::size_t i = 0; i < words; ++i) {
      if (i != 0) spelling += ' ';
      const CStr& part = choices[starts[i] + digit[i]];
      spelling.append(part.Text(), static_cast<std::size_t>(part.Length()));
    }
    if (std::find(spellings.begin(), spellings.begin() + static_cast<std::ptrdiff_t>(count), spelling) ==
        spellings.begin() + static_cast<std::ptrdiff_t>(count))
      ++count;
    std::size_t i = words;
    for (;;) {
      if (i == 0) {
        done = true;  // wrapped around: every spelling tried
        break;
      }
      --i;
      if (starts[i] + ++digit[i] < starts[i + 1]) break;
      digit[i] = 0;
    }
  }

  CStr written(spellings.front().c_str());
  IFrameSets* merged = nullptr;
  for (std::size_t k = 0; k < count; ++k) {
    CStr spelling = k == 0 ? written : CStr(spellings[k].c_str());
    IFrameSets* found = dictionary->LookupEx(static_cast<BYTE>(language), &spelling, &written);
    if (found == nullptr) continue;
    if (merged == nullptr) {
      merged = found;
    } else {
      merged->AddAll(found);
      found->Release();
    }
  }
  return merged;
}

void CWordGrouper::JoinTagged(const CStr& joiner, CSentence& s) {
  for (int w = s.words.head; w >= 0; w = s.words.nodes[w].next) {
    if (s.words[w].result == nullptr || s.words[w].result->GetTag() == 0) continue;
    int joined = 0;
    for (int next = s.words.nodes[w].next; next >= 0; next = s.words.nodes[w].next) {
      IFrameSets* result = s.words[next].result;
      if (result == nullptr || result->GetTag() == 0) break;
      JoinText(s.words[w], s.words[next], joiner);
      s.RemoveWord(next);
      ++joined;
    }
    if (joined != 0 || s.words[w].createdNew != 0) unknownLog->LogUnknownWord(s.words[w].text.Text());
  }
}

void CWordGrouper::LinkWords(CSentence& s) {
  // A linked word needs the module's default entry.
  if (tables->NewWordEntry == nullptr) return;
  for (int w = s.words.head; w >= 0;) {
    int before = s.words.nodes[w].prev;
    const CStr& link = s.words[w].text;
    if (!(link == "-" || link == "/") || s.words[w].spaceBefore != 0 || before < 0) {
      w = s.words.nodes[w].next;
      continue;
    }
    CStr l = link;
    int words = 1;
    int links = 1;
    bool lastWasLink = true;
    for (int n = s.words.nodes[w].next; n >= 0; n = s.words.nodes[n].next) {
      const CWord& x = s.words[n];
      if (x.spaceBefore != 0) {
        if (lastWasLink) --links;
        break;
      }
      if (lastWasLink) {
        if (x.text == l) break;
        ++words;
      } else {
        if (x.text != l) break;
        ++links;
      }
      lastWasLink = !lastWasLink;
    }
    if (links < 1 || words != links + 1) {
      w = s.words.nodes[w].next;
      continue;
    }

    CSentence* sub = new CSentence(words + 1, links);
    const int group = AddGroupWord(s, CWord::kLinked, before, sub);
    if (dictionary != nullptr) {
      IFrameSets* result = dictionary->NewFrameSets(static_cast<BYTE>(language));
      IFrameSet* entry = tables->NewWordEntry(static_cast<unsigned char>(language), dictionary);
      if (result != nullptr && entry != nullptr) result->Add(entry);
      if (entry != nullptr) entry->Release();
      s.words[group].result = result;
    }
    // Move the chain, words and links alternating, up to its last word (a
    // trailing link stays). The chain's first word goes to the words even when
    // it reads like a link, so exactly the chain is moved.
    int n = before;
    for (int i = 0; i < words + links; ++i) {
      int next = s.words.nodes[n].next;
      MoveWord(s, n, i % 2 == 0 ? sub->words : sub->separators);
      n = next;
    }
    // The group stands where the chain began: before what followed the chain.
    if (n >= 0) s.words.MoveBefore(n, group);
    JoinMultiWordExpressions(l, *sub);
    w = n;
  }
}

void CWordGrouper::GroupQuotedWords(CSentence& s) {
  for (int w = s.words.head; w >= 0;) {
    int set = MarkSet(s.words[w].text);
    int close = -1;
    int inner = 0;
    if (set != 0) {
      for (int n = s.words.nodes[w].next; n >= 0; n = s.words.nodes[n].next) {
        if (MarkSet(s.words[n].text) == set) {
          close = n;
          break;
        }
        ++inner;
      }
    }
    if (close < 0 || inner < 1) {
      w = s.words.nodes[w].next;
      continue;
    }

    CSentence* sub = new CSentence(inner + 1, 2);
    const int group = AddGroupWord(s, CWord::kSentence, w, sub);
    int first = s.words.nodes[w].next;
    if (inner == 1) {
      IFrameSets* result = s.words[first].result;
      if (result != nullptr) result->AddRef();
      s.words[group].result = result;
    } else if (dictionary != nullptr) {
      // Several words read as one end symbol.
      IFrameSets* result = dictionary->NewFrameSets(static_cast<BYTE>(language));
      IFrameSet* entry = dictionary->NewFrameSet(static_cast<BYTE>(language));
      if (entry != nullptr) {
        entry->AddFrameFor(CStr("$"), CStr(), CStr());
        if (result != nullptr) result->Add(entry);
        entry->Release();
      }
      s.words[group].result = result;
    }
    int after = s.words.nodes[close].next;
    MoveWord(s, w, sub->separators);
    for (int n = first; n != close;) {
      int next = s.words.nodes[n].next;
      MoveWord(s, n, sub->words);
      n = next;
    }
    MoveWord(s, close, sub->separators);
    if (after >= 0) s.words.MoveBefore(after, group);
    w = after;
  }
  for (int w = s.words.head; w >= 0; w = s.words.nodes[w].next)
    if (s.words[w].kind == CWord::kSentence && s.words[w].subSentence != nullptr)
      GroupQuotedWords(*s.words[w].subSentence);
}

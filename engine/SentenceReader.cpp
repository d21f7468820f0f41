// The sentence reader (see engine/SentenceReader.h).

#include <algorithm>
#include <cstring>
#include <iterator>

#include "dictionary/Dic.h"
#include "engine/Parse.h"
#include "engine/SentenceReader.h"
#include "engine/WordGrouper.h"

namespace {

// Calls of the module's word analysis per sentence; a module that keeps
// splitting a word into itself cannot hold the worker.
constexpr int kMaxAnalysesPerSentence = 4 * CParse::kMaxSentenceWords;

bool HasDollarFrame(IFrameSets* result) {
  if (result == nullptr || result->GetCount() <= 0) return false;
  IFrameSet* first = result->GetItem(0);
  return first != nullptr && first->FindFrameByMetaName(CStr("$")) != nullptr;
}

// A word in capitals is an acronym or a name when the dictionary has it only
// under other letters ("raid" for "RAID"), not under this very spelling
// ("USA"), and only as a noun or verb: a conjunction, adverb or adjective in
// capitals ("IF", "ELSE", "TRUE") is the word itself.
bool ReadsAsName(IFrameSets* result, const CStr& text) {
  static constexpr const char* kOpenClasses[] = {"n", "v"};
  for (LONG i = 0; i < result->GetCount(); ++i) {
    IFrameSet* reading = result->GetItem(i);
    if (reading == nullptr || reading->GetFrameCount() == 0) continue;
    if (reading->GetKey() == text) return false;
    for (LONG f = 0; f < reading->GetFrameCount(); ++f) {
      IFrame* frame = reading->GetFrame(f);
      const CStr name = frame != nullptr ? frame->GetName() : CStr();
      if (std::find_if(std::begin(kOpenClasses), std::end(kOpenClasses),
                       [&](const char* open) { return name == open; }) == std::end(kOpenClasses))
        return false;
    }
  }
  return true;
}

// A reading of a name or other capitalised key ("Windows", "Excel", "May"):
// its key has capitals and it is a noun.
bool IsName(IFrameSet* reading) {
  if (reading == nullptr || reading->GetFrameCount() == 0) return false;
  CStr lower = reading->GetKey();
  if (lower.MakeLower() == 0) return false;
  for (LONG f = 0; f < reading->GetFrameCount(); ++f) {
    IFrame* frame = reading->GetFrame(f);
    if (frame == nullptr || frame->GetName() != "n") return false;
  }
  return true;
}

bool IsNameAsWritten(IFrameSet* reading, const CStr& text) {
  return IsName(reading) && reading->GetKey() == text;
}

// A name is written as it is: "Draws" at a sentence's start is the verb, not
// a plural of the name "Draw", and "WINDOWS" in a heading is the word.
bool IsNameOtherwiseWritten(IFrameSet* reading, const CStr& text) {
  return IsName(reading) && reading->GetKey() != text;
}

// The word after a name at the sentence's start shows it is the name when it
// is a verb in the third person singular ("Windows is", "Word opens") or a
// version number ("Office 365").
bool ShowsName(const CWord& next) {
  if (next.caseClass == CStr::CASE_DIGIT) return true;
  IFrameSets* result = next.result;
  for (LONG i = 0; result != nullptr && i < result->GetCount(); ++i) {
    IFrameSet* reading = result->GetItem(i);
    for (LONG f = 0; reading != nullptr && f < reading->GetFrameCount(); ++f) {
      IFrame* frame = reading->GetFrame(f);
      IMetaFrame* meta = frame != nullptr ? frame->GetMetaFrame() : nullptr;
      const CStr name = meta != nullptr ? meta->GetName() : CStr();
      if (name != "v" && name != "x") continue;
      short inflection = -1, rule = -1;
      frame->GetBaseInflection(&inflection, &rule);
      if (inflection < 0) continue;
      CStr inflectionName, ruleName, description;
      meta->GetInflection(inflection, &inflectionName, &description);
      meta->FindRule(inflection, rule, &ruleName, &description);
      if (inflectionName == "p" && ruleName == "03") return true;
    }
  }
  return false;
}

}  // namespace

// A word written like a name that is also an ordinary word ("Windows" and
// "windows") is the name inside the sentence, where only a name or a label is
// written with a capital, and the ordinary word at its start, where every
// word is, unless the next word shows the name.
void CSentenceReader::ChooseNamesAsWritten(CSentence& s) {
  const bool heading = s.IsAllCapitals();
  // The first word is the first that starts with a letter: "(" or a quote
  // mark before it changes nothing.
  int first = s.words.head;
  while (first >= 0 && LetterTable[s.words[first].text[0]] == 0) first = s.words.nodes[first].next;
  for (int w = first; w >= 0; w = s.words.nodes[w].next) {
    CWord& word = s.words[w];
    IFrameSets* result = word.result;
    if (result == nullptr || word.createdNew != 0 || word.kind != CWord::kPlain) continue;
    LONG names = 0, otherwise = 0, others = 0;
    for (LONG i = 0; i < result->GetCount(); ++i) {
      IFrameSet* reading = result->GetItem(i);
      if (IsNameAsWritten(reading, word.text))
        ++names;
      else if (IsNameOtherwiseWritten(reading, word.text))
        ++otherwise;
      else if (reading != nullptr && reading->GetFrameCount() != 0)
        ++others;
    }
    if (others == 0) continue;
    if (otherwise != 0)
      for (LONG i = result->GetCount() - 1; i >= 0; --i)
        if (IsNameOtherwiseWritten(result->GetItem(i), word.text)) result->Remove(i);
    if (names == 0 || heading) continue;
    // Inside the sentence a capitalised word after it makes both one label
    // ("Enter Group", "Word Count").
    const int next = s.words.nodes[w].next;
    const bool name = w != first ? next < 0 || s.words[next].caseClass != CStr::CASE_CAPITALISED
                                 : next >= 0 && ShowsName(s.words[next]);
    // Readings without frames stay: they carry phrase marks only.
    for (LONG i = result->GetCount() - 1; i >= 0; --i) {
      IFrameSet* reading = result->GetItem(i);
      if (reading == nullptr || reading->GetFrameCount() == 0) continue;
      if (IsNameAsWritten(reading, word.text) != name) result->Remove(i);
    }
  }
}

// An all-capital word among words with small letters is an acronym or a name
// ("RAID", "CUPS", "LED"), not the word of another sense that the dictionary
// finds under its small letters: unless the dictionary has that very spelling,
// the module analyses it as a word it does not know.
void CSentenceReader::ReadCapitalsAsNames(CSentence& s) {
  IDic* dictionary = in->dictionary;
  const WORD language = in->language;
  if (in->tables.AnalyseWord == nullptr || dictionary == nullptr || s.IsAllCapitals()) return;
  for (int w = s.words.head; w >= 0; w = s.words.nodes[w].next) {
    CWord& word = s.words[w];
    if (word.caseClass != CStr::CASE_UPPER || word.text.Length() < 2 || word.result == nullptr ||
        word.createdNew != 0 || !ReadsAsName(word.result, word.text))
      continue;
    IFrameSet* entry = nullptr;
    CStrs parts;
    int tag = 0;
    int log = 0;
    in->tables.AnalyseWord(static_cast<unsigned char>(language), dictionary, &word.text, nullptr, &entry, &parts,
                           &tag, &log);
    if (entry == nullptr) continue;  // split or left alone: the dictionary's reading stays
    IFrameSets* found = dictionary->NewFrameSets(static_cast<BYTE>(language));
    if (found != nullptr) {
      found->SetTag(tag);
      found->Add(entry);
      word.result->Release();
      word.result = found;
      word.createdNew = 1;
    }
    entry->Release();
  }
}

int CSentenceReader::IsEndMark(const CWord& word) {
  if (word.result == nullptr) return 1;
  IFrameSets* result = word.result;
  LONG readings = result->GetCount();
  for (LONG i = 0; i < readings; ++i) {
    IFrameSet* reading = result->GetItem(i);
    if (reading == nullptr) continue;
    LONG frames = reading->GetFrameCount();
    for (LONG j = 0; j < frames; ++j) {
      IFrame* frame = reading->GetFrame(j);
      if (frame != nullptr && frame->GetName() == "$") return 1;
    }
  }
  return 0;
}

// Word w was not found (no result, or one reading without frames): the module
// may supply an entry, or split the word into parts put in its place.
int CSentenceReader::AnalyseUnknown(CSentence& s, int w, IFrameSets*& found, IFrameSets* previous) {
  IDic* dictionary = in->dictionary;
  const WORD language = in->language;
  IFrameSet* entry = nullptr;
  CStrs parts;
  int tag = 0;
  int log = 0;
  in->tables.AnalyseWord(static_cast<unsigned char>(language), dictionary, &s.words[w].text, previous, &entry,
                         &parts, &tag, &log);
  if (log != 0 && tag == 0) in->unknownLog.LogUnknownWord(s.words[w].text.Text());

  if (entry != nullptr) {
    if (found != nullptr) {
      // Keep the frameless reading's flags (its phrase marks) on the new entry.
      IFrameSet* reading = found->GetItem(0);
      if (reading != nullptr) entry->SetFlags(reading->GetFlags());
      found->Remove(0);
      found->Add(entry);
    } else if (dictionary != nullptr) {
      found = dictionary->NewFrameSets(static_cast<BYTE>(language));
      if (found != nullptr) {
        found->SetTag(tag);
        found->Add(entry);
        s.words[w].createdNew = 1;
      }
    }
    entry->Release();
    return -2;  // analysed: the word keeps `found`
  }

  if (found != nullptr) found->Release();
  found = nullptr;
  // Neither an entry nor a split (or a split into the word itself): the word
  // stays, without result, and is written as it was read.
  int count = parts.Count();
  if (count == 0 || (count == 1 && parts[0] == s.words[w].text)) return -2;

  int after = w;
  for (int i = 0; i < count; ++i) {
    int p = s.AddWord();
    s.words.MoveAfter(after, p);
    after = p;
    CWord& part = s.words[p];
    const CWord& whole = s.words[w];
    part.text = parts[i];
    part.caseClass = static_cast<BYTE>(parts[i].CaseClass());
    part.spaceBefore = i == 0 ? whole.spaceBefore : static_cast<int>(parts.GetHigh(i));
    part.hasInner = whole.hasInner;
    if (whole.hasInner != 0)
      part.innerAttributes.CopyRange(whole.innerAttributes, parts.GetLow(i), parts[i].Length());
  }
  int first = s.words.nodes[w].next;
  CWord& head = s.words[first];
  head.spaceBefore = s.words[w].spaceBefore;
  head.attributes = s.words[w].attributes;
  s.RemoveWord(w);
  return first;
}

int CSentenceReader::Read(CSentence& s, const SInputs& inputs) {
  in = &inputs;
  CWordScanner* scanner = inputs.scanner;
  IDic* dictionary = inputs.dictionary;
  const WORD language = inputs.language;
  int analyses = 0;
  for (;;) {
    int w = s.AddWord();
    CTextAttr next;
    BYTE code = scanner != nullptr ? scanner->ReadWord(s.words[w], next) : static_cast<BYTE>(CWordScanner::kEnd);
    if (code == CWordScanner::kEnd && s.words[w].text.Length() == 0) {
      // The end of input comes as an empty word. It is not kept, also behind
      // other words: what trails the page the scanner writes itself, and a
      // blank before the empty word would come out twice.
      s.RemoveWord(w);
      if (s.words.Count() == 0) {
        in = nullptr;
        return 0;
      }
      blankFlag = 0;
      currentAttributes.Clear();
      break;
    }
    s.words[w].spaceBefore = blankFlag;
    s.words[w].attributes = currentAttributes;

    int last = w;
    for (int x = w; x >= 0;) {
      if (s.words[x].text.Length() == 0) {
        last = x;
        x = s.words.nodes[x].next;
        continue;
      }
      // The dictionary reads keys as C strings: a word with a 0 byte inside
      // would be looked up as its first part and the rest lost. No entry holds
      // one, so such a word is unknown and written as it was read.
      const CStr& text = s.words[x].text;
      const bool holdsZero = std::memchr(text.Text(), 0, static_cast<std::size_t>(text.Length())) != nullptr;
      IFrameSets* found = dictionary != nullptr && !holdsZero
                              ? dictionary->Lookup(static_cast<BYTE>(language), &s.words[x].text)
                              : nullptr;
      bool unknown = found == nullptr ||
                     (found->GetCount() == 1 && found->GetItem(0) != nullptr &&
                      found->GetItem(0)->GetFrameCount() == 0);
      if (unknown && !holdsZero && inputs.tables.AnalyseWord != nullptr && dictionary != nullptr &&
          analyses < kMaxAnalysesPerSentence) {
        ++analyses;
        int prev = s.words.nodes[x].prev;
        IFrameSets* previous = prev >= 0 ? s.words[prev].result : nullptr;
        int goOn = AnalyseUnknown(s, x, found, previous);
        if (goOn >= 0) {
          x = goOn;  // the first part, analysed in its turn
          continue;
        }
      }
      s.words[x].result = found;
      last = x;
      x = s.words.nodes[x].next;
    }

    blankFlag = code == CWordScanner::kBlank ? 1 : 0;
    currentAttributes = next;

    int tail = s.words.tail;
    bool ends = false;
    if (tail >= 0 && s.words[tail].text.Length() == 0) {
      s.endWord = tail;
      ends = true;
    } else if (last >= 0 && s.words.nodes[last].next < 0 && HasDollarFrame(s.words[last].result)) {
      s.endWord = tail;
      ends = true;
    } else if (code == CWordScanner::kBreak || code == CWordScanner::kEnd) {
      ends = true;
    } else if (s.words.Count() >= CParse::kMaxSentenceWords) {
      // A run without end marks is read as several sentences; the blank and the
      // open tags carry over to the next piece.
      ends = true;
    }
    if (!ends) continue;
    if (code == CWordScanner::kBreak || code == CWordScanner::kEnd) {
      blankFlag = 0;
      currentAttributes.Clear();
    }
    break;
  }

  ReadCapitalsAsNames(s);
  CWordGrouper grouper(dictionary, language, inputs.tables, inputs.unknownLog, &phraseBuffers);
  grouper.JoinMultiWordExpressions(CStr(), s);
  ChooseNamesAsWritten(s);
  grouper.LinkWords(s);
  grouper.GroupQuotedWords(s);
  CountKnownWords(s);
  in = nullptr;
  return 1;
}

void CSentenceReader::CountKnownWords(CSentence& s) {
  int position = 0;
  int counted = 0;
  int known = 0;
  for (int w = s.words.head; w >= 0; w = s.words.nodes[w].next) {
    CWord& word = s.words[w];
    word.position = ++position;
    if (IsEndMark(word) == 0) {
      s.lastCounted = word.position;
      ++counted;
      if (word.createdNew == 0) ++known;
    }
    if (word.subSentence != nullptr) CountKnownWords(*word.subSentence);
  }
  s.knownRatio = counted != 0 ? static_cast<float>(known) / static_cast<float>(counted) : 0.0f;
}

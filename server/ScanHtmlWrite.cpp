// The writer: translated words back into the page. A word the engine left
// unchanged goes out as it was read, lead and all; any other word is escaped
// for where it lands, and the output's inline tags are brought to the word's
// runs first. The tag lists are matched by identifier through a reused hash
// set, so that the cost per word follows the lengths of the lists rather than
// their product, whatever the nesting or the order the translation gives.
#include "server/ScanHtml.h"

#include "server/HtmlChars.h"
#include "server/HtmlEntities.h"

#include <algorithm>
#include <cstring>

using namespace html;

namespace {

// A set of tag identifiers in a reused table (open addressing; a slot holds
// the identifier plus one, 0 when free).
class CIdSet {
 public:
  CIdSet(std::vector<LONG>& table, int count) : slots(table) {
    std::size_t size = 16;
    while (size < 2 * static_cast<std::size_t>(count)) size <<= 1;
    slots.assign(size, 0);
  }
  void Add(LONG id) {
    std::size_t i = Home(id);
    while (slots[i] != 0 && slots[i] != id + 1) i = (i + 1) & (slots.size() - 1);
    slots[i] = id + 1;
  }
  bool Has(LONG id) const {
    for (std::size_t i = Home(id); slots[i] != 0; i = (i + 1) & (slots.size() - 1))
      if (slots[i] == id + 1) return true;
    return false;
  }

 private:
  std::size_t Home(LONG id) const {
    return (static_cast<std::size_t>(static_cast<std::uint32_t>(id)) * 2654435761u) & (slots.size() - 1);
  }
  std::vector<LONG>& slots;
};

}  // namespace

// Writes the captured lead up to `end` as it stood, after bringing the output's
// inline tags to where the lead begins.
void CScanHtml::Settle(std::size_t end, const CTagSnapshot* openAtEnd) {
  if (end > captured.size()) end = captured.size();
  const CTagSnapshot atEnd = openAtEnd != nullptr ? *openAtEnd : OpenSnapshot();
  if (end != 0) {
    std::size_t from = 0;
    if (!WrittenAre(*pendingBefore)) {
      SyncTags(*pendingBefore);
      // The translation closed some of these elements already: the lead's
      // own closing tags for them must not come out a second time.
      if (!WrittenAre(*pendingBefore)) from = CloseLeadTags(end);
    }
    PutBytes(captured.data() + from, end - from);
    captured.erase(0, end);
    headStart = headStart > end ? headStart - end : 0;
    valueStart = valueStart > end ? valueStart - end : 0;
    charStart = charStart > end ? charStart - end : 0;
    elementsStart = elementsStart > end ? elementsStart - end : 0;
    SetWritten(*atEnd);
  } else if (!WrittenAre(*atEnd)) {
    SyncTags(*atEnd);
  }
  pendingBefore = atEnd;
  pendingHasBlank = false;
}

std::size_t CScanHtml::CloseLeadTags(std::size_t end) {
  // Each closing tag ends its element and what is still open inside it; the
  // output closes those of them it holds, newest first, as it meets them, so
  // that the blanks between stay in place and the work follows the tags read.
  const CStrs& lead = *pendingBefore;
  int depth = lead.Count();
  std::size_t at = 0;
  while (at < end) {
    if (IsBlank(captured[at])) {
      PutChar(captured[at++]);
      continue;
    }
    if (captured[at] != '<' || at + 2 >= end || captured[at + 1] != '/') break;
    std::size_t nameEnd = at + 2;
    while (nameEnd < end && captured[nameEnd] != '>' && !IsBlank(captured[nameEnd])) ++nameEnd;
    std::size_t close = nameEnd;
    while (close < end && IsBlank(captured[close])) ++close;
    if (close >= end || captured[close] != '>') break;
    const std::string_view name(captured.data() + at + 2, nameEnd - at - 2);
    int found = depth - 1;
    for (; found >= 0; --found) {
      ++tagSteps;
      const CStr& tag = lead[found];
      int length = tag.Find(' ');
      if (length < 0) length = tag.Length();
      if (static_cast<std::size_t>(length) != name.size()) continue;
      int i = 0;
      while (i < length && Lower(tag.Text()[i]) == Lower(name[static_cast<std::size_t>(i)])) ++i;
      if (i == length) break;
    }
    if (found < 0) break;
    for (; depth > found; --depth) {
      const int last = writtenTags.Count() - 1;
      if (last >= 0 && writtenTags.GetValue(last) == lead.GetValue(depth - 1)) {
        EmitTag(writtenTags[last], false);
        writtenTags.RemoveAt(last);
      }
    }
    at = close + 1;
  }
  // Whatever the output held in another order closes here.
  CStrs outer;
  for (int i = 0; i < depth; ++i) outer.Add(lead[i], CStrs::UData::Value(lead.GetValue(i)));
  tagSteps += static_cast<std::uint64_t>(depth);
  SyncTags(outer);
  return at;
}

CScanHtml::SRecord* CScanHtml::FindRecord(std::uint64_t id) {
  if (id <= recordBase || id >= recordBase + nextRecord) return nullptr;
  SRecord& rec = RecordAt((id - recordBase) % kRecordRing);
  return rec.id == id ? &rec : nullptr;
}

int CScanHtml::WriteWord(const CScanWord& word) {
  const bool attr = inValue;
  SRecord* rec = FindRecord(word.innerAttributes.source);
  const bool same = rec != nullptr && static_cast<std::size_t>(word.text.Length()) == rec->text.size() &&
                    std::memcmp(word.text.Text(), rec->text.data(), rec->text.size()) == 0;
  const bool space = word.spaceBefore != 0;
  const CTextAttr& inner = word.innerAttributes;
  const CStrs* firstRun = word.hasInner && inner.head >= 0 ? &inner[inner.head].tags : nullptr;

  bool leadDone = false;
  if (rec != nullptr && rec->leadHasBlank == space &&
      (attr || (WrittenAre(*rec->leadBefore) && !Reopens(inner, *rec->after)))) {
    if (same) {
      PutBytes(rec->raw.data(), rec->raw.size());
      if (!attr) SetWritten(*rec->after);
      return 1;
    }
    PutBytes(rec->raw.data(), rec->leadLength);
    if (!attr) SetWritten(rec->empty || firstRun == nullptr ? *rec->after : *firstRun);
    leadDone = true;
  }
  // This word does not come out as it stood.
  if (attr) valueChanged = true;
  optionChanged = optionChanged || optionActive;
  if (!leadDone && space) {
    // A blank closes what neither it nor the word has; it opens nothing, so
    // that an element begins with its first word.
    if (!attr) CloseAllBut(word.attributes.head >= 0 ? &word.attributes[word.attributes.head].tags : nullptr, firstRun);
    PutChar(' ');
  }
  if (same) {
    if (!attr && firstRun != nullptr) SyncTags(*firstRun);
    if (attr || firstRun == nullptr || (WrittenAre(*firstRun) && !Reopens(inner, *rec->after))) {
      PutBytes(rec->raw.data() + rec->leadLength, rec->raw.size() - rec->leadLength);
      if (!attr) SetWritten(*rec->after);
      return 1;
    }
  }
  if (rec != nullptr) NoteOwnSpellings(*rec);
  WriteText(word.text.Text(), word.text.Length(), word.hasInner, attr ? nullptr : &word.innerAttributes);
  ownSpellings.clear();
  return 1;
}

void CScanHtml::NoteOwnSpellings(const SRecord& rec) {
  const char* at = rec.raw.data() + rec.leadLength;
  const char* end = rec.raw.data() + rec.raw.size();
  while ((at = static_cast<const char*>(std::memchr(at, '&', static_cast<std::size_t>(end - at)))) != nullptr) {
    std::size_t used = 0;
    const int code = DecodeReference(at + 1, static_cast<std::size_t>(end - at - 1), used);
    if (code >= 0 && used != 0 && at[used] == ';' && (code >= 0x80 || EntityName(static_cast<unsigned char>(code))))
      ownSpellings.emplace_back(static_cast<unsigned char>(code), std::string_view(at, used + 1));
    at += used + 1;
  }
}

void CScanHtml::WriteText(const char* text, int length, int hasInner, const CTextAttr* inner) {
  int node = -1;
  short last = -1;
  if (hasInner && inner != nullptr && inner->head >= 0) {
    node = inner->head;
    last = (*inner)[node].last;
    SyncTags((*inner)[node].tags);
  }
  for (int i = 0; i < length; ++i) {
    if (node >= 0 && last != -1 && last < i) {
      node = inner->nodes[node].next;
      if (node >= 0) {
        last = (*inner)[node].last;
        SyncTags((*inner)[node].tags);
      } else {
        last = -1;
      }
    }
    char c = text[i];
    if (c == '\'' && inValue && valueQuote == '\'')
      PutText("&#39;");
    else
      PutCharEscaped(c);
  }
}

void CScanHtml::PutEncoded(unsigned char ch) {
  if (charset == kUtf8) {
    unsigned long cp = UnicodeOfByte(ch);
    if (cp < 0x800) {
      PutChar(static_cast<char>(0xC0 | (cp >> 6)));
      PutChar(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      PutChar(static_cast<char>(0xE0 | (cp >> 12)));
      PutChar(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      PutChar(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    return;
  }
  if (charset == kSingleByte) {
    PutChar(static_cast<char>(ch));
    return;
  }
  PutChar('&');
  PutText(EntityName(ch));
  PutChar(';');
}

void CScanHtml::PutCharEscaped(char ch) {
  unsigned char u = static_cast<unsigned char>(ch);
  for (const auto& [c, text] : ownSpellings) {
    if (c == u) {
      PutBytes(text.data(), text.size());
      return;
    }
  }
  if (!spelling[u].empty()) {
    PutBytes(spelling[u].data(), spelling[u].size());
    return;
  }
  if (u >= 0x80 && charset == kUtf8) {
    PutEncoded(u);
    return;
  }
  if (const char* name = EntityName(u)) {
    PutChar('&');
    PutText(name);
    PutChar(';');
  } else {
    PutChar(ch);
  }
}

void CScanHtml::WriteAttributeText(const CStr& text) {
  for (int i = 0; i < text.Length(); ++i) {
    char c = text[i];
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '&' || c == '"' || c == '<' || c == '>') {
      PutChar('&');
      PutText(EntityName(u));
      PutChar(';');
    } else if (u >= 0x80) {
      PutEncoded(u);
    } else {
      PutChar(c);
    }
  }
}

void CScanHtml::WriteBaseLine() {
  if (baseLine.IsEmpty()) return;
  PutText("<BASE HREF=\"");
  WriteAttributeText(baseLine);
  PutText("\">\r\n");
}

void CScanHtml::StartValueText(char quoteChar) {
  inValue = true;
  valueQuote = quoteChar;
  if (quoteChar == 0) {
    // Held back: a translation with blanks must be quoted to stay one value.
    valueActive = true;
    valueChanged = false;
    valueOut.clear();
    divert = &valueOut;
  }
}

void CScanHtml::EndValueText() {
  inValue = false;
  if (!valueActive) return;
  valueActive = false;
  divert = held.active ? &held.out : optionActive ? &optionOut : nullptr;
  if (!valueChanged) {
    PutBytes(valueOut.data(), valueOut.size());
    return;
  }
  PutChar('"');
  for (char c : valueOut) {
    if (c == '"')
      PutText("&quot;");
    else
      PutChar(c);
  }
  PutChar('"');
}

void CScanHtml::EndOption() {
  optionActive = false;
  divert = nullptr;
  if (!optionChanged) {
    PutBytes(optionOut.data(), optionOut.size());
    return;
  }
  // The text was translated: the option keeps the page's text as its value,
  // as a browser would have taken it (blanks trimmed and collapsed).
  std::string value;
  for (char c : optionText) {
    if (IsBlank(c)) {
      if (!value.empty() && value.back() != ' ') value.push_back(' ');
    } else if (c == '"') {
      value += "&quot;";
    } else {
      value.push_back(c);
    }
  }
  if (!value.empty() && value.back() == ' ') value.pop_back();
  PutText(" value=\"");
  PutBytes(value.data(), value.size());
  PutChar('"');
  PutBytes(optionOut.data(), optionOut.size());
}

void CScanHtml::CloseTrailingMarks() {
  // They are the innermost of the output's tags: each ends its word's runs.
  int keep = writtenTags.Count();
  while (keep > 0 && IsMark(writtenTags[keep - 1])) --keep;
  if (keep == writtenTags.Count()) return;
  CStrs outer;
  for (int i = 0; i < keep; ++i) outer.Add(writtenTags[i], CStrs::UData::Value(writtenTags.GetValue(i)));
  SyncTags(outer);
}

bool CScanHtml::WrittenAre(const CStrs& tags) {
  if (writtenTags.Count() != tags.Count()) return false;
  for (int i = 0; i < tags.Count(); ++i) {
    ++tagSteps;
    if (writtenTags.GetValue(i) != tags.GetValue(i)) return false;
  }
  return true;
}

void CScanHtml::SetWritten(const CStrs& tags) {
  if (WrittenAre(tags)) return;
  CopyTags(writtenTags, tags);
  for (int i = 0; i < tags.Count(); ++i) NoteOpened(tags.GetValue(i));
  tagSteps += static_cast<std::uint64_t>(tags.Count());
}

void CScanHtml::NoteOpened(LONG id) {
  if (id < 0) return;
  std::size_t at = static_cast<std::size_t>(id);
  if (at >= opened.size()) opened.resize(std::max<std::size_t>(at + 1, opened.size() * 2));
  opened[at] = true;
}

bool CScanHtml::WasOpened(LONG id) const {
  return id >= 0 && static_cast<std::size_t>(id) < opened.size() && opened[static_cast<std::size_t>(id)];
}

bool CScanHtml::Reopens(const CTextAttr& runs, const CStrs& after) {
  // A word's own spelling opens its tags again; not one the output has closed.
  auto closed = [&](LONG id) {
    if (!WasOpened(id)) return false;
    for (int i = 0; i < writtenTags.Count(); ++i)
      if (writtenTags.GetValue(i) == id) return false;
    return true;
  };
  for (int i = 0; i < after.Count(); ++i)
    if (closed(after.GetValue(i))) return true;
  for (int node = runs.head; node >= 0; node = runs.nodes[node].next) {
    const CStrs& tags = runs[node].tags;
    for (int i = 0; i < tags.Count(); ++i)
      if (closed(tags.GetValue(i))) return true;
  }
  return false;
}

void CScanHtml::CloseAllBut(const CStrs* a, const CStrs* b) {
  const int countA = a != nullptr ? a->Count() : 0;
  const int countB = b != nullptr ? b->Count() : 0;
  CStrs stay;
  {
    CIdSet ids(idSet, countA + countB);
    for (int i = 0; i < countA; ++i) ids.Add(a->GetValue(i));
    for (int i = 0; i < countB; ++i) ids.Add(b->GetValue(i));
    for (int i = 0; i < writtenTags.Count(); ++i)
      if (ids.Has(writtenTags.GetValue(i))) stay.Add(writtenTags[i], CStrs::UData::Value(writtenTags.GetValue(i)));
    tagSteps += static_cast<std::uint64_t>(countA + countB + writtenTags.Count());
  }
  SyncTags(stay);
}

int CScanHtml::SyncTags(const CStrs& wanted) {
  // Tags are matched by identifier, each list once: the cost follows the
  // lengths of the lists, not their product.
  const int written = writtenTags.Count();
  const int count = wanted.Count();
  int same = 0;
  while (same < written && same < count && writtenTags.GetValue(same) == wanted.GetValue(same)) ++same;
  tagSteps += static_cast<std::uint64_t>(same) + 1;
  if (same == written && same == count) return count;

  CStrs next;
  {
    CIdSet stay(idSet, count - same);
    for (int j = same; j < count; ++j) stay.Add(wanted.GetValue(j));
    tagSteps += static_cast<std::uint64_t>(count - same + written - same);
    // Close, newest first, what is not wanted.
    for (int i = written - 1; i >= same; --i)
      if (!stay.Has(writtenTags.GetValue(i))) EmitTag(writtenTags[i], false);
    for (int i = 0; i < written; ++i) {
      LONG id = writtenTags.GetValue(i);
      if (i < same || stay.Has(id)) next.Add(writtenTags[i], CStrs::UData::Value(id));
    }
  }
  {
    CIdSet present(idSet, next.Count() - same);
    for (int i = same; i < next.Count(); ++i) present.Add(next.GetValue(i));
    tagSteps += static_cast<std::uint64_t>(next.Count() - same + count - same);
    for (int j = same; j < count; ++j) {
      LONG id = wanted.GetValue(j);
      if (present.Has(id) || WasOpened(id)) continue;
      EmitTag(wanted[j], true);
      next.Add(wanted[j], CStrs::UData::Value(id));
      NoteOpened(id);
    }
  }
  CopyTags(writtenTags, next);
  return count;
}

void CScanHtml::EmitTag(const CStr& tagText, bool open) {
  if (IsMark(tagText)) {
    if (open == (tagText[0] == kLeadingMark)) PutBytes(tagText.Text() + 1, static_cast<std::size_t>(tagText.Length() - 1));
    return;
  }
  if (open) {
    PutChar('<');
    PutText(tagText);
    PutChar('>');
    return;
  }
  PutText("</");
  int blank = tagText.Find(' ');
  PutText(blank < 0 ? tagText : tagText.Mid(0, blank));
  PutChar('>');
}

// The text reader: the page's characters into words, each with the inline
// tags that run over it and a record of how it stood. It reads straight from
// the input buffer while the text is plain and falls back to a character at a
// time for references, encoded characters, blanks and tags, handing tags to
// the tag reader; the record is what lets the writer put an unchanged word
// back byte for byte.
#include "server/ScanHtml.h"

#include "server/HtmlChars.h"
#include "server/HtmlEntities.h"

#include <algorithm>
#include <atomic>
#include <cstring>

using namespace html;

namespace {

constexpr std::size_t kMaxWord = 32767;

// Each scanner's words are numbered in a space of their own, so that a word
// handed to another scanner is never taken for one of its records.
std::atomic<std::uint64_t> RecordSpace{0};

}  // namespace

CScanHtml::CScanHtml(WORD source, WORD target, CPipe* in, CPipe* out, const CStr& baseUrl, const CStr& redirect,
                     const CStr& submit, const CStr& reset)
    : CScan(source, target, in, out), htmlSubmit(submit), htmlReset(reset) {
  recordBlocks.reserve(kRecordRing / kRecordBlock);
  pendingBefore = OpenSnapshot();
  recordBase = RecordSpace.fetch_add(std::uint64_t{1} << 40);
  if (!baseUrl.IsEmpty()) SetRedirect(baseUrl, redirect);
}

CScanHtml::~CScanHtml() {
  try {
    if (!started) {
      // Nothing was read; the job still begins with its base line.
      started = true;
      WriteBaseLine();
    }
    if (inValue) EndValueText();
    if (optionActive) EndOption();
    // An image held when the page stopped comes out where it stood.
    if (held.active) RestoreHeld();
    divert = nullptr;
    if (!captured.empty()) Settle(captured.size());
    CloseTrailingMarks();
  } catch (...) {
  }
}

void CScanHtml::Start() {
  started = true;
  char c[3];
  int n = 0;
  while (n < 3 && GetChar(c[n])) ++n;
  if (n == 3 && c[0] == '\xEF' && c[1] == '\xBB' && c[2] == '\xBF') {
    charset = kUtf8;
    EmitCaptured(0);
  } else {
    while (n > 0) UngetChar(c[--n]);
  }
  WriteBaseLine();
}

int CScanHtml::TagNameEquals(const CStr& tagText, const CStr& name) {
  // Open tags keep their names as written: a name in another case is the same.
  const char* a = tagText.Text();
  const char* b = name.Text();
  std::size_t la = std::strcspn(a, " ");
  std::size_t lb = std::strcspn(b, " ");
  if (la != lb) return 0;
  for (std::size_t i = 0; i < la; ++i)
    if (Lower(a[i]) != Lower(b[i])) return 0;
  return 1;
}

bool CScanHtml::NameIs(const char* tagText, const std::string& lowered) {
  const std::size_t length = lowered.size();
  for (std::size_t i = 0; i < length; ++i)
    if (Lower(tagText[i]) != lowered[i]) return false;
  return tagText[length] == ' ' || tagText[length] == 0;
}

const CTagSnapshot& CScanHtml::OpenSnapshot() {
  if (snapshotVersion != openVersion || !openSnapshot) {
    openSnapshot = snapPool.Take(openTags);
    snapshotVersion = openVersion;
  }
  return openSnapshot;
}

int CScanHtml::GetTextChar(char& ch, bool& tagAbsorbed, bool inWord) {
  tagAbsorbed = false;
  if (!started) Start();
  if ((verbatimPending || (inTag && !textMode)) && PassMarkup(ch, tagAbsorbed)) return 1;
  for (;;) {
    charStart = captured.size();
    charInValue = textMode;
    char c;
    if (!GetChar(c)) return 0;
    if (IsBlank(c)) {
      if (textMode && terminator == '>') {
        textMode = false;
        UngetChar(c);
        ch = '\n';
        return 1;
      }
      SkipBlanks();
      if (!inWord && !textMode && TakeBlanks(charStart)) {
        tagAbsorbed = true;
        continue;
      }
      ch = ' ';
      return 1;
    }
    if (textMode && c == terminator) {
      textMode = false;
      UngetChar(c);
      ch = '\n';
      return 1;
    }
    if (c == '<' && !textMode) {
      char n;
      if (PeekChar(n) && IsTagStart(n)) {
        switch (ReadTag(charStart, inWord)) {
          case ETagRead::kEmptyElement:
            if (TakeMark(headStart, inWord)) {
              tagAbsorbed = true;
              continue;
            }
            // An element around no text that goes with no word: it ends the
            // text and stays where it stood.
            charStart = headStart;
            verbatimPending = true;
            ch = '\n';
            return 1;
          case ETagRead::kRun: tagAbsorbed = true; continue;
          case ETagRead::kHeldImage:
            // The text before it ends without the elements it leads.
            HoldElements();
            charStart = headStart;
            ch = '\n';
            return 1;
          case ETagRead::kCopy: ch = '\n'; return 1;
        }
      }
      // Not a tag: "a < b" is text.
      ch = '<';
      return 1;
    }
    if (ReadTextChar(c, ch) == kVerbatim) {
      // A character the text cannot hold takes no part in the sentence: it
      // ends the text before it and goes out as it stood.
      TakeVerbatimRun();
      verbatimPending = true;
      ch = '\n';
    }
    return 1;
  }
}

bool CScanHtml::PassMarkup(char& ch, bool& tagAbsorbed) {
  if (verbatimPending) {
    verbatimPending = false;
    if (textMode) {
      // Inside an attribute's text: written in place, no markup around it,
      // with the blanks after it.
      if (terminator != '>') TakeRun(kByteClasses.blank, ~std::size_t{0});
      EmitCaptured(0);
      headStart = valueStart = charStart = 0;
    }
  } else {
    ProcessTag(ETagMode::kCopy);
  }
  // Blanks and markup between blocks of text go out as they came, up to the
  // first inline tag: from there on they lead the first word, which the
  // translation may move. A held image that goes with words leads it too,
  // with the elements it leads.
  const bool resumed = held.active && !inTag && ReleaseHeld();
  std::size_t settleEnd = resumed ? 0 : captured.size();
  CTagSnapshot openAtSettle = resumed ? pendingBefore : OpenSnapshot();
  bool inlineSeen = resumed;
  if (resumed) tagAbsorbed = true;
  while (!textMode) {
    char c;
    TakeRun(kByteClasses.blank, ~std::size_t{0});
    if (!inlineSeen) settleEnd = captured.size();
    if (!GetChar(c)) break;
    if (IsBlank(c)) continue;
    if (c == '<') {
      char n;
      if (PeekChar(n) && IsTagStart(n)) {
        switch (ReadTag(captured.size() - 1, false)) {
          case ETagRead::kEmptyElement: {
            if (TakeMark(headStart, false)) {
              // It leads the first word, as the inline tags before it do.
              tagAbsorbed = true;
              inlineSeen = true;
              continue;
            }
            innermostEmpty = false;
            if (!inlineSeen) {
              settleEnd = captured.size();
              continue;
            }
            // After tags that lead the first word: that word ends here.
            std::size_t at = headStart;
            Settle(settleEnd, &openAtSettle);
            charStart = at - settleEnd;
            // The break is markup's, not a value's the tag before it held.
            charInValue = false;
            verbatimPending = true;
            ch = '\n';
            return true;
          }
          case ETagRead::kRun:
            tagAbsorbed = true;
            inlineSeen = true;
            break;
          case ETagRead::kHeldImage:
            HoldElements();
            [[fallthrough]];
          case ETagRead::kCopy:
            ProcessTag(ETagMode::kCopy);
            if (held.active && !inTag && ReleaseHeld()) {
              tagAbsorbed = true;
              inlineSeen = true;
              settleEnd = 0;
              openAtSettle = pendingBefore;
              break;
            }
            inlineSeen = false;
            settleEnd = captured.size();
            openAtSettle = OpenSnapshot();
            break;
        }
        continue;
      }
    }
    UngetChar(c);
    break;
  }
  if (!textMode) Settle(inlineSeen ? settleEnd : captured.size(), &openAtSettle);
  return false;
}

bool CScanHtml::OpenAsAtChar() const {
  bool same = openAtChar && (*openAtChar).Count() == openTags.Count();
  for (int i = 0; i < openTags.Count() && same; ++i) same = openTags.GetValue(i) == (*openAtChar).GetValue(i);
  return same;
}

bool CScanHtml::TakeMark(std::size_t start, bool inWord) {
  if (openTags.Count() == 0 || start >= captured.size()) return false;
  if (inWord) {
    if (wordBeganElement && OpenAsAtChar() && ClosingTagFollows(openTags[openTags.Count() - 1])) {
      const std::string mark = kTrailingMark + captured.substr(start);
      trailingMark.Assign(mark.data(), static_cast<int>(mark.size()));
      trailingMarkId = tagId;
      trailingMarkEnd = captured.size();
      return true;
    }
  }
  if (!innermostEmpty) return false;
  // Blanks between it and the word it leads go with it; within a word they
  // would end the word.
  if (!inWord) SkipBlanks();
  if (!TextFollowsIcons(!inWord)) return false;
  PushLeadingMark(start, tagId);
  return true;
}

bool CScanHtml::TakeBlanks(std::size_t start) {
  if (innermostEmpty && openTags.Count() > 0 && openTags.Count() < kMaxInlineDepth && start < captured.size() &&
      TextFollowsIcons(true)) {
    PushLeadingMark(start, NextTagId());
    return true;
  }
  // A second blank, after tags: the word before ended with the first, and
  // an empty word here would end the sentence.
  return pendingHasBlank;
}

bool CScanHtml::TextFollowsIcons(bool blanks) {
  // A character that needs a closer look (a reference, an encoded one) may
  // be one the text cannot hold, which would end the text instead.
  const bool* plain = charset == kSingleByte ? kByteClasses.plainSingle : kByteClasses.plainWide;
  const std::size_t from = captured.size();
  bool follows = false;
  for (int icons = 0;; ++icons) {
    char c;
    bool more = GetChar(c);
    while (more && blanks && IsBlank(c)) more = GetChar(c);
    if (!more) break;
    if (plain[static_cast<unsigned char>(c)]) {
      follows = true;
      break;
    }
    if (c != '<' || icons == kIconRun || openTags.Count() + icons + 2 >= kMaxInlineDepth ||
        InlineTagAhead() == ETagAhead::kOther)
      break;
  }
  const std::string back = captured.substr(from);
  UngetText(back.data(), back.size());
  return follows;
}

CScanHtml::ETagAhead CScanHtml::InlineTagAhead() {
  // As the tag reader takes the name, the attributes and a value after '='.
  std::string name;
  char c = 0;
  bool more;
  while ((more = GetChar(c)) && !IsBlank(c) && c != '>' && name.size() < 256) name.push_back(Lower(c));
  if (!more || name.empty() || name.size() == 256) return ETagAhead::kOther;
  const STag& tag = TagOf(name);
  if (tag.kind == ETag::kImg) {
    // An image goes with words as an icon does, unless it stays anyway.
    bool text;
    UngetChar(c);
    return optionActive || divert != nullptr || !ImageTagAhead(text) ? ETagAhead::kOther : ETagAhead::kEmptyElement;
  }
  if (!tag.isInline || tag.content != EContent::kText) return ETagAhead::kOther;
  std::string attribute;
  bool slashEnds = false;
  while (c != '>') {
    if (!GetChar(c)) return ETagAhead::kOther;
    if (IsBlank(c)) {
      attribute.clear();
      continue;
    }
    if (c == '>') {
      slashEnds = !attribute.empty() && attribute.back() == '/';
      break;
    }
    if (c != '=') {
      attribute.push_back(c);
      continue;
    }
    attribute.clear();
    more = GetChar(c);
    while (more && IsBlank(c)) more = GetChar(c);
    if (!more) return ETagAhead::kOther;
    if (c == '"' || c == '\'') {
      const char quote = c;
      while ((more = GetChar(c)) && c != quote) {}
      if (!more) return ETagAhead::kOther;
      continue;
    }
    while (c != '>' && !IsBlank(c))
      if (!GetChar(c)) return ETagAhead::kOther;
  }
  return slashEnds || TakeClosingTag(name, true) ? ETagAhead::kEmptyElement : ETagAhead::kOpening;
}

bool CScanHtml::ImageTagAhead(bool& text) {
  // As the tag reader's states take them: names, '=' and values, bare or
  // quoted; a value read as text ends where the text reader ends it.
  text = false;
  const std::size_t from = captured.size();
  auto get = [&](char& c) { return captured.size() - from < kMarkMost && GetChar(c); };
  char c = 0;
  for (;;) {
    if (!get(c)) return false;
    if (c == '>') return true;
    if (IsBlank(c)) continue;
    std::string name;
    while (!IsBlank(c) && c != '=' && c != '>') {
      name.push_back(Lower(c));
      if (!get(c)) return false;
    }
    while (IsBlank(c))
      if (!get(c)) return false;
    if (c != '=') {
      UngetChar(c);
      continue;
    }
    do {
      if (!get(c)) return false;
    } while (IsBlank(c));
    bool blanksOnly = true;
    if (c == '"' || c == '\'') {
      const char quote = c;
      while (get(c) && c != quote) blanksOnly = blanksOnly && IsBlank(c);
      if (c != quote) return false;
    } else {
      while (c != '>' && !IsBlank(c)) {
        blanksOnly = false;
        if (!get(c)) return false;
      }
      UngetChar(c);
    }
    const EAttribute kind = AttributeOf(name);
    const bool read = kind == EAttribute::kAlt || kind == EAttribute::kTitle || kind == EAttribute::kPrompt ||
                      kind == EAttribute::kValue;
    text = text || (read && !blanksOnly);
  }
}

CScanHtml::EImage CScanHtml::ImageAhead(bool inWord) {
  if (openTags.Count() == 0 || optionActive || divert != nullptr) return EImage::kStays;
  const bool leads = innermostEmpty && elementsDepth < openTags.Count() && elementsStart <= headStart;
  const bool trails = inWord && wordBeganElement && OpenAsAtChar();
  if (!leads && !trails) return EImage::kStays;
  const std::size_t from = captured.size();
  EImage how = EImage::kStays;
  bool text = false;
  if (ImageTagAhead(text)) {
    // Its text is a sentence of its own: the words before it cannot wait
    // for it, so only the words after it can carry it.
    if (!text && trails && ClosingTagFollows(openTags[openTags.Count() - 1]))
      how = EImage::kMark;
    else if (leads && TextFollowsIcons(text || !inWord))
      how = text ? EImage::kHeld : EImage::kMark;
  }
  const std::string back = captured.substr(from);
  UngetText(back.data(), back.size());
  return how;
}

void CScanHtml::HoldElements() {
  held.active = true;
  held.id = tagId;
  held.out.clear();
  held.lead.assign(captured, elementsStart, headStart - elementsStart);
  captured.erase(elementsStart, headStart - elementsStart);
  headStart = elementsStart;
  held.tags.Clear();
  held.marks = 0;
  for (int i = elementsDepth; i < openTags.Count(); ++i) {
    held.tags.Add(openTags[i], CStrs::UData::Value(openTags.GetValue(i)));
    if (IsMark(openTags[i])) ++held.marks;
  }
  leadingMarks -= held.marks;
  while (openTags.Count() > elementsDepth) RemoveTagAt(openTags, openTags.Count() - 1);
  ++openVersion;
  innermostEmpty = false;
}

void CScanHtml::RestoreHeld() {
  held.active = false;
  divert = held.divertBefore;
  // All of the image was written aside: what is left came after it.
  captured.insert(0, held.lead + held.out);
  for (int i = 0; i < held.tags.Count(); ++i) PushTag(held.tags[i], held.tags.GetValue(i));
  leadingMarks += held.marks;
  held.tags.Clear();
  held.out.clear();
}

bool CScanHtml::ReleaseHeld() {
  const std::size_t start = held.lead.size();
  RestoreHeld();
  elementsStart = 0;
  innermostEmpty = true;
  // The blanks after it go with it, as after an icon.
  SkipBlanks();
  if (!TextFollowsIcons(true)) {
    innermostEmpty = false;
    return false;
  }
  PushLeadingMark(start, held.id);
  return true;
}

bool CScanHtml::ClosingTagFollows(const CStr& tagText) {
  std::string name;
  for (int i = 0; i < tagText.Length() && tagText[i] != ' '; ++i) name.push_back(Lower(tagText[i]));
  const std::size_t from = captured.size();
  if (!TakeClosingTag(name, false)) return false;
  const std::string back = captured.substr(from);
  UngetText(back.data(), back.size());
  return true;
}

void CScanHtml::PlaceTrailingMark(CTextAttr& runs, std::size_t& end) {
  if (trailingMark.IsEmpty()) return;
  // The word's last run holds the tags the mark stood in, so it is a run of
  // its own, never the shared run of no tags.
  if (runs.tail >= 0 && runs[runs.tail].tags.Count() != 0) {
    runs[runs.tail].tags.Add(trailingMark, CStrs::UData::Value(trailingMarkId));
    end = trailingMarkEnd;
  }
  trailingMark = CStr();
}

void CScanHtml::PushLeadingMark(std::size_t start, int id) {
  const std::string text = kLeadingMark + captured.substr(start);
  CStr mark;
  mark.Assign(text.data(), static_cast<int>(text.size()));
  PushTag(mark, id);
  ++leadingMarks;
}

void CScanHtml::DropLeadingMarks(int from) {
  if (leadingMarks == 0) return;
  for (int i = openTags.Count() - 1; i >= from; --i) {
    if (openTags[i].Length() == 0 || openTags[i][0] != kLeadingMark) continue;
    RemoveTagAt(openTags, i);
    --leadingMarks;
    ++openVersion;
  }
}

int CScanHtml::ReadTextChar(char first, char& ch) {
  if (first == '&') {
    const std::size_t at = captured.size() - 1;
    int code = ReadEntity();
    if (code == kVerbatim) return kVerbatim;
    ch = static_cast<char>(code);
    NoteSpelling(at, ch);
    return 1;
  }
  unsigned char b = static_cast<unsigned char>(first);
  if (b >= 0x80 && charset != kSingleByte) return DecodeHigh(first, ch);
  if (!IsTextByte(b)) return kVerbatim;
  ch = first;
  return 1;
}

void CScanHtml::NoteSpelling(std::size_t at, char ch) {
  const unsigned char u = static_cast<unsigned char>(ch);
  const std::size_t length = captured.size() - at;
  // A bare '&', or a reference without its ';' that what follows could lengthen.
  if (length < 3 || captured.back() != ';') return;
  if (u < 0x80 && EntityName(u) == nullptr) return;
  std::string& known = spelling[u];
  if (known.size() != length || known.compare(0, length, captured, at, length) != 0) known.assign(captured, at, length);
}

void CScanHtml::TakeVerbatimRun() {
  for (;;) {
    char c;
    if (!PeekChar(c) || IsBlank(c) || c == '<' || (textMode && c == terminator)) return;
    std::size_t from = captured.size();
    GetChar(c);
    char ch;
    if (ReadTextChar(c, ch) == kVerbatim) continue;
    std::string back = captured.substr(from);
    UngetText(back.data(), back.size());
    return;
  }
}

int CScanHtml::DecodeHigh(char first, char& ch) {
  unsigned char b = static_cast<unsigned char>(first);
  int need = b >= 0xC2 && b <= 0xDF ? 1 : b >= 0xE0 && b <= 0xEF ? 2 : b >= 0xF0 && b <= 0xF4 ? 3 : -1;
  char more[3];
  int got = 0;
  bool valid = need > 0;
  unsigned long cp = need == 1 ? (b & 0x1F) : need == 2 ? (b & 0x0F) : (b & 0x07);
  while (valid && got < need) {
    if (!GetChar(more[got])) {
      valid = false;
      break;
    }
    unsigned char m = static_cast<unsigned char>(more[got++]);
    bool ok = (m & 0xC0) == 0x80;
    if (got == 1) {
      if (b == 0xE0) ok = ok && m >= 0xA0;
      if (b == 0xED) ok = ok && m < 0xA0;
      if (b == 0xF0) ok = ok && m >= 0x90;
      if (b == 0xF4) ok = ok && m < 0x90;
    }
    if (!ok) {
      valid = false;
      break;
    }
    cp = (cp << 6) | (m & 0x3F);
  }
  if (!valid) {
    while (got > 0) UngetChar(more[--got]);
    // Not UTF-8: in a page that is, the byte stays as it stood.
    if (charset == kUtf8) return kVerbatim;
    charset = kSingleByte;
    if (!IsTextByte(b)) return kVerbatim;
    ch = first;
    return 1;
  }
  if (charset == kUndecided) charset = kUtf8;
  int single = ByteOfUnicode(cp);
  if (!IsTextByte(single)) return kVerbatim;
  ch = static_cast<char>(single);
  return 1;
}

int CScanHtml::ReadEntity() {
  // Look far enough ahead for any reference, then hand back what it did not use.
  char look[40];
  std::size_t n = 0;
  char c;
  if (!GetChar(c)) return '&';
  look[n++] = c;
  if (c == '#') {
    bool hex = false;
    while (n < sizeof look - 1 && GetChar(c)) {
      look[n++] = c;
      if (n == 2 && (c == 'x' || c == 'X')) {
        hex = true;
        continue;
      }
      if (!(hex ? IsHexDigit(c) : IsDigit(c))) break;
    }
    // Digits beyond the look-ahead belong to the same reference.
    if (n == sizeof look - 1 && (hex ? IsHexDigit(c) : IsDigit(c))) {
      char d;
      bool more;
      while ((more = GetChar(d)) && (hex ? IsHexDigit(d) : IsDigit(d))) {}
      if (more) look[n++] = d;
    }
  } else if (IsAlnum(c)) {
    while (n < 11 && GetChar(c)) {
      look[n++] = c;
      if (!IsAlnum(c)) break;
    }
  }
  std::size_t used;
  int code = DecodeReference(look, n, used);
  if (code == kNoReference) used = 0;
  UngetText(look + used, n - used);
  return code == kNoReference ? '&' : code;
}

void CScanHtml::SkipBlanks() {
  // A run within the input buffer is taken at once; the end of the buffer
  // falls back to reading character by character.
  TakeRun(kByteClasses.blank, ~std::size_t{0});
  if (NextInBuffer()) return;
  char c;
  while (GetChar(c)) {
    if (!IsBlank(c)) {
      UngetChar(c);
      return;
    }
  }
}

BYTE CScanHtml::ReadWord(CScanWord& word, CTextAttr& nextAttributes) {
  nextAttributes.Clear();
  std::string text;
  BYTE code = 0;
  bool nbspWord = false;
  bool wordInValue = false;
  std::size_t wordStart = 0, lastEnd = 0, termStart = 0;
  CTextAttr& inner = word.innerAttributes;
  wordBeganElement = false;
  for (;;) {
    if (started && !inTag && !textMode && !verbatimPending && NextInBuffer()) {
      // Plain text straight from the input buffer, as the character loop
      // below would read it.
      const bool* plain = charset == kSingleByte ? kByteClasses.plainSingle : kByteClasses.plainWide;
      const unsigned char next = static_cast<unsigned char>(input[readPos]);
      if (plain[next] && !nbspWord) {
        if (text.empty()) {
          wordInValue = false;
          wordStart = captured.size();
          inner.AppendRun(openTags, -1);
          word.hasInner = 1;
          wordBeganElement = innermostEmpty;
        }
        innermostEmpty = false;
        std::size_t from = captured.size();
        std::size_t n = TakeRun(plain, kMaxWord - text.size());
        text.append(captured, from, n);
        charStart = captured.size() - 1;
        charInValue = false;
        lastEnd = captured.size();
        if (snapshotVersion != openVersion || openAtChar != openSnapshot) openAtChar = OpenSnapshot();
        if (text.size() >= kMaxWord) {
          code = kBreak;
          termStart = captured.size();
          break;
        }
        continue;
      }
      if (kByteClasses.blank[next]) {
        // A run of blanks is one blank and ends the word.
        charStart = captured.size();
        charInValue = false;
        if (text.empty()) wordInValue = false;
        TakeRun(kByteClasses.blank, ~std::size_t{0});
        SkipBlanks();
        code = kBlank;
        termStart = charStart;
        nextAttributes.AppendRun(openTags, -1);
        break;
      }
    }
    char ch;
    bool absorbed;
    const int got = GetTextChar(ch, absorbed, !text.empty());
    PlaceTrailingMark(inner, lastEnd);
    if (!got) {
      code = kEnd;
      termStart = captured.size();
      break;
    }
    if (text.empty()) wordInValue = charInValue;
    if (ch == ' ') {
      code = kBlank;
      termStart = charStart;
      nextAttributes.AppendRun(openTags, -1);
      break;
    }
    if (ch == '\n') {
      code = kBreak;
      termStart = std::min(charStart, captured.size());
      if (text.empty()) {
        inner.AppendRun(openTags, -1);
        word.hasInner = 1;
      }
      break;
    }
    bool nbsp = static_cast<unsigned char>(ch) == 160;
    if (!text.empty() && nbsp != nbspWord) {
      // The character goes back as it stood and starts the next word.
      std::string back = captured.substr(std::min(charStart, captured.size()));
      UngetText(back.data(), back.size());
      code = kBreak;
      termStart = captured.size();
      break;
    }
    if (text.empty()) {
      wordStart = charStart;
      nbspWord = nbsp;
      // A word of an attribute's text has inner attributes too: no tags.
      if (!inTag) inner.AppendRun(openTags, -1);
      word.hasInner = 1;
      wordBeganElement = innermostEmpty && !inTag;
    } else if (absorbed && !inTag) {
      inner.AppendRun(openTags, static_cast<int>(text.size()));
    }
    if (!inTag) innermostEmpty = false;
    text.push_back(ch);
    lastEnd = captured.size();
    if (!inTag && (snapshotVersion != openVersion || openAtChar != openSnapshot)) openAtChar = OpenSnapshot();
    if (text.size() >= kMaxWord) {
      code = kBreak;
      termStart = captured.size();
      break;
    }
  }
  innermostEmpty = false;
  word.text.Assign(text.data(), static_cast<int>(text.size()));
  word.caseClass = static_cast<BYTE>(word.text.CaseClass());
  if (code == kEnd && text.empty()) return code;

  // Keep how the word and what went before it stood in the page.
  std::size_t end = std::min(text.empty() ? termStart : lastEnd, captured.size());
  std::uint64_t n = nextRecord++;
  const std::size_t slot = n % kRecordRing;
  if (slot / kRecordBlock == recordBlocks.size()) recordBlocks.push_back(std::make_unique<SRecord[]>(kRecordBlock));
  SRecord& rec = RecordAt(slot);
  rec.id = recordBase + n;
  rec.raw.assign(captured, 0, end);
  rec.leadLength = text.empty() ? end : std::min(wordStart, end);
  rec.text = text;
  rec.leadHasBlank = pendingHasBlank;
  rec.inAttribute = wordInValue;
  rec.empty = text.empty();
  rec.leadBefore = pendingBefore;
  rec.after = text.empty() || wordInValue || !openAtChar ? OpenSnapshot() : openAtChar;
  captured.erase(0, end);
  headStart = headStart > end ? headStart - end : 0;
  charStart = charStart > end ? charStart - end : 0;
  elementsStart = elementsStart > end ? elementsStart - end : 0;
  if (!wordInValue) pendingBefore = rec.after;
  pendingHasBlank = code == kBlank;
  inner.source = rec.id;
  return code;
}

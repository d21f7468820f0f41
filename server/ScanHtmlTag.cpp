// The tag reader: the name after '<', then the attributes as a state machine
// with a function per state. A copied tag goes to the output as it is read, a
// byte at a time or in runs straight from the input buffer; an inline tag's
// text is collected for the run it starts. Values that people read (alternative
// texts, titles, button captions) are handed to the text reader for
// translation, and the tag's reading picks up again at their end.
#include "server/ScanHtml.h"

#include "server/HtmlChars.h"

#include <cstring>

using namespace html;

namespace {

// What a tag can hold before its start goes out as it stands.
constexpr std::size_t kTagBuffer = 10240;

}  // namespace

bool CScanHtml::ReadTagName() {
  inTag = true;
  closingTag = false;
  textMode = false;
  terminator = 0;
  state = ETagState::kNone;
  attributeClass = EAttributeClass::kPlain;
  hasValue = false;
  refresh = false;
  tagStarted = false;
  quote = 0;
  valueFlushed = false;
  selfClosed = false;
  tagName.clear();
  tagKind = ETag::kOther;
  tagContent = EContent::kText;
  attributeName.clear();
  attributeKind = EAttribute::kOther;
  attributeValue.clear();
  inlineText.clear();
  tagType.clear();
  char c;
  if (!GetChar(c)) {
    tagId = NextTagId();
    return false;
  }
  if (c == '/') {
    closingTag = true;
    SkipBlanks();
    if (!GetChar(c)) {
      tagId = NextTagId();
      return false;
    }
  }
  tagId = NextTagId();
  std::string& name = tagName;
  for (;;) {
    if (IsBlank(c) || c == '>') {
      UngetChar(c);
      break;
    }
    name.push_back(Lower(c));
    if (name.size() == 256 || (name.size() == 3 && name[0] == '!' && name[1] == '-' && name[2] == '-')) break;
    if (name[0] != '!' || name.size() >= 3) {
      // The rest of the name, straight from the input buffer.
      std::size_t from = captured.size();
      std::size_t n = TakeRun(kByteClasses.tagName, 256 - name.size());
      for (std::size_t i = 0; i < n; ++i) name.push_back(Lower(captured[from + i]));
      if (name.size() == 256) break;
    }
    if (!GetChar(c)) break;
  }
  const STag& tag = TagOf(name);
  tagKind = tag.kind;
  tagContent = tag.content;
  if (!tag.isInline) return false;
  // A closing tag that closes nothing open is copied where it stands.
  if (closingTag) return FindOpenTag() >= 0;
  // Keys and commands are copied as written, with their markup.
  if (tagContent == EContent::kElement) return false;
  // A tag that moves with its words is written with the name the page gave
  // it, which is what was read last.
  writtenName.assign(captured, captured.size() - name.size(), name.size());
  return openTags.Count() < kMaxInlineDepth;
}

CScanHtml::ETagRead CScanHtml::ReadTag(std::size_t start, bool inWord) {
  headStart = start;
  if (!ReadTagName()) {
    if (tagKind != ETag::kImg || closingTag) return ETagRead::kCopy;
    switch (ImageAhead(inWord)) {
      case EImage::kStays: return ETagRead::kCopy;
      case EImage::kHeld: return ETagRead::kHeldImage;
      case EImage::kMark: break;
    }
    // Its address is rewritten in `captured` as a copied tag's would be.
    ProcessTag(ETagMode::kInline);
    return ETagRead::kEmptyElement;
  }
  ProcessTag(ETagMode::kInline);
  // "<i class="x"/>" is written as an empty element and taken for one, as
  // its writer meant; in "<i class=x/>" the slash ends a bare value.
  if (!closingTag && (selfClosed || TakeEmptyElement())) return ETagRead::kEmptyElement;
  AfterInlineTag();
  return ETagRead::kRun;
}

int CScanHtml::FindOpenTag() const {
  // As PopTag with TagNameEquals, without building the name as a text: an
  // inline tag's name holds neither blanks nor 0 bytes.
  for (int i = openTags.Count() - 1; i >= 0; --i)
    if (NameIs(openTags[i].Text(), tagName)) return i;
  return -1;
}

void CScanHtml::AfterInlineTag() {
  if (closingTag) {
    int i = FindOpenTag();
    if (i >= 0) {
      RemoveTagAt(openTags, i);
      ++openVersion;
      // The marks that lead the element's content end with it.
      DropLeadingMarks(i);
    }
    innermostEmpty = false;
    return;
  }
  tagWork.assign(writtenName).append(inlineText);
  if (!innermostEmpty) {
    elementsStart = headStart;
    elementsDepth = openTags.Count();
  }
  PushTag(CStr(tagWork.c_str()), tagId);
  innermostEmpty = true;
}

bool CScanHtml::TakeEmptyElement() { return TakeClosingTag(tagName, true); }

bool CScanHtml::TakeClosingTag(const std::string& name, bool blanksFirst) {
  const std::size_t from = captured.size();
  char c = 0;
  bool more = GetChar(c);
  while (more && blanksFirst && IsBlank(c)) more = GetChar(c);
  bool closes = more && c == '<' && GetChar(c) && c == '/';
  for (std::size_t i = 0; closes && i < name.size(); ++i) closes = GetChar(c) && Lower(c) == name[i];
  if (closes) {
    more = GetChar(c);
    while (more && IsBlank(c)) more = GetChar(c);
    closes = more && c == '>';
  }
  if (!closes) {
    const std::string back = captured.substr(from);
    UngetText(back.data(), back.size());
  }
  return closes;
}

void CScanHtml::ProcessTag(ETagMode mode) {
  // A value read as text has its terminator set: the reading resumes there.
  valueFirst = terminator == 0;
  if (tagStarted && inValue) EndValueText();
  if (!tagStarted) {
    tagStarted = true;
    if (mode == ETagMode::kCopy && !BeginCopiedTag()) return;
  }
  attributeClass = EAttributeClass::kPlain;
  if (state == ETagState::kNone) state = ETagState::kBetweenAttributes;
  textMode = false;
  for (;;) {
    if (mode == ETagMode::kCopy && captured.size() > kTagBuffer) {
      // A tag longer than the buffer goes out as it stands.
      std::size_t keep = 16;
      PutBytes(captured.data(), captured.size() - keep);
      captured.erase(0, captured.size() - keep);
      if (state == ETagState::kValue) valueFlushed = true;
      valueStart = 0;
    }
    char c;
    if (!GetChar(c)) {
      // The page ended inside the tag: nothing collected is lost.
      if (mode == ETagMode::kCopy) EmitCaptured(0);
      inTag = false;
      return;
    }
    bool stop = false;
    switch (state) {
      case ETagState::kBetweenAttributes: stop = StepBetweenAttributes(c, mode); break;
      case ETagState::kAttributeName: stop = StepAttributeName(c, mode); break;
      case ETagState::kAfterName: stop = StepAfterName(c, mode); break;
      case ETagState::kNone:  // not left in the loop: see above
      case ETagState::kValue: stop = StepValue(c, mode); break;
    }
    if (stop) return;
  }
}

bool CScanHtml::BeginCopiedTag() {
  innermostEmpty = false;
  Settle(headStart);
  if (optionActive) EndOption();
  if (tagKind == ETag::kComment) {
    EmitCaptured(0);
    CopyUntil(1, "-->", "--!>", "");
    inTag = false;
    return false;
  }
  SyncTags(openTags);
  // A held image is written aside until its words are known.
  if (held.active) {
    held.divertBefore = divert;
    divert = &held.out;
  }
  EmitCaptured(0);
  return true;
}

bool CScanHtml::StepBetweenAttributes(char c, ETagMode mode) {
  if (c == '>') {
    inTag = false;
    if (mode == ETagMode::kInline) return true;
    const bool selfClosing = captured.size() >= 2 && captured[captured.size() - 2] == '/';
    if (!closingTag && !hasValue) AddFormValue();
    EmitCaptured(0);
    if (!closingTag) CopyContent(selfClosing);
    return true;
  }
  if (IsBlank(c)) {
    SkipBlanks();
    if (mode == ETagMode::kInline) inlineText.push_back(' ');
    return false;
  }
  UngetChar(c);
  state = ETagState::kAttributeName;
  attributeName.clear();
  return false;
}

bool CScanHtml::StepAttributeName(char c, ETagMode mode) {
  if (IsBlank(c) || c == '=') {
    for (char& ch : attributeName) ch = Lower(ch);
    attributeKind = AttributeOf(attributeName);
    if (attributeKind == EAttribute::kValue) hasValue = true;
    attributeClass = AttributeClassOf(attributeName);
    state = ETagState::kAfterName;
    if (IsBlank(c)) {
      SkipBlanks();
      if (mode == ETagMode::kInline) inlineText.push_back(' ');
    } else {
      UngetChar(c);
    }
    return false;
  }
  if (c == '>') {
    selfClosed = !attributeName.empty() && attributeName.back() == '/';
    UngetChar(c);
    state = ETagState::kBetweenAttributes;
    return false;
  }
  attributeName.push_back(c);
  if (mode == ETagMode::kInline) inlineText.push_back(c);
  TakeTagRun(kByteClasses.attributeName, mode, &attributeName);
  return false;
}

bool CScanHtml::StepAfterName(char c, ETagMode mode) {
  if (c == '=') {
    SkipBlanks();
    if (mode == ETagMode::kInline) inlineText.push_back('=');
    valueFirst = true;
    state = ETagState::kValue;
    valueStart = captured.size();
    quote = 0;
    valueFlushed = false;
    return false;
  }
  UngetChar(c);
  attributeClass = EAttributeClass::kPlain;
  state = ETagState::kBetweenAttributes;
  return false;
}

bool CScanHtml::StepValue(char c, ETagMode mode) {
  const bool isQuote = c == '"' || c == '\'';
  if (valueFirst && mode == ETagMode::kCopy && ValueIsText()) {
    // The text reader takes the value from here, up to its terminator.
    textMode = true;
    if (isQuote) {
      terminator = c;
      quote = c;
      EmitCaptured(0);
      StartValueText(c);
    } else {
      terminator = '>';
      UngetChar(c);
      EmitCaptured(0);
      StartValueText(0);
    }
    return true;
  }
  bool ends = false;
  if (quote == 0 && (IsBlank(c) || c == '>')) {
    UngetChar(c);
    ends = true;
  } else {
    if (isQuote && valueFirst)
      quote = c;
    else if (quote != 0 && c == quote)
      ends = true;
    if (mode == ETagMode::kInline) inlineText.push_back(c);
  }
  valueFirst = false;
  if (ends) {
    state = ETagState::kBetweenAttributes;
    EndValue(mode);
  } else {
    TakeTagRun(quote == '"'    ? kByteClasses.quotedValue
               : quote == '\'' ? kByteClasses.singleQuotedValue
                               : kByteClasses.bareValue,
               mode, nullptr);
  }
  return false;
}

bool CScanHtml::ValueIsText() const {
  switch (attributeKind) {
    case EAttribute::kAlt:
    case EAttribute::kTitle:
    case EAttribute::kPrompt: return true;
    case EAttribute::kValue: return tagType == "reset" || tagType == "submit" || tagType == "button";
    default: return false;
  }
}

void CScanHtml::TakeTagRun(const bool* take, ETagMode mode, std::string* name) {
  // In copy mode the run stops where the tag outgrows its buffer, so that the
  // tag is let through at the same character as one read by one.
  std::size_t most = ~std::size_t{0};
  if (mode == ETagMode::kCopy) most = captured.size() <= kTagBuffer ? kTagBuffer + 1 - captured.size() : 0;
  std::size_t from = captured.size();
  std::size_t n = TakeRun(take, most);
  if (n == 0) return;
  if (name != nullptr) name->append(captured, from, n);
  if (mode == ETagMode::kInline) inlineText.append(captured, from, n);
}

void CScanHtml::EndValue(ETagMode mode) {
  // Only links, the special attributes and a meta tag's values are looked at.
  const bool copy = mode == ETagMode::kCopy;
  const bool link = attributeClass == EAttributeClass::kUrl && !redirectUrl.IsEmpty();
  if (!link && (!copy || (attributeClass != EAttributeClass::kSpecial && tagKind != ETag::kMeta))) return;
  std::size_t start = valueStart <= captured.size() ? valueStart : captured.size();
  std::string raw = valueFlushed ? std::string() : captured.substr(start);
  std::string value = raw;
  const char valueQuoteChar = !value.empty() && (value[0] == '"' || value[0] == '\'') ? value[0] : 0;
  if (valueQuoteChar != 0) {
    value.erase(0, 1);
    if (!value.empty() && value.back() == valueQuoteChar) value.pop_back();
  }
  attributeValue = value;
  // A value longer than the tag buffer goes through as it stands.
  if (valueFlushed || raw.size() > kTagBuffer) return;
  std::string quoted;
  if (link && RewriteLinkValue(value, quoted)) {
    captured.replace(start, std::string::npos, quoted);
    if (!copy && raw.size() <= inlineText.size())
      inlineText.replace(inlineText.size() - raw.size(), raw.size(), quoted);
  }
  if (copy) {
    if (attributeClass == EAttributeClass::kSpecial) {
      if (attributeKind == EAttribute::kType) tagType = Lowered(value);
      if (attributeKind == EAttribute::kHttpEquiv) refresh = Lowered(value) == "refresh";
    }
    if (tagKind == ETag::kMeta) {
      if (attributeKind == EAttribute::kCharset) TakeMetaCharset(value, false);
      if (attributeKind == EAttribute::kContent) TakeMetaCharset(value, true);
    }
  }
}

bool CScanHtml::TakeMetaCharset(const std::string& value, bool isContent) {
  if (charset != kUndecided) return false;
  std::string lowered = Lowered(value);
  std::size_t at = 0;
  if (isContent) {
    at = lowered.find("charset=");
    if (at == std::string::npos) return false;
    at += 8;
  }
  while (at < lowered.size() && (IsBlank(lowered[at]) || lowered[at] == '"' || lowered[at] == '\'')) ++at;
  std::size_t end = at;
  while (end < lowered.size() && (IsAlnum(lowered[end]) || lowered[end] == '-' || lowered[end] == '_')) ++end;
  std::string name = lowered.substr(at, end - at);
  if (name.empty()) return false;
  charset = name == "utf-8" || name == "utf8" ? kUtf8 : kSingleByte;
  return true;
}

void CScanHtml::AddFormValue() {
  if (tagKind == ETag::kOption) {
    // The option keeps its text as the page wrote it, for the value it sends.
    CStr text;
    captured.pop_back();
    EmitCaptured(0);
    captured.push_back('>');
    ReadUntil(text, 0, "<", "", "");
    UngetText(text);
    optionText.assign(text.Text(), static_cast<std::size_t>(text.Length()));
    optionOut.clear();
    optionActive = true;
    optionChanged = false;
    divert = &optionOut;
  } else if (tagKind == ETag::kInput && (tagType == "submit" || tagType == "reset")) {
    const CStr& caption = tagType == "submit" ? htmlSubmit : htmlReset;
    // Without a caption the button keeps its own label.
    if (!caption.IsEmpty()) {
      captured.pop_back();
      EmitCaptured(0);
      PutText(" value=\"");
      WriteAttributeText(caption);
      PutChar('"');
      captured.push_back('>');
    }
  }
}

void CScanHtml::CopyContent(bool selfClosing) {
  switch (tagContent) {
    case EContent::kRaw: CopyToTag(false); break;
    case EContent::kElement:
      if (!selfClosing) CopyElement();
      break;
    case EContent::kText: break;
  }
}

int CScanHtml::CopyToTag(bool starts) {
  const std::string close = "</" + tagName;
  const std::string open = "<" + tagName;
  for (;;) {
    const int found = CopyUntil(0, close.c_str(), starts ? open.c_str() : "", "");
    if (found == 0) return 0;
    // Read the name again and look past it: "</scripts" ends no script, and
    // "<code/>" holds nothing.
    const std::size_t length = found == 1 ? close.size() : open.size();
    const std::size_t from = captured.size();
    char c;
    for (std::size_t i = 0; i < length; ++i) GetChar(c);
    if (!PeekChar(c) || IsBlank(c) || c == '>' || (found == 1 && c == '/')) {
      const std::string back = captured.substr(from);
      UngetText(back.data(), back.size());
      return found;
    }
    EmitCaptured(from);
  }
}

void CScanHtml::CopyElement() {
  // Up to the closing tag that matches, counting the same element inside; the
  // closing tag is then read as a tag.
  for (int depth = 1;;) {
    const int found = CopyToTag(true);
    if (found == 0 || (found == 1 && depth == 1)) return;
    depth += found == 1 ? -1 : 1;
    const std::size_t from = captured.size();
    const std::size_t length = tagName.size() + (found == 1 ? 2 : 1);
    char c;
    for (std::size_t i = 0; i < length; ++i) GetChar(c);
    EmitCaptured(from);
  }
}

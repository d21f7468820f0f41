#include "server/ScanHtml.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string_view>

namespace {

constexpr std::size_t kTagBuffer = 10240;
constexpr std::size_t kRecordRing = 4096;
constexpr std::size_t kMaxWord = 32767;

const char* const InlineTagTable[] = {
    "a",     "abbr",  "abbrev", "acronym", "au",     "b",     "banner", "bdo", "big", "blink", "cite", "code",
    "del",   "dfn",   "em",     "fn",      "font",   "i",     "ins",    "kbd", "lang", "note", "person", "q",
    "s",     "samp",  "small",  "span",    "strike", "strong", "sub",   "sup", "tt",  "u",     "var"};

struct SAttribute {
  const char* name;
  short cls;
};
const SAttribute AttributeTable[] = {
    {"action", 1},      {"alt", 2},         {"archive", 1},     {"background", 1}, {"cite", 1},
    {"classid", 1},     {"codebase", 1},    {"content", 1},     {"data", 1},       {"href", 1},
    {"http-equiv", 4},  {"longdesc", 1},    {"lowsrc", 1},      {"onblur", 3},     {"onchange", 3},
    {"onclick", 3},     {"ondblclick", 3},  {"onfocus", 3},     {"onkeydown", 3},  {"onkeypress", 3},
    {"onkeyup", 3},     {"onload", 3},      {"onmousedown", 3}, {"onmousemove", 3}, {"onmouseout", 3},
    {"onmouseover", 3}, {"onmouseup", 3},   {"onreset", 3},     {"onselect", 3},   {"onsubmit", 3},
    {"onunload", 3},    {"profile", 1},     {"prompt", 2},      {"src", 1},        {"title", 2},
    {"type", 4},        {"usemap", 1}};

const char* const PageExtensionTable[] = {".asp", ".cfm", ".cgi",  ".dll",   ".epl", ".exe", ".htm",  ".html",
                                          ".ixe", ".js",  ".jsp",  ".ng",    ".pbk", ".phl", ".php",  ".php3",
                                          ".phtm", ".phtml", ".pl", ".shl",  ".shtm", ".shtml", ".tin", ".xp"};

// HTML 4 Latin-1 names, characters 160 to 255.
constexpr const char* Latin1Names[96] = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",   "ordf",
    "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",
    "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave",
    "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",
    "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",
    "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute",
    "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave",
    "iacute", "icirc",  "iuml",   "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
    "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};

// Unicode of the Windows-1252 characters 0x80 to 0x9F (0: not assigned).
constexpr unsigned short Cp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                       0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

struct SEntity {
  const char* name;
  unsigned char code;
  bool legacy;  // recognised without its ';', as browsers do
};

// Every named reference whose character exists in Windows-1252, sorted by name.
const std::vector<SEntity>& NamedEntities() {
  static const std::vector<SEntity> table = [] {
    std::vector<SEntity> t;
    for (int i = 0; i < 96; ++i) t.push_back({Latin1Names[i], static_cast<unsigned char>(160 + i), true});
    const SEntity more[] = {{"amp", '&', true},     {"gt", '>', true},      {"lt", '<', true},
                            {"quot", '"', true},    {"apos", '\'', false},  {"euro", 0x80, false},
                            {"sbquo", 0x82, false}, {"fnof", 0x83, false},  {"bdquo", 0x84, false},
                            {"hellip", 0x85, false}, {"dagger", 0x86, false}, {"Dagger", 0x87, false},
                            {"circ", 0x88, false},  {"permil", 0x89, false}, {"Scaron", 0x8A, false},
                            {"lsaquo", 0x8B, false}, {"OElig", 0x8C, false}, {"Zcaron", 0x8E, false},
                            {"lsquo", 0x91, false}, {"rsquo", 0x92, false}, {"ldquo", 0x93, false},
                            {"rdquo", 0x94, false}, {"bull", 0x95, false},  {"ndash", 0x96, false},
                            {"mdash", 0x97, false}, {"tilde", 0x98, false}, {"trade", 0x99, false},
                            {"scaron", 0x9A, false}, {"rsaquo", 0x9B, false}, {"oelig", 0x9C, false},
                            {"zcaron", 0x9E, false}, {"Yuml", 0x9F, false}};
    t.insert(t.end(), std::begin(more), std::end(more));
    std::sort(t.begin(), t.end(), [](const SEntity& a, const SEntity& b) { return std::strcmp(a.name, b.name) < 0; });
    return t;
  }();
  return table;
}

const SEntity* FindEntity(std::string_view name) {
  const auto& t = NamedEntities();
  auto it = std::lower_bound(t.begin(), t.end(), name,
                             [](const SEntity& e, std::string_view n) { return std::string_view(e.name) < n; });
  return it != t.end() && name == it->name ? &*it : nullptr;
}

inline bool IsBlank(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\v'; }
inline bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
inline bool IsAlnum(char c) { return IsAsciiLetter(c) || IsDigit(c); }
inline bool IsTagStart(char c) { return IsAsciiLetter(c) || c == '/' || c == '!' || c == '?'; }
inline char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Makes `to` a copy of `from`; a list of the same size keeps its arrays.
void AssignTags(CStrs& to, const CStrs& from) {
  if (to.Count() != from.Count() || to.owns != 0) {
    to = from;
    return;
  }
  for (int i = 0; i < from.Count(); ++i) {
    if (to[i].Text() != from[i].Text()) to.SetText(i, from[i]);
    to.data.items[i] = from.data.items[i];
  }
}

// Whether `name` is `text` (a literal).
template <std::size_t N>
inline bool Is(const std::string& name, const char (&text)[N]) {
  return name.size() == N - 1 && std::memcmp(name.data(), text, N - 1) == 0;
}

// Byte classes for taking runs straight from the input buffer.
// Whether a byte is a character of text: no control character and none that
// Windows-1252 leaves unassigned.
constexpr bool IsTextByte(int b) {
  if (b < 0x20 || b == 0x7F || b > 0xFF) return false;
  return b < 0x80 || b > 0x9F || Cp1252High[b - 0x80] != 0;
}

struct SByteClasses {
  bool blank[256] = {};
  // Characters that go into a word as they are and need no look at what
  // follows: in a single-byte page, and in a page whose high bytes are decoded.
  bool plainSingle[256] = {};
  bool plainWide[256] = {};
  // Characters that go on a value between single quotes.
  bool singleQuotedValue[256] = {};
  // Characters that go on a tag's name, an attribute's name, an unquoted and
  // a quoted value.
  bool tagName[256] = {};
  bool attributeName[256] = {};
  bool bareValue[256] = {};
  bool quotedValue[256] = {};
  constexpr SByteClasses() {
    for (int c = 0; c < 256; ++c) {
      bool isBlank = c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\v';
      blank[c] = isBlank;
      bool special = isBlank || c == '&' || c == '<' || !IsTextByte(c);
      plainSingle[c] = !special && c != 0xA0;
      plainWide[c] = !special && c < 0x80;
      tagName[c] = !isBlank && c != '>';
      attributeName[c] = !isBlank && c != '>' && c != '=';
      bareValue[c] = !isBlank && c != '>';
      quotedValue[c] = c != '"';
      singleQuotedValue[c] = c != '\'';
    }
  }
};
constexpr SByteClasses ByteClasses;

std::string Lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Lower(c);
  return out;
}

// A name of at most eight characters as one number, for quick lookups.
std::uint64_t Packed(std::string_view name) {
  std::uint64_t v = 0;
  for (char c : name) v = (v << 8) | static_cast<unsigned char>(c);
  return v;
}

bool IsInlineTag(const std::string& name) {
  static const std::vector<std::uint64_t> packed = [] {
    std::vector<std::uint64_t> v;
    for (const char* n : InlineTagTable) v.push_back(Packed(n));
    std::sort(v.begin(), v.end());
    return v;
  }();
  return name.size() <= 8 && std::binary_search(packed.begin(), packed.end(), Packed(name));
}

bool InTable(const char* const* table, std::size_t n, const std::string& name) {
  return std::binary_search(table, table + n, name,
                            [](const auto& a, const auto& b) { return std::string_view(a) < std::string_view(b); });
}

// The Windows-1252 byte of a Unicode character, or -1.
int ByteOfUnicode(unsigned long cp) {
  if (cp == 0) return -1;
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  if (cp >= 0x80 && cp <= 0x9F) return Cp1252High[cp - 0x80] == 0 ? static_cast<int>(cp) : -1;
  for (int i = 0; i < 32; ++i)
    if (Cp1252High[i] == cp) return 0x80 + i;
  return -1;
}

unsigned long UnicodeOfByte(unsigned char b) {
  if (b >= 0x80 && b <= 0x9F && Cp1252High[b - 0x80] != 0) return Cp1252High[b - 0x80];
  return b;
}

constexpr int kNoReference = -2;

// What follows an '&' in s[0..n): the byte of a reference to a character of
// the text, CScanHtml::kVerbatim for a reference to any other character (or to
// none), kNoReference when it is no reference (the '&' is text); `used` counts
// the characters the reference takes.
int DecodeReference(const char* s, std::size_t n, std::size_t& used) {
  used = 0;
  if (n == 0) return kNoReference;
  if (s[0] == '#') {
    std::size_t i = 1;
    bool hex = i < n && (s[i] == 'x' || s[i] == 'X');
    if (hex) ++i;
    std::size_t digits = i;
    unsigned long value = 0;
    while (i < n && (hex ? IsHexDigit(s[i]) : IsDigit(s[i]))) {
      int d = IsDigit(s[i]) ? s[i] - '0' : Lower(s[i]) - 'a' + 10;
      if (value < 0x110000) value = value * (hex ? 16 : 10) + static_cast<unsigned long>(d);
      ++i;
    }
    if (i == digits) return kNoReference;
    if (i < n && s[i] == ';') ++i;
    used = i;
    int b = value < 0x100 ? static_cast<int>(value) : ByteOfUnicode(value);
    return IsTextByte(b) ? b : CScanHtml::kVerbatim;
  }
  std::size_t k = 0;
  while (k < n && k < 10 && IsAlnum(s[k])) ++k;
  if (k == 0) return kNoReference;
  bool semicolon = k < n && s[k] == ';';
  if (const SEntity* e = FindEntity(std::string_view(s, k))) {
    used = k + (semicolon ? 1 : 0);
    return e->code;
  }
  if (semicolon) {
    // A name this system does not know: left as the page wrote it.
    used = k + 1;
    return CScanHtml::kVerbatim;
  }
  for (std::size_t p = k - 1; p >= 2; --p) {
    const SEntity* e = FindEntity(std::string_view(s, p));
    if (e != nullptr && e->legacy) {
      used = p;
      return e->code;
    }
  }
  return kNoReference;
}

std::string EscapeAttribute(const CStr& text) {
  std::string out;
  for (int i = 0; i < text.Length(); ++i) {
    char c = text[i];
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::atomic<std::uint64_t> RecordSpace{0};

}  // namespace

namespace {

// The name each character is written with, built once at compile time.
struct SEntityNames {
  char name[256][8] = {};
  constexpr SEntityNames() {
    for (int i = 0; i < 256; ++i) {
      if (i < 32 || i == 127 || (i >= 128 && i < 160)) {
        char digits[4] = {};
        int n = 0;
        for (int v = i; v != 0 || n == 0; v /= 10) digits[n++] = static_cast<char>('0' + v % 10);
        name[i][0] = '#';
        for (int k = 0; k < n; ++k) name[i][1 + k] = digits[n - 1 - k];
      } else if (i >= 160) {
        const char* text = Latin1Names[i - 160];
        for (int k = 0; text[k] != 0; ++k) name[i][k] = text[k];
      }
    }
    Set('"', "quot");
    Set('&', "amp");
    Set('<', "lt");
    Set('>', "gt");
  }
  constexpr void Set(int i, const char* text) {
    for (int k = 0; text[k] != 0; ++k) name[i][k] = text[k];
  }
};
constexpr SEntityNames EntityNames;

}  // namespace

const char* CScanHtml::EntityName(unsigned char ch) {
  return EntityNames.name[ch][0] != 0 ? EntityNames.name[ch] : nullptr;
}

CScanHtml::CScanHtml(WORD source, WORD target, CPipe* in, CPipe* out, const CStr& baseUrl, const CStr& redirect,
                     const CStr& submit, const CStr& reset)
    : CScan(source, target, in, out), htmlSubmit(submit), htmlReset(reset) {
  // Reserved, not built: a short page touches only the records it uses, and
  // no record moves while a pointer to it is held.
  records.reserve(kRecordRing);
  pendingBefore = OpenSnapshot();
  recordBase = RecordSpace.fetch_add(std::uint64_t{1} << 40);
  if (!baseUrl.IsEmpty()) {
    redirectUrl = EscapeAttribute(redirect).c_str();
    SetBase(baseUrl);
    // Escape the client's address: it lands inside the page's markup.
    redirectBase = redirectUrl + EscapeAttribute(base).c_str();
    redirectSite = redirectUrl + EscapeAttribute(site).c_str();
    baseLine = baseUrl;
  }
}

CScanHtml::~CScanHtml() {
  try {
    if (!started) {
      // Nothing was read; the job still begins with its base line.
      started = true;
      if (!baseLine.IsEmpty()) {
        PutText("<BASE HREF=\"");
        WriteAttributeText(baseLine);
        PutText("\">\r\n");
      }
    }
    if (inValue) EndValueText();
    if (optionActive) EndOption();
    divert = nullptr;
    if (!captured.empty()) Settle(captured.size());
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
  if (!baseLine.IsEmpty()) {
    PutText("<BASE HREF=\"");
    WriteAttributeText(baseLine);
    PutText("\">\r\n");
  }
}

int CScanHtml::TagNameEquals(const CStr& tagText, const CStr& name) {
  const char* a = tagText.Text();
  const char* b = name.Text();
  std::size_t la = std::strcspn(a, " ");
  std::size_t lb = std::strcspn(b, " ");
  return la == lb && std::memcmp(a, b, la) == 0 ? 1 : 0;
}

const CScanHtml::CSnap& CScanHtml::OpenSnapshot() {
  if (snapshotVersion != openVersion || !openSnapshot) {
    int bucket = SSnapPool::Bucket(openTags.Count());
    for (int b = 0; b < SSnapPool::kBuckets && snapPool.free[bucket] == nullptr; ++b)
      if (snapPool.free[b] != nullptr) bucket = b;
    SSnap* snap = snapPool.free[bucket];
    if (snap != nullptr) {
      snapPool.free[bucket] = snap->nextFree;
    } else {
      snapPool.all.push_back(std::make_unique<SSnap>());
      snap = snapPool.all.back().get();
      snap->pool = &snapPool;
    }
    snap->nextFree = nullptr;
    try {
      AssignTags(snap->tags, openTags);
    } catch (...) {
      SSnap*& free = snapPool.free[SSnapPool::Bucket(snap->tags.Count())];
      snap->nextFree = free;
      free = snap;
      throw;
    }
    openSnapshot = CSnap(snap);
    snapshotVersion = openVersion;
  }
  return openSnapshot;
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


// Writes the captured lead up to `end` as it stood, after bringing the output's
// inline tags to where the lead begins.
void CScanHtml::Settle(std::size_t end, const CSnap* openAtEnd) {
  if (end > captured.size()) end = captured.size();
  const CSnap atEnd = openAtEnd != nullptr ? *openAtEnd : OpenSnapshot();
  if (end != 0) {
    if (!WrittenAre(*pendingBefore)) SyncTags(*pendingBefore);
    PutBytes(captured.data(), end);
    captured.erase(0, end);
    headStart = headStart > end ? headStart - end : 0;
    valueStart = valueStart > end ? valueStart - end : 0;
    charStart = charStart > end ? charStart - end : 0;
    SetWritten(*atEnd);
  } else if (!WrittenAre(*atEnd)) {
    SyncTags(*atEnd);
  }
  pendingBefore = atEnd;
  pendingHasBlank = false;
}

int CScanHtml::GetTextChar(char& ch, int& tagAbsorbed) {
  tagAbsorbed = 0;
  if (!started) Start();
  if (verbatimPending || (inTag && !textMode)) {
    if (verbatimPending) {
      verbatimPending = false;
      if (textMode) {
        // Inside an attribute's text: written in place, no markup around it,
        // with the blanks after it.
        if (terminator != '>') TakeRun(ByteClasses.blank, ~std::size_t{0});
        EmitCaptured(0);
        headStart = valueStart = charStart = 0;
      }
    } else {
      ProcessTag(0);
    }
    // Blanks and markup between blocks of text go out as they came, up to the
    // first inline tag: from there on they lead the first word, which the
    // translation may move.
    std::size_t settleEnd = captured.size();
    CSnap openAtSettle = OpenSnapshot();
    bool inlineSeen = false;
    while (!textMode) {
      char c;
      TakeRun(ByteClasses.blank, ~std::size_t{0});
      if (!inlineSeen) settleEnd = captured.size();
      if (!GetChar(c)) break;
      if (IsBlank(c)) continue;
      if (c == '<') {
        char n;
        if (PeekChar(n)) {
          if (IsTagStart(n)) {
            headStart = captured.size() - 1;
            if (ReadTagName()) {
              ProcessTag(1);
              if (!closingTag && TakeEmptyElement()) {
                if (!inlineSeen) {
                  settleEnd = captured.size();
                  continue;
                }
                // After tags that lead the first word: that word ends here.
                std::size_t at = headStart;
                Settle(settleEnd, &openAtSettle);
                charStart = at - settleEnd;
                verbatimPending = true;
                ch = '\n';
                return 1;
              }
              tagAbsorbed = 1;
              AfterInlineTag();
              inlineSeen = true;
            } else {
              ProcessTag(0);
              inlineSeen = false;
              settleEnd = captured.size();
              openAtSettle = OpenSnapshot();
            }
            continue;
          }
        }
        UngetChar(c);
        break;
      }
      UngetChar(c);
      break;
    }
    if (!textMode) Settle(inlineSeen ? settleEnd : captured.size(), &openAtSettle);
  }
  for (;;) {
    charStart = captured.size();
    charInValue = textMode != 0;
    char c;
    if (!GetChar(c)) return 0;
    if (IsBlank(c)) {
      if (textMode && terminator == '>') {
        textMode = 0;
        UngetChar(c);
        ch = '\n';
        return 1;
      }
      SkipBlanks();
      ch = ' ';
      return 1;
    }
    if (textMode && c == terminator) {
      textMode = 0;
      UngetChar(c);
      ch = '\n';
      return 1;
    }
    if (c == '<' && !textMode) {
      char n;
      if (PeekChar(n)) {
        if (IsTagStart(n)) {
          headStart = charStart;
          if (ReadTagName()) {
            ProcessTag(1);
            if (!closingTag && TakeEmptyElement()) {
              // An element around no text has no place in a word's runs: it
              // ends the text and stays where it stood.
              charStart = headStart;
              verbatimPending = true;
              ch = '\n';
              return 1;
            }
            tagAbsorbed = 1;
            AfterInlineTag();
            continue;
          }
          ch = '\n';
          return 1;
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

int CScanHtml::ReadTextChar(char first, char& ch) {
  if (first == '&') {
    int code = ReadEntity();
    if (code == kVerbatim) return kVerbatim;
    ch = static_cast<char>(code);
    return 1;
  }
  unsigned char b = static_cast<unsigned char>(first);
  if (b >= 0x80 && charset != kSingleByte) return DecodeHigh(first, ch);
  if (!IsTextByte(b)) return kVerbatim;
  ch = first;
  return 1;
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

bool CScanHtml::TakeEmptyElement() {
  std::size_t from = captured.size();
  char c = 0;
  bool more = GetChar(c);
  while (more && IsBlank(c)) more = GetChar(c);
  bool empty = more && c == '<' && GetChar(c) && c == '/';
  for (std::size_t i = 0; empty && i < tagName.size(); ++i) empty = GetChar(c) && Lower(c) == tagName[i];
  if (empty) {
    more = GetChar(c);
    while (more && IsBlank(c)) more = GetChar(c);
    empty = more && c == '>';
  }
  if (!empty) {
    std::string back = captured.substr(from);
    UngetText(back.data(), back.size());
  }
  return empty;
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
  TakeRun(ByteClasses.blank, ~std::size_t{0});
  if (NextInBuffer()) return;
  char c;
  while (GetChar(c)) {
    if (!IsBlank(c)) {
      UngetChar(c);
      return;
    }
  }
}

int CScanHtml::ReadTagName() {
  inTag = 1;
  closingTag = 0;
  textMode = 0;
  terminator = 0;
  state = 0;
  attributeClass = 0;
  hasValue = 0;
  refresh = 0;
  tagStarted = 0;
  quote = 0;
  valueFlushed = false;
  tagName.clear();
  tagKind = kOtherTag;
  attributeName.clear();
  attributeKind = kOtherAttribute;
  attributeValue.clear();
  inlineText.clear();
  tagType.clear();
  char c;
  if (!GetChar(c)) {
    tagId = NextTagId();
    return 0;
  }
  if (c == '/') {
    closingTag = 1;
    SkipBlanks();
    if (!GetChar(c)) {
      tagId = NextTagId();
      return 0;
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
      std::size_t n = TakeRun(ByteClasses.tagName, 256 - name.size());
      for (std::size_t i = 0; i < n; ++i) name.push_back(Lower(captured[from + i]));
      if (name.size() == 256) break;
    }
    if (!GetChar(c)) break;
  }
  switch (name.size()) {
    case 1:
      tagKind = name[0] == 'a' ? kATag : kOtherTag;
      break;
    case 3:
      tagKind = Is(name, "!--") ? kCommentTag
                : Is(name, "pre") ? kPreTag
                : Is(name, "kbd") || Is(name, "var") ? kDataTag
                                  : kOtherTag;
      break;
    case 4:
      tagKind = Is(name, "meta")   ? kMetaTag
                : Is(name, "base") ? kBaseTag
                : Is(name, "area") ? kAreaTag
                : Is(name, "code") || Is(name, "samp") ? kDataTag
                                   : kOtherTag;
      break;
    case 5:
      tagKind = Is(name, "style")   ? kStyleTag
                : Is(name, "input") ? kInputTag
                : Is(name, "frame") ? kFrameTag
                                    : kOtherTag;
      break;
    case 6:
      tagKind = Is(name, "script")   ? kScriptTag
                : Is(name, "option") ? kOptionTag
                : Is(name, "iframe") ? kIframeTag
                                     : kOtherTag;
      break;
    default: tagKind = kOtherTag;
  }
  if (!IsInlineTag(name)) return 0;
  // A closing tag that closes nothing open is copied where it stands.
  if (closingTag) return FindOpenTag() >= 0 ? 1 : 0;
  // Keys and commands are copied as written, with their markup.
  if (tagKind == kDataTag) return 0;
  return openTags.Count() < kMaxInlineDepth ? 1 : 0;
}

int CScanHtml::FindOpenTag() const {
  // As PopTag with TagNameEquals, without building the name as a text: an
  // inline tag's name holds neither blanks nor 0 bytes.
  const char* name = tagName.c_str();
  std::size_t length = tagName.size();
  for (int i = openTags.Count() - 1; i >= 0; --i) {
    const char* open = openTags[i].Text();
    if (std::strcspn(open, " ") == length && std::memcmp(open, name, length) == 0) return i;
  }
  return -1;
}

void CScanHtml::AfterInlineTag() {
  if (closingTag) {
    int i = FindOpenTag();
    if (i >= 0) {
      RemoveTagAt(openTags, i);
      ++openVersion;
    }
    return;
  }
  tagWork.assign(tagName).append(inlineText);
  PushTag(CStr(tagWork.c_str()), tagId);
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
  divert = optionActive ? &optionOut : nullptr;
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

void CScanHtml::EndValue(int inlineMode) {
  // Only links, the special attributes and a meta tag's values are looked at.
  const bool link = attributeClass == 1 && !redirectUrl.IsEmpty();
  if (!link && (inlineMode || (attributeClass != 4 && tagKind != kMetaTag))) return;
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
  if (attributeClass == 1 && !redirectUrl.IsEmpty()) {
    CStr url = value.c_str();
    int done = 0;
    if (attributeKind == kContent) {
      if (refresh) {
        int at = -1;
        for (const char* key : {"URL=", "url=", "Url="}) {
          at = url.Find(key);
          if (at >= 0) break;
        }
        if (at >= 0) {
          int from = at + 4;
          int to = from;
          while (to < url.Length() && !IsBlank(url[to])) ++to;
          CStr address = url.Mid(from, to - from);
          if (RewriteUrl(address, 1)) {
            url.Replace(from, to - from, address);
            done = 1;
          }
        }
      }
    } else {
      done = RewriteUrl(url, 0);
    }
    if (done) {
      std::string replacement = "\"";
      for (int i = 0; i < url.Length(); ++i) {
        if (url[i] == '"')
          replacement += "&quot;";
        else
          replacement.push_back(url[i]);
      }
      replacement.push_back('"');
      captured.replace(start, std::string::npos, replacement);
      if (inlineMode && raw.size() <= inlineText.size())
        inlineText.replace(inlineText.size() - raw.size(), raw.size(), replacement);
    }
  }
  if (!inlineMode) {
    if (attributeClass == 4) {
      if (attributeKind == kType) tagType = Lowered(value);
      if (attributeKind == kHttpEquiv) refresh = Lowered(value) == "refresh" ? 1 : 0;
    }
    if (tagKind == kMetaTag) {
      if (attributeKind == kCharset) TakeMetaCharset(value, false);
      if (attributeKind == kContent) TakeMetaCharset(value, true);
    }
  }
}

void CScanHtml::TakeTagRun(const bool* take, int inlineMode, std::string* name) {
  // In copy mode the run stops where the tag outgrows its buffer, so that the
  // tag is let through at the same character as one read by one.
  std::size_t most = ~std::size_t{0};
  if (!inlineMode) most = captured.size() <= kTagBuffer ? kTagBuffer + 1 - captured.size() : 0;
  std::size_t from = captured.size();
  std::size_t n = TakeRun(take, most);
  if (n == 0) return;
  if (name != nullptr) name->append(captured, from, n);
  if (inlineMode) inlineText.append(captured, from, n);
}

void CScanHtml::ProcessTag(int inlineMode) {
  int firstChar = terminator == 0 ? 1 : 0;
  if (tagStarted && inValue) EndValueText();
  if (!tagStarted) {
    tagStarted = 1;
    if (!inlineMode) {
      Settle(headStart);
      if (optionActive) EndOption();
      if (tagKind == kCommentTag) {
        EmitCaptured(0);
        CopyUntil(1, "-->", "--!>", "");
        inTag = 0;
        return;
      }
      SyncTags(openTags);
      EmitCaptured(0);
    }
  }
  attributeClass = 0;
  if (state == 0) state = 1;
  textMode = 0;
  std::string name;
  bool selfClosing = false;
  char c;
  for (;;) {
    if (!inlineMode && captured.size() > kTagBuffer) {
      // A tag longer than the buffer goes out as it stands.
      std::size_t keep = 16;
      PutBytes(captured.data(), captured.size() - keep);
      captured.erase(0, captured.size() - keep);
      if (state == 4) valueFlushed = true;
      valueStart = 0;
    }
    if (!GetChar(c)) {
      // The page ended inside the tag: nothing collected is lost.
      if (!inlineMode) EmitCaptured(0);
      inTag = 0;
      return;
    }
    if (state == 1) {
      if (c == '>') {
        inTag = 0;
        if (inlineMode) return;
        selfClosing = captured.size() >= 2 && captured[captured.size() - 2] == '/';
        if (!closingTag && !hasValue) {
          if (tagKind == kOptionTag) {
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
          } else if (tagKind == kInputTag && (tagType == "submit" || tagType == "reset")) {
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
        EmitCaptured(0);
        break;
      }
      if (IsBlank(c)) {
        SkipBlanks();
        if (inlineMode) inlineText.push_back(' ');
        continue;
      }
      UngetChar(c);
      state = 2;
      name.clear();
      continue;
    }
    if (state == 2) {
      if (IsBlank(c) || c == '=') {
        std::string& lowered = attributeName;
        lowered = Lowered(name);
        switch (lowered.size()) {
          case 3: attributeKind = Is(lowered, "alt") ? kAlt : Is(lowered, "src") ? kSrc : kOtherAttribute; break;
          case 4:
            attributeKind = Is(lowered, "href")   ? kHref
                            : Is(lowered, "type") ? kType
                            : Is(lowered, "cite") ? kCite
                                                  : kOtherAttribute;
            break;
          case 5:
            attributeKind = Is(lowered, "title") ? kTitle : Is(lowered, "value") ? kValue : kOtherAttribute;
            break;
          case 6: attributeKind = Is(lowered, "prompt") ? kPrompt : kOtherAttribute; break;
          case 7:
            attributeKind = Is(lowered, "content")   ? kContent
                            : Is(lowered, "charset") ? kCharset
                                                     : kOtherAttribute;
            break;
          case 8: attributeKind = Is(lowered, "longdesc") ? kLongdesc : kOtherAttribute; break;
          case 10: attributeKind = Is(lowered, "http-equiv") ? kHttpEquiv : kOtherAttribute; break;
          default: attributeKind = kOtherAttribute;
        }
        if (attributeKind == kValue) hasValue = 1;
        attributeClass = 0;
        auto it = std::lower_bound(std::begin(AttributeTable), std::end(AttributeTable), lowered,
                                   [](const SAttribute& a, const std::string& n) { return a.name < n; });
        if (it != std::end(AttributeTable) && lowered == it->name) attributeClass = it->cls;
        state = 3;
        if (IsBlank(c)) {
          SkipBlanks();
          if (inlineMode) inlineText.push_back(' ');
        } else {
          UngetChar(c);
        }
        continue;
      }
      if (c == '>') {
        UngetChar(c);
        state = 1;
        continue;
      }
      name.push_back(c);
      if (inlineMode) inlineText.push_back(c);
      TakeTagRun(ByteClasses.attributeName, inlineMode, &name);
      continue;
    }
    if (state == 3) {
      if (c == '=') {
        SkipBlanks();
        if (inlineMode) inlineText.push_back('=');
        firstChar = 1;
        state = 4;
        valueStart = captured.size();
        quote = 0;
        valueFlushed = false;
        continue;
      }
      UngetChar(c);
      attributeClass = 0;
      state = 1;
      continue;
    }
    // state 4: a value, bare or between double or single quotes.
    const bool isQuote = c == '"' || c == '\'';
    if (firstChar && !inlineMode &&
        (attributeKind == kAlt || attributeKind == kTitle || attributeKind == kPrompt ||
         (attributeKind == kValue && (tagType == "reset" || tagType == "submit" || tagType == "button")))) {
      textMode = 1;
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
      return;
    }
    bool ends = false;
    if (quote == 0 && (IsBlank(c) || c == '>')) {
      UngetChar(c);
      ends = true;
    } else {
      if (isQuote && firstChar)
        quote = c;
      else if (quote != 0 && c == quote)
        ends = true;
      if (inlineMode) inlineText.push_back(c);
    }
    firstChar = 0;
    if (ends) {
      state = 1;
      EndValue(inlineMode);
    } else {
      TakeTagRun(quote == '"'    ? ByteClasses.quotedValue
                 : quote == '\'' ? ByteClasses.singleQuotedValue
                                 : ByteClasses.bareValue,
                 inlineMode, nullptr);
    }
  }
  if (!inlineMode && !closingTag && !textMode) {
    if (tagKind == kScriptTag)
      CopyUntil(0, "</script>", "", "");
    else if (tagKind == kStyleTag)
      CopyUntil(0, "</style>", "", "");
    else if (tagKind == kPreTag)
      CopyUntil(0, "</pre", "", "");
    else if (tagKind == kDataTag && !selfClosing)
      CopyElement();
  }
}

void CScanHtml::CopyElement() {
  // Through the closing tag that matches, counting the same element inside.
  const std::string close = "</" + tagName + ">";
  const std::string open = "<" + tagName + ">";
  const std::string openWithAttributes = "<" + tagName + " ";
  for (int depth = 1; depth > 0;) {
    int found = CopyUntil(1, close.c_str(), open.c_str(), openWithAttributes.c_str());
    if (found == 0) return;
    depth += found == 1 ? -1 : 1;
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
  for (;;) {
    if (started && !inTag && !textMode && !verbatimPending && NextInBuffer()) {
      // Plain text straight from the input buffer, as the character loop
      // below would read it.
      const bool* plain = charset == kSingleByte ? ByteClasses.plainSingle : ByteClasses.plainWide;
      const unsigned char next = static_cast<unsigned char>(input[readPos]);
      if (plain[next] && !nbspWord) {
        if (text.empty()) {
          wordInValue = false;
          wordStart = captured.size();
          inner.AppendRun(openTags, -1);
          word.hasInner = 1;
        }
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
      if (ByteClasses.blank[next]) {
        // A run of blanks is one blank and ends the word.
        charStart = captured.size();
        charInValue = false;
        if (text.empty()) wordInValue = false;
        TakeRun(ByteClasses.blank, ~std::size_t{0});
        SkipBlanks();
        code = kBlank;
        termStart = charStart;
        nextAttributes.AppendRun(openTags, -1);
        break;
      }
    }
    char ch;
    int absorbed;
    if (!GetTextChar(ch, absorbed)) {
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
    } else if (absorbed && !inTag) {
      inner.AppendRun(openTags, static_cast<int>(text.size()));
    }
    text.push_back(ch);
    lastEnd = captured.size();
    if (!inTag && (snapshotVersion != openVersion || openAtChar != openSnapshot)) openAtChar = OpenSnapshot();
    if (text.size() >= kMaxWord) {
      code = kBreak;
      termStart = captured.size();
      break;
    }
  }
  word.text.Assign(text.data(), static_cast<int>(text.size()));
  word.caseClass = static_cast<BYTE>(word.text.CaseClass());
  if (code == kEnd && text.empty()) return code;

  // Keep how the word and what went before it stood in the page.
  std::size_t end = std::min(text.empty() ? termStart : lastEnd, captured.size());
  std::uint64_t n = nextRecord++;
  const std::size_t slot = n % kRecordRing;
  while (records.size() <= slot) records.emplace_back();
  SRecord& rec = records[slot];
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
  if (!wordInValue) pendingBefore = rec.after;
  pendingHasBlank = code == kBlank;
  inner.source = rec.id;
  return code;
}

CScanHtml::SRecord* CScanHtml::FindRecord(std::uint64_t id) {
  if (id <= recordBase || id >= recordBase + nextRecord) return nullptr;
  SRecord& rec = records[(id - recordBase) % kRecordRing];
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
  WriteText(word.text.Text(), word.text.Length(), word.hasInner, attr ? nullptr : &word.innerAttributes);
  return 1;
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
      if (!stay.Has(writtenTags.GetValue(i))) EmitTag(writtenTags[i], 0);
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
      EmitTag(wanted[j], 1);
      next.Add(wanted[j], CStrs::UData::Value(id));
      NoteOpened(id);
    }
  }
  CopyTags(writtenTags, next);
  return count;
}

void CScanHtml::EmitTag(const CStr& tagText, int open) {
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

void CScanHtml::SetBase(const CStr& url) {
  int cut = static_cast<int>(std::strcspn(url.Text(), "#;?"));
  base = url.Mid(0, cut);
  site = base;
  int scheme = site.Find("://");
  bool hasPath = false;
  if (scheme >= 0) {
    int slash = site.Find('/', scheme + 3);
    if (slash >= 0) {
      site = site.Mid(0, slash);
      hasPath = true;
    }
  }
  int last = base.ReverseFind('/');
  if (scheme >= 0 && !hasPath) {
    // A bare site: its folder is its root.
    base += "/";
  } else if (last >= 0 && last != base.Length() - 1) {
    base = base.Mid(0, last + 1);
  }
  redirectBase = redirectUrl + base;
  redirectSite = redirectUrl + site;
}

int CScanHtml::RewriteUrl(CStr& url, int force) {
  const char* u = url.Text();
  int n = url.Length();
  if (n > 0 && u[0] == '#') return 0;
  bool pageLike = std::strpbrk(u, "#;?&=") != nullptr;
  bool absolute = false;
  int colon = url.Find(':');
  if (colon >= 0) {
    bool scheme = true;
    for (int i = 0; i < colon && scheme; ++i) {
      char c = u[i];
      scheme = IsAlnum(c) || c == '+' || c == '-' || c == '.';
    }
    if (scheme) {
      if (colon != 4 || std::strncmp(u, "http", 4) != 0) return 0;
      absolute = true;
      if (!pageLike) pageLike = url.Find('/', 7) < 0;
    }
  }
  // A protocol-relative address names another site: left as it is.
  if (!absolute && n > 1 && u[0] == '/' && u[1] == '/') return 0;
  bool allowed = force || attributeKind == kCite || attributeKind == kLongdesc ||
                 (attributeKind == kHref && (tagKind == kATag || tagKind == kAreaTag || tagKind == kBaseTag)) ||
                 (attributeKind == kSrc && (tagKind == kFrameTag || tagKind == kIframeTag));
  if (!allowed) return 0;
  if (!pageLike) {
    int last = -1;
    for (int i = 0; i < n; ++i)
      if (u[i] == '.' || u[i] == '/' || u[i] == '\\') last = i;
    if (last >= 0 && u[last] == '.')
      pageLike = InTable(PageExtensionTable, std::size(PageExtensionTable), std::string(u + last));
    else
      pageLike = true;
  }
  if (!pageLike) return 0;
  if (absolute) {
    if (tagKind == kBaseTag) {
      SetBase(url);
      return 0;
    }
    url = redirectUrl + url;
    return 1;
  }
  url = (u[0] == '/' ? redirectSite : redirectBase) + url;
  return 1;
}

#pragma once
// CScanHtml: turns an HTML page into words for the engine and writes the
// translated words back with the page's markup. Markup that is not an inline
// tag is copied and breaks the text; inline tags become runs over words;
// character references are decoded on the way in.
//
// Whatever the engine writes back unchanged comes out byte for byte as it came
// in: the scanner keeps each word's own spelling (references, inline tags and
// the blanks before it) and writes that when the word's text is unchanged.
// What no sentence can hold (characters outside Windows-1252, references it
// cannot read, control characters, elements around no text, the text of keys
// and commands) ends the text and is copied where it stood; an inline element
// is opened in the output once, whatever order the translation gives words.

#include "server/Scan.h"

#include <memory>
#include <string>
#include <vector>

class CScanHtml : public CScan {
 public:
  CScanHtml(WORD source, WORD target, CPipe* input, CPipe* output, const CStr& baseUrl, const CStr& redirectUrl,
            const CStr& htmlSubmit, const CStr& htmlReset);
  ~CScanHtml() override;

  int TagNameEquals(const CStr& tagText, const CStr& name) override;
  BYTE ReadWord(CScanWord& word, CTextAttr& nextAttributes) override;
  int WriteWord(const CScanWord& word) override;
  int EndSentence() override { return 1; }

  int RewriteUrl(CStr& url, int force);
  void SetBase(const CStr& url);

  // How the page's bytes are read into single-byte text.
  enum ECharset { kUndecided, kSingleByte, kUtf8 };
  ECharset Charset() const { return charset; }

  // Text layer.
  int GetTextChar(char& ch, int& tagAbsorbed);
  // The character of a reference after '&': its Windows-1252 byte, '&' when
  // the text is no reference, or kVerbatim for one that names no character of
  // the text (it is then taken whole and copied as it stands).
  int ReadEntity();
  static constexpr int kVerbatim = -1;
  void SkipBlanks();
  int ReadTagName();
  void AfterInlineTag();
  // Brings the output's inline tags to `wanted`. A tag once closed in the
  // output is not opened again, so that no element of the page comes out twice.
  int SyncTags(const CStrs& wanted);
  // Closes the written tags that are in neither list.
  void CloseAllBut(const CStrs* a, const CStrs* b);
  void EmitTag(const CStr& tagText, int open);
  void PutCharEscaped(char ch);
  void ProcessTag(int inlineMode);

  static const char* EntityName(unsigned char ch);

  // Inline tags open at once beyond this are copied as they stand, like other
  // markup, so that no page makes the work per word grow with its nesting.
  static constexpr int kMaxInlineDepth = 64;
  // Steps spent matching tag lists, for tests of how the work grows.
  std::uint64_t TagWork() const { return tagSteps; }

 private:
  // A snapshot of the open tags, shared by the words read under it. Counted
  // without atomics (a scanner is used by one thread) and kept for reuse by
  // the scanner's pool once no word holds it.
  struct SSnapPool;
  struct SSnap {
    CStrs tags;
    int refs = 0;
    SSnap* nextFree = nullptr;
    SSnapPool* pool = nullptr;
  };
  class CSnap {
   public:
    CSnap() noexcept = default;
    explicit CSnap(SSnap* s) noexcept : p(s) { Hold(); }
    CSnap(const CSnap& other) noexcept : p(other.p) { Hold(); }
    CSnap& operator=(const CSnap& other) noexcept {
      if (p != other.p) {
        SSnap* old = p;
        p = other.p;
        Hold();
        Drop(old);
      }
      return *this;
    }
    ~CSnap() { Drop(p); }
    const CStrs& operator*() const { return p->tags; }
    explicit operator bool() const { return p != nullptr; }
    bool operator==(const CSnap& other) const { return p == other.p; }
    bool operator!=(const CSnap& other) const { return p != other.p; }

   private:
    void Hold() const noexcept {
      if (p != nullptr) ++p->refs;
    }
    static void Drop(SSnap* s) noexcept {
      if (s != nullptr && --s->refs == 0) {
        SSnap*& free = s->pool->free[SSnapPool::Bucket(s->tags.Count())];
        s->nextFree = free;
        free = s;
      }
    }
    SSnap* p = nullptr;
  };
  struct SSnapPool {
    std::vector<std::unique_ptr<SSnap>> all;
    // Free snapshots by their number of tags (the last: that many or more),
    // so that a new one mostly keeps its arrays.
    static constexpr int kBuckets = 4;
    SSnap* free[kBuckets] = {};
    static int Bucket(int count) { return count < kBuckets - 1 ? count : kBuckets - 1; }
  };

  struct SRecord {
    std::uint64_t id = 0;
    std::string raw;         // the lead, then the word, as they stood
    std::size_t leadLength = 0;
    std::string text;        // the word as read
    bool leadHasBlank = false;
    bool inAttribute = false;
    bool empty = false;
    CSnap leadBefore;  // output tags the lead expects
    CSnap after;       // tags open once the record is written
  };

  void Start();
  // Writes the captured input up to `end` as it stood; `openAtEnd`: the
  // inline tags open there (default: those open now).
  void Settle(std::size_t end, const CSnap* openAtEnd = nullptr);
  void EndOption();
  void EndValueText();
  void EndValue(int inlineMode);
  // Takes a run of a name or value from the input buffer into the tag.
  void TakeTagRun(const bool* take, int inlineMode, std::string* name);
  void StartValueText(char quoteChar);
  void WriteText(const char* text, int length, int hasInner, const CTextAttr* inner);
  void WriteAttributeText(const CStr& text);
  void PutEncoded(unsigned char ch);
  bool WrittenAre(const CStrs& tags);
  void SetWritten(const CStrs& tags);
  void NoteOpened(LONG id);
  bool WasOpened(LONG id) const;
  // Whether writing a word as it stood would open a tag the output has closed.
  bool Reopens(const CTextAttr& runs, const CStrs& after);
  SRecord* FindRecord(std::uint64_t id);
  // Reads one character of text after `first`: 1 with its byte in ch, or
  // kVerbatim when it is one the text cannot hold.
  int ReadTextChar(char first, char& ch);
  int DecodeHigh(char first, char& ch);
  // Takes the characters the text cannot hold that follow one such.
  void TakeVerbatimRun();
  // After an inline opening tag: whether its closing tag follows with no text
  // between; it is then taken as well.
  bool TakeEmptyElement();
  // The newest open tag named as the current tag, -1: none.
  int FindOpenTag() const;
  // Copies an element whose text is data (commands, keys) through its end.
  void CopyElement();
  bool TakeMetaCharset(const std::string& value, bool isContent);

  CStr base, site;
  CStr redirectUrl, redirectBase, redirectSite;
  CStr htmlSubmit, htmlReset;
  CStr baseLine;
  int inTag = 0;
  int textMode = 0;
  int closingTag = 0;
  int tagStarted = 0;
  char terminator = 0;
  int hasValue = 0;
  int refresh = 0;
  short state = 0;
  short attributeClass = 0;
  int tagId = 0;
  // The current tag's texts (the tag name lower-cased).
  std::string tagName, attributeName, attributeValue, inlineText, tagType;
  std::string tagWork;
  // The tag and attribute names the scanner acts on, known once they are read.
  enum ETagKind : unsigned char {
    kOtherTag, kCommentTag, kScriptTag, kStyleTag, kPreTag, kOptionTag, kInputTag, kMetaTag, kBaseTag,
    kATag, kAreaTag, kFrameTag, kIframeTag, kDataTag
  };
  enum EAttributeKind : unsigned char {
    kOtherAttribute, kAlt, kTitle, kPrompt, kValue, kType, kHttpEquiv, kContent, kCharset, kHref, kSrc, kCite,
    kLongdesc
  };
  ETagKind tagKind = kOtherTag;
  EAttributeKind attributeKind = kOtherAttribute;
  char quote = 0;  // the quote around the current value, 0: none
  std::size_t headStart = 0;   // where the pending tag starts in `captured`
  std::size_t valueStart = 0;  // where the current value starts in `captured`
  bool valueFlushed = false;

  ECharset charset = kUndecided;
  bool started = false;
  // Characters the text cannot hold wait in `captured`, read and not yet
  // written; they end the text before them and go out as they stood.
  bool verbatimPending = false;
  std::size_t charStart = 0;
  bool charInValue = false;

  // Outlives every snapshot held below.
  SSnapPool snapPool;
  // Words and their spellings.
  std::vector<SRecord> records;
  std::uint64_t recordBase;
  std::uint64_t nextRecord = 1;
  // Open tags as shared snapshots, taken once per change.
  const CSnap& OpenSnapshot();
  CSnap openSnapshot;
  unsigned snapshotVersion = ~0u;
  CSnap pendingBefore;  // output tags the captured lead expects
  bool pendingHasBlank = false;
  CSnap openAtChar;  // open tags at the last character read into a word

  // An option's text, held back to learn whether it came out unchanged.
  bool optionActive = false;
  bool optionChanged = false;
  std::string optionText;
  std::string optionOut;
  // An unquoted attribute value being translated, held back to quote it.
  bool valueActive = false;
  bool valueChanged = false;
  std::string valueOut;
  bool inValue = false;  // words written now belong in an attribute value
  char valueQuote = 0;   // the quote around that value

  // Tags opened in the output so far, by identifier.
  std::vector<bool> opened;
  // Scratch set of tag identifiers for SyncTags (open addressing, 0: free).
  std::vector<LONG> idSet;
  std::uint64_t tagSteps = 0;
};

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
// An empty element that begins an inline element's content goes with that
// element's opening, and one that ends the content of an element holding a
// single word goes with the word, so that an icon stays inside its element
// and the element follows its words. An image goes the same way, as the
// writer writes it (its text translated, its address rewritten), and so do
// blanks that begin an element's content.
//
// One class over four files, one concern each: ScanHtml.cpp reads text into
// words, ScanHtmlTag.cpp reads tags, ScanHtmlWrite.cpp writes words and tags,
// ScanHtmlLink.cpp rewrites links. They share the reading position and the
// captured input, which is why they stay one class.

#include "server/HtmlEntities.h"
#include "server/HtmlTags.h"
#include "server/Scan.h"
#include "server/TagSnapshot.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CScanHtml : public CScan {
 public:
  CScanHtml(WORD source, WORD target, CPipe* input, CPipe* output, const CStr& baseUrl, const CStr& redirectUrl,
            const CStr& htmlSubmit, const CStr& htmlReset);
  ~CScanHtml() override;

  int TagNameEquals(const CStr& tagText, const CStr& name) override;
  // Whether the open tag `tagText` is named `lowered`, in any case.
  static bool NameIs(const char* tagText, const std::string& lowered);
  BYTE ReadWord(CScanWord& word, CTextAttr& nextAttributes) override;
  int WriteWord(const CScanWord& word) override;
  int EndSentence() override { return 1; }

  // 1 when `url` was rewritten in place through the redirect address; `force`
  // rewrites whatever attribute holds it.
  int RewriteUrl(CStr& url, int force);
  // Sets the base folder and site that relative links are read against.
  void SetBase(const CStr& url);

  // How the page's bytes are read into single-byte text.
  enum ECharset { kUndecided, kSingleByte, kUtf8 };
  ECharset Charset() const { return charset; }

  // Inline tags open at once beyond this are copied as they stand, like other
  // markup, so that no page makes the work per word grow with its nesting.
  static constexpr int kMaxInlineDepth = 64;
  // Steps spent matching tag lists, for tests of how the work grows.
  std::uint64_t TagWork() const { return tagSteps; }

  // An empty element that goes with words is an item of their runs, so that
  // the engine carries it wherever they go: its text is a kind byte, then the
  // element as written (with the blanks between it and the word it leads).
  // It is written once, inside the tags open there: a leading one before the
  // first character that carries it, a trailing one after the last.
  // An image longer than this (an address that holds the picture itself)
  // stays where it stood rather than be carried in every word's tag lists.
  static constexpr std::size_t kMarkMost = 4096;
  static constexpr char kLeadingMark = '\x01';
  static constexpr char kTrailingMark = '\x02';
  static bool IsMark(const CStr& tagText) {
    return tagText.Length() > 0 && (tagText[0] == kLeadingMark || tagText[0] == kTrailingMark);
  }

 private:
  // Where the tag reader stands within a tag.
  enum class ETagState : unsigned char {
    kNone,               // the name is read, no attribute begun
    kBetweenAttributes,  // blanks, the next attribute or the tag's end
    kAttributeName,
    kAfterName,          // a name is read: an '=' gives it a value
    kValue               // bare, or between double or single quotes
  };
  // A copied tag goes to the output as it is read; an inline tag is collected
  // to become a run over the words it holds.
  enum class ETagMode : unsigned char { kCopy, kInline };

  // A word as it stood in the page, kept until the engine writes it back.
  struct SRecord {
    std::uint64_t id = 0;
    std::string raw;         // the lead, then the word, as they stood
    std::size_t leadLength = 0;
    std::string text;        // the word as read
    bool leadHasBlank = false;
    bool inAttribute = false;
    bool empty = false;
    CTagSnapshot leadBefore;  // output tags the lead expects
    CTagSnapshot after;       // tags open once the record is written
  };

  // Reading text (ScanHtml.cpp).
  void Start();
  // The next character of text: ' ' for a run of blanks, '\n' where the text
  // breaks; `tagAbsorbed` when an inline tag was read before it. `inWord`:
  // the word being read has text already.
  int GetTextChar(char& ch, bool& tagAbsorbed, bool inWord);
  // After a copied tag or characters the text cannot hold: copies the markup
  // and blanks up to the next text; true when the text breaks first (ch '\n').
  bool PassMarkup(char& ch, bool& tagAbsorbed);
  // Reads one character of text after `first`: 1 with its byte in ch, or
  // kVerbatim when it is one the text cannot hold.
  int ReadTextChar(char first, char& ch);
  // The character of a reference after '&': its Windows-1252 byte, '&' when
  // the text is no reference, or kVerbatim for one that names no character of
  // the text (it is then taken whole and copied as it stands).
  int ReadEntity();
  static constexpr int kVerbatim = html::kVerbatim;
  int DecodeHigh(char first, char& ch);
  // After a reference to `ch` read from `at` in the captured input: notes how
  // the page wrote ch when the writer would write it as a reference anyway.
  void NoteSpelling(std::size_t at, char ch);
  // Takes the characters the text cannot hold that follow one such.
  void TakeVerbatimRun();
  void SkipBlanks();
  // Open tags as shared snapshots, taken once per change.
  const CTagSnapshot& OpenSnapshot();
  // After an empty element read from `start` in the captured input: true when
  // it goes with words as a mark. It leads the content of the innermost open
  // element when nothing came before it there and plain text follows, maybe
  // after other such elements and inline opening tags (after blanks when no
  // word is being read), and is open over the element's words until it
  // closes. It trails the word being read (`inWord`) when that word
  // began the innermost element, it stands inside the same tags as the
  // word's last character and the element's closing tag follows it.
  // Otherwise it stays where it stood.
  bool TakeMark(std::size_t start, bool inWord);
  // Whether the tags open now are those open at the word's last character.
  bool OpenAsAtChar() const;
  // After blanks read from `start` where no word has begun: true when they
  // are taken, as a mark when they begin the content of the innermost open
  // element before its text (so that they stay inside it), else as the lead
  // of the next word when the word before ended with a blank; otherwise they
  // are a blank of their own.
  bool TakeBlanks(std::size_t start);
  // Whether plain text comes next, after at most kIconRun empty elements and
  // inline opening tags (and the blanks after each, with `blanks`); nothing
  // is taken.
  bool TextFollowsIcons(bool blanks);
  static constexpr int kIconRun = 8;
  // After a '<' read ahead: reads what the tag reader would take for an
  // empty inline element or an inline opening tag, and tells which it was.
  enum class ETagAhead : unsigned char { kOther, kEmptyElement, kOpening };
  ETagAhead InlineTagAhead();
  // After an image's name read ahead: reads the rest of the tag as the tag
  // reader would; false when it does not end within kMarkMost bytes.
  // `text`: a value people read holds more than blanks, so that the text
  // breaks at it.
  bool ImageTagAhead(bool& text);
  // After an image's name: how it goes, as TakeMark would take an empty
  // element (`inWord` as there); nothing is taken. An image without text to
  // translate is a mark; one with text can only lead its element's words,
  // and is held: its words are translated where it stood, and it comes out
  // with the element's first word.
  enum class EImage : unsigned char { kStays, kMark, kHeld };
  EImage ImageAhead(bool inWord);
  // Before a held image is read: takes the innermost open elements it leads
  // (their tags, and what was read of them) off the page for as long as the
  // image is read, so that the text before it ends without them.
  void HoldElements();
  // Once the held image is read: brings the elements back, the image as
  // written after them; true when it then goes with the words that follow
  // as a leading mark, false when it stays where it stood.
  bool ReleaseHeld();
  // Brings the elements and the image, as written, back where they stood.
  void RestoreHeld();
  // Whether the closing tag of the open tag `tagText` is next, blanks and
  // all, in any case; nothing is taken.
  bool ClosingTagFollows(const CStr& tagText);
  // Puts a trailing mark just read on the last run of `runs`; `end` becomes
  // the end of the word's record.
  void PlaceTrailingMark(CTextAttr& runs, std::size_t& end);
  // Opens a leading mark of what was read from `start` on, as tag `id`.
  void PushLeadingMark(std::size_t start, int id);
  // Takes the leading marks from position `from` on off the open tags.
  void DropLeadingMarks(int from);

  // Reading tags (ScanHtmlTag.cpp).
  enum class ETagRead : unsigned char {
    kCopy,          // a tag to copy: its name is read, ProcessTag copies it
    kRun,           // an inline tag, now open or closed among the runs
    kEmptyElement,  // an inline element around no text, taken whole
    kHeldImage      // as kCopy, an image whose writing is held (HoldElements)
  };
  // Reads the tag whose '<' is at `start` in the captured input as far as
  // the text needs; `inWord` as for TakeMark. An image that goes with words
  // is read as an empty element, or (kHeldImage) left to be copied held.
  ETagRead ReadTag(std::size_t start, bool inWord);
  // Reads the name after '<'; true for an inline tag, which the text takes
  // as a run, false for one to copy.
  bool ReadTagName();
  // Reads the rest of the current tag. It stops early at a value to
  // translate, which the text reader then takes, and resumes there.
  void ProcessTag(ETagMode mode);
  // Writes what precedes a copied tag and its start; false when the tag was
  // a comment, copied whole.
  bool BeginCopiedTag();
  // The states: each takes the character read and tells whether the tag's
  // reading stops there.
  bool StepBetweenAttributes(char c, ETagMode mode);
  bool StepAttributeName(char c, ETagMode mode);
  bool StepAfterName(char c, ETagMode mode);
  bool StepValue(char c, ETagMode mode);
  // At a form's tags without a value of their own: an option keeps its text
  // as the page wrote it, a submit or reset button gets its caption.
  void AddFormValue();
  // Copies what follows a tag untranslated (scripts, styles, form text, keys).
  void CopyContent(bool selfClosing);
  // Copies up to the next closing tag (with `starts`, also opening tag) named
  // as the current tag, in any case; that tag's "</name" or "<name" is left to
  // be read. 1: a closing tag, 2: an opening tag, 0: the page ended first.
  int CopyToTag(bool starts);
  // Whether the value about to begin is text to translate.
  bool ValueIsText() const;
  void EndValue(ETagMode mode);
  // Takes a run of a name or value from the input buffer into the tag.
  void TakeTagRun(const bool* take, ETagMode mode, std::string* name);
  void AfterInlineTag();
  // After an inline opening tag: whether its closing tag follows with no text
  // between; it is then taken as well.
  bool TakeEmptyElement();
  // Whether the closing tag of `name` (in lower case) is next, after blanks
  // when `blanksFirst`, any case, blanks before its '>'; taken when it is,
  // else nothing is taken.
  bool TakeClosingTag(const std::string& name, bool blanksFirst);
  // The newest open tag named as the current tag, -1: none.
  int FindOpenTag() const;
  // Copies an element whose text is data (commands, keys) up to its closing tag.
  void CopyElement();
  bool TakeMetaCharset(const std::string& value, bool isContent);

  // Writing (ScanHtmlWrite.cpp).
  // Writes the captured input up to `end` as it stood; `openAtEnd`: the
  // inline tags open there (default: those open now).
  void Settle(std::size_t end, const CTagSnapshot* openAtEnd = nullptr);
  // Brings the output's tags through the closing tags that begin the captured
  // lead up to `end`, blanks between them written as they stood, when the
  // output no longer holds what the lead expects; returns where it stopped.
  std::size_t CloseLeadTags(std::size_t end);
  SRecord* FindRecord(std::uint64_t id);
  void WriteText(const char* text, int length, int hasInner, const CTextAttr* inner);
  void WriteAttributeText(const CStr& text);
  void WriteBaseLine();
  void PutCharEscaped(char ch);
  // Notes the references, ended by ';', that spelled the word of `rec` as it
  // stood: a changed word writes its characters its own way first.
  void NoteOwnSpellings(const SRecord& rec);
  void PutEncoded(unsigned char ch);
  // Translated attribute values and option texts are held back until it is
  // known whether they changed.
  void StartValueText(char quoteChar);
  void EndValueText();
  void EndOption();
  // Brings the output's inline tags to `wanted`. A tag once closed in the
  // output is not opened again, so that no element of the page comes out twice.
  int SyncTags(const CStrs& wanted);
  // Closes the written tags that are in neither list.
  void CloseAllBut(const CStrs* a, const CStrs* b);
  void EmitTag(const CStr& tagText, bool open);
  // Writes the trailing marks still open in the output.
  void CloseTrailingMarks();
  bool WrittenAre(const CStrs& tags);
  void SetWritten(const CStrs& tags);
  void NoteOpened(LONG id);
  bool WasOpened(LONG id) const;
  // Whether writing a word as it stood would open a tag the output has closed.
  bool Reopens(const CTextAttr& runs, const CStrs& after);

  // Rewriting links (ScanHtmlLink.cpp).
  void SetRedirect(const CStr& baseUrl, const CStr& redirect);
  // The rewritten value of a link attribute, quoted, into `quoted`; false
  // when it stays as it is.
  bool RewriteLinkValue(const std::string& value, std::string& quoted);

  CStr base, site;
  CStr redirectUrl, redirectBase, redirectSite;
  CStr htmlSubmit, htmlReset;
  CStr baseLine;

  // The current tag.
  bool inTag = false;
  bool textMode = false;  // an attribute's value is read as text
  bool closingTag = false;
  bool tagStarted = false;  // a copied tag's start is written
  char terminator = 0;      // what ends the value read as text
  bool hasValue = false;    // the tag has a "value" attribute
  bool refresh = false;     // http-equiv "refresh" came before
  bool valueFirst = false;  // the value's first character is next
  ETagState state = ETagState::kNone;
  html::EAttributeClass attributeClass = html::EAttributeClass::kPlain;
  int tagId = 0;
  // The current tag's texts (the tag name lower-cased).
  std::string tagName, attributeName, attributeValue, inlineText, tagType;
  std::string writtenName;  // an inline tag's name as the page wrote it
  std::string tagWork;
  html::ETag tagKind = html::ETag::kOther;
  html::EContent tagContent = html::EContent::kText;
  html::EAttribute attributeKind = html::EAttribute::kOther;
  char quote = 0;  // the quote around the current value, 0: none
  std::size_t headStart = 0;   // where the pending tag starts in `captured`
  std::size_t valueStart = 0;  // where the current value starts in `captured`
  bool valueFlushed = false;
  bool selfClosed = false;  // an inline tag written as "<name .../>"

  ECharset charset = kUndecided;
  bool started = false;
  // Characters the text cannot hold wait in `captured`, read and not yet
  // written; they end the text before them and go out as they stood.
  bool verbatimPending = false;
  std::size_t charStart = 0;
  bool charInValue = false;

  // Outlives every snapshot held below.
  CTagSnapshotPool snapPool;
  // Words and their spellings.
  // How many words back a written word can still find how it stood.
  static constexpr std::size_t kRecordRing = 4096;
  // The ring's records come in blocks made as the page first reaches them: a
  // short page pays for few, and no record moves while a pointer to it is held.
  static constexpr std::size_t kRecordBlock = 64;
  static_assert(kRecordRing % kRecordBlock == 0);
  std::vector<std::unique_ptr<SRecord[]>> recordBlocks;
  SRecord& RecordAt(std::size_t slot) {
    return recordBlocks[slot / kRecordBlock][slot % kRecordBlock];
  }
  std::uint64_t recordBase;
  std::uint64_t nextRecord = 1;
  CTagSnapshot openSnapshot;
  unsigned snapshotVersion = ~0u;
  CTagSnapshot pendingBefore;  // output tags the captured lead expects
  bool pendingHasBlank = false;
  CTagSnapshot openAtChar;  // open tags at the last character read into a word
  // Leading marks among the open tags.
  int leadingMarks = 0;
  // The innermost open inline element holds nothing yet; the word being read
  // began with its content.
  bool innermostEmpty = false;
  bool wordBeganElement = false;
  // A trailing mark read and not yet put on its word's runs (empty: none),
  // and where its element ends in `captured`.
  CStr trailingMark;
  LONG trailingMarkId = 0;
  std::size_t trailingMarkEnd = 0;
  // While the innermost open element holds nothing yet: where the run of
  // opening tags around it began in `captured`, and how many tags were open
  // before that run.
  std::size_t elementsStart = 0;
  int elementsDepth = 0;
  // An image being written aside, with the elements it leads.
  struct SHeld {
    bool active = false;
    LONG id = 0;
    std::string out;   // the image as written
    std::string lead;  // the elements' opening, as read
    CStrs tags;        // their open tags
    int marks = 0;     // leading marks among them
    std::string* divertBefore = nullptr;
  } held;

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

  // How the page wrote a character with a reference ended by ';', for the
  // characters the writer writes as references: a changed word writes them
  // the page's way. Empty: none seen.
  std::array<std::string, 256> spelling;
  // The written word's own, pointing into its record.
  std::vector<std::pair<unsigned char, std::string_view>> ownSpellings;

  // Tags opened in the output so far, by identifier.
  std::vector<bool> opened;
  // Scratch set of tag identifiers for SyncTags (open addressing, 0: free).
  std::vector<LONG> idSet;
  std::uint64_t tagSteps = 0;
};

#pragma once
// The tag and attribute names the HTML scanner acts on, each known by a name
// of its own once read: every other name is "other" and is copied as written.
// One header for all of them so that the tables, which fix what the scanner
// translates, rewrites or copies, can be read side by side. The tags
// themselves are rows of HtmlTags.def.

#include <string>
#include <string_view>

namespace html {

// What the scanner knows a tag by where it acts on the tag itself.
enum class ETag : unsigned char {
  kOther,
  kComment,
  kOption,
  kInput,
  kMeta,
  kBase,
  kA,
  kArea,
  kFrame,
  kIframe,
  kImg
};

// How what follows an opening tag is read.
enum class EContent : unsigned char {
  kText,    // as text
  kRaw,     // copied as written up to the closing tag
  kElement  // copied as written, markup and all, through the matching closing tag
};

// A row of HtmlTags.def.
struct STag {
  ETag kind = ETag::kOther;
  bool isInline = false;  // runs over words rather than breaking the text
  EContent content = EContent::kText;
};

enum class EAttribute : unsigned char {
  kOther,
  kAlt,
  kTitle,
  kPrompt,
  kValue,
  kType,
  kHttpEquiv,
  kContent,
  kCharset,
  kHref,
  kSrc,
  kCite,
  kLongdesc
};

// What an attribute's value is to the scanner.
enum class EAttributeClass : unsigned char {
  kPlain,        // copied as written
  kUrl,          // an address, rewritten through the redirect address
  kText,         // text people read
  kScriptEvent,  // a script, copied as written
  kSpecial       // decides how the tag itself is taken (type, http-equiv)
};

// `name` lower-cased, as the tag reader keeps it. A tag not in the table is
// an STag of its own: other, breaking the text, its content text.
const STag& TagOf(std::string_view name);
EAttribute AttributeOf(const std::string& name);
EAttributeClass AttributeClassOf(const std::string& name);

}  // namespace html

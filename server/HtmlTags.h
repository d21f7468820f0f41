#pragma once
// The tag and attribute names the HTML scanner acts on, each known by a name
// of its own once read: every other name is "other" and is copied as written.
// One header for all of them so that the tables, which fix what the scanner
// translates, rewrites or copies, can be read side by side.

#include <string>

namespace html {

enum class ETag : unsigned char {
  kOther,
  kComment,
  kScript,
  kStyle,
  kPre,
  kTextarea,
  kOption,
  kInput,
  kMeta,
  kBase,
  kA,
  kArea,
  kFrame,
  kIframe,
  kData  // keys and commands: copied with their text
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

// `name` lower-cased, as the tag reader keeps it.
ETag TagOf(const std::string& name);
EAttribute AttributeOf(const std::string& name);
EAttributeClass AttributeClassOf(const std::string& name);
// Whether a tag runs over words rather than breaking the text.
bool IsInlineTag(const std::string& name);

}  // namespace html

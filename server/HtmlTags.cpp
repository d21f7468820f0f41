// The name tables. Tags and attributes the scanner acts on are told apart by
// length first and then compared whole, which beats a search for the few
// names a page repeats most; the larger tables are sorted for binary search.
#include "server/HtmlTags.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

namespace html {
namespace {

const char* const InlineTagTable[] = {
    "a",     "abbr",  "abbrev", "acronym", "au",     "b",     "banner", "bdo", "big", "blink", "cite", "code",
    "del",   "dfn",   "em",     "fn",      "font",   "i",     "ins",    "kbd", "lang", "note", "person", "q",
    "s",     "samp",  "small",  "span",    "strike", "strong", "sub",   "sup", "tt",  "u",     "var"};

struct SAttribute {
  const char* name;
  EAttributeClass cls;
};
constexpr EAttributeClass kU = EAttributeClass::kUrl;
constexpr EAttributeClass kT = EAttributeClass::kText;
constexpr EAttributeClass kE = EAttributeClass::kScriptEvent;
constexpr EAttributeClass kS = EAttributeClass::kSpecial;
const SAttribute AttributeTable[] = {
    {"action", kU},      {"alt", kT},         {"archive", kU},     {"background", kU}, {"cite", kU},
    {"classid", kU},     {"codebase", kU},    {"content", kU},     {"data", kU},       {"href", kU},
    {"http-equiv", kS},  {"longdesc", kU},    {"lowsrc", kU},      {"onblur", kE},     {"onchange", kE},
    {"onclick", kE},     {"ondblclick", kE},  {"onfocus", kE},     {"onkeydown", kE},  {"onkeypress", kE},
    {"onkeyup", kE},     {"onload", kE},      {"onmousedown", kE}, {"onmousemove", kE}, {"onmouseout", kE},
    {"onmouseover", kE}, {"onmouseup", kE},   {"onreset", kE},     {"onselect", kE},   {"onsubmit", kE},
    {"onunload", kE},    {"profile", kU},     {"prompt", kT},      {"src", kU},        {"title", kT},
    {"type", kS},        {"usemap", kU}};

// Whether `name` is `text` (a literal).
template <std::size_t N>
inline bool Is(const std::string& name, const char (&text)[N]) {
  return name.size() == N - 1 && std::memcmp(name.data(), text, N - 1) == 0;
}

// A name of at most eight characters as one number, for quick lookups.
std::uint64_t Packed(std::string_view name) {
  std::uint64_t v = 0;
  for (char c : name) v = (v << 8) | static_cast<unsigned char>(c);
  return v;
}

}  // namespace

ETag TagOf(const std::string& name) {
  switch (name.size()) {
    case 1: return name[0] == 'a' ? ETag::kA : ETag::kOther;
    case 3:
      return Is(name, "!--")                     ? ETag::kComment
             : Is(name, "pre")                   ? ETag::kPre
             : Is(name, "kbd") || Is(name, "var") ? ETag::kData
                                                  : ETag::kOther;
    case 4:
      return Is(name, "meta")                      ? ETag::kMeta
             : Is(name, "base")                    ? ETag::kBase
             : Is(name, "area")                    ? ETag::kArea
             : Is(name, "code") || Is(name, "samp") ? ETag::kData
                                                    : ETag::kOther;
    case 5:
      return Is(name, "style")   ? ETag::kStyle
             : Is(name, "input") ? ETag::kInput
             : Is(name, "frame") ? ETag::kFrame
                                 : ETag::kOther;
    case 6:
      return Is(name, "script")   ? ETag::kScript
             : Is(name, "option") ? ETag::kOption
             : Is(name, "iframe") ? ETag::kIframe
                                  : ETag::kOther;
    case 8: return Is(name, "textarea") ? ETag::kTextarea : ETag::kOther;
    default: return ETag::kOther;
  }
}

EAttribute AttributeOf(const std::string& name) {
  switch (name.size()) {
    case 3: return Is(name, "alt") ? EAttribute::kAlt : Is(name, "src") ? EAttribute::kSrc : EAttribute::kOther;
    case 4:
      return Is(name, "href")   ? EAttribute::kHref
             : Is(name, "type") ? EAttribute::kType
             : Is(name, "cite") ? EAttribute::kCite
                                : EAttribute::kOther;
    case 5: return Is(name, "title") ? EAttribute::kTitle : Is(name, "value") ? EAttribute::kValue : EAttribute::kOther;
    case 6: return Is(name, "prompt") ? EAttribute::kPrompt : EAttribute::kOther;
    case 7:
      return Is(name, "content")   ? EAttribute::kContent
             : Is(name, "charset") ? EAttribute::kCharset
                                   : EAttribute::kOther;
    case 8: return Is(name, "longdesc") ? EAttribute::kLongdesc : EAttribute::kOther;
    case 10: return Is(name, "http-equiv") ? EAttribute::kHttpEquiv : EAttribute::kOther;
    default: return EAttribute::kOther;
  }
}

EAttributeClass AttributeClassOf(const std::string& name) {
  auto it = std::lower_bound(std::begin(AttributeTable), std::end(AttributeTable), name,
                             [](const SAttribute& a, const std::string& n) { return a.name < n; });
  return it != std::end(AttributeTable) && name == it->name ? it->cls : EAttributeClass::kPlain;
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

}  // namespace html

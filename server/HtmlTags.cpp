// The name tables. A tag is found by its name packed into one number in a
// table sorted at compile time from HtmlTags.def, which beats comparing texts
// for the few names a page repeats most; attributes the scanner acts on are
// told apart by length first and then compared whole, and the larger
// attribute table is sorted for binary search.
#include "server/HtmlTags.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>

namespace html {
namespace {

// A name of at most eight characters as one number. Leading 0 bytes vanish in
// it, so a row also keeps its name's length.
constexpr std::uint64_t Packed(std::string_view name) {
  std::uint64_t v = 0;
  for (char c : name) v = (v << 8) | static_cast<unsigned char>(c);
  return v;
}

enum class EFlow : unsigned char { kBreak, kInline };

struct STagRow {
  std::uint64_t packed;
  std::size_t length;
  STag tag;
};

constexpr STagRow Row(std::string_view name, ETag kind, EFlow flow, EContent content) {
  return {Packed(name), name.size(), {kind, flow == EFlow::kInline, content}};
}

constexpr auto kTagRows = [] {
  std::array rows = {
#define NV_HTML_TAG(name, kind, flow, content) Row(name, ETag::k##kind, EFlow::k##flow, EContent::k##content),
#include "server/HtmlTags.def"
  };
  std::sort(rows.begin(), rows.end(), [](const STagRow& a, const STagRow& b) { return a.packed < b.packed; });
  return rows;
}();

constexpr bool TagRowsSound() {
  std::size_t inlineCount = 0;
  for (std::size_t i = 0; i < kTagRows.size(); ++i) {
    if (kTagRows[i].length == 0 || kTagRows[i].length > 8) return false;
    if (i != 0 && kTagRows[i - 1].packed == kTagRows[i].packed) return false;
    if (kTagRows[i].tag.isInline) ++inlineCount;
  }
  return inlineCount == 35;
}
static_assert(TagRowsSound(), "a tag name is empty, longer than eight characters or listed twice, or the inline names are not 35");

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

}  // namespace

const STag& TagOf(std::string_view name) {
  static constexpr STag kUnlisted{};
  if (name.size() > 8) return kUnlisted;
  const std::uint64_t key = Packed(name);
  const auto* it = std::lower_bound(kTagRows.begin(), kTagRows.end(), key,
                                    [](const STagRow& row, std::uint64_t k) { return row.packed < k; });
  return it != kTagRows.end() && it->packed == key && it->length == name.size() ? it->tag : kUnlisted;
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

}  // namespace html

// The pages of tests/server/pages/ translated by the installed nolvex-translate.
// Each comes back with its markup as it went in: the same tags with the same
// attributes in the same order (only the texts of translated attributes differ,
// and an option or a button may gain the value its text or caption gives it),
// comments, scripts, styles and preformatted blocks unchanged, the text of
// keys and commands unchanged; and none of its text is lost: every block and
// every inline element that held text still holds text, and a block keeps
// every number and symbol it had.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/Installed.h"

namespace {

namespace fs = std::filesystem;

// What the translator takes a tag for: the scanner's own table.
struct STagRow {
  const char* name;
  bool isInline;
  bool raw;   // its content copied as written up to its closing tag
  bool data;  // keys and commands: copied as written with their markup
};
constexpr STagRow kTags[] = {
#define NV_HTML_TAG(name, kind, flow, content) \
  {name, std::string_view(#flow) == "Inline", std::string_view(#content) == "Raw", std::string_view(#content) == "Element"},
#include "server/HtmlTags.def"
};

bool TagIs(const std::string& name, bool STagRow::*property) {
  return std::any_of(std::begin(kTags), std::end(kTags), [&](const STagRow& t) { return t.*property && name == t.name; });
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The code points of UTF-8 text (a stray byte counts as itself).
std::vector<unsigned long> CodePoints(const std::string& text) {
  std::vector<unsigned long> out;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    const int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    unsigned long cp = more == 0 ? b : b & (0x3F >> more);
    std::size_t k = 1;
    for (; k <= static_cast<std::size_t>(more) && i + k < text.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(cp);
    i += k;
  }
  return out;
}

// A page's bytes as UTF-8, read as the translator reads them: a page that
// declares another character set as Windows-1252, any other as UTF-8 where
// its bytes are, each other byte as the Windows-1252 character.
std::string AsUtf8(const std::string& bytes) {
  static const unsigned short high[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                          0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                          0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                          0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  const std::string head = Lower(bytes.substr(0, 1024));
  const std::size_t declared = head.find("charset=");
  const bool singleByte = declared != std::string::npos && head.compare(declared + 8, 5, "utf-8") != 0 &&
                          head.compare(declared + 9, 5, "utf-8") != 0;
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    const int more = singleByte || b < 0x80    ? 0
                     : b >= 0xC2 && b <= 0xDF ? 1
                     : b >= 0xE0 && b <= 0xEF ? 2
                     : b >= 0xF0 && b <= 0xF4 ? 3
                                              : 0;
    bool sequence = more > 0 && i + static_cast<std::size_t>(more) < bytes.size();
    for (int k = 1; sequence && k <= more; ++k) sequence = (static_cast<unsigned char>(bytes[i + k]) & 0xC0) == 0x80;
    if (sequence) {
      out.append(bytes, i, static_cast<std::size_t>(more) + 1);
      i += static_cast<std::size_t>(more);
      continue;
    }
    unsigned long cp = b >= 0x80 && b < 0xA0 ? high[b - 0x80] : b;
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

struct SAttribute {
  std::string name;  // lower case
  std::string value;
  char quote = 0;
};

struct SToken {
  enum EKind { kText, kTag, kComment, kRaw } kind = kText;
  std::string text;  // as written; text with its references decoded
  std::string name;  // a tag's name, lower case
  bool closing = false;
  std::vector<SAttribute> attributes;
};

SToken Plain(SToken::EKind kind, std::string text) {
  SToken t;
  t.kind = kind;
  t.text = std::move(text);
  return t;
}

// A page as text, tags, comments and the raw contents of scripts, styles,
// preformatted blocks and form texts, read as the translator reads them.
std::vector<SToken> Tokens(const std::string& page) {
  std::vector<SToken> tokens;
  std::string text;
  auto flush = [&] {
    if (!text.empty()) tokens.push_back(Plain(SToken::kText, nvtest::DecodeReferences(text)));
    text.clear();
  };
  const std::size_t n = page.size();
  for (std::size_t i = 0; i < n;) {
    const char next = i + 1 < n ? page[i + 1] : 0;
    if (page[i] != '<' || !(std::isalpha(static_cast<unsigned char>(next)) || next == '/' || next == '!' || next == '?')) {
      text += page[i++];
      continue;
    }
    flush();
    if (page.compare(i, 4, "<!--") == 0) {
      std::size_t end = std::min(page.find("-->", i + 4), page.find("--!>", i + 4));
      end = end == std::string::npos ? n : page.find('>', end) + 1;
      tokens.push_back(Plain(SToken::kComment, page.substr(i, end - i)));
      i = end;
      continue;
    }
    SToken tag = Plain(SToken::kTag, "");
    std::size_t j = i + 1;
    if (page[j] == '/') {
      tag.closing = true;
      ++j;
    }
    const std::size_t nameStart = j;
    while (j < n && !IsBlank(page[j]) && page[j] != '>') ++j;
    tag.name = Lower(page.substr(nameStart, j - nameStart));
    for (;;) {
      while (j < n && IsBlank(page[j])) ++j;
      if (j >= n || page[j] == '>') break;
      SAttribute a;
      const std::size_t start = j;
      while (j < n && !IsBlank(page[j]) && page[j] != '=' && page[j] != '>') ++j;
      a.name = Lower(page.substr(start, j - start));
      std::size_t k = j;
      while (k < n && IsBlank(page[k])) ++k;
      if (k < n && page[k] == '=') {
        j = k + 1;
        while (j < n && IsBlank(page[j])) ++j;
        if (j < n && (page[j] == '"' || page[j] == '\'')) {
          a.quote = page[j];
          const std::size_t end = std::min(page.find(a.quote, j + 1), n);
          a.value = page.substr(j + 1, end - j - 1);
          j = end + 1;
        } else {
          const std::size_t valueStart = j;
          while (j < n && !IsBlank(page[j]) && page[j] != '>') ++j;
          a.value = page.substr(valueStart, j - valueStart);
        }
      }
      tag.attributes.push_back(a);
    }
    j = std::min(j + 1, n);
    tag.text = page.substr(i, j - i);
    tokens.push_back(tag);
    i = j;
    if (!tag.closing && TagIs(tag.name, &STagRow::raw)) {
      const std::string end = "</" + tag.name;
      const std::size_t at = Lower(page).find(end, i);
      const std::size_t stop = at == std::string::npos ? n : at;
      if (stop > i) tokens.push_back(Plain(SToken::kRaw, page.substr(i, stop - i)));
      i = stop;
    }
  }
  flush();
  return tokens;
}

bool IsInline(const SToken& t) { return t.kind == SToken::kTag && TagIs(t.name, &STagRow::isInline); }

// A tag as compared: its name and attributes, the texts the translator
// translates masked.
std::string Signature(const SToken& t, const SToken* input) {
  if (t.kind != SToken::kTag) return t.text;
  std::string type;
  for (const SAttribute& a : t.attributes)
    if (a.name == "type") type = Lower(a.value);
  std::string out = std::string("<") + (t.closing ? "/" : "") + t.name;
  for (const SAttribute& a : t.attributes) {
    // A value the translator gives an option or a button of its own.
    if (a.name == "value" && (t.name == "option" || t.name == "input") && input != nullptr &&
        std::none_of(input->attributes.begin(), input->attributes.end(),
                     [](const SAttribute& b) { return b.name == "value"; }))
      continue;
    const bool translated = (!IsInline(t) && (a.name == "alt" || a.name == "title" || a.name == "prompt")) ||
                            (a.name == "value" && t.name == "input" &&
                             (type == "submit" || type == "reset" || type == "button"));
    out += " " + a.name;
    if (translated)
      out += a.value.empty() ? "=(empty)" : "=(text)";
    else
      out += std::string("=") + (a.quote != 0 ? std::string(1, a.quote) : "") + a.value +
             (a.quote != 0 ? std::string(1, a.quote) : "");
  }
  return out + ">";
}

bool HasText(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return !IsBlank(c); }) &&
         text != "\xC2\xA0";  // a no-break space alone
}

// Numbers and symbols: what no translation changes (an ampersand and a
// right single quote can be part of a word, "AT&T", "it’s").
std::string Kept(const std::string& text) {
  std::vector<unsigned long> kept;
  for (unsigned long c : CodePoints(text)) {
    const bool latinLetter = (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7) || c == 0xAA || c == 0xB5 ||
                             c == 0xBA || c == 0x152 || c == 0x153 || c == 0x160 || c == 0x161 || c == 0x178 ||
                             c == 0x17D || c == 0x17E || c == 0x192;
    if ((c >= '0' && c <= '9') || (c < 0x80 && std::string("()[]{}+=|\\*#%$@~^<>?!:;/").find(static_cast<char>(c)) !=
                                                   std::string::npos) ||
        (c >= 0x80 && c != 0xA0 && c != 0x2019 && !latinLetter))
      kept.push_back(c);
  }
  std::sort(kept.begin(), kept.end());
  std::string out;
  for (unsigned long c : kept) {
    std::string one;
    if (c < 0x80) {
      one = static_cast<char>(c);
    } else {
      char buffer[24];
      std::snprintf(buffer, sizeof buffer, "U+%04lX", c);
      one = buffer;
    }
    out += one + " ";
  }
  return out;
}

// A page cut at its block marks (every tag but an inline one, comments and raw
// contents): the block marks in order, and per block its text and its inline
// markup.
struct SBlock {
  std::string text;
  std::vector<const SToken*> marks;  // inline tags, in order
  // Inline elements as "signature{text}" when they hold text, else the
  // signature; the text of key and command elements as written.
  std::vector<std::string> elements;
  std::vector<std::string> data;
};

struct SShape {
  std::vector<const SToken*> marks;
  std::vector<SBlock> blocks;
};

SShape Shape(const std::vector<SToken>& tokens) {
  SShape shape;
  shape.blocks.emplace_back();
  struct SOpen {
    std::string name;
    std::string signature;
    std::string text;
  };
  std::vector<SOpen> open;
  auto close = [&](std::size_t k) {
    SBlock& block = shape.blocks.back();
    const SOpen& o = open[k];
    block.elements.push_back(HasText(o.text) ? o.signature + "{text}" : o.signature);
    if (TagIs(o.name, &STagRow::data)) block.data.push_back(o.signature + o.text);
    open.erase(open.begin() + static_cast<std::ptrdiff_t>(k));
  };
  for (const SToken& t : tokens) {
    if (t.kind == SToken::kText) {
      shape.blocks.back().text += t.text;
      for (SOpen& o : open) o.text += t.text;
      continue;
    }
    if (!IsInline(t)) {
      while (!open.empty()) close(open.size() - 1);
      shape.marks.push_back(&t);
      shape.blocks.emplace_back();
      continue;
    }
    shape.blocks.back().marks.push_back(&t);
    if (!t.closing) {
      open.push_back({t.name, Signature(t, nullptr), ""});
      continue;
    }
    for (std::size_t k = open.size(); k-- > 0;) {
      if (open[k].name != t.name) continue;
      close(k);
      break;
    }
  }
  while (!open.empty()) close(open.size() - 1);
  return shape;
}

// The inline markup of a block as a tree in which elements side by side may
// stand in any order (a translation moves words with their tags); empty when
// it is not well nested.
std::string Tree(const SBlock& block) {
  struct SNode {
    std::string open;
    std::vector<std::string> children;
  };
  std::vector<SNode> stack(1);
  std::vector<std::string> names;
  bool nested = true;
  for (std::size_t i = 0; i < block.marks.size() && nested; ++i) {
    const SToken& t = *block.marks[i];
    if (!t.closing) {
      stack.push_back({Signature(t, nullptr), {}});
      names.push_back(t.name);
      continue;
    }
    if (names.empty() || names.back() != t.name) {
      nested = false;
      break;
    }
    SNode done = std::move(stack.back());
    stack.pop_back();
    names.pop_back();
    std::sort(done.children.begin(), done.children.end());
    std::string text = done.open + "(";
    for (const std::string& c : done.children) text += c;
    stack.back().children.push_back(text + ")");
  }
  if (!nested || stack.size() != 1) return std::string();
  std::sort(stack[0].children.begin(), stack[0].children.end());
  std::string text = "tree:";
  for (const std::string& c : stack[0].children) text += c;
  return text;
}

// The inline tags of a block, counted: markup that is not well nested has no
// one tree to keep.
std::string Count(const SBlock& block) {
  std::vector<std::string> tags;
  for (const SToken* t : block.marks) tags.push_back(Signature(*t, nullptr));
  std::sort(tags.begin(), tags.end());
  std::string text;
  for (const std::string& t : tags) text += t;
  return text;
}

std::vector<std::string> Sorted(std::vector<std::string> items) {
  std::sort(items.begin(), items.end());
  return items;
}

std::vector<fs::path> Pages() {
  std::vector<fs::path> pages;
  for (const fs::directory_entry& entry : fs::directory_iterator(NV_PAGES_DIR))
    if (entry.path().extension() == ".html") pages.push_back(entry.path());
  std::sort(pages.begin(), pages.end());
  return pages;
}

std::string PageName(const testing::TestParamInfo<fs::path>& info) {
  std::string name = info.param.stem().string();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

// The build, installed once for every test of this program.
class Installation : public testing::Environment {
 public:
  void SetUp() override { build = std::make_unique<nvtest::InstalledBuild>(); }
  void TearDown() override { build.reset(); }
  static inline std::unique_ptr<nvtest::InstalledBuild> build;
};
[[maybe_unused]] testing::Environment* const installation = testing::AddGlobalTestEnvironment(new Installation);

class PageFidelity : public testing::TestWithParam<fs::path> {
 protected:
  nvtest::InstalledBuild* build = Installation::build.get();
};

TEST_P(PageFidelity, MarkupAndTextComeOutWhole) {
  ASSERT_TRUE(build != nullptr && build->Installed()) << "scripts/install.sh failed";
  const std::string page = nvtest::ReadFile(GetParam());
  int status = 0;
  const std::string translated = build->Translate(page, &status);
  ASSERT_EQ(status, 0) << "nolvex-translate failed";

  const std::vector<SToken> in = Tokens(AsUtf8(page));
  const std::vector<SToken> out = Tokens(AsUtf8(translated));
  const SShape before = Shape(in);
  const SShape after = Shape(out);
  ASSERT_EQ(after.marks.size(), before.marks.size()) << "the markup changed:\n" << translated;
  for (std::size_t i = 0; i < before.marks.size(); ++i) {
    const SToken& a = *before.marks[i];
    const SToken& b = *after.marks[i];
    ASSERT_EQ(Signature(b, &a), Signature(a, nullptr)) << "mark " << i << " of\n" << translated;
    for (std::size_t k = 0; k < a.attributes.size() && k < b.attributes.size(); ++k)
      EXPECT_TRUE(a.attributes[k].value.empty() || !b.attributes[k].value.empty())
          << a.attributes[k].name << " of " << a.text << " lost its text: " << b.text;
  }
  ASSERT_EQ(after.blocks.size(), before.blocks.size());
  for (std::size_t i = 0; i < before.blocks.size(); ++i) {
    const SBlock& a = before.blocks[i];
    const SBlock& b = after.blocks[i];
    const std::string context = "\"" + a.text + "\" became \"" + b.text + "\"";
    if (Tree(a).empty() || Tree(b).empty())
      EXPECT_EQ(Count(b), Count(a)) << "inline tags changed: " << context;
    else
      EXPECT_EQ(Tree(b), Tree(a)) << "inline markup changed: " << context;
    EXPECT_EQ(Sorted(b.elements), Sorted(a.elements)) << "an element lost its text: " << context;
    EXPECT_EQ(Sorted(b.data), Sorted(a.data)) << "keys and commands are copied as written: " << context;
    EXPECT_TRUE(!HasText(a.text) || HasText(b.text)) << "text lost: " << context;
    EXPECT_EQ(Kept(b.text), Kept(a.text)) << "numbers or symbols lost: " << context;
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, PageFidelity, testing::ValuesIn(Pages()), PageName);

// An English paragraph and its right translation.
struct SParagraphCase {
  const char* english;
  const char* portuguese;
};

// Translates the cases as the paragraphs of one page opened by `head` and
// checks each; returns the page as translated.
template <std::size_t N>
std::string ExpectParagraphs(const SParagraphCase (&cases)[N], const std::string& head) {
  std::string page = head;
  for (const SParagraphCase& c : cases) page += std::string("<p>") + c.english + "</p>\n";
  page += "</body></html>\n";
  int status = 0;
  const std::string out = Installation::build->Translate(page, &status);
  EXPECT_EQ(status, 0) << "nolvex-translate failed";
  const std::vector<std::string> paragraphs = nvtest::Paragraphs(out);
  EXPECT_EQ(paragraphs.size(), N) << out;
  for (std::size_t i = 0; i < paragraphs.size() && i < N; ++i)
    EXPECT_EQ(paragraphs[i], cases[i].portuguese) << cases[i].english;
  return out;
}

// Pages as users reported them: words the translation adds stay outside the
// markup of their neighbours, keys and commands are not translated, nothing
// of the markup is lost, characters outside Windows-1252 and references that
// name no character of the text stay as they were, in their place, and values
// between single quotes are read whole.
TEST(ReportedPages, ComeOutWhole) {
  ASSERT_TRUE(Installation::build->Installed()) << "scripts/install.sh failed";
  const SParagraphCase cases[] = {
      {"Press \xE2\x86\x92 or \xE2\x86\x90 to move.", "Pressione \xE2\x86\x92 ou \xE2\x86\x90 para mover."},
      {"Delete <a href=\"x.html\">text</a>.", "Exclua o <a href=\"x.html\">texto</a>."},
      // A phrase whose translation has a word more keeps its link on whole words.
      {"Check <a href=\"x.html\">spelling</a>.", "Verifique a <a href=\"x.html\">ortografia</a>."},
      {"Save <a href=\"f.html\">the file</a> in <a href=\"g.html\">the folder</a>.",
       "Salve <a href=\"f.html\">o arquivo</a> na <a href=\"g.html\">pasta</a>."},
      {"Press <kbd>Shift</kbd>+<kbd>Tab</kbd>", "Pressione <kbd>Shift</kbd>+<kbd>Tab</kbd>"},
      {"Type <code>ls -l</code> in the terminal.", "Digite <code>ls -l</code> no terminal."},
      {"Press <span class=\"keyseq\"><span class=\"key\"><kbd>Ctrl</kbd></span>+<span class=\"key\"><kbd>-</kbd>"
       "</span></span>.",
       "Pressione <span class=\"keyseq\"><span class=\"key\"><kbd>Ctrl</kbd></span>+<span class=\"key\"><kbd>-</kbd>"
       "</span></span>."},
      {"<kbd>Enter</kbd>, <kbd>Shift</kbd>, <kbd>Space</kbd>", "<kbd>Enter</kbd>, <kbd>Shift</kbd>, <kbd>Space</kbd>"},
      {"<img alt='The small house' src=a.png>", "<img alt='A casa pequena' src=a.png>"},
      {"The file &#99999999999999999999; is big.", "O arquivo &#99999999999999999999; \xC3\xA9 grande."},
      {"Open the file &#0; now.", "Abra o arquivo &#0; agora."},
      {"Open the file\x01 now.", "Abra o arquivo\x01 agora."},
  };
  const std::string out = ExpectParagraphs(
      cases, "<html><head><meta charset=\"utf-8\"><title>Files \xE2\x86\x92 Folders</title></head><body>\n");
  EXPECT_NE(out.find("<title>Arquivos \xE2\x86\x92 Pastas</title>"), std::string::npos) << out;
}

// A phrase read as one word ("Turn on", "Log in to") keeps every element
// over it on whole Portuguese words, whether its translation has fewer words
// ("Ative"), as many or more: an element over part of what became one word
// goes around that word, and a blank or an added word between two words
// stands only inside the elements open on both sides of it.
TEST(ReportedPages, MarkupOverAPhraseStaysOnWholeWords) {
  ASSERT_TRUE(Installation::build->Installed()) << "scripts/install.sh failed";
  const SParagraphCase cases[] = {
      {"Turn <b>on</b> Bluetooth.", "<b>Ative</b> o Bluetooth."},
      {"<b>Turn</b> on Bluetooth.", "<b>Ative</b> o Bluetooth."},
      {"<b>Turn on</b> Bluetooth.", "<b>Ative</b> o Bluetooth."},
      {"<b>Turn</b> <i>on</i> Bluetooth.", "<b><i>Ative</i></b> o Bluetooth."},
      {"Turn <b><i>on</i></b> Bluetooth.", "<b><i>Ative</i></b> o Bluetooth."},
      {"<i>Set up</i> a printer.", "<i>Configure</i> uma impressora."},
      {"Set <i>up</i> a printer.", "<i>Configure</i> uma impressora."},
      {"Set <a href=\"p.html\">up</a> a printer.", "<a href=\"p.html\">Configure</a> uma impressora."},
      {"<a href=\"p.html\"><b>Set</b> up</a> a printer.", "<a href=\"p.html\"><b>Configure</b></a> uma impressora."},
      {"Open the <b>table</b> of contents.", "Abra o <b>sum\xC3\xA1rio</b>."},
      {"Log <b>in</b> to the server.", "<b>Entre</b> no servidor."},
      {"Turn <b>off</b> the computer.", "<b>Desligue</b> o computador."},
      {"Turn off <b>the computer</b>.", "Desligue <b>o computador</b>."},
      {"<a href=\"c.html\">Click</a> here.", "<a href=\"c.html\">Clique</a> aqui."},
      {"<b>Click</b> <i>here</i>.", "<b>Clique</b> <i>aqui</i>."},
      {"<b>Check</b> spelling.", "<b>Verifique</b> a ortografia."},
      // A compound whose translation puts its head first.
      {"<b>Background</b> color is red.", "Cor de <b>fundo</b> \xC3\xA9 vermelha."},
      {"Use the <em>private</em> key.", "Use a chave <em>privada</em>."},
      {"<a href=\"k.html\"><b>Private</b> key</a>", "<a href=\"k.html\">Chave <b>privada</b></a>"},
      // The head's own markup stays on the head, at the end of a block too.
      {"Background <b>color</b> of the page.", "<b>Cor</b> de fundo da p\xC3\xA1gina."},
      {"Set the background <b>color</b>.", "Defina a <b>cor</b> de fundo."},
      {"Use the private <em>key</em>", "Use a <em>chave</em> privada"},
      {"Change the <a href=\"u.html\">background <b>color</b></a>.", "Altere a <a href=\"u.html\"><b>cor</b> de fundo</a>."},
      {"<i>Set the background <b>color</b></i> now.", "<i>Defina a <b>cor</b> de fundo</i> agora."},
      {"Insert a <b>non-breaking</b> space.", "Insira um espa\xC3\xA7o <b>n\xC3\xA3o separ\xC3\xA1vel</b>."},
      {"Check the <a href=\"n.html\">network</a> connection.", "Verifique a conex\xC3\xA3o de <a href=\"n.html\">rede</a>."},
  };
  ExpectParagraphs(cases, "<html><head><meta charset=\"utf-8\"></head><body>\n");
}

// A word that ends its block inside an element and that the translation
// moves forward ("network connection" -> "conexao de rede"): the element
// closes once, around that word, and the block's end tag follows the last
// Portuguese word, whatever the block and however many elements end there.
TEST(ReportedPages, ElementClosedAtTheEndOfAMovedWordComesOutOnce) {
  ASSERT_TRUE(Installation::build->Installed()) << "scripts/install.sh failed";
  const SParagraphCase cases[] = {
      {"<div>Open the network <b>connection</b></div>", "<div>Abra a <b>conex\xC3\xA3o</b> de rede</div>"},
      {"<p>Open the network <b>connection</b></p>", "<p>Abra a <b>conex\xC3\xA3o</b> de rede</p>"},
      {"<ul><li>Open the network <b>connection</b></li></ul>", "<ul><li>Abra a <b>conex\xC3\xA3o</b> de rede</li></ul>"},
      {"<table><tr><td>Open the network <b>connection</b></td></tr></table>",
       "<table><tr><td>Abra a <b>conex\xC3\xA3o</b> de rede</td></tr></table>"},
      {"<div>Open the network <i><b>connection</b></i></div>",
       "<div>Abra a <i><b>conex\xC3\xA3o</b></i> de rede</div>"},
      {"<div><a href=\"n.html\">Open the network <b>connection</b></a></div>",
       "<div><a href=\"n.html\">Abra a <b>conex\xC3\xA3o</b> de rede</a></div>"},
      {"<div>Open the <b>network <i>connection</i></b></div>",
       "<div>Abra a <b><i>conex\xC3\xA3o</i> de rede</b></div>"},
      {"<div>Open the network <B>connection</B ></div>", "<div>Abra a <B>conex\xC3\xA3o</B> de rede</div>"},
      {"<div>Open the network <b>connection</b> </div>", "<div>Abra a <b>conex\xC3\xA3o</b> de rede </div>"},
      {"<div>Open the network <b>connection</b>.</div>", "<div>Abra a <b>conex\xC3\xA3o</b> de rede.</div>"},
  };
  for (const SParagraphCase& c : cases) {
    const std::string page = std::string("<html><head><meta charset=\"utf-8\"></head><body>") + c.english +
                             "<p>Open the file.</p></body></html>\n";
    int status = 0;
    const std::string out = Installation::build->Translate(page, &status);
    ASSERT_EQ(status, 0) << "nolvex-translate failed";
    const std::string expected = std::string(c.portuguese) + "<p>Abra o arquivo.</p></body></html>";
    EXPECT_NE(out.find(expected), std::string::npos) << c.english << "\n" << out;
  }
}

// An icon (an empty element, or one written "<i .../>") that begins an inline
// element's content stays at its start, and one that ends the content of an
// element around one word stays after that word: the element keeps the icon
// and stays on its word wherever the translation puts it, and the sentence
// is read across the icon. An image is such an icon, its alternative text
// translated (the text breaks there), and so are blanks that begin an
// element's content; a second blank after a closing tag ends no sentence.
TEST(ReportedPages, AnIconKeepsTheElementOnItsMovedWord) {
  ASSERT_TRUE(Installation::build->Installed()) << "scripts/install.sh failed";
  const SParagraphCase cases[] = {
      {"<em><i class=\"i\"></i>New</em> items", "Itens <em><i class=\"i\"></i>novos</em>"},
      {"<em>New<i class=\"i\"></i></em> items", "Itens <em>novos<i class=\"i\"></i></em>"},
      {"<em><i class=\"i\"></i> New</em> items", "Itens <em><i class=\"i\"></i> novos</em>"},
      {"<em><span class=\"icon\"></span>New</em> items", "Itens <em><span class=\"icon\"></span>novos</em>"},
      {"<em><i class=\"i\"/>New</em> items", "Itens <em><i class=\"i\"/>novos</em>"},
      {"<b><em><i class=\"i\"></i>New</em></b> items", "Itens <b><em><i class=\"i\"></i>novos</em></b>"},
      {"<em><i class=\"a\"></i><i class=\"b\"></i><b>New</b></em> items",
       "Itens <em><i class=\"a\"></i><i class=\"b\"></i><b>novos</b></em>"},
      {"<b><i class=\"i\"></i>Background</b> color is red.", "Cor de <b><i class=\"i\"></i>fundo</b> \xC3\xA9 vermelha."},
      {"Background <b><i class=\"i\"></i>color</b> of the page.",
       "<b><i class=\"i\"></i>Cor</b> de fundo da p\xC3\xA1gina."},
      {"Open the network <b>connection<i class=\"i\"></i></b>", "Abra a <b>conex\xC3\xA3o<i class=\"i\"></i></b> de rede"},
      {"<b>Background<i class=\"i\"></i></b> color is red.", "Cor de <b>fundo<i class=\"i\"></i></b> \xC3\xA9 vermelha."},
      {"Background <b>color<i class=\"i\"></i></b> of the page.",
       "<b>Cor<i class=\"i\"></i></b> de fundo da p\xC3\xA1gina."},
      {"Use the <em>private<i class=\"i\"></i></em> key.", "Use a chave <em>privada<i class=\"i\"></i></em>."},
      {"Turn <b><i class=\"i\"></i>on</b> Bluetooth.", "<b><i class=\"i\"></i>Ative</b> o Bluetooth."},
      {"Turn <b>on<i class=\"i\"></i></b> Bluetooth.", "<b>Ative<i class=\"i\"></i></b> o Bluetooth."},
      {"<a href=\"k.html\"><b><i class=\"i\"></i>Private</b> key</a>",
       "<a href=\"k.html\">Chave <b><i class=\"i\"></i>privada</b></a>"},
      {"<i>Set the background <b>color<i class=\"i\"></i></b></i> now.",
       "<i>Defina a <b>cor<i class=\"i\"></i></b> de fundo</i> agora."},
      {"<em><i class=\"a\"></i> <i class=\"b\"></i> New</em> items",
       "Itens <em><i class=\"a\"></i> <i class=\"b\"></i> novos</em>"},
      {"Check <a href=\"x.html\"><i class=\"i\"></i>spelling</a>.",
       "Verifique a <a href=\"x.html\"><i class=\"i\"></i>ortografia</a>."},
      {"<span class=\"gui\"><i class=\"i\"></i>Files</span> settings",
       "Configura\xC3\xA7\xC3\xB5""es de <span class=\"gui\"><i class=\"i\"></i>arquivos</span>"},
      {"Click <b><i class=\"i\"></i>Save</b> to keep the file.",
       "Clique em <b><i class=\"i\"></i>Salvar</b> para manter o arquivo."},
      {"<a href=\"h.html\"><i class=\"fa\"></i>Home page</a>", "<a href=\"h.html\"><i class=\"fa\"></i>P\xC3\xA1gina inicial</a>"},
      {"<em><img src=\"x.png\">New</em> items", "Itens <em><img src=\"x.png\">novos</em>"},
      {"<em>New<img src=\"x.png\"></em> items", "Itens <em>novos<img src=\"x.png\"></em>"},
      {"<em><img src=\"x.png\" alt=\"New picture\">New</em> items",
       "Itens <em><img src=\"x.png\" alt=\"Imagem nova\">novos</em>"},
      {"<b><img src=\"i.png\">Background</b> color is red.", "Cor de <b><img src=\"i.png\">fundo</b> \xC3\xA9 vermelha."},
      {"Use the <em>private<img src=\"i.png\"></em> key.", "Use a chave <em>privada<img src=\"i.png\"></em>."},
      {"<span class=\"gui\"><img src=\"f.png\" alt=\"Files\">Files</span> settings",
       "Configura\xC3\xA7\xC3\xB5""es de <span class=\"gui\"><img src=\"f.png\" alt=\"Arquivos\">arquivos</span>"},
      {"Click <b><img src=\"s.png\" alt=\"\">Save</b> to keep the file.",
       "Clique em <b><img src=\"s.png\" alt=\"\">Salvar</b> para manter o arquivo."},
      {"Open the <em> new</em> items", "Abra os itens <em> novos</em>"},
      {"Open the <b> big</b> house", "Abra a casa <b> grande</b>"},
      {"Open the <em>new </em> items", "Abra os itens <em>novos</em>"},
      {"Open the <em>new </em>items", "Abra os itens <em>novos</em>"},
  };
  ExpectParagraphs(cases, "<html><head><meta charset=\"utf-8\"></head><body>\n");
}

// Icons in bold or linked text after a translated title, a form's text, and
// scripts and styles whose closing tags hold a blank: the markup comes out as
// it went in, the form's text untranslated, the text after a script or a
// style translated, and inline tags moved with their words keep their names.
TEST(ReportedPages, IconsFormTextAndScriptEndsComeOutWhole) {
  ASSERT_TRUE(Installation::build->Installed()) << "scripts/install.sh failed";
  const std::string head = "<html><head><meta charset=\"utf-8\"></head><body>\n";
  const std::string tail = "</body></html>\n";
  const std::string page =
      head +
      "<ul><li title=\"Save the file\"><strong><i class=\"fa fa-save\"></i> Save the file</strong></li>\n"
      "<li><a href=\"open.html\"><b><span class=\"icon\"></span> Open the folder</b></a></li></ul>\n"
      "<form><textarea name=\"note\" rows=\"2\">Write  your <b>message</b> here.</textarea></form>\n"
      "<script>var done = \"</scripts>\";</script >\n"
      "<p>The <B>red</B> car is big.</p>\n"
      "<style>p { color: red }</STYLE >\n"
      "<p>Open the <I CLASS=\"x\">big</I> file.</p>\n" +
      tail;
  const std::string expected =
      head +
      "<ul><li title=\"Salve o arquivo\"><strong><i class=\"fa fa-save\"></i> Salve o arquivo</strong></li>\n"
      "<li><a href=\"open.html\"><b><span class=\"icon\"></span> Abra a pasta</b></a></li></ul>\n"
      "<form><textarea name=\"note\" rows=\"2\">Write  your <b>message</b> here.</textarea></form>\n"
      "<script>var done = \"</scripts>\";</script >\n"
      "<p>O carro <B>vermelho</B> \xC3\xA9 grande.</p>\n"
      "<style>p { color: red }</STYLE >\n"
      "<p>Abra o arquivo <I CLASS=\"x\">grande</I>.</p>\n" +
      tail;
  int status = 0;
  EXPECT_EQ(Installation::build->Translate(page, &status), expected);
  EXPECT_EQ(status, 0) << "nolvex-translate failed";
}

}  // namespace

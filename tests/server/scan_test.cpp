/*
 * Checks CScanHtml, which splits an HTML page into words for a translation and writes the page
 * back around them. Some tests put a whole page into a Fixture and call the scanner directly for
 * characters, words or its count of tag work. Others use RunPage, which feeds the page in chunks
 * of a given size, hands each word to a callback that may change it, can reorder the words of a
 * sentence, and returns the output. Unchanged words must give the page back byte for byte, while
 * changed or moved words are compared with the exact markup expected around them. Helpers such as
 * Uppercase, Reversed and WordList are shared by the tests that follow them.
 */
#include "server/ScanHtml.h"
#include "tests/server/ScanDriver.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <thread>
#include <string>
#include <vector>

namespace {

using nvtest::RunPage;

// A scanner over a page that is already whole in its input pipe.
struct Fixture {
  // The scanner works on pointers to these pipes. Members are destroyed in reverse order, so the
  // pipes have to stay declared before scan for them to outlive it.
  CPipe in, out;
  std::unique_ptr<CScanHtml> scan;
  explicit Fixture(const std::string& page, const nvtest::ScanOptions& options = {}) {
    in.Open();
    out.Open();
    // The page and its end mark are both in the pipe before the scanner exists, so its reads find
    // either data or the end. For an empty page this first write already has length 0 and ends the
    // data; the second end mark is then refused, which does no harm as the result is ignored.
    in.Write(page.data(), static_cast<std::uint32_t>(page.size()), 0);
    in.Write(nullptr, 0, 0);
    scan = std::make_unique<CScanHtml>(9, 0x16, &in, &out, options.baseUrl.c_str(), options.redirectUrl.c_str(),
                                       options.submit.c_str(), options.reset.c_str());
  }
  std::string Output() {
    // Deleting the scanner writes out what it still holds and ends the output, so this has to come
    // before the reading. Afterwards scan is null: whatever a test wants to ask the scanner, such
    // as its TagWork, must be asked before Output is called.
    scan.reset();
    std::string result;
    char buffer[4096];
    std::uint32_t n = sizeof buffer;
    while (out.Read(buffer, &n, 0) && n != 0) {
      result.append(buffer, n);
      n = sizeof buffer;
    }
    return result;
  }
};

// Writes the runs as "tags:last" joined by "|", with "+" between the tags of one run and "-" for a
// run without tags. The number is the index of the run's last character, and -1 means up to the
// end of the word. For "x<b>y</b>z" the result is "-:0|b:1|-:-1": x plain, y bold, z plain again.
std::string RunsOf(CTextAttr& attr) {
  std::string out;
  CTextAttr::SAttr* run;
  short last;
  for (int n = 0; attr.GetRun(n, run, last); ++n) {
    if (!out.empty()) out += "|";
    for (int i = 0; i < run->tags.Count(); ++i) out += std::string(i ? "+" : "") + run->tags[i].Text();
    if (run->tags.Count() == 0) out += "-";
    out += ":" + std::to_string(last);
  }
  return out;
}

// Words of a page as "text/code[runs]" (runs only when the word has several).
std::vector<std::string> Words(const std::string& page) {
  Fixture f(page);
  std::vector<std::string> words;
  for (;;) {
    CScanWord word;
    CTextAttr next;
    // The code tells how the word ended. In the expected lists 1 stands for a blank, 2 for a tag
    // or another break without a blank, and 255 for the end of the page, which is also the value
    // that stops this loop. The last word is stored before the loop ends, so it can carry text
    // too.
    BYTE code = f.scan->ReadWord(word, next);
    std::string item = std::string(word.text.Text()) + "/" + std::to_string(code);
    if (word.innerAttributes.Count() > 1) item += "[" + RunsOf(word.innerAttributes) + "]";
    words.push_back(item);
    if (code == CWordScanner::kEnd) break;
  }
  return words;
}

// MakeUpper changes its string in place, hence the copy. It has to map the accented Windows-1252
// letters as well as the plain ones, because later tests expect "caf\xE9" to become "CAF" with a
// capital accented E.
std::string Upper(const CStr& text) {
  CStr t = text;
  t.MakeUpper();
  return t.Text();
}

TEST(CharacterScanner, PushbackCopyAndReadLoops) {
  {
    Fixture f("");
    f.scan->UngetText("abc");
    std::string read;
    char ch;
    while (f.scan->GetChar(ch)) read += ch;
    EXPECT_EQ(read, "abc") << "pushed-back text is read forward, also once the input has ended";
    // The first and last characters differ from the filling, so a reversed order or a lost end is
    // noticed and not just a wrong length.
    std::string many(1000, 'x');
    many[0] = 'a';
    many[999] = 'z';
    f.scan->UngetText(many.c_str());
    read.clear();
    while (f.scan->GetChar(ch)) read += ch;
    EXPECT_EQ(read, many) << "the pushback stack grows and loses nothing";
  }
  // The result is the number of the terminator that was found, counted from 1, or 0 when the input
  // ended first. With copyTerminator 0 the terminator is put back and read again: "x--!>y" writes
  // "x" and leaves "--!>y". With 1 it is written too and just "y" is left. A terminator that was
  // only begun, as in "no end --", is written as ordinary text.
  struct Case {
    const char* input;
    int copyTerminator;
    int result;
    const char* written;
    const char* left;
  } cases[] = {
      {"x--!>y", 1, 2, "x--!>", "y"},
      {"x--!>y", 0, 2, "x", "--!>y"},
      {"ab-->c", 1, 1, "ab-->", "c"},
      {"a</SCRIPT>b", 0, 1, "a", "</SCRIPT>b"},
      {"no end --", 1, 0, "no end --", ""},
  };
  for (const Case& c : cases) {
    Fixture f(c.input);
    // Pages with a script get "</script>" as their single terminator and the others get the two
    // ways to end a comment. The lower-case terminator has to match "</SCRIPT>", so the comparison
    // must ignore case.
    int r = std::string(c.input).find("SCRIPT") != std::string::npos
                ? f.scan->CopyUntil(c.copyTerminator, "</script>", "", "")
                : f.scan->CopyUntil(c.copyTerminator, "-->", "--!>", "");
    EXPECT_EQ(r, c.result) << c.input;
    std::string left;
    char ch;
    while (f.scan->GetChar(ch)) left += ch;
    // PutChar output sits in the scanner's own buffer until 512 bytes have gathered, so it is
    // flushed here before the characters left over are compared.
    f.scan->Flush();
    EXPECT_EQ(left, c.left) << c.input;
    // What was read for the terminator test is forgotten before the scanner ends.
    f.scan->UngetText("");
    std::string out = f.Output();
    EXPECT_EQ(out.substr(0, std::string(c.written).size()), c.written) << c.input;
  }
  {
    Fixture f("Yes<b>");
    CStr text;
    // With 0 the "<" is not consumed, which the next GetChar confirms.
    EXPECT_EQ(f.scan->ReadUntil(text, 0, "<", "", ""), 1);
    EXPECT_STREQ(text.Text(), "Yes");
    char ch;
    ASSERT_TRUE(f.scan->GetChar(ch));
    EXPECT_EQ(ch, '<');
    Fixture g("Yes");
    // The input ends without a "<": the result is 0 but the text read so far is still delivered.
    // The same string is used for both calls, so ReadUntil has to replace its content; appending
    // would give "YesYes".
    EXPECT_EQ(g.scan->ReadUntil(text, 1, "<", "", ""), 0);
    EXPECT_STREQ(text.Text(), "Yes");
  }
  {
    Fixture f("abcdef");
    char ch;
    f.scan->GetChar(ch);
    f.scan->UngetChar(ch);
    f.scan->GetChar(ch);
    EXPECT_EQ(f.scan->BytesRead(), 1) << "a pushed-back character is not counted twice";
    // After 511 characters the pipe is still empty, and Read reports success with n 0. One
    // character more fills the buffer and all 512 arrive in one read.
    for (int i = 0; i < 511; ++i) f.scan->PutChar('x');
    std::uint32_t n = 1000;
    char buffer[1000];
    EXPECT_EQ(f.out.Read(buffer, &n, 0), 1);
    EXPECT_EQ(n, 0u);
    f.scan->PutChar('x');
    n = sizeof buffer;
    EXPECT_EQ(f.out.Read(buffer, &n, 0), 1);
    EXPECT_EQ(n, 512u) << "the 512th byte flushes";
  }
}

TEST(CharacterScanner, OutputReachesTheClientBeforeTheScannerWaitsForInput) {
  CPipe in, out;
  in.Open();
  out.Open();
  std::thread worker([&] {
    CScanHtml scan(9, 0x16, &in, &out, "", "", "", "");
    nvtest::PassWords(scan, nullptr);
  });
  // The second <p> ends the sentence, so the scanner can write it without seeing what follows. The
  // input is deliberately not ended yet.
  const std::string first = "<p>Hello there<p>";
  in.Write(first.data(), static_cast<std::uint32_t>(first.size()), 0);
  std::string seen;
  char buffer[256];
  // The main thread waits for output while the worker waits for input. If the scanner kept its
  // finished output in its buffer before waiting, neither thread could go on and this loop would
  // hang.
  while (seen.find("Hello there") == std::string::npos) {
    std::uint32_t n = sizeof buffer;
    ASSERT_EQ(out.Read(buffer, &n, 1), 1) << "the output ended early";
    seen.append(buffer, n);
  }
  EXPECT_EQ(seen, first) << "the sentence came out while the page was still arriving";
  in.Write("more", 4, 0);
  in.Write(nullptr, 0, 0);
  // The worker's scanner is destroyed at the end of its function, before the join returns, so the
  // loop below finds the rest of the output already complete and ended.
  worker.join();
  for (;;) {
    std::uint32_t n = sizeof buffer;
    if (!out.Read(buffer, &n, 1)) break;
    seen.append(buffer, n);
  }
  EXPECT_EQ(seen, first + "more") << "deleting the scanner ends the output";
}

TEST(HtmlScanner, WordsCodesAndRuns) {
  struct Case {
    // A reference may lack its semicolon: "&reg2001" is the sign followed by 2001, and "&ampx" is
    // "&x". An unknown name with a semicolon gives an empty word with code 2, while "&zz" cut off
    // by the end of the page stays text. A "<" before a digit or a blank opens no tag, so "a<5" is
    // one word. No-break spaces form a word of their own.
    const char* page;
    std::vector<std::string> words;
  } cases[] = {
      {"a  \n b", {"a/1", "b/255"}},
      {"x<b>y</b>z", {"xyz/255[-:0|b:1|-:-1]"}},
      {"one<p>two", {"one/2", "two/255"}},
      {"&#233;&eacute;&#xE9;", {"\xE9\xE9\xE9/255"}},
      {"&#1000; &#8212;&mdash;&rsquo;&euro;&#x2019;", {"/2", "\x97\x97\x92\x80\x92/255"}},
      {"&reg2001 &zzz; &ampx", {"\xAE" "2001/1", "/2", "&x/255"}},
      {"x &zz", {"x/1", "&zz/255"}},
      {"a&nbsp;&nbsp;b", {"a/2", "\xA0\xA0/2", "b/255"}},
      {"<B>bold</B> a < b", {"bold/1", "a/1", "</1", "b/255"}},
      {"a<5 <3", {"a<5/1", "<3/255"}},
      {"x<a href=\"y\">link</a>", {"xlink/255[-:0|a href=\"y\":-1]"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Words(c.page), c.words) << c.page;

  // A word of 300 characters has to come back in one piece, not split at some inner buffer.
  std::string long_word(300, 'w');
  EXPECT_EQ(Words(long_word), std::vector<std::string>{long_word + "/255"});
}

TEST(HtmlScanner, PassThroughIsByteForByteInChunksOfAnySize) {
  std::vector<std::string> pages;
  for (const char* name :
       {"article.html", "forms.html", "utf8-meta.html", "utf8-bom.html", "utf8-plain.html", "latin1.html"})
    pages.push_back(nvtest::ReadFile(nvtest::SourceDir() / "tests/server/pages" / name));
  // Pages cut short, unusual ends and a long line.
  for (const char* page :
       {"", " ", "text only", "<a href=", "<p>x &zz", "<!-- never closed <b>", "<script>if (a<b) x();",
        "<select><option>Red", "<b>open <i>inline</b> tags</i> at the end ", "a\xA0\xA0" "b",
        "<p title=\"unterminated>text", "x </b> y <b> z <br> <i></i>", "<<>><</ b>< p></p >", "&#", "&"})
    pages.emplace_back(page);
  std::string line = "<p>";
  for (int i = 0; i < 3000; ++i) line += (i % 7 ? "word " : "<b>bold</b>&amp;");
  pages.push_back(line + "\n");
  // One attribute value of more than 30000 characters makes a tag that spans several chunks even
  // at the largest chunk size of 8188.
  std::string dataUrl = "<img src=\"data:image/png;base64," + std::string(30000, 'Q') + "\" alt=\"long\">x";
  pages.push_back(dataUrl);

#if defined(__SANITIZE_ADDRESS__)
  const std::size_t sizes[] = {1, 2, 3, 7, 100, 4096, 8188};
#else
  const std::size_t sizes[] = {1, 2, 3, 4, 5, 7, 11, 64, 100, 511, 512, 513, 1000, 4095, 4096, 8187, 8188};
#endif
  for (const std::string& page : pages) {
    for (std::size_t size : sizes) {
      // Once a chunk is larger than the page, the page arrives whole and a still larger chunk
      // changes nothing. A page of one byte therefore runs with sizes 1, 2 and 8188 only; the size
      // 8188 is kept for each page.
      if (size > 1 && size > page.size() + 1 && size != 8188) continue;
      ASSERT_EQ(RunPage(page, size), page) << "chunk " << size << " page " << page.substr(0, 80);
    }
  }
#if !defined(__SANITIZE_ADDRESS__)
  // Every chunk size: from the page's own size on, it comes in one chunk.
  for (std::size_t i = 0; i < 6; ++i) {
    // The first six pages are the ones read from files, pushed before the short literal pages.
    // They must stay first in the list for this index loop to cover them.
    const std::string& page = pages[i];
    for (std::size_t size = 1; size <= page.size(); ++size)
      ASSERT_EQ(RunPage(page, size), page) << "chunk " << size << " page " << i;
  }
#endif
}

TEST(HtmlScanner, PassThroughIsByteForByteOverMixedMarkup) {
  // Pages stitched from the pieces that trouble scanners most.
  const char* pieces[] = {
      "<b>", "</b>", "<i>", "</i>", "<a href=x.html>", "</a>", "<p>", "</p>", " ", "  ", "\n", "\t", "word", "x",
      "&amp;", "&eacute;", "&#233;", "&#x263A;", "&zz", "&zzz;", "&", "&#", "<", ">", "\"", "'", "=", "<!--", "-->",
      "<script>", "</script>", "<style>", "</style>", "<pre>", "</pre", "<img alt=", "<img alt=\"",
      "<input type=submit", "<option>", "<select>", "&nbsp;", "\xA0", "\xE9", "\xC3\xA9", "\xE2\x86\x92",
      "\xF0\x9F\x98\x80", "<meta charset=utf-8>", "<span title=\"t t\">", "</span>", "< b", "</ b>", "<B>", "</B>",
      "<!DOCTYPE html>", "<?xml?>", "<![CDATA[", "]]>", "&reg2001", "&notin;", "<br/>", "<td nowrap>", "value=",
      "type=reset", "<input value=", "/>", "<kbd>", "</kbd>", "<code class='c'>", "</code>", "<var>", "</samp>",
      "alt='", "title='a b'", "\x01", "\x7F", "&#0;", "&#8594;", "&#99999999999999999999;", "<span></span>",
      "<a name=x> </a>", "\xFF", "\x81"};
  // The fixed seed makes the generator give the same numbers on every run, so a failing page comes
  // back when the test is repeated. Each page is stitched from 1 to 40 pieces.
  std::mt19937 random(2003);
  for (int round = 0; round < 400; ++round) {
    std::string page;
    for (int n = 1 + static_cast<int>(random() % 40); n > 0; --n) page += pieces[random() % std::size(pieces)];
    // The two sizes are the extremes: with 1 there is a cut between any two bytes, with 8188 the
    // page comes in pieces as large as a block.
    for (std::size_t size : {std::size_t{1}, std::size_t{8188}}) ASSERT_EQ(RunPage(page, size), page) << size;
  }
}

TEST(HtmlScanner, WordsComeBackAsTheyStoodHoweverFarIntoThePage) {
  // Each word keeps how it stood (references, inline tags) until it is written
  // back; pages around and well past the number of words kept at once.
  const std::string sentence = "<p>Caf&eacute; <i>n&deg;</i>&nbsp;1 &amp; <b>d&eacute;j&agrave;</b> vu.</p>\n";
  for (int sentences : {1, 9, 10, 11, 585, 586, 1200, 2500}) {
    std::string page;
    for (int i = 0; i < sentences; ++i) page += sentence;
    ASSERT_EQ(RunPage(page, 8188), page) << sentences << " sentences";
  }
}

TEST(HtmlScanner, ReplacedWordsReopenTheirTags) {
  // The callback is also called for empty words, which stand for markup and other breaks. They are
  // left alone, since adding a "+" there would put text into the page where it had none.
  auto longer = [](CScanWord& w) {
    if (!w.text.IsEmpty()) w.text = (Upper(w.text) + "+").c_str();
  };
  EXPECT_EQ(RunPage("one <b>two three</b> four", 8188, longer), "ONE+ <b>TWO+ THREE+</b> FOUR+");
  // The word is one unit of text although a tag begins inside it. Its runs are applied to the new
  // text by position: characters 2 to 7 stay italic, and the added "+" falls into the last run,
  // which reaches to the end of the word.
  EXPECT_EQ(RunPage("<p>un<i>believ</i>able news", 8188, longer), "<p>UN<i>BELIEV</i>ABLE+ NEWS+");
  EXPECT_EQ(RunPage("a <b>b <i>c</i></b> d", 8188, longer), "A+ <b>B+ <i>C+</i></b> D+");
  // Cutting the words to one letter leaves fewer characters than the page had, yet the link has to
  // open before the first word and close after the second.
  auto shorter = [](CScanWord& w) {
    if (w.text.Length() > 1) w.text = w.text.Mid(0, 1);
  };
  EXPECT_EQ(RunPage("<a href=\"x.html\">click here</a> now", 8188, shorter), "<a href=\"x.html\">c h</a> n");
  // A word moved elsewhere takes its tags along.
  std::vector<CStr> seen;
  // Replaces two words and leaves their order alone. The bold tag must grow with its word, from
  // the three letters of "red" to the eight of "vermelho".
  auto swap = [&](CScanWord& w) {
    if (std::string(w.text.Text()) == "red") w.text = "vermelho";
    if (std::string(w.text.Text()) == "car") w.text = "carro";
  };
  EXPECT_EQ(RunPage("the <b>red</b> car", 8188, swap), "the <b>vermelho</b> carro");
}

TEST(HtmlScanner, TranslatedTextIsEscapedAndEncodedForItsPlace) {
  auto upper = [](CScanWord& w) { w.text = Upper(w.text).c_str(); };
  // A translation may contain blanks or quotes, which would break an unquoted value, so the value
  // is written in double quotes. The address in src is no text to translate and keeps its unquoted
  // form.
  EXPECT_EQ(RunPage("<img alt=logo src=a.gif>", 8188, upper), "<img alt=\"LOGO\" src=a.gif>")
      << "an unquoted translated value is written quoted";
  auto quote = [](CScanWord& w) {
    if (std::string(w.text.Text()) == "logo") w.text = "a \"big\" <logo> & more";
  };
  EXPECT_EQ(RunPage("<img alt=logo>", 8188, quote), "<img alt=\"a &quot;big&quot; &lt;logo&gt; &amp; more\">");
  EXPECT_EQ(RunPage("<img title=\"x\">", 8188, [](CScanWord& w) {
              if (!w.text.IsEmpty()) w.text = "a\"b";
            }), "<img title=\"a&quot;b\">");
  // "&zzz;" and "&#8594;" stand for nothing the text can hold and pass through as written, while
  // "&amp;" is text. If any of them were escaped once more, "&amp;amp;" or "&amp;zzz;" would come
  // out.
  EXPECT_EQ(RunPage("Tom &amp; Jerry &zzz; &#8594;", 8188, upper), "TOM &amp; JERRY &zzz; &#8594;")
      << "references kept as they stood are not escaped twice";
  EXPECT_EQ(RunPage("caf&eacute;", 8188, upper), "CAF&Eacute;");

  std::string utf8 = "<meta charset=utf-8><p>caf\xC3\xA9 \xE2\x86\x92 na\xC3\xAFve</p>";
  std::vector<std::string> texts;
  // Records the words without changing them. The first empty text stands for the tags before the
  // first word, and the second one for the arrow, which Windows-1252 has no character for.
  RunPage(utf8, 8188, [&](CScanWord& w) { texts.push_back(w.text.Text()); });
  EXPECT_EQ(texts, (std::vector<std::string>{"", "caf\xE9", "", "na\xEFve"}))
      << "the engine sees single-byte text";
  EXPECT_EQ(RunPage(utf8, 8188, upper), "<meta charset=utf-8><p>CAF\xC3\x89 \xE2\x86\x92 NA\xC3\x8FVE</p>")
      << "written back in UTF-8";
  EXPECT_EQ(RunPage("<p>r\xC3\xA9sum\xC3\xA9", 3, upper), "<p>R\xC3\x89SUM\xC3\x89") << "UTF-8 without declaration";
  EXPECT_EQ(RunPage("<meta charset=\"UTF-8\">x\xE2\x86\x92y \xF0\x9F\x98\x80!", 8188, upper),
            "<meta charset=\"UTF-8\">X\xE2\x86\x92Y \xF0\x9F\x98\x80!")
      << "characters outside Windows-1252 go back as they were";
  EXPECT_EQ(RunPage("x\xE2\x86\x92y", 8188, upper), "X\xE2\x86\x92Y") << "UTF-8 found without a declaration";
  EXPECT_EQ(RunPage("<meta charset=windows-1252>x&#8594;y", 8188, upper), "<meta charset=windows-1252>X&#8594;Y")
      << "a reference kept as it stood";
  // The byte E9 would begin a UTF-8 sequence of three bytes, but an "s" follows, so the page
  // cannot be UTF-8 and is read as Windows-1252. The capital letters come out as references here,
  // not as raw bytes.
  EXPECT_EQ(RunPage("<p>r\xE9sum\xE9", 3, upper), "<p>R&Eacute;SUM&Eacute;") << "Windows-1252 as before";
}

TEST(HtmlScanner, FormsGetCaptionsAndOptionsKeepTheirValues) {
  // The options are, in this order, the base address, the redirect address, the submit caption and
  // the reset caption. A caption is added only to a button without a value of its own, and the
  // type is recognised in any case, as "RESET" shows.
  nvtest::ScanOptions captions{"", "", "Enviar", "Limpar"};
  EXPECT_EQ(RunPage("<input type=submit><input type=\"RESET\" name=r>", 8188, nullptr, captions),
            "<input type=submit value=\"Enviar\"><input type=\"RESET\" name=r value=\"Limpar\">");
  EXPECT_EQ(RunPage("<input type=submit>", 8188), "<input type=submit>")
      << "without a caption the button keeps its own label";
  // The caption is placed between double quotes, so its own quotes and its ampersand have to be
  // written as references.
  nvtest::ScanOptions odd{"", "", "Say \"hi\" & go", ""};
  EXPECT_EQ(RunPage("<input type=submit>", 8188, nullptr, odd),
            "<input type=submit value=\"Say &quot;hi&quot; &amp; go\">");
  auto upper = [](CScanWord& w) { w.text = Upper(w.text).c_str(); };
  EXPECT_EQ(RunPage("<input type=submit value=Go>", 8188, upper, captions), "<input type=submit value=\"GO\">")
      << "a caption of its own is translated";
  // Attributes are handled in the order they arrive. When the value is met, nothing has yet said
  // that this is a button, so "Go" stays as it is, and since a value is present no caption is
  // added either.
  EXPECT_EQ(RunPage("<input value=Go type=submit>", 8188, upper, captions), "<input value=Go type=submit>")
      << "a type after the value does not make it translatable";
  // A browser sends the text of an option that has no value, so translating the text alone would
  // change what the form sends. The original text is therefore added as the value, with the outer
  // blanks cut, the inner ones reduced to one and the quotes escaped, while the visible text keeps
  // its blanks.
  EXPECT_EQ(RunPage("<select><option>Red<option> Light  \"grey\"\n</select>", 8188, upper),
            "<select><option value=\"Red\">RED<option value=\"Light &quot;grey&quot;\"> LIGHT  &quot;GREY&quot;\n</select>");
}

TEST(HtmlScanner, LinksGoThroughTheRedirectAddress) {
  nvtest::ScanOptions o{"http://site.com/dir/page.html?q=1", "http://r.example/t?u=", "", ""};
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"<a href=\"page.html\">", "<a href=\"http://r.example/t?u=http://site.com/dir/page.html\">"},
      {"<a href=/x.htm>", "<a href=\"http://r.example/t?u=http://site.com/x.htm\">"},
      {"<a href=\"http://other.org/a.php\">", "<a href=\"http://r.example/t?u=http://other.org/a.php\">"},
      {"<a href=\"http://other.org\">", "<a href=\"http://r.example/t?u=http://other.org\">"},
      {"<a href=\"mailto:x@y.z\">", "<a href=\"mailto:x@y.z\">"},
      {"<a href=\"https://s.org/\">", "<a href=\"https://s.org/\">"},
      {"<a href=\"pic.gif\">", "<a href=\"pic.gif\">"},
      {"<link href=\"s.css\">", "<link href=\"s.css\">"},
      {"<a href=\"#top\">", "<a href=\"#top\">"},
      {"<a href=\"//cdn.org/x.html\">", "<a href=\"//cdn.org/x.html\">"},
      {"<img src=\"page.html\">", "<img src=\"page.html\">"},
      {"<iframe src=\"f/\">", "<iframe src=\"http://r.example/t?u=http://site.com/dir/f/\">"},
      {"<meta http-equiv=\"refresh\" content=\"5; URL=next.html\">",
       "<meta http-equiv=\"refresh\" content=\"5; URL=http://r.example/t?u=http://site.com/dir/next.html\">"},
      {"<meta content=\"5; URL=next.html\" http-equiv=\"refresh\">",
       "<meta content=\"5; URL=next.html\" http-equiv=\"refresh\">"},
      {"<base href=\"http://new.org/a/b.html\"><a href=c.html>",
       "<base href=\"http://new.org/a/b.html\"><a href=\"http://r.example/t?u=http://new.org/a/c.html\">"},
  };
  // With a base address set, the scanner writes this line ahead of the page, so each expected
  // result starts with it.
  const std::string line = "<BASE HREF=\"http://site.com/dir/page.html?q=1\">\r\n";
  for (const Case& c : cases) EXPECT_EQ(RunPage(c.in, 8188, nullptr, o), line + c.out) << c.in;

  // Both links would qualify for rewriting by their ending. At 20000 characters the tag cannot be
  // held whole, so it is passed on unchanged instead of being cut or half rewritten.
  for (const char* tag : {"a href", "iframe src"}) {
    const std::string longLink = std::string("<") + tag + "=\"" + std::string(20000, 'x') + ".html\">";
    EXPECT_EQ(RunPage(longLink, 8188, nullptr, o), line + longLink) << "a tag longer than the buffer goes as it is";
  }

  nvtest::ScanOptions bare{"http://site.com", "http://r/?", "", ""};
  EXPECT_EQ(RunPage("<a href=a.htm>", 8188, nullptr, bare),
            "<BASE HREF=\"http://site.com\">\r\n<a href=\"http://r/?http://site.com/a.htm\">")
      << "a bare site is its own folder";
  // The quote and angle brackets of the address are written as references, so they cannot end the
  // attribute or begin a tag. The page is empty here, and the base line is written all the same.
  nvtest::ScanOptions hostile{"http://x/\"><script>", "", "", ""};
  EXPECT_EQ(RunPage("", 8188, nullptr, hostile), "<BASE HREF=\"http://x/&quot;&gt;&lt;script&gt;\">\r\n");
  nvtest::ScanOptions noBase{"", "http://r/", "", ""};
  EXPECT_EQ(RunPage("<a href=x.html>", 8188, nullptr, noBase), "<a href=x.html>") << "no base, no rewriting";
  // A byte-order mark counts only as the very first bytes of a page, so the base line has to go
  // after it.
  EXPECT_EQ(RunPage("\xEF\xBB\xBFhi", 8188, nullptr, bare), "\xEF\xBB\xBF<BASE HREF=\"http://site.com\">\r\nhi")
      << "the byte-order mark stays first";
}

TEST(HtmlScanner, CommentsScriptsAndStylesAreCopiedUntouched) {
  // Writing all words in upper case shows which parts are taken as text: only what follows the
  // closing mark changes. The tags inside a comment, script or preformatted block are not
  // interpreted, and "</ScRiPt>" closes "<SCRIPT>" whatever its case.
  auto upper = [](CScanWord& w) { w.text = Upper(w.text).c_str(); };
  EXPECT_EQ(RunPage("<!-- <b>x</b> y --!>z", 8188, upper), "<!-- <b>x</b> y --!>Z");
  EXPECT_EQ(RunPage("<SCRIPT>a <b> c</ScRiPt>d", 8188, upper), "<SCRIPT>a <b> c</ScRiPt>D");
  EXPECT_EQ(RunPage("<style>p<q</style><pre> a <i>b</i></pre>e", 8188, upper),
            "<style>p<q</style><pre> a <i>b</i></pre>E");
}

}  // namespace

namespace {

// What the engine is handed: each word's text, its ending and its runs.
std::string WordsSeen(const std::string& page, std::size_t chunk, const nvtest::ScanOptions& options = {}) {
  std::string seen;
  // The callback fills seen while RunPage works, so the output is kept in a variable first and the
  // two are joined only afterwards. Comparing the joined string checks both what the callback was
  // given and what was written.
  std::string out = RunPage(
      page, chunk,
      [&](CScanWord& w) {
        seen += std::string(w.text.Text()) + "|" + std::to_string(w.spaceBefore) + "|";
        seen += RunsOf(w.innerAttributes) + "|" + RunsOf(w.attributes) + "\n";
      },
      options);
  return seen + "=>" + out;
}

TEST(HtmlScanner, WordsAndTagsReadTheSameWhereverTheInputIsCut) {
  // Runs of a word, a name or a value are taken from the input buffer at once;
  // a cut anywhere in them must not change what is read.
  std::string longValue(10236, 'v');
  // The long addresses have 10241, 10245 and 10235 characters, each more than one chunk of 8188
  // bytes, and the word of 40000 letters spans several chunks as well. The tag names of 300 and
  // 256 letters test names of unusual length.
  const std::string pages[] = {
      "plainwords and more words, with <b>bold</b> and <span class=\"c\">spans</span> here",
      "un<i>believ</i>able caf\xE9s \xA0\xA0 &nbsp;x &amp;&eacute;t\xE9",
      "<meta charset=utf-8>caf\xC3\xA9 na\xC3\xAFve \xE2\x86\x92 words",
      "<img alt=\"a long alternative text\" title=bare src=x.gif><a href=\"page.html\" title=\"t t\">link</a>",
      "<A HREF=x.html TITLE=\"Up\">Upper</A><SPAN   CLASS = \"q\" >spaced</SPAN >",
      "<a href=\"" + longValue + ".html\">x</a><a href=\"" + longValue + "vvvv.html\">y</a><iframe src=\"" +
          longValue.substr(0, 10230) + ".html\">",
      std::string(40000, 'w') + " tail",
      "a<" + std::string(300, 'b') + " title=\"over-long name\">b</" + std::string(256, 'b') + "> c",
  };
  nvtest::ScanOptions redirect{"http://site.com/dir/page.html", "http://r/?u=", "", ""};
  for (const std::string& page : pages) {
    for (const nvtest::ScanOptions& options : {nvtest::ScanOptions{}, redirect}) {
      // The run with the largest chunk is the reference for the smaller ones. It says nothing on
      // its own about whether the words are right, which is left to the tests with written-out
      // expectations.
      const std::string whole = WordsSeen(page, 8188, options);
      for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{64}})
        ASSERT_EQ(WordsSeen(page, chunk, options), whole) << "chunk " << chunk << " page " << page.substr(0, 60);
    }
  }
}

}  // namespace

namespace {

void Uppercase(CScanWord& w) { w.text = Upper(w.text).c_str(); }

// The words of every sentence written last first.
std::vector<std::size_t> Reversed(std::size_t n) {
  // An order lists, for each place in the output, the index of the word that goes there: {0, 2, 1}
  // turns "the red car" into "the car red". The index is compared with 0 before it is lowered, so
  // the unsigned counter stops cleanly: 3 words give 2, 1, 0 and none give an empty order.
  std::vector<std::size_t> order;
  for (std::size_t i = n; i-- > 0;) order.push_back(i);
  return order;
}

// What the engine is handed, one "text/code" a word.
std::string WordList(const std::string& page) {
  // Each item is followed by a blank, the last one too, which is why the expected lists end in a
  // blank.
  std::string out;
  for (const std::string& w : Words(page)) out += w + " ";
  return out;
}

TEST(HtmlScanner, WhatTheTextCannotHoldEndsItAndGoesOutAsItStood) {
  // Characters outside Windows-1252, references to them or to nothing the
  // text can hold, and control characters take no part in any sentence: the
  // words around them are translated, they stay where they were.
  struct Case {
    // A break directly after a word only gives that word the code 2, as in "x/2 y/255". After a
    // blank the word before has already ended with 1, so the break appears as an empty word "/2".
    // Several literals are split in two, such as "BAD\xFF" "BYTE", because a hex escape takes in
    // every hex digit that follows and would swallow the B.
    const char* page;
    const char* words;
    const char* translated;
  } cases[] = {
      {"<meta charset=utf-8>arrow \xE2\x86\x92 keys", "/2 arrow/1 /2 keys/255 ",
       "<meta charset=utf-8>ARROW \xE2\x86\x92 KEYS"},
      {"x\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E" "y", "x/2 y/255 ", "X\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E" "Y"},
      {"(&#8594; and &#x2190;)", "(/2 and/1 /2 )/255 ", "(&#8594; AND &#x2190;)"},
      {"a &zzz; b &#0; c &#99999999999999999999; d", "a/1 /2 b/1 /2 c/1 /2 d/255 ",
       "A &zzz; B &#0; C &#99999999999999999999; D"},
      {"line\x01" "feed&#1;x", "line/2 feed/2 x/255 ", "LINE\x01" "FEED&#1;X"},
      {"<meta charset=utf-8>bad\xFF" "byte", "/2 bad/2 byte/255 ", "<meta charset=utf-8>BAD\xFF" "BYTE"},
      {"<meta charset=windows-1252>un\x81" "set", "/2 un/2 set/255 ", "<meta charset=windows-1252>UN\x81" "SET"},
      {"<img alt=\"a \xE2\x86\x92 b\" title=&#8594;x>", "/2 a/1 /2 b/2 /2 x/2 /255 ",
       "<img alt=\"A \xE2\x86\x92 B\" title=\"&#8594;X\">"},
      // References to characters of the text are text.
      {"&#151;&mdash;&#x2014;x &#150;", "\x97\x97\x97x/1 \x96/255 ", "&#151;&#151;&#151;X &#150;"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WordList(c.page), c.words) << c.page;
    EXPECT_EQ(RunPage(c.page, 8188, Uppercase), c.translated) << c.page;
    // One byte at a time, every reference and every UTF-8 sequence arrives in parts and has to be
    // put together again before it can be judged.
    EXPECT_EQ(RunPage(c.page, 1, Uppercase), c.translated) << c.page << " read a byte at a time";
  }
}

TEST(HtmlScanner, KeysCommandsAndVariablesAreCopiedAsWritten) {
  struct Case {
    // The whole element counts as one break, so its words never reach the callback. Nested
    // elements of the same name are counted: the outer <KBD> ends only at the second closing tag
    // after "C". "<code/>" has no content, so the "b" after it is translated. An element that is
    // not closed runs to the end of the page, but a title on the opening tag is still text.
    const char* page;
    const char* words;
    const char* translated;
  } cases[] = {
      {"Press <kbd>Shift</kbd>+<kbd>Tab</kbd> now", "Press/1 /2 +/2 now/255 ",
       "PRESS <kbd>Shift</kbd>+<kbd>Tab</kbd> NOW"},
      {"Type <code>ls -l</code> here", "Type/1 /2 here/255 ", "TYPE <code>ls -l</code> HERE"},
      {"<samp>Error</samp> and <var>name</var>", "/2 and/1 /2 /255 ", "<samp>Error</samp> AND <var>name</var>"},
      {"<KBD><kbd>Ctrl</kbd>+<kbd>C</KBD></kbd> x", "/2 x/255 ", "<KBD><kbd>Ctrl</kbd>+<kbd>C</KBD></kbd> X"},
      {"<code class=\"cmd\">apt <var>pkg</var> &amp; <b>go</b></code>.", "/2 ./255 ",
       "<code class=\"cmd\">apt <var>pkg</var> &amp; <b>go</b></code>."},
      {"<kbd title=\"The key\">Esc</kbd>", "/2 The/1 key/2 /255 ", "<kbd title=\"THE KEY\">Esc</kbd>"},
      {"a<code/>b", "a/2 b/255 ", "A<code/>B"},
      {"<b>Use <code>cd</code> to go</b>", "Use/1 /2 to/1 go/255 ", "<b>USE <code>cd</code> TO GO</b>"},
      {"unclosed <code>x <b>y</b>", "unclosed/1 /2 /255 ", "UNCLOSED <code>x <b>y</b>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WordList(c.page), c.words) << c.page;
    EXPECT_EQ(RunPage(c.page, 8188, Uppercase), c.translated) << c.page;
  }
}

TEST(HtmlScanner, AttributeValuesInSingleQuotesDoubleQuotesOrNone) {
  nvtest::ScanOptions redirect{"http://site.com/dir/page.html", "http://r/?u=", "", ""};
  // A value keeps the kind of quotes the page gave it, and a ">" between quotes does not end the
  // tag. A double quote is written as a reference even between single quotes. A rewritten address
  // always appears in double quotes in these cases, even if the page used single ones.
  struct Case {
    const char* page;
    const char* translated;
    bool redirected;
  } cases[] = {
      {"<img alt='big dog'>", "<img alt='BIG DOG'>", false},
      {"<img alt=\"big dog\">", "<img alt=\"BIG DOG\">", false},
      {"<img alt=big>", "<img alt=\"BIG\">", false},
      {"<img alt='say \"hi\"' src='a b.png'>", "<img alt='SAY &quot;HI&quot;' src='a b.png'>", false},
      {"<p title='a > b'>c", "<p title='A > B'>C", false},
      {"<a title='x > y' href='z.html'>link</a>", "<a title='x > y' href='z.html'>LINK</a>", false},
      {"<input type='submit' value='Go on'>", "<input type='submit' value='GO ON'>", false},
      {"<input value='Go' type='submit'>", "<input value='Go' type='submit'>", false},
      {"<a href='page.html'>x</a>", "<a href=\"http://r/?u=http://site.com/dir/page.html\">X</a>", true},
      {"<meta http-equiv='Refresh' content='5; URL=next.html'>",
       "<meta http-equiv='Refresh' content=\"5; URL=http://r/?u=http://site.com/dir/next.html\">", true},
  };
  // Only the cases marked as redirected are run with a base address, so only they get this line in
  // front.
  const std::string base = "<BASE HREF=\"http://site.com/dir/page.html\">\r\n";
  for (const Case& c : cases) {
    EXPECT_EQ(RunPage(c.page, 8188, Uppercase, c.redirected ? redirect : nvtest::ScanOptions{}),
              (c.redirected ? base : "") + c.translated)
        << c.page;
  }
  // An apostrophe that the translation brings into a value between single quotes.
  EXPECT_EQ(RunPage("<img alt='water'>", 8188, [](CScanWord& w) {
              // The new apostrophe would end the value early between single quotes, so it has to
              // come out as "&#39;".
              if (std::string(w.text.Text()) == "water") w.text = "d'agua";
            }), "<img alt='d&#39;agua'>");
}

TEST(HtmlScanner, MarkupAroundNoWordStaysWhereItStood) {
  // Empty elements (anchors, icons) and closing tags that close nothing hold
  // no word, so they cannot move with one: they end the text and stay.
  struct Case {
    const char* page;
    const char* translated;
  } cases[] = {
      {"<p>one <a name=\"top\"></a>two three</p>", "<p>ONE <a name=\"top\"></a>THREE TWO</p>"},
      {"<p>one <span class=\"icon\"> </span>two three</p>", "<p>ONE <span class=\"icon\"> </span>THREE TWO</p>"},
      {"<p>one two<i class=\"fa\"></I> three</p>", "<p>TWO ONE<i class=\"fa\"></I> THREE</p>"},
      {"<p>one </b>two three</p>", "<p>ONE </b>THREE TWO</p>"},
      {"<p><b></b>one two</p>", "<p><b></b>TWO ONE</p>"},
  };
  // Reversing the words makes the sentence limits visible. With the anchor as a break, "one" stays
  // alone and "two three" turns into "THREE TWO"; if the text ran on across it, "THREE" would come
  // first.
  for (const Case& c : cases) EXPECT_EQ(RunPage(c.page, 8188, Uppercase, {}, false, Reversed), c.translated) << c.page;
}

TEST(HtmlScanner, AnElementComesOutOnceWhateverTheWordOrder) {
  struct Case {
    const char* page;
    // When the order parts words that shared a tag, the tag is written once, around the first of
    // them to come out, and the others go without. If they stay side by side it spans them all:
    // "<b>red <i>car</i></b>" with its two words swapped becomes "<b><i>CAR</i> RED</b>".
    std::vector<std::size_t> order;
    const char* translated;
  } cases[] = {
      {"<p>the <b>red</b> car</p>", {0, 2, 1}, "<p>THE CAR <b>RED</b></p>"},
      {"<p><b>big red</b> car</p>", {2, 1, 0}, "<p>CAR <b>RED BIG</b></p>"},
      // Words of one run parted by the order: the run stays on the first.
      {"<p><b>one two</b> three</p>", {0, 2, 1}, "<p><b>ONE</b> THREE TWO</p>"},
      {"<p><a href=\"x.html\">open the</a> file</p>", {1, 2, 0}, "<p><a href=\"x.html\">THE</a> FILE OPEN</p>"},
      // The first word of a block moved away takes its tags along.
      {"<p><span class=\"a\"><b>one</b></span> two</p>", {1, 0}, "<p>TWO <span class=\"a\"><b>ONE</b></span></p>"},
      // The last word of a block moved forward: its element closes once, the
      // block's end tag after the last word written.
      {"<div>the red <b>car</b></div>", {0, 2, 1}, "<div>THE <b>CAR</b> RED</div>"},
      {"<p>the red <b>car</b></p>", {0, 2, 1}, "<p>THE <b>CAR</b> RED</p>"},
      {"<ul><li>the red <b>car</b></li></ul>", {0, 2, 1}, "<ul><li>THE <b>CAR</b> RED</li></ul>"},
      {"<tr><td>the red <b>car</b></td></tr>", {0, 2, 1}, "<tr><td>THE <b>CAR</b> RED</td></tr>"},
      {"<p>the red <i><b>car</b></i></p>", {0, 2, 1}, "<p>THE <i><b>CAR</b></i> RED</p>"},
      {"<p><a href=\"x.html\">the red <b>car</b></a></p>", {0, 2, 1},
       "<p><a href=\"x.html\">THE <b>CAR</b> RED</a></p>"},
      {"<p>the <b>red <i>car</i></b></p>", {0, 2, 1}, "<p>THE <b><i>CAR</i> RED</b></p>"},
      {"<p>the red <b>car</b> </p>", {0, 2, 1}, "<p>THE <b>CAR</b> RED </p>"},
  };
  for (const Case& c : cases) {
    // Ignores the number of words it is asked about, so every page in this table has to be a
    // single sentence with exactly as many words as its order has entries.
    auto order = [&](std::size_t) { return c.order; };
    EXPECT_EQ(RunPage(c.page, 8188, Uppercase, {}, false, order), c.translated) << c.page;
  }
}

TEST(HtmlScanner, NoInlineTagOpensTwiceOverStitchedPagesInAnyWordOrder) {
  const char* pieces[] = {
      "<b>", "</b>", "<i>", "</i>", "<a href=x.html>", "</a>", "<p>", " ", "\n", "word", "the", "dog", ".", "-",
      "&amp;", "&#233;", "&zzz;", "&", "<", "'", "<!--", "-->", "<img alt='", "<option>", "&nbsp;", "\xC3\xA9",
      "\xE2\x86\x92", "<span title=\"t t\">", "</span>", "<B>", "<kbd>", "</kbd>", "<code class='c'>", "</code>",
      "\x01", "&#0;", "<span></span>", "<a name=x> </a>", "\xFF"};
  const char* openers[] = {"<b>", "<i>", "<a href=x.html>", "<span title=\"t t\">", "<kbd>", "<code class='c'>"};
  // Takes its text by value to lower-case its own copy, so "<B>" is counted together with "<b>"
  // and a change of case cannot hide a second opening.
  auto count = [](std::string text, const char* what) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  std::mt19937 random(2025);
  for (int round = 0; round < 300; ++round) {
    std::string page;
    for (int n = 1 + static_cast<int>(random() % 50); n > 0; --n) page += pieces[random() % std::size(pieces)];
    // The seed is drawn once for each page and not inside the function, so the order depends only
    // on the page and the sentence length, however often it is asked for.
    const unsigned seed = static_cast<unsigned>(random());
    auto shuffled = [seed](std::size_t n) {
      std::vector<std::size_t> order(n);
      for (std::size_t i = 0; i < n; ++i) order[i] = i;
      std::mt19937 r(seed);
      std::shuffle(order.begin(), order.end(), r);
      return order;
    };
    const std::string out = RunPage(page, 8188, Uppercase, {}, false, shuffled);
    // A tag opened again for each group of parted words would push its count above the page's. The
    // bound is checked for every opener, including <kbd> and <code>, whose content is copied and
    // must not appear twice either.
    for (const char* opener : openers) ASSERT_LE(count(out, opener), count(page, opener)) << page << "\n=>\n" << out;
  }
}

// A page of `depth` nested inline tags around `sentences` short sentences.
std::string NestedPage(int depth, int sentences) {
  std::string page = "<p>";
  for (int i = 0; i < depth; ++i) page += "<b>";
  for (int i = 0; i < sentences; ++i) page += "Go home now. ";
  for (int i = 0; i < depth; ++i) page += "</b>";
  return page + "</p>";
}

// The scanner's work on tag lists for a page whose words all change.
std::uint64_t TagWorkOf(const std::string& page, std::string* output) {
  Fixture f(page);
  nvtest::PassWords(*f.scan, Uppercase);
  // The count has to be read while the scanner still exists, before Output deletes it.
  std::uint64_t work = f.scan->TagWork();
  *output = f.Output();
  return work;
}

TEST(HtmlScanner, NestedInlineTagsCostWorkInProportionToThePage) {
  std::string small, large;
  const std::uint64_t smallWork = TagWorkOf(NestedPage(300, 30), &small);
  // Depth and number of sentences both grow by four. If every sentence walked through the whole
  // nest of tags, the work would go from 300 * 30 = 9000 steps to 1200 * 120 = 144000, sixteen
  // times as much; the limit of 6 lies between that and the fourfold growth of the page.
  const std::uint64_t largeWork = TagWorkOf(NestedPage(1200, 120), &large);
  // Four times the page, about four times the work (a square would give sixteen).
  EXPECT_LT(largeWork, 6 * smallWork) << smallWork << " then " << largeWork;
  // Every tag still comes out, once.
  auto count = [](const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(large, "<b>"), 1200u);
  EXPECT_EQ(count(large, "</b>"), 1200u);
  // The words were replaced while all 1200 tags were open around them, so this also shows that no
  // sentence was broken up by tags closed and opened again.
  EXPECT_EQ(count(large, "GO HOME NOW."), 120u);
}

// The same when the block's last word is moved forward and the tags around
// the block close after it.
TEST(HtmlScanner, NestedInlineTagsClosedAfterAMovedWordCostWorkInProportion) {
  // Builds both the input and the expected output, so the two differ only in the words put inside
  // the nest.
  auto page = [](int depth, const char* words) {
    std::string text = "<p>";
    for (int i = 0; i < depth; ++i) text += "<b>";
    text += words;
    for (int i = 0; i < depth; ++i) text += "</b>";
    return text + "</p>";
  };
  auto run = [](const std::string& text, std::string* output) {
    Fixture f(text);
    nvtest::PassWords(*f.scan, Uppercase, [](std::size_t n) {
      std::vector<std::size_t> order(n);
      for (std::size_t i = 0; i < n; ++i) order[i] = i;
      // Swaps the last two words: three words give {0, 2, 1}. A sentence of one word keeps its
      // order, and the test on n also keeps n - 2 from wrapping below 0.
      if (n >= 2) std::swap(order[n - 2], order[n - 1]);
      return order;
    });
    const std::uint64_t work = f.scan->TagWork();
    *output = f.Output();
    return work;
  };
  std::string small, large;
  const std::uint64_t smallWork = run(page(15, "the red <i>car</i>"), &small);
  // The depth grows from 15 to 60 while the three words stay the same, so here the tags alone
  // account for the growth in work.
  const std::uint64_t largeWork = run(page(60, "the red <i>car</i>"), &large);
  EXPECT_LT(largeWork, 6 * smallWork) << smallWork << " then " << largeWork;
  EXPECT_EQ(large, page(60, "THE <i>CAR</i> RED"));
}

}  // namespace

namespace {

// The page and what comes out when every word is written in upper case.
struct SPage {
  const char* page;
  const char* translated;
};

// Words handed back unchanged give the page back, wherever its input is cut.
void ExpectPassThroughAtEveryCut(const std::string& page) {
  const std::string_view whole(page);
  // The cut runs from 0 up to the full length, so a page of 10 bytes is run 11 times, the first
  // and last time with one empty piece. The pieces are views into the page and copy nothing.
  for (std::size_t cut = 0; cut <= page.size(); ++cut)
    ASSERT_EQ(nvtest::RunPieces({whole.substr(0, cut), whole.substr(cut)}), page) << "cut at " << cut;
}

// The value of the attribute is text of its own and is handed out before the content of the
// element. The inline tags and the empty element that follow it must still come out once, in place
// and in the page's order. The first cases reduce this to an empty or one-letter value followed by
// nested <b> tags, some left unclosed.
TEST(HtmlScanner, IconsAfterATranslatedAttributeKeepTheirMarkup) {
  // An empty inline element (an icon) inside an inline one, right after a tag
  // whose title, alternative text or caption is translated.
  const SPage cases[] = {
      {"<p alt=><b><b></b>", "<p alt=><b><b></b>"},
      {"<p alt=\"a\"><b><b></b></b>", "<p alt=\"A\"><b><b></b></b>"},
      {"<p alt=\"\"><b><b></b>x", "<p alt=\"\"><b><b></b>X"},
      {"<li title=\"Save\"><strong><i class=\"fa fa-save\"></i> Save the file</strong></li>",
       "<li title=\"SAVE\"><strong><i class=\"fa fa-save\"></i> SAVE THE FILE</strong></li>"},
      {"<p title='Save'><strong><i class=\"fa fa-save\"></i> Save the file</strong></p>",
       "<p title='SAVE'><strong><i class=\"fa fa-save\"></i> SAVE THE FILE</strong></p>"},
      {"<div title=Save><strong><i class=\"fa fa-save\"></i> Save the file</strong></div>",
       "<div title=\"SAVE\"><strong><i class=\"fa fa-save\"></i> SAVE THE FILE</strong></div>"},
      {"<button title=\"Save\" type=button><b><i class=\"icon\"></i>Save</b></button>",
       "<button title=\"SAVE\" type=button><b><i class=\"icon\"></i>SAVE</b></button>"},
      {"<img alt=\"Logo\" src=a.png><b><i class=\"x\"></i> Brand name</b>",
       "<img alt=\"LOGO\" src=a.png><b><i class=\"x\"></i> BRAND NAME</b>"},
      {"<img alt=\"Logo\"><a href=\"#\"><em><span class=\"i\"> </span></em> Home page</a>",
       "<img alt=\"LOGO\"><a href=\"#\"><em><span class=\"i\"> </span></em> HOME PAGE</a>"},
      {"<li title=\"Menu\"><b><i></i><i></i> two icons</b> after</li>",
       "<li title=\"MENU\"><b><i></i><i></i> TWO ICONS</b> AFTER</li>"},
      {"<li title=\"Menu\"><b><i class=\"a\"></i> one <i class=\"b\"></i> two</b></li>",
       "<li title=\"MENU\"><b><i class=\"a\"></i> ONE <i class=\"b\"></i> TWO</b></li>"},
      {"<li title=\"Menu\"><b><span><i class=\"a\"></i></span> nested</b></li>",
       "<li title=\"MENU\"><b><span><i class=\"a\"></i></span> NESTED</b></li>"},
      {"<p title=\"Tip\">Text <b><i class=\"fa\"></i> bold</b> more</p>",
       "<p title=\"TIP\">TEXT <b><i class=\"fa\"></i> BOLD</b> MORE</p>"},
      {"<input type=submit value=\"Send it\"><b><i class=\"fa\"></i> Sent</b>",
       "<input type=submit value=\"SEND IT\"><b><i class=\"fa\"></i> SENT</b>"},
  };
  for (const SPage& c : cases) {
    // The unchanged run covers every place where the input can be cut; the run below then checks
    // the same page with changed words, which takes the path that writes tags anew.
    ExpectPassThroughAtEveryCut(c.page);
    EXPECT_EQ(RunPage(c.page, 8188, Uppercase), c.translated) << c.page;
  }
}

TEST(HtmlScanner, FormTextScriptsAndStylesEndAtTheirClosingTagAsWritten) {
  // A form's text is sent with the form: it goes out as written, as a
  // preformatted block does. A closing tag ends its element in any case and
  // with blanks before its '>', but not a longer name that begins like it.
  struct Case {
    // The copied element appears as one empty word "/2", and the first text handed out is what
    // follows its closing tag. "</textareas>" and "</prefix>" only begin like the closing tag and
    // are passed over, while a blank, a line end or a "/" before the ">" is accepted. A script
    // whose closing tag is never finished takes the rest of the page.
    const char* page;
    const char* words;
    const char* translated;
  } cases[] = {
      {"<textarea name=t>  Dear  <b>sir</b> &amp; x\n</textarea> after", "/2 after/255 ",
       "<textarea name=t>  Dear  <b>sir</b> &amp; x\n</textarea> AFTER"},
      {"<TEXTAREA>x</TextArea >y", "/2 y/255 ", "<TEXTAREA>x</TextArea >Y"},
      {"<textarea>a</textareas> b</textarea>c", "/2 c/255 ", "<textarea>a</textareas> b</textarea>C"},
      {"<script>var a = \"</scripts>\";</script >Text", "/2 Text/255 ",
       "<script>var a = \"</scripts>\";</script >TEXT"},
      {"<style>p{}</STYLE\n>Text", "/2 Text/255 ", "<style>p{}</STYLE\n>TEXT"},
      {"<script>x</script/>Text", "/2 Text/255 ", "<script>x</script/>TEXT"},
      {"<kbd>Ctrl</kbd >+<kbd>C</KBD\t> now", "/2 +/2 now/255 ", "<kbd>Ctrl</kbd >+<kbd>C</KBD\t> NOW"},
      {"<code>a <code>b</code> c</code > d", "/2 d/255 ", "<code>a <code>b</code> c</code > D"},
      {"<pre>a</prefix>b</pre >c", "/2 c/255 ", "<pre>a</prefix>b</pre >C"},
      {"<script>x</script", "/2 /255 ", "<script>x</script"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WordList(c.page), c.words) << c.page;
    EXPECT_EQ(RunPage(c.page, 8188, Uppercase), c.translated) << c.page;
    ExpectPassThroughAtEveryCut(c.page);
  }
}

// Every word written twice over, as a translation that changes every word.
void Doubled(CScanWord& w) { w.text = w.text + w.text; }

// Doubling shows how each character is written when it occurs more often than on the page: both
// copies use the page's own form, so "&#x20AC;10." gives "&#x20AC;" twice. A raw accented byte
// after a reference to the same character takes that reference's form, and "&eacute" without its
// semicolon is written with one.
TEST(HtmlScanner, ChangedWordsKeepHowThePageWroteReferencesAndTags) {
  // A reference comes out as the page wrote it; "&#" without a digit names
  // nothing and stays where it stood, like other references to no character.
  const SPage references[] = {
      {"<p>It costs &#x20AC;10.", "<p>ItIt costscosts &#x20AC;10.&#x20AC;10."},
      {"<p>&#128;9 &euro;8 &#x80;7", "<p>&#128;9&#128;9 &euro;8&euro;8 &#x80;7&#x80;7"},
      {"caf&#233; caf&eacute; caf&#xE9; caf\xE9", "caf&#233;caf&#233; caf&eacute;caf&eacute; caf&#xE9;caf&#xE9; "
                                                 "caf&#xE9;caf&#xE9;"},
      {"a&#60;b x&lt;y", "a&#60;ba&#60;b x&lt;yx&lt;y"},
      {"caf&eacute", "caf&eacute;caf&eacute;"},
      {"The &#; sign and &#x; too", "TheThe &#; signsign andand &#x; tootoo"},
  };
  for (const SPage& c : references) {
    EXPECT_EQ(RunPage(c.page, 8188, Doubled), c.translated) << c.page;
    EXPECT_EQ(RunPage(c.page, 1, Doubled), c.translated) << c.page << " read a byte at a time";
  }
  EXPECT_EQ(WordList("The &#; sign"), "The/1 /2 sign/255 ");

  // An inline tag moved with its words keeps the name the page wrote.
  struct Case {
    // When an element is moved, its closing tag is made from the name in the opening tag and not
    // copied from the page: "<B CLASS=\"x\">red</b>" ends in "</B>", and "<Span>" closed by
    // "</SPAN>" ends in "</Span>".
    const char* page;
    std::vector<std::size_t> order;
    const char* translated;
  } moved[] = {
      {"<p>the <B>red</B> car</p>", {0, 2, 1}, "<p>THE CAR <B>RED</B></p>"},
      {"<p>the <B CLASS=\"x\">red</b> car</p>", {0, 2, 1}, "<p>THE CAR <B CLASS=\"x\">RED</B></p>"},
      {"<p><Span>one <I>two</I></SPAN> three</p>", {2, 1, 0}, "<p>THREE <Span><I>TWO</I> ONE</Span></p>"},
  };
  for (const Case& c : moved) {
    auto order = [&](std::size_t) { return c.order; };
    EXPECT_EQ(RunPage(c.page, 8188, Uppercase, {}, false, order), c.translated) << c.page;
  }
}

// An icon: an empty element, written as a pair of tags or as one ending in
// "/>". One that begins an inline element's content comes out right after the
// element's opening, wherever the element's words go; one that ends the
// content of an element around one word comes out after that word. Either
// way the element stays on its words and the icon inside it, in the order the
// page wrote them, and the sentence is read on across it.
TEST(HtmlScanner, AnIconStaysInsideItsElementWhereverTheElementsWordsGo) {
  struct Case {
    const char* page;
    // Meant for the one sentence the page should form. The blanks and icons inside the element do
    // not count as words, so "open the <em><i class=\"i\"></i>new</em> items" has four entries.
    std::vector<std::size_t> order;
    const char* translated;
  } cases[] = {
      {"<p><em><i class=\"i\"></i>new</em> items</p>", {1, 0}, "<p>ITEMS <em><i class=\"i\"></i>NEW</em></p>"},
      {"<p><em>new<i class=\"i\"></i></em> items</p>", {1, 0}, "<p>ITEMS <em>NEW<i class=\"i\"></i></em></p>"},
      {"<p><em><i class=\"i\"></i> new</em> items</p>", {1, 0}, "<p>ITEMS <em><i class=\"i\"></i> NEW</em></p>"},
      {"<p><em><span class=\"icon\"> </span>new</em> items</p>", {1, 0},
       "<p>ITEMS <em><span class=\"icon\"> </span>NEW</em></p>"},
      {"<p><em><i class=\"i\"/>new</em> items</p>", {1, 0}, "<p>ITEMS <em><i class=\"i\"/>NEW</em></p>"},
      {"<p><EM><I CLASS=i></I >new</EM> items</p>", {1, 0}, "<p>ITEMS <EM><I CLASS=i></I >NEW</EM></p>"},
      {"<p><b><em><i class=\"i\"></i>new</em></b> items</p>", {1, 0},
       "<p>ITEMS <b><em><i class=\"i\"></i>NEW</em></b></p>"},
      {"<p><b><em>new<i class=\"i\"></i></em></b> items</p>", {1, 0},
       "<p>ITEMS <b><em>NEW<i class=\"i\"></i></em></b></p>"},
      {"<p>open the <em><i class=\"i\"></i>new</em> items</p>", {0, 1, 3, 2},
       "<p>OPEN THE ITEMS <em><i class=\"i\"></i>NEW</em></p>"},
      {"<div>open the network <b>connection<i class=\"i\"></i></b></div>", {0, 1, 3, 2},
       "<div>OPEN THE <b>CONNECTION<i class=\"i\"></i></b> NETWORK</div>"},
      {"<p>the <a href=\"n.html\"><i class=\"i\"></i>new</a>, <b>red</b> car</p>", {0, 3, 2, 1},
       "<p>THE CAR <b>RED</b> <a href=\"n.html\"><i class=\"i\"></i>NEW</a>,</p>"},
      // Icons one after the other, blanks between or none.
      {"<p><em><i class=\"a\"></i><i class=\"b\"/>new</em> items</p>", {1, 0},
       "<p>ITEMS <em><i class=\"a\"></i><i class=\"b\"/>NEW</em></p>"},
      {"<p><em><i class=\"a\"></i> <span title=\"x > y\"> </span> new</em> items</p>", {1, 0},
       "<p>ITEMS <em><i class=\"a\"></i> <span title=\"x > y\"> </span> NEW</em></p>"},
      {"<p><em><i class=\"a\"></i><b>new</b></em> items</p>", {1, 0},
       "<p>ITEMS <em><i class=\"a\"></i><b>NEW</b></em></p>"},
      {"<p><em><i class=\"a\"></i> <a href=\"n.html\"><i class=\"b\"></i>new</a></em> items</p>", {1, 0},
       "<p>ITEMS <em><i class=\"a\"></i> <a href=\"n.html\"><i class=\"b\"></i>NEW</a></em></p>"},
      // At the start of an element of several words it stays at its start.
      {"<p><a href=\"h.html\"><i class=\"fa\"></i>home page</a> now</p>", {2, 1, 0},
       "<p>NOW <a href=\"h.html\"><i class=\"fa\"></i>PAGE HOME</a></p>"},
      {"<p><a href=\"h.html\"><i class=\"fa\"></i> home page</a> now</p>", {2, 1, 0},
       "<p>NOW <a href=\"h.html\"><i class=\"fa\"></i> PAGE HOME</a></p>"},
      // An image without text to translate is one too.
      {"<p><em><img src=\"x.png\">new</em> items</p>", {1, 0}, "<p>ITEMS <em><img src=\"x.png\">NEW</em></p>"},
      {"<p><em>new<img src=\"x.png\"></em> items</p>", {1, 0}, "<p>ITEMS <em>NEW<img src=\"x.png\"></em></p>"},
      {"<p><em><IMG SRC=x.png ALT=\"\" /> new</em> items</p>", {1, 0},
       "<p>ITEMS <em><IMG SRC=x.png ALT=\"\" /> NEW</em></p>"},
      {"<p><em><i class=\"a\"></i><img src=\"x.png\" title=\" \">new</em> items</p>", {1, 0},
       "<p>ITEMS <em><i class=\"a\"></i><img src=\"x.png\" title=\" \">NEW</em></p>"},
      {"<p>open the <a href=\"n.html\"><img src=\"n.png\" alt=\"\">new</a> items</p>", {0, 1, 3, 2},
       "<p>OPEN THE ITEMS <a href=\"n.html\"><img src=\"n.png\" alt=\"\">NEW</a></p>"},
      // Blanks that begin an element's content stay inside it, and a blank
      // after the blank that ended the word before neither ends the sentence
      // nor opens an element of its own.
      {"<p>open the <em> new</em> items</p>", {0, 1, 3, 2}, "<p>OPEN THE ITEMS <em> NEW</em></p>"},
      {"<p>open the <em>  <i class=\"i\"></i> new</em> items</p>", {0, 1, 3, 2},
       "<p>OPEN THE ITEMS <em>  <i class=\"i\"></i> NEW</em></p>"},
      {"<p>open the <em>new </em> items</p>", {0, 1, 3, 2}, "<p>OPEN THE ITEMS <em>NEW</em></p>"},
      {"<p>open the <b><em> new</em></b> items</p>", {0, 1, 3, 2}, "<p>OPEN THE ITEMS <b><em> NEW</em></b></p>"},
  };
  for (const Case& c : cases) {
    // A sentence of another length (the text broken where it should not be)
    // keeps its order.
    auto order = [&](std::size_t n) {
      // Starts as the unchanged order 0, 1, 2 and so on. If an icon wrongly split the sentence,
      // the shorter parts would keep their order and the comparison would fail with readable
      // output, instead of the order pointing at words that are not there.
      std::vector<std::size_t> same(n);
      for (std::size_t k = 0; k < n; ++k) same[k] = k;
      return n == c.order.size() ? c.order : same;
    };
    EXPECT_EQ(RunPage(c.page, 8188, Uppercase, {}, false, order), c.translated) << c.page;
    EXPECT_EQ(RunPage(c.page, 1, Uppercase, {}, false, order), c.translated) << c.page << " read a byte at a time";
    ExpectPassThroughAtEveryCut(c.page);
  }
  // Where an icon is neither, it stays where it stood and ends the text, as
  // markup around no word does: amid the words of its element, after a blank
  // that ends a word, at the end of an element of several words.
  const SPage kept[] = {
      {"<p><b>one <i class=\"i\"></i>two</b> three</p>", "<p><b>ONE <i class=\"i\"></i></b>THREE TWO</p>"},
      {"<p><a href=\"h.html\">home page<i class=\"fa\"></i></a> now</p>",
       "<p><a href=\"h.html\">PAGE HOME<i class=\"fa\"></i></a> NOW</p>"},
      {"<p><b>new <i class=\"i\"></i></b> items</p>", "<p><b>NEW <i class=\"i\"></i></b> ITEMS</p>"},
      {"<p><b x=y/>new</b> items</p>", "<p>ITEMS <b x=y/>NEW</b></p>"},
      {"<p><em><i class=\"a\"></i></em> items</p>", "<p><em><i class=\"a\"></i></em> ITEMS</p>"},
      {"<p><em><img src=\"x.png\"></em> items</p>", "<p><em><img src=\"x.png\"></em> ITEMS</p>"},
      {"<p><b>one <img src=\"x.png\">two</b></p>", "<p><b>ONE <img src=\"x.png\">TWO</b></p>"},
      {"<p><em><img src=\"x.png\" alt=\"a picture\"> </em> items</p>",
       "<p><em><img src=\"x.png\" alt=\"PICTURE A\"> </em> ITEMS</p>"},
      // An image with text to translate cannot trail its word: the text
      // breaks at it, after the word.
      {"<p><em>new<img src=\"x.png\" alt=\"a picture\"></em> items</p>",
       "<p><em>NEW<img src=\"x.png\" alt=\"PICTURE A\"></em> ITEMS</p>"},
  };
  for (const SPage& c : kept) {
    // Reversing each part shows where the text was broken. In the first page "one" stands alone
    // before the icon, and "two three" after it is turned round. The <b> has already been written
    // around the first part and the icon, so it closes there and "TWO" goes out without it.
    EXPECT_EQ(RunPage(c.page, 8188, Uppercase, {}, false, Reversed), c.translated) << c.page;
    ExpectPassThroughAtEveryCut(c.page);
  }
  // An image whose alternative text or title is translated leads the words
  // after it as it would have been written where it stood: its text a
  // sentence of its own, translated, its address rewritten. The text before
  // it ends there, without the elements the image leads.
  const nvtest::ScanOptions redirect{"http://site.com/dir/page.html", "http://r/?u=", "", ""};
  const std::string base = "<BASE HREF=\"http://site.com/dir/page.html\">\r\n";
  struct SImage {
    const char* image;
    const char* written;  // as written where it stood, its words last first
  } images[] = {
      {"<img src=\"x.png\" alt=\"a picture\">", "<img src=\"x.png\" alt=\"PICTURE A\">"},
      {"<IMG title=pic SRC=x.png>", "<IMG title=\"PIC\" SRC=x.png>"},
      {"<img alt='big &amp; small' src='x.png'/>", "<img alt='SMALL &amp; BIG' src='x.png'/>"},
      {"<img longdesc=\"d.html\" alt=\"a picture\" src=\"x.png\">",
       "<img longdesc=\"http://r/?u=http://site.com/dir/d.html\" alt=\"PICTURE A\" src=\"x.png\">"},
  };
  for (const SImage& i : images) {
    // Only the image with a longdesc has an address that is rewritten, so only that one runs with
    // the redirect and gets the base line in front.
    const bool redirected = std::string(i.image).find("longdesc") != std::string::npos;
    const nvtest::ScanOptions options = redirected ? redirect : nvtest::ScanOptions{};
    const std::string head = redirected ? base : "";
    const std::string image = i.image;
    const std::string written = i.written;
    // Checks the written form of the image by itself first, since the pages below insert that form
    // into their expected output.
    EXPECT_EQ(RunPage("<p>" + image + "</p>", 8188, Uppercase, options, false, Reversed), head + "<p>" + written + "</p>");
    // The "@" marks where the image goes. Its text is a sentence of its own and splits the words
    // around it: in "open the <em>@new</em> items" the part before becomes "THE OPEN" and the part
    // after becomes "ITEMS" followed by the element with its image and "NEW".
    const SPage pages[] = {
        {"<p><em>@new</em> items</p>", "<p>ITEMS <em>@NEW</em></p>"},
        {"<p>open the <em>@new</em> items</p>", "<p>THE OPEN ITEMS <em>@NEW</em></p>"},
        {"<p>open the <b><em>@ new</em></b> items</p>", "<p>THE OPEN ITEMS <b><em>@ NEW</em></b></p>"},
        {"<p>open the <em> <i class=\"i\"></i>@new</em> items</p>", "<p>THE OPEN ITEMS <em> <i class=\"i\"></i>@NEW</em></p>"},
        {"<p>open <em>@@new</em> items</p>", "<p>OPEN ITEMS <em>@@NEW</em></p>"},
    };
    for (const SPage& c : pages) {
      std::string page = c.page, translated = c.translated;
      // Searches from the start again after each replacement until no "@" is left, which handles
      // two images in a row. It ends only because no image text contains an "@" itself.
      for (std::size_t at; (at = page.find('@')) != std::string::npos;) page.replace(at, 1, image);
      for (std::size_t at; (at = translated.find('@')) != std::string::npos;) translated.replace(at, 1, written);
      EXPECT_EQ(RunPage(page, 8188, Uppercase, options, false, Reversed), head + translated) << page;
      EXPECT_EQ(RunPage(page, 1, Uppercase, options, false, Reversed), head + translated) << page << " a byte at a time";
      ExpectPassThroughAtEveryCut(page);
    }
  }
  // One without text has its address rewritten as well.
  EXPECT_EQ(RunPage("<p><em><img longdesc=\"d.html\" src=\"x.png\">new</em> items</p>", 8188, Uppercase, redirect, false,
                    Reversed),
            base + "<p>ITEMS <em><img longdesc=\"http://r/?u=http://site.com/dir/d.html\" src=\"x.png\">NEW</em></p>");
  // A line break stays where it stood, inside its element: nothing of the
  // page is lost or comes out twice.
  const char* breaks[] = {
      "<p><em><br>new</em> items</p>",
      "<p><em>new<br></em> items</p>",
      "<p><em>new<br>old</em> items</p>",
      "<p>open the <em><br> new</em> items</p>",
      "<p>open the <em> <br>new</em> items</p>",
      "<p><em><img src=\"x.png\"><br>new</em> items</p>",
      "<p><em><br><img src=\"x.png\" alt=\"a picture\">new</em> items</p>",
  };
  auto count = [](const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  for (const std::string page : breaks) {
    // The exact output is not laid down for these pages. It is enough that each tag and each word
    // occurs as often as on the page, in whatever order the reversed parts come out.
    const std::string out = RunPage(page, 8188, Uppercase, {}, false, Reversed);
    for (const std::string markup : {"<br>", "<em>", "</em>", "<img"})
      EXPECT_EQ(count(out, markup), count(page, markup)) << markup << " in " << out;
    // The output is searched for the upper-case form and the page for the lower-case one. A word
    // that went out untranslated would therefore be missing from the first count and fail the
    // comparison.
    for (const std::string word : {"new", "items", "old", "open", "the", "picture"})
      EXPECT_EQ(count(out, Upper(word.c_str())), count(page, word)) << word << " in " << out;
    ExpectPassThroughAtEveryCut(page);
  }
}

}  // namespace

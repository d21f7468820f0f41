// Whole pages through the engine: the HTML scanner reads the page from a pipe,
// the test modules translate it sentence by sentence over the test dictionary,
// and the scanner writes the translation back with the page's markup.

#include <string>
#include <thread>

#include "engine/TranslatePage.h"
#include "server/ScanHtml.h"
#include "tests/engine/XferFixture.h"

namespace nvfake {
namespace {

class PageTest : public XferTest {
 protected:
  // The worker's loop over one page.
  std::string TranslatePage(const std::string& page) {
    CPipe in, out;
    in.Open();
    out.Open();
    std::thread writer([&] {
      for (std::size_t at = 0; at < page.size(); at += 4096) {
        std::size_t n = std::min<std::size_t>(4096, page.size() - at);
        in.Write(page.data() + at, static_cast<std::uint32_t>(n), 1);
      }
      in.Write(nullptr, 0, 0);
    });
    std::string result;
    std::thread reader([&] {
      char buffer[4096];
      for (;;) {
        std::uint32_t n = sizeof buffer;
        if (!out.Read(buffer, &n, 1)) break;
        result.append(buffer, n);
      }
    });
    {
      CScanHtml scan(kSource, kTarget, &in, &out, CStr(), CStr(), CStr(), CStr());
      ::TranslatePage(source, target, scan);
    }
    writer.join();
    reader.join();
    return result;
  }
};

TEST_F(PageTest, APageComesBackTranslatedWithItsMarkup) {
  const std::string page =
      "<html><head><title>The dog</title></head><body>\n"
      "<p>The <b>dog</b> sees the house.</p>\n"
      "<p>the dog and <i>the cat</i> run!</p><p>Zorg <a href=\"x.html\">zzz</a> runs.</p>"
      "<p>The <b>dogs</b> <i>run</i> .</p><p>the dog sees <b>the house</b> .</p></body></html>";
  EXPECT_EQ(TranslatePage(page),
            "<html><head><title>Zo brak</title></head><body>\n"
            "<p>Zo <b>brak</b> vizi za dunta.</p>\n"
            "<p>zo brak <i>kazo felko</i> kori!</p><p>Zorg <a href=\"x.html\">zzz</a> kori.</p>"
            "<p>Zos <b>braks</b> <i>korim</i> .</p><p>zo brak vizi <b>za dunta</b> .</p></body></html>");
}

TEST_F(PageTest, WhatIsNotTranslatedComesOutAsItCameIn) {
  // Unknown words, references, comments, scripts, spacing and a quoted group
  // that the test module cannot read stay as they stood; attribute texts,
  // list items and phrases are translated.
  const std::string page =
      "<div>the dog sees &quot;the <b>cat</b>&quot; .<br>xyz  abc<!-- c --> zzz.<script>the dog</script>"
      "<ul><li>the dog</li><li>New York</li></ul><img alt=\"the dog\" src=a.png>the bird runs very .</div>";
  EXPECT_EQ(TranslatePage(page),
            "<div>zo brak vizi &quot;the <b>cat</b>&quot; .<br>xyz  abc<!-- c --> zzz.<script>the dog</script>"
            "<ul><li>zo brak</li><li>Nuva Yorka</li></ul><img alt=\"zo brak\" src=a.png>zo pipex kori takka .</div>");
}

TEST_F(PageTest, APageWithoutTranslatableTextIsUnchanged) {
  const std::string page = "<p>Lorem <em>ipsum</em> dolor, sit amet.</p>\n<pre>  a  b </pre>&amp; &#233;t&eacute;";
  EXPECT_EQ(TranslatePage(page), page);
}

}  // namespace
}  // namespace nvfake

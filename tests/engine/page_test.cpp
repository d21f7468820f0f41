// Whole pages through the HTML scanner and the parser objects: while sentences
// are copied (not yet transferred), a page comes out byte for byte as it went
// in, whatever the reader split, linked, quoted or looked up.

#include <filesystem>

#include "engine/TranslatePage.h"
#include "server/ScanHtml.h"
#include "tests/engine/fixtures/EngineFixture.h"

namespace nvfake {
namespace {

class PageTest : public EngineTest {
 protected:
  std::string Run(const std::string& page, bool loaded) {
    CPipe in, out;
    in.Open();
    out.Open();
    in.Write(page.data(), static_cast<std::uint32_t>(page.size()), 0);
    in.Write(nullptr, 0, 0);
    {
      CScanHtml scan(kSource, kTarget, &in, &out, "", "", "", "");
      CParse source;
      CParse target;
      if (loaded) {
        EXPECT_EQ(source.LoadLanguageModules(&dic, kSource, 0, 1), S_OK);
        EXPECT_EQ(target.LoadLanguageModules(&dic, kTarget, kSource, 0), S_OK);
      }
      TranslatePage(source, target, scan);
    }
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

TEST_F(PageTest, PagesComeOutAsTheyWentIn) {
  std::vector<std::string> pages = {
      "<html><body><p>The dog runs. <b>the</b> cat and well-known \"quoted words\" (here) John's cat!</p>"
      "<p>Hello &amp; good-bye &mdash; a/b/c and q&eacute;.</p></body></html>\n",
      "plain text without end marks and a trailing blank ",
      "",
  };
  for (const std::string& page : pages) {
    SCOPED_TRACE(page.substr(0, 60));
    EXPECT_EQ(Run(page, false), page);
    EXPECT_EQ(Run(page, true), page);
  }
  // The scanner's corpus, through parsers without modules. (With the test
  // modules, runs of capitalised words are joined into one changed word, which
  // the scanner writes with one blank and its own escapes.)
  for (const auto& entry : std::filesystem::directory_iterator(nvtest::SourceDir() / "tests/server/pages")) {
    std::string page = nvtest::ReadFile(entry.path());
    SCOPED_TRACE(entry.path().filename().string());
    EXPECT_EQ(Run(page, false), page);
  }
  EXPECT_EQ(LiveObjects(), 0);
}

}  // namespace
}  // namespace nvfake

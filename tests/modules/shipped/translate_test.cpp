// English pages with markup translated into Portuguese end to end, through the
// build installed with scripts/install.sh (plain sentences are the cases of
// tests/translation/): inline tags stay on the words they wrapped, wherever the
// Portuguese order puts those words.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/Installed.h"

namespace {

namespace fs = std::filesystem;

class Translation : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { build = new nvtest::InstalledBuild(); }
  static void TearDownTestSuite() {
    delete build;
    build = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(build->Installed()) << "scripts/install.sh failed"; }

  static std::string TranslatePage(const std::string& page) {
    int status = 0;
    std::string out = nvtest::DecodeReferences(build->Translate(page, &status));
    EXPECT_EQ(status, 0) << "nolvex-translate failed";
    return out;
  }

  static inline nvtest::InstalledBuild* build = nullptr;
};

TEST_F(Translation, TheExamplePage) {
  const std::string out = TranslatePage(nvtest::ReadFile(nvtest::SourceDir() / "data" / "examples" / "welcome.html"));
  for (const char* text : {"Ele <b>lê</b> um livro toda manhã."})
    EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
}

TEST_F(Translation, InlineMarkupStaysOnItsWords) {
  struct SCase {
    const char* english;
    const char* portuguese;
  };
  const SCase cases[] = {
      {"He <b>reads</b> a book every morning.", "Ele <b>lê</b> um livro toda manhã."},
      // The adjective follows the noun and takes its tag along.
      {"The <i>old</i> women sell fresh fish.", "As mulheres <i>velhas</i> vendem peixe fresco."},
      {"Yesterday <b>his daughter</b> visited him.", "Ontem <b>sua filha</b> o visitou."},
  };
  std::string page = "<html><body>\n";
  for (const SCase& c : cases) page += std::string("<p>") + c.english + "</p>\n";
  page += "</body></html>\n";
  const std::string out = TranslatePage(page);
  const std::vector<std::string> paragraphs = nvtest::Paragraphs(out);
  ASSERT_EQ(paragraphs.size(), std::size(cases)) << out;
  for (std::size_t i = 0; i < paragraphs.size(); ++i) EXPECT_EQ(paragraphs[i], cases[i].portuguese) << cases[i].english;
}

// Nothing of the source is lost: a word repeated next to itself, a long run of
// one word, and a 0 byte inside a word (a control character: it stays where
// it was and the words on either side are translated).
TEST_F(Translation, EverySourceWordIsTranslatedOrKept) {
  std::string run;
  for (int i = 0; i < 500; ++i) run += i == 0 ? "the" : " the";
  std::string expectedRun;
  for (int i = 0; i < 500; ++i) expectedRun += i == 0 ? "o" : " o";
  const std::string page = "<p>I saw the the dog.</p>\n<p>" + run + "</p>\n<p>The house" + std::string(1, '\0') +
                           "garden is big.</p>\n";
  const std::string out = TranslatePage(page);
  EXPECT_NE(out.find(" o o cachorro.</p>"), std::string::npos) << out;
  EXPECT_NE(out.find("<p>" + expectedRun + "</p>"), std::string::npos) << out.substr(0, 300);
  EXPECT_NE(out.find("<p>A casa" + std::string(1, '\0') + "jardim é grande.</p>"), std::string::npos) << out;
}

// A page far larger than what the server buffers for a job goes through the
// client, which reads while it writes. The page is made here, not kept.
TEST_F(Translation, HundredMegabytePageThroughTheClient) {
  const std::string filler = "<!-- " + std::string(1 << 20, 'x') + " -->\n";
  std::string page, expected;
  for (int i = 0; i < 100; ++i) {
    page += "<p>Click the button.</p>\n" + filler;
    expected += "<p>Clique no bot&atilde;o.</p>\n" + filler;
  }
  const fs::path in = build->Scratch() / "large.html";
  const fs::path out = build->Scratch() / "large.out";
  std::ofstream(in, std::ios::binary) << page;
  page.clear();
  ASSERT_EQ(nvtest::RunProgram({(build->Folder() / "bin" / "nolvex-translate").string(), in.string()},
                               nvtest::OutputTo(out.string())),
            0);
  const std::string got = nvtest::ReadFile(out);
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected) << "the translated page differs";
  fs::remove(in);
  fs::remove(out);
}

// A damaged or empty system dictionary or paradigm file is refused: the client
// fails, says which file, and writes no page as if it were translated.
TEST_F(Translation, DamagedSystemFilesAreRefusedByName) {
  const fs::path system = build->Folder() / "dic" / "system";
  const fs::path page = build->Scratch() / "damaged.html";
  const fs::path out = build->Scratch() / "damaged.out";
  const fs::path errors = build->Scratch() / "damaged.err";
  std::ofstream(page, std::ios::binary) << "<p>The girls read the books.</p>\n";
  const std::string client = (build->Folder() / "bin" / "nolvex-translate").string();
  struct SDamage {
    const char* file;
    bool empty;  // else cut to its first 3000 bytes
  };
  for (const SDamage& d : {SDamage{"09.frm", true}, SDamage{"16.frm", true}, SDamage{"16.frm", false},
                           SDamage{"09_16.dic", true}, SDamage{"16_09.dic", false}}) {
    SCOPED_TRACE(std::string(d.file) + (d.empty ? " empty" : " cut short"));
    const fs::path file = system / d.file;
    const std::string good = nvtest::ReadFile(file);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << (d.empty ? std::string() : good.substr(0, 3000));
    EXPECT_EQ(nvtest::RunProgram({client, page.string()}, nvtest::OutputTo(out.string(), errors.string())), 1);
    EXPECT_EQ(nvtest::ReadFile(out), "");
    EXPECT_NE(nvtest::ReadFile(errors).find(file.string() + " is damaged"), std::string::npos)
        << nvtest::ReadFile(errors);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << good;
  }
  EXPECT_EQ(nvtest::RunProgram({client, page.string()}, nvtest::OutputTo(out.string())), 0);
  EXPECT_EQ(nvtest::DecodeReferences(nvtest::ReadFile(out)), "<p>As meninas leem os livros.</p>\n");
}

}  // namespace

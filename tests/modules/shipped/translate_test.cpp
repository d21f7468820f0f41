// English pages with markup translated into Portuguese end to end, through the
// build installed with scripts/install.sh (plain sentences are the cases of
// tests/translation/): inline tags stay on the words they wrapped, wherever the
// Portuguese order puts those words.

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "tests/support/Installed.h"

namespace {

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
  for (const char* text : {"Ele <b>lê</b> um livro cada manhã."})
    EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
}

TEST_F(Translation, InlineMarkupStaysOnItsWords) {
  struct SCase {
    const char* english;
    const char* portuguese;
  };
  const SCase cases[] = {
      {"He <b>reads</b> a book every morning.", "Ele <b>lê</b> um livro cada manhã."},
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

}  // namespace

// The build's writer of the locale file: what it writes, and what it refuses
// without touching the file already there.

#include <gtest/gtest.h>

#include "locale/LocaleFile.h"
#include "tests/locale/LocaleTestUtil.h"
#include "tests/support/TestEnv.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using nvtest::Ask;

namespace {

// Runs the build's locale writer as a child process and judges it by its exit code and the files
// it leaves. Make() puts its arguments into one shell command, drops stderr and gives the tool's
// exit code, or -1 when the tool did not end by exiting. The first test builds two languages from
// one source and loads both back through CUiTextTable. The second writes a good file once, then
// aims every bad source at that same file and compares its bytes with the first result.
int Make(const fs::path& source, const fs::path& output, const std::string& ui = "16") {
  const std::string command = std::string(NVTEST_LOCALE_MAKE) + " --ui " + ui + " '" + source.string() + "' '" +
                              output.string() + "' 2>/dev/null";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(LocaleMake, WritesTheChosenLanguageInWindows1252) {
  nvtest::TempDir dir;
  // Lines before the first [ui ..] belong to every language, so each output holds three texts:
  // this caption and the two of its own section. CRLF and LF line ends both occur.
  nvtest::WriteFile(dir.path() / "src.txt",
                    "# comment\r\n"
                    "16_HtmlSubmit = Enviar\r\n"
                    "\n"
                    "[ui 09]\n"
                    "Menu_Tools = Tools\n"
                    "Quote = \xE2\x80\x9C" "x\xE2\x80\x9D \xE2\x82\xAC\n"
                    "[ui 16]\n"
                    "  Menu_Tools   =   A\xC3\xA7\xC3\xA3o  de teste  \n"
                    "Quote = \xC5\x93\n");
  ASSERT_EQ(Make(dir.path() / "src.txt", dir.path() / "pt.locale", "16"), 0);
  ASSERT_EQ(Make(dir.path() / "src.txt", dir.path() / "en.locale", "09"), 0);

  nvlocale::CUiTextTable pt;
  ASSERT_EQ(pt.Load((dir.path() / "pt.locale").c_str()), 3);
  EXPECT_EQ(Ask(pt, "16_HtmlSubmit").text, "Enviar");
  // Blanks around key and text are trimmed, but the two inside the text stay. The UTF-8 pair C3 A7
  // becomes the single byte E7.
  EXPECT_EQ(Ask(pt, "Menu_Tools").text, "A\xE7\xE3o  de teste");
  EXPECT_EQ(Ask(pt, "Quote").text, "\x9C");
  nvlocale::CUiTextTable en;
  ASSERT_EQ(en.Load((dir.path() / "en.locale").c_str()), 3);
  EXPECT_EQ(Ask(en, "Menu_Tools").text, "Tools");
  EXPECT_EQ(Ask(en, "Quote").text, "\x93x\x94 \x80");
  EXPECT_FALSE(fs::exists(dir.path() / "pt.locale.tmp"));
}

TEST(LocaleMake, RefusesSourcesThatWouldLoseOrBreakTexts) {
  const std::string good = "16_HtmlSubmit = Enviar\n[ui 16]\nMenu_Tools = Ferramentas\n";
  // Two limits by example: 256 characters need 257 bytes with the terminating zero, one more than
  // the server's 256, and C1 81 would decode to 0x41, a plain "A" that has a one-byte form.
  const struct {
    const char* why;
    std::string source;
  } cases[] = {
      {"no '='", "16_HtmlSubmit Enviar\n"},
      {"bad key", "Menu Tools = x\n"},
      {"empty text", "Menu_Tools =\n"},
      {"text too long for the server's buffer", "a = " + std::string(256, 'x') + "\n"},
      {"key twice", "a = x\na = y\n"},
      {"0xFF separator (y with diaeresis)", "a = \xC3\xBF\n"},
      {"outside Windows-1252", "a = \xC5\x82\n"},
      {"control character", "a = x\ty\n"},
      {"not UTF-8", "a = \xE7\n"},
      {"overlong UTF-8", "a = \xC1\x81\n"},
      {"markup in a caption", "16_HtmlSubmit = \"><script>\n"},
      {"ampersand in a caption", "16_HtmlReset = a&b\n"},
      {"key missing from a language", "[ui 09]\na = x\nb = y\n[ui 16]\na = z\n"},
      {"key in every language and in one", "a = x\n[ui 16]\na = y\n"},
      {"bad section", "[ui 1]\na = x\n"},
      {"section twice", "[ui 16]\na = x\n[ui 16]\nb = y\n"},
      {"no section for the chosen language", "a = x\n[ui 09]\nb = y\n"},
  };
  nvtest::TempDir dir;
  const fs::path output = dir.path() / "default.locale";
  nvtest::WriteFile(dir.path() / "good.txt", good);
  ASSERT_EQ(Make(dir.path() / "good.txt", output), 0);
  // Taken before the loop, so a refused source that truncated or rewrote the output would show as
  // a difference.
  const std::string before = nvtest::ReadFile(output);
  for (const auto& c : cases) {
    nvtest::WriteFile(dir.path() / "bad.txt", c.source);
    EXPECT_EQ(Make(dir.path() / "bad.txt", output), 1) << c.why;
    EXPECT_EQ(nvtest::ReadFile(output), before) << c.why;
  }
  EXPECT_EQ(Make(dir.path() / "missing.txt", output), 1);
  // A wrong language argument has its own exit code, 2; an unusable source gives 1.
  EXPECT_EQ(Make(dir.path() / "good.txt", output, "G6"), 2);
}

}  // namespace

// A person's session in the stand-in browser program, `nvbrowser -i`, with the
// add-in, the server, its language modules and dictionaries installed as set-up
// installs them, and no setting made by hand.

#include "../server/NolvexFixture.h"
#include "../support/LoopbackHttpServer.h"
#include "version.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace nvtest {
namespace {

// Long enough for any machine (and scaled as every wait is): only a program
// that hangs meets it.
constexpr int kHangGuardMs = 600000;

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    const std::string build = BinDir().parent_path().string();
    dirRoot_ = root_.str() + "/nolvex";
    ASSERT_EQ(RunProgram("/bin/bash", {(SourceDir() / "scripts" / "install.sh").string(), build, dirRoot_}, kHangGuardMs,
                         root_.str() + "/install.log"),
              0);
  }
  void TearDown() override {
    CoFreeUnusedLibraries();
    CoUninitialize();
    ExpectServerStops();
  }

  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = root_.str() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // What the installed nvbrowser -i shows for the commands (UTF-8, as typed).
  std::string Browse(const std::string& commands) {
    std::string in = Write("commands.txt", commands);
    std::string out = root_.str() + "/shown.txt";
    std::string program = dirRoot_ + "/bin/nvbrowser";
    EXPECT_EQ(RunProgram("/bin/sh", {"-c", "exec \"$0\" -i < \"$1\" > \"$2\"", program, in, out}, kHangGuardMs), 0);
    return ReadFile(out);
  }

  TempDir root_;
  std::string dirRoot_;
};

TEST_F(SessionTest, SwitchOnReadInPortugueseOpenAboutSeeTheUpgradeButtonAfterItsTimer) {
  const std::string house = Write("house.html", "<html><body><p>The house is big.</p></body></html>");
  const std::string car = Write("car.html", "<html><body><p>I see the red car.</p></body></html>");
  const std::string version = NOLVEX_VERSION_TEXT;
  const std::string toolbarOff =
      "32760 enabled  NolvexWeb  (menu)\n"
      "32768 enabled  Traduzir esta página\n"
      "32769 disabled  Mostrar a página original\n"
      "32770 enabled  Opções  (menu)\n"
      "32771 hidden  Há uma versão mais nova do NolvexWeb\n";
  const std::string toolbarOn =
      "32760 enabled  NolvexWeb  (menu)\n"
      "32768 disabled  Traduzir esta página\n"
      "32769 enabled  Mostrar a página original\n"
      "32770 enabled  Opções  (menu)\n"
      "32771 hidden  Há uma versão mais nova do NolvexWeb\n";
  struct Step {
    std::string command;
    std::string shown;
  };
  const Step steps[] = {
      {"toolbar", toolbarOff},
      {"go " + house, "<html><body><p>The house is big.</p></body></html>\n"},
      // The button by the tooltip a person sees.
      {"click traduzir esta página",
       "(Navigate2 about:nolvex _top)\n<html><body><p>A casa &eacute; grande.</p></body></html>\n"},
      {"toolbar", toolbarOn},
      {"go " + car, "<html><body><p>Eu vejo o carro vermelho.</p></body></html>\n"},
      {"tip NolvexWeb", "Página inicial do NolvexWeb\n"},
      {"menu Opções",
       "Idiomas\n  [x] Inglês -> Português\n----\nFerramentas\n  Ostrelle (greyed)\n  Quervano (greyed)\n----\n"
       // The first run switched the upload of unknown words on.
       "[x] Enviar as palavras desconhecidas para melhorar o dicionário\n"},
      {"pick Opções Ferramentas|Ostrelle", "(greyed: \"Ostrelle\" cannot be chosen in this installation)\n"},
      {"pick NolvexWeb Sobre o NolvexWeb",
       "[Sobre o NolvexWeb]\n  NolvexWeb®\n  Versão\n  NolvexWeb " + version + "\n  Nolvex " + version +
           "\n  [OK]\n"},
      // The About box is modal until it is closed.
      {"toolbar", "(\"Sobre o NolvexWeb\" is open: ok closes it)\n"},
      {"ok", ""},
      // Offline, the version check has no answer: the poll runs and the button stays hidden.
      {"wait", toolbarOn},
      {"click Mostrar a página original",
       "(Navigate2 about:nolvex _top)\n<html><body><p>I see the red car.</p></body></html>\n"},
      {"toolbar", toolbarOff},
      {"quit", ""},
  };
  std::string commands;
  std::string expected;
  for (const Step& s : steps) {
    commands += s.command + "\n";
    expected += s.shown;
  }
  EXPECT_EQ(Browse(commands), expected);
}

TEST_F(SessionTest, AnAnnouncedUpgradeBlinksInTheToolbarAndGoes) {
  // The maker's version page offers a newer version.
  LoopbackHttpServer site({"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nversion=999.0\n"});
  SetInstallText("Nolvex", "VersionPage", "http://127.0.0.1:" + std::to_string(site.port()) + "/version.txt");
  // Online for the server this test starts (it inherits the environment).
  struct Online {
    Online() { unsetenv("NOLVEX_OFFLINE"); }
    ~Online() { setenv("NOLVEX_OFFLINE", "1", 1); }
  } online;
  // The server has checked before the browser starts, as after a while of use.
  INolvex* nolvex = nullptr;
  ASSERT_EQ(
      CoCreateInstance(CLSID_Nolvex, nullptr, CLSCTX_LOCAL_SERVER, IID_INolvex, reinterpret_cast<void**>(&nolvex)),
      S_OK);
  EXPECT_TRUE(WaitUntil(
      [&] {
        char answer[32] = "";
        DWORD size = sizeof answer;
        return SUCCEEDED(nolvex->GetOption("HasUpgrade", answer, &size)) && std::string(answer) == "yes";
      },
      kHangGuardMs));
  const std::string announced = "32771 enabled  Há uma versão mais nova do NolvexWeb";
  std::string commands = "toolbar\n";
  std::string expected = std::string("32760 enabled  NolvexWeb  (menu)\n32768 enabled  Traduzir esta página\n") +
                         "32769 disabled  Mostrar a página original\n32770 enabled  Opções  (menu)\n" + announced +
                         "\n";
  // Each tick switches the button's picture; the thirtieth hides it and ends the timer.
  for (int tick = 1; tick <= 30; ++tick) {
    commands += "wait\n";
    expected += "32760 enabled  NolvexWeb  (menu)\n32768 enabled  Traduzir esta página\n"
                "32769 disabled  Mostrar a página original\n32770 enabled  Opções  (menu)\n";
    expected += tick == 30 ? "32771 hidden  Há uma versão mais nova do NolvexWeb  (picture 5)\n"
                           : announced + (tick % 2 == 1 ? "  (picture 5)\n" : "\n");
  }
  commands += "wait\n";
  expected += "(the toolbar has no timer running)\n";
  EXPECT_EQ(Browse(commands), expected);
  nolvex->Release();
}

// The build's nvbrowser -i with nothing registered: what a person types to find
// their way needs no installation.
TEST(SessionCommandsTest, HelpListsTheCommandsTheSessionKnows) {
  TempDir dir;
  int runs = 0;
  auto browse = [&](const std::string& commands) {
    const std::string in = dir.str() + "/commands" + std::to_string(runs) + ".txt";
    const std::string out = dir.str() + "/shown" + std::to_string(runs++) + ".txt";
    WriteFile(in, commands);
    EXPECT_EQ(RunProgram("/bin/sh", {"-c", "exec \"$0\" -i < \"$1\" > \"$2\" 2>/dev/null",
                                     (BinDir() / "nvbrowser").string(), in, out},
                         kHangGuardMs),
              0);
    return ReadFile(out);
  };
  std::vector<std::string> listed;
  std::istringstream help(browse("help\nquit\n"));
  for (std::string line; std::getline(help, line);) {
    std::string word;
    std::istringstream(line) >> word;
    listed.push_back(word);
  }
  for (const char* needed : {"go", "toolbar", "click", "menu", "pick", "tip", "wait", "ok", "page", "help", "quit"}) {
    EXPECT_NE(std::find(listed.begin(), listed.end(), needed), listed.end()) << needed;
  }
  // Each command listed is one the session knows; a word it does not know points at help.
  std::string commands;
  for (const std::string& word : listed) {
    if (word != "quit") commands += word + "\n";
  }
  const std::string shown = browse(commands + "frobnicate\nquit\n");
  const std::string unknown = "(unknown command";
  EXPECT_EQ(shown.find(unknown), shown.rfind(unknown)) << shown;
  EXPECT_NE(shown.find("(unknown command: frobnicate; help lists the commands)\n"), std::string::npos) << shown;
}

}  // namespace
}  // namespace nvtest

// A person's session in the stand-in browser with the add-in, the server, its
// language modules and dictionaries installed as set-up installs them.

#include "../server/NolvexFixture.h"
#include "platform/browser/host/BrowserHost.h"

#include <fstream>

namespace nvtest {
namespace {

constexpr int kTranslate = 32768, kOriginal = 32769, kOptions = 32770;

TEST(SessionTest, NavigateSwitchOnReadInPortugueseSwitchOffReadInEnglish) {
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  TempDir root;
  const std::string build = BinDir().parent_path().string();
  ASSERT_EQ(RunProgram("/bin/bash", {(SourceDir() / "scripts" / "install.sh").string(), build, root.str() + "/nolvex"},
                       60000, root.str() + "/install.log"),
            0);
  const std::string english = "<html><body><p>The house is big.</p></body></html>";
  const std::string portuguese = "<html><body><p>A casa &eacute; grande.</p></body></html>";
  const std::string page = root.str() + "/house.html";
  const std::string other = root.str() + "/car.html";
  std::ofstream(page, std::ios::binary) << english;
  std::ofstream(other, std::ios::binary) << "<html><body><p>I see the red car.</p></body></html>";
  {
    nvhost::BrowserWindow window;
    ASSERT_EQ(window.Attach(), S_OK);
    ASSERT_EQ(window.BandCount(), 1);
    ASSERT_TRUE(window.Navigate(page));
    EXPECT_EQ(window.lastPage().shown, english);
    EXPECT_EQ(window.ToolbarState(), "32760:enabled 32768:enabled 32769:disabled 32770:enabled 32771:hidden");

    // The pair of the installation, then the switch.
    ASSERT_TRUE(window.PickMenuItem(kOptions, {"Idiomas", "Ingl\xEAs -> Portugu\xEAs"}));
    ASSERT_TRUE(window.ClickButton(kTranslate));
    EXPECT_EQ(window.lastPage().shown, portuguese);
    EXPECT_EQ(window.ToolbarState(), "32760:enabled 32768:disabled 32769:enabled 32770:enabled 32771:hidden");
    ASSERT_TRUE(window.Navigate(other));
    EXPECT_EQ(window.lastPage().shown, "<html><body><p>Eu vejo o carro vermelho.</p></body></html>");

    ASSERT_TRUE(window.ClickButton(kOriginal));
    EXPECT_EQ(window.lastPage().shown, "<html><body><p>I see the red car.</p></body></html>");
    ASSERT_TRUE(window.Navigate(page));
    EXPECT_EQ(window.lastPage().shown, english);
    window.Detach();
  }
  CoFreeUnusedLibraries();
  CoUninitialize();
  ExpectServerStops();
}

}  // namespace
}  // namespace nvtest

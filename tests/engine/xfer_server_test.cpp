// A page through the translation object as a client drives it: the worker reads,
// parses, transfers and generates with the test modules, over the test
// dictionary that the dictionary service (wordbank.so) serves.

#include <dlfcn.h>

#include <memory>
#include <string>

#include "platform/settings.h"
#include "server/NolvexObject.h"
#include "tests/engine/fixtures/EngineFixture.h"
#include "tests/engine/fixtures/TestDictionary.h"
#include "tests/server/NolvexFixture.h"
#include "tests/support/Settings.h"

namespace nvfake {
namespace {

// Translates whole pages through the INolvex interface, with a test dictionary on disk behind it.
// The suite's setup registers the two service libraries, writes the dictionary and records its
// folders once, before any object is opened. Each test then gets its own object, opened and set to
// the language pair, and compares the returned page and result code.
class ServerXferTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folders = std::make_unique<nvtest::TempDir>();
    ASSERT_EQ(nvtest::RunExport("nvsettings.so", "DllRegisterServer"), S_OK);
    ASSERT_EQ(nvtest::RunExport("wordbank.so", "DllRegisterServer"), S_OK);
    std::string system = folders->str() + "/system/";
    std::string user = folders->str() + "/user/";
    ASSERT_EQ(WriteTestDictionary(system, user), S_OK);
    nvtest::SetInstallText("Nolvex", "DicSystem", system);
    nvtest::SetInstallText("Nolvex", "DicUser", user);
    // Both folders are static settings of CParse, so they hold for every parser in the process,
    // not just for one object.
    CParse::SetModuleFolder(NOLVEX_TEST_MODULE_DIR);
    CParse::SetUserFolder(user.c_str());
  }
  static void TearDownTestSuite() { folders.reset(); }

  void SetUp() override {
    object = static_cast<INolvex*>(static_cast<CNolvex*>(MakeNolvex()));
    ASSERT_EQ(object->Open(), S_OK);
    ASSERT_EQ(object->SetLanguages(kSource, kTarget), S_OK);
  }
  // Also runs when SetUp stopped at a failed assertion, hence the null check. Close comes before
  // Release, which gives up the test's reference.
  void TearDown() override {
    if (object != nullptr) {
      object->Close();
      object->Release();
    }
  }

  static std::unique_ptr<nvtest::TempDir> folders;
  INolvex* object = nullptr;
};

std::unique_ptr<nvtest::TempDir> ServerXferTest::folders;

TEST_F(ServerXferTest, APageGoesInAndItsTranslationComesOut) {
  const std::string page =
      "<html><head><title>The dog</title></head><body>\n"
      "<p>The <b>dog</b> sees the house.</p>\n"
      "<p>the dog and <i>the cat</i> run!</p><p>Zorg <a href=\"x.html\">zzz</a> runs.</p>"
      "<form><input type=submit></form><p>Lorem ipsum &amp; <em>dolor</em>.</p></body></html>";
  // "and" joins the following "the" as "kazo", which stands inside the <i> although "and" stood
  // before it. Unknown words and the &amp; return as they came.
  const std::string expected =
      "<html><head><title>Zo brak</title></head><body>\n"
      "<p>Zo <b>brak</b> vizi za dunta.</p>\n"
      "<p>zo brak <i>kazo felko</i> kori!</p><p>Zorg <a href=\"x.html\">zzz</a> kori.</p>"
      "<form><input type=submit></form><p>Lorem ipsum &amp; <em>dolor</em>.</p></body></html>";
  // Whole, and in chunks that cut words and tags.
  for (std::size_t chunk : {std::size_t{8188}, std::size_t{7}}) {
    // Starts as a failure, so a call that never sets it cannot pass the check below. With 7-byte
    // chunks the page begins "<html><", then "head><t".
    HRESULT hr = E_FAIL;
    EXPECT_EQ(nvtest::Translate(object, page, chunk, &hr), expected) << chunk;
    EXPECT_EQ(hr, S_OK);
  }
}

TEST_F(ServerXferTest, ALongPageKeepsEveryWord) {
  std::string page = "<html><body>\n";
  std::string expected = page;
  // The running number makes each paragraph unique, so a lost, repeated or swapped one shows. The
  // page comes to about 15,800 bytes, more than one 8188-byte chunk.
  for (int i = 0; i < 300; ++i) {
    page += "<p>The dogs run. the house sees the cat " + std::to_string(i) + " zzz!</p>\n";
    expected += "<p>Zos braks korim. za dunta vizi zo felko " + std::to_string(i) + " zzz!</p>\n";
  }
  page += "</body></html>";
  expected += "</body></html>";
  HRESULT hr = E_FAIL;
  EXPECT_EQ(nvtest::Translate(object, page, 8188, &hr), expected);
  EXPECT_EQ(hr, S_OK);
}

}  // namespace
}  // namespace nvfake

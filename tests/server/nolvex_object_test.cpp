// The translation object in process: states, options, user dictionaries, the
// job protocol and the stop rule, with the stand-in dictionary.

#include "NolvexFixture.h"
#include "platform/sync.h"
#include "platform/testhooks.h"
#include "server/Host.h"
#include "server/NolvexObject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <thread>

using namespace nvtest;

namespace {

struct ObjectTest : ::testing::Test {
  void SetUp() override {
    RegisterStubDictionary();
    // Set before each test, which also replaces the very long pause and the callback that
    // AReadWaitsForTheEngineNotForThePause leaves behind.
    nvhooks::Set(nvhooks::ReadPause{10});
    nvserver::g_dirRoot = CStr();
    object = static_cast<INolvex*>(static_cast<CNolvex*>(MakeNolvex()));
  }
  void TearDown() override {
    // Tests may end with the object open or even with a job running; this release then has to
    // close it.
    if (object != nullptr) object->Release();
    nvserver::g_dirRoot = CStr();
  }
  // A failed ASSERT leaves only this helper, not the test that called it, so that test would carry
  // on with an object that is not open.
  void OpenWithPair() {
    ASSERT_EQ(object->Open(), S_OK);
    // Where the pair's language modules are missing this fails, and pages pass
    // through untranslated all the same; these tests look at the protocol.
    object->SetLanguages(0x09, 0x16);
  }
  INolvex* object = nullptr;
};

// Takes one object through its states in order: never opened, open without a pair, open with a
// pair, in a job, and closed again. Each block relies on the state the block before it left.
TEST_F(ObjectTest, CallsInTheWrongStateFail) {
  // Never opened: options can be read, nothing else works.
  EXPECT_EQ(Option(object, "MimeType"), "");
  EXPECT_EQ(Option(object, "CheckInputLanguage"), "yes");
  EXPECT_EQ(object->SetOption("LogUnknown", "Yes"), E_FAIL);
  EXPECT_EQ(object->SetLanguages(0x09, 0x16), E_FAIL);
  EXPECT_EQ(object->Close(), E_FAIL);
  EXPECT_EQ(object->BeginTranslation(), E_FAIL);
  EXPECT_EQ(object->EndTranslation(), E_FAIL);
  char buffer[8];
  DWORD n = sizeof buffer;
  EXPECT_EQ(object->Read(buffer, &n), E_FAIL);
  EXPECT_EQ(object->Write("x", 1), E_FAIL);
  HANDLE it = nullptr;
  BYTE s = 0, t = 0;
  EXPECT_EQ(object->EnumLanguagePairs(&it, &s, &t), E_FAIL);
  EXPECT_EQ(object->AddUserDictionary("alpha"), E_FAIL);

  ASSERT_EQ(object->Open(), S_OK);
  // The refused second Open must leave the object open, since the calls after it need that.
  EXPECT_EQ(object->Open(), E_FAIL);
  EXPECT_EQ(object->BeginTranslation(), E_FAIL) << "no language pair yet";
  EXPECT_EQ(object->EndTranslation(), E_FAIL) << "no job";
  // The result is not checked: the pair is stored even when its modules fail to load, and a stored
  // pair is all that BeginTranslation needs here.
  object->SetLanguages(0x09, 0x16);
  ASSERT_EQ(object->BeginTranslation(), S_OK);
  EXPECT_EQ(object->BeginTranslation(), E_FAIL);
  // During a job the pair, the options and the user dictionaries are all refused, and the job
  // itself goes on, as the good EndTranslation below shows.
  EXPECT_EQ(object->SetLanguages(0x09, 0x16), E_FAIL);
  EXPECT_EQ(object->SetOption("BaseUrl", "x"), E_FAIL);
  EXPECT_EQ(object->AddUserDictionary("alpha"), E_FAIL);
  EXPECT_EQ(object->RemoveUserDictionary("alpha"), E_FAIL);
  ASSERT_EQ(object->EndTranslation(), S_OK);
  EXPECT_EQ(object->Close(), S_OK);
  EXPECT_EQ(object->Close(), E_FAIL);
}

TEST_F(ObjectTest, EveryOptionWithItsCodes) {
  ASSERT_EQ(object->Open(), S_OK);
  // The result of setting and the text read back are checked apart, because a refused value must
  // leave the old one readable and an accepted one may be stored in another form.
  struct Case {
    const char* name;
    const char* set;
    HRESULT setResult;
    const char* read;  // null: not read back
  };
  // The rows run in order on one object, so a row can show what an earlier one left: FileType=text
  // is refused and still reads "html" from the row before. For the yes/no options, "yes" in any
  // letter case turns them on, while "1" or "true" is accepted but reads back as "no".
  const Case cases[] = {
      {"MimeType", "HTML", S_OK, "html"},
      {"FileType", "text", NV_E_UNSUPPORTEDMIME, "html"},
      {"filetype", "Html", S_OK, "html"},
      {"BaseUrl", "http://example.com/a/", S_OK, "http://example.com/a/"},
      {"RedirectUrl", "http://r.example/?u=", S_OK, "http://r.example/?u="},
      {"LogUnknown", "yes", S_OK, "yes"},
      {"LogUnknown", "1", S_OK, "no"},
      {"LOGUNKNOWN", "YES", S_OK, "yes"},
      {"LogUnknown", "true", S_OK, "no"},
      {"CheckInputLanguage", "no", S_OK, "no"},
      {"CheckInputLanguage", "yEs", S_OK, "yes"},
      {"BytesRead", "1", NV_E_UNKNOWNOPTION, "0"},
      {"Version", "1", NV_E_UNKNOWNOPTION, nullptr},
      {"OS", "1", NV_E_UNKNOWNOPTION, ""},
      {"HasUpgrade", "1", NV_E_UNKNOWNOPTION, "unknown"},
      {"CurrentFrom", "1", NV_E_UNKNOWNOPTION, "0000"},
      {"CurrentTo", "1", NV_E_UNKNOWNOPTION, "0000"},
      {"Colour", "1", NV_E_UNKNOWNOPTION, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.set);
    EXPECT_EQ(object->SetOption(c.name, c.set), c.setResult);
    if (c.read != nullptr) {
      HRESULT hr;
      EXPECT_EQ(Option(object, c.name, &hr), c.read);
      EXPECT_EQ(hr, S_OK);
    }
  }
  // Searching backwards from position 0 can match only at the start, so a result of 0 means that
  // the text begins with "Nolvex ".
  EXPECT_EQ(Option(object, "Version").rfind("Nolvex ", 0), 0u);
  // The language bytes are shown as four hexadecimal digits, so 0x09 reads as "0009"; before any
  // pair was set both options read "0000".
  object->SetLanguages(0x09, 0x16);
  EXPECT_EQ(Option(object, "CurrentFrom"), "0009");
  EXPECT_EQ(Option(object, "CurrentTo"), "0016");

  // An unknown name leaves buffer and size alone.
  char buffer[16] = "keep";
  DWORD size = sizeof buffer;
  EXPECT_EQ(object->GetOption("Colour", buffer, &size), NV_E_UNKNOWNOPTION);
  EXPECT_STREQ(buffer, "keep");
  EXPECT_EQ(size, sizeof buffer);
  // Exactly one byte short: empty answer and the size needed.
  size = 4;  // "html" needs 5
  EXPECT_EQ(object->GetOption("MimeType", buffer, &size), NV_E_BADLENGTH);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(size, 5u);
  // The size goes in as the room in the buffer and comes out as the length with its 0 byte, so
  // "html" fits exactly in 5.
  size = 5;
  EXPECT_EQ(object->GetOption("MimeType", buffer, &size), S_OK);
  EXPECT_STREQ(buffer, "html");
  EXPECT_EQ(size, 5u);
}

TEST_F(ObjectTest, UploaderRunValue) {
  // Gives "-" both when the key is missing and when only the value is, so the checks below need
  // not tell the two apart.
  auto runValue = []() -> std::string {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, nvserver::kRunKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return "-";
    char text[512] = "";
    DWORD size = sizeof text;
    DWORD type = 0;
    LONG e = RegQueryValueExA(key, "NolvexU.exe", nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    return e == ERROR_SUCCESS ? std::string(text) : "-";
  };
  ASSERT_EQ(object->Open(), S_OK);
  // Without an installation folder no value is written, and the call says so.
  EXPECT_TRUE(FAILED(object->SetOption("UploadUnknown", "Yes")));
  EXPECT_EQ(runValue(), "-");
  EXPECT_EQ(Option(object, "UploadUnknown"), "no");

  // The folder has a blank in its name to show that the stored command puts the path in quotes.
  nvserver::g_dirRoot = "/opt/Nolvex Folder";
  EXPECT_EQ(object->SetOption("UploadUnknown", "yes"), S_OK);
  EXPECT_EQ(runValue(), "\"/opt/Nolvex Folder/bin/NolvexU\"");
  EXPECT_EQ(Option(object, "UploadUnknown"), "yes");
  EXPECT_EQ(object->SetOption("UploadUnknown", "no"), S_OK);
  EXPECT_EQ(runValue(), "-");
  EXPECT_EQ(object->SetOption("UploadUnknown", "no"), S_OK) << "a missing value is no error";
  EXPECT_EQ(Option(object, "UploadUnknown"), "no");

  // Unregistration deletes it from every user's hive.
  EXPECT_EQ(object->SetOption("UploadUnknown", "Yes"), S_OK);
  // A second user's hive, made by hand, so that the removal is seen to reach further than the
  // current user.
  HKEY other = nullptr;
  std::string otherPath = std::string("S-1-5-21-other\\") + nvserver::kRunKey;
  ASSERT_EQ(RegCreateKeyExA(HKEY_USERS, otherPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &other, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(other, "NolvexU.exe", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2), ERROR_SUCCESS);
  nvserver::RemoveUploaderAutostart();
  EXPECT_EQ(runValue(), "-");
  DWORD size = 0;
  // Asks without a data buffer, as only the existence of the value matters.
  EXPECT_NE(RegQueryValueExA(other, "NolvexU.exe", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  RegCloseKey(other);
}

TEST_F(ObjectTest, LanguagePairsFromTheTransferModules) {
  TempDir root;
  std::filesystem::create_directories(root.path() / "bin");
  // The files are empty because only their names count: T, two hexadecimal digits for the source,
  // two for the target, then .DLL in any letter case. T0916.DLL gives 0x09 to 0x16 and t1609.dll
  // the reverse; "zz" is no number, t0916x has a character too many, and P09 is no transfer
  // module.
  for (const char* name : {"T0916.DLL", "tzz16.dll", "t0916x.dll", "P09.DLL", "t1609.dll"}) {
    WriteFile(root.path() / "bin" / name, "");
  }
  nvserver::g_dirRoot = root.str().c_str();
  ASSERT_EQ(object->Open(), S_OK);
  // A set, since a folder's files come in no fixed order.
  std::set<std::pair<int, int>> pairs;
  HANDLE it = nullptr;
  BYTE s = 0, t = 0;
  HRESULT hr;
  while ((hr = object->EnumLanguagePairs(&it, &s, &t)) == S_OK) pairs.insert({s, t});
  EXPECT_EQ(hr, S_FALSE);
  EXPECT_EQ(it, nullptr);
  EXPECT_EQ(pairs, (std::set<std::pair<int, int>>{{0x09, 0x16}, {0x16, 0x09}}));

  // A missing folder is an error rather than an empty list. The iterator came back null from the
  // loop above, so it can start a new enumeration here.
  nvserver::g_dirRoot = (root.str() + "/none").c_str();
  EXPECT_EQ(object->EnumLanguagePairs(&it, &s, &t), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
}

TEST_F(ObjectTest, UserDictionaries) {
  ASSERT_EQ(object->Open(), S_OK);
  HANDLE it = nullptr;
  std::vector<std::string> names;
  char buffer[64];
  DWORD size = sizeof buffer;
  HRESULT hr;
  while ((hr = object->EnumUserDictionaries(&it, 0x09, 0x16, buffer, &size)) == S_OK) {
    names.emplace_back(buffer);
    EXPECT_EQ(size, names.back().size() + 1);
    // The call has overwritten the size with the length used. Left at 6 after "alpha", it would
    // refuse any longer name that followed.
    size = sizeof buffer;
  }
  EXPECT_EQ(hr, S_FALSE);
  EXPECT_EQ(it, nullptr);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(size, 1u);
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "beta"}));
  size = 3;  // "alpha" does not fit
  EXPECT_EQ(object->EnumUserDictionaries(&it, 0x09, 0x16, buffer, &size), NV_E_BADLENGTH);
  EXPECT_EQ(size, 6u);

  EXPECT_EQ(object->AddUserDictionary("alpha"), S_OK);
  EXPECT_EQ(object->AddUserDictionary("missing"), NV_E_NOTFOUND);
  EXPECT_EQ(object->RemoveUserDictionary("beta"), S_OK);
  for (const char* bad : {"", "../alpha", "a/b", "a\\b", "..", "c:x", "tab\there"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(object->AddUserDictionary(bad), E_INVALIDARG);
    EXPECT_EQ(object->RemoveUserDictionary(bad), E_INVALIDARG);
  }
  EXPECT_EQ(object->AddUserDictionary(nullptr), E_INVALIDARG);
}

TEST_F(ObjectTest, PagesPassThroughWhole) {
  OpenWithPair();
  // These are lower bounds, not exact lengths: SamplePage adds whole paragraphs and then the
  // closing tags, so even 0 gives a short page with a title and no paragraph.
  for (std::size_t size : {0u, 1u, 8187u, 8188u, 8189u, 200000u}) {
    SCOPED_TRACE(size);
    std::string page = SamplePage(static_cast<int>(size), size);
    HRESULT hr;
    EXPECT_EQ(Translate(object, page, 8188, &hr), page);
    EXPECT_EQ(hr, S_OK);
  }
  // Odd chunks and a page of plain text.
  std::string text = "Hello world. This is a test\nof plain text <i>with</i> a tag &lt;kept&gt;.";
  // Pieces of 3 bytes split the tags and entities between writes; "&lt;" alone needs two of them.
  EXPECT_EQ(Translate(object, text, 3), text);
}

TEST_F(ObjectTest, ReadsBeforeAndAfterTheEnd) {
  OpenWithPair();
  ASSERT_EQ(object->BeginTranslation(), S_OK);
  char buffer[64];
  DWORD n = sizeof buffer;
  // Nothing written yet: no wait for output.
  EXPECT_EQ(object->Read(buffer, &n), E_PENDING);
  EXPECT_EQ(n, 0u);
  // Room for just the 0 byte is enough for an empty answer, and more stays 1 because the input has
  // not ended.
  DWORD size = 1;
  BOOL more = 0;
  EXPECT_EQ(object->ReadText(buffer, &size, &more), S_OK);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(size, 1u);
  EXPECT_EQ(more, 1);
  // No room for the 0 byte: refused, never wrapped round.
  size = 0;
  EXPECT_EQ(object->ReadText(buffer, &size, &more), NV_E_BADLENGTH);
  EXPECT_EQ(size, 1u);
  EXPECT_EQ(object->WriteText("abc", 0), E_INVALIDARG);

  // The size given to WriteText counts the 0 byte: 15 characters and one more make 16. That is why
  // an empty text has size 1 and a size of 0 is refused above.
  EXPECT_EQ(object->WriteText("<p>Hi there</p>", 16), S_OK);
  EXPECT_EQ(object->WriteText("", 1), S_OK) << "an empty text ends the input";
  EXPECT_EQ(object->Write("more", 4), S_FALSE) << "after the end";
  EXPECT_EQ(object->Write("", 0), S_FALSE);
  std::string out;
  for (;;) {
    // Set anew each round, as the call puts the size used in its place. With 5 a call returns at
    // most 4 characters, so the 15 of this page need at least four calls.
    size = 5;
    HRESULT hr = object->ReadText(buffer, &size, &more);
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(std::strlen(buffer) + 1, size);
    out += buffer;
    // ReadText shows the end by clearing more while still answering S_OK; Read, called below,
    // shows it with S_FALSE.
    if (!more) break;
  }
  EXPECT_EQ(out, "<p>Hi there</p>");
  n = sizeof buffer;
  EXPECT_EQ(object->Read(buffer, &n), S_FALSE);
  EXPECT_EQ(object->EndTranslation(), S_OK);
}

TEST_F(ObjectTest, AReadWaitsForTheEngineNotForThePause) {
  // A page fed in network-sized pieces, read after every piece as the browser's
  // filter does: each read that finds the engine at work returns as soon as the
  // engine has output or wants more input. The pause is long enough that one
  // read sleeping it out would show.
  std::atomic<int> ranOut{0};
  // The callback counts the reads that slept the whole pause, so the count has to stay 0
  // throughout.
  nvhooks::Set(nvhooks::ReadPause{600000, [&] { ++ranOut; }});
  OpenWithPair();
  for (std::size_t piece : {100u, 1460u}) {
    SCOPED_TRACE(piece);
    std::string page = SamplePage(3, 20000);
    ASSERT_EQ(object->BeginTranslation(), S_OK);
    std::string out;
    HRESULT hr = S_OK;
    // Reads until there is nothing more for now and leaves the last code in hr: E_PENDING while
    // the input is open, S_FALSE once it has ended and all output is taken.
    auto drain = [&] {
      do {
        char buffer[4096];
        DWORD n = sizeof buffer;
        hr = object->Read(buffer, &n);
        if (hr == S_OK) out.append(buffer, n);
      } while (hr == S_OK);
    };
    for (std::size_t at = 0; at < page.size(); at += piece) {
      ASSERT_EQ(object->Write(page.data() + at, static_cast<DWORD>(std::min(piece, page.size() - at))), S_OK);
      drain();
      ASSERT_EQ(hr, E_PENDING);
      // Checked after every piece with ASSERT, so that one overlong wait ends the test instead of
      // being repeated for each piece left.
      ASSERT_EQ(ranOut.load(), 0);
    }
    ASSERT_EQ(object->Write("", 0), S_OK);
    drain();
    EXPECT_EQ(hr, S_FALSE);
    EXPECT_EQ(out, page);
    EXPECT_EQ(object->EndTranslation(), S_OK);
  }
  EXPECT_EQ(ranOut.load(), 0);
}

TEST_F(ObjectTest, BytesReadFollowsTheJob) {
  OpenWithPair();
  EXPECT_EQ(Option(object, "BytesRead"), "0");
  ASSERT_EQ(object->BeginTranslation(), S_OK);
  std::string page = SamplePage(1, 30000);
  // The whole page goes in before anything is read, so Write must not wait for the output to be
  // taken.
  ASSERT_EQ(object->Write(page.data(), static_cast<DWORD>(page.size())), S_OK);
  ASSERT_EQ(object->Write("", 0), S_OK);
  // Read the option while the worker runs and ends the job.
  std::thread reader([&] {
    for (int i = 0; i < 2000; ++i) {
      // The thread keeps no pace with the job, so any count from 0 to the page's length is right;
      // stoul also requires that the text is always a number.
      unsigned long value = std::stoul(Option(object, "BytesRead"));
      EXPECT_LE(value, page.size());
    }
  });
  std::string out;
  HRESULT hr;
  do {
    char buffer[4096];
    DWORD n = sizeof buffer;
    hr = object->Read(buffer, &n);
    if (hr == S_OK) out.append(buffer, n);
  } while (hr == S_OK || hr == E_PENDING);
  // Joined before EndTranslation, so the concurrent reads all fall before the job is ended by the
  // caller.
  reader.join();
  EXPECT_EQ(out, page);
  EXPECT_EQ(object->EndTranslation(), S_OK);
  EXPECT_EQ(Option(object, "BytesRead"), "0") << "no scanner after the job";
}

TEST_F(ObjectTest, FailedLanguagePairStillPassesPagesThrough) {
  ASSERT_EQ(object->Open(), S_OK);
  EXPECT_TRUE(FAILED(object->SetLanguages(0x07, 0x16)));
  EXPECT_EQ(Option(object, "CurrentFrom"), "0007") << "stored even so";
  std::string page = SamplePage(7, 20000);
  HRESULT hr;
  EXPECT_EQ(Translate(object, page, 8188, &hr), page);
  EXPECT_EQ(hr, S_OK);
  // Another pair afterwards works as before.
  object->SetLanguages(0x09, 0x16);
  EXPECT_EQ(Translate(object, page), page);
}

TEST_F(ObjectTest, AWorkerThatThrowsStillAnswers) {
  ASSERT_EQ(object->Open(), S_OK);
  EXPECT_TRUE(FAILED(object->SetLanguages(0x08, 0x16)));
  std::string page = SamplePage(8, 10000);
  EXPECT_EQ(Translate(object, page), page);
  EXPECT_EQ(object->Close(), S_OK);
}

TEST_F(ObjectTest, EndingEarlyAndClosingDuringAJob) {
  OpenWithPair();
  std::string page = SamplePage(3, 100000);
  ASSERT_EQ(object->BeginTranslation(), S_OK);
  ASSERT_EQ(object->Write(page.data(), static_cast<DWORD>(page.size())), S_OK);
  // Neither the end of the input was written nor any output read, so this must drop what is left
  // instead of waiting for it.
  EXPECT_EQ(object->EndTranslation(), S_OK) << "aborts the job";
  // The next job is clean.
  EXPECT_EQ(Translate(object, "<p>next</p>"), "<p>next</p>");
  ASSERT_EQ(object->BeginTranslation(), S_OK);
  ASSERT_EQ(object->Write(page.data(), 5000), S_OK);
  EXPECT_EQ(object->Close(), S_OK) << "ends the job, then the worker";
  EXPECT_EQ(object->Write("x", 1), E_FAIL);
  // Reopened, it works again; released while busy, it closes itself.
  OpenWithPair();
  ASSERT_EQ(object->BeginTranslation(), S_OK);
  // The test stops here on purpose with the job running; the release in TearDown has to end it.
  ASSERT_EQ(object->Write(page.data(), 5000), S_OK);
}

TEST_F(ObjectTest, OpenFailsWithoutADictionary) {
  // Open can fail in two ways here: first the class is not registered, then it is found but
  // creating the object fails. After each failure the object must stay closed and be able to open
  // later.
  UnregisterStubDictionary();
  EXPECT_EQ(object->Open(), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(object->SetLanguages(0x09, 0x16), E_FAIL) << "stays closed";
  RegisterStubDictionary();
  setenv("NOLVEX_TEST_DIC_FAIL", "1", 1);
  EXPECT_EQ(object->Open(), E_OUTOFMEMORY);
  unsetenv("NOLVEX_TEST_DIC_FAIL");
  EXPECT_EQ(object->Open(), S_OK);
}

TEST(StopRule, LastObjectOrLockPostsQuit) {
  MSG msg;
  // Empties the queue first, so that a quit message left from earlier cannot be taken for one
  // posted by this test.
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  nvserver::g_mainThreadId = GetCurrentThreadId();
  // Takes all waiting messages off the queue, so each call answers only for what was posted since
  // the call before.
  auto quitPosted = [&] {
    bool quit = false;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) quit = quit || msg.message == WM_QUIT;
    return quit;
  };
  EXPECT_FALSE(quitPosted()) << "nothing at start";
  IClassFactory* factory = nvserver::NewClassFactory();
  INolvex* a = nullptr;
  INolvex* b = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_INolvex, reinterpret_cast<void**>(&a)), S_OK);
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_INolvex, reinterpret_cast<void**>(&b)), S_OK);
  a->Release();
  EXPECT_FALSE(quitPosted()) << "one object left";
  // The lock is taken while b still lives; with neither object nor lock left in between, the quit
  // message would come too early.
  factory->LockServer(TRUE);
  b->Release();
  EXPECT_FALSE(quitPosted()) << "a lock is held";
  factory->LockServer(FALSE);
  EXPECT_TRUE(quitPosted());
  factory->LockServer(TRUE);
  factory->LockServer(FALSE);
  EXPECT_TRUE(quitPosted()) << "a lock taken and given back with no object";
  factory->Release();
  nvserver::g_mainThreadId = 0;
}

TEST(VersionCheck, VersionsComparedByNumbers) {
  struct Case {
    const char* a;
    const char* b;
    int result;
  };
  // Versions are compared part by part as numbers, so 2.10 is above 2.9, and missing parts count
  // as 0, so 2.1 equals 2.1.0. Where the numbers are equal, text after them makes a version the
  // higher one.
  const Case cases[] = {
      {"2.1", "2.0.0.327", 1}, {"2.1", "2.1", 0},     {"2.10", "2.9", 1},     {"2.9", "2.10", -1},
      {"2.1", "2.1.0", 0},     {"2.1.1", "2.1", 1},   {"10.0", "9.9.9", 1},   {"2.1beta", "2.1", 1},
      {"2.0", "2.0 Beta", -1}, {"", "2.0", -1},       {"3", "2.99.99", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(nvserver::CompareVersions(c.a, c.b), c.result);
  }
  // The answer is 1 for a newer version, 0 for one that is not newer, and -1 when the page names
  // none. The name is found in any letter case, on any line, with or without blanks around the
  // equals sign.
  EXPECT_EQ(nvserver::UpgradeFromPage("Version = 2.1\r\n", "2.0.0.327"), 1);
  EXPECT_EQ(nvserver::UpgradeFromPage("Version = 2.1\r\n", "2.1"), 0);
  EXPECT_EQ(nvserver::UpgradeFromPage("<p>\nname=x\nVERSION=2.10\nother\n", "2.9"), 1);
  EXPECT_EQ(nvserver::UpgradeFromPage("version=\n", "2.0"), 0) << "an empty offer is never newer";
  EXPECT_EQ(nvserver::UpgradeFromPage("no news here", "2.0"), -1);
}

TEST(VersionCheck, EightDaysOffline) {
  const DWORD now = 2000000000u;
  // Times are in seconds. Seven days and 23 hours are not enough, while exactly 8 * 86400 = 691200
  // seconds are.
  EXPECT_FALSE(nvserver::VersionCheckDue(now, now - (7 * 86400 + 23 * 3600)));
  EXPECT_TRUE(nvserver::VersionCheckDue(now, now - 8 * 86400));
  EXPECT_TRUE(nvserver::VersionCheckDue(now, 0));

  // Offline: the pauses grow to an hour; a stop ends the check without a store.
  std::vector<DWORD> pauses;
  int stored = 0;
  int fetches = 0;
  nvserver::SVersionCheck env;
  env.now = [&] { return now; };
  // The first 19 fetches fail as if offline and the 20th returns a page. That page is a strdup
  // copy which nothing in this test frees.
  env.fetch = [&](const char*) -> char* {
    ++fetches;
    return fetches < 20 ? nullptr : strdup("version=9.0\n");
  };
  // Returning false asks the check to stop, which happens at the hundredth pause.
  env.pause = [&](DWORD ms) {
    pauses.push_back(ms);
    return pauses.size() < 100;
  };
  env.store = [&](DWORD when) {
    EXPECT_EQ(when, now);
    ++stored;
  };
  nvserver::g_hasUpgrade = -1;
  EXPECT_FALSE(nvserver::RunVersionCheck(env, now - 7 * 86400, "2.0", "http://x/")) << "not due";
  EXPECT_EQ(fetches, 0);
  EXPECT_TRUE(nvserver::RunVersionCheck(env, 0, "2.0", "http://x/"));
  // One pause follows each of the 19 failed fetches and none follows the good one. They start at
  // 1000 ms and grow until they reach 3600000 ms, one hour.
  ASSERT_EQ(pauses.size(), 19u);
  EXPECT_EQ(pauses[0], 1000u);
  EXPECT_EQ(pauses[1], 2000u);
  EXPECT_EQ(pauses.back(), 3600000u);
  EXPECT_EQ(stored, 1);
  EXPECT_EQ(nvserver::g_hasUpgrade.load(), 1);

  // Starting this far below 20 keeps every fetch failing until the hundredth pause stops the
  // check. The stored count then stays at 1 from the run before.
  fetches = -1000;
  pauses.clear();
  EXPECT_FALSE(nvserver::RunVersionCheck(env, 0, "2.0", "http://x/")) << "stopped while offline";
  EXPECT_EQ(stored, 1);
  // The result is a global, so the 1 found above is taken back before other tests can read it.
  nvserver::g_hasUpgrade = -1;
}

}  // namespace

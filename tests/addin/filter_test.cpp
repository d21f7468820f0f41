#include "AddinFixture.h"

#include <thread>

namespace nvtest {
namespace {

using FilterTest = AddinTest;
using Strings = std::vector<std::string>;

// Numbered words make lost, repeated or swapped pieces visible in a comparison. The page is cut to
// the exact size, even inside a tag: Page(1) is "<" and Page(0) is empty.
std::string Page(std::size_t size) {
  std::string page = "<html><body>";
  for (int i = 0; page.size() < size; ++i) page += "<p>word " + std::to_string(i) + " and more</p>\n";
  page.resize(size);
  return page;
}

// Every chunk of the last page written is at most one pipe block, and one empty
// write ends it.
void ExpectWrites(FakeNolvex* fake, const std::string& page) {
  Strings writes;
  for (const NolvexCall& c : fake->Calls()) {
    // The object keeps the calls of all its pages, so the list starts again at each job and only
    // the last one is left.
    if (c.what == "BeginTranslation") writes.clear();
    if (c.what.compare(0, 5, "Write") == 0) writes.push_back(c.what);
  }
  ASSERT_FALSE(writes.empty());
  EXPECT_EQ(writes.back(), "Write 0");
  // Leaves out the last entry, the empty write, which would fail the check for more than 0 bytes.
  for (std::size_t i = 0; i + 1 < writes.size(); ++i) {
    // Skips the six characters of "Write ", so "Write 8188" gives 8188.
    int n = std::stoi(writes[i].substr(6));
    EXPECT_GT(n, 0);
    EXPECT_LE(n, 8188);
  }
  // The input can still be read after the job's end, as the fake clears it only when the next job
  // begins.
  EXPECT_EQ(fake->Input(), page);
}

TEST_F(FilterTest, PagesComeOutTranslatedWhateverTheChunksAndReads) {
  struct Case {
    std::size_t size;
    std::vector<std::size_t> chunks;
    ULONG readSize;
  };
  // The sizes lie on both sides of one block: nothing, one byte, exactly 8188 and one more. An
  // arrival of 9000 bytes is larger than a block and has to be split, and reads of one byte test
  // the output's bookkeeping.
  const Case cases[] = {{0, {8188}, 4096},      {1, {1}, 1},            {700, {1}, 100},
                        {8188, {8188}, 8188},   {8189, {100}, 65536},   {20000, {3000, 9000}, 4096},
                        {20000, {8188}, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " bytes, first chunk " << c.chunks[0] << ", reads of "
                                    << c.readSize);
    std::size_t before = FakeCount();
    std::string page = Page(c.size);
    nvhost::LoadOptions options;
    options.chunks = c.chunks;
    options.readSize = c.readSize;
    nvhost::PageResult shown = Show(page, options);
    EXPECT_TRUE(shown.filtered);
    EXPECT_FALSE(shown.hung);
    EXPECT_EQ(shown.last, S_FALSE);
    // Only the first case may make an object; later ones must find it in the pool.
    EXPECT_EQ(shown.shown, FakeNolvex::Translated(page));
    // One object serves page after page.
    EXPECT_EQ(FakeCount(), before == 0 ? 1u : before);
    FakeNolvex* fake = Fake(0);
    ExpectWrites(fake, page);
    EXPECT_EQ(fake->Named("EndTranslation").size(), fake->Named("BeginTranslation").size());
  }
}

TEST_F(FilterTest, AReaderNeverSpinsWhileTheTranslatorHasNothingYet) {
  // Reads now answer E_PENDING until the empty write has come, so nothing can be passed on while
  // the page arrives.
  holdUntilEnd_ = true;
  std::string page = Page(30000);
  nvhost::LoadOptions options;
  options.chunks = {100};
  nvhost::PageResult shown = Show(page, options);
  EXPECT_EQ(shown.shown, FakeNolvex::Translated(page));
  // About one Read per arrival while the page comes in, not a loop per arrival.
  EXPECT_LT(Fake(0)->reads.load(), 3 * 300 + 50);
}

TEST_F(FilterTest, AFailedDownloadEndsThePageAndFreesItsObject) {
  std::string page = Page(20000);
  nvhost::LoadOptions options;
  options.chunks = {1000};
  // Five whole pieces of 1000 arrive before the failure; they are still translated and shown.
  options.failAfter = 5000;
  nvhost::PageResult shown = Show(page, options);
  EXPECT_FALSE(shown.hung);
  EXPECT_EQ(shown.result, nvhost::kDownloadFailure);
  EXPECT_EQ(shown.shown, FakeNolvex::Translated(page.substr(0, 5000)));
  // The job has to be ended even though the load failed: an object still in a job refuses the next
  // BeginTranslation with E_FAIL.
  EXPECT_EQ(Fake(0)->Named("EndTranslation").size(), 1u);
  // The next page gets the same object.
  EXPECT_EQ(Show(page).shown, FakeNolvex::Translated(page));
  EXPECT_EQ(FakeCount(), 1u);

  // Passing through, a broken download gives what came and then its failure.
  g_TranslationMode = 0;
  shown = Show(page, options);
  EXPECT_FALSE(shown.hung);
  EXPECT_EQ(shown.shown, page.substr(0, 5000));
  EXPECT_EQ(shown.last, nvhost::kDownloadFailure);
}

TEST_F(FilterTest, PassingThroughGivesEveryByteBeforeTheEnd) {
  g_TranslationMode = 0;
  for (ULONG readSize : {1u, 100u, 5000u, 65536u}) {
    // 20001 bytes arriving in such uneven pieces make reads begin and end inside pieces.
    std::string page = Page(20001);
    nvhost::LoadOptions options;
    options.chunks = {7, 8188, 3};
    options.readSize = readSize;
    nvhost::PageResult shown = Show(page, options);
    EXPECT_EQ(shown.shown, page) << readSize;
    EXPECT_EQ(shown.last, S_FALSE);
    // A browser that takes only part of what it was told of loses nothing.
    options.readsPerReport = 1;
    EXPECT_EQ(Show(page, options).shown, page) << readSize;
  }
  // With translation off the pool is never asked for an object.
  EXPECT_EQ(FakeCount(), 0u);
}

TEST_F(FilterTest, OptOutPagesPassThroughUnchanged) {
  struct Case {
    std::string page;
    bool optsOut;
    std::size_t firstChunk;
  };
  // The marker is matched without regard to case and may stand in a second html tag, but it must
  // be complete, and a blank before the first tag is enough for the page to be translated.
  const Case cases[] = {
      {"<html nonolvex><body>The dog.</body></html>", true, 8188},
      {"<HTML NONOLVEX lang=en><body>The dog.</body></html>", true, 8188},
      {"<html><html nonolvex><body>The dog.</body></html>", true, 8188},
      {"<html nonolve", false, 8188},
      {" <html nonolvex><body>The dog.</body></html>", false, 8188},
      // The marker counts only in the page's first chunk.
      {"<html><body>The dog.</body></html><html nonolvex>", false, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    // All cases share one object, so its writes are compared with the count before this page.
    // Before the first page there is no object to ask.
    std::size_t writes = FakeCount() == 0 ? 0 : Fake(0)->Named("Write").size();
    nvhost::LoadOptions options;
    options.chunks = {c.firstChunk, 8188};
    nvhost::PageResult shown = Show(c.page, options);
    EXPECT_EQ(shown.shown, c.optsOut ? c.page : FakeNolvex::Translated(c.page));
    EXPECT_EQ(shown.last, S_FALSE);
    // Works both ways: a page that opts out must add no write, and another page must add some.
    EXPECT_EQ(Fake(0)->Named("Write").size() == writes, c.optsOut);
    // An object is taken before the page's text is seen, so even a page that opts out has a job to
    // end.
    EXPECT_EQ(Fake(0)->Named("EndTranslation").size(), Fake(0)->Named("BeginTranslation").size());
  }
}

TEST_F(FilterTest, AnOptOutFoundWhileReadingPassesThePageThrough) {
  std::string page = "<html nonolvex><body>" + std::string(9000, 'x') + "</body></html>";
  nvhost::LoadOptions options;
  options.chunks = {3000};
  // The browser reads before it is told of any data, so the marker is met inside a read. At 9035
  // bytes the page also needs further pieces after the one with the marker.
  options.readBeforeReport = true;
  nvhost::PageResult shown = Show(page, options);
  EXPECT_EQ(shown.shown, page);
  EXPECT_EQ(shown.last, S_FALSE);
  EXPECT_TRUE(Fake(0)->Named("Write").empty());
}

TEST_F(FilterTest, AnOptOutPageTeachesAPrefixOfItsOwnSiteOnly) {
  const std::string url = "http://site.example/news/today.html";
  struct Case {
    std::string marker;
    std::string learned;  // "" when refused
  };
  // The order matters, since the list grows from case to case and the last case repeats the first.
  // A prefix ends at a blank, at ">" or with the page, and is kept as written although its host is
  // compared without regard to case. The host must match as a whole: site.example.other is
  // refused.
  const Case cases[] = {
      {"<!--kwq=http://site.example/news -->", "http://site.example/news"},
      {"<<!--kwq=HTTP://SITE.EXAMPLE/>", "HTTP://SITE.EXAMPLE/"},
      {"<!--kwq=http://site.example", "http://site.example"},
      {"<!--kwq=http://other.example/ -->", ""},
      {"<!--kwq=http://site.example.other/ -->", ""},
      {"<!--kwq=http:// -->", ""},
      {"<!--kwq=>", ""},
      {"<!--kwq=http://site.example/news -->", ""},  // already known
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.marker);
    std::vector<std::string> before = g_NoTranslatePrefixes;
    std::string page = "<html nonolvex><body>Hi</body></html>" + c.marker;
    EXPECT_EQ(Show(page, {}, url).shown, page);
    std::vector<std::string> expected = before;
    if (!c.learned.empty()) expected.push_back(c.learned);
    EXPECT_EQ(g_NoTranslatePrefixes, expected);
  }
  // At most 255 characters are taken.
  g_NoTranslatePrefixes.clear();
  // 20 characters and 300 more make 320, of which the first 255 are kept. No end mark follows, so
  // the prefix runs to the end of the page.
  std::string longPrefix = "http://site.example/" + std::string(300, 'a');
  Show("<html nonolvex><!--kwq=" + longPrefix, {}, url);
  ASSERT_EQ(g_NoTranslatePrefixes.size(), 1u);
  EXPECT_EQ(g_NoTranslatePrefixes[0], longPrefix.substr(0, 255));
}

TEST_F(FilterTest, PagesTheSystemCannotReadOrTranslateIntoPassThrough) {
  std::string page = Page(3000);
  EXPECT_EQ(Show(page, {}, "http://site.example/", "text/html; charset=shift_jis").shown, page);
  EXPECT_EQ(Show(page, {}, "http://site.example/", "text/html; charset=utf-8").shown,
            FakeNolvex::Translated(page));

  // The length is given because the text contains zero bytes, at which a plain C string would end.
  // It is the two-byte UTF-16 mark followed by "<html>", 14 bytes in all.
  std::string utf16("\xFF\xFE<\0h\0t\0m\0l\0>\0", 14);
  EXPECT_EQ(Show(utf16).shown, utf16);

  {
    std::lock_guard<std::recursive_mutex> guard(AddinLock());
    g_State.from = 0;
  }
  EXPECT_EQ(Show(page).shown, page);
  // The 3000 bytes fit in one write, and the empty write that ends the input is the second.
  EXPECT_EQ(Fake(0)->Named("Write").size(), 2u);  // only the utf-8 page was written
}

TEST_F(FilterTest, APairThatCannotBeSetPassesThePageThroughAndSaysSo) {
  failSetLanguages_ = true;
  std::string page = Page(500);
  EXPECT_EQ(Show(page).shown, page);
  EXPECT_TRUE(Fake(0)->Named("Write").empty());
  // The code is the E_FAIL that the fake's SetLanguages answered.
  EXPECT_EQ(BoxesShown(), Strings{"(0x80004005)"});
}

TEST_F(FilterTest, APageThatCannotBeTranslatedComesWholeAndTheUserIsToldOncePerSpell) {
  std::string page = Page(3000);
  failCreate_ = true;
  // The server cannot be had: pages come as they are, and the user hears it once.
  EXPECT_EQ(Show(page).shown, page);
  // This is the E_ACCESSDENIED that Make returns while failCreate_ is set.
  EXPECT_EQ(BoxesShown(), Strings{"(0x80070005)"});
  EXPECT_EQ(Show(page).shown, page);
  EXPECT_TRUE(BoxesShown().empty());
  // It works again, and then fails again: told again.
  failCreate_ = false;
  EXPECT_EQ(Show(page).shown, FakeNolvex::Translated(page));
  EXPECT_TRUE(BoxesShown().empty());
  failCreate_ = true;
  // Both steps are needed: a live object in the pool would go on serving pages, and without
  // failCreate_ a new one would simply take the dead one's place.
  Fake(0)->Kill();
  nvhost::PageResult shown = Show(page);
  EXPECT_EQ(shown.shown, page);
  // Nothing of the page was lost, so the load itself counts as a success.
  EXPECT_EQ(shown.result, S_OK);
  EXPECT_EQ(BoxesShown(), Strings{"(0x80070005)"});
}

TEST_F(FilterTest, AUserDictionaryThatCannotLoadIsNamedAndThePageStillTranslated) {
  settings_->texts["NolvexWeb\\UsedDics_0916"] = "a,gone,b";
  missingDictionary_ = "gone";
  std::string page = Page(2000);
  EXPECT_EQ(Show(page).shown, FakeNolvex::Translated(page));
  // The name that fails in the middle must not keep the dictionaries after it from being added.
  EXPECT_EQ(Fake(0)->Named("AddUserDictionary"),
            (Strings{"AddUserDictionary a", "AddUserDictionary gone", "AddUserDictionary b"}));
  EXPECT_EQ(BoxesShown(), Strings{"gone (0x80040202)"});
  // Told when the object is given its dictionaries, not with every page.
  EXPECT_EQ(Show(page).shown, FakeNolvex::Translated(page));
  EXPECT_TRUE(BoxesShown().empty());
}

TEST_F(FilterTest, ATranslationThatBreaksOffFailsTheLoadAndTheNextPageGetsANewObject) {
  struct Case {
    const char* what;
    int dieAfterReads;
    int dieAfterWrites;
    std::vector<std::size_t> chunks;
  };
  // The third read that gives bytes still succeeds, and the calls after it fail; a counted write
  // fails itself. In blocks of 8188 the page makes writes of 8188, 8188 and 3624, so the count of
  // 3 falls on the last of its bytes. The piece of 100000 is larger than the page, which therefore
  // arrives whole.
  const Case cases[] = {{"dies while read", 3, 0, {1000}},
                        {"dies while written", 0, 4, {1000}},
                        {"dies at the end of the input", 0, 3, {8188}},
                        {"dies after the whole page came", 3, 0, {100000}}};
  std::string page = Page(20000);
  std::size_t made = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An object that has served a page, whose server then dies part way through the next.
    EXPECT_EQ(Show(page).shown, FakeNolvex::Translated(page));
    // Each case uses up one object, so made is the index of the one now in the pool: the page
    // shown above was served by it.
    FakeNolvex* fake = Fake(made);
    ASSERT_NE(fake, nullptr);
    // Set only after a page was served, because that page has already counted both numbers down. A
    // 0 becomes -1 at its first use and so does not trigger.
    fake->dieAfterReads = c.dieAfterReads;
    fake->dieAfterWrites = c.dieAfterWrites;
    nvhost::LoadOptions options;
    options.chunks = c.chunks;
    nvhost::PageResult shown = Show(page, options);
    EXPECT_FALSE(shown.hung);
    // Never a page that simply stops: the load failed, with the server's code.
    EXPECT_EQ(shown.last, RPC_E_DISCONNECTED);
    EXPECT_EQ(shown.result, RPC_E_DISCONNECTED);
    EXPECT_LT(shown.shown.size(), page.size());
    // What did come out must be the exact beginning of the translation, with nothing repeated or
    // left out.
    EXPECT_EQ(shown.shown, FakeNolvex::Translated(page).substr(0, shown.shown.size()));
    EXPECT_EQ(BoxesShown(), Strings{"(0x80010108)"});
    // The dead object was closed; the next page is translated by a new one.
    EXPECT_EQ(fake->Named("Close").size(), 1u);
    EXPECT_EQ(Show(page).shown, FakeNolvex::Translated(page));
    EXPECT_EQ(FakeCount(), ++made + 1);
  }
  EXPECT_TRUE(BoxesShown().empty());
}

TEST_F(FilterTest, AnObjectWhoseServerWentBetweenPagesIsReplacedUnseen) {
  std::string page = Page(5000);
  EXPECT_EQ(Show(page).shown, FakeNolvex::Translated(page));
  // The server goes while its object lies idle. No byte of the next page has been written yet, so
  // a new object can take the page from its start and the user need not be told.
  Fake(0)->Kill();
  EXPECT_EQ(Show(page).shown, FakeNolvex::Translated(page));
  EXPECT_EQ(FakeCount(), 2u);
  EXPECT_TRUE(BoxesShown().empty());
}

TEST_F(FilterTest, AChunkTheTranslatorCannotTakeYetIsWrittenOnceItsOutputIsRead) {
  // The browser reads a little at each arrival, so the translator's output
  // piles up and it refuses input until that is read.
  fullUntilRead_ = true;
  std::string page = Page(40000);
  nvhost::LoadOptions options;
  // Each arrival brings 3000 bytes while the browser takes only 500, so output is left waiting and
  // the fake refuses the next chunk.
  options.chunks = {3000};
  options.readSize = 500;
  options.readsPerReport = 1;
  nvhost::PageResult shown = Show(page, options);
  EXPECT_EQ(shown.last, S_FALSE);
  EXPECT_EQ(shown.shown, FakeNolvex::Translated(page));
  EXPECT_FALSE(Fake(0)->Named("Write").empty());
  // Refused writes are recorded too, so their number proves nothing; the comparison with the
  // fake's input shows that each chunk was taken once and in order.
  ExpectWrites(Fake(0), page);
}

TEST_F(FilterTest, EveryApartmentJoinedIsLeft) {
  for (const std::string& page : {Page(2000), std::string("<html nonolvex>x")}) {
    // Needs a thread of its own, because SetUp has already put the test's thread into an
    // apartment.
    std::thread browser([&] {
      EXPECT_FALSE(nvbrowser::ThreadInApartment());
      nvhost::PageResult shown = Show(page);
      EXPECT_EQ(shown.last, S_FALSE);
      EXPECT_FALSE(nvbrowser::ThreadInApartment());
    });
    browser.join();
  }
}

TEST_F(FilterTest, AnAbortedFilterGivesItsObjectBackAndFailsReads) {
  RegisterFilter();
  IInternetProtocol* filter = nullptr;
  ASSERT_EQ(factory_->CreateInstance(nullptr, IID_IInternetProtocol, reinterpret_cast<void**>(&filter)), S_OK);
  // Start is refused without the filter flag, and also with the flag when there is nothing to read
  // from or report to.
  EXPECT_EQ(filter->Start(L"text/html", nullptr, nullptr, 0, 0), E_INVALIDARG);
  EXPECT_EQ(filter->Start(L"text/html", nullptr, nullptr, PI_FILTER_MODE, 0), E_INVALIDARG);
  EXPECT_EQ(filter->Abort(E_ABORT, 0), E_FAIL);  // no download under it
  char buffer[16];
  // Preset to 5, so the check below shows that a failed read sets the count to 0.
  ULONG n = 5;
  EXPECT_EQ(filter->Read(buffer, sizeof buffer, &n), E_FAIL);
  EXPECT_EQ(n, 0u);
  // Start never succeeded, yet there was a job to end: the filter takes its object when it is
  // created, and Abort gives it back.
  EXPECT_EQ(Fake(0)->Named("EndTranslation").size(), 1u);
  filter->Release();
  // Still one: the release after an abort must not end the job a second time, when the object may
  // already serve another page.
  EXPECT_EQ(Fake(0)->Named("EndTranslation").size(), 1u);
  // A filter made while translation is off holds nothing and can be aborted too.
  g_TranslationMode = 0;
  ASSERT_EQ(factory_->CreateInstance(nullptr, IID_IInternetProtocol, reinterpret_cast<void**>(&filter)), S_OK);
  EXPECT_EQ(filter->Abort(E_ABORT, 0), E_FAIL);
  filter->Release();
}

TEST_F(FilterTest, ThePoolOutlivesTheSharedStateWhileAFilterUsesIt) {
  RegisterFilter();
  IInternetProtocol* filter = nullptr;
  ASSERT_EQ(factory_->CreateInstance(nullptr, IID_IInternetProtocol, reinterpret_cast<void**>(&filter)), S_OK);
  {
    // The state was set up by this thread, its last one.
    std::lock_guard<std::recursive_mutex> guard(AddinLock());
    // With this thread as the only one listed, ReleaseThreadState treats it as the last and takes
    // the shared state apart.
    g_State.threads = {GetCurrentThreadId()};
    g_State.initialised = true;
    // The state gives up a reference to the settings when it goes, and TearDown releases the
    // fixture's own; this one keeps the two in balance.
    settings_->AddRef();
  }
  ReleaseThreadState();
  EXPECT_EQ(CurrentPool(), nullptr);
  // The state has let go of the pool, but the filter still holds it, so the object in use must not
  // have been closed.
  EXPECT_TRUE(Fake(0)->Named("Close").empty());
  filter->Release();
  // The filter was the pool's last user: it gave its object back and the pool stopped.
  EXPECT_EQ(Fake(0)->Named("EndTranslation").size(), 1u);
  EXPECT_EQ(Fake(0)->Named("Close").size(), 1u);
  EXPECT_EQ(nvbrowser::MarshalTableSize(), 0);
}

}  // namespace
}  // namespace nvtest

// The toolbar band on its own: its site, its place in the list of visible
// toolbars, its size, and the upgrade button's poll and blink.

#include "../support/TestEnv.h"
#include "addin/Band.h"
#include "platform/activation.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace nvtest {
namespace {

// A browser window's site as a band sees it.
class FakeSite final : public IInputObjectSite, public IOleWindow, public IServiceProvider, public IWebBrowser2 {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    // IUnknown and the input site give the same pointer, which keeps one identity for the object.
    // With withInputSite off both are refused, while the other interfaces still answer.
    if (riid == IID_IUnknown || riid == IID_IInputObjectSite) {
      if (!withInputSite) return E_NOINTERFACE;
      *ppv = static_cast<IInputObjectSite*>(this);
    } else if (riid == IID_IOleWindow) {
      *ppv = static_cast<IOleWindow*>(this);
    } else if (riid == IID_IServiceProvider) {
      *ppv = static_cast<IServiceProvider*>(this);
    } else if (riid == IID_IWebBrowser2) {
      *ppv = static_cast<IWebBrowser2*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  // The count only records who holds the site; reaching zero deletes nothing, because sites here
  // are members or locals. It starts at 1 for the owner, so a count of 1 means that the band holds
  // no reference.
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT OnFocusChangeIS(IUnknown*, BOOL) override { return S_OK; }
  HRESULT GetWindow(HWND* w) override {
    *w = window;
    return window != nullptr ? S_OK : E_FAIL;
  }
  HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  // The site is its own browser: asking it for the browser service leads back to this object, and
  // so a navigation by the band ends in Navigate2 below.
  HRESULT QueryService(REFGUID service, REFIID riid, void** ppv) override {
    if (service != SID_SWebBrowserApp) return E_NOINTERFACE;
    return QueryInterface(riid, ppv);
  }
  HRESULT Navigate2(VARIANT* url, VARIANT*, VARIANT*, VARIANT*, VARIANT*) override {
    std::string text;
    // Each wide character is cut to one byte, which is enough for plain ASCII addresses.
    for (const wchar_t* c = url->bstrVal; *c != 0; ++c) text += static_cast<char>(*c);
    navigated.push_back(text);
    return S_OK;
  }
  HRESULT ShowBrowserBar(VARIANT*, VARIANT*, VARIANT*) override { return S_OK; }

  ULONG refs = 1;
  bool withInputSite = true;
  // Each FakeSite makes a window of its own that nothing here destroys; whoever creates the site
  // must do it, as TearDown does for site_.
  HWND window = CreateStandInWindow(nullptr, [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
  std::vector<std::string> navigated;
};

class BandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_EQ(atl::CreateInstance<NWBand>(IID_IDeskBand, reinterpret_cast<void**>(&band_)), S_OK);
    // A second reference to the same band through another interface; both must be released before
    // the band can go.
    ASSERT_EQ(band_->QueryInterface(IID_IObjectWithSite, reinterpret_cast<void**>(&object_)), S_OK);
  }
  void TearDown() override {
    if (object_ != nullptr) object_->Release();
    if (band_ != nullptr) band_->Release();
    // Some tests end with the site still set, so this also checks that the band's own end lets go
    // of it.
    EXPECT_EQ(site_.refs, 1u) << "the band still holds its site";
    {
      std::lock_guard<std::recursive_mutex> guard(AddinLock());
      EXPECT_TRUE(g_VisibleToolbars.empty());
      // Back to the value that stands for no answer yet: with 1 the button blinks and with 0
      // polling stops, and either would leak into the next test.
      g_HasUpgrade = -1;
    }
    ReleaseThreadState();
    DestroyWindow(site_.window);
    CoUninitialize();
  }
  // Null while the band has no window; GetWindow's result is ignored because w then keeps its
  // null.
  HWND Toolbar() {
    HWND w = nullptr;
    band_->GetWindow(&w);
    return w;
  }
  mfc::ToolButton Upgrade() {
    mfc::ToolBarCtrl* bar = nvbrowser::FindToolBar(Toolbar());
    // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value. A
    // toolbar without exactly five buttons gives a default button, which the caller's checks then
    // judge.
    EXPECT_NE(bar, nullptr);
    return bar != nullptr && bar->buttons.size() == 5 ? bar->buttons[4] : mfc::ToolButton{};
  }
  static bool Visible(HWND w) {
    std::lock_guard<std::recursive_mutex> guard(AddinLock());
    // Exactly one entry is wanted, so a toolbar listed twice counts as a failure too.
    return std::count(g_VisibleToolbars.begin(), g_VisibleToolbars.end(), w) == 1;
  }

  FakeSite site_;
  IDeskBand* band_ = nullptr;
  IObjectWithSite* object_ = nullptr;
};

TEST_F(BandTest, TheToolbarIsBuiltAsTheBrowserExpectsIt) {
  ASSERT_EQ(object_->SetSite(static_cast<IInputObjectSite*>(&site_)), S_OK);
  ASSERT_NE(nvbrowser::FindToolBar(Toolbar()), nullptr);
  const mfc::ToolBarCtrl& info = *nvbrowser::FindToolBar(Toolbar());
  EXPECT_EQ(info.style, 0x5401994Du);
  EXPECT_EQ(info.id, 106u);
  EXPECT_EQ(info.extendedStyle, TBSTYLE_EX_DRAWDDARROWS | TBSTYLE_EX_MIXEDBUTTONS);
  EXPECT_EQ(info.normal.bitmap, 206u);
  EXPECT_EQ(info.hot.bitmap, 207u);
  EXPECT_EQ(info.disabled.bitmap, 208u);
  EXPECT_EQ(info.normal.imageSize, 16);
  EXPECT_EQ(info.disabled.maskColour, 0xFF00FFu);
  ASSERT_EQ(info.buttons.size(), 5u);
  EXPECT_EQ(nvbrowser::ButtonText(Toolbar(), 32760), "NolvexWeb");
  EXPECT_EQ(info.buttons[0].style, BTNS_DROPDOWN | BTNS_SHOWTEXT);
  EXPECT_EQ(info.buttons[3].style, BTNS_WHOLEDROPDOWN);
  // Button i starts with image i, so the upgrade button, the fifth, starts with image 4. The blink
  // test counts on this.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(info.buttons[static_cast<std::size_t>(i)].image, i);

  DESKBANDINFO bandInfo{};
  // Asks for every field, so that a bit missing from the mask afterwards was cleared by the band.
  bandInfo.dwMask = 0xFF;
  EXPECT_EQ(band_->GetBandInfo(3, 1, nullptr), E_INVALIDARG);
  for (int dpi : {96, 144}) {
    nvbrowser::SetScreenDpi(dpi);
    ASSERT_EQ(band_->GetBandInfo(3, 1, &bandInfo), S_OK);
    // The smallest width grows with the screen: 174 at 96 dpi becomes 174 * 144 / 96 = 261 at 144
    // dpi.
    EXPECT_EQ(bandInfo.ptMinSize.x, dpi == 96 ? 174 : 261);
  }
  // The setting outlives this test's window, so it is put back. The sizes below are still those
  // answered at 144 dpi: unlike the width, they are given here as plain numbers.
  nvbrowser::SetScreenDpi(96);
  EXPECT_EQ(bandInfo.ptMinSize.y, 16);
  EXPECT_EQ(bandInfo.ptMaxSize.x, 1024);
  EXPECT_EQ(bandInfo.ptActual.y, 25);
  EXPECT_EQ(bandInfo.dwModeFlags, DBIMF_VARIABLEHEIGHT);
  // The band clears this bit to say that it supplies no background colour.
  EXPECT_EQ(bandInfo.dwMask & DBIM_BKCOLOR, 0u);

  // Without a window the band cannot live in it; without an input site it does nothing.
  FakeSite bare;
  // The constructor has already made a window; it is destroyed and set to null so that GetWindow
  // fails.
  DestroyWindow(bare.window);
  bare.window = nullptr;
  EXPECT_EQ(object_->SetSite(static_cast<IInputObjectSite*>(&bare)), E_FAIL);
  bare.withInputSite = false;
  EXPECT_EQ(object_->SetSite(static_cast<IWebBrowser2*>(&bare)), S_OK);
  EXPECT_EQ(Toolbar(), nullptr);
  EXPECT_EQ(object_->SetSite(nullptr), S_OK);
  // Neither the refused site nor the one without an input site may leave a reference behind.
  EXPECT_EQ(bare.refs, 1u);
}

TEST_F(BandTest, AToolbarLeavesTheVisibleListWhenHiddenClosedOrDetached) {
  ASSERT_EQ(object_->SetSite(static_cast<IInputObjectSite*>(&site_)), S_OK);
  EXPECT_GT(site_.refs, 1u);
  HWND toolbar = Toolbar();
  ASSERT_EQ(band_->ShowDW(TRUE), S_OK);
  // Shown twice on purpose: the second call must not add a second entry, which Visible would
  // reject.
  ASSERT_EQ(band_->ShowDW(TRUE), S_OK);
  EXPECT_TRUE(Visible(toolbar));
  EXPECT_TRUE(nvbrowser::FindToolBar(toolbar)->visible);
  ASSERT_EQ(band_->ShowDW(FALSE), S_OK);
  EXPECT_FALSE(Visible(toolbar));
  ASSERT_EQ(band_->ShowDW(TRUE), S_OK);
  ASSERT_EQ(band_->CloseDW(0), S_OK);
  EXPECT_FALSE(Visible(toolbar));
  EXPECT_FALSE(nvbrowser::FindToolBar(toolbar)->visible);

  // Detached while shown: the toolbar goes, and so does the band's hold on the site.
  ASSERT_EQ(band_->ShowDW(TRUE), S_OK);
  ASSERT_EQ(object_->SetSite(nullptr), S_OK);
  EXPECT_FALSE(Visible(toolbar));
  EXPECT_FALSE(IsWindow(toolbar));
  EXPECT_EQ(site_.refs, 1u);
  void* got = nullptr;
  // Without a site GetSite must fail and must not hand out a pointer.
  EXPECT_EQ(object_->GetSite(IID_IUnknown, &got), E_FAIL);
  EXPECT_EQ(got, nullptr);
  // A new site gives new windows.
  ASSERT_EQ(object_->SetSite(static_cast<IInputObjectSite*>(&site_)), S_OK);
  EXPECT_NE(Toolbar(), nullptr);
  // 32760 is the button labelled NolvexWeb. The click reaches the fake browser through the site,
  // which records the address it is sent to.
  EXPECT_TRUE(nvbrowser::ClickToolButton(Toolbar(), 32760));
  EXPECT_EQ(site_.navigated, (std::vector<std::string>{g_HelpBaseUrl}));
  // The upgrade button has no action of its own.
  EXPECT_FALSE(nvbrowser::ClickToolButton(Toolbar(), 32771));
}

TEST_F(BandTest, AnAnnouncedUpgradeBlinksTwentyNineTimesAndGoes) {
  {
    std::lock_guard<std::recursive_mutex> guard(AddinLock());
    // Set before the site is given, because the toolbar takes its first state from it: the button
    // shows at once and the timer runs each second instead of every 30.
    g_HasUpgrade = 1;
  }
  ASSERT_EQ(object_->SetSite(static_cast<IInputObjectSite*>(&site_)), S_OK);
  HWND toolbar = Toolbar();
  EXPECT_FALSE(Upgrade().hidden);
  EXPECT_EQ(nvbrowser::TimerPeriod(toolbar, kUpgradeTimer), 1000u);
  for (int tick = 1; tick <= 29; ++tick) {
    ASSERT_TRUE(nvbrowser::FireTimer(toolbar, kUpgradeTimer));
    // Odd ticks show image 5 and even ones image 4, so tick 1 gives 5, tick 2 gives 4 and tick 29
    // gives 5 again.
    EXPECT_EQ(Upgrade().image, tick % 2 == 1 ? 5 : 4) << tick;
    EXPECT_FALSE(Upgrade().hidden);
  }
  // The thirtieth tick hides the button and ends the timer; a period of 0 means that there is
  // none.
  ASSERT_TRUE(nvbrowser::FireTimer(toolbar, kUpgradeTimer));
  EXPECT_TRUE(Upgrade().hidden);
  EXPECT_EQ(nvbrowser::TimerPeriod(toolbar, kUpgradeTimer), 0u);
}

TEST_F(BandTest, WithoutAnAnswerTheToolbarPollsAndStopsOnceItIsKnownThatThereIsNoUpgrade) {
  ASSERT_EQ(object_->SetSite(static_cast<IInputObjectSite*>(&site_)), S_OK);
  HWND toolbar = Toolbar();
  EXPECT_TRUE(Upgrade().hidden);
  EXPECT_EQ(nvbrowser::TimerPeriod(toolbar, kUpgradeTimer), 30000u);
  // No server to ask here: polling goes on, the button stays hidden.
  ASSERT_TRUE(nvbrowser::FireTimer(toolbar, kUpgradeTimer));
  EXPECT_EQ(nvbrowser::TimerPeriod(toolbar, kUpgradeTimer), 30000u);
  EXPECT_TRUE(Upgrade().hidden);
  {
    std::lock_guard<std::recursive_mutex> guard(AddinLock());
    // The answer arrives between two polls, so the toolbar only learns of it at the next tick and
    // then removes its timer.
    g_HasUpgrade = 0;
  }
  ASSERT_TRUE(nvbrowser::FireTimer(toolbar, kUpgradeTimer));
  EXPECT_EQ(nvbrowser::TimerPeriod(toolbar, kUpgradeTimer), 0u);
  EXPECT_TRUE(Upgrade().hidden);
}

}  // namespace
}  // namespace nvtest

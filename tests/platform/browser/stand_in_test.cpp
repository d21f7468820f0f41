/*
 * Puts the Windows-style browser and COM calls through short scripted sessions: marshalling a
 * pointer between threads, registering MIME filters, showing a popup menu, sending to a window and
 * running its timer. A test makes its calls through the public API and then reads state through
 * nvbrowser helpers such as table sizes and live counts, which shows what was left behind. Window
 * handlers and the menu hook are lambdas, several of which capture the test's locals by reference.
 * Windows are therefore destroyed, and the hook cleared, before those locals go out of scope.
 */
#include "platform/activation.h"
#include "platform/browser/atl.h"
#include "platform/browser/commctrl.h"
#include "platform/browser/mfc.h"
#include "platform/browser/urlmon.h"
#include "platform/testhooks.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// An object that lives on the stack: Release only counts and never deletes. The count starts at 1
// for the test's own reference, so a surplus AddRef or Release shows up as a value other than 1.
class Counted final : public IUnknown {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IUnknown) return E_NOINTERFACE;
    *ppv = this;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  std::atomic<ULONG> refs{1};
};

TEST(BrowserStandIn, MarshalledInterfacesAreTableWeak) {
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  Counted object;
  IStream* stream = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
  // A table-weak entry can be unmarshalled many times and stays until CoReleaseMarshalData. It
  // keeps no reference, so the object must outlive the entry.
  ASSERT_EQ(CoMarshalInterface(stream, IID_IUnknown, &object, MSHCTX_INPROC, nullptr, MSHLFLAGS_TABLEWEAK), S_OK);
  EXPECT_EQ(object.refs, 1u);  // the table holds no reference
  EXPECT_EQ(nvbrowser::MarshalTableSize(), 1);
  for (int i = 0; i < 2; ++i) {
    std::thread other([&] {
      IUnknown* got = nullptr;
      // Unmarshalling wants an apartment on the thread.
      EXPECT_EQ(CoUnmarshalInterface(stream, IID_IUnknown, reinterpret_cast<void**>(&got)), CO_E_NOTINITIALIZED);
      CoInitialize(nullptr);
      // Marshalling and every earlier unmarshalling moved the shared stream's position, so each
      // reader rewinds to the start of the packet first.
      ASSERT_EQ(stream->Seek(0, STREAM_SEEK_SET, nullptr), S_OK);
      ASSERT_EQ(CoUnmarshalInterface(stream, IID_IUnknown, reinterpret_cast<void**>(&got)), S_OK);
      EXPECT_EQ(got, &object);
      // Gives back the reference that unmarshalling added; the check for 1 at the end of the test
      // depends on it.
      got->Release();
      CoUninitialize();
    });
    other.join();
  }
  // Releasing the marshal data reads the packet from the stream too, so it needs the same rewind.
  ASSERT_EQ(stream->Seek(0, STREAM_SEEK_SET, nullptr), S_OK);
  EXPECT_EQ(CoReleaseMarshalData(stream), S_OK);
  EXPECT_EQ(nvbrowser::MarshalTableSize(), 0);
  // The packet's bytes are still in the stream, but the table entry they name is gone, hence "not
  // connected" and not a read error.
  ASSERT_EQ(stream->Seek(0, STREAM_SEEK_SET, nullptr), S_OK);
  IUnknown* got = nullptr;
  EXPECT_EQ(CoUnmarshalInterface(stream, IID_IUnknown, reinterpret_cast<void**>(&got)), CO_E_OBJNOTCONNECTED);
  stream->Release();
  EXPECT_EQ(object.refs, 1u);
  CoUninitialize();
}

TEST(BrowserStandIn, MimeFiltersAreCountedPerRegistration) {
  ServerModule module;
  // The creator only has to exist: this test uses the factory for its identity and never asks it
  // for an object.
  CreatorFn notImplemented = [](REFIID, void**) { return E_NOTIMPL; };
  IClassFactory* factory = ComObject<ClassFactory>::Create(notImplemented, &module, true);
  IInternetSession* session = nullptr;
  ASSERT_EQ(CoInternetGetSession(0, &session, 0), S_OK);
  // Two windows register the same factory; one of them goes.
  session->RegisterMimeFilter(factory, GUID_NULL, L"text/html");
  session->RegisterMimeFilter(factory, GUID_NULL, L"text/html");
  // Takes away one of the two registrations, and the type is compared without regard to case. The
  // filter must still be found afterwards.
  EXPECT_EQ(session->UnregisterMimeFilter(factory, L"TEXT/HTML"), S_OK);
  IClassFactory* found = nvbrowser::FindMimeFilter(L"text/html", nullptr);
  EXPECT_EQ(found, factory);
  // The lookup hands out a reference of its own, which the caller releases.
  if (found != nullptr) found->Release();
  // The whole string is compared, so a content type with parameters finds nothing until they are
  // cut off.
  EXPECT_EQ(nvbrowser::FindMimeFilter(L"text/html; charset=utf-8", nullptr), nullptr);
  EXPECT_EQ(session->UnregisterMimeFilter(factory, L"text/html"), S_OK);
  EXPECT_EQ(session->UnregisterMimeFilter(factory, L"text/html"), E_INVALIDARG);
  EXPECT_EQ(nvbrowser::MimeFilterCount(), 0);
  // The factory itself still holds the module's one lock. It falls to 0 on the Release below only
  // if the session kept no reference to the factory.
  EXPECT_EQ(module.LockCount(), 1);
  factory->Release();
  EXPECT_EQ(module.LockCount(), 0);
  nvhooks::Set(nvhooks::FailNext{nvhooks::kSessionRequest, 1});
  EXPECT_EQ(CoInternetGetSession(0, &session, 0), E_FAIL);
}

TEST(BrowserStandIn, AMenuShowsThroughItsHookAndSendsTheChoice) {
  std::vector<UINT> commands;
  HWND owner = CreateStandInWindow(nullptr, [&](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
    if (message == WM_COMMAND) commands.push_back(static_cast<UINT>(wParam));
    return 0;
  });
  HMENU menu = CreatePopupMenu();
  HMENU tools = CreatePopupMenu();
  HMENU greyed = CreatePopupMenu();
  AppendMenuA(tools, MF_STRING, 7, "Seven");
  AppendMenuA(tools, MF_GRAYED, 8, "Eight");
  AppendMenuA(greyed, MF_STRING, 9, "Nine");
  AppendMenuA(menu, MF_STRING | MF_CHECKED, 5, "Five");
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  // For a popup item the id argument carries the submenu's handle.
  AppendMenuA(menu, MF_POPUP, reinterpret_cast<std::uintptr_t>(tools), "Tools");
  AppendMenuA(menu, MF_POPUP | MF_GRAYED, reinterpret_cast<std::uintptr_t>(greyed), "Greyed");
  std::vector<nvbrowser::MenuItem> seen;
  UINT choice = 0;
  // Plays the user: it records what would be shown and returns the id picked. It reads choice by
  // reference, so the loop below can change the pick without setting a new hook.
  nvbrowser::SetMenuHook([&](const std::vector<nvbrowser::MenuItem>& items, int x, int y, UINT) -> UINT {
    seen = items;
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    return choice;
  });
  // A choice reaches the owner only when it is an item that can be chosen.
  struct Case {
    UINT choice;
    bool sent;
  };
  // 7 sits in an enabled submenu and 5 is merely checked, so both are sent. 8 is greyed itself, 9
  // is enabled but inside a greyed popup, and 42 is not in the menu.
  for (const Case& c : {Case{7, true}, Case{5, true}, Case{8, false}, Case{9, false}, Case{42, false}}) {
    commands.clear();
    choice = c.choice;
    // The call succeeds even when the choice is dropped, and an accepted command has reached the
    // owner by the time it returns, so no message loop is needed here.
    EXPECT_TRUE(TrackPopupMenu(menu, TPM_RIGHTBUTTON, 10, 20, 0, owner, nullptr));
    EXPECT_EQ(commands, c.sent ? std::vector<UINT>{c.choice} : std::vector<UINT>{}) << c.choice;
  }
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].text, "Five");
  EXPECT_EQ(seen[0].flags, MF_STRING | MF_CHECKED);
  EXPECT_EQ(seen[1].flags, MF_SEPARATOR);
  ASSERT_EQ(seen[2].popup.size(), 2u);
  EXPECT_EQ(seen[2].popup[0].id, 7u);
  EXPECT_EQ(seen[2].popup[1].flags, MF_GRAYED);
  EXPECT_EQ(nvbrowser::LiveMenuCount(), 3);
  // Destroying the top menu takes the attached submenus with it, so the count goes from 3 to 0 in
  // one call.
  DestroyMenu(menu);
  EXPECT_EQ(nvbrowser::LiveMenuCount(), 0);
  nvbrowser::SetMenuHook(nullptr);
  DestroyWindow(owner);
}

TEST(BrowserStandIn, ASendFromAnotherThreadWaitsForTheOwner) {
  HWND window = CreateStandInWindow(nullptr, [](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
    return static_cast<LRESULT>(message) + 1;
  });
  LRESULT answer = 0;
  std::thread sender([&] { answer = SendMessageA(window, 0x500, 0, 0); });
  // The sender stays blocked until this thread, which owns the window, handles the message.
  // Joining before pumping would leave both threads waiting for each other.
  while (nvbrowser::PumpWindowMessagesFor(10) == 0) {
  }
  sender.join();
  EXPECT_EQ(answer, 0x501);
  EXPECT_EQ(GetWindowThreadProcessId(window, nullptr), GetCurrentThreadId());
  DestroyWindow(window);
  EXPECT_FALSE(PostMessageA(window, 0x500, 0, 0));
}

TEST(BrowserStandIn, AWindowsTimerTicksInItsThreadsMessageLoop) {
  std::vector<std::uintptr_t> ticks;
  HWND window = CreateStandInWindow(nullptr, [&](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
    if (message == WM_TIMER) ticks.push_back(wParam);
    return 0;
  });
  // Only the window's own thread sets its timers.
  std::thread other([&] { EXPECT_EQ(SetWindowTimer(window, 3, 10), 0u); });
  other.join();
  EXPECT_FALSE(nvbrowser::HasTimer(window));

  // The return value is the timer's id, and 0 means refusal, as on the other thread above.
  ASSERT_EQ(SetWindowTimer(window, 3, 10), 3u);
  EXPECT_TRUE(nvbrowser::HasTimer(window));
  EXPECT_EQ(nvbrowser::TimerPeriod(window, 3), 10u);
  // The loop a browser's window thread runs: it blocks until the tick is due.
  while (ticks.size() < 2) {
    MSG msg{};
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    if (msg.message == WM_TIMER) {
      EXPECT_EQ(msg.hwnd, window);
      // Dispatching is what runs the window's handler and adds to ticks; without it the loop would
      // never end.
      DispatchWindowMessage(&msg);
    }
  }
  EXPECT_EQ(ticks, (std::vector<std::uintptr_t>{3, 3}));

  EXPECT_TRUE(KillWindowTimer(window, 3));
  EXPECT_FALSE(KillWindowTimer(window, 3));
  EXPECT_FALSE(nvbrowser::HasTimer(window));
  EXPECT_EQ(nvbrowser::TimerPeriod(window, 3), 0u);
  MSG msg{};
  // Killing a timer also leaves no tick of it waiting in the queue.
  EXPECT_FALSE(PeekMessageA(&msg, window, WM_TIMER, WM_TIMER, PM_REMOVE));
  EXPECT_FALSE(nvbrowser::FireTimer(window, 3));
  DestroyWindow(window);
}

}  // namespace

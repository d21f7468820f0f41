/*
 * Emulates thread-owned windows, menus, toolbars and modal dialogs in process memory, with hooks
 * playing the user. A window is a table entry; a message from another thread goes into its owner
 * thread's queue, which that thread empties with PumpWindowMessages. A menu choice reaches its
 * window through SendMessageA, and a toolbar has a window whose handler calls back into the
 * object. Window handlers and hooks are copied out under a lock and called after its release, so
 * they may call these functions themselves.
 */
#include "platform/browser/mfc.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace {

// The owner thread decides which queue takes the window's messages and whether SendMessageA may
// call proc directly.
struct Window {
  DWORD owner;
  HWND parent;
  WindowProc proc;
};

struct Posted {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  // Set for a message sent from another thread: the sender waits on it.
  std::shared_ptr<std::pair<bool, LRESULT>> done;
};

std::mutex g_lock;
// Serves two kinds of waiter: senders waiting for a result and pumps waiting for work. Hence
// notify_all, with a predicate in each wait; waking a single thread could pick one that has
// nothing to do.
std::condition_variable g_changed;
std::map<std::uintptr_t, Window> g_windows;
// Keyed by owner thread, so the windows of one thread share a queue and their messages keep their
// order. Destroying a window leaves its queued messages here.
std::map<DWORD, std::deque<Posted>> g_queues;
std::uintptr_t g_nextWindow = 0x1000;

std::mutex g_boxLock;
std::vector<nvbrowser::MessageBoxRecord> g_boxes;

std::uintptr_t Key(HWND w) { return reinterpret_cast<std::uintptr_t>(w); }

}  // namespace

HWND CreateStandInWindow(HWND parent, WindowProc proc) {
  DWORD self = GetCurrentThreadId();
  std::lock_guard<std::mutex> guard(g_lock);
  // The first handles are 0x1000, 0x1004 and 0x1008. The counter does not go back when a window is
  // destroyed, so a stale handle does not come to mean a newer window.
  std::uintptr_t id = g_nextWindow;
  g_nextWindow += 4;
  g_windows[id] = Window{self, parent, std::move(proc)};
  return reinterpret_cast<HWND>(id);
}

BOOL DestroyWindow(HWND window) {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_windows.erase(Key(window)) == 1 ? TRUE : FALSE;
}

BOOL IsWindow(HWND window) {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_windows.count(Key(window)) == 1 ? TRUE : FALSE;
}

DWORD GetWindowThreadProcessId(HWND window, DWORD* processId) {
  if (processId != nullptr) *processId = GetCurrentProcessId();
  std::lock_guard<std::mutex> guard(g_lock);
  auto it = g_windows.find(Key(window));
  return it == g_windows.end() ? 0 : it->second.owner;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD owner = 0;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = g_windows.find(Key(window));
    if (it == g_windows.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    owner = it->second.owner;
    g_queues[owner].push_back(Posted{window, message, wParam, lParam, nullptr});
  }
  g_changed.notify_all();
  // Wakes an owner that waits in GetMessage.
  PostThreadMessageA(owner, WM_NULL, 0, 0);
  return TRUE;
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD self = GetCurrentThreadId();
  WindowProc proc;
  std::shared_ptr<std::pair<bool, LRESULT>> done;
  {
    std::unique_lock<std::mutex> guard(g_lock);
    auto it = g_windows.find(Key(window));
    if (it == g_windows.end()) return 0;
    if (it->second.owner == self) {
      proc = it->second.proc;
    } else {
      // Shared with the queued entry, so the result slot outlives whichever side lets go first. A
      // sender that stops waiting because the window is gone returns the initial 0, and the pump
      // can still write to the pair.
      done = std::make_shared<std::pair<bool, LRESULT>>(false, 0);
      g_queues[it->second.owner].push_back(Posted{window, message, wParam, lParam, done});
      DWORD owner = it->second.owner;
      guard.unlock();
      g_changed.notify_all();
      PostThreadMessageA(owner, WM_NULL, 0, 0);
      guard.lock();
      // The wait gives up g_lock while asleep, as the pump needs it to store the result. A result
      // stored between the unlock and the lock above is not missed: the predicate is tested before
      // sleeping.
      g_changed.wait(guard, [&] { return done->first || g_windows.count(Key(window)) == 0; });
      return done->second;
    }
  }
  return proc ? proc(window, message, wParam, lParam) : 0;
}

namespace nvbrowser {

// Takes one message per round until the queue is empty, so messages a handler posts to its own
// thread are handled in the same call. With two queued, the first of which posts a third, the
// result is 3.
int PumpWindowMessages() {
  DWORD self = GetCurrentThreadId();
  int handled = 0;
  for (;;) {
    Posted p;
    WindowProc proc;
    {
      std::lock_guard<std::mutex> guard(g_lock);
      auto q = g_queues.find(self);
      if (q == g_queues.end() || q->second.empty()) break;
      p = q->second.front();
      q->second.pop_front();
      auto w = g_windows.find(Key(p.window));
      // If the window was destroyed meanwhile, proc stays empty: the message still counts as
      // handled, and a waiting sender is released with 0.
      if (w != g_windows.end()) proc = w->second.proc;
    }
    LRESULT r = proc ? proc(p.window, p.message, p.wParam, p.lParam) : 0;
    if (p.done) {
      {
        std::lock_guard<std::mutex> guard(g_lock);
        p.done->first = true;
        p.done->second = r;
      }
      g_changed.notify_all();
    }
    ++handled;
  }
  return handled;
}

int PumpWindowMessagesFor(DWORD milliseconds) {
  DWORD self = GetCurrentThreadId();
  {
    std::unique_lock<std::mutex> guard(g_lock);
    // Looks at this thread's queue alone, so a notification meant for another thread does not end
    // the wait, while a message already queued ends it at once.
    g_changed.wait_for(guard, std::chrono::milliseconds(milliseconds),
                       [&] { return !g_queues[self].empty(); });
  }
  return PumpWindowMessages();
}

std::vector<MessageBoxRecord> TakeMessageBoxes() {
  std::lock_guard<std::mutex> guard(g_boxLock);
  std::vector<MessageBoxRecord> boxes;
  // The swap leaves an empty list behind, so each record is handed out once.
  boxes.swap(g_boxes);
  return boxes;
}

}  // namespace nvbrowser

int MessageBoxA(HWND, const char* text, const char* caption, UINT type) {
  std::lock_guard<std::mutex> guard(g_boxLock);
  g_boxes.push_back(nvbrowser::MessageBoxRecord{text != nullptr ? text : "", caption != nullptr ? caption : "", type});
  return IDOK;
}

DWORD FormatMessageA(DWORD, const void*, DWORD, DWORD, char* buffer, DWORD size, void*) {
  if (buffer != nullptr && size > 0) buffer[0] = 0;
  SetLastError(ERROR_NOT_FOUND);
  return 0;
}

LRESULT DispatchWindowMessage(const MSG* msg) {
  if (msg == nullptr) return 0;
  WindowProc proc;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = g_windows.find(Key(msg->hwnd));
    if (it == g_windows.end()) return DispatchMessageA(msg);
    proc = it->second.proc;
  }
  return proc ? proc(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}

// --- Menus.

struct MenuData {
  std::vector<nvbrowser::MenuItem> items;
  std::vector<HMENU> popups;
};

namespace {

std::mutex g_menuLock;
nvbrowser::MenuHook g_menuHook;
std::atomic<int> g_liveMenus{0};
std::atomic<int> g_dpi{96};
std::mutex g_dialogLock;
nvbrowser::DialogHook g_dialogHook;

// An item with this command that is not greyed (nor inside a greyed popup).
bool Choosable(const std::vector<nvbrowser::MenuItem>& items, UINT command) {
  for (const nvbrowser::MenuItem& m : items) {
    // A greyed popup is skipped whole: command 7 inside it cannot be chosen, unless it also stands
    // enabled elsewhere in the menu.
    if ((m.flags & MF_GRAYED) != 0 || (m.flags & MF_SEPARATOR) != 0) continue;
    if ((m.flags & MF_POPUP) != 0 ? Choosable(m.popup, command) : m.id == command) return true;
  }
  return false;
}

}  // namespace

HMENU CreatePopupMenu() {
  ++g_liveMenus;
  return new MenuData();
}

BOOL AppendMenuA(HMENU menu, UINT flags, std::uintptr_t item, const char* text) {
  if (menu == nullptr) return FALSE;
  nvbrowser::MenuItem entry{flags, item, text != nullptr ? text : "", {}};
  if ((flags & MF_POPUP) != 0) {
    HMENU popup = reinterpret_cast<HMENU>(item);
    if (popup == nullptr) return FALSE;
    // Copies the popup's items as they are now, so a popup must be filled before it is attached;
    // later additions to it do not show in this menu.
    entry.popup = popup->items;
    menu->popups.push_back(popup);
  }
  menu->items.push_back(std::move(entry));
  return TRUE;
}

BOOL DestroyMenu(HMENU menu) {
  if (menu == nullptr) return FALSE;
  // Frees submenus first, each lowering the live count by one: a menu with two plain submenus
  // lowers it by 3. A popup attached to a menu must therefore not be destroyed separately.
  for (HMENU popup : menu->popups) DestroyMenu(popup);
  delete menu;
  --g_liveMenus;
  return TRUE;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const void*) {
  if (menu == nullptr) return FALSE;
  nvbrowser::MenuHook hook;
  {
    std::lock_guard<std::mutex> guard(g_menuLock);
    hook = g_menuHook;
  }
  UINT command = hook ? hook(menu->items, x, y, flags) : 0;
  // A hook's answer that matches no enabled item is dropped. Otherwise the owner's handler has
  // normally finished by the time this returns; TRUE does not tell whether anything was picked.
  if (command != 0 && owner != nullptr && Choosable(menu->items, command)) {
    SendMessageA(owner, WM_COMMAND, command, 0);
  }
  return TRUE;
}

namespace nvbrowser {
void SetMenuHook(MenuHook hook) {
  std::lock_guard<std::mutex> guard(g_menuLock);
  g_menuHook = std::move(hook);
}
int LiveMenuCount() { return g_liveMenus; }
void SetScreenDpi(int dpi) { g_dpi = dpi; }
int ScreenDpi() { return g_dpi; }
void SetDialogHook(DialogHook hook) {
  std::lock_guard<std::mutex> guard(g_dialogLock);
  g_dialogHook = std::move(hook);
}
}  // namespace nvbrowser

// --- Toolbar and dialog.

namespace mfc {

namespace {
std::mutex g_toolBarLock;
std::map<HWND, ToolBarCtrl*> g_toolBars;
}  // namespace

ToolBarCtrl::~ToolBarCtrl() {
  if (hwnd == nullptr) return;
  {
    // Unlisted first, so FindToolBar stops finding the object before its window goes. The scope
    // ends the lock before DestroyWindow takes g_lock, so the two are not held together.
    std::lock_guard<std::mutex> guard(g_toolBarLock);
    g_toolBars.erase(hwnd);
  }
  DestroyWindow(hwnd);
}

BOOL ToolBarCtrl::Create(DWORD createStyle, HWND parent, UINT controlId) {
  style = createStyle;
  id = controlId;
  // The handler keeps a plain pointer to this object, which must stay at its address while the
  // window exists.
  hwnd = CreateStandInWindow(parent, [this](HWND, UINT m, WPARAM w, LPARAM l) { return OnMessage(m, w, l); });
  if (hwnd == nullptr) return FALSE;
  // WS_VISIBLE
  visible = (style & 0x10000000) != 0;
  std::lock_guard<std::mutex> guard(g_toolBarLock);
  g_toolBars[hwnd] = this;
  return TRUE;
}

LRESULT ToolBarCtrl::OnMessage(UINT, WPARAM, LPARAM) { return 0; }

// With duplicate ids the first button wins. The pointer leads into the vector, so adding or
// removing buttons can invalidate it.
ToolButton* ToolBarCtrl::Find(int buttonId) {
  for (ToolButton& b : buttons) {
    if (b.id == buttonId) return &b;
  }
  return nullptr;
}

BOOL ToolBarCtrl::EnableButton(int buttonId, BOOL enable) {
  ToolButton* b = Find(buttonId);
  if (b == nullptr) return FALSE;
  b->enabled = enable != 0;
  return TRUE;
}

BOOL ToolBarCtrl::HideButton(int buttonId, BOOL hide) {
  ToolButton* b = Find(buttonId);
  if (b == nullptr) return FALSE;
  b->hidden = hide != 0;
  return TRUE;
}

BOOL ToolBarCtrl::ChangeBitmap(int buttonId, int image) {
  ToolButton* b = Find(buttonId);
  if (b == nullptr) return FALSE;
  b->image = image;
  return TRUE;
}

// Runs on the calling thread, with open true during OnInitDialog and the hook. OnInitDialog's
// result is not used, and without a hook the dialog closes at once.
int Dialog::DoModal() {
  open = true;
  OnInitDialog();
  nvbrowser::DialogHook hook;
  {
    std::lock_guard<std::mutex> guard(g_dialogLock);
    hook = g_dialogHook;
  }
  if (hook) hook(*this);
  open = false;
  return IDOK;
}

}  // namespace mfc

// The lock covers the lookup alone; the toolbar still belongs to its creator, who must keep it
// alive while the pointer is used.
mfc::ToolBarCtrl* nvbrowser::FindToolBar(HWND window) {
  std::lock_guard<std::mutex> guard(mfc::g_toolBarLock);
  auto it = mfc::g_toolBars.find(window);
  return it == mfc::g_toolBars.end() ? nullptr : it->second;
}

std::vector<HWND> nvbrowser::AllToolBars() {
  std::lock_guard<std::mutex> guard(mfc::g_toolBarLock);
  std::vector<HWND> all;
  for (const auto& entry : mfc::g_toolBars) all.push_back(entry.first);
  return all;
}

HWND GetParent(HWND window) {
  std::lock_guard<std::mutex> guard(g_lock);
  auto it = g_windows.find(Key(window));
  return it == g_windows.end() ? nullptr : it->second.parent;
}

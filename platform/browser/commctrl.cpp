/*
 * Plays the person's part at a toolbar and keeps a record of window timers. Clicks and tooltips
 * look the button up in the toolbar control, then send the toolbar window the message a real click
 * or hover would cause, and the window's handler does its work before the call returns. The timer
 * functions share one locked map from window and timer id to period, kept beside the platform's
 * own timers so that a timer can be queried or fired without waiting.
 */
#include "platform/browser/commctrl.h"

#include <map>
#include <mutex>

namespace {

std::mutex g_timerLock;
std::map<std::pair<HWND, std::uintptr_t>, UINT> g_timers;

// The toolbar's buttons as the person sees them now.
bool Button(HWND toolbar, int id, mfc::ToolButton* button, bool* visible) {
  mfc::ToolBarCtrl* bar = nvbrowser::FindToolBar(toolbar);
  if (bar == nullptr) return false;
  mfc::ToolButton* b = bar->Find(id);
  if (b == nullptr) return false;
  *button = *b;
  *visible = bar->visible;
  return true;
}

bool Usable(HWND toolbar, int id, mfc::ToolButton* button) {
  bool visible = false;
  return Button(toolbar, id, button, &visible) && visible && button->enabled && !button->hidden;
}

void SendDropDown(HWND toolbar, int id) {
  NMTOOLBARA note{};
  note.hdr = NMHDR{toolbar, 0, TBN_DROPDOWN};
  note.iItem = id;
  if (mfc::ToolBarCtrl* bar = nvbrowser::FindToolBar(toolbar)) ToolBarGetRect(*bar, id, &note.rcButton);
  SendMessageA(toolbar, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&note));
}

}  // namespace

std::uintptr_t SetWindowTimer(HWND window, std::uintptr_t id, UINT elapse) {
  // A window's timer runs in its thread's queue, as on the platform.
  if (!IsWindow(window) || GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId()) return 0;
  if (SetTimer(window, id, elapse, nullptr) != id) return 0;
  std::lock_guard<std::mutex> guard(g_timerLock);
  g_timers[{window, id}] = elapse;
  return id;
}

BOOL KillWindowTimer(HWND window, std::uintptr_t id) {
  {
    std::lock_guard<std::mutex> guard(g_timerLock);
    // A timer that was not set through SetWindowTimer is not in the map and is left running.
    if (g_timers.erase({window, id}) != 1) return FALSE;
  }
  KillTimer(window, id);
  return TRUE;
}

BOOL ToolBarGetRect(mfc::ToolBarCtrl& toolbar, int id, RECT* rect) {
  if (rect == nullptr) return FALSE;
  LONG left = 0;
  for (const mfc::ToolButton& b : toolbar.buttons) {
    if (b.id == id) {
      *rect = RECT{left, 0, left + 24, 22};
      return TRUE;
    }
    // A hidden button takes no room: with the second of three hidden, the third starts at 24, not
    // 48.
    if (!b.hidden) left += 24;
  }
  return FALSE;
}

namespace nvbrowser {

std::vector<HWND> ToolBarsIn(HWND window) {
  std::vector<HWND> found;
  for (HWND w : AllToolBars()) {
    // The climb starts at the parent, so a toolbar does not count as being inside itself.
    for (HWND p = GetParent(w); p != nullptr; p = GetParent(p)) {
      if (p == window) {
        found.push_back(w);
        break;
      }
    }
  }
  return found;
}

bool ClickToolButton(HWND toolbar, int id) {
  mfc::ToolButton b{};
  if (!Usable(toolbar, id, &b)) return false;
  if ((b.style & BTNS_WHOLEDROPDOWN) != 0) {
    SendDropDown(toolbar, id);
  } else {
    SendMessageA(toolbar, WM_COMMAND, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(toolbar));
  }
  return true;
}

bool ClickToolButtonArrow(HWND toolbar, int id) {
  mfc::ToolButton b{};
  if (!Usable(toolbar, id, &b) || (b.style & (BTNS_DROPDOWN | BTNS_WHOLEDROPDOWN)) == 0) return false;
  SendDropDown(toolbar, id);
  return true;
}

std::string ButtonText(HWND toolbar, int id) {
  mfc::ToolBarCtrl* bar = FindToolBar(toolbar);
  if (bar == nullptr) return {};
  mfc::ToolButton* b = bar->Find(id);
  if (b == nullptr || b->text < 0 || static_cast<std::size_t>(b->text) >= bar->strings.size()) return {};
  return bar->strings[static_cast<std::size_t>(b->text)];
}

std::string ToolTipOf(HWND toolbar, int id) {
  if (FindToolBar(toolbar) == nullptr) return {};
  NMTTDISPINFOA note{};
  note.hdr = NMHDR{toolbar, static_cast<std::uintptr_t>(id), TTN_NEEDTEXTA};
  if (SendMessageA(toolbar, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&note)) != 0) {
    // The handler may have filled szText to its last byte, so the text is ended here before it is
    // read as a string.
    note.szText[sizeof note.szText - 1] = 0;
    return note.lpszText != nullptr && note.lpszText != note.szText ? note.lpszText : note.szText;
  }
  // With mixed buttons a button's text is its tooltip.
  return ButtonText(toolbar, id);
}

UINT TimerPeriod(HWND window, std::uintptr_t id) {
  std::lock_guard<std::mutex> guard(g_timerLock);
  auto it = g_timers.find({window, id});
  return it == g_timers.end() ? 0 : it->second;
}

bool HasTimer(HWND window) {
  std::lock_guard<std::mutex> guard(g_timerLock);
  // Keys sort by window first and id second, so the first entry from id 0 on belongs to this
  // window if it has a timer at all.
  auto it = g_timers.lower_bound({window, 0});
  return it != g_timers.end() && it->first.first == window;
}

bool FireTimer(HWND window, std::uintptr_t id) {
  // TimerPeriod gives the lock up before the message goes out; the handler may set or kill timers,
  // which takes the same lock.
  if (TimerPeriod(window, id) == 0) return false;
  SendMessageA(window, WM_TIMER, id, 0);
  return true;
}

}  // namespace nvbrowser

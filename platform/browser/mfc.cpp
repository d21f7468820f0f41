#include "platform/browser/mfc.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace {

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
std::condition_variable g_changed;
std::map<std::uintptr_t, Window> g_windows;
std::map<DWORD, std::deque<Posted>> g_queues;
std::uintptr_t g_nextWindow = 0x1000;

std::mutex g_boxLock;
std::vector<nvbrowser::MessageBoxRecord> g_boxes;

std::uintptr_t Key(HWND w) { return reinterpret_cast<std::uintptr_t>(w); }

}  // namespace

HWND CreateStandInWindow(HWND parent, WindowProc proc) {
  DWORD self = GetCurrentThreadId();
  std::lock_guard<std::mutex> guard(g_lock);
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
      done = std::make_shared<std::pair<bool, LRESULT>>(false, 0);
      g_queues[it->second.owner].push_back(Posted{window, message, wParam, lParam, done});
      DWORD owner = it->second.owner;
      guard.unlock();
      g_changed.notify_all();
      PostThreadMessageA(owner, WM_NULL, 0, 0);
      guard.lock();
      g_changed.wait(guard, [&] { return done->first || g_windows.count(Key(window)) == 0; });
      return done->second;
    }
  }
  return proc ? proc(window, message, wParam, lParam) : 0;
}

namespace nvbrowser {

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
    g_changed.wait_for(guard, std::chrono::milliseconds(milliseconds),
                       [&] { return !g_queues[self].empty(); });
  }
  return PumpWindowMessages();
}

std::vector<MessageBoxRecord> TakeMessageBoxes() {
  std::lock_guard<std::mutex> guard(g_boxLock);
  std::vector<MessageBoxRecord> boxes;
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

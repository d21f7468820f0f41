// nvbrowser: the stand-in browser as a program. It opens a window with the
// registered helpers and toolbar bands, optionally switches translation on,
// loads each page (a file, file:// or http://127.0.0.1 address) through the
// registered MIME filters and writes the page the user would see.
//
//   nvbrowser [-t] [-c 1,100,8188] [-r readsize] [-o out.html] page...
//   nvbrowser -i    a person's commands, one a line, from the standard input
//                   (kCommands below; "help" lists them)
//
// Like a browser's window thread, the program runs a message loop: timers tick
// and dialogs stay open while it waits for the next command, which a reader
// thread posts to it.

#include "platform/activation.h"
#include "platform/browser/commctrl.h"
#include "platform/browser/host/BrowserHost.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

namespace {

// Windows-1252's characters at 0x80-0x9F (0: none there).
constexpr char16_t kHigh1252[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Returns 0 for the five bytes with no character (0x81, 0x8D, 0x8F, 0x90, 0x9D) as well as for a
// real NUL, so a caller must look at the byte itself to tell the two apart.
unsigned CodeOf1252(unsigned char c) { return c >= 0x80 && c < 0xA0 ? kHigh1252[c - 0x80] : c; }

// The reverse of CodeOf1252. Codes 0x80-0x9F fail the first test and are not in the table, so like
// any character outside Windows-1252 they become '?'. Example: 0x20AC is entry 0 and gives 0x80.
char To1252(unsigned code) {
  if (code < 0x80 || (code >= 0xA0 && code < 0x100)) return static_cast<char>(code);
  for (unsigned i = 0; i < 32; ++i) {
    if (kHigh1252[i] != 0 && kHigh1252[i] == code) return static_cast<char>(0x80 + i);
  }
  return '?';
}

// The terminal speaks UTF-8; the browser's texts are Windows-1252.
std::string FromUtf8(const std::string& in) {
  std::string out;
  for (std::size_t i = 0; i < in.size();) {
    auto c = static_cast<unsigned char>(in[i]);
    // The lead byte tells how many continuation bytes follow; -1 marks a byte that cannot start a
    // character, such as a stray continuation byte.
    int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    unsigned code = extra == 0 ? c : extra == 1 ? c & 0x1Fu : extra == 2 ? c & 0x0Fu : c & 0x07u;
    // The test on extra must come first: -1 converted to size_t would wrap in the addition. The
    // strict comparison makes sure the last continuation byte lies inside the string.
    bool whole = extra >= 0 && i + static_cast<std::size_t>(extra) < in.size();
    for (int k = 1; whole && k <= extra; ++k) {
      auto next = static_cast<unsigned char>(in[i + static_cast<std::size_t>(k)]);
      whole = (next & 0xC0) == 0x80;
      // Each continuation byte adds six bits. Example: E2 82 AC starts with 2, becomes 0x82, then
      // 0x20AC, which To1252 turns into 0x80.
      code = code << 6 | (next & 0x3Fu);
    }
    out += whole ? To1252(code) : '?';
    i += whole ? static_cast<std::size_t>(extra) + 1 : 1;
  }
  return out;
}

std::string ToUtf8(const std::string& in) {
  std::string out;
  for (unsigned char c : in) {
    unsigned code = CodeOf1252(c);
    // A byte without a character shows as U+FFFD, the replacement character; a real NUL stays NUL.
    if (code == 0 && c != 0) code = 0xFFFD;
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | code >> 6);
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      // Three bytes are enough: no code here goes above 0xFFFD. Example: byte 0x80 is 0x20AC and
      // comes out as E2 82 AC.
      out += static_cast<char>(0xE0 | code >> 12);
      out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return out;
}

std::string Trim(std::string s) {
  s.erase(0, s.find_first_not_of(" \t\r\n"));
  // For a blank string the line above has erased everything; here npos + 1 wraps to 0, and erasing
  // from 0 in an empty string is valid.
  s.erase(s.find_last_not_of(" \t\r\n") + 1);
  return s;
}

void Say(const std::string& text) { std::printf("%s\n", ToUtf8(text).c_str()); }

void ShowPage(const nvhost::PageResult& page) {
  if (FAILED(page.result)) std::printf("(the page could not be loaded: 0x%08X)\n", static_cast<unsigned>(page.result));
  // The page's bytes go out unconverted, unlike the texts passed through Say, and by length, so a
  // NUL in the page does not cut it short.
  std::fwrite(page.shown.data(), 1, page.shown.size(), stdout);
  std::printf("\n");
}

// Message boxes are shown as they come; nobody needs to click them here.
void ShowMessageBoxes(FILE* to) {
  for (const nvbrowser::MessageBoxRecord& box : nvbrowser::TakeMessageBoxes()) {
    std::fprintf(to, "[%s] %s [OK]\n", ToUtf8(box.caption).c_str(), ToUtf8(box.text).c_str());
  }
}

void PrintMenu(const std::vector<nvbrowser::MenuItem>& items, int depth) {
  for (const nvbrowser::MenuItem& m : items) {
    // Pads an empty string to depth * 2 columns: nothing at the top level, two spaces for each
    // level of submenu.
    std::printf("%*s", depth * 2, "");
    if ((m.flags & MF_SEPARATOR) != 0) {
      std::printf("----\n");
      continue;
    }
    std::printf("%s%s%s\n", (m.flags & MF_CHECKED) != 0 ? "[x] " : "", ToUtf8(m.text).c_str(),
                (m.flags & MF_GRAYED) != 0 ? " (greyed)" : "");
    PrintMenu(m.popup, depth + 1);
  }
}

void PrintDialog(const mfc::Dialog& dialog) {
  Say("[" + dialog.caption + "]");
  for (const auto& [id, control] : dialog.controls) {
    if (!control.text.empty()) Say("  " + control.text);
  }
  Say("  [OK]");
}

// The commands of a session, as "help" shows them.
struct CommandHelp {
  const char* usage;
  const char* what;
};
constexpr CommandHelp kCommands[] = {
    {"go URL", "navigate to a page (or an about: address) and show it"},
    {"toolbar", "the toolbar's buttons: id, state, text or tooltip"},
    {"click BUTTON", "click a button, by its id, text or tooltip"},
    {"menu BUTTON", "look at a button's menu (and close it)"},
    {"pick BUTTON ITEM[|SUB]", "pick an item of a button's menu by its text"},
    {"tip BUTTON", "hover over a button: its tooltip"},
    {"wait", "wait until the toolbar's timer has run once"},
    {"ok", "close the open dialog"},
    {"dialog", "show the open dialog again"},
    {"page", "the page shown"},
    {"urls", "the addresses the window was asked to open"},
    {"help", "these commands"},
    {"quit", "end the session"},
};

void PrintHelp() {
  for (const CommandHelp& c : kCommands) std::printf("  %-24s %s\n", c.usage, c.what);
}

// The program's posted messages: a line the reader read, and the input's end.
constexpr UINT WM_NV_LINE = WM_USER + 0x100;
// Must stay the value right after WM_NV_LINE: DropPostedLines peeks the range from one to the
// other and treats whatever it finds as one of the two.
constexpr UINT WM_NV_END = WM_USER + 0x101;

// Runs commands on the window's own thread. The reader thread only posts lines; Step takes them
// off the message queue, NextLine hands them to Run or, while a dialog is open, to Modal, and
// lines that came too early wait in held_.
class Session {
 public:
  explicit Session(nvhost::BrowserWindow& window) : window_(window) {}

  void Run() {
    // The hook captures this session, so Run clears it again before returning.
    nvbrowser::SetDialogHook([this](mfc::Dialog& dialog) { Modal(dialog); });
    // Taken here and not in the lambda, where it would give the reader's own id.
    DWORD self = GetCurrentThreadId();
    // Captures nothing but the thread id, by value, so the reader may go on after the session is
    // gone.
    std::thread reader([self] {
      std::string line;
      while (std::getline(std::cin, line)) {
        // The string's ownership travels with the message: Step takes it over, or DropPostedLines
        // deletes it.
        PostThreadMessageA(self, WM_NV_LINE, 0, reinterpret_cast<LPARAM>(new std::string(line)));
      }
      PostThreadMessageA(self, WM_NV_END, 0, 0);
    });
    // Only an empty optional ends the loop; a blank line is still a value and goes on to Command,
    // which ignores it.
    while (std::optional<std::string> line = NextLine()) {
      if (!Command(Trim(FromUtf8(*line)))) break;
      std::fflush(stdout);
    }
    nvbrowser::SetDialogHook(nullptr);
    // Quit before the input ended: the reader may wait on a terminal for ever.
    if (DropPostedLines() || ended_) {
      // The end message is the last thing the reader posts, so once it has been seen the thread is
      // finishing and the join is short.
      reader.join();
    } else {
      // Destroying a std::thread that is neither joined nor detached would terminate the program.
      reader.detach();
    }
  }

 private:
  // The next command, while the window's messages and timers are handled;
  // none at the input's end.
  std::optional<std::string> NextLine() {
    // Held lines were typed before whatever is still in the message queue, so they go first. A
    // held empty optional stands for the input's end.
    if (!held_.empty()) {
      std::optional<std::string> line = held_.front();
      held_.pop_front();
      return line;
    }
    for (;;) {
      // The outer optional says whether anything came from the reader; the inner one is the line,
      // or empty for the end.
      std::optional<std::optional<std::string>> line = Step();
      if (line) return *line;
    }
  }

  // Handles one message of the thread's queue; a line (or the end) when one came.
  std::optional<std::optional<std::string>> Step() {
    MSG msg{};
    // GetMessageA returns 0 for WM_QUIT, which ends the session like the end of input, but leaves
    // ended_ unset because the reader may still be running.
    if (!GetMessageA(&msg, nullptr, 0, 0)) return std::optional<std::string>();
    std::optional<std::optional<std::string>> got;
    if (msg.message == WM_NV_LINE) {
      std::unique_ptr<std::string> text(reinterpret_cast<std::string*>(msg.lParam));
      got = std::optional<std::string>(*text);
    } else if (msg.message == WM_NV_END) {
      ended_ = true;
      got = std::optional<std::string>();
    } else if (msg.message == WM_TIMER && msg.hwnd != nullptr) {
      DispatchWindowMessage(&msg);
      // Counted after the dispatch, so that WaitForTimer prints the toolbar as the timer's handler
      // left it.
      if (msg.hwnd == window_.toolbar()) ++toolbarTicks_;
    }
    nvbrowser::PumpWindowMessages();
    ShowMessageBoxes(stdout);
    // The next step may block in GetMessageA; output left in the buffer would not be seen until
    // then.
    std::fflush(stdout);
    return got;
  }

  // Waits for the toolbar's next timer tick; commands typed meanwhile wait too.
  void WaitForTimer() {
    // Without a running timer the tick count might never change and the loop below would not end.
    if (!nvbrowser::HasTimer(window_.toolbar())) {
      Say("(the toolbar has no timer running)");
      return;
    }
    int ticks = toolbarTicks_;
    while (toolbarTicks_ == ticks) {
      // The end of input is held in its place among the lines, so the wait still completes before
      // the session ends.
      if (std::optional<std::optional<std::string>> line = Step()) held_.push_back(*line);
    }
    PrintToolbar();
  }

  // The dialog hook: the dialog stays open, its timers and the window's
  // messages handled, until the person closes it.
  void Modal(mfc::Dialog& dialog) {
    PrintDialog(dialog);
    std::fflush(stdout);
    for (;;) {
      std::optional<std::string> line = NextLine();
      if (!line) {
        // The reader posts the end just once. Put back, it also reaches Run after the dialog
        // closes; otherwise Run would wait for a line that cannot come.
        held_.push_back(std::nullopt);
        return;
      }
      std::string command = Trim(FromUtf8(*line));
      if (command == "ok" || command == "quit") {
        // Closes the dialog now and leaves the command for Run, which then ends the session.
        if (command == "quit") held_.push_back(command);
        return;
      }
      if (command == "dialog") {
        PrintDialog(dialog);
      } else if (command == "help") {
        PrintHelp();
      } else if (!command.empty() && command[0] != '#') {
        // Other commands are dropped, not kept for later.
        Say("(\"" + dialog.caption + "\" is open: ok closes it)");
      }
      std::fflush(stdout);
    }
  }

  void PrintToolbar() {
    HWND bar = window_.toolbar();
    mfc::ToolBarCtrl* control = nvbrowser::FindToolBar(bar);
    if (control == nullptr) {
      Say("(no toolbar)");
      return;
    }
    if (!control->visible) Say("(the toolbar is hidden)");
    for (std::size_t i = 0; i < control->buttons.size(); ++i) {
      const mfc::ToolButton& b = control->buttons[i];
      std::string line = std::to_string(b.id) + (b.hidden ? " hidden" : b.enabled ? " enabled" : " disabled");
      // A button shows its text, or else its tooltip says what it does.
      bool showsText = (b.style & BTNS_SHOWTEXT) != 0;
      line += "  " + (showsText ? nvbrowser::ButtonText(bar, b.id) : nvbrowser::ToolTipOf(bar, b.id));
      if ((b.style & (BTNS_DROPDOWN | BTNS_WHOLEDROPDOWN)) != 0) line += "  (menu)";
      // The picture is named only when it differs from the button's position: the button at index
      // 2 with image 5 shows "(picture 5)".
      if (b.image != static_cast<int>(i)) line += "  (picture " + std::to_string(b.image) + ")";
      Say(line);
    }
  }

  // "BUTTON rest": the longest run of leading words that names a button.
  int SplitButton(const std::string& text, std::string* rest) const {
    // Starts with the whole text and cuts at the last space each time: "A B C", "A B", "A". The
    // longest match wins, so a button whose name begins with another button's name can still be
    // reached.
    for (std::size_t end = text.size(); end != std::string::npos && end > 0; end = text.rfind(' ', end - 1)) {
      int id = window_.FindButton(Trim(text.substr(0, end)));
      if (id != 0) {
        *rest = Trim(text.substr(end));
        return id;
      }
      if (end == 0) break;
    }
    return 0;
  }

  void ShowMenu(int button) {
    // The empty path picks no item; the call is made to have the menu shown and recorded in
    // lastMenu.
    window_.PickMenuItem(button, {});
    PrintMenu(window_.lastMenu().items, 0);
  }

  void Pick(int button, const std::string& items) {
    std::vector<std::string> path;
    for (std::size_t start = 0;;) {
      std::size_t bar = items.find('|', start);
      // For "Languages|English -> Portuguese" the first bar is at 9 and the next text starts at
      // 10. For the last text bar is npos, and substr stops at the string's end.
      path.push_back(Trim(items.substr(start, bar - start)));
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
    if (window_.PickMenuItem(button, path)) return;
    // The pick failed; looking the path up in the menu just shown tells why.
    const nvbrowser::MenuItem* item = nvhost::FindMenuItem(window_.lastMenu().items, path);
    if (item != nullptr && (item->flags & MF_GRAYED) != 0) {
      Say("(greyed: \"" + item->text + "\" cannot be chosen in this installation)");
    } else {
      Say(item != nullptr ? "(that item opens a menu: pick one of its items)" : "(no such item)");
    }
  }

  // What the window was asked to do since `seen` calls, and the page it then shows.
  void ShowWhatOpened(std::size_t seen) {
    bool navigated = false;
    for (std::size_t i = seen; i < window_.calls().size(); ++i) {
      Say("(" + window_.calls()[i] + ")");
      // The ten characters compared include the space, so a call whose name merely begins the same
      // way does not count.
      navigated = navigated || window_.calls()[i].compare(0, 10, "Navigate2 ") == 0;
    }
    const nvhost::PageResult& page = window_.lastPage();
    // Without a new navigation the last page is an older one and is not printed again.
    if (navigated && (!page.shown.empty() || FAILED(page.result))) ShowPage(page);
  }

  // False to quit.
  bool Command(const std::string& command) {
    std::string word = command.substr(0, command.find(' '));
    std::string rest = command.size() > word.size() ? Trim(command.substr(word.size())) : "";
    if (word.empty() || word[0] == '#') return true;
    if (word == "quit") return false;
    // Counted before the command runs, so that ShowWhatOpened lists only the calls this command
    // caused.
    std::size_t calls = window_.calls().size();
    if (word == "go") {
      if (!window_.Navigate(rest)) Say("(navigation cancelled)");
      ShowPage(window_.lastPage());
    } else if (word == "toolbar") {
      PrintToolbar();
    } else if (word == "click" || word == "menu" || word == "tip") {
      int button = window_.FindButton(rest);
      mfc::ToolBarCtrl* control = nvbrowser::FindToolBar(window_.toolbar());
      // FindButton's 0 means no match and is not looked up as an id.
      mfc::ToolButton* b = control != nullptr && button != 0 ? control->Find(button) : nullptr;
      if (b == nullptr) {
        Say("(no such button: toolbar shows them)");
      } else if (word == "tip") {
        Say(nvbrowser::ToolTipOf(window_.toolbar(), button));
      } else if (b->hidden || !b->enabled) {
        // Applies to click and menu; a tooltip can be read on a hidden or disabled button too.
        Say(std::string("(that button is ") + (b->hidden ? "hidden)" : "disabled)"));
      } else if (word == "menu" || (b->style & BTNS_WHOLEDROPDOWN) != 0) {
        ShowMenu(button);
      } else {
        window_.ClickButton(button);
      }
    } else if (word == "pick") {
      std::string items;
      int button = SplitButton(rest, &items);
      if (button == 0) Say("(no such button: toolbar shows them)");
      else Pick(button, items);
    } else if (word == "wait") {
      WaitForTimer();
    } else if (word == "ok" || word == "dialog") {
      // While a dialog is open Modal reads the lines itself, so these words get here only when
      // there is none.
      Say("(no dialog is open)");
    } else if (word == "page") {
      ShowPage(window_.lastPage());
    } else if (word == "urls") {
      for (const std::string& call : window_.calls()) Say(call);
    } else if (word == "help") {
      PrintHelp();
    } else {
      Say("(unknown command: " + word + "; help lists the commands)");
    }
    // "go" is left out because it has already printed its page.
    if (word == "click" || word == "pick") ShowWhatOpened(calls);
    ShowMessageBoxes(stdout);
    return true;
  }

  // Drops the lines not run; true when the input's end came too.
  bool DropPostedLines() {
    MSG msg{};
    bool end = false;
    // Peeking does not block, so the loop ends once no posted line is left.
    while (PeekMessageA(&msg, nullptr, WM_NV_LINE, WM_NV_END, PM_REMOVE)) {
      if (msg.message == WM_NV_LINE) delete reinterpret_cast<std::string*>(msg.lParam);
      end = end || msg.message == WM_NV_END;
    }
    return end;
  }

  nvhost::BrowserWindow& window_;
  // Lines taken from the queue before their turn, in order; an empty entry is the input's end.
  std::deque<std::optional<std::string>> held_;
  int toolbarTicks_ = 0;
  bool ended_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  bool translate = false;
  bool interactive = false;
  std::string output;
  nvhost::LoadOptions options;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    std::string flag = argv[i];
    if (flag == "-t") {
      translate = true;
    } else if (flag == "-i") {
      interactive = true;
    } else if ((flag == "-c" || flag == "-r" || flag == "-o") && i + 1 < argc) {
      std::string value = argv[++i];
      if (flag == "-o") output = value;
      if (flag == "-r") options.readSize = static_cast<ULONG>(std::strtoul(value.c_str(), nullptr, 10));
      if (flag == "-c") {
        options.chunks.clear();
        // strtoul moves p past each number: "1,100,8188" gives 1, 100 and 8188 in place of the
        // default. Anything but a comma after a number stops the list, so "100x,5" keeps just 100.
        for (char* p = value.data(); *p != 0;) {
          options.chunks.push_back(std::strtoul(p, &p, 10));
          if (*p == ',') ++p;
          else if (*p != 0) break;
        }
      }
    } else {
      // An unknown flag, or one lacking its value, pushes i past argc: the loop ends and, without
      // -i, the usage is printed.
      i = argc + 1;
    }
  }
  if (i >= argc && !interactive) {
    std::fprintf(stderr, "usage: nvbrowser [-t] [-c sizes] [-r readsize] [-o out.html] page...\n"
                 "       nvbrowser -i    (commands from the standard input; help lists them)\n");
    return 2;
  }
  // Must come before the window, whose constructor needs a thread that has joined an apartment;
  // the inner block destroys the window before CoUninitialize.
  CoInitialize(nullptr);
  int status = 0;
  {
    nvhost::BrowserWindow window;
    window.Attach();
    if (window.HelperCount() == 0) std::fprintf(stderr, "nvbrowser: no helper is registered\n");
    // As the user does it: the toolbar's translate button.
    if (translate && !window.ClickButton(32768)) std::fprintf(stderr, "nvbrowser: no toolbar to switch translation on\n");
    ShowMessageBoxes(interactive ? stdout : stderr);
    if (interactive) {
      Session(window).Run();
      // Skips the page loop: pages named along with -i are not loaded.
      i = argc;
    }
    // Binary mode keeps the page's bytes as they are, with no newline translation. All pages go to
    // this one output, one after another.
    FILE* out = output.empty() ? stdout : std::fopen(output.c_str(), "wb");
    if (out == nullptr) {
      std::fprintf(stderr, "nvbrowser: cannot write %s\n", output.c_str());
      status = 1;
    }
    for (; out != nullptr && i < argc; ++i) {
      nvhost::PageResult page;
      window.Navigate(argv[i], &page, options);
      std::fwrite(page.shown.data(), 1, page.shown.size(), out);
      ShowMessageBoxes(stderr);
      // A failed page sets the exit status to 1, but what it did show has been written and the
      // remaining pages are still loaded.
      if (FAILED(page.result) || page.hung) {
        std::fprintf(stderr, "nvbrowser: %s: %s (0x%08X)\n", argv[i], page.hung ? "hung" : "failed",
                     static_cast<unsigned>(page.result));
        status = 1;
      }
    }
    if (out != nullptr && out != stdout) std::fclose(out);
    // Releases the helpers and bands before CoFreeUnusedLibraries, which can unload only libraries
    // whose objects are gone.
    window.Detach();
    CoFreeUnusedLibraries();
  }
  CoUninitialize();
  return status;
}

// nvbrowser: the stand-in browser as a program. It opens a window with the
// registered helpers and toolbar bands, optionally switches translation on,
// loads each page (a file, file:// or http://127.0.0.1 address) through the
// registered MIME filters and writes the page the user would see.
//
//   nvbrowser [-t] [-c 1,100,8188] [-r readsize] [-o out.html] page...
//   nvbrowser -i    a person's commands, one a line, from the standard input:
//     go URL                  navigate to a page (or an about: address) and show it
//     click BUTTON            click a toolbar button, by its id or its text
//     pick BUTTON ITEM[|SUB]  pick an item of a button's menu by its text
//     menu BUTTON             look at a button's menu (and close it)
//     page | toolbar | urls   what the window shows, its toolbar, the addresses opened
//     quit

#include "platform/activation.h"
#include "platform/browser/commctrl.h"
#include "platform/browser/host/BrowserHost.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The terminal speaks UTF-8; the browser's texts are Windows-1252.
std::string FromUtf8(const std::string& in) {
  std::string out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    if ((c & 0xE0) == 0xC0 && i + 1 < in.size()) {
      unsigned code = (c & 0x1Fu) << 6 | (static_cast<unsigned char>(in[i + 1]) & 0x3Fu);
      out += code < 256 ? static_cast<char>(code) : '?';
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string ToUtf8(const std::string& in) {
  std::string out;
  for (unsigned char c : in) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string Trim(std::string s) {
  s.erase(0, s.find_first_not_of(" \t\r\n"));
  s.erase(s.find_last_not_of(" \t\r\n") + 1);
  return s;
}

// A button by its id or by its text (the tooltip).
int ButtonOf(nvhost::BrowserWindow& window, const std::string& name) {
  mfc::ToolBarCtrl* bar = nvbrowser::FindToolBar(window.toolbar());
  if (bar == nullptr) return 0;
  for (const mfc::ToolButton& b : bar->buttons) {
    if (std::to_string(b.id) == name || nvbrowser::ToolTipOf(window.toolbar(), b.id) == name ||
        nvbrowser::ButtonText(window.toolbar(), b.id) == name) {
      return b.id;
    }
  }
  return 0;
}

void PrintMenu(const std::vector<nvbrowser::MenuItem>& items, int depth) {
  for (const nvbrowser::MenuItem& m : items) {
    std::printf("%*s", depth * 2, "");
    if ((m.flags & MF_SEPARATOR) != 0) {
      std::printf("----\n");
      continue;
    }
    std::printf("%s%s\n", (m.flags & MF_CHECKED) != 0 ? "[x] " : "", ToUtf8(m.text).c_str());
    PrintMenu(m.popup, depth + 1);
  }
}

void ShowPage(const nvhost::PageResult& page) {
  if (FAILED(page.result)) std::printf("(the page could not be loaded: 0x%08X)\n", static_cast<unsigned>(page.result));
  std::fwrite(page.shown.data(), 1, page.shown.size(), stdout);
  std::printf("\n");
}

int Interactive(nvhost::BrowserWindow& window) {
  char line[4096];
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    std::string command = Trim(FromUtf8(line));
    std::string word = command.substr(0, command.find(' '));
    std::string rest = command.size() > word.size() ? Trim(command.substr(word.size())) : "";
    if (word.empty() || word[0] == '#') continue;
    if (word == "quit") break;
    if (word == "go") {
      if (!window.Navigate(rest)) std::printf("(navigation cancelled)\n");
      ShowPage(window.lastPage());
    } else if (word == "click") {
      if (!window.ClickButton(ButtonOf(window, rest))) std::printf("(no such button, or it is disabled)\n");
    } else if (word == "pick" || word == "menu") {
      std::string button = rest.substr(0, rest.find(' '));
      std::vector<std::string> path;
      std::string items = rest.size() > button.size() ? Trim(rest.substr(button.size())) : "";
      for (std::size_t start = 0; word == "pick";) {
        std::size_t bar = items.find('|', start);
        path.push_back(Trim(items.substr(start, bar - start)));
        if (bar == std::string::npos) break;
        start = bar + 1;
      }
      if (word == "menu") path = {"\x01"};
      bool picked = window.PickMenuItem(ButtonOf(window, button), path);
      if (word == "menu") PrintMenu(window.lastMenu().items, 0);
      else if (!picked) std::printf("(no such item)\n");
    } else if (word == "page") {
      ShowPage(window.lastPage());
    } else if (word == "toolbar") {
      std::printf("%s\n", window.ToolbarState().c_str());
    } else if (word == "urls") {
      for (const std::string& call : window.calls()) std::printf("%s\n", ToUtf8(call).c_str());
    } else {
      std::printf("(unknown command: %s)\n", word.c_str());
    }
    std::fflush(stdout);
  }
  return 0;
}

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
        for (char* p = value.data(); *p != 0;) {
          options.chunks.push_back(std::strtoul(p, &p, 10));
          if (*p == ',') ++p;
          else if (*p != 0) break;
        }
      }
    } else {
      i = argc + 1;
    }
  }
  if (i >= argc && !interactive) {
    std::fprintf(stderr, "usage: nvbrowser [-t] [-c sizes] [-r readsize] [-o out.html] page...\n       nvbrowser -i\n");
    return 2;
  }
  CoInitialize(nullptr);
  int status = 0;
  {
    nvhost::BrowserWindow window;
    window.Attach();
    if (window.HelperCount() == 0) std::fprintf(stderr, "nvbrowser: no helper is registered\n");
    // As the user does it: the toolbar's translate button.
    if (translate && !window.ClickButton(32768)) std::fprintf(stderr, "nvbrowser: no toolbar to switch translation on\n");
    if (interactive) {
      status = Interactive(window);
      i = argc;
    }
    FILE* out = output.empty() ? stdout : std::fopen(output.c_str(), "wb");
    if (out == nullptr) {
      std::fprintf(stderr, "nvbrowser: cannot write %s\n", output.c_str());
      status = 1;
    }
    for (; out != nullptr && i < argc; ++i) {
      nvhost::PageResult page;
      window.Navigate(argv[i], &page, options);
      std::fwrite(page.shown.data(), 1, page.shown.size(), out);
      if (FAILED(page.result) || page.hung) {
        std::fprintf(stderr, "nvbrowser: %s: %s (0x%08X)\n", argv[i], page.hung ? "hung" : "failed",
                     static_cast<unsigned>(page.result));
        status = 1;
      }
    }
    if (out != nullptr && out != stdout) std::fclose(out);
    window.Detach();
    CoFreeUnusedLibraries();
  }
  CoUninitialize();
  return status;
}

// nvbrowser: the stand-in browser as a program. It opens a window with the
// registered helpers and toolbar bands, optionally switches translation on,
// loads each page (a file, file:// or http://127.0.0.1 address) through the
// registered MIME filters and writes the page the user would see.
//
//   nvbrowser [-t] [-c 1,100,8188] [-r readsize] [-o out.html] page...

#include "platform/activation.h"
#include "platform/browser/host/BrowserHost.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  bool translate = false;
  std::string output;
  nvhost::LoadOptions options;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    std::string flag = argv[i];
    if (flag == "-t") {
      translate = true;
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
  if (i >= argc) {
    std::fprintf(stderr, "usage: nvbrowser [-t] [-c sizes] [-r readsize] [-o out.html] page...\n");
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

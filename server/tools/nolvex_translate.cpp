// nolvex-translate: translates an HTML page through the translation server.
//
//   nolvex-translate [--from XX] [--to XX] [--dict NAME]... [--option NAME=VALUE]... [FILE]
//
// Reads FILE (standard input when none or "-") and writes the translated page to
// standard output. Languages are hexadecimal language codes (default 09, English,
// to 16, Portuguese). Each --dict adds one of the user's dictionaries for the
// pair; each --option sets one of the translation object's options.

#include "platform/activation.h"
#include "platform/remote.h"
#include "server/Nolvex.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: nolvex-translate [--from XX] [--to XX] [--dict NAME]... [--option NAME=VALUE]... [FILE]\n");
  return 2;
}

bool ParseLanguage(const char* text, WORD* language) {
  char* end = nullptr;
  unsigned long value = std::strtoul(text, &end, 16);
  if (end == text || *end != 0 || value == 0 || value > 0x3FF) return false;
  *language = static_cast<WORD>(value);
  return true;
}

int Fail(const char* what, HRESULT hr) {
  std::fprintf(stderr, "nolvex-translate: %s failed (0x%08X)\n", what, static_cast<unsigned>(hr));
  return 1;
}

const char* FileTrouble(HRESULT hr) {
  if (hr == NV_E_FILECORRUPT) return " is damaged";
  if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || hr == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)) {
    return " is missing";
  }
  return " cannot be read";
}

struct InputFile {
  std::FILE* file;
  ~InputFile() {
    if (file != stdin) std::fclose(file);
  }
};

struct Releaser {
  INolvex* object;
  ~Releaser() {
    object->Close();
    object->Release();
  }
};

}  // namespace

int main(int argc, char** argv) {
  WORD from = 0x09;
  WORD to = 0x16;
  std::vector<std::string> dictionaries;
  std::vector<std::pair<std::string, std::string>> options;
  const char* file = nullptr;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool hasValue = i + 1 < argc;
    if (arg == "--from" && hasValue) {
      if (!ParseLanguage(argv[++i], &from)) return Usage();
    } else if (arg == "--to" && hasValue) {
      if (!ParseLanguage(argv[++i], &to)) return Usage();
    } else if (arg == "--dict" && hasValue) {
      dictionaries.emplace_back(argv[++i]);
    } else if (arg == "--option" && hasValue) {
      std::string pair = argv[++i];
      std::size_t eq = pair.find('=');
      if (eq == std::string::npos || eq == 0) return Usage();
      options.emplace_back(pair.substr(0, eq), pair.substr(eq + 1));
    } else if (arg == "-h" || arg == "--help") {
      Usage();
      return 0;
    } else if ((arg == "-" || arg[0] != '-') && file == nullptr) {
      file = argv[i];
    } else {
      return Usage();
    }
  }

  std::FILE* input = stdin;
  if (file != nullptr && std::strcmp(file, "-") != 0) {
    input = std::fopen(file, "rb");
    if (input == nullptr) {
      std::fprintf(stderr, "nolvex-translate: cannot read %s\n", file);
      return 1;
    }
  }
  InputFile closeInput{input};

  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return Fail("joining the apartment", E_FAIL);
  INolvex* nolvex = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_Nolvex, nullptr, CLSCTX_LOCAL_SERVER, IID_INolvex,
                                reinterpret_cast<void**>(&nolvex));
  if (FAILED(hr)) {
    // What holds the server's socket path is named, so the user can clear it.
    std::string why;
    if (FAILED(nvremote::CheckSocketPath(nvremote::LocalServerSocketPath(CLSID_Nolvex), &why))) {
      std::fprintf(stderr, "nolvex-translate: starting the translation server failed: %s (0x%08X)\n", why.c_str(),
                   static_cast<unsigned>(hr));
      return 1;
    }
    return Fail("starting the translation server", hr);
  }
  Releaser release{nolvex};
  if (FAILED(hr = nolvex->Open())) return Fail("Open", hr);
  for (const auto& [name, value] : options) {
    if (FAILED(hr = nolvex->SetOption(name.c_str(), value.c_str()))) return Fail(("option " + name).c_str(), hr);
  }
  if (FAILED(hr = nolvex->SetLanguages(from, to))) {
    // Its modules or its dictionary could not be loaded: the page would come
    // through untranslated.
    char file[1024] = "";
    DWORD size = sizeof file;
    if (FAILED(nolvex->GetOption("ErrorFile", file, &size))) file[0] = 0;
    std::fprintf(stderr, "nolvex-translate: the language pair %02x-%02x cannot be translated%s%s%s (0x%08X)\n", from,
                 to, file[0] != 0 ? ": " : "", file, file[0] != 0 ? FileTrouble(hr) : "", static_cast<unsigned>(hr));
    return 1;
  }
  for (const std::string& name : dictionaries) {
    if (FAILED(hr = nolvex->AddUserDictionary(name.c_str()))) return Fail(("dictionary " + name).c_str(), hr);
  }
  if (FAILED(hr = nolvex->BeginTranslation())) return Fail("BeginTranslation", hr);
  // The page goes in as it is read and the translation out as it comes, so
  // nothing here grows with the page. While the server's input is full its
  // worker waits for the output to be read: Write then takes nothing and
  // answers E_PENDING, output is sure to be ready, and a piece of it is passed
  // on before the chunk is written again.
  INolvexFlow* flow = nullptr;
  if (SUCCEEDED(nolvex->QueryInterface(IID_INolvexFlow, reinterpret_cast<void**>(&flow)))) {
    flow->SetReadAhead(FALSE);
    flow->Release();
  }
  std::vector<char> chunk(1u << 16);
  std::vector<char> output(1u << 16);
  // One Read, its bytes to standard output.
  bool outputFailed = false;
  auto passOn = [&]() -> HRESULT {
    DWORD n = static_cast<DWORD>(output.size());
    HRESULT r = nolvex->Read(output.data(), &n);
    if (r == S_OK && std::fwrite(output.data(), 1, n, stdout) != n) outputFailed = true;
    return r;
  };
  bool ended = false;
  while (!ended) {
    const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), input);
    if (n == 0) break;
    for (;;) {
      hr = nolvex->Write(chunk.data(), static_cast<DWORD>(n));
      if (hr != E_PENDING) break;
      hr = passOn();
      if (outputFailed) return Fail("writing the output", E_FAIL);
      if (FAILED(hr) && hr != E_PENDING) return Fail("Read", hr);
    }
    if (hr == S_FALSE) {
      ended = true;  // the job takes no more input
    } else if (hr != S_OK) {
      return Fail("Write", hr);
    }
  }
  if (std::ferror(input)) return Fail("reading the page", E_FAIL);
  nolvex->Write("", 0);
  for (;;) {
    hr = passOn();
    if (outputFailed) return Fail("writing the output", E_FAIL);
    if (hr == S_FALSE) break;
    if (FAILED(hr) && hr != E_PENDING) return Fail("Read", hr);
  }
  if (ended) {
    std::fprintf(stderr, "nolvex-translate: the translation ended before the whole page was read\n");
    return 1;
  }
  if (std::fflush(stdout) != 0) return Fail("writing the output", E_FAIL);
  if (FAILED(hr = nolvex->EndTranslation())) return Fail("EndTranslation", hr);
  return 0;
}

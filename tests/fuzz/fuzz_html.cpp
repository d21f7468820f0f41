// The HTML scanner through a translation, twice. First every word is handed
// back unchanged, the page cut in two at a point the input chooses: what comes
// out must be the page, byte for byte, wherever the cut falls. Then each word
// is replaced by a stand-in translation (case changed, every third word
// doubled, every fifth emptied) and written back into the markup, to the end
// of the output, for the sanitizers to watch.

#include "tests/server/ScanDriver.h"

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// Writes pieces into a pipe, each once the scanner has taken the one before,
// then ends it: one thread for the whole run, so that a run costs no thread.
class CFeeder {
 public:
  CFeeder() : thread([this] { Loop(); }) {}
  ~CFeeder() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
    }
    changed.notify_all();
    thread.join();
  }
  void Start(CPipe* into, std::vector<std::string_view> what) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      pipe = into;
      pieces = std::move(what);
    }
    changed.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return pipe == nullptr; });
  }

 private:
  void Loop() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      changed.wait(lock, [this] { return stop || pipe != nullptr; });
      if (stop) return;
      lock.unlock();
      for (std::string_view piece : pieces)
        if (!piece.empty()) pipe->Write(piece.data(), static_cast<std::uint32_t>(piece.size()), 1);
      pipe->Write(nullptr, 0, 0);
      lock.lock();
      pipe = nullptr;
      changed.notify_all();
    }
  }
  std::mutex mutex;
  std::condition_variable changed;
  CPipe* pipe = nullptr;
  std::vector<std::string_view> pieces;
  bool stop = false;
  std::thread thread;
};

// Runs `pieces` through a scanner that hands every word back unchanged.
std::string PassThrough(std::vector<std::string_view> pieces) {
  static CFeeder feeder;
  CPipe in, out;
  // The output waits in its pipe until the scanner is done.
  out.SetLimit(0xFFFFFFFFu);
  in.Open();
  out.Open();
  feeder.Start(&in, std::move(pieces));
  {
    CScanHtml scan(0x09, 0x16, &in, &out, "", "", "", "");
    nvtest::PassWords(scan, nullptr);
  }
  feeder.Wait();
  std::string result;
  char buffer[4096];
  for (;;) {
    std::uint32_t got = sizeof buffer;
    if (!out.Read(buffer, &got, 0) || got == 0) break;
    result.append(buffer, got);
  }
  return result;
}

void Translate(CScanWord& word, int n) {
  CStr text = word.text;
  if (n % 3 == 0) text += text;
  if (n % 2 == 0) text.MakeUpper();
  else text.MakeLower();
  if (n % 5 == 0) text = CStr();
  word.text = text;
}

// Prints the page and the output in C string notation, then aborts.
[[noreturn]] void Differs(const std::string& page, std::size_t cut, const std::string& out) {
  auto print = [](const char* label, const std::string& text) {
    std::fprintf(stderr, "%s \"", label);
    for (unsigned char c : text) {
      if (c == '"' || c == '\\') std::fprintf(stderr, "\\%c", c);
      else if (c >= 0x20 && c < 0x7F) std::fputc(c, stderr);
      else std::fprintf(stderr, "\\x%02X\"\"", c);
    }
    std::fprintf(stderr, "\"\n");
  };
  std::fprintf(stderr, "unchanged words did not give the page back (cut at %zu)\n", cut);
  print("page:  ", page);
  print("output:", out);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The last two bytes choose the cut, the rest is the page.
  std::size_t cut = 0;
  if (size >= 2) {
    cut = data[size - 2] | static_cast<std::size_t>(data[size - 1]) << 8;
    size -= 2;
  }
  const std::string page(reinterpret_cast<const char*>(data), size);
  cut %= size + 1;
  {
    const std::string_view whole(page);
    const std::string out = PassThrough({whole.substr(0, cut), whole.substr(cut)});
    if (out != page) Differs(page, cut, out);
  }

  CPipe in, out;
  // Everything fits in both pipes: scanner and test run on one thread.
  in.SetLimit(0xFFFFFFFFu);
  out.SetLimit(0xFFFFFFFFu);
  in.Open();
  out.Open();
  in.Write(data, static_cast<std::uint32_t>(size), 0);
  in.Write(nullptr, 0, 0);
  {
    CScanHtml scan(0x09, 0x16, &in, &out, "http://www.zarvek.example/a/", "http://www.zarvek.example/r?",
                   "Enviar", "Limpar");
    int n = 0;
    nvtest::PassWords(scan, [&](CScanWord& word) { Translate(word, ++n); });
  }
  char buffer[4096];
  for (;;) {
    std::uint32_t got = sizeof buffer;
    if (!out.Read(buffer, &got, 0) || got == 0) break;
  }
  return 0;
}

// Whole English pages translated into Portuguese: through the warm installed
// server (words per second, beside the pass-through of the same pages by an
// object with no language pair), through the browser add-in's page filter as
// pages arrive whole and in network-sized pieces (beside a client that writes
// the page at once, as the command-line client does), the fixed cost of one call (open, set the
// languages, translate a one-sentence page, close) and the server's memory over
// many calls, the server's memory per open translation object, and, inside this
// process, where the engine's time goes (reading with dictionary lookup,
// parsing, transfer, generation).
//
// Before the benchmarks run, two checks that need no timing:
//  - instructions per word and per call: where valgrind is installed, this
//    program runs itself under callgrind and counts the instructions of one
//    warm in-process translation of each counted page, and of whole calls in
//    process (dictionary opened, modules loaded, one sentence, all closed):
//    instruction counts hold on a busy machine, wall time does not;
//  - output: with --nv_reference=DIR every page of the corpus (the benchmark's
//    pages, the example page, the scanner's test pages, prose and a help page)
//    is translated through the server and compared byte for byte with DIR/NAME,
//    which is written where it is missing. Record DIR from the build before a
//    change, then run the changed build against it: "output differs" fails.
//
// The build is installed with scripts/install.sh into a folder of the
// benchmark's own, registered in a registry and runtime folder of its own.
#include <benchmark/benchmark.h>

#include "addin/Addin.h"
#include "addin/MimeFilter.h"
#include "addin/TranslatorPool.h"
#include "dictionary/DicModule.h"
#include "dictionary/DicServer.h"
#include "engine/Parse.h"
#include "engine/TranslatePage.h"
#include "platform/activation.h"
#include "platform/browser/host/BrowserHost.h"
#include "server/Nolvex.h"
#include "server/Pipe.h"
#include "server/ScanHtml.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::string g_root;
IClassFactory* g_factory = nullptr;

int Run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The page of a call whose cost is the call's own.
const char kOneSentence[] = "<html><body><p>The old man lives in a small house by the river.</p></body></html>\n";

// Sentences of ordinary English, with inline markup, repeated up to `size` bytes.
const char* const kSentences[] = {
    "The old man lives in a small house by the river.",
    "He <b>reads</b> a book every morning.",
    "Yesterday his daughter visited him, and they walked to the village together.",
    "Do you want to see the garden?",
    "The tall women bought new shoes.",
    "They are going to build a new school.",
    "I do not know the answer.",
    "The keys of the house are on the table.",
    "She will write a <i>letter</i> to her mother.",
    "The shop opens at 10 o'clock.",
    "We visited the beautiful cities of the north.",
    "The children play in the parks after school.",
};

// Words of a page: runs of characters outside tags that are neither blanks nor
// punctuation.
std::size_t CountWords(const std::string& html) {
  std::size_t words = 0;
  bool inWord = false, inTag = false;
  for (char c : html) {
    if (c == '<') inTag = true;
    bool letter = !inTag && std::strchr(" \t\r\n.,?!;:\"()", c) == nullptr;
    if (letter && !inWord) ++words;
    inWord = letter;
    if (c == '>') inTag = false;
  }
  return words;
}

std::string Page(std::size_t size, std::size_t* words) {
  std::string page = "<html><head><title>News of the village</title></head><body>\n";
  for (std::size_t i = 0; page.size() < size; ++i)
    page += std::string("<p>") + kSentences[i % (sizeof kSentences / sizeof kSentences[0])] + "</p>\n";
  page += "</body></html>\n";
  *words = CountWords(page);
  return page;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Plain text as a page: one paragraph per line that is not blank.
std::string TextPage(const std::string& text) {
  std::string page = "<html><body>\n";
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) page += "<p>" + text.substr(at, end - at) + "</p>\n";
    at = end + 1;
  }
  return page + "</body></html>\n";
}

// Varied text, unlike the benchmark page's twelve sentences: the prose of the
// data tests and a help page, repeated up to `size` bytes.
std::string VariedPage(std::size_t size) {
  std::string body = TextPage(ReadFile(std::filesystem::path(NV_SOURCE_DIR) / "tests/data/prose.txt")) +
                     ReadFile(std::filesystem::path(NV_SOURCE_DIR) / "bench/pages/help.html");
  std::string page;
  while (page.size() < size) page += body;
  return page;
}

struct SPage {
  std::string name;
  std::string html;
};

// Every page whose translation must not change with a change of speed.
std::vector<SPage> Corpus() {
  namespace fs = std::filesystem;
  const fs::path source(NV_SOURCE_DIR);
  std::size_t words = 0;
  std::vector<SPage> pages = {
      {"bench-64k.html", Page(64 << 10, &words)},
      {"one-sentence.html", kOneSentence},
      {"prose.html", TextPage(ReadFile(source / "tests/data/prose.txt"))},
      {"welcome.html", ReadFile(source / "data/examples/welcome.html")},
  };
  for (const fs::path& folder : {source / "bench/pages", source / "tests/server/pages"}) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) pages.push_back({file.filename().string(), ReadFile(file)});
  }
  return pages;
}

std::string TranslateThroughServer(INolvex* nolvex, const std::string& page) {
  std::string out;
  char buffer[65536];
  nolvex->BeginTranslation();
  for (std::size_t at = 0; at < page.size(); at += 8188)
    nolvex->Write(page.data() + at, static_cast<DWORD>(std::min<std::size_t>(8188, page.size() - at)));
  nolvex->Write("", 0);
  for (;;) {
    DWORD n = sizeof buffer;
    HRESULT hr = nolvex->Read(buffer, &n);
    if (hr == S_OK) out.append(buffer, n);
    if (hr != S_OK && hr != E_PENDING) break;
  }
  nolvex->EndTranslation();
  return out;
}

// An open object with the English-Portuguese pair, or (pair false) with a pair
// whose modules are absent, whose pages pass through untranslated.
INolvex* NewObject(bool pair) {
  INolvex* nolvex = nullptr;
  if (FAILED(g_factory->CreateInstance(nullptr, IID_INolvex, reinterpret_cast<void**>(&nolvex)))) return nullptr;
  if (nolvex->Open() != S_OK || (pair && nolvex->SetLanguages(0x09, 0x16) != S_OK)) {
    nolvex->Release();
    return nullptr;
  }
  if (!pair) nolvex->SetLanguages(0x09, 0x17);  // fails: no modules for it
  return nolvex;
}

// The /proc folder of the installed server process, empty when not found.
std::string ServerProcFolder() {
  std::string program = g_root + "/install/bin/Nolvex";
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return std::string();
  std::string found;
  while (dirent* e = readdir(proc)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    std::string dir = std::string("/proc/") + e->d_name;
    std::ifstream cmd(dir + "/cmdline");
    std::string first;
    std::getline(cmd, first, '\0');
    if (first == program) found = dir;
  }
  closedir(proc);
  return found;
}

// Resident memory of the installed server process, in kB (0 when not found).
long ServerRssKb() {
  std::ifstream status(ServerProcFolder() + "/status");
  long rss = 0;
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) rss = std::strtol(line.c_str() + 6, nullptr, 10);
  return rss;
}

// Processor time the server process has used, in seconds (user and system):
// unlike wall time, it hardly changes with the load of a shared machine.
double ServerCpuSeconds() {
  std::ifstream stat(ServerProcFolder() + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::size_t at = text.rfind(')');
  if (at == std::string::npos) return 0;
  std::istringstream fields(text.substr(at + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; fields >> field && i <= 15; ++i)
    if (i == 14 || i == 15) ticks += std::strtod(field.c_str(), nullptr);
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The engine over the installed data in this process, on this thread alone:
// the page is written whole into the input first, so no other thread runs.
class CInProcessEngine {
 public:
  bool Open() {
    nvdic::SetDicFolders(CStr((g_root + "/install/dic/system/").c_str()), CStr((g_root + "/install/dic/user/").c_str()));
    CParse::SetModuleFolder((g_root + "/install/bin").c_str());
    CParse::SetUserFolder((g_root + "/install/dic/user/").c_str());
    dic = ComObject<CDic>::Create();
    return SUCCEEDED(dic->Open(0x09, 0x16, "", DIC_MODE_SYSTEM, nullptr)) &&
           SUCCEEDED(source.LoadLanguageModules(dic, 0x09, 0, 0)) &&
           SUCCEEDED(target.LoadLanguageModules(dic, 0x16, 0x09, 0));
  }
  ~CInProcessEngine() {
    // The words hold entries of the dictionary: they go first.
    source.ClearSentence();
    target.ClearSentence();
    if (dic != nullptr) {
      dic->Close();
      dic->Release();
    }
  }
  std::string Translate(const std::string& page) {
    CPipe in, out;
    in.Open();
    out.Open();
    in.SetLimit(static_cast<std::uint32_t>(page.size()) + CPipe::kBlockData);
    out.SetLimit(64u << 20);
    in.Write(page.data(), static_cast<std::uint32_t>(page.size()), 0);
    in.Write(nullptr, 0, 0);
    {
      CScanHtml scan(0x09, 0x16, &in, &out, CStr(), CStr(), CStr(), CStr());
      TranslatePage(source, target, scan);
    }
    std::string result;
    char buffer[65536];
    for (;;) {
      std::uint32_t n = sizeof buffer;
      if (!out.Read(buffer, &n, 1)) break;
      result.append(buffer, n);
    }
    return result;
  }

  CParse source, target;

 private:
  CDic* dic = nullptr;
};

void ServerPages(benchmark::State& state, bool pair, bool varied = false) {
  std::size_t words = 0;
  const std::string page = varied ? VariedPage(static_cast<std::size_t>(state.range(0)))
                                  : Page(static_cast<std::size_t>(state.range(0)), &words);
  if (varied) words = CountWords(page);
  INolvex* nolvex = NewObject(pair);
  if (nolvex == nullptr) {
    state.SkipWithError("no translation object");
    return;
  }
  TranslateThroughServer(nolvex, page);  // warm: modules, dictionary pages
  for (auto _ : state) {
    std::string out = TranslateThroughServer(nolvex, page);
    if (out.empty() || (!pair && out != page)) {
      std::size_t at = 0;
      while (at < out.size() && at < page.size() && out[at] == page[at]) ++at;
      std::fprintf(stderr, "differs at %zu: [%s] [%s]\n", at, page.substr(at, 40).c_str(), out.substr(at, 40).c_str());
      state.SkipWithError("page lost");
    }
  }
  state.counters["words/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * words), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
  nolvex->Close();
  nolvex->Release();
}
void BM_ServerTranslate(benchmark::State& state) { ServerPages(state, true); }
void BM_ServerPassThrough(benchmark::State& state) { ServerPages(state, false); }
// The same size of prose and help text, whose words are far more varied.
void BM_ServerTranslateVaried(benchmark::State& state) { ServerPages(state, true, true); }
BENCHMARK(BM_ServerTranslate)->Arg(64 << 10)->Threads(1)->Threads(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServerTranslateVaried)->Arg(64 << 10)->Threads(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServerPassThrough)->Arg(64 << 10)->Threads(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// A 100 KB help page through the add-in's filter in the stand-in browser (a
// translator of the add-in's pool, in the warm server), delivered whole
// (range 0) or in pieces of `range` bytes, beside the client's time for the
// same page: "x client" is how many times longer the browser waits.
const std::string& AddinPage() {
  static const std::string page = VariedPage(100 << 10);
  return page;
}

double ClientSeconds() {
  static const double seconds = [] {
    INolvex* nolvex = NewObject(true);
    if (nolvex == nullptr) return 0.0;
    TranslateThroughServer(nolvex, AddinPage());
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
      auto start = std::chrono::steady_clock::now();
      TranslateThroughServer(nolvex, AddinPage());
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    nolvex->Close();
    nolvex->Release();
    return best;
  }();
  return seconds;
}

void BM_ClientPage(benchmark::State& state) {
  INolvex* nolvex = NewObject(true);
  if (nolvex == nullptr) {
    state.SkipWithError("no translation object");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(TranslateThroughServer(nolvex, AddinPage()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * AddinPage().size()));
  nolvex->Close();
  nolvex->Release();
}
BENCHMARK(BM_ClientPage)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_AddinPage(benchmark::State& state) {
  static IClassFactory* filters = [] {
    IInternetSession* session = nullptr;
    CoInternetGetSession(0, &session, 0);
    IClassFactory* factory = ComObject<ClassFactory>::Create(atl::CreateInstance<NWMimeFilter>, &AddinModule(), true);
    session->RegisterMimeFilter(factory, CLSID_NWMimeFilter, L"text/html");
    session->Release();
    std::lock_guard<std::recursive_mutex> guard(AddinLock());
    g_State.from = 0x09;
    g_State.to = 0x16;
    g_State.pool = TranslatorPool::Create();
    return factory;
  }();
  benchmark::DoNotOptimize(filters);
  g_TranslationMode = 1;
  const std::string& page = AddinPage();
  const std::string expected = [&] {
    INolvex* nolvex = NewObject(true);
    std::string out = nolvex != nullptr ? TranslateThroughServer(nolvex, page) : std::string();
    if (nolvex != nullptr) {
      nolvex->Close();
      nolvex->Release();
    }
    return out;
  }();
  nvhost::LoadOptions options;
  options.chunks = {state.range(0) == 0 ? page.size() : static_cast<std::size_t>(state.range(0))};
  // The browser's own thread, in an apartment of its own, as a browser window's.
  auto show = [&] {
    nvhost::PageResult shown;
    std::thread browser([&] {
      CoInitialize(nullptr);
      {
        nvhost::BrowserWindow window;
        shown = window.ShowPage("http://help.example/page.html", "text/html", page, options);
      }
      CoUninitialize();
    });
    browser.join();
    return shown;
  };
  show();  // warm: the pool's object
  double seconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    nvhost::PageResult shown = show();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (shown.shown != expected || FAILED(shown.result)) state.SkipWithError("the page differs from the client's");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
  if (state.iterations() > 0 && ClientSeconds() > 0) {
    state.counters["x client"] = seconds / static_cast<double>(state.iterations()) / ClientSeconds();
  }
}
BENCHMARK(BM_AddinPage)->ArgName("piece")->Arg(0)->Arg(8188)->Arg(1460)->Arg(100)->UseRealTime()->Unit(
    benchmark::kMillisecond);

// Server memory per open translation object with the pair set, each having
// translated one page: the growth of the server's resident memory over
// `range` objects.
void BM_MemoryPerObject(benchmark::State& state) {
  std::size_t words = 0;
  const std::string page = Page(16 << 10, &words);
  const int count = static_cast<int>(state.range(0));
  double perObject = 0;
  for (auto _ : state) {
    long before = ServerRssKb();
    std::vector<INolvex*> objects;
    for (int i = 0; i < count; ++i) {
      if (INolvex* nolvex = NewObject(true)) {
        TranslateThroughServer(nolvex, page);
        objects.push_back(nolvex);
      }
    }
    long after = ServerRssKb();
    perObject = objects.empty() ? 0 : static_cast<double>(after - before) / 1024.0 / objects.size();
    for (INolvex* nolvex : objects) {
      nolvex->Close();
      nolvex->Release();
    }
  }
  state.counters["MB/object"] = perObject;
}
BENCHMARK(BM_MemoryPerObject)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond);

// One whole call as a client makes it once the server runs: a new object,
// Open, SetLanguages, a one-sentence page, Close. `range` calls in a row; the
// server's resident memory is read after a warm-up, half way and after the
// calls, so a leak or a cache that grows per call shows as growth, and growth
// in the second half tells a steady leak from memory that settles.
void BM_CallFixedCost(benchmark::State& state) {
  const std::string page = kOneSentence;
  const int calls = static_cast<int>(state.range(0));
  auto call = [&] {
    INolvex* nolvex = NewObject(true);
    if (nolvex == nullptr) return false;
    bool translated = !TranslateThroughServer(nolvex, page).empty();
    nolvex->Close();
    nolvex->Release();
    return translated;
  };
  for (int i = 0; i < 20; ++i) call();
  long before = ServerRssKb();
  long halfWay = before;
  double cpuBefore = ServerCpuSeconds();
  double seconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) {
      if (i == calls / 2) halfWay = ServerRssKb();
      if (!call()) {
        state.SkipWithError("call failed");
        return;
      }
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  long after = ServerRssKb();
  const double n = static_cast<double>(calls) * static_cast<double>(state.iterations());
  state.counters["ms/call"] = 1000.0 * seconds / n;
  state.counters["server CPU ms/call"] = 1000.0 * (ServerCpuSeconds() - cpuBefore) / n;
  state.counters["server kB before"] = static_cast<double>(before);
  state.counters["server kB growth"] = static_cast<double>(after - before);
  state.counters["server kB growth, 2nd half"] = static_cast<double>(after - halfWay);
}
BENCHMARK(BM_CallFixedCost)->Arg(10000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The engine in this process over the installed dictionary and modules: the
// time of each phase per page.
void BM_EnginePhases(benchmark::State& state) {
  std::size_t words = 0;
  const std::string page = Page(static_cast<std::size_t>(state.range(0)), &words);
  CInProcessEngine engine;
  if (!engine.Open()) {
    state.SkipWithError("no dictionary or modules");
    return;
  }
  CParse& source = engine.source;
  CParse& target = engine.target;
  double read = 0, parse = 0, transfer = 0, generate = 0;
  using Clock = std::chrono::steady_clock;
  auto seconds = [](Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); };
  for (auto _ : state) {
    CPipe in, out;
    in.Open();
    out.Open();
    std::thread writer([&] {
      for (std::size_t at = 0; at < page.size(); at += 8188)
        in.Write(page.data() + at, static_cast<std::uint32_t>(std::min<std::size_t>(8188, page.size() - at)), 1);
      in.Write(nullptr, 0, 0);
    });
    std::thread reader([&] {
      char buffer[65536];
      for (;;) {
        std::uint32_t n = sizeof buffer;
        if (!out.Read(buffer, &n, 1)) break;
      }
    });
    {
      CScanHtml scan(0x09, 0x16, &in, &out, CStr(), CStr(), CStr(), CStr());
      source.SetScanner(&scan);
      target.SetScanner(&scan);
      for (;;) {
        auto t0 = Clock::now();
        int more = source.ReadSentence();
        auto t1 = Clock::now();
        read += seconds(t0, t1);
        if (more == 0) break;
        source.ParseReadSentence();
        auto t2 = Clock::now();
        target.TransferFrom(&source);
        auto t3 = Clock::now();
        target.GenerateOutput();
        auto t4 = Clock::now();
        parse += seconds(t1, t2);
        transfer += seconds(t2, t3);
        generate += seconds(t3, t4);
      }
      source.ResetRun();
      target.ClearSentence();
      source.SetScanner(nullptr);
      target.SetScanner(nullptr);
    }
    writer.join();
    reader.join();
  }
  const double total = read + parse + transfer + generate;
  const double n = static_cast<double>(state.iterations());
  state.counters["words/s"] = benchmark::Counter(n * static_cast<double>(words) / (total > 0 ? total : 1));
  state.counters["read+lookup %"] = 100.0 * read / total;
  state.counters["parse %"] = 100.0 * parse / total;
  state.counters["transfer %"] = 100.0 * transfer / total;
  state.counters["generate %"] = 100.0 * generate / total;
}
BENCHMARK(BM_EnginePhases)->Arg(64 << 10)->Unit(benchmark::kMillisecond);


// ---------------------------------------------------------------------------
// Instructions per word (the child under callgrind) and the output check.

}  // namespace

// The counted translation; callgrind collects inside this function only.
extern "C" __attribute__((noinline)) void nv_counted_translation(void* engine, const std::string* page,
                                                                 std::string* out) {
  *out = static_cast<CInProcessEngine*>(engine)->Translate(*page);
}

// One whole call in process: the dictionary opened, the modules loaded, a
// page translated, everything closed again.
extern "C" __attribute__((noinline)) void nv_counted_call(const std::string* page, std::string* out) {
  CInProcessEngine engine;
  if (engine.Open()) *out = engine.Translate(*page);
}

namespace {

// The child: a warm-up call, then `calls` counted ones.
int CountCallsChild(int calls) {
  const std::string page = kOneSentence;
  std::string out;
  {
    CInProcessEngine warm;
    if (!warm.Open() || warm.Translate(page).empty()) return 1;
  }
  for (int i = 0; i < calls; ++i) nv_counted_call(&page, &out);
  return out.empty() ? 1 : 0;
}

// The child: a warm-up translation of the page, then the counted one.
int CountChild(const std::string& pageFile) {
  CInProcessEngine engine;
  if (!engine.Open()) return 1;
  const std::string page = ReadFile(pageFile);
  std::string warm = engine.Translate(page), counted;
  nv_counted_translation(&engine, &page, &counted);
  return !counted.empty() && counted == warm ? 0 : 1;
}

std::string FindProgram(const char* name) {
  const char* path = std::getenv("PATH");
  std::string list = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t at = 0; at <= list.size();) {
    std::size_t end = list.find(':', at);
    if (end == std::string::npos) end = list.size();
    std::string candidate = list.substr(at, end - at) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return std::string();
}

// Instructions that callgrind counts inside `function` while this program runs
// with `mode`; 0 when they could not be counted.
double CountInstructions(const std::string& self, const std::string& valgrind, const std::string& function,
                         const std::string& mode, const std::string& name) {
  std::string outFile = g_root + "/callgrind-" + name + ".out";
  if (Run({valgrind, "--tool=callgrind", "--quiet", "--collect-atstart=no", "--toggle-collect=" + function,
           "--callgrind-out-file=" + outFile, self, mode, "--nv_root=" + g_root}) != 0)
    return 0;
  std::ifstream in(outFile);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("summary:", 0) == 0 || line.rfind("totals:", 0) == 0)
      return std::strtod(line.c_str() + line.find(':') + 1, nullptr);
  return 0;
}

void PrintInstructionsPerWord(const std::string& self) {
  std::string valgrind = FindProgram("valgrind");
  if (valgrind.empty()) {
    std::printf("instructions/word: valgrind is not installed\n");
    return;
  }
  std::size_t words = 0;
  const std::string bench = Page(64 << 10, &words);
  const std::string varied = VariedPage(64 << 10);
  constexpr int kCalls = 20;
  double perCall = CountInstructions(self, valgrind, "nv_counted_call", "--nv_count_calls=" + std::to_string(kCalls),
                                     "calls") / kCalls;
  std::printf("instructions/call (in process: open, languages, one sentence, close): %.0f\n", perCall);
  // Long sentences of real help text cost more per word than the benchmark's own
  // short ones: the parser's frontier and the transfer grow with the sentence.
  const std::string help = ReadFile(std::filesystem::path(NV_SOURCE_DIR) / "bench/pages/long-help.html");
  for (const SPage& page :
       {SPage{"bench-64k.html", bench}, SPage{"varied-64k.html", varied}, SPage{"long-help.html", help}}) {
    std::string pageFile = g_root + "/count-" + page.name;
    std::ofstream(pageFile, std::ios::binary) << page.html;
    double instructions =
        CountInstructions(self, valgrind, "nv_counted_translation", "--nv_count_page=" + pageFile, page.name);
    std::size_t n = CountWords(page.html);
    if (instructions <= 0)
      std::printf("instructions/word %-16s: not counted\n", page.name.c_str());
    else
      std::printf("instructions/word %-16s: %.0f (%.0f instructions, %zu words)\n", page.name.c_str(),
                  instructions / static_cast<double>(n), instructions, n);
  }
  std::fflush(stdout);
}

// Number of corpus pages whose translation differs from the one recorded in
// `folder` (recording those that are missing).
int CheckOutputs(const std::string& folder) {
  namespace fs = std::filesystem;
  fs::create_directories(folder);
  INolvex* nolvex = NewObject(true);
  if (nolvex == nullptr) {
    std::printf("output check: no translation object\n");
    return 1;
  }
  int recorded = 0, same = 0, differ = 0;
  for (const SPage& page : Corpus()) {
    std::string out = TranslateThroughServer(nolvex, page.html);
    fs::path file = fs::path(folder) / (page.name + ".out");
    if (!fs::exists(file)) {
      std::ofstream(file, std::ios::binary) << out;
      ++recorded;
      continue;
    }
    std::string expected = ReadFile(file);
    if (out == expected) {
      ++same;
      continue;
    }
    std::size_t at = 0;
    while (at < out.size() && at < expected.size() && out[at] == expected[at]) ++at;
    std::printf("output differs: %s at byte %zu: [%s] recorded [%s]\n", page.name.c_str(), at,
                out.substr(at, 60).c_str(), expected.substr(at, 60).c_str());
    ++differ;
  }
  nolvex->Close();
  nolvex->Release();
  std::printf("output check: %d pages identical, %d differ, %d recorded in %s\n", same, differ, recorded,
              folder.c_str());
  std::fflush(stdout);
  return differ;
}

}  // namespace

int main(int argc, char** argv) {
  std::string reference, countPage;
  int countCalls = 0;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--nv_reference=", 0) == 0)
      reference = arg.substr(15);
    else if (arg.rfind("--nv_count_page=", 0) == 0)
      countPage = arg.substr(16);
    else if (arg.rfind("--nv_count_calls=", 0) == 0)
      countCalls = std::atoi(arg.c_str() + 17);
    else if (arg.rfind("--nv_root=", 0) == 0)
      g_root = arg.substr(10);
    else
      rest.push_back(argv[i]);
  }
  if (!countPage.empty()) return CountChild(countPage);
  if (countCalls > 0) return CountCallsChild(countCalls);
  argc = static_cast<int>(rest.size());
  argv = rest.data();

  char root[] = "/tmp/nolvex-e2e-bench-XXXXXX";
  if (mkdtemp(root) == nullptr) return 1;
  g_root = root;
  std::string run = g_root + "/run";
  std::filesystem::create_directories(run);
  std::filesystem::permissions(run, std::filesystem::perms::owner_all);
  setenv("NOLVEX_PLATFORM_ROOT", (g_root + "/registry").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
  setenv("NOLVEX_OFFLINE", "1", 1);
  if (Run({"/bin/bash", std::string(NV_SOURCE_DIR) + "/scripts/install.sh", NV_BUILD_DIR, g_root + "/install"}) != 0)
    return 1;
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // One warm server for the whole run.
  if (FAILED(CoGetClassObject(CLSID_Nolvex, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory,
                              reinterpret_cast<void**>(&g_factory))) ||
      FAILED(g_factory->LockServer(TRUE))) {
    return 1;
  }
  int failed = 0;
  if (!reference.empty()) failed = CheckOutputs(reference) != 0 ? 1 : 0;
  PrintInstructionsPerWord(std::filesystem::read_symlink("/proc/self/exe").string());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_factory->LockServer(FALSE);
  g_factory->Release();
  CoUninitialize();
  std::filesystem::remove_all(g_root);
  return failed;
}

// Whole English pages translated into Portuguese: through the warm installed
// server (words per second, beside the pass-through of the same pages by an
// object with no language pair), the server's memory per open translation
// object, and, inside this process, where the engine's time goes (reading with
// dictionary lookup, parsing, transfer, generation).
//
// The build is installed with scripts/install.sh into a folder of the
// benchmark's own, registered in a registry and runtime folder of its own.
#include <benchmark/benchmark.h>

#include "dictionary/DicModule.h"
#include "dictionary/DicServer.h"
#include "engine/Parse.h"
#include "platform/activation.h"
#include "server/Nolvex.h"
#include "server/Pipe.h"
#include "server/ScanHtml.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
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

std::string Page(std::size_t size, std::size_t* words) {
  std::string page = "<html><head><title>News of the village</title></head><body>\n";
  *words = 4;
  for (std::size_t i = 0; page.size() < size; ++i) {
    const char* s = kSentences[i % (sizeof kSentences / sizeof kSentences[0])];
    page += std::string("<p>") + s + "</p>\n";
    bool inWord = false, inTag = false;
    for (const char* c = s; *c != 0; ++c) {
      if (*c == '<') inTag = true;
      bool letter = !inTag && *c != ' ' && *c != '.' && *c != ',' && *c != '?';
      if (letter && !inWord) ++*words;
      inWord = letter;
      if (*c == '>') inTag = false;
    }
  }
  return page + "</body></html>\n";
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

// Resident memory of the installed server process, in kB (0 when not found).
long ServerRssKb() {
  std::string program = g_root + "/install/bin/Nolvex";
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return 0;
  long rss = 0;
  while (dirent* e = readdir(proc)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    std::string dir = std::string("/proc/") + e->d_name;
    std::ifstream cmd(dir + "/cmdline");
    std::string first;
    std::getline(cmd, first, '\0');
    if (first != program) continue;
    std::ifstream status(dir + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmRSS:", 0) == 0) rss = std::strtol(line.c_str() + 6, nullptr, 10);
  }
  closedir(proc);
  return rss;
}

void ServerPages(benchmark::State& state, bool pair) {
  std::size_t words = 0;
  const std::string page = Page(static_cast<std::size_t>(state.range(0)), &words);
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
BENCHMARK(BM_ServerTranslate)->Arg(64 << 10)->Threads(1)->Threads(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServerPassThrough)->Arg(64 << 10)->Threads(1)->UseRealTime()->Unit(benchmark::kMillisecond);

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

// The engine in this process over the installed dictionary and modules: the
// time of each phase per page.
void BM_EnginePhases(benchmark::State& state) {
  std::size_t words = 0;
  const std::string page = Page(static_cast<std::size_t>(state.range(0)), &words);
  nvdic::SetDicFolders(CStr((g_root + "/install/dic/system/").c_str()), CStr((g_root + "/install/dic/user/").c_str()));
  CParse::SetModuleFolder((g_root + "/install/bin").c_str());
  CParse::SetUserFolder((g_root + "/install/dic/user/").c_str());
  CDic* dic = new CDic();
  if (FAILED(dic->Open(0x09, 0x16, "", DIC_MODE_SYSTEM, nullptr))) {
    dic->Release();
    state.SkipWithError("no dictionary");
    return;
  }
  double read = 0, parse = 0, transfer = 0, generate = 0;
  {
    CParse source, target;
    if (FAILED(source.LoadLanguageModules(dic, 0x09, 0, 0)) ||
        FAILED(target.LoadLanguageModules(dic, 0x16, 0x09, 0))) {
      state.SkipWithError("no modules");
    }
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
          source.beamWidth = 6;
          source.ParseSentence(&source.sentence);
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
    source.LoadLanguageModules(nullptr, 0x09, 0, 0);
    target.LoadLanguageModules(nullptr, 0x16, 0x09, 0);
  }
  dic->Close();
  dic->Release();
  const double total = read + parse + transfer + generate;
  const double n = static_cast<double>(state.iterations());
  state.counters["words/s"] = benchmark::Counter(n * static_cast<double>(words) / (total > 0 ? total : 1));
  state.counters["read+lookup %"] = 100.0 * read / total;
  state.counters["parse %"] = 100.0 * parse / total;
  state.counters["transfer %"] = 100.0 * transfer / total;
  state.counters["generate %"] = 100.0 * generate / total;
}
BENCHMARK(BM_EnginePhases)->Arg(64 << 10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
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
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_factory->LockServer(FALSE);
  g_factory->Release();
  CoUninitialize();
  std::filesystem::remove_all(g_root);
  return 0;
}

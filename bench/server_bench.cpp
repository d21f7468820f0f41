// Pass-through pages through the translation server across processes: each
// client thread has its own translation object in a real Nolvex process and
// sends one page per iteration in chunks of 8188 bytes, then reads it back.
// Runs in a registry and runtime folder of its own.
#include <benchmark/benchmark.h>

#include "platform/activation.h"
#include "platform/registry.h"
#include "server/Nolvex.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

int Run(const std::string& program, const std::string& arg) {
  std::string p = program;
  std::string a = arg;
  char* argv[] = {p.data(), a.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, p.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Page(std::size_t size) {
  std::string page = "<html><head><title>Bench</title></head><body>\n";
  for (int i = 0; page.size() < size; ++i) {
    page += "<p>The <b>quick</b> brown fox " + std::to_string(i) +
            " jumps over the lazy dog &amp; runs <a href=\"x.html\">away</a>.</p>\n";
  }
  return page + "</body></html>\n";
}

IClassFactory* g_factory = nullptr;

void BM_PassThroughPages(benchmark::State& state) {
  const std::string page = Page(static_cast<std::size_t>(state.range(0)));
  INolvex* nolvex = nullptr;
  if (FAILED(g_factory->CreateInstance(nullptr, IID_INolvex, reinterpret_cast<void**>(&nolvex))) ||
      nolvex->Open() != S_OK) {
    state.SkipWithError("no translation object");
    return;
  }
  nolvex->SetLanguages(0x09, 0x16);  // fails without modules; pages pass through
  std::string out;
  char buffer[65536];
  for (auto _ : state) {
    out.clear();
    nolvex->BeginTranslation();
    for (std::size_t at = 0; at < page.size(); at += 8188) {
      nolvex->Write(page.data() + at, static_cast<DWORD>(std::min<std::size_t>(8188, page.size() - at)));
    }
    nolvex->Write("", 0);
    for (;;) {
      DWORD n = sizeof buffer;
      HRESULT hr = nolvex->Read(buffer, &n);
      if (hr == S_OK) out.append(buffer, n);
      if (hr != S_OK && hr != E_PENDING) break;
    }
    nolvex->EndTranslation();
    if (out.size() != page.size()) state.SkipWithError("page changed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  nolvex->Close();
  nolvex->Release();
}
BENCHMARK(BM_PassThroughPages)->Arg(16 << 10)->Arg(256 << 10)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // A registry and runtime folder of the benchmark's own.
  char root[] = "/tmp/nolvex-bench-XXXXXX";
  if (mkdtemp(root) == nullptr) return 1;
  std::string run = std::string(root) + "/run";
  std::filesystem::create_directories(run);
  std::filesystem::permissions(run, std::filesystem::perms::owner_all);
  setenv("NOLVEX_PLATFORM_ROOT", (std::string(root) + "/registry").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
  setenv("NOLVEX_OFFLINE", "1", 1);
  const std::string bin = NV_BENCH_BIN_DIR;
  // An installation folder without language modules: every page passes through
  // the server untranslated, so this measures the server and its scanner.
  if (Run(bin + "/Nolvex", "-RegServer") != 0 ||
      Run(bin + "/nvsettings-seed", std::string("DirRoot=") + root) != 0 ||
      Run(bin + "/nvregsvr", NV_STUBDIC_PATH) != 0) {
    return 1;
  }
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // One server for the whole run.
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
  std::filesystem::remove_all(root);
  return 0;
}

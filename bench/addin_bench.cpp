/*
 * Times whole page loads through the page filter in the host's browser window, with a fake
 * translator made in this process, so the figures leave out the real server and engine. A static
 * Setup registers the filter and stores the language pair and the pool once, before the first
 * window opens. After that g_TranslationMode alone decides whether BM_Page measures passing
 * through or translating.
 */
#include "addin/Addin.h"
#include "addin/MimeFilter.h"
#include "addin/TranslatorPool.h"
#include "platform/activation.h"
#include "platform/browser/host/BrowserHost.h"
#include "tests/addin/FakeNolvex.h"

#include <benchmark/benchmark.h>

namespace {

std::string Page(std::size_t size) {
  std::string page = "<html><body>";
  // Stops at the first paragraph that reaches the size, so a page can run slightly over it.
  for (int i = 0; page.size() < size; ++i) page += "<p>The quick brown fox " + std::to_string(i) + ".</p>\n";
  return page;
}

struct Setup {
  Setup() {
    CoInitialize(nullptr);
    IInternetSession* session = nullptr;
    CoInternetGetSession(0, &session, 0);
    factory = ComObject<ClassFactory>::Create(atl::CreateInstance<NWMimeFilter>, &AddinModule(), true);
    session->RegisterMimeFilter(factory, CLSID_NWMimeFilter, L"text/html");
    std::lock_guard<std::recursive_mutex> guard(AddinLock());
    g_State.from = 0x09;
    g_State.to = 0x16;
    // Giving a creator replaces the pool's default one, which would activate the server.
    g_State.pool = TranslatorPool::Create([](INolvex** nolvex) {
      *nolvex = ComObject<nvtest::FakeNolvex>::Create();
      return S_OK;
    });
  }
  IClassFactory* factory = nullptr;
};

void BM_Page(benchmark::State& state, bool translate) {
  static Setup setup;
  g_TranslationMode = translate ? 1 : 0;
  std::string page = Page(static_cast<std::size_t>(state.range(0)));
  nvhost::LoadOptions options;
  options.chunks = {1460};
  options.readSize = 4096;
  nvhost::BrowserWindow window;
  for (auto _ : state) {
    nvhost::PageResult shown = window.ShowPage("http://a.example/", "text/html", page, options);
    benchmark::DoNotOptimize(shown.shown.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_PassThrough(benchmark::State& state) { BM_Page(state, false); }
void BM_Translated(benchmark::State& state) { BM_Page(state, true); }

BENCHMARK(BM_PassThrough)->Arg(100000)->Arg(1000000);
BENCHMARK(BM_Translated)->Arg(100000)->Arg(1000000);

}  // namespace

BENCHMARK_MAIN();

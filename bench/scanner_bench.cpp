// Pass-through scanning of a large page beside a plain copy of the same bytes
// and a trip through two pipes: the ratio is the scanner's own cost.
#include "server/ScanHtml.h"
#include "tests/server/ScanDriver.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace {

const std::string& LargePage() {
  static const std::string page = [] {
    std::string block =
        "<div class=\"story\"><h2>Market <b>report</b></h2>\n"
        "<p>The <b>quick <i>brown</i> fox</b> jumps over the <a href=\"lazy.html\" title=\"A lazy dog\">lazy "
        "dog</a> &mdash; prices rose 5&nbsp;% in caf\xE9s &amp; bars.\n"
        "Shares of <span class=\"co\">Acme Corp.</span> closed at $12.50, up from $11.75 a week ago.</p>\n"
        "<script>if (a < b) { render('<p>x</p>'); }</script><!-- ad slot -->\n"
        "<ul><li>One item<li>Another <em>item</em></ul><img src=\"p.gif\" alt=\"Chart of prices\"></div>\n";
    std::string out = "<html><head><title>Big page</title></head><body>\n";
    while (out.size() < (8u << 20)) out += block;
    return out + "</body></html>\n";
  }();
  return page;
}

void PlainCopy(benchmark::State& state) {
  const std::string& page = LargePage();
  std::string copy(page.size(), '\0');
  for (auto _ : state) {
    std::memcpy(copy.data(), page.data(), page.size());
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(PlainCopy);

void PipeCopy(benchmark::State& state) {
  const std::string& page = LargePage();
  for (auto _ : state) {
    CPipe in;
    in.Open();
    std::thread writer([&] {
      for (std::size_t at = 0; at < page.size(); at += 8188)
        in.Write(page.data() + at, static_cast<std::uint32_t>(std::min<std::size_t>(8188, page.size() - at)), 0);
      in.Write(nullptr, 0, 0);
    });
    char buffer[8188];
    std::size_t total = 0;
    for (;;) {
      std::uint32_t n = sizeof buffer;
      if (!in.Read(buffer, &n, 1)) break;
      total += n;
    }
    writer.join();
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(PipeCopy)->UseRealTime();

void PassThroughScan(benchmark::State& state) {
  const std::string& page = LargePage();
  for (auto _ : state) {
    std::string out = nvtest::RunPage(page, 8188, nullptr, {}, true);
    if (out != page) state.SkipWithError("the page did not come out as it went in");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(PassThroughScan)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

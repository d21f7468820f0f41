// Pass-through scanning of a large page beside a plain copy of the same bytes
// and a trip through two pipes: the ratio is the scanner's own cost.
#include "server/ScanHtml.h"
#include "tests/server/ScanDriver.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace {

// Adds whole blocks until the size is reached, so the page ends up to one block and the closing
// tags above it. The \xE9 is a single byte, as in Windows-1252, and not UTF-8.
std::string MakePage(std::size_t size) {
  {
    std::string block =
        "<div class=\"story\"><h2>Market <b>report</b></h2>\n"
        "<p>The <b>quick <i>brown</i> fox</b> jumps over the <a href=\"lazy.html\" title=\"A lazy dog\">lazy "
        "dog</a> &mdash; prices rose 5&nbsp;% in caf\xE9s &amp; bars.\n"
        "Shares of <span class=\"co\">Acme Corp.</span> closed at $12.50, up from $11.75 a week ago.</p>\n"
        "<script>if (a < b) { render('<p>x</p>'); }</script><!-- ad slot -->\n"
        "<ul><li>One item<li>Another <em>item</em></ul><img src=\"p.gif\" alt=\"Chart of prices\"></div>\n";
    std::string out = "<html><head><title>Big page</title></head><body>\n";
    while (out.size() < size) out += block;
    return out + "</body></html>\n";
  }
}

// Built at the first call and then shared, so the 8 MiB are made once and the benchmarks compare
// the same bytes.
const std::string& LargePage() {
  static const std::string page = MakePage(8u << 20);
  return page;
}

// A page small enough for an instruction-counting run.
const std::string& SmallPage() {
  static const std::string page = MakePage(256u << 10);
  return page;
}

// Counts words by a complete scan with a callback that is called for each one; Scan itself passes
// no callback, so the counting does not weigh on its timing.
std::size_t WordsOf(const std::string& page) {
  std::size_t words = 0;
  nvtest::RunPage(page, 8188, [&](CScanWord&) { ++words; }, {}, true);
  return words;
}

void PlainCopy(benchmark::State& state) {
  const std::string& page = LargePage();
  // Allocated before the loop, so that the copy alone is timed.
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
    // The writer has a thread of its own so that the page can be read while it is still being
    // written.
    std::thread writer([&] {
      for (std::size_t at = 0; at < page.size(); at += 8188)
        in.Write(page.data() + at, static_cast<std::uint32_t>(std::min<std::size_t>(8188, page.size() - at)), 0);
      // The empty write marks the end of the data; the reading loop leaves when Read then reports
      // failure.
      in.Write(nullptr, 0, 0);
    });
    char buffer[8188];
    std::size_t total = 0;
    for (;;) {
      // Holds the room in the buffer before the call and the bytes received after it, so it is
      // reset each time.
      std::uint32_t n = sizeof buffer;
      if (!in.Read(buffer, &n, 1)) break;
      total += n;
    }
    // The thread uses the pipe by reference, so it must end before the pipe goes out of scope.
    writer.join();
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
// Real time, because part of the work is done in another thread, which the CPU time of the calling
// thread leaves out.
BENCHMARK(PipeCopy)->UseRealTime();

void Scan(benchmark::State& state, const std::string& page, std::size_t& words) {
  // The caller keeps the count in a static variable, so the extra scan is made once per page even
  // when the library repeats the benchmark.
  if (words == 0) words = WordsOf(page);
  for (auto _ : state) {
    std::string out = nvtest::RunPage(page, 8188, nullptr, {}, true);
    // The comparison lies inside the timed loop and adds a little to the time of the scan.
    if (out != page) state.SkipWithError("the page did not come out as it went in");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
  // Time per word the engine reads and writes back.
  state.counters["word"] = benchmark::Counter(static_cast<double>(state.iterations() * words),
                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void PassThroughScan(benchmark::State& state) {
  // Each of the two benchmarks has its own count, since their pages differ in size.
  static std::size_t words = 0;
  Scan(state, LargePage(), words);
}
BENCHMARK(PassThroughScan)->UseRealTime()->Unit(benchmark::kMillisecond);

void PassThroughScanSmall(benchmark::State& state) {
  static std::size_t words = 0;
  Scan(state, SmallPage(), words);
}
BENCHMARK(PassThroughScanSmall)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

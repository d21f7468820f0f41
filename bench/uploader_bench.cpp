// The uploader's merge: a day's log into a send file that has grown for weeks,
// and the read and atomic rewrite of that send file.
#include <benchmark/benchmark.h>

#include "uploader/Uploader.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Word-like texts; `distinct` of them, drawn with repeats.
CStrs Words(int count, int distinct, unsigned seed) {
  CStrs words;
  for (int i = 0; i < count; ++i) {
    // A linear congruential step that wraps at 32 bits. The low bits of such a sequence repeat
    // quickly, so the number below is taken from bit 8 upwards.
    seed = seed * 1103515245u + 12345u;
    char text[16];
    std::snprintf(text, sizeof text, "w%06u", (seed >> 8) % static_cast<unsigned>(distinct));
    words.Add(CStr(text));
  }
  return words;
}

CStrs Counts(int entries) {
  CStrs counts;
  for (int i = 0; i < entries; ++i) {
    char text[16];
    // Even numbers in ascending order: 1000 entries run from w000000 to w001998. The log draws
    // from four times as many numbers, w000000 to w003999, so about a quarter of its words are
    // already present and the others are new.
    std::snprintf(text, sizeof text, "w%06d", i * 2);
    counts.Add(CStr(text), CStrs::UData::Value(i % 50 + 1));
  }
  return counts;
}

void BM_AddWordCounts(benchmark::State& state) {
  const CStrs base = Counts(static_cast<int>(state.range(0)));
  const CStrs log = Words(static_cast<int>(state.range(1)), static_cast<int>(state.range(0)) * 4, 7);
  for (auto _ : state) {
    // The merge changes its target, so each iteration starts from a fresh copy, made while the
    // clock is stopped.
    state.PauseTiming();
    CStrs counts;
    for (int i = 0; i < base.Count(); ++i) counts.Add(base[i], CStrs::UData::Value(base.GetValue(i)));
    state.ResumeTiming();
    AddWordCounts(&counts, log);
    benchmark::DoNotOptimize(counts.Count());
  }
  // Items are the words of the log, not the entries of the send file.
  state.SetItemsProcessed(state.iterations() * state.range(1));
}
BENCHMARK(BM_AddWordCounts)->Args({1000, 100})->Args({50000, 2000})->Args({50000, 50000});

void BM_SendFileRoundTrip(benchmark::State& state) {
  char folder[] = "/tmp/nolvex-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const CStr path = (std::string(folder) + "/09-16.send").c_str();
  CStrs counts = Counts(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    WriteWordCounts(path, &counts);
    // A new list each time, so that no counts from an earlier read are in it.
    CStrs back;
    benchmark::DoNotOptimize(ReadWordCounts(path, &back, 1));
  }
  // The file goes first, because a folder can be removed this way only when it is empty.
  std::remove(path.Text());
  std::remove(folder);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SendFileRoundTrip)->Arg(1000)->Arg(50000);

}  // namespace

BENCHMARK_MAIN();

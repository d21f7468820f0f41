#include <benchmark/benchmark.h>

#include "include/Crc32.h"

#include <vector>

// The sum over a block the size of a large dictionary file's table.
static void BM_Crc32Update(benchmark::State& state) {
  std::vector<unsigned char> bytes(static_cast<std::size_t>(state.range(0)));
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 131);
  for (auto _ : state) {
    benchmark::DoNotOptimize(Crc32Update(bytes.data(), static_cast<int>(bytes.size()), 0xFFFFFFFFu));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Crc32Update)->Arg(8196)->Arg(4 << 20);

BENCHMARK_MAIN();

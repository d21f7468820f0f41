// Lookups of user-interface texts: the add-in asks for every menu text each time
// a menu opens, and the server for two captions each time languages are set.
// Also the load of a table from a locale file's bytes.

#include <benchmark/benchmark.h>

#include "locale/LocaleFile.h"

#include <string>
#include <vector>

namespace {

std::vector<nvlocale::TextPair> Pairs(int count) {
  std::vector<nvlocale::TextPair> pairs;
  for (int i = 0; i < count; ++i)
    pairs.emplace_back("Menu_Key" + std::to_string(i), "A text of a menu item " + std::to_string(i));
  return pairs;
}

void BM_GetString(benchmark::State& state) {
  const auto pairs = Pairs(static_cast<int>(state.range(0)));
  std::vector<char> file = nvlocale::BuildLocaleFile(pairs, "");
  nvlocale::CUiTextTable table;
  table.LoadBytes(file);
  char buffer[1024];
  std::size_t i = 0;
  for (auto _ : state) {
    int size = sizeof buffer;
    benchmark::DoNotOptimize(table.GetString(pairs[i].first.c_str(), buffer, &size));
    i = (i + 1) % pairs.size();
  }
}
BENCHMARK(BM_GetString)->Arg(40)->Arg(2000);

void BM_LoadTable(benchmark::State& state) {
  const std::vector<char> file = nvlocale::BuildLocaleFile(Pairs(static_cast<int>(state.range(0))), "");
  for (auto _ : state) {
    std::vector<char> bytes = file;
    nvlocale::CUiTextTable table;
    benchmark::DoNotOptimize(table.LoadBytes(bytes));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_LoadTable)->Arg(40)->Arg(2000);

}  // namespace

BENCHMARK_MAIN();

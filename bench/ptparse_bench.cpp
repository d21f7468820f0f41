// The Portuguese callbacks on the generation path: every target leaf has its
// features built and its inflection chosen, and every pair of neighbouring
// words is offered for joining.

#include <benchmark/benchmark.h>

#include "modules/ptparse/PortugueseWords.h"

namespace {

void BM_VerbLeaf(benchmark::State& state) {
  CStr meta("v");
  for (auto _ : state) {
    CProperties f;
    f.Set("A_r", "y", 1);
    f.Set("I_13", "04", 1);
    ptparse::WordProperties(&meta, &f);
    f.Set("agent_gender", "feminine", 1);
    CStr key, value, form("lembradas");
    ptparse::InflectionCode(&meta, &f, &key, &value);
    ptparse::FinishWordForm(&form, &meta, &f);
    benchmark::DoNotOptimize(form.Text());
  }
}
BENCHMARK(BM_VerbLeaf);

void BM_NounLeaf(benchmark::State& state) {
  CStr meta("n");
  for (auto _ : state) {
    CProperties f;
    f.Set("A_g", "f", 1);
    f.Set("I_f", "04", 1);
    ptparse::WordProperties(&meta, &f);
    CStr key, value;
    ptparse::InflectionCode(&meta, &f, &key, &value);
    benchmark::DoNotOptimize(value.Text());
  }
}
BENCHMARK(BM_NounLeaf);

// "eu quero isto de o livro em a casa": every neighbouring pair once.
void BM_JoinSentence(benchmark::State& state) {
  const char* words[][2] = {{"pn", "eu"}, {"v", "quero"}, {"pn", "isto"}, {"p", "de"},
                            {"at", "o"},  {"n", "livro"}, {"p", "em"},    {"at", "a"},
                            {"n", "casa"}};
  constexpr int kCount = sizeof words / sizeof words[0];
  for (auto _ : state) {
    CStr categories[kCount], texts[kCount];
    for (int i = 0; i < kCount; ++i) categories[i] = words[i][0], texts[i] = words[i][1];
    for (int i = 0; i + 1 < kCount; ++i)
      ptparse::JoinWords(&categories[i], &texts[i], &categories[i + 1], &texts[i + 1]);
    benchmark::DoNotOptimize(texts[3].Text());
  }
}
BENCHMARK(BM_JoinSentence);

}  // namespace

BENCHMARK_MAIN();

// The foundation library's hot paths: text copies, feature reads, list texts.
#include <benchmark/benchmark.h>

#include "include/Properties.h"
#include "include/Str.h"
#include "include/Strs.h"

// Times small operations on CStr, CProperties and CStrs, each benchmark standing alone with its
// own inputs. Inputs built before the loop stay out of the timing, while objects made inside it
// are part of the cost. Results go through DoNotOptimize so the compiler cannot drop the work.
static void BM_TextCopy(benchmark::State& state) {
  CStr word("translation");
  for (auto _ : state) {
    CStr copy(word);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_TextCopy);

static void BM_TextAppend(benchmark::State& state) {
  for (auto _ : state) {
    CStr text;
    // Text grows from empty to 160 characters, 32 appends of five.
    for (int i = 0; i < 32; ++i) text += "word ";
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_TextAppend);

static void BM_CaseFoldCompare(benchmark::State& state) {
  // The texts differ only in case, so no early mismatch can end the comparison.
  CStr a("Internationalisation"), b("INTERNATIONALISATIoN");
  for (auto _ : state) benchmark::DoNotOptimize(a.CompareNoCase(b.Text()));
}
BENCHMARK(BM_CaseFoldCompare);

static void BM_FeatureGet(benchmark::State& state) {
  CProperties features;
  // WordType, the name read below, is set last of the eight.
  for (const char* name : {"person", "gender", "number", "time", "case", "first", "seq", "WordType"})
    features.Set(name, "value", 0);
  for (auto _ : state) {
    CStr value = features.Get("WordType");
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_FeatureGet);

static void BM_SplitList(benchmark::State& state) {
  const char* text = "(noun,(masculine,singular),casa,(a,b,(c,d)),house)";
  CStrs list;
  for (auto _ : state) benchmark::DoNotOptimize(list.SplitList(text));
}
BENCHMARK(BM_SplitList);

static void BM_TokenClass(benchmark::State& state) {
  CStr word("well-known.");
  for (auto _ : state) benchmark::DoNotOptimize(word.TokenClass(",(){}[]<>\"'", "-/&'", ".;:!?-+/=*|"));
}
BENCHMARK(BM_TokenClass);

BENCHMARK_MAIN();

// The English module's work per word and per candidate reduction: the word
// callbacks the reader and leaf building call, and rule actions as the reducer
// calls them.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "include/Strs.h"
#include "modules/enparse/WordCallbacks.h"
#include "tests/modules/enparse/Fakes.h"

extern "C" SParserTables* GetParserTables(SParserTables* tables);

namespace {

using namespace enparse_test;

const SParserTables& Tables() {
  static const SParserTables tables = [] {
    SParserTables t{};
    GetParserTables(&t);
    return t;
  }();
  return tables;
}

void BM_AnalyseWord(benchmark::State& state, const char* text) {
  FakeDic dic;
  CStr word(text);
  for (auto _ : state) {
    IFrameSet* entry = nullptr;
    CStrs parts;
    int tag = 0, log = 0;
    enparse::AnalyseWord(0x09, &dic, &word, nullptr, &entry, &parts, &tag, &log);
    if (entry != nullptr) entry->Release();
    benchmark::DoNotOptimize(parts.Count());
  }
}
BENCHMARK_CAPTURE(BM_AnalyseWord, contraction, "didn't");
BENCHMARK_CAPTURE(BM_AnalyseWord, capitalised, "Smithson");
BENCHMARK_CAPTURE(BM_AnalyseWord, number, "1,000");

void BM_WordPropertiesVerb(benchmark::State& state) {
  CStr meta("v");
  CProperties leaf;
  leaf.Set("WordType", "Word", 1);
  leaf.Set("A_t", "i", 1);
  leaf.Set("I_pt", "03", 1);
  for (auto _ : state) {
    CProperties f(leaf);
    enparse::WordProperties(&meta, &f);
    benchmark::DoNotOptimize(f.Count());
  }
}
BENCHMARK(BM_WordPropertiesVerb);

// VP -> x NP VP over an auxiliary leaf, a noun phrase and a verb phrase with the
// feature lists they carry in a real parse.
void BM_QuestionOrderAction(benchmark::State& state) {
  FakeParse parse;
  parse.lastWord = "?";
  FakeFrameSet entry;
  entry.key = "do";
  std::vector<std::unique_ptr<SStackNode>> nodes;
  TVector<SStackNode*> children;
  const std::vector<Features> lists = {
      {{"WordType", "Word"}, {"seq", "first"}, {"I_p", "02"}, {"time", "present"}, {"agent", "2PS"}},
      {{"WordType", "Word"}, {"A_t", "p"}, {"A_pe", "02"}, {"type", "p"}, {"person", "2PS"}, {"first", "pn"},
       {"pn", "you"}, {"case", "pn"}},
      {{"WordType", "Word"}, {"seq", "last"}, {"A_t", "i"}, {"time", "infinitive"}, {"case", "v"}, {"v", "sleep"}},
  };
  for (size_t k = 0; k < lists.size(); ++k) {
    auto node = std::make_unique<SStackNode>();
    SVertex v;
    SetAll(v.features, lists[k]);
    if (k == 0) v.frame = entry.AddFrameFor(CStr("x"), CStr(), CStr());
    node->vertices.Insert(0, v);
    children.Insert(children.Count(), node.get());
    nodes.push_back(std::move(node));
  }
  RuleAction action = Tables().ruleActions[47];
  for (auto _ : state) {
    CProperties features;
    float weight = 0.85f;
    benchmark::DoNotOptimize(action(&parse, &features, &children, &weight));
  }
}
BENCHMARK(BM_QuestionOrderAction);

}  // namespace

BENCHMARK_MAIN();

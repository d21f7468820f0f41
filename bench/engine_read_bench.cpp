// Reading a page's words into sentences: lookups, the module's word analysis,
// phrases, links and quotes; and the worst phrase lookup (many readings).

#include <benchmark/benchmark.h>

#include <string>

#include "engine/Parse.h"
#include "engine/SentenceView.h"
#include "tests/engine/fixtures/FakeDic.h"
#include "tests/engine/fixtures/FakeScanner.h"

namespace {

using nvfake::CFakeDic;
using nvfake::CFakeScanner;

// Times a reused CParse reading fake scanner words against a fake dictionary. Each benchmark sets
// the module folder, fills the dictionary and loads the language modules before timing; a failed
// load skips the run. Every timed pass then hands the parser a fresh scanner over the same script,
// reads, and resets parser and dictionary records for the next pass.
void AddWords(CFakeDic& dic) {
  dic.AddWord("the", {{"the", 0, {"d"}}});
  dic.AddWord("dog", {{"dog", 0, {"n"}}, {"dog", 0, {"v"}}});
  dic.AddWord("runs", {{"run", 0, {"v"}}, {"runs", 0, {"n"}}});
  dic.AddWord("and", {{"and", 0, {"c"}}});
  dic.AddWord("New", {{"new", 1, {"n"}}});
  dic.AddWord("York", {{"York", 0, {"n"}}});
  dic.AddPhrase("New York", {{"New York", 0, {"n"}}});
  dic.AddWord(".", {{".", 0, {"$"}}});
}

void BM_ReadSentences(benchmark::State& state) {
  CParse::SetModuleFolder(NOLVEX_TEST_MODULE_DIR);
  CFakeDic dic(0x1A, 0x2B);
  AddWords(dic);
  CParse parser;
  if (parser.LoadLanguageModules(&dic, 0x1A, 0, 0) != S_OK) {
    state.SkipWithError("test modules not found");
    return;
  }
  std::string page;
  // The trailing space separates each full stop from the next copy's first word. AddWords adds no
  // entry for "well", "qux", "zzz" or "Paris".
  for (int i = 0; i < 200; ++i) page += "the dog runs and New York well ~- ~known \" qux zzz \" Paris . ";
  auto script = CFakeScanner::Words(page);
  long words = 0;
  for (auto _ : state) {
    CFakeScanner scanner(script);
    // The parser is given the address of a scanner that lives for one pass, so each pass must set
    // its own before reading.
    parser.SetScanner(&scanner);
    while (parser.ReadSentence() != 0) words += parser.View().Words().Count();
    parser.ResetRun();
    // Emptied on every pass so that records from one pass do not carry into the next.
    dic.lookups.clear();
    dic.phraseLookups.clear();
    dic.phraseWritten.clear();
  }
  // kIsRate divides the total over all passes by elapsed time, giving words per second.
  state.counters["words"] = benchmark::Counter(static_cast<double>(words), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadSentences);

// A phrase mark on a word followed by many words of several readings each.
void BM_LongPhraseLookup(benchmark::State& state) {
  CParse::SetModuleFolder(NOLVEX_TEST_MODULE_DIR);
  CFakeDic dic(0x1A, 0x2B);
  std::string page = "w0";
  dic.AddWord("w0", {{"k0", static_cast<LONG>(0x40000000), {"n"}}, {"l0", 0, {"n"}}});
  // With w0 this makes 33 words of two readings each, so picking one reading per word allows 2^33
  // combinations.
  for (int i = 1; i < 33; ++i) {
    std::string w = "w" + std::to_string(i);
    dic.AddWord(w, {{"k" + std::to_string(i), 0, {"n"}}, {"l" + std::to_string(i), 0, {"n"}}});
    page += " " + w;
  }
  CParse parser;
  if (parser.LoadLanguageModules(&dic, 0x1A, 0, 0) != S_OK) {
    state.SkipWithError("test modules not found");
    return;
  }
  auto script = CFakeScanner::Words(page);
  for (auto _ : state) {
    CFakeScanner scanner(script);
    parser.SetScanner(&scanner);
    parser.ReadSentence();
    parser.ResetRun();
    dic.lookups.clear();
    dic.phraseLookups.clear();
    dic.phraseWritten.clear();
  }
}
BENCHMARK(BM_LongPhraseLookup);

}  // namespace

BENCHMARK_MAIN();

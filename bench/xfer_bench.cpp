// Translation of whole pages with the engine's test modules over the test
// dictionary: read, parse, transfer, generate and write, in words per second.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <thread>

#include <unistd.h>

#include "dictionary/Dic.h"
#include "engine/Parse.h"
#include "engine/SentenceView.h"
#include "engine/TranslatePage.h"
#include "server/ScanHtml.h"
#include "tests/engine/fixtures/FakeScanner.h"
#include "tests/engine/fixtures/TestDictionary.h"

namespace {

constexpr WORD kSource = 0x1A;
constexpr WORD kTarget = 0x2B;

const char* const kSentences[] = {
    "The dog sees the house . ",
    "The dogs run ! ",
    "the dog and the cat run . ",
    "the bird runs very . ",
    "New York sees the dog zzz . ",
    "the dog sees \" the cat \" . ",
};

// The test dictionary and both parsers, loaded once per benchmark.
class CEngine {
 public:
  // Leaves ready false at the first step that fails, so the benchmarks must test it before Run.
  // The folders are set before the modules are loaded.
  CEngine() {
    // The process id in the name keeps two runs at the same time out of each other's files.
    folder = std::filesystem::temp_directory_path() / ("nolvex-xfer-bench-" + std::to_string(::getpid()));
    if (FAILED(nvfake::WriteTestDictionary((folder / "system/").string(), (folder / "user/").string()))) return;
    CParse::SetModuleFolder(NOLVEX_TEST_MODULE_DIR);
    CParse::SetUserFolder((folder / "user/").string().c_str());
    dic = nvfake::OpenTestDictionary();
    if (dic == nullptr) return;
    // Both must return exactly S_OK; the target is not tried when the source fails.
    ready = source.LoadLanguageModules(dic, kSource, 0, 0) == S_OK &&
            target.LoadLanguageModules(dic, kTarget, kSource, 0) == S_OK;
  }
  // The parsers drop their run and sentence before the dictionary is closed, since their own
  // destructors run only after this body. The folder goes last, and errors in removing it are
  // ignored.
  ~CEngine() {
    source.ResetRun();
    target.ClearSentence();
    if (dic != nullptr) {
      dic->Close();
      dic->Release();
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  // One job over the scanner; returns the source words read.
  long Run(CWordScanner& scanner) {
    long words = 0;
    // The callback gets each parsed piece of text, and its word counts are summed into the total
    // for the job.
    TranslatePage(source, target, scanner, [&](CParse& parsed) { words += parsed.View().Words().Count(); });
    return words;
  }

  bool ready = false;

 private:
  std::filesystem::path folder;
  IDic* dic = nullptr;
  CParse source;
  CParse target;
};

void BM_TranslateSentences(benchmark::State& state) {
  CEngine engine;
  if (!engine.ready) {
    state.SkipWithError("test dictionary or modules not found");
    return;
  }
  std::string text;
  // 50 rounds of 6 sentences make 300 sentences per iteration.
  for (int i = 0; i < 50; ++i)
    for (const char* s : kSentences) text += s;
  auto script = nvfake::CFakeScanner::Words(text);
  long words = 0;
  for (auto _ : state) {
    // A scanner is used up by one job, so each iteration makes a new one from the script prepared
    // before the loop.
    nvfake::CFakeScanner scanner(script);
    words += engine.Run(scanner);
  }
  state.counters["words"] = benchmark::Counter(static_cast<double>(words), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TranslateSentences)->Unit(benchmark::kMillisecond);

void BM_TranslatePage(benchmark::State& state) {
  CEngine engine;
  if (!engine.ready) {
    state.SkipWithError("test dictionary or modules not found");
    return;
  }
  std::string page = "<html><head><title>The dog</title></head><body>\n";
  for (int i = 0; i < 50; ++i) {
    page += "<p>";
    for (const char* s : kSentences) page += s;
    page += "<b>The dogs</b> <i>run</i> .</p>\n";
  }
  page += "</body></html>\n";
  long words = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    CPipe in, out;
    in.Open();
    out.Open();
    // Writer and reader have threads of their own, so that the input keeps coming and the output
    // keeps draining while the engine works in this thread.
    std::thread writer([&] {
      for (std::size_t at = 0; at < page.size(); at += 8188) {
        std::size_t n = std::min<std::size_t>(8188, page.size() - at);
        in.Write(page.data() + at, static_cast<std::uint32_t>(n), 1);
      }
      // The empty write ends the input; without it the scanner would have no end of page to find.
      in.Write(nullptr, 0, 0);
    });
    std::thread reader([&] {
      char buffer[8192];
      for (;;) {
        std::uint32_t n = sizeof buffer;
        if (!out.Read(buffer, &n, 1)) break;
        // No lock is needed: the reader alone touches the sum while it runs, and this thread uses
        // it after the join.
        bytes += n;
      }
    });
    {
      // The scanner lives in an inner block, so it is gone before the joins and before the pipes
      // it points to. The reader stops only when a read from out fails, so the output must have
      // ended by then.
      CScanHtml scan(kSource, kTarget, &in, &out, CStr(), CStr(), CStr(), CStr());
      words += engine.Run(scan);
    }
    writer.join();
    reader.join();
  }
  state.counters["words"] = benchmark::Counter(static_cast<double>(words), benchmark::Counter::kIsRate);
  // The average size of one output page, since bytes adds up over all iterations.
  state.counters["bytes_out"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TranslatePage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

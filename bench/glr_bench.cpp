// The parser on the English tables with rule actions that only accept: sentences
// per second on sentences of 5 to 40 words shaped like ordinary prose, and the
// time, stack nodes and heap of one worst-case sentence (hundreds of words of one
// ambiguous class).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/GlrParser.h"
#include "modules/enparse/EnglishTables.h"
#include "tests/engine/GlrFakes.h"

namespace {

// Accepts any reduction by returning 1 and leaves the float untouched, so the time measured is
// that of the parser and not of rule code.
int AcceptAll(IParse*, CProperties*, TVector<SStackNode*>*, float*) { return 1; }

struct English {
  English() {
    // FillTables must come first, because the size of the action list is read from ruleCount,
    // which it fills in.
    enparse_tables::FillTables(tables);
    actions.assign(static_cast<std::size_t>(tables.ruleCount), &AcceptAll);
    // The tables hold a bare pointer into the vector's buffer. Resizing actions would leave it
    // dangling, and a copied English would still point at the actions of the original.
    tables.ruleActions = actions.data();
  }
  SParserTables tables{};
  std::vector<RuleAction> actions;
};

struct Sentence {
  std::vector<SGlrWord> words;
};

// Prose-shaped sentences: noun phrases with articles, adjectives and nouns that
// are also verbs, verb phrases with auxiliaries and adverbs, prepositional
// phrases and coordination, ending in a full stop.
class Corpus {
 public:
  explicit Corpus(int count) {
    // The fixed seed gives the same sentences on each run, so that results can be compared between
    // builds.
    std::mt19937 random(7);
    while (static_cast<int>(sentences.size()) < count) {
      std::vector<const char*> descs;
      Clause(random, descs);
      // Another clause follows with a chance of one in three while there is room. The length is
      // tested before the clause is added, so a list of 39 words can still grow well past 40.
      while (descs.size() < 40 && random() % 3 == 0) {
        descs.push_back(random() % 2 ? "and:c" : ",:u");
        Clause(random, descs);
      }
      // Lists outside 5 to 40 words are thrown away and drawn again, which is why the outer loop
      // counts finished sentences and not attempts. The full stop comes on top, so the parser gets
      // 6 to 41 words.
      if (descs.size() < 5 || descs.size() > 40) continue;
      descs.push_back(".:$");
      Sentence s;
      for (const char* desc : descs) {
        SGlrWord w;
        w.result = lexicon.Word(desc);
        // Positions count from 1: the size is read before the word is added, so the first word
        // gets 0 + 1.
        w.position = static_cast<int>(s.words.size()) + 1;
        s.words.push_back(w);
      }
      sentences.push_back(std::move(s));
    }
  }
  std::vector<Sentence> sentences;

 private:
  static void NounPhrase(std::mt19937& r, std::vector<const char*>& out) {
    if (r() % 3) out.push_back("the:at");
    if (r() % 3 == 0) out.push_back("big:a");
    if (r() % 4 == 0) out.push_back("light:a,n,v");
    out.push_back(r() % 2 ? "dog:n" : "run:n,v");
    if (r() % 3 == 0) {
      out.push_back(r() % 2 ? "of:p" : "in:p");
      if (r() % 2) out.push_back("the:at");
      out.push_back("house:n,v");
    }
  }
  // The shortest clause is a bare noun and a verb, 2 words; the longest has 26, with three noun
  // phrases of 7 words and five single words around them. One short clause alone is therefore
  // often rejected by the constructor.
  static void Clause(std::mt19937& r, std::vector<const char*>& out) {
    if (r() % 5 == 0) out.push_back("then:av");
    NounPhrase(r, out);
    if (r() % 3 == 0) out.push_back("will:x");
    out.push_back(r() % 2 ? "saw:v" : "walks:n,v");
    if (r() % 2) NounPhrase(r, out);
    if (r() % 3 == 0) {
      out.push_back("with:p");
      NounPhrase(r, out);
    }
    if (r() % 4 == 0) out.push_back("quickly:av");
  }
  glrtest::Lexicon lexicon;
};

void ProseSentences(benchmark::State& state) {
  English en;
  glrtest::NullParse callbacks;
  CGlrParser glr(en.tables, &callbacks);
  // Static, because the library may call this function several times while it settles the number
  // of iterations; the 500 sentences are then built once and stay out of the timed loop.
  static Corpus corpus(500);
  std::int64_t words = 0, sentences = 0, stopped = 0, maxNodes = 0, maxPaths = 0, maxWork = 0, rankings = 0, ranked = 0, nodeSum = 0;
  std::size_t next = 0;
  for (auto _ : state) {
    Sentence& s = corpus.sentences[next];
    next = (next + 1) % corpus.sentences.size();
    // A new node list for each sentence, so its construction and release are part of the measured
    // time.
    TList<SStackNode> nodes(100);
    int root = glr.Parse(nodes, s.words.data(), static_cast<int>(s.words.size()), static_cast<int>(s.words.size()));
    benchmark::DoNotOptimize(root);
    words += static_cast<std::int64_t>(s.words.size());
    ++sentences;
    if (glr.Counters().stoppedAt >= 0) ++stopped;
    maxNodes = std::max(maxNodes, glr.Counters().nodes);
    maxPaths = std::max(maxPaths, glr.Counters().paths);
    maxWork = std::max(maxWork, glr.Counters().work);
    rankings += glr.Counters().rankings;
    ranked += glr.Counters().ranked;
    nodeSum += glr.Counters().nodes;
  }
  state.counters["maxNodes"] = static_cast<double>(maxNodes);
  state.counters["maxPaths"] = static_cast<double>(maxPaths);
  state.counters["maxWork"] = static_cast<double>(maxWork);
  // Averages are taken from the totals, so long sentences weigh more: 30 actions over 10 rankings
  // give 3, however they were spread over the sentences.
  state.counters["rankings/sentence"] = static_cast<double>(rankings) / static_cast<double>(sentences);
  state.counters["actions/ranking"] = static_cast<double>(ranked) / static_cast<double>(rankings);
  state.counters["nodes/sentence"] = static_cast<double>(nodeSum) / static_cast<double>(sentences);
  state.counters["sentences/s"] = benchmark::Counter(static_cast<double>(sentences), benchmark::Counter::kIsRate);
  state.counters["words/s"] = benchmark::Counter(static_cast<double>(words), benchmark::Counter::kIsRate);
  state.counters["stopped"] = static_cast<double>(stopped);
}
BENCHMARK(ProseSentences);

// state.range(0) words of one class, with several readings or (range 1 = 1) a
// run of nouns.
void WorstCase(benchmark::State& state) {
  English en;
  glrtest::NullParse callbacks;
  CGlrParser glr(en.tables, &callbacks);
  glrtest::Lexicon lexicon;
  std::vector<SGlrWord> words;
  for (int k = 0; k < state.range(0); ++k) {
    SGlrWord w;
    w.result = lexicon.Word(state.range(1) == 1 ? "dog:n" : "light:a,n,v");
    w.position = k + 1;
    words.push_back(w);
  }
  // The list ends with a default word in place of the full stop used in the prose corpus, so 300
  // words make 301 entries.
  words.push_back(SGlrWord());
  double heap = 0;
  for (auto _ : state) {
    std::size_t before = mallinfo2().uordblks;
    TList<SStackNode> nodes(100);
    int root = glr.Parse(nodes, words.data(), static_cast<int>(words.size()), static_cast<int>(words.size()));
    // Read while the node list is still alive, so its memory counts. Whatever the parser has
    // already freed does not, so this is the heap held at the end and not the peak. The value of
    // the last iteration is reported.
    heap = static_cast<double>(mallinfo2().uordblks - before);
    benchmark::DoNotOptimize(root);
  }
  // Read once after the loop: the words are the same in each iteration, so the last parse stands
  // for them all.
  const CGlrParser::SCounters& c = glr.Counters();
  state.counters["nodes"] = static_cast<double>(c.nodes);
  state.counters["paths"] = static_cast<double>(c.paths);
  state.counters["maxFrontier"] = static_cast<double>(c.maxFrontier);
  state.counters["stoppedAt"] = c.stoppedAt;
  state.counters["work"] = static_cast<double>(c.work);
  state.counters["heapBytes"] = heap;
}
BENCHMARK(WorstCase)
    ->ArgsProduct({{20, 40, 100, 300}, {0, 1}})
    ->ArgNames({"words", "nouns"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

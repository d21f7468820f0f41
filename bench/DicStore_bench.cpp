// Lookup in a large read-only dictionary, and inflection through a paradigm.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "dictionary/DicFile.h"
#include "dictionary/MetaFrame.h"

namespace {

namespace fs = std::filesystem;

constexpr int kKeys = 100000;

// Spells the decimal digits of i + 1, lowest first, one syllable each: i = 41 gives 42, so "mi"
// then "ru", "miru". Adding 1 keeps the key for i = 0 from being empty.
std::string KeyOf(int i) {
  static const char* syllables[] = {"ka", "lo", "mi", "ne", "ru", "ta", "ve", "zo", "pre", "str"};
  std::string key;
  for (int n = i + 1; n > 0; n /= 10) key += syllables[n % 10];
  return key;
}

// One saved dictionary of 100,000 keys, opened read-only as the server does.
struct BigDictionary {
  BigDictionary() {
    dir = fs::temp_directory_path() / ("nolvex-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string path = (dir / "big.dic").string();
    {
      // The block ends the writer's life before the same path is opened read-only below.
      CDicFile writer;
      writer.Open(path.c_str(), "big", nullptr, CDicFile::kCreated);
      for (int i = 0; i < kKeys; ++i) {
        int at;
        std::string key = KeyOf(i);
        std::string text = "(," + key + ",(n,,,(t" + std::to_string(i) + ",)))";
        writer.Insert(&at, key.c_str(), text.c_str());
      }
      writer.Save(nullptr);
      writer.Close();
    }
    file.Open(path.c_str(), "big", nullptr, CDicFile::kReadOnly);
    // The fixed seed picks the same 4096 keys in every run, so timings can be compared. All of
    // them were inserted, so the lookups measure hits, not misses.
    std::mt19937 random(1);
    for (int i = 0; i < 4096; ++i) keys.push_back(KeyOf(random() % kKeys));
  }
  ~BigDictionary() {
    file.Close();
    fs::remove_all(dir);
  }
  fs::path dir;
  CDicFile file;
  std::vector<std::string> keys;
};

// Built on the first call and then shared by the benchmarks, which call it before their timed
// loops so that the build is not measured.
BigDictionary& Big() {
  static BigDictionary big;
  return big;
}

void BM_FindIndex(benchmark::State& state) {
  BigDictionary& big = Big();
  std::size_t i = 0;
  for (auto _ : state) {
    // The mask wraps the index without a division, 4096 back to 0; it relies on keys holding
    // exactly 4096 entries.
    benchmark::DoNotOptimize(big.file.FindIndex(big.keys[i++ & 4095].c_str()));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindIndex);

void BM_FindWithText(benchmark::State& state) {
  BigDictionary& big = Big();
  std::size_t i = 0;
  CStr text;
  DWORD flags;
  for (auto _ : state) {
    // Building the CStr key is part of the measured time, while text and flags are reused between
    // passes.
    CStr key(big.keys[i++ & 4095].c_str());
    int at = -1;
    benchmark::DoNotOptimize(big.file.Find(&at, key, &flags, text));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindWithText);

void BM_OpenSharedImage(benchmark::State& state) {
  BigDictionary& big = Big();  // keeps the image cached
  std::string path = (big.dir / "big.dic").string();
  for (auto _ : state) {
    // A new object in each pass, so its construction and destruction are timed together with Open.
    CDicFile again;
    benchmark::DoNotOptimize(again.Open(path.c_str(), "big", nullptr, CDicFile::kReadOnly));
  }
}
BENCHMARK(BM_OpenSharedImage);

const char kVerbs[] =
    "(v,verbo,,(pres,presente,(1s,eu,,(ar,o),2s,tu,,(ar,as),3s,ele,,(ar,a),1p,nos,,(ar,amos),3p,eles,,(ar,am)),"
    "pret,preterito,(1s,eu,,(car,quei,ar,ei),2s,tu,,(ar,aste),3s,ele,,(ar,ou),1p,nos,,(ar,amos),3p,eles,,(ar,aram)),"
    "fut,futuro,(1s,eu,,(ar,arei),3s,ele,,(ar,ara),1p,nos,,(ar,aremos))))\n";

void BM_Inflect(benchmark::State& state) {
  CMetaFrames frames;
  frames.ReadText(kVerbs);
  IMetaFrame* verb = frames.GetItem(0);
  CStr base("trabalhar");
  for (auto _ : state) {
    benchmark::DoNotOptimize(verb->Inflect(base, 1, 2));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Inflect);

void BM_Uninflect(benchmark::State& state) {
  CMetaFrames frames;
  frames.ReadText(kVerbs);
  IMetaFrame* verb = frames.GetItem(0);
  // The ending "amos" stands in kVerbs under both pres and pret, so this word fits more than one
  // form.
  CStr word("trabalhamos");
  CStrs candidates;
  for (auto _ : state) {
    // Emptied in each pass so that no candidates are carried over from one measurement to the
    // next.
    candidates.Clear();
    benchmark::DoNotOptimize(verb->Uninflect(word, &candidates));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Uninflect);

}  // namespace

BENCHMARK_MAIN();

// IDic::Lookup over a mix of words as pages bring them: known words, inflected
// forms, capitalised sentence starts, irregular forms and unknown words.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dictionary/DicModule.h"
#include "dictionary/DicServer.h"
#include "dictionary/MetaFrame.h"

namespace {

namespace fs = std::filesystem;

const char kEnglish[] =
    "(n,noun,(*num,number,(*sg,singular,pl,plural)),(pl,plural,(s,regular,,(ay,ays,y,ies,s,ses,,s))))\n"
    "(v,verb,,(pt,past,(ed,regular,,(e,ed,y,ied,,ed)),pp,participle,(ed,regular,,(e,ed,y,ied,,ed)),"
    "ing,gerund,(ing,regular,,(e,ing,,ing)),s3,third person,(s,regular,,(y,ies,s,ses,,s))))\n"
    "(a,adjective,,)\n";
const char kPortuguese[] = "(n,substantivo,,(pl,plural,(p,regular,,(,s))))\n(v,verbo,,)\n(a,adjetivo,,)\n";

void WriteFrames(BYTE language, const char* text) {
  CMetaFrames frames;
  frames.Open(language, 1);
  frames.ReadText(text);
  frames.Save();
  frames.Close();
}

// Spells i + 12 in base 12, lowest digit first. Starting at 12 gives at least two syllables: i = 0
// has the digits 0 and 1 and becomes "bake".
std::string Word(int i) {
  static const char* syllables[] = {"ba", "ke", "lo", "mi", "nu", "pra", "ste", "tor", "vin", "dal", "gor", "hem"};
  std::string w;
  for (int n = i + 12; n > 0; n /= 12) w += syllables[n % 12];
  return w;
}

// Builds a dictionary in a temporary folder under the name "build", moves its two direction files
// to the system folder without that prefix, and reopens it with an empty name.
struct Dictionary {
  std::string root;
  IDic* dic = nullptr;
  std::vector<CStr> mix;

  Dictionary() {
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/nolvex-dicbench-XXXXXX";
    root = mkdtemp(pattern);
    fs::create_directories(root + "/system");
    fs::create_directories(root + "/user");
    // Must come before WriteFrames and the Open calls, which are given languages but no paths.
    nvdic::SetDicFolders((root + "/system").c_str(), (root + "/user").c_str());
    WriteFrames(0x09, kEnglish);
    WriteFrames(0x16, kPortuguese);
    IDic* build = ComObject<CDic>::Create();
    build->Open(0x09, 0x16, "build", 1, nullptr);
    const int words = 4000;
    for (int i = 0; i < words; ++i) {
      IFrameSet* e = build->NewFrameSet(0x09);
      e->SetKey(Word(i).c_str(), 1);
      IFrame* f = e->AddFrameFor(i % 3 == 0 ? "v" : i % 3 == 1 ? "n" : "a", "", "");
      if (i % 50 == 0) f->SetForm((Word(i) + "t").c_str(), 0, 0);  // an irregular past
      f->AddTranslation()->SetText(("t" + Word(i)).c_str());
      build->SaveEntry(0x09, e);
      e->Release();
    }
    build->Save(nullptr);
    build->Close();
    // The builder is saved, closed and released before its files are renamed and opened again.
    build->Release();
    fs::rename(root + "/user/build.09_16.dic", root + "/system/09_16.dic");
    fs::rename(root + "/user/build.16_09.dic", root + "/system/16_09.dic");

    dic = ComObject<CDic>::Create();
    dic->Open(0x09, 0x16, "", 2, nullptr);
    for (int i = 0; i < 200; ++i) {
      // Steps of 17 spread the picks over the dictionary; the largest, 199 * 17 = 3383, stays
      // below 4000, so no index repeats.
      std::string w = Word(i * 17 % words);
      switch (i % 6) {
        case 0: mix.emplace_back(w.c_str()); break;                      // known
        case 1: mix.emplace_back((w + "s").c_str()); break;               // inflected
        // Subtracting 32 turns an ASCII small letter into its capital, which holds here because
        // every syllable starts with a small letter.
        case 2: w[0] = static_cast<char>(w[0] - 32); mix.emplace_back(w.c_str()); break;  // capitalised
        // 50 divides 4000, so the index is a multiple of 50, where the build loop set a form
        // ending in "t": i = 3 takes word 150.
        case 3: mix.emplace_back((Word(i * 50 % words) + "t").c_str()); break;  // irregular (or unknown)
        case 4: mix.emplace_back((w + "ed").c_str()); break;              // inflected verb form
        // No syllable contains z or q, so this prefix cannot lead to a stored key.
        default: mix.emplace_back(("zq" + w).c_str()); break;             // unknown
      }
    }
  }
  ~Dictionary() {
    dic->Close();
    dic->Release();
    fs::remove_all(root);
  }
};

void BM_DicLookupMix(benchmark::State& state) {
  // Static because the library may call this function several times while it settles the iteration
  // count; the dictionary is built once.
  static Dictionary d;
  int hits = 0;
  // An untimed pass over the mix counts the words found, so a change in speed can be told from a
  // change in results.
  for (CStr& word : d.mix) {
    IFrameSets* found = d.dic->Lookup(0x09, &word);
    if (found != nullptr) ++hits, found->Release();
  }
  state.counters["found"] = hits;
  state.counters["words"] = static_cast<double>(d.dic->GetEntryCount(0x09));
  std::size_t i = 0;
  for (auto _ : state) {
    CStr& word = d.mix[i++ % d.mix.size()];
    IFrameSets* found = d.dic->Lookup(0x09, &word);
    if (found != nullptr) found->Release();
    benchmark::DoNotOptimize(found);
  }
  state.counters["lookups/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DicLookupMix);

}  // namespace

BENCHMARK_MAIN();

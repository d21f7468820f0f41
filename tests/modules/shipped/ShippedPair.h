#pragma once
// The shipped English-Portuguese pair inside the test process: the compiled
// dictionary of the build (data/dic), the built modules P09.DLL, P16.DLL and
// T0916.DLL, and the engine's parsers driven as the worker drives them, with
// the real HTML scanner over pipes. Shows the best analysis of a sentence as a
// tree of productions and features.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "dictionary/DicModule.h"
#include "dictionary/DicServer.h"
#include "engine/GlrParser.h"
#include "engine/Parse.h"
#include "engine/TranslatePage.h"
#include "server/Pipe.h"
#include "server/ScanHtml.h"
#include "tests/support/TestEnv.h"

namespace nvshipped {

inline constexpr WORD kEnglish = 0x09;
inline constexpr WORD kPortuguese = 0x16;

// Windows-1252 text shown as UTF-8, so expected texts read as Portuguese.
inline std::string Utf8(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // Only Latin-1 letters occur in the data's Portuguese.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

class ShippedPair {
 public:
  // Opens the compiled pair of `dicFolder` with a fresh user folder.
  explicit ShippedPair(const std::string& dicFolder) {
    nvdic::SetDicFolders(CStr(dicFolder.c_str()), CStr((user.str() + "/").c_str()));
    CParse::SetModuleFolder(nvtest::BinDir().string().c_str());
    CParse::SetUserFolder((user.str() + "/").c_str());
    CDic* d = ComObject<CDic>::Create();
    opened = d->Open(kEnglish, kPortuguese, "", DIC_MODE_SYSTEM, nullptr);
    dic = d;
    if (FAILED(opened)) return;
    loaded = source.LoadLanguageModules(dic, kEnglish, 0, 0);
    if (SUCCEEDED(loaded)) loaded = target.LoadLanguageModules(dic, kPortuguese, kEnglish, 0);
  }
  ~ShippedPair() {
    source.ResetRun();
    target.ClearSentence();
    source.LoadLanguageModules(nullptr, kEnglish, 0, 0);
    target.LoadLanguageModules(nullptr, kPortuguese, kEnglish, 0);
    if (SUCCEEDED(opened)) dic->Close();
    dic->Release();
    CParse::SetUserFolder("");
  }
  ShippedPair(const ShippedPair&) = delete;
  ShippedPair& operator=(const ShippedPair&) = delete;

  bool Ready() const { return SUCCEEDED(opened) && SUCCEEDED(loaded); }

  // One HTML page through scanner, parser, transfer and generation, as the
  // worker runs a job. `each` (when given) sees the source parser after every
  // sentence is parsed, before transfer.
  std::string Translate(const std::string& page, const SentenceParsed& each = nullptr) {
    CPipe in, out;
    in.Open();
    out.Open();
    std::thread writer([&] {
      for (std::size_t at = 0; at < page.size(); at += 8188) {
        std::size_t n = std::min<std::size_t>(8188, page.size() - at);
        in.Write(page.data() + at, static_cast<std::uint32_t>(n), 1);
      }
      in.Write(nullptr, 0, 0);
    });
    std::string result;
    std::thread reader([&] {
      char buffer[8192];
      for (;;) {
        std::uint32_t n = sizeof buffer;
        if (!out.Read(buffer, &n, 1)) break;
        result.append(buffer, n);
      }
    });
    {
      CScanHtml scan(kEnglish, kPortuguese, &in, &out, CStr(), CStr(), CStr(), CStr());
      TranslatePage(source, target, scan, each);
    }
    writer.join();
    reader.join();
    return result;
  }

  // The best analysis of the first sentence of `text` that has one, as Tree()
  // shows it.
  std::string Analyse(const std::string& text, const std::vector<std::string>& features) {
    std::string tree = "<no parse>";
    bool found = false;
    Translate(text, [&](CParse& p) {
      if (found || p.SentenceForTest().root < 0) return;
      found = true;
      tree = Tree(p, p.SentenceForTest().root, features);
    });
    return tree;
  }

  // A node's best analysis: "(production{features} children)", the named
  // features that are set in the order asked; a leaf is its word. Production
  // -2 is the root over the analysis (or the chain of fragments).
  static std::string Tree(CParse& p, long node, const std::vector<std::string>& features) {
    SStackNode& n = p.SentenceForTest().nodes[static_cast<int>(node)];
    int b = glr::BestVertex(n);
    if (b < 0) return "-";
    const SVertex& v = n.vertices[b];
    if (v.word >= 0) return p.SentenceForTest().words[v.word].text.Text();
    std::string shown;
    for (const std::string& name : features) {
      if (!v.features.Has(name.c_str())) continue;
      shown += (shown.empty() ? "" : " ") + name + "=" + v.features.Get(name.c_str()).Text();
    }
    if (!shown.empty()) shown = "{" + shown + "}";
    std::string out = "(" + std::to_string(v.rule) + shown;
    for (int k = 0; k < v.children.Count(); ++k) out += " " + Tree(p, v.children[k], features);
    return out + ")";
  }

  nvtest::TempDir user;
  IDic* dic = nullptr;
  HRESULT opened = E_FAIL;
  HRESULT loaded = E_FAIL;
  CParse source;
  CParse target;
};

// A suite sharing one loaded pair: loading the dictionary and the modules is
// the slow part, so it happens once per suite, not per test. `Suite` gives
// each suite a pair of its own.
template <class Suite>
class ShippedPairTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { pair = new ShippedPair(NOLVEX_DATA_DIC_DIR); }
  static void TearDownTestSuite() {
    delete pair;
    pair = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(pair->Ready()) << "the compiled pair or the modules did not load"; }

  static inline ShippedPair* pair = nullptr;
};

}  // namespace nvshipped

#pragma once
// Transfer tests' set-up: the test modules of both languages and the transfer
// module, over the test dictionary written through the dictionary's own code.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/GlrParser.h"
#include "tests/engine/fixtures/EngineFixture.h"
#include "tests/engine/fixtures/TestDictionary.h"

namespace nvfake {

class XferTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folders = std::make_unique<nvtest::TempDir>();
    ASSERT_EQ(WriteTestDictionary(folders->str() + "/system/", folders->str() + "/user/"), S_OK);
  }
  static void TearDownTestSuite() { folders.reset(); }

  void SetUp() override {
    CParse::SetModuleFolder(NOLVEX_TEST_MODULE_DIR);
    CParse::SetUserFolder((folders->str() + "/user/").c_str());
    dic = OpenTestDictionary();
    ASSERT_NE(dic, nullptr);
    ASSERT_EQ(source.LoadLanguageModules(dic, kSource, 0, 0), S_OK);
    ASSERT_EQ(target.LoadLanguageModules(dic, kTarget, kSource, 0), S_OK);
    source.SetScanner(&scanner);
    target.SetScanner(&scanner);
  }
  void TearDown() override {
    source.ResetRun();
    target.ResetRun();
    target.ClearSentence();
    source.LoadLanguageModules(nullptr, kSource, 0, 0);
    if (dic != nullptr) {
      dic->Close();
      dic->Release();
    }
    CParse::SetUserFolder("");
  }

  // Reads, parses and transfers the next sentence of the script.
  bool TransferNext() {
    if (source.ParseNextSentence() == 0) return false;
    target.TransferFrom(&source);
    return true;
  }
  // The whole text through the engine, sentence by sentence, as the worker does.
  std::string Translate(const std::string& text) {
    scanner.script = CFakeScanner::Words(text);
    scanner.next = 0;
    scanner.written.clear();
    while (TransferNext()) target.GenerateOutput();
    source.ResetRun();
    return scanner.written;
  }
  // The target tree from `node`: "(LHS children)", a leaf as its word's text.
  std::string Tree(CSentence& s, long node) {
    if (node < 0) return "?";
    int b = glr::BestVertex(s.nodes[static_cast<int>(node)]);
    if (b < 0) return "-";
    const SVertex& v = s.nodes[static_cast<int>(node)].vertices[b];
    if (v.word >= 0) return std::string("'") + s.words[v.word].text.Text() + "'";
    std::string out = "(" + std::string(target.SymbolName(v.lhs));
    for (int k = 0; k < v.children.Count(); ++k) out += " " + Tree(s, v.children[k]);
    return out + ")";
  }

  static std::unique_ptr<nvtest::TempDir> folders;
  IDic* dic = nullptr;
  CParse source;
  CParse target;
  CFakeScanner scanner;
};

inline std::unique_ptr<nvtest::TempDir> XferTest::folders;

}  // namespace nvfake

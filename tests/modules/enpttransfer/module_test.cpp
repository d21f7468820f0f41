// The transfer module as a whole: its export, loaded from bin/, and the shape of its
// templates against the English and Portuguese grammars and the shipped data.

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "modules/enparse/EnglishTables.h"
#include "modules/enpttransfer/Templates.h"
#include "modules/ptparse/PortugueseTables.h"
#include "platform/module.h"
#include "tests/modules/enpttransfer/RecordingParse.h"
#include "tests/support/TestEnv.h"

NOLVEX_MODULE_EXPORT STranslatorTables* GetTranslatorTables(STranslatorTables* tables);

namespace enpttest {
namespace {

using enpttransfer::templates::kAllTemplates;
using enpttransfer::templates::STemplateRef;

int RightHandLength(int production) { return enparse_tables::rules[production][0] - 1; }
std::string RightHandSymbol(int production, int k) {
  return enparse_tables::symbolNames[enparse_tables::rules[production][2 + k]];
}

TEST(TransferModule, TableHasOneRulePerEnglishProduction) {
  STranslatorTables tables{};
  EXPECT_EQ(GetTranslatorTables(&tables), &tables);
  EXPECT_EQ(tables.ruleCount, enparse_tables::ruleCount);
  EXPECT_EQ(tables.ruleCount, 76);
  for (int i = 0; i < tables.ruleCount; ++i) EXPECT_NE(tables.transferRules[i], nullptr) << i;
  EXPECT_EQ(GetTranslatorTables(nullptr), nullptr);
}

TEST(TransferModule, InstalledModuleExportsTheTable) {
  const std::string path = (nvtest::BinDir() / "T0916.DLL").string();
  HMODULE module = LoadLibraryA(path.c_str());
  ASSERT_NE(module, nullptr) << path;
  auto get = reinterpret_cast<GetTranslatorTablesFunc>(GetProcAddress(module, GET_TRANSLATOR_TABLES));
  ASSERT_NE(get, nullptr);
  EXPECT_EQ(GetProcAddress(module, "GetParserTables"), nullptr);
  // Its own copy of the foundation library stays private (CStr::CStr(const char*)).
  EXPECT_EQ(GetProcAddress(module, "_ZN4CStrC1EPKc"), nullptr);

  STranslatorTables tables{};
  ASSERT_EQ(get(&tables), &tables);
  ASSERT_EQ(tables.ruleCount, 76);
  for (int i = 0; i < 76; ++i) EXPECT_NE(tables.transferRules[i], nullptr) << i;

  // A rule of the loaded module on a small tree: feature lists made in the module are
  // freed here, through the one task allocator.
  CTransfer t(3);
  t.Children({{{"number", "singular"}, {"gender", "feminine"}, {"person", "3PS"}}, {{"time", "present"}}});
  EXPECT_EQ(tables.transferRules[3](&t.source, &t.target, &t.sourceVertex, &t.targetVertex, nullptr, 0, &t.map), 1);
  EXPECT_EQ(t.Template(), "S -> NP[0] VP[1]");
  EXPECT_EQ(t.Child(0), "number=singular gender=feminine person=3PS");
  EXPECT_EQ(t.Child(1), "time=ipresente");
  EXPECT_EQ(t.Map(), "0 1");
  EXPECT_TRUE(FreeLibrary(module));
}

// Categories a template may name: the Portuguese grammar's symbols, and the English
// categories the Portuguese grammar lacks (their phrases are transferred by their own
// rules, their words by their translations).
bool IsCategory(const std::string& label) {
  for (int i = 0; i < ptparse_tables::symbolCount; ++i)
    if (label == ptparse_tables::symbolNames[i] && label[0] != '/' && label != "$") return true;
  static const std::set<std::string> english = {"T", "AV", "x", "c", "av", "DT", "HR", "u"};
  return english.count(label) != 0;
}

TEST(TransferModule, TemplatesFitTheirProductions) {
  static_assert(sizeof(STemplateNode) == 64);
  std::set<int> covered;
  for (const STemplateRef& ref : kAllTemplates) {
    SCOPED_TRACE(Describe(ref.nodes));
    ASSERT_GE(ref.production, 0);
    ASSERT_LT(ref.production, 76);
    covered.insert(ref.production);
    const STemplateNode& head = ref.nodes[0];
    EXPECT_EQ(head.source, ref.count - 1);
    EXPECT_GE(head.source, 1);
    EXPECT_EQ(head.surface, 0);
    EXPECT_EQ(head.attrFrom, 0);
    EXPECT_TRUE(IsCategory(head.label));
    // The vertex keeps the English production's category.
    EXPECT_EQ(std::string(head.label), enparse_tables::symbolNames[enparse_tables::rules[ref.production][1]]);

    const int rhs = RightHandLength(ref.production);
    std::map<int, bool> used;  // source child -> a literal word stands for it
    for (int i = 1; i < ref.count; ++i) {
      const STemplateNode& child = ref.nodes[i];
      ASSERT_NE(std::memchr(child.label, 0, sizeof(child.label)), nullptr);
      const std::string label = child.label;
      ASSERT_FALSE(label.empty());
      EXPECT_GE(child.source, -1);
      EXPECT_LT(child.source, rhs);
      EXPECT_GE(child.surface, 0);
      EXPECT_LT(child.surface, rhs);
      EXPECT_GE(child.attrFrom, 0);
      EXPECT_LT(child.attrFrom, rhs);
      if (child.source < 0) {
        // New words are literal Portuguese words.
        EXPECT_EQ(label[0], '/');
        EXPECT_GT(label.size(), 1u);
        continue;
      }
      // A source child is carried once; only a word may have a literal word
      // beside its own (a label's verb written at the label's noun: "ícone
      // Salvar Registro").
      const bool literal = label[0] == '/';
      const auto [at, fresh] = used.emplace(child.source, literal);
      if (!fresh) {
        EXPECT_TRUE(at->second != literal) << "source child " << child.source << " twice";
        EXPECT_FALSE(std::isupper(static_cast<unsigned char>(RightHandSymbol(ref.production, child.source)[0])))
            << "phrase " << child.source << " twice";
        at->second = false;
      }
      if (literal) continue;
      EXPECT_TRUE(IsCategory(label)) << label;
      // An English phrase stays a phrase; an English word class stays a word class.
      const std::string english = RightHandSymbol(ref.production, child.source);
      const bool englishPhrase = std::isupper(static_cast<unsigned char>(english[0])) != 0;
      const bool phrase = std::isupper(static_cast<unsigned char>(label[0])) != 0;
      // An adverb phrase before a sentence is named by its word class.
      if (label != "av" || english != "AV") {
        EXPECT_EQ(phrase, englishPhrase) << label << " for " << english;
      }
    }
  }
  for (int production = 0; production < 76; ++production)
    EXPECT_EQ(covered.count(production), 1u) << "no template for production " << production;
}

TEST(TransferModule, PatchedTemplatesLeaveTheStaticOnesAlone) {
  for (int i = 0; i < 3; ++i) {
    CTransfer numeral(15);
    numeral.Children({{{"A_nc", "y"}}}).Key(0, "21").Run();
    EXPECT_EQ(numeral.Template(), "NP -> /21o[0]");
    CTransfer verb(32);
    verb.Vertex({{"v", "estar"}}).Children({{}}).Run();
    EXPECT_EQ(verb.Template(), "VP -> /estar[0]");
  }
  EXPECT_STREQ(enpttransfer::templates::kNP_a[1].label, "a");
  EXPECT_STREQ(enpttransfer::templates::kVP_v[1].label, "v");
  EXPECT_STREQ(enpttransfer::templates::kAV_av[1].label, "av");
  EXPECT_STREQ(enpttransfer::templates::kHR_time_empty[1].label, "/");
}

// The shipped data, as the dictionary will hold it: Portuguese key -> classes.
std::map<std::string, std::set<std::string>> PortugueseKeys() {
  std::map<std::string, std::set<std::string>> keys;
  // UTF-8 to Windows-1252: the Portuguese letters all lie in U+00A0..U+00FF.
  auto cp1252 = [](const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(utf8[i]);
      if (c == 0xC3 && i + 1 < utf8.size()) {
        out += static_cast<char>(0xC0 | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
      } else if (c == 0xC2 && i + 1 < utf8.size()) {
        out += utf8[++i];
      } else if (c != '*') {
        out += static_cast<char>(c);
      }
    }
    return out;
  };
  const auto data = nvtest::SourceDir() / "data";
  for (const auto& entry : std::filesystem::directory_iterator(data / "pt")) {
    if (entry.path().extension() != ".lex") continue;
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      const size_t tab = line.find('\t');
      if (line.empty() || line[0] == '#' || tab == std::string::npos) continue;
      const size_t open = line.find('(', tab);
      const size_t comma = line.find(',', open);
      if (open == std::string::npos || comma == std::string::npos) continue;
      keys[cp1252(line.substr(0, tab))].insert(line.substr(open + 1, comma - open - 1));
    }
  }
  for (const auto& entry : std::filesystem::directory_iterator(data / "enpt")) {
    if (entry.path().extension() != ".pairs") continue;
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream columns(line);
      std::vector<std::string> parts;
      for (std::string part; std::getline(columns, part, '\t');)
        if (!part.empty()) parts.push_back(part);
      if (parts.size() < 3) continue;
      keys[cp1252(parts[2])].insert(parts[1]);
    }
  }
  return keys;
}

TEST(TransferModule, LiteralWordsAreInThePortugueseDictionary) {
  const auto keys = PortugueseKeys();
  if (keys.empty()) GTEST_SKIP() << "no language data";
  // The class of the English word a literal stands in for.
  const std::map<std::string, std::string> literalClass = {
      {"/of", "p"}, {"/not", "av"}, {"/please", "av"}, {"/at", "p"}, {"/o'clock", "av"}};
  for (const STemplateRef& ref : kAllTemplates) {
    for (int i = 1; i < ref.count; ++i) {
      const STemplateNode& child = ref.nodes[i];
      const std::string label = child.label;
      if (label.size() < 2 || label[0] != '/') continue;
      const std::string word = label.substr(1);
      SCOPED_TRACE(Describe(ref.nodes) + ": " + word);
      auto found = keys.find(word);
      ASSERT_NE(found, keys.end()) << "missing from the Portuguese data";
      if (child.source < 0) continue;
      std::string cls = RightHandSymbol(ref.production, child.source);
      if (cls[0] == '/') cls = literalClass.at(cls);
      EXPECT_EQ(found->second.count(cls), 1u) << "needs a frame of class " << cls;
    }
  }
  // Verbs, adverbs and pronouns that rules force through features.
  const std::pair<const char*, const char*> forced[] = {
      {"estar", "v"}, {"ir", "v"}, {"ser", "v"}, {"saber", "v"}, {"achar que", "v"}, {"chegar", "v"},
      {"adquirir", "v"}, {"h\xE1 pouco", "av"}, {"j\xE1", "av"}, {"lhe", "pn"},
      {"perto de", "p"}, {"todo", "a"}};
  for (const auto& [word, cls] : forced) {
    SCOPED_TRACE(word);
    auto found = keys.find(word);
    ASSERT_NE(found, keys.end());
    EXPECT_EQ(found->second.count(cls), 1u);
  }
}

}  // namespace
}  // namespace enpttest

// Portuguese sentences parsed by the engine's parser with the module's tables,
// rule actions and leaf features: the trees it chooses and the features the
// actions give them. Words come as the dictionary gives them, with frames of the
// shipped Portuguese paradigm.

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "dictionary/MetaFrame.h"
#include "engine/GlrParser.h"
#include "modules/ptparse/PortugueseModule.h"
#include "tests/modules/ptparse/Fakes.h"
#include "tests/support/DicStubs.h"
#include "tests/support/ParseStub.h"
#include "tests/support/TestEnv.h"

namespace {

constexpr short kByName = static_cast<short>(0x8000);

// A frame of a real meta frame, with attributes and the inflection it was found
// under, as lookup leaves them.
class Frame final : public nvtest::CFrameStub {
 public:
  explicit Frame(IMetaFrame* meta) : meta(meta) {}
  IMetaFrame* meta;
  std::vector<std::pair<short, short>> attributes;
  short inflection = -1, rule = -1;

  IMetaFrame* GetMetaFrame() override { return meta; }
  CStr GetName() override { return meta->GetName(); }
  LONG GetMetaIndex() override { return meta->GetIndex(); }
  short GetAttributeCount() override { return static_cast<short>(attributes.size()); }
  void GetAttribute(short i, short* attribute, short* value, CStr* text) override {
    *attribute = attributes[static_cast<std::size_t>(i)].first;
    *value = attributes[static_cast<std::size_t>(i)].second;
    *text = CStr();
  }
  void SetBaseInflection(short i, short r) override {
    inflection = i;
    rule = r;
  }
  short GetBaseInflection(short* i, short* r) override {
    *i = inflection;
    *r = rule;
    return rule;
  }
};

class Entry final : public nvtest::CFrameSetStub {
 public:
  Entry(std::string key, LONG index) : key(std::move(key)), index(index) {}
  std::string key;
  LONG index;
  std::vector<Frame*> frames;

  CStr GetKey() override { return CStr(key.c_str()); }
  CStr GetMarkedKey(char* separator) override {
    *separator = 0;
    return GetKey();
  }
  LONG GetIndex() override { return index; }
  IFrame* GetFrame(LONG i) override { return frames[static_cast<std::size_t>(i)]; }
  LONG GetFrameCount() override { return static_cast<LONG>(frames.size()); }
};

class Result final : public nvtest::CFrameSetsStub {
 public:
  std::vector<Entry*> entries;

  IFrameSet* GetItem(LONG i) override { return entries[static_cast<std::size_t>(i)]; }
  LONG GetCount() override { return static_cast<LONG>(entries.size()); }
};

// The parser's side as the rule actions see it: a child's features are those of
// its node's best vertex.
class TreeParse final : public nvtest::CParseStub {
 public:
  CProperties* GetNodeProperties(SStackNode* node) override {
    int v = glr::BestVertex(*node);
    return v >= 0 ? &node->vertices[v].features : nullptr;
  }
};

class PortugueseParse : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string utf8 = nvtest::ReadFile(nvtest::SourceDir() / "data" / "pt" / "16.frm.txt");
    std::string text;
    for (std::size_t i = 0; i < utf8.size(); ++i) {  // Latin-1 letters only
      unsigned char c = static_cast<unsigned char>(utf8[i]);
      if (c >= 0xC0 && i + 1 < utf8.size()) {
        text += static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
      } else {
        text += static_cast<char>(c);
      }
    }
    paradigm = new CMetaFrames;
    paradigm->ReadText(text.c_str());
  }
  static void TearDownTestSuite() {
    paradigm->Release();
    paradigm = nullptr;
  }

  void SetUp() override { ptparse::FillParserTables(tables); }

  // A word "key meta[/inflection/rule] attribute=value ...", or "?" for an end word.
  void Word(const std::string& line) {
    SGlrWord word;
    word.position = static_cast<int>(words.size()) + 1;
    if (line != "?") {
      std::vector<std::string> items;
      for (std::size_t pos = 0; pos <= line.size();) {
        std::size_t end = line.find(' ', pos);
        if (end == std::string::npos) end = line.size();
        items.push_back(line.substr(pos, end - pos));
        pos = end + 1;
      }
      std::string meta = items[1], inflection, rule;
      if (std::size_t slash = meta.find('/'); slash != std::string::npos) {
        std::size_t second = meta.find('/', slash + 1);
        inflection = meta.substr(slash + 1, second - slash - 1);
        rule = meta.substr(second + 1);
        meta = meta.substr(0, slash);
      }
      IMetaFrame* mf = paradigm->FindByName(meta.c_str());
      EXPECT_NE(mf, nullptr) << meta;
      Frame& frame = frames.emplace_back(mf);
      CStr description;
      LONG isDefault = 0;
      for (std::size_t k = 2; k < items.size(); ++k) {
        std::size_t eq = items[k].find('=');
        CStr a(items[k].substr(0, eq).c_str()), v(items[k].substr(eq + 1).c_str());
        short ai = mf->GetAttribute(kByName, &a, &description, &isDefault);
        short vi = mf->GetValue(ai, kByName, &v, &description, &isDefault);
        EXPECT_TRUE(ai >= 0 && vi >= 0) << items[k];
        frame.attributes.emplace_back(ai, vi);
      }
      if (!inflection.empty()) {
        CStr i(inflection.c_str()), r(rule.c_str());
        frame.inflection = mf->GetInflection(kByName, &i, &description);
        frame.rule = mf->FindRule(frame.inflection, kByName, &r, &description);
        EXPECT_TRUE(frame.inflection >= 0 && frame.rule >= 0) << line;
      }
      Entry& entry = entries.emplace_back(items[0], static_cast<LONG>(entries.size()));
      entry.frames.push_back(&frame);
      Result& result = results.emplace_back();
      result.entries.push_back(&entry);
      word.result = &result;
    }
    words.push_back(word);
  }

  // Parses the words and an end word on a fresh stack; the root node.
  int Parse(const std::vector<std::string>& lines) {
    words.clear();
    nodes = TList<SStackNode>(200);
    for (const std::string& line : lines) Word(line);
    Word("?");
    CGlrParser glr(tables, &parse);
    return glr.Parse(nodes, words.data(), static_cast<int>(words.size()),
                     static_cast<int>(lines.size()));
  }

  SVertex& Best(int node) {
    SStackNode& n = nodes[node];
    int v = glr::BestVertex(n);
    EXPECT_GE(v, 0);
    return n.vertices[v];
  }
  SVertex& Child(const SVertex& vertex, int k) { return Best(static_cast<int>(vertex.children[k])); }

  // The chosen tree written as "S(NP(at n) VP(v))"; leaves by their symbol.
  std::string Tree(const SVertex& vertex) {
    if (vertex.rule == -1) return CStr(vertex.frame != nullptr ? vertex.frame->GetName() : CStr("?")).Text();
    std::string out = vertex.lhs >= 0 ? tables.symbolNames[vertex.lhs] : "";
    out += "(";
    for (int k = 0; k < vertex.children.Count(); ++k) {
      if (k > 0) out += " ";
      out += Tree(Child(vertex, k));
    }
    return out + ")";
  }
  // The fragment root holds the whole sentence when it parsed.
  std::string Sentence(int root) {
    if (root < 0) return "no parse";
    SVertex& top = Best(root);
    std::string out;
    for (int k = 0; k < top.children.Count(); ++k) out += (k > 0 ? " | " : "") + Tree(Child(top, k));
    return out;
  }

  static CMetaFrames* paradigm;
  SParserTables tables{};
  TreeParse parse;
  std::deque<Frame> frames;
  std::deque<Entry> entries;
  std::deque<Result> results;
  std::vector<SGlrWord> words;
  TList<SStackNode> nodes{200};
};
CMetaFrames* PortugueseParse::paradigm = nullptr;

TEST_F(PortugueseParse, SubjectAndIntransitiveVerb) {
  // "o gato come": the subject's number gives the verb its agent.
  int root = Parse({"o at", "gato n/f/01 g=m", "come v/01/03 t=i"});
  ASSERT_EQ(Sentence(root), "S(NP(at NP(n)) VP(v))");
  SVertex& s = Child(Best(root), 0);
  EXPECT_EQ(s.rule, 2);
  SVertex& np = Child(s, 0);
  EXPECT_EQ(pttest::Format(np.features), "first=at gender=masculine number=singular");
  SVertex& vp = Child(s, 1);
  EXPECT_EQ(pttest::Format(vp.features), "agent=3PS agent_gender=masculine");
  SVertex& verb = Child(vp, 0);
  EXPECT_EQ(verb.features.Get("time"), "ipresente");
  EXPECT_EQ(verb.features.Get("agent"), "3PS");
}

TEST_F(PortugueseParse, PluralNounWithAdjective) {
  // "gatos pretos": the noun's form code gives the phrase its gender and number.
  int root = Parse({"gatos n/f/02 g=m", "pretos a/f/02"});
  std::string tree = Sentence(root);
  EXPECT_TRUE(tree == "S(NP(n a))" || tree == "S(NP(NP(n) a))") << tree;
  SVertex& np = Child(Child(Best(root), 0), 0);
  EXPECT_EQ(np.features.Get("first"), "n");
  EXPECT_EQ(np.features.Get("gender"), "masculine");
  EXPECT_EQ(np.features.Get("number"), "plural");
}

TEST_F(PortugueseParse, NounPhraseWithDe) {
  // "a casa de o menino", as the reader gives "a casa do menino". The form code
  // of a noun decides its gender, so a feminine noun is read under "03".
  int root = Parse({"a at", "casa n/f/03 g=f", "de p", "o at", "menino n/f/01 g=m"});
  EXPECT_EQ(Sentence(root), "S(NP(NP(at NP(n)) p NP(at NP(n))))");
  SVertex& np = Child(Child(Best(root), 0), 0);
  EXPECT_EQ(np.rule, 10);
  EXPECT_EQ(np.features.Get("gender"), "feminine");
  EXPECT_EQ(np.features.Get("number"), "singular");
}

TEST_F(PortugueseParse, TreesTheActionsAllow) {
  struct Case {
    std::vector<std::string> words;
    const char* tree;  // chains of the fragment root, " | " between them
  };
  const Case cases[] = {
      {{"come v/01/03 t=i"}, "S(VP(v))"},
      // Only an intransitive verb stands alone.
      {{"come v/01/03"}, "v"},
      {{"come v/01/03", "o at", "gato n/f/01 g=m"}, "S(VP(v NP(at NP(n))))"},
      // One article, in front.
      {{"o at", "o at", "gato n/f/01 g=m"}, "at | NP(at NP(n))"},
      {{"o at", "meu pn/01/01 t=ps 01=01", "gato n/f/01 g=m"}, "S(NP(at NP(pn NP(n))))"},
      // Only adjectives placed before the noun stand before it.
      {{"bom a/f/01 p=a", "gato n/f/01 g=m"}, "S(NP(a NP(n)))"},
      {{"bom a/f/01", "gato n/f/01 g=m"}, "a | NP(n)"},
      // Only possessives before a noun.
      {{"meu pn/01/01 t=ps 01=01", "gato n/f/01 g=m"}, "S(NP(pn NP(n)))"},
      {{"este pn/02/01 t=d", "gato n/f/01 g=m"}, "pn | NP(n)"},
      {{"gato n/f/01 g=m", "e c", "casa n/f/03 g=f"}, "S(NP(NP(n) c NP(n)))"},
      {{"gato n/f/01 g=m", ", u", "casa n/f/03 g=f"}, "S(NP(NP(n) u NP(n)))"},
      {{"em p", "casa n/f/03 g=f"}, "S(PP(p NP(n)))"},
  };
  for (const Case& c : cases) {
    std::string sentence;
    for (const std::string& w : c.words) sentence += w.substr(0, w.find(' ')) + " ";
    SCOPED_TRACE(sentence);
    EXPECT_EQ(Sentence(Parse(c.words)), c.tree);
  }
}

TEST_F(PortugueseParse, FeaturesOfTheChosenTree) {
  // "gatos pretos comem": a plural subject makes the verb phrase third plural.
  int root = Parse({"gatos n/f/02 g=m", "pretos a/f/02", "comem v/01/06 t=i"});
  ASSERT_EQ(Sentence(root), "S(NP(n a) VP(v))");
  SVertex& s = Child(Best(root), 0);
  EXPECT_EQ(pttest::Format(Child(s, 0).features), "first=n gender=masculine number=plural");
  EXPECT_EQ(pttest::Format(Child(s, 1).features), "agent=3PP agent_gender=masculine");

  // "o meu gato": the article keeps the possessive's owner.
  root = Parse({"o at", "meu pn/01/01 t=ps 01=01", "gato n/f/01 g=m"});
  SVertex& np = Child(Child(Best(root), 0), 0);
  EXPECT_EQ(pttest::Format(np.features), "first=at gender=masculine number=singular owner=1PS");

  // "gato e casa" sets nothing; "gato , casa" is the first noun phrase.
  root = Parse({"gato n/f/01 g=m", "e c", "casa n/f/03 g=f"});
  EXPECT_EQ(pttest::Format(Child(Child(Best(root), 0), 0).features), "");
  root = Parse({"gato n/f/01 g=m", ", u", "casa n/f/03 g=f"});
  EXPECT_EQ(pttest::Format(Child(Child(Best(root), 0), 0).features),
            "first=n gender=masculine number=singular");
}

}  // namespace

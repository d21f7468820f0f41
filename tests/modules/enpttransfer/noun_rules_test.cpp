// Transfer rules of the noun-phrase productions on small trees.

#include <string>
#include <tuple>
#include <vector>

#include "tests/modules/enpttransfer/RecordingParse.h"

namespace enpttest {
namespace {

const std::string kUp = "v.gender<=c0.gender; v.number<=c0.number";

TEST(NounRules, NounTakesArticleWhenForced) {
  CTransfer article(14);
  article.Vertex({{"force", "article"}})
      .Children({{{"type", "01"}}})
      .Word(0, "house")
      .Leaf("n", {{"gender", "feminine"}, {"A_a", "n"}})
      .Run();
  Check(article, {"NP -> /o[new;0;0] n[0]", "", "force=article gender=feminine",
                  {"gender=feminine omit=yes", "gender=feminine A_a=n"}});

  // The Portuguese noun's own number wins over the English one.
  CTransfer number(14);
  number.Vertex({{"force", "article"}, {"number", "plural"}})
      .Children({{}})
      .Word(0, "scissors")
      .Leaf("n", {{"gender", "masculine"}, {"number", "singular"}})
      .Run();
  Check(number, {"NP -> /o[new;0;0] n[0]", "", "force=article number=singular gender=masculine",
                 {"number=singular gender=masculine", "gender=masculine number=singular"}});

  // A name or label written with a capital inside the sentence takes none
  // ("Escolha Ferramentas"); a capital opening the sentence says nothing.
  CTransfer label(14);
  label.Vertex({{"force", "article"}}).Children({{}}).Word(0, "Tools").Leaf("n", {{"gender", "feminine"}}).Run();
  EXPECT_EQ(label.Template(), "NP -> n[0]");
  CTransfer first(14);
  first.Vertex({{"force", "article"}}).Children({{{"seq", "first"}}}).Word(0, "Tools").Run();
  EXPECT_EQ(first.Template(), "NP -> /o[new;0;0] n[0]");

  // A sense a parent chose is the noun's word, with or without the article.
  CTransfer sense(14);
  sense.Vertex({{"force", "article"}, {"sense", "tecla"}}).Children({{}}).Word(0, "key").Run();
  EXPECT_EQ(sense.Template(), "NP -> /o[new;0;0] /tecla[0]");
  CTransfer bareSense(14);
  bareSense.Vertex({{"sense", "mesa"}}).Children({{}}).Word(0, "table").Run();
  EXPECT_EQ(bareSense.Template(), "NP -> /mesa[0]");

  // A product the dictionary knows (its Portuguese noun has a gender) keeps
  // the article; a name it does not know takes none.
  CTransfer product(14);
  product.Vertex({{"force", "article"}}).Children({{{"type", "03"}}}).Word(0, "Excel").Leaf("n", {{"A_g", "m"}}).Run();
  Check(product, {"NP -> /o[new;0;0] n[0]", "", "force=article", {"", "A_g=m"}});
  CTransfer person(14);
  person.Vertex({{"force", "article"}}).Children({{{"type", "03"}}}).Word(0, "John").Run();
  Check(person, {"NP -> /o[new;0;0] n[0]", "", "force=article", {"omit=yes", ""}});

  // Weekdays, months and time units take no article.
  for (const char* type : {"05", "04", "12"}) {
    CTransfer bare(14);
    bare.Vertex({{"force", "article"}, {"number", "plural"}})
        .Children({{{"type", type}}})
        .Leaf("n", {{"gender", "masculine"}})
        .Run();
    Check(bare, {"NP -> n[0]", "", "force=article number=plural gender=masculine",
                 {"gender=masculine number=plural"}});
  }
}

TEST(NounRules, OrdinalNumerals) {
  struct SCase {
    Features child;
    std::string key;
    Features vertex;
    std::string templ;
  };
  const std::string fits(49, '7'), tooLong(50, '7');
  const SCase cases[] = {
      {{{"A_nc", "y"}}, "21", {}, "NP -> /21o[0]"},
      {{{"A_nc", "y"}}, "21", {{"date", "yes"}}, "NP -> /21[0]"},
      {{{"A_nc", "y"}}, "first", {}, "NP -> a[0]"},
      {{}, "21", {}, "NP -> a[0]"},
      // The label holds 51 characters: "/", 49 digits and "o" fit; one more digit
      // leaves the adjective's own text.
      {{{"A_nc", "y"}}, fits, {}, "NP -> /" + fits + "o[0]"},
      {{{"A_nc", "y"}}, tooLong, {}, "NP -> a[0]"},
      {{{"A_nc", "y"}}, tooLong + tooLong, {{"date", "yes"}}, "NP -> a[0]"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.key);
    CTransfer t(15);
    t.Vertex(c.vertex).Children({c.child}).Key(0, c.key.c_str()).Run();
    EXPECT_EQ(t.Template(), c.templ);
    EXPECT_EQ(t.Links(), "c0.gender<=v.gender; c0.number<=v.number");
  }
}

TEST(NounRules, ArticleAgreesWithNoun) {
  CTransfer t(16);
  t.Vertex({{"force", "article"}, {"number", "plural"}}).Children({{}, {}}).Run();
  Check(t, {"NP -> at[0] NP[1]", "v.gender<=c1.gender; c0.gender<=c1.gender; c0.number<=c1.number",
            "force=article number=plural", {"", "force=article number=plural determined=yes"}});
}

TEST(NounRules, AdjectivePlacement) {
  const std::string agree = "c1.gender<=c0.gender; c1.number<=c0.number; " + kUp;

  CTransfer after(17);
  after.Vertex({{"force", "article"}}).Children({{}, {}}).Run();
  Check(after, {"NP -> NP[1;1;0] a[0;0;1]", agree, "force=article", {"force=article", ""}});
  EXPECT_EQ(after.Order(), "NP a");
  EXPECT_EQ(after.Map(), "1 0");

  // An adjective placed before nouns moves in front; the map follows it.
  CTransfer before(17);
  before.Children({{}, {}}).Leaf("a", {{"A_p", "a"}}).Run();
  EXPECT_EQ(before.Order(), "a NP");
  EXPECT_EQ(before.Map(), "0 1");
  EXPECT_EQ(before.target.moves, std::vector<std::string>{"1->0"});
  // but not one that labels the noun ("o botão Próximo").
  CTransfer label(17);
  label.Children({{{"label", "yes"}}, {}}).Leaf("a", {{"A_p", "a"}}).Run();
  EXPECT_EQ(label.Order(), "NP a");
  EXPECT_TRUE(label.target.moves.empty());

  // So does an ordinal numeral, written as the literal "2o".
  CTransfer ordinal(17);
  ordinal.Children({{{"A_nc", "y"}}, {}}).Key(0, "2").Run();
  EXPECT_EQ(ordinal.Template(), "NP -> NP[1;1;0] /2o[0;0;1]");
  EXPECT_EQ(ordinal.Order(), "/2o NP");

  // A numeral too long for the label stays an adjective after the noun.
  CTransfer huge(17);
  huge.Children({{{"A_nc", "y"}}, {}}).Key(0, std::string(60, '9').c_str()).Run();
  EXPECT_EQ(huge.Template(), "NP -> NP[1;1;0] a[0;0;1]");
  EXPECT_EQ(huge.Order(), "NP a");

  // A linked adjective follows the noun after "de", its parts joined by a blank.
  CTransfer linked(17);
  linked.Vertex({{"gender", "feminine"}, {"number", "plural"}}).Children({{{"WordType", "WordLinked"}}, {}}).Run();
  Check(linked, {"NP -> NP[1;1;0] /de[new;0;1] a[0;0;1]", "c2.gender<=c0.gender; c2.number<=c0.number",
                 "gender=feminine number=plural", {"gender=feminine number=plural", "", "Linked=no"}});
  EXPECT_EQ(linked.Order(), "NP /de a");

  // "the red one": the pronoun "one" is not written.
  CTransfer one(17);
  one.Children({{}, {{"case", "pn"}, {"pn", "one"}}}).Run();
  EXPECT_EQ(one.Child(0), "omit=yes");
}

// "most", "least", "more" before an adjective phrase give its adjective the
// degree; an -er or -est form says "mais" or has a word of its own.
TEST(NounRules, AdjectiveDegree) {
  struct Case {
    const char* name;
    Features source;
    Features vertex;
    Features adjective;
    const char* key;
    Features below;  // source child 1
    const char* order;
    const char* degreeChild;  // the features of target child 1, or null
  };
  const Features phrase = {{"case", "a NP"}};
  const Case cases[] = {
      {"most before an adjective phrase", {}, {}, {}, "most", phrase, "/ NP", "degree=mais"},
      {"least before an adjective phrase", {}, {}, {}, "least", phrase, "/ NP", "degree=menos"},
      {"more before a singular", {}, {}, {}, "more", phrase, "/ NP", "degree=mais"},
      {"more before a plural counts", {{"number", "plural"}}, {}, {}, "more", phrase, "NP a", nullptr},
      {"most before a noun alone", {}, {}, {}, "most", {}, "NP a", nullptr},
      {"the adjective under the degree", {}, {{"degree", "menos"}}, {}, "used", {}, "NP /menos a", nullptr},
      {"-est form", {}, {}, {{"I_cp", "02"}}, "new", {}, "NP /mais a", nullptr},
      {"-er form", {}, {}, {{"I_cp", "01"}}, "recent", {}, "NP /mais a", nullptr},
      {"-er form with a word of its own", {}, {}, {{"I_cp", "01"}}, "small", {}, "NP /menor", nullptr},
      {"-est form with a word of its own goes first", {}, {}, {{"I_cp", "02"}}, "small", {}, "/menor NP", nullptr},
      {"lower: a place on the page", {}, {}, {{"I_cp", "01"}}, "low", {}, "NP /inferior", nullptr},
      {"lowest: the most low", {}, {}, {{"I_cp", "02"}}, "low", {}, "NP /mais a", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTransfer t(17);
    t.Source(c.source).Vertex(c.vertex).Children({c.adjective, c.below}).Key(0, c.key).Run();
    EXPECT_EQ(t.Order(), c.order);
    if (c.degreeChild != nullptr) {
      EXPECT_EQ(t.Child(1), c.degreeChild);
    }
    if (std::string(c.order).find("NP") == 0) {
      EXPECT_EQ(t.Child(0).find("degree"), std::string::npos);
    }
  }
}

TEST(NounRules, AdverbAdjectiveNoun) {
  CTransfer after(18);
  after.Children({{}, {}, {{"case", "pn"}, {"pn", "one"}}}).Run();
  Check(after, {"NP -> NP[2;2;0] av[0;0;1] a[1;1;2]", "c2.gender<=c0.gender; c2.number<=c0.number; " + kUp, "",
                {"omit=yes", "", ""}});
  EXPECT_EQ(after.Order(), "NP av a");

  CTransfer before(18);
  before.Children({{}, {}, {}}).Leaf("a", {{"A_p", "a"}}).Run();
  EXPECT_EQ(before.Order(), "av a NP");
  EXPECT_EQ(before.Map(), "0 1 2");
  EXPECT_EQ(before.target.moves, (std::vector<std::string>{"1->0", "2->1"}));
}

TEST(NounRules, ParticipleAfterNoun) {
  CTransfer t(19);
  t.Vertex({{"gender", "masculine"}}).Children({{}, {}}).Word(0, "broken").Run();
  // The participle agrees through its agent, as a verb's participle does.
  Check(t, {"NP -> NP[1;1;0] v[0;0;1]",
            "c1.gender<=c0.gender; c1.number<=c0.number; c1.agent<=c0.person; c1.agent_gender<=c0.gender; "
            "v.number<=c0.number",
            "gender=masculine", {"gender=masculine", "time=participio"}});

  // A label names the thing it stands after in the infinitive ("o botão Salvar").
  CTransfer label(19);
  label.Children({{{"time", "infinitive"}}, {}}).Word(0, "Save").Run();
  Check(label, {"NP -> NP[1;1;0] v[0;0;1]", "v.gender<=c0.gender; v.number<=c0.number", "", {"", "time=infinitivo"}});

  // Opening a label of more words, the verb goes down to the label's start
  // ("o ícone Salvar Registro"): its own place stays empty.
  CTransfer opening(19);
  opening.Source({{"label_verb", "salvar"}}).Children({{{"time", "infinitive"}}, {}}).Word(0, "Save").Run();
  Check(opening, {"NP -> NP[1;1;0] /[0;0;1]", "v.gender<=c0.gender; v.number<=c0.number", "",
                  {"label_verb=salvar", ""}});
  // A translation too long for a template's word keeps the verb where it is.
  const std::string huge(60, 'x');
  CTransfer outsized(19);
  outsized.Source({{"label_verb", huge.c_str()}}).Children({{{"time", "infinitive"}}, {}}).Word(0, "Save").Run();
  EXPECT_EQ(outsized.Template(), "NP -> NP[1;1;0] v[0;0;1]");
  // Before words with capitals only it keeps its place ("Mostrar Detalhes"),
  // and "All" is "Tudo" there.
  CTransfer words(19);
  words.Source({{"label_words", "yes"}}).Children({{{"time", "infinitive"}}, {}}).Word(0, "Show").Run();
  Check(words, {"NP -> v[0] NP[1]", "v.gender<=c1.gender; v.number<=c1.number", "", {"time=infinitivo", ""}});
  CTransfer all(19);
  all.Source({{"label_words", "yes"}})
      .Children({{{"time", "infinitive"}}, {{"case", "a"}, {"a", "all"}}})
      .Word(0, "Find")
      .Run();
  Check(all, {"NP -> v[0] NP[1]", "v.gender<=c1.gender; v.number<=c1.number", "", {"time=infinitivo", "sense=Tudo"}});
}

TEST(NounRules, AdjectiveOfNoun) {
  CTransfer open(20);
  open.Children({{}, {}, {}}).Run();
  Check(open, {"NP -> a[0] /de[1] NP[2]",
               "c0.gender<=c2.gender; c0.number<=c2.number; v.gender<=c2.gender; v.number<=c2.number", "",
               {"", "", ""}});

  CTransfer set(20);
  set.Vertex({{"gender", "masculine"}}).Children({{}, {}, {}}).Run();
  Check(set, {"NP -> a[0] /de[1] NP[2]", "c0.number<=c2.number; v.number<=c2.number", "gender=masculine",
              {"gender=masculine", "", "gender=masculine"}});
}

TEST(NounRules, NounBeforeNoun) {
  // A month before an ordinal is a date: number, "de", month.
  CTransfer date(21);
  date.Vertex({{"force", "article"}}).Children({{{"type", "04"}}, {{"A_nc", "y"}}}).Word(0, "June").Run();
  Check(date, {"NP -> NP[1;1;0] /de[new;0;1] n[0;0;1]", "", "force=article", {"date=yes", "", ""}});
  // A name in capitals and a label written with a capital follow the noun as
  // they stand, in their own number: "a matriz RAID", "a janela Configurações".
  CTransfer capitals(21);
  capitals.Children({{{"type", "09"}}, {}}).Word(0, "RAID").Run();
  Check(capitals, {"NP -> NP[1;1;0] n[0;0;1]", "v.gender<=c0.gender; v.number<=c0.number", "", {"", ""}});
  CTransfer label(21);
  label.Children({{{"number", "plural"}, {"label", "yes"}}, {}}).Word(0, "Settings").Run();
  Check(label, {"NP -> NP[1;1;0] n[0;0;1]", "v.gender<=c0.gender; v.number<=c0.number", "",
                 {"", "number=plural"}});
  // The verb a label opens with is written before the label's noun, with its
  // capital: "o ícone Salvar Registros".
  CTransfer opened(21);
  opened.Vertex({{"label_verb", "salvar"}})
      .Children({{{"number", "plural"}, {"label", "yes"}}, {}})
      .Word(0, "Records")
      .Run();
  Check(opened, {"NP -> NP[1;1;0] /Salvar[0;0;1] n[0;0;1]", "v.gender<=c0.gender; v.number<=c0.number",
                 "label_verb=salvar", {"", "time=infinitivo", "number=plural"}});
  for (const auto& [name, features, word] : std::vector<std::tuple<const char*, Features, const char*>>{
           {"first word", {{"seq", "first"}}, "Screen"},
           {"capital without the mark of a label", {}, "File"},
       }) {
    SCOPED_TRACE(name);
    CTransfer t(21);
    t.Children({features, {}}).Word(0, word).Run();
    EXPECT_EQ(t.Template(), "NP -> NP[1;1;0] /de[new;0;1] n[0;0;1]");
  }

  // A number before a noun: its number follows the key.
  struct SCase {
    const char* type;
    Features second;
    const char* key;
    std::string child1;
  };
  const SCase plain[] = {
      {"06", {}, nullptr, "gender=feminine"},
      {"12", {}, "one", "gender=feminine number=singular"},
      {"11", {}, "1", "gender=feminine number=singular"},
      {"12", {}, "3", "gender=feminine number=plural"},
      {"01", {{"a", "called"}}, "name", "gender=feminine number=plural"},
  };
  for (const SCase& c : plain) {
    SCOPED_TRACE(c.type);
    CTransfer t(21);
    t.Vertex({{"force", "article"}, {"gender", "feminine"}}).Children({{{"type", c.type}}, c.second}).Word(0, "3");
    if (c.key != nullptr) t.Key(0, c.key);
    t.Run();
    Check(t, {"NP -> n[0] NP[1]", "v.number<=c1.number", "force=article gender=feminine", {"", c.child1}});
  }

  // Two nouns: the second, "de" and the first, which names a kind ("a tela de
  // login"); a plural stays plural ("a lista de arquivos").
  const std::string bare = "NP -> NP[1;1;0] /de[new;0;1] n[0;0;1]";
  CTransfer kind(21);
  kind.Vertex({{"force", "article"}})
      .Children({{{"type", "01"}, {"number", "singular"}}, {}})
      .Word(0, "login")
      .Leaf("n", {{"A_g", "m"}, {"gender", "masculine"}})
      .Run();
  Check(kind, {bare, kUp, "force=article", {"force=article", "", "A_g=m gender=masculine"}});
  CTransfer plural(21);
  plural.Vertex({{"force", "article"}})
      .Children({{{"type", "01"}, {"number", "plural"}}, {}})
      .Word(0, "files")
      .Leaf("n", {{"A_g", "m"}, {"gender", "masculine"}})
      .Run();
  Check(plural, {bare, kUp, "force=article", {"force=article", "", "A_g=m gender=masculine number=plural"}});
  // The head of a tool names its kind in the plural ("o gerenciador de arquivos").
  CTransfer tool(21);
  tool.Children({{{"number", "singular"}}, {{"A_h", "p"}}}).Word(0, "file").Run();
  Check(tool, {bare, kUp, "", {"", "", "number=plural"}});
  // and so does the tool before a compound's head ("o painel do navegador de
  // arquivos"); a compound's own head says nothing of the noun before it.
  CTransfer toolFirst(21);
  toolFirst.Children({{{"number", "singular"}}, {{"case", "n NP"}, {"modifier_h", "p"}, {"A_h", "o"}}})
      .Word(0, "file")
      .Run();
  Check(toolFirst, {bare, kUp, "", {"", "", "number=plural"}});
  CTransfer partFirst(21);
  partFirst.Children({{{"number", "singular"}}, {{"case", "n NP"}, {"A_h", "p"}}}).Word(0, "file").Run();
  Check(partFirst, {bare, kUp, "", {"", "", ""}});

  // The article where the first noun names one thing, an owner, or the head
  // a part of it ("o botão do mouse", "o carro do homem", "o tamanho da
  // fonte"); the article takes everything of the first noun.
  const std::string article = "NP -> NP[1;1;0] /de[new;0;1] /o[new;0;1] n[0;0;1]";
  CTransfer compound(21);
  compound.Vertex({{"force", "article"}})
      .Children({{{"type", "01"}, {"gender", "neutral"}, {"number", "singular"}, {"A_d", "o"}}, {}})
      .Word(0, "screen")
      .Leaf("n", {{"A_g", "f"}, {"gender", "feminine"}})
      .Run();
  Check(compound, {article, kUp, "force=article",
                   {"force=article", "", "A_g=f gender=feminine number=singular",
                    "A_g=f gender=feminine number=singular"}});
  for (const auto& [name, first, second, expected] :
       std::vector<std::tuple<const char*, Features, Features, std::string>>{
           {"an owner", {{"genitive", "yes"}}, {}, article},
           {"an owner of a tool", {{"genitive", "yes"}}, {{"A_h", "p"}}, article},
           {"a part", {}, {{"A_h", "o"}}, article},
           {"a thing before a tool", {{"A_d", "o"}}, {{"A_h", "p"}}, bare},
           // "o status da conexão de rede": the part is the compound's.
           {"before a compound", {}, {{"A_h", "o"}, {"case", "n NP"}}, bare},
       }) {
    SCOPED_TRACE(name);
    CTransfer t(21);
    t.Children({first, second}).Word(0, "font").Run();
    EXPECT_EQ(t.Template(), expected);
  }

  // A product's name takes the article the dictionary gives it ("a Ajuda do
  // LibreOffice"); a name it does not know takes none.
  CTransfer product(21);
  product.Children({{{"type", "03"}}, {}}).Word(0, "LibreOffice").Leaf("n", {{"A_g", "m"}}).Run();
  Check(product, {article, kUp, "", {"", "", "A_g=m", "A_g=m"}});
  CTransfer unknown(21);
  unknown.Children({{{"type", "03"}}, {}}).Word(0, "Zorp").Run();
  Check(unknown, {article, kUp, "", {"", "", "omit=yes", ""}});

  // A noun that qualifies as an adjective follows as it stands, singular
  // ("as configurações padrão").
  CTransfer adjective(21);
  adjective.Children({{{"A_d", "a"}, {"number", "singular"}}, {}}).Word(0, "default").Run();
  Check(adjective, {"NP -> NP[1;1;0] n[0;0;1]", kUp, "", {"", "number=singular"}});
}

TEST(NounRules, PronounBeforeNoun) {
  const std::string links = "c0.gender<=c1.gender; c0.number<=c1.number; v.gender<=c1.gender; v.number<=c1.number";
  CTransfer that(22);
  that.Source({{"pn", "that"}, {"person", "3PS"}, {"number", "singular"}}).Children({{}, {}}).Run();
  Check(that, {"NP -> /aquele[0] NP[1]", links, "person=3PS number=singular",
               {"number=singular", "person=3PS number=singular determined=yes"}});

  CTransfer owner(22);
  owner.Vertex({{"owner", "1PS"}, {"gender", "feminine"}}).Source({{"pn", "my"}}).Children({{}, {}}).Run();
  Check(owner, {"NP -> pn[0] NP[1]", "c0.number<=c1.number; v.number<=c1.number", "owner=1PS gender=feminine",
                {"gender=feminine owner=1PS", "owner=1PS gender=feminine determined=yes"}});
}

TEST(NounRules, PronounAlone) {
  CTransfer isso(23);
  isso.Source({{"this", "yes"}, {"person", "3PS"}}).Children({{{"A_t", "d"}}}).Run();
  Check(isso, {"NP -> /isso[0]", "c0.omit<=v.omit", "this=yes person=3PS", {"A_t=d"}});

  // A parent may force another pronoun ("lhe" for "you").
  CTransfer forced(23);
  forced.Vertex({{"pn", "lhe"}}).Source({{"pn", "you"}}).Children({{}}).Run();
  EXPECT_EQ(forced.Template(), "NP -> /lhe[0]");
  EXPECT_EQ(forced.VertexFeatures(), "pn=you");

  CTransfer same(23);
  same.Vertex({{"pn", "you"}}).Source({{"pn", "you"}}).Children({{}}).Run();
  EXPECT_EQ(same.Template(), "NP -> pn[0]");

  CTransfer huge(23);
  huge.Vertex({{"pn", std::string(51, 'x')}}).Source({{"pn", "you"}}).Children({{}}).Run();
  EXPECT_EQ(huge.Template(), "NP -> pn[0]");
}

TEST(NounRules, PhrasesAroundNouns) {
  CTransfer of(24);
  of.Vertex({{"force", "article"}}).Children({{}, {}, {{"number", "plural"}}}).Run();
  Check(of, {"NP -> NP[0] /de[1] NP[2]", kUp, "force=article", {"force=article", "", "number=plural"}});

  CTransfer conj(25);
  // Each side keeps its own number: "um carro e duas casas".
  conj.Vertex({{"number", "plural"}}).Children({{{"number", "singular"}}, {}, {{"number", "plural"}}}).Run();
  Check(conj, {"NP -> NP[0] c[1] NP[2]", "v.gender<=c0.gender; c0.force<=v.force", "number=plural",
               {"number=singular", "", "number=plural"}});

  // Labels of one noun follow it together ("as teclas Home ou End"):
  // the noun is written before the first label, which gives its article up,
  // and the last label's phrase leaves its own noun out.
  CTransfer labels(25);
  labels.Source({{"label_pair", "yes"}, {"n", "tab"}}).Children({{}, {}, {}}).Leaf("/aba", {{"gender", "feminine"}}).Run();
  EXPECT_EQ(labels.Template(), "NP -> /o[new;0;0] /aba[new;0;0] NP[0] c[1] NP[2]");
  EXPECT_EQ(labels.Child(2), "moved=article");
  EXPECT_EQ(labels.Child(4), "moved=kind");
  // A noun the table does not know keeps the plain coordination.
  CTransfer unknownKind(25);
  unknownKind.Source({{"label_pair", "yes"}, {"n", "bolt"}}).Children({{}, {}, {}}).Run();
  EXPECT_EQ(unknownKind.Template(), "NP -> NP[0] c[1] NP[2]");

  const std::string head = "v.person<=c0.person; v.gender<=c0.gender";
  // After its noun a participle agrees with it, a gerund is a clause in the
  // present ("que mostra"), but "using" stays a gerund ("usando").
  const std::string agrees = head + "; c1.agent<=c0.person; c1.agent_gender<=c0.gender";
  CTransfer participle(26);
  participle.Children({{{"person", "3PS"}}, {{"time", "past_participle"}, {"v", "paint"}, {"case", "v"}}}).Run();
  Check(participle, {"NP -> NP[0] VP[1]", agrees, "", {"person=3PS", "time=participio case=v agent=3PS"}});

  // The noun tells the verb's sense: one takes a photo with "tirar".
  CTransfer taken(26);
  taken.Children({{{"person", "3PP"}, {"n", "photo"}}, {{"time", "past_participle"}, {"v", "take"}, {"case", "VP PP"}}});
  taken.Run();
  Check(taken, {"NP -> NP[0] VP[1]", agrees, "",
                {"person=3PP n=photo", "time=participio case=VP PP agent=3PS v=tirar"}});

  CTransfer plural(26);
  plural.Source({}).Children({{{"number", "plural"}}, {{"time", "past_tense"}, {"agent", "1PS"}, {"case", "VP PP"}}});
  plural.Run();
  Check(plural, {"NP -> NP[0] VP[1]", agrees, "", {"number=plural", "time=participio agent=3PP case=VP PP"}});

  CTransfer gerund(26);
  gerund.Children({{{"person", "3PS"}}, {{"time", "gerund"}, {"v", "show"}, {"case", "VP NP"}}}).Run();
  Check(gerund, {"NP -> NP[0] /que[new;1;1] VP[1]", head + "; c2.agent<=c0.person; c2.agent_gender<=c0.gender", "",
                 {"person=3PS", "", "time=ipresente case=VP NP agent=3PS"}});

  CTransfer means(26);
  means.Children({{{"person", "3PP"}}, {{"time", "gerund"}, {"v", "use"}, {"case", "VP NP"}}}).Run();
  Check(means, {"NP -> NP[0] VP[1]", agrees, "", {"person=3PP", "time=gerundio case=VP NP agent=3PS"}});

  CTransfer clause(27);
  clause.Children({{{"person", "1PP"}}, {{"case", "NP VP"}}}).Run();
  Check(clause, {"NP -> pn[0] S[1]", head, "", {"person=1PP", "case=NP VP"}});

  CTransfer relative(28);
  relative.Children({{{"gender", "feminine"}}, {}, {{"time", "present"}}}).Run();
  Check(relative, {"NP -> NP[0] /que[1] VP[2]", head + "; c2.agent<=c0.person; c2.agent_gender<=c0.gender", "",
                   {"gender=feminine", "", "time=present"}});

  // A personal pronoun: the subject of a clause that "que" opens, its verb
  // agreeing with it and in the present where English has the bare form.
  CTransfer subject(28);
  subject.Children({{}, {{"A_t", "p"}, {"pn", "you"}}, {{"time", "infinitive"}}}).Run();
  Check(subject, {"NP -> NP[0] /que[new;1;1] pn[1] VP[2]", head + "; c3.agent<=c2.person; c3.agent_gender<=c2.gender", "",
                  {"", "", "A_t=p pn=you", "time=ipresente"}});

  struct SCase {
    const char* pn;
    const char* templ;
  };
  for (const SCase& c : {SCase{"whose", "NP -> NP[0] /cujo[1] S[2]"}, SCase{"that", "NP -> NP[0] /que[1] S[2]"},
                         SCase{"which", "NP -> NP[0] /[1] S[2]"}}) {
    CTransfer t(29);
    t.Source({{"pn", c.pn}}).Children({{}, {}, {{"agent", "3PS"}}}).Run();
    Check(t, {c.templ, head + "; c1.person<=c2.agent; c1.gender<=c2.agent_gender", "", {"", "", "agent=3PS"}});
  }

  CTransfer adverb(30);
  adverb.Children({{{"av", "very"}}, {}}).Run();
  Check(adverb, {"NP -> av[0] a[1]", "c0.person<=v.person; c0.gender<=v.gender", "", {"av=very", ""}});

  CTransfer pp(31);
  pp.Children({{}, {{"p", "in"}}}).Run();
  Check(pp, {"NP -> NP[0] PP[1]", head, "", {"", "p=in"}});
}

// A quantifier before an "of" phrase: "muitos dos arquivos" counts them and
// agrees in gender and number, "uma das bordas" is one of them and takes only
// their gender, "todos os arquivos" takes them whole.
TEST(NounRules, QuantifierBeforeOf) {
  struct Case {
    const char* quantifier;
    const char* counted;
    const char* links;
  };
  const std::string head = "v.person<=c0.person; v.gender<=c0.gender";
  const char* counts = "; c0.gender<=v.gender; c0.gender<=c1.gender; c0.number<=c1.number";
  for (const Case& c : {Case{"many", "counted=yes", counts}, Case{"all", "counted=whole", counts},
                        Case{"one", "counted=one", "; c0.gender<=c1.gender"}}) {
    SCOPED_TRACE(c.quantifier);
    CTransfer t(31);
    t.Children({{{"case", "a"}, {"a", c.quantifier}}, {{"p", "of"}}}).Run();
    EXPECT_EQ(t.Child(1), std::string("p=of ") + c.counted);
    EXPECT_EQ(t.Links(), head + c.links);
  }
}

}  // namespace
}  // namespace enpttest

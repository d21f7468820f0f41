// Transfer rules of the sentence productions on small trees.

#include "tests/modules/enpttransfer/RecordingParse.h"

namespace enpttest {
namespace {

TEST(SentenceRules, SubjectAloneAndTimeAdverbial) {
  CTransfer s0(0);
  s0.Children({{{"first", "n"}, {"gender", "masculine"}, {"person", "3PS"}}}).Run();
  Check(s0, {"S -> NP[0]", "v.agent<=c0.person; v.agent_gender<=c0.gender", "", {"gender=masculine person=3PS"}});

  CTransfer s1(1);
  s1.Children({{}, {}}).Run();
  Check(s1, {"S -> T[0] S[1]", "c1.agent<=v.agent; c1.agent_gender<=v.agent_gender; c1.time<=v.time", "", {"", ""}});

  CTransfer s4(4);
  s4.Children({{}}).Run();
  Check(s4, {"S -> PP[0]", "", "", {""}});

  CTransfer s13(13);
  s13.Children({{{"time", "gerund"}}, {{"case", "NP VP"}}}).Run();
  Check(s13, {"S -> VP[0] S[1]", "", "", {"time=gerund", "case=NP VP"}});
}

TEST(SentenceRules, VerbPhraseAlone) {
  // A gerund inside the sentence is "de" + infinitive.
  CTransfer inside(2);
  inside.Source({{"time", "gerund"}}).Children({{{"seq", "last"}}}).Run();
  Check(inside, {"S -> /de[new;0;0] VP[0]", "c1.agent<=v.agent; c1.agent_gender<=v.agent_gender", "",
                 {"", "time=infinitivo"}});

  // Opening a heading or a sentence it is the subject, an infinitive
  // ("Imprimir arquivos grandes leva tempo"); "Depending on" stays a gerund.
  CTransfer opening(2);
  opening.Source({{"time", "gerund"}}).Children({{{"seq", "first"}}}).Run();
  Check(opening, {"S -> VP[0]", "c0.agent<=v.agent; c0.agent_gender<=v.agent_gender", "", {"time=infinitivo"}});
  CTransfer depending(2);
  depending.Source({{"time", "gerund"}}).Children({{{"seq", "first"}, {"v", "depend"}}}).Run();
  Check(depending, {"S -> VP[0]", "c0.agent<=v.agent; c0.agent_gender<=v.agent_gender", "", {"time=gerundio"}});

  // A form the phrase above chose ("sem salvar", "pressionando") is kept.
  for (const char* form : {"infinitivo", "gerundio"}) {
    CTransfer chosen(2);
    chosen.Vertex({{"time", form}}).Source({{"time", "gerund"}}).Children({{{"seq", "last"}}}).Run();
    Check(chosen, {"S -> VP[0]", "c0.agent<=v.agent; c0.agent_gender<=v.agent_gender; c0.time<=v.time",
                   std::string("time=") + form, {""}});
  }

  // A past form opening the sentence is a participle.
  CTransfer participle(2);
  participle.Source({{"time", "past_participle"}}).Children({{{"seq", "first"}}}).Run();
  Check(participle, {"S -> VP[0]", "c0.agent<=v.agent; c0.agent_gender<=v.agent_gender", "", {"time=participio"}});

  CTransfer later(2);
  later.Source({{"time", "past_tense"}}).Children({{}}).Run();
  Check(later, {"S -> VP[0]", "c0.agent<=v.agent; c0.agent_gender<=v.agent_gender; c0.time<=v.time", "", {""}});

  // "you are | trying" apart: the chain marks "be" as "estar", and the verb
  // phrase takes the mark.
  CTransfer progressive(2);
  progressive.Vertex({{"v_estar", "yes"}}).Source({{"time", "present"}}).Children({{}}).Run();
  Check(progressive, {"S -> VP[0]", "c0.agent<=v.agent; c0.agent_gender<=v.agent_gender; c0.time<=v.time",
                      "v_estar=yes", {"v_estar=yes"}});

  // A part of a sentence that does not parse whole, still in the English tense,
  // that opens with a step on the screen and its object is the next step of an
  // instruction ("..., e clique em Inserir"); a lone verb, another verb, or one
  // that opens the sentence are left to the verb phrase.
  struct SStep {
    const char* why;
    const char* bare;
    Features verbPhrase;
    std::string out;
  };
  for (const SStep& c : {SStep{"step with its object", "yes", {{"case", "VP NP"}, {"v", "click"}}, "time=imperativo"},
                         SStep{"lone verb", "yes", {{"case", "v"}, {"v", "click"}}, ""},
                         SStep{"another verb", "yes", {{"case", "VP NP"}, {"v", "create"}}, ""},
                         SStep{"opening the sentence", "first", {{"case", "VP NP"}, {"v", "click"}}, ""}}) {
    SCOPED_TRACE(c.why);
    CTransfer step(2);
    step.Vertex({{"time", "infinitive"}})
        .Source({{"time", "infinitive"}, {"bare_verb", c.bare}})
        .Children({c.verbPhrase})
        .Run();
    EXPECT_EQ(step.Child(0), c.out);
  }
}

TEST(SentenceRules, SubjectAndVerbAgree) {
  const Features subject = {{"first", "n"}, {"number", "plural"}, {"gender", "feminine"}, {"person", "3PP"}};
  const std::string agreement =
      "v.agent<=c0.person; v.agent_gender<=c0.gender; c1.agent<=c0.person; c1.agent_gender<=c0.gender";

  CTransfer plain(3);
  plain.Children({subject, {{"time", "present"}}}).Run();
  Check(plain, {"S -> NP[0] VP[1]", "v.time<=c1.time; " + agreement, "",
                {"number=plural gender=feminine person=3PP", "time=ipresente"}});

  // A tense a parent chose wins over the verb phrase's own.
  CTransfer chosen(3);
  chosen.Vertex({{"time", "sfuturo"}}).Children({subject, {{"time", "present"}}}).Run();
  Check(chosen, {"S -> NP[0] VP[1]", agreement, "time=sfuturo",
                 {"number=plural gender=feminine person=3PP", "time=sfuturo"}});

  CTransfer past(3);
  past.Children({{}, {{"time", "past_tense"}}}).Run();
  Check(past, {"S -> NP[0] VP[1]", "v.time<=c1.time; " + agreement, "", {"", "time=past_tense"}});

  // The subject "it" is left out ("Está aberto"); the verb still agrees with it.
  CTransfer it(3);
  it.Children({{{"case", "pn"}, {"pn", "it"}, {"person", "3PS"}}, {{"time", "present"}}}).Run();
  Check(it, {"S -> NP[0] VP[1]", "v.time<=c1.time; " + agreement, "", {"person=3PS omit=yes", "time=ipresente"}});
}

TEST(SentenceRules, TwoSentences) {
  const std::string tail = "v.agent<=c0.agent; v.agent_gender<=c0.agent_gender; v.time<=c0.time";
  // A subject-and-verb clause after a future: "que" and the subjunctive future.
  CTransfer que(5);
  que.Children({{{"time", "future_will"}}, {{"case", "NP VP"}, {"time", "present"}}}).Run();
  Check(que, {"S -> S[0] /que[new;1;1] S[1]", "c2.agent<=c0.agent; c2.agent_gender<=c0.agent_gender; " + tail, "",
              {"time=future_will", "", "case=NP VP time=sfuturo"}});

  // Below "when" there is no "que"; the second sentence follows the first's tense.
  CTransfer when(5);
  when.Vertex({{"when", "yes"}}).Children({{{"time", "past_tense"}}, {{"case", "NP VP"}}}).Run();
  Check(when, {"S -> S[0] S[1]",
               "c1.agent<=c0.agent; c1.agent_gender<=c0.agent_gender; c1.time<=c0.time; " + tail, "when=yes",
               {"time=past_tense", "case=NP VP"}});

  // The second sentence's own tense: the participle of a passive a bare "be"
  // began ("A imagem é colocada"), its own present after a continuous one
  // ("você está tentando descobrir por que o texto está errado").
  struct SOwn {
    const char* why;
    Features first;
    Features second;
    std::string secondAfter;
  };
  for (const SOwn& c : {SOwn{"is | placed", {{"case", "NP VP"}, {"v", "be"}, {"time", "present"}},
                             {{"case", "VP"}, {"time", "past_tense"}}, "case=VP time=participio"},
                        SOwn{"are trying | why it is", {{"case", "NP VP"}, {"time", "present_continuous"}},
                             {{"case", "NP VP"}, {"time", "present"}}, "case=NP VP time=ipresente"}}) {
    SCOPED_TRACE(c.why);
    CTransfer own(5);
    own.Vertex({{"when", "yes"}}).Children({c.first, c.second}).Run();
    EXPECT_EQ(own.Child(1), c.secondAfter);
  }
  // After "let" the subjunctive: "permite que você escolha".
  CTransfer let(5);
  let.Children({{{"case", "NP VP"}, {"v", "let"}, {"time", "present"}}, {{"case", "NP VP"}, {"time", "present"}}}).Run();
  EXPECT_EQ(let.Child(2), "case=NP VP time=spresente");

  CTransfer u(6);
  u.Children({{}, {}, {}}).Run();
  Check(u, {"S -> S[0] u[1] S[2]", tail, "", {"", "", ""}});

  // A leading "if" clause takes its mood from the main clause after the comma:
  // "Se chover, ficaremos", "Se eu tivesse ..., compraria".
  struct SIf {
    const char* main;
    const char* ifTime;
    std::string ifClause;
  };
  for (const SIf& c : {SIf{"future_will", "present", "time=sfuturo"}, SIf{"present", "present", "time=sfuturo"},
                       SIf{"possible_future", "past_tense", "time=spreteritoimperfeito"},
                       SIf{"present", "past_tense", ""}}) {
    SCOPED_TRACE(c.main);
    CTransfer leading(6);
    leading.Children({{{"case", "av S"}, {"av", "if"}, {"time", c.ifTime}}, {}, {{"time", c.main}}}).Run();
    Check(leading, {"S -> S[0] u[1] S[2]", tail, "", {c.ifClause, "", ""}});
  }
  CTransfer whenClause(6);
  whenClause.Children({{{"case", "av S"}, {"av", "when"}, {"time", "present"}}, {}, {{"time", "future_will"}}}).Run();
  Check(whenClause, {"S -> S[0] u[1] S[2]", tail, "", {"", "", ""}});
  // A verb without subject after a comma is an instruction; after the dash of a
  // menu path it is a label.
  CTransfer instruction(6);
  instruction.Children({{}, {}, {{"agent_hidden", "yes"}, {"time", "infinitive"}}}).Word(1, ",").Run();
  Check(instruction, {"S -> S[0] u[1] S[2]", tail, "", {"", "", "time=imperativo"}});
  CTransfer menu(6);
  menu.Children({{}, {}, {{"agent_hidden", "yes"}, {"time", "infinitive"}}}).Word(1, "-").Run();
  Check(menu, {"S -> S[0] u[1] S[2]", tail, "", {"", "", ""}});
  // A longer clause that opens with a bare verb ("click the cell and open the
  // menu") is an instruction after a leading phrase; after a noun or a clause
  // with a subject it goes on with a list ("Você pode definir intervalos,
  // ordenar e filtrar"), inside a purpose it stays as the purpose made it.
  struct SLead {
    const char* why;
    Features lead;
    Features vertex;
    std::string main;
  };
  const Features bareClause = {{"case", "VP c S"}, {"bare_verb", "yes"}, {"time", "infinitive"}};
  for (const SLead& c : {SLead{"purpose", {{"case", "PP"}}, {}, "time=imperativo"},
                         SLead{"condition", {{"case", "av S"}, {"av", "if"}, {"time", "present_perfect"}}, {},
                               "time=imperativo"},
                         SLead{"noun", {{"case", "NP"}}, {}, ""},
                         SLead{"statement", {{"case", "NP VP"}, {"time", "permission"}}, {}, ""},
                         SLead{"inside a purpose", {{"case", "VP"}}, {{"time", "infinitivo"}}, ""}}) {
    SCOPED_TRACE(c.why);
    CTransfer lead(6);
    lead.Vertex(c.vertex).Children({c.lead, {}, bareClause}).Word(1, ",").Run();
    EXPECT_EQ(lead.Child(2), c.main);
  }
  // An instruction that the clause above began goes on into the first part
  // ("Pressione o botão e selecione Preferências > Geral").
  CTransfer goesOn(6);
  goesOn.Vertex({{"time", "imperativo"}}).Children({{{"bare_verb", "yes"}}, {}, {{"case", "NP"}}}).Word(1, ">").Run();
  EXPECT_EQ(goesOn.Child(0), "time=imperativo");
  // A gerund before the comma says how ("Usando o teclado, você pode ...");
  // gerunds in a list are infinitives ("Inserir, editar e vincular quadros").
  CTransfer how(6);
  how.Children({{{"case", "VP"}, {"time", "gerund"}}, {}, {{"time", "permission"}}}).Word(1, ",").Run();
  Check(how, {"S -> S[0] u[1] S[2]", tail, "", {"time=gerundio", "", ""}});
  CTransfer list(6);
  list.Children({{{"case", "VP"}, {"time", "gerund"}}, {}, {{"time", "gerund"}}}).Word(1, ",").Run();
  Check(list, {"S -> S[0] u[1] S[2]", tail, "", {"time=infinitivo", "", "time=infinitivo"}});
}

TEST(SentenceRules, ConjoinedSentences) {
  // "if" after a future: the second sentence is in the subjunctive future.
  CTransfer ifFuture(7);
  ifFuture.Children({{{"time", "future_will"}}, {}, {}}).Word(1, "if").Run();
  Check(ifFuture, {"S -> S[0] c[1] S[2]",
                   "v.agent<=c0.agent; v.agent_gender<=c0.agent_gender; c0.time<=v.time; "
                   "c2.agent<=c0.agent; c2.agent_gender<=c0.agent_gender",
                   "", {"", "", "time=sfuturo"}});

  // "if" under a conditional: the imperfect subjunctive ("se não tivesse chovido").
  CTransfer ifConditional(7);
  ifConditional.Children({{{"time", "conditional_perfect"}}, {}, {{"time", "past_perfect_simple"}}}).Word(1, "if").Run();
  Check(ifConditional, {"S -> S[0] c[1] S[2]",
                        "v.agent<=c0.agent; v.agent_gender<=c0.agent_gender; c0.time<=v.time; "
                        "c2.agent<=c0.agent; c2.agent_gender<=c0.agent_gender",
                        "", {"", "", "time=spreteritoimperfeito"}});

  // A first child that has a tense lends it to the vertex; "and" passes it on.
  CTransfer andVerb(8);
  andVerb.Children({{{"time", "future_will"}}, {}, {}}).Word(1, "and").Leaf("VP", {{"time", "ipresente"}}).Run();
  Check(andVerb, {"S -> VP[0] c[1] S[2]",
                  "v.agent<=c0.agent; v.agent_gender<=c0.agent_gender; v.time<=c0.time; "
                  "c2.agent<=c0.agent; c2.agent_gender<=c0.agent_gender; c2.time<=c0.time",
                  "", {"time=ipresente", "", ""}});

  // Two instructions: the second sentence is in the imperative too; a sentence
  // with a subject of its own keeps the link.
  CTransfer instructions(8);
  instructions.Children({{{"seq", "first"}, {"time", "infinitive"}}, {}, {{"agent_hidden", "yes"}}})
      .Word(1, "and")
      .Run();
  Check(instructions, {"S -> VP[0] c[1] S[2]",
                       "v.agent<=c0.agent; v.agent_gender<=c0.agent_gender; c0.time<=v.time; "
                       "c2.agent<=c0.agent; c2.agent_gender<=c0.agent_gender",
                       "", {"", "", "time=imperativo"}});
  CTransfer withSubject(8);
  withSubject.Children({{{"seq", "first"}, {"time", "infinitive"}}, {}, {{"agent", "3PS"}}}).Word(1, "and").Run();
  EXPECT_NE(withSubject.Links().find("c2.time<=c0.time"), std::string::npos);

  // An instruction goes on through "and" where it opens the sentence deeper
  // down, follows a leading phrase, or the clause above made it one; not into a clause with a subject
  // of its own, nor into a gerund, nor into a label after a menu path
  // ("Escolha Planilha - Mover ou Copiar Planilha"), nor after "while"
  // ("Segure Ctrl enquanto arrastar"), nor inside a purpose.
  struct SChain {
    const char* why;
    const char* word;
    Features vertex;
    Features first;
    Features second;
    std::string secondOut;
  };
  const Features bareFirst = {{"case", "S u S"}, {"bare_verb", "first"}, {"time", "infinitive"}};
  const Features bareSecond = {{"case", "VP"}, {"bare_verb", "yes"}, {"agent_hidden", "yes"}, {"time", "infinitive"}};
  const Features menuPath = {{"case", "S u S"}, {"bare_verb", "first"}, {"label_path", "yes"}, {"time", "infinitive"}};
  const Features madeOne = {{"time", "imperativo"}};
  const Features bareVerbPhrase = {{"case", "VP"}, {"bare_verb", "yes"}};
  for (const SChain& c : {
           SChain{"opens the sentence", "and", {}, bareFirst, bareSecond, "time=imperativo"},
           SChain{"after a leading phrase", "or", {}, {{"case", "S u S"}, {"bare_verb", "lead"}}, bareSecond,
                  "time=imperativo"},
           SChain{"made one above", "and", madeOne, bareVerbPhrase, bareSecond, "time=imperativo"},
           SChain{"subject of its own", "and", madeOne, {{"case", "VP"}},
                  {{"case", "NP VP"}, {"agent", "2PS"}, {"time", "present"}}, "time=present"},
           SChain{"gerund", "and", madeOne, {{"case", "VP"}},
                  {{"case", "VP"}, {"agent_hidden", "yes"}, {"time", "past_tense"}}, "time=infinitivo"},
           SChain{"label after a menu path", "and", {}, menuPath,
                  {{"case", "VP"}, {"agent_hidden", "yes"}, {"time", "infinitive"}}, ""},
           SChain{"next step after a menu path", "and", {}, menuPath, bareSecond, "time=imperativo"},
           SChain{"says when", "while", madeOne, bareVerbPhrase,
                  {{"case", "VP"}, {"agent_hidden", "yes"}, {"time", "infinitive"}}, "time=infinitivo"},
           SChain{"inside a purpose", "and", {{"time", "infinitivo"}}, {{"case", "VP"}, {"agent_hidden", "yes"}},
                  bareSecond, ""}}) {
    SCOPED_TRACE(c.why);
    CTransfer chain(7);
    chain.Vertex(c.vertex).Children({c.first, {}, c.second}).Word(1, c.word).Run();
    EXPECT_EQ(chain.Child(2), c.secondOut);
  }

  // Two gerunds joined take one form: the infinitive ("Mover ou copiar
  // módulos"), or the gerund the phrase above chose.
  const Features gerund = {{"case", "VP"}, {"time", "gerund"}};
  CTransfer gerunds(7);
  gerunds.Children({gerund, {}, gerund}).Word(1, "or").Run();
  Check(gerunds, {"S -> S[0] c[1] S[2]",
                  "v.agent<=c0.agent; v.agent_gender<=c0.agent_gender; c2.agent<=c0.agent; "
                  "c2.agent_gender<=c0.agent_gender",
                  "", {"time=infinitivo", "", "time=infinitivo"}});
  CTransfer chosenGerunds(7);
  chosenGerunds.Vertex({{"time", "gerundio"}}).Children({gerund, {}, gerund}).Word(1, "and").Run();
  Check(chosenGerunds, {"S -> S[0] c[1] S[2]",
                        "v.agent<=c0.agent; v.agent_gender<=c0.agent_gender; c2.agent<=c0.agent; "
                        "c2.agent_gender<=c0.agent_gender",
                        "time=gerundio", {"time=gerundio", "", "time=gerundio"}});

  // Only the exact word "if" counts.
  CTransfer capital(7);
  capital.Children({{{"time", "future_will"}}, {}, {}}).Word(1, "If").Run();
  EXPECT_NE(capital.Links().find("c2.time<=c0.time"), std::string::npos);
}

TEST(SentenceRules, AdverbBeforeSentence) {
  struct SCase {
    const char* av;
    Features second;
    Features vertex;
    std::string links;
    std::string vertexAfter;
    std::string childAfter;
    std::string adverbAfter = "";
  };
  const std::string agent = "v.agent<=c1.agent; v.agent_gender<=c1.agent_gender";
  const SCase cases[] = {
      {"when", {{"time", "past_tense"}, {"v", "be"}}, {}, agent, "time=ipreteritoimperfeito",
       "time=ipreteritoimperfeito when=yes"},
      {"but", {{"time", "past_tense"}}, {}, agent, "time=ipreteritoperfeito", "time=ipreteritoperfeito"},
      {"but", {{"time", "present_simple"}}, {}, agent, "time=ipresente", "time=ipresente"},
      {"but", {{"time", "future_will"}}, {}, agent + "; v.time<=c1.time", "", ""},
      // What follows from before is "então"; "then" before a step keeps its own "em seguida".
      {"so", {{"time", "past_tense"}}, {}, agent + "; v.time<=c1.time", "", "", "av=ent\xE3o"},
      {"then", {{"case", "NP VP"}, {"time", "future_will"}}, {}, agent + "; v.time<=c1.time", "", "",
       "av=ent\xE3o"},
      {"then", {{"case", "VP"}, {"time", "infinitive"}}, {}, agent, "time=imperativo", "time=imperativo"},
      {"when", {{"time", "future_will"}}, {{"time", "sfuturo"}}, agent + "; c1.time<=v.time", "time=sfuturo",
       "when=yes"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.av);
    CTransfer t(9);
    t.Vertex(c.vertex).Children({{{"av", c.av}}, c.second}).Run();
    Check(t, {"S -> av[0] S[1]", c.links, c.vertexAfter, {c.adverbAfter, c.childAfter}});
  }
}

TEST(SentenceRules, PronounSentences) {
  // An interrogative pronoun: the verb phrase keeps its own agreement and tense.
  CTransfer own(10);
  own.Vertex({{"time", "present"}})
      .Children({{{"A_t", "i"}}, {{"agent", "3PS"}, {"agent_gender", "feminine"}, {"time", "past_tense"}, {"x", "y"}}})
      .Run();
  Check(own, {"S -> pn[0] VP[1]", "", "time=ipresente",
              {"A_t=i", "agent=3PS agent_gender=feminine time=past_tense"}});

  // Inside a sentence "which" opens a relative clause about a thing: "que",
  // whose verb is of the third person whatever form the English one shows.
  CTransfer relative(10);
  relative.Vertex({{"time", "present"}, {"relative", "yes"}})
      .Source({{"pn", "which"}})
      .Children({{{"A_t", "i"}}, {{"agent", "1PS"}, {"time", "present"}}})
      .Run();
  Check(relative, {"S -> /que[0] VP[1]", "", "time=ipresente relative=yes", {"", "agent=3PS time=present"}});

  CTransfer linked(10);
  linked.Vertex({{"time", "infinitive"}}).Children({{{"A_t", "p"}}, {}}).Run();
  Check(linked, {"S -> pn[0] VP[1]", "c1.agent<=v.person; c1.agent_gender<=v.gender; c1.time<=v.time",
                 "time=ipresente", {"A_t=p", ""}});

  const std::string links11 = "v.agent<=c2.person; v.agent_gender<=c2.gender; v.time<=c2.time";
  CTransfer what(11);
  what.Source({{"question", "what"}}).Children({{}, {{"person", "3PS"}}, {{"time", "present"}}}).Run();
  Check(what, {"S -> /que[0] NP[1] VP[2]", links11, "", {"", "person=3PS", "time=present"}});
  CTransfer who(11);
  who.Children({{}, {}, {}}).Run();
  Check(who, {"S -> pn[0] NP[1] VP[2]", links11, "", {"", "", ""}});

  CTransfer which(12);
  which.Children({{}, {{"time", "present"}}, {{"person", "3PP"}}, {}}).Run();
  Check(which, {"S -> /qual[0] x[1] NP[2] /que[new;1;1] S[3]",
                "v.agent<=c2.person; v.agent_gender<=c2.gender; v.time<=c1.time", "",
                {"", "time=ipresente", "person=3PP", "", ""}});
}

}  // namespace
}  // namespace enpttest

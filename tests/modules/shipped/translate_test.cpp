// English pages translated into Portuguese end to end: the build installed
// with scripts/install.sh into a fresh installation folder (registered in this
// test's registry), and every page sent through the installed nolvex-translate,
// which starts the installed server, its modules and the compiled dictionary.
// The expected texts are what the grammar actions and transfer rules give;
// where those rules give an odd Portuguese text, the case says so.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/TestEnv.h"
#include "tests/support/Timing.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Runs a program and waits for it; its exit status, -1 when it could not start
// or did not end in time. Standard output goes to `output` when given.
int RunCommand(const std::vector<std::string>& command, const std::string& output = "/dev/null",
               const std::string& errors = "") {
  std::vector<std::string> args = command;
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!errors.empty()) posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  auto deadline = std::chrono::steady_clock::now() + nvtest::Scaled(120000);
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The page's entities of accented letters as UTF-8, so expected texts read as
// Portuguese ("&atilde;" -> "ã").
std::string Readable(const std::string& html) {
  static const std::map<std::string, int> marks = {
      {"grave", 0}, {"acute", 1}, {"circ", 2}, {"tilde", 3}, {"uml", 4}, {"cedil", 5}};
  // Latin-1 code of vowel + mark; 0 where there is none.
  auto code = [](char letter, int mark) -> int {
    static const char* vowels = "AEIOU";
    static const int upper[5][5] = {{0xC0, 0xC1, 0xC2, 0xC3, 0xC4},
                                    {0xC8, 0xC9, 0xCA, 0, 0xCB},
                                    {0xCC, 0xCD, 0xCE, 0, 0xCF},
                                    {0xD2, 0xD3, 0xD4, 0xD5, 0xD6},
                                    {0xD9, 0xDA, 0xDB, 0, 0xDC}};
    bool lower = letter >= 'a' && letter <= 'z';
    char up = lower ? static_cast<char>(letter - 32) : letter;
    int c = 0;
    if (mark == 5) {
      c = up == 'C' ? 0xC7 : 0;
    } else if (const char* v = std::strchr(vowels, up); v != nullptr && *v != 0) {
      c = upper[v - vowels][mark];
    }
    return c != 0 && lower ? c + 32 : c;
  };
  std::string out;
  for (std::size_t i = 0; i < html.size(); ++i) {
    if (html[i] == '&') {
      std::size_t end = html.find(';', i);
      if (end != std::string::npos && end - i > 3) {
        std::string name = html.substr(i + 2, end - i - 2);
        auto mark = marks.find(name);
        int c = mark != marks.end() ? code(html[i + 1], mark->second) : 0;
        if (c != 0) {
          out += static_cast<char>(0xC0 | (c >> 6));
          out += static_cast<char>(0x80 | (c & 0x3F));
          i = end;
          continue;
        }
      }
    }
    out += html[i];
  }
  return out;
}

struct SCase {
  const char* english;
  const char* portuguese;
};

class Translation : public ::testing::Test {
 protected:
  // Installs the build once for the suite.
  static void SetUpTestSuite() {
    root = new nvtest::TempDir();
    fs::path build = nvtest::BinDir().parent_path();
    installed = RunCommand({"/bin/bash", (nvtest::SourceDir() / "scripts" / "install.sh").string(), build.string(),
                     (root->path() / "install").string()}) == 0;
  }
  static void TearDownTestSuite() {
    delete root;
    root = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(installed) << "scripts/install.sh failed"; }

  // The page through the installed nolvex-translate, entities made readable.
  static std::string TranslatePage(const std::string& page) {
    static int n = 0;
    fs::path in = root->path() / ("page" + std::to_string(++n) + ".html");
    fs::path out = root->path() / ("page" + std::to_string(n) + ".out");
    std::ofstream(in, std::ios::binary) << page;
    int status = RunCommand({(root->path() / "install" / "bin" / "nolvex-translate").string(), "--from", "09", "--to",
                      "16", in.string()},
                     out.string());
    EXPECT_EQ(status, 0) << "nolvex-translate failed";
    return Readable(ReadAll(out));
  }

  // Every sentence as a paragraph of one page; each comes back translated in
  // its own paragraph.
  template <std::size_t N>
  static void Expect(const SCase (&cases)[N]) {
    std::string page = "<html><body>\n";
    for (const SCase& c : cases) page += std::string("<p>") + c.english + "</p>\n";
    page += "</body></html>\n";
    std::string out = TranslatePage(page);
    std::size_t at = 0;
    for (const SCase& c : cases) {
      std::size_t open = out.find("<p>", at);
      std::size_t close = open == std::string::npos ? open : out.find("</p>", open);
      if (close == std::string::npos) {
        ADD_FAILURE() << "no paragraph for: " << c.english << "\n" << out;
        return;
      }
      EXPECT_EQ(out.substr(open + 3, close - open - 3), c.portuguese) << c.english;
      at = close;
    }
  }

  static inline nvtest::TempDir* root = nullptr;
  static inline bool installed = false;
};

TEST_F(Translation, TheExamplePage) {
  std::string page = ReadAll(nvtest::SourceDir() / "data" / "examples" / "welcome.html");
  std::string out = TranslatePage(page);
  for (const char* text : {"O homem velho vive em uma casa pequena pelo rio.",
                           "Ele <b>lê</b> um livro cada manhã.",
                           "Ontem sua filha o visitou, e eles caminharam à aldeia juntos."}) {
    EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
  }
}

TEST_F(Translation, Tenses) {
  const SCase cases[] = {
      {"The girl reads a book.", "A menina lê um livro."},
      {"The girls read the books.", "As meninas leem os livros."},
      {"She walked to the house.", "Ela caminhou à casa."},
      {"He did not see the car.", "Ele não viu o carro."},
      {"They have visited the city.", "Eles têm visitado a cidade."},
      {"She had finished the work.", "Ela tinha terminado o trabalho."},
      {"He has been here.", "Ele tem estado aqui."},
      {"He is reading a letter.", "Ele está lendo uma carta."},
      {"They were playing in the garden.", "Eles estavam jogando no jardim."},
      {"She will write a letter.", "Ela escreverá uma carta."},
      {"They are going to build a new school.", "Eles vão construir uma escola nova."},
      {"If it rains, we will stay at home.", "Se ele chove, nós ficaremos em casa."},
  };
  Expect(cases);
}

TEST_F(Translation, ConditionalAndModals) {
  const SCase cases[] = {
      {"You can open the door.", "Você pode abrir a porta."},
      {"You could open the door.", "Você poderia abrir a porta."},
      {"Would you like a cup of coffee?", "Você gostaria uma xícara de café?"},
      // "would" and "must" before a verb phrase: the auxiliary keeps its own
      // translation in the infinitive (the rules give no tense to it), and the
      // verb takes the sentence's tense or none.
      {"He would buy a new car.", "Ele ir comprar um carro novo."},
      {"She must go now.", "Ela dever vai agora."},
  };
  Expect(cases);
}

TEST_F(Translation, AgreementInGenderAndNumber) {
  const SCase cases[] = {
      {"The old women sell fresh fish.", "As mulheres velhas vendem peixe fresco."},
      {"The tall women bought new shoes.", "As mulheres altas compraram sapatos novos."},
      {"We visited the beautiful cities.", "Nós visitamos as cidades bonitas."},
      {"Did they see the old women?", "Eles viram as mulheres velhas?"},
      {"He sees the girls in the garden.", "Ele vê as meninas no jardim."},
      {"My sister lives in the small house.", "Minha irmã vive na casa pequena."},
      {"These houses are old.", "Estas casas são velho."},  // the predicate adjective takes no agreement
  };
  Expect(cases);
}

TEST_F(Translation, NegationAndQuestions) {
  const SCase cases[] = {
      {"I do not know the answer.", "Eu não sei a resposta."},
      {"I don't know.", "Eu não sei."},
      {"They didn't come.", "Eles não vieram."},
      {"I will not go.", "Eu não irei."},
      {"They are not playing.", "Eles não estão jogando."},
      {"I have no money.", "Eu não tenho nenhum dinheiro."},
      {"Nobody knows the answer.", "Ninguém sabe a resposta."},
      {"Do you want to see the garden?", "Você quer ver o jardim?"},
      {"Where are the children?", "Onde estão as crianças?"},
      {"When does the train leave?", "Quando o trem sai?"},
      // The auxiliary keeps the surface of the English first word, capital
      // included, where the question's word order moves it.
      {"Is she reading a book?", "Ela Está lendo um livro?"},
  };
  Expect(cases);
}

TEST_F(Translation, PossessivesAndContractions) {
  const SCase cases[] = {
      {"His mother lives in the city.", "Sua mãe vive na cidade."},
      {"Her sons bought new houses.", "Seus filhos compraram casas novas."},
      {"The man's car is red.", "O carro do homem é vermelho."},
      {"I read the books of the students.", "Eu leio os livros dos alunos."},
      {"The keys of the house are on the table.", "As chaves da casa são na mesa."},
      {"He comes from the market.", "Ele vem do mercado."},
      {"He goes to the market.", "Ele vai ao mercado."},
      {"The old man lives in a small house by the river.", "O homem velho vive em uma casa pequena pelo rio."},
      {"They live near the beach.", "Eles vivem perto da praia."},
  };
  Expect(cases);
}

TEST_F(Translation, ClockTimes) {
  const SCase cases[] = {
      {"At 3 pm we eat.", "Às 15 nós comemos."},
      {"The shop opens at 10 o'clock.", "A loja abre às 10 horas."},
      {"She arrives at 9 am.", "Ela chega às 9 da manhã."},
      // Without "am" or "pm" a time such as 10:15 is a token of its own ("08"),
      // which the rules put after the preposition's own translation; and "be"
      // before a bare verb reads as the progressive.
      {"It is open at 10:15.", "Ele está abrindo em 10:15."},
  };
  Expect(cases);
}

TEST_F(Translation, InlineMarkupStaysOnItsWords) {
  const SCase cases[] = {
      {"He <b>reads</b> a book every morning.", "Ele <b>lê</b> um livro cada manhã."},
      {"The <i>old</i> women sell fresh fish.", "As mulheres <i>velhas</i> vendem peixe fresco."},
      {"She likes the <b>new songs</b>.", "Ela gosta as <b>canções novas</b>."},
      {"Yesterday <b>his daughter</b> visited him.", "Ontem <b>sua filha</b> o visitou."},
      // "em" outside the link and "a" inside it join into "na" outside; the
      // emptied article keeps the link's start, without its blank.
      {"We live in <a href=\"city.html\">the city</a>.", "Nós vivemos na<a href=\"city.html\"> cidade</a>."},
  };
  Expect(cases);
}

// Nothing of the source is lost: a word repeated next to itself, a long run of
// one word, and a word with a 0 byte inside (not a dictionary word: it stays
// as it was read, every byte of it).
TEST_F(Translation, EverySourceWordIsTranslatedOrKept) {
  std::string run;
  for (int i = 0; i < 500; ++i) run += i == 0 ? "the" : " the";
  std::string expectedRun;
  for (int i = 0; i < 500; ++i) expectedRun += i == 0 ? "o" : " o";
  const std::string page = "<p>I saw the the dog.</p>\n<p>" + run + "</p>\n<p>The house" + std::string(1, '\0') +
                           "garden is big.</p>\n";
  const std::string out = TranslatePage(page);
  EXPECT_NE(out.find(" o o cachorro.</p>"), std::string::npos) << out;
  EXPECT_NE(out.find("<p>" + expectedRun + "</p>"), std::string::npos) << out.substr(0, 300);
  EXPECT_NE(out.find("<p>O house" + std::string(1, '\0') + "garden é grande.</p>"), std::string::npos) << out;
}

// A page far larger than what the server buffers for a job goes through the
// client, which reads while it writes. The page is made here, not kept.
TEST_F(Translation, HundredMegabytePageThroughTheClient) {
  const std::string filler = "<!-- " + std::string(1 << 20, 'x') + " -->\n";
  std::string page, expected;
  for (int i = 0; i < 100; ++i) {
    page += "<p>Click the button.</p>\n" + filler;
    expected += "<p>Clique o bot&atilde;o.</p>\n" + filler;
  }
  fs::path in = root->path() / "large.html";
  fs::path out = root->path() / "large.out";
  std::ofstream(in, std::ios::binary) << page;
  page.clear();
  ASSERT_EQ(RunCommand({(root->path() / "install" / "bin" / "nolvex-translate").string(), in.string()}, out.string()),
            0);
  const std::string got = ReadAll(out);
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected) << "the translated page differs";
  fs::remove(in);
  fs::remove(out);
}

// A damaged or empty system dictionary or paradigm file is refused: the client
// fails, says which file, and writes no page as if it were translated.
TEST_F(Translation, DamagedSystemFilesAreRefusedByName) {
  const fs::path system = root->path() / "install" / "dic" / "system";
  const fs::path page = root->path() / "damaged.html";
  const fs::path out = root->path() / "damaged.out";
  const fs::path errors = root->path() / "damaged.err";
  std::ofstream(page, std::ios::binary) << "<p>The girls read the books.</p>\n";
  const std::string client = (root->path() / "install" / "bin" / "nolvex-translate").string();
  struct SDamage {
    const char* file;
    bool empty;  // else cut to its first 3000 bytes
  };
  for (const SDamage& d : {SDamage{"09.frm", true}, SDamage{"16.frm", true}, SDamage{"16.frm", false},
                           SDamage{"09_16.dic", true}, SDamage{"16_09.dic", false}}) {
    SCOPED_TRACE(std::string(d.file) + (d.empty ? " empty" : " cut short"));
    const fs::path file = system / d.file;
    const std::string good = ReadAll(file);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << (d.empty ? std::string() : good.substr(0, 3000));
    EXPECT_EQ(RunCommand({client, page.string()}, out.string(), errors.string()), 1);
    EXPECT_EQ(ReadAll(out), "");
    EXPECT_NE(ReadAll(errors).find(file.string() + " is damaged"), std::string::npos) << ReadAll(errors);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << good;
  }
  EXPECT_EQ(RunCommand({client, page.string()}, out.string()), 0);
  EXPECT_EQ(Readable(ReadAll(out)), "<p>As meninas leem os livros.</p>\n");
}

}  // namespace

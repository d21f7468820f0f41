// The unknown-word list and its daily logs.

#include <ctime>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/fixtures/EngineFixture.h"

namespace nvfake {
namespace {

// Checks how a parser gathers the words it does not know and appends them, one per line, to a log
// named after the day in the user folder. RunJob parses a text to its end, writes the list and
// resets the run, while other tests call LogUnknownWord and WriteUnknownWords directly. LogPath
// rebuilds the expected file name, and LogLines reads that file back for comparison.
class UnknownLogTest : public EngineTest {
 protected:
  // Uses the local day, as the name must equal the one the engine builds. tm_year counts from 1900
  // and tm_mon from 0, so 124 and 2 print as 2024 and 03.
  std::filesystem::path LogPath() const {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char name[64];
    std::snprintf(name, sizeof(name), "1A-2B.%04d-%02d-%02d.unknown", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday);
    return user.path() / "Unknown" / name;
  }
  // A missing log reads as no lines, so tests that care about the file's existence check LogPath
  // itself.
  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    if (!std::filesystem::exists(LogPath())) return lines;
    std::istringstream in(nvtest::ReadFile(LogPath()));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The parser is given the address of a local scanner, so after this returns it must get another
  // scanner before it parses again.
  void RunJob(CParse& parser, const std::string& text) {
    CFakeScanner scanner(CFakeScanner::Words(text));
    parser.SetScanner(&scanner);
    while (parser.ParseNextSentence() != 0) {
    }
    parser.WriteUnknownWords();
    parser.ResetRun();
  }
};

TEST_F(UnknownLogTest, TheListExistsOnlyWhenAskedFor) {
  CParse parser;
  LoadSource(parser, 0);
  EXPECT_EQ(parser.UnknownWords(), nullptr);
  RunJob(parser, "qux zzz .");
  EXPECT_FALSE(std::filesystem::exists(user.path() / "Unknown"));

  LoadSource(parser, 1);
  ASSERT_NE(parser.UnknownWords(), nullptr);
  EXPECT_EQ(parser.UnknownWords()->Count(), 0);
  parser.LogUnknownWord("one");
  parser.LogUnknownWord("two");
  // Loading again empties the list without writing it.
  LoadSource(parser, 1);
  EXPECT_EQ(parser.UnknownWords()->Count(), 0);
  // Writing an empty list creates no file.
  parser.WriteUnknownWords();
  EXPECT_FALSE(std::filesystem::exists(LogPath()));
}

TEST_F(UnknownLogTest, AJobAppendsItsWordsToTheDaysLog) {
  CParse parser;
  LoadSource(parser);
  RunJob(parser, "the qux zzz Foo Bar . qux");
  // Known words and the end mark are left out, two capitalised unknown words in a row form one
  // entry, and the repeated "qux" is logged twice.
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"qux", "zzz", "Foo Bar", "qux"}));
  EXPECT_EQ(nvtest::ReadFile(LogPath()), "qux\nzzz\nFoo Bar\nqux\n");
  RunJob(parser, "quux");
  EXPECT_EQ(LogLines().back(), "quux");
  EXPECT_EQ(LogLines().size(), 5u);
  EXPECT_EQ(parser.UnknownWords()->Count(), 0);
}

TEST_F(UnknownLogTest, TheHundredthWordWritesTheList) {
  CParse parser;
  LoadSource(parser);
  // Repeats count too: 99 equal words stay in memory, and the next one writes all 100 and empties
  // the list.
  for (int i = 0; i < 99; ++i) parser.LogUnknownWord("same");
  EXPECT_FALSE(std::filesystem::exists(LogPath()));
  parser.LogUnknownWord("last");
  EXPECT_EQ(LogLines().size(), 100u);
  EXPECT_EQ(LogLines().back(), "last");
  EXPECT_EQ(parser.UnknownWords()->Count(), 0);
  // Counting starts again from 0, so these 50 stay in memory until the explicit write brings the
  // file to 150 lines.
  for (int i = 0; i < 50; ++i) parser.LogUnknownWord("more");
  EXPECT_EQ(LogLines().size(), 100u);
  parser.WriteUnknownWords();
  EXPECT_EQ(LogLines().size(), 150u);
}

TEST_F(UnknownLogTest, ALogThatCannotBeOpenedKeepsItsWords) {
  CParse parser;
  LoadSource(parser);
  // A plain file under the folder's name keeps any log from being opened below it.
  nvtest::WriteFile(user.path() / "Unknown", "not a folder");
  parser.LogUnknownWord("kept1");
  parser.LogUnknownWord("kept2");
  parser.WriteUnknownWords();
  EXPECT_EQ(parser.UnknownWords()->Count(), 2);
  std::filesystem::remove(user.path() / "Unknown");
  parser.LogUnknownWord("kept3");
  parser.WriteUnknownWords();
  // With the obstacle gone, the write makes the folder itself and puts the kept words ahead of the
  // new one.
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"kept1", "kept2", "kept3"}));
  EXPECT_EQ(parser.UnknownWords()->Count(), 0);
}

// Several translation objects log into one file at once: no line is lost or torn,
// and each object's words keep their order.
TEST_F(UnknownLogTest, ConcurrentJobsShareTheLog) {
  constexpr int kJobs = 4;
  constexpr int kWords = 250;
  std::vector<std::thread> jobs;
  for (int j = 0; j < kJobs; ++j) {
    jobs.emplace_back([this, j] {
      CFakeDic own(kSource, kTarget);
      CParse parser;
      // A load that fails only ends this thread; its lines are then missing from the 1000 expected
      // below.
      if (parser.LoadLanguageModules(&own, kSource, 0, 1) != S_OK) return;
      std::string text;
      for (int i = 0; i < kWords; ++i) text += "q" + std::to_string(j) + "w" + std::to_string(i) + " ";
      RunJob(parser, text);
    });
  }
  for (std::thread& job : jobs) job.join();
  std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kJobs * kWords));
  // Maps each job to the word number due next, starting at 0. "q3w17" must arrive when next[3] is
  // 17, whatever lines of other jobs stand between.
  std::map<int, int> next;
  for (const std::string& line : lines) {
    int job = -1, word = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "q%dw%d", &job, &word), 2) << line;
    EXPECT_EQ(word, next[job]) << line;
    next[job] = word + 1;
  }
  for (int j = 0; j < kJobs; ++j) EXPECT_EQ(next[j], kWords);
}

}  // namespace
}  // namespace nvfake

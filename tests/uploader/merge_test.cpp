// Claiming the daily logs and merging them into the send files.

#include "tests/uploader/UploaderFixture.h"

#include "include/UnknownLog.h"
#include "platform/files.h"

#include <algorithm>
#include <map>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using Merge = nvtest::UploaderFixture;

void ClaimAndMerge(CUploader* uploader) {
  uploader->ClaimUnknownLogs();
  uploader->MergeUnknownLogs();
}

}  // namespace

TEST_F(Merge, LogsOfTwoPairsGiveTwoCountedSendFilesInByteOrder) {
  Put("09-16.2002-05-01.unknown", "cat\ndog\ncat\n\xE9t\xE9\n");
  Put("09-16.2002-05-02.unknown", "Zebra\napple\ncat\n");
  Put("16-09.2002-05-01.unknown", "gato\n");
  CUploader uploader;
  Start(&uploader, 1000000000);
  ClaimAndMerge(&uploader);

  // Capitals before small letters, accented letters (bytes above 0x7F) last.
  EXPECT_EQ(Get("09-16.send"), "Zebra\n1\napple\n1\ncat\n3\ndog\n1\n\xE9t\xE9\n1\n");
  EXPECT_EQ(Get("16-09.send"), "gato\n1\n");
  for (const auto& entry : std::filesystem::directory_iterator(unknown_)) {
    EXPECT_EQ(entry.path().extension(), ".send") << entry.path();
  }

  // A later run adds to the counts.
  Put("09-16.2002-05-03.unknown", "dog\nant\n");
  CUploader again;
  Start(&again, 1000000100);
  ClaimAndMerge(&again);
  EXPECT_EQ(Get("09-16.send"), "Zebra\n1\nant\n1\napple\n1\ncat\n3\ndog\n2\n\xE9t\xE9\n1\n");
  EXPECT_EQ(Get("16-09.send"), "gato\n1\n");
}

TEST_F(Merge, SendFilesAreReadAsTheFormatSaysAndRewrittenWhole) {
  struct Case {
    const char* send;  // before; null: none
    const char* log;
    const char* after;
  } cases[] = {
      {nullptr, "cat\ndog\ncat\n", "cat\n2\ndog\n1\n"},
      {"apple\n3\n", "Zebra\n", "Zebra\n1\napple\n3\n"},
      // A final line without its line feed still counts.
      {"apple\n3\n", "kiwi", "apple\n3\nkiwi\n1\n"},
      // A count is the number its line starts with; no digits read as 0.
      {"a\n12abc\nb\nnone\n", "b\n", "a\n12\nb\n1\n"},
      // An odd last line is no entry.
      {"a\n1\nstray", "a\n", "a\n2\n"},
      // Entries out of order or twice come out ordered and once: the file is
      // rewritten whole, with no old lines left behind.
      {"b\n1\na\n2\nb\n3\nc\n4\n", "a\n", "a\n3\nb\n4\nc\n4\n"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(unknown_ / "09-16.send");
    if (c.send != nullptr) Put("09-16.send", c.send);
    Put("09-16.2002-05-01.unknown", c.log);
    CUploader uploader;
    Start(&uploader, 1000000000);
    ClaimAndMerge(&uploader);
    EXPECT_EQ(Get("09-16.send"), c.after) << (c.send != nullptr ? c.send : "(none)") << " + " << c.log;
    EXPECT_FALSE(Has("09-16.2002-05-01.unknown.p"));
  }
}

TEST_F(Merge, LogThatCannotBeReadIsKeptForTheNextRun) {
  Put("09-16.2002-05-01.unknown.p", "cat\n");
  Put("09-16.send", "cat\n4\n");
  // Someone holds the claimed log without letting it be read (but letting it go).
  HANDLE holder = CreateFileA(At("09-16.2002-05-01.unknown.p").c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  {
    CUploader uploader;
    Start(&uploader, 1000000000);
    ClaimAndMerge(&uploader);
  }
  EXPECT_EQ(Get("09-16.2002-05-01.unknown.p"), "cat\n");
  EXPECT_EQ(Get("09-16.send"), "cat\n4\n");
  CloseHandle(holder);

  CUploader uploader;
  Start(&uploader, 1000000000);
  ClaimAndMerge(&uploader);
  EXPECT_FALSE(Has("09-16.2002-05-01.unknown.p"));
  EXPECT_EQ(Get("09-16.send"), "cat\n5\n");
}

TEST_F(Merge, SendFileThatCannotBeReadOrWrittenKeepsItsCountsAndTheLog) {
  Put("09-16.send", "cat\n4\ndog\n9\n");
  Put("09-16.2002-05-01.unknown", "cat\n");
  // Unreadable: a send file that exists is never replaced by the new words alone.
  HANDLE holder =
      CreateFileA(At("09-16.send").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  {
    CUploader uploader;
    Start(&uploader, 1000000000);
    ClaimAndMerge(&uploader);
  }
  CloseHandle(holder);
  EXPECT_EQ(Get("09-16.send"), "cat\n4\ndog\n9\n");
  EXPECT_EQ(Get("09-16.2002-05-01.unknown.p"), "cat\n");

  // Unwritable: the new file cannot be made beside it.
  std::filesystem::create_directory(unknown_ / "09-16.send.tmp");
  {
    CUploader uploader;
    Start(&uploader, 1000000000);
    ClaimAndMerge(&uploader);
  }
  EXPECT_EQ(Get("09-16.send"), "cat\n4\ndog\n9\n");
  EXPECT_EQ(Get("09-16.2002-05-01.unknown.p"), "cat\n");

  std::filesystem::remove(unknown_ / "09-16.send.tmp");
  CUploader uploader;
  Start(&uploader, 1000000000);
  ClaimAndMerge(&uploader);
  EXPECT_EQ(Get("09-16.send"), "cat\n5\ndog\n9\n");
  EXPECT_FALSE(Has("09-16.2002-05-01.unknown.p"));
}

TEST_F(Merge, CrashBetweenWritingAndRenamingLosesNoCounts) {
  Put("09-16.send", "cat\n4\n");
  Put("09-16.2002-05-01.unknown", "cat\ndog\n");
  const std::string unknownDir = unknown_.string() + "/";

  // The run dies after the new send file is written and before it takes the old one's place.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    CUploader uploader;
    uploader.UnknownDir = unknownDir.c_str();
    uploader.BeforeSendReplace = [] { _exit(42); };
    ClaimAndMerge(&uploader);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 42);
  EXPECT_EQ(Get("09-16.send"), "cat\n4\n");
  EXPECT_EQ(Get("09-16.send.tmp"), "cat\n5\ndog\n1\n");
  EXPECT_EQ(Get("09-16.2002-05-01.unknown.p"), "cat\ndog\n");

  // The next run merges the claimed log into the old counts, once.
  CUploader uploader;
  Start(&uploader, 1000000000);
  ClaimAndMerge(&uploader);
  EXPECT_EQ(Get("09-16.send"), "cat\n5\ndog\n1\n");
  EXPECT_FALSE(Has("09-16.2002-05-01.unknown.p"));
  EXPECT_FALSE(Has("09-16.send.tmp"));
}

TEST_F(Merge, LogBeingWrittenIsLeftUnderItsName) {
  const CStr log = UnknownLogPath((dic_.str() + "/").c_str(), 0x09, 0x16, 1000000000);
  const CStr words[] = {CStr("cat")};
  ASSERT_EQ(AppendUnknownWords(log.Text(), words, 1), 1);
  const std::string name = std::filesystem::path(log.Text()).filename().string();
  {
    int fd = open(log.Text(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);  // the server appending
    CUploader uploader;
    Start(&uploader, 1000000000);
    ClaimAndMerge(&uploader);
    close(fd);
  }
  EXPECT_EQ(Get(name), "cat\n");
  EXPECT_FALSE(Has("09-16.send"));

  CUploader uploader;
  Start(&uploader, 1000000000);
  ClaimAndMerge(&uploader);
  EXPECT_FALSE(Has(name));
  EXPECT_EQ(Get("09-16.send"), "cat\n1\n");
}

TEST(WordCounts, MergingAgreesWithACountedMapInByteOrder) {
  // Short words over letters, capitals and bytes above 0x7F, so that words meet
  // often, at the front, in the middle and at the end of the list.
  const std::string alphabet = "aAz\xE9\x80";
  std::map<std::string, long, std::less<>> expected;
  auto byteOrder = [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
  };
  CStrs counts;
  unsigned seed = 12345;
  for (int round = 0; round < 20; ++round) {
    CStrs words;
    for (int i = 0; i < 1 + round * 7; ++i) {
      std::string word;
      seed = seed * 1103515245u + 12345u;
      for (unsigned n = 1 + (seed >> 16) % 3; n > 0; --n) {
        seed = seed * 1103515245u + 12345u;
        word += alphabet[(seed >> 16) % alphabet.size()];
      }
      words.Add(CStr(word.c_str()));
      ++expected[word];
    }
    AddWordCounts(&counts, words);

    std::vector<std::pair<std::string, long>> want(expected.begin(), expected.end());
    std::sort(want.begin(), want.end(), [&](const auto& a, const auto& b) { return byteOrder(a.first, b.first); });
    ASSERT_EQ(counts.Count(), static_cast<int>(want.size())) << "round " << round;
    for (int i = 0; i < counts.Count(); ++i) {
      EXPECT_EQ(counts[i].Text(), want[static_cast<std::size_t>(i)].first) << "round " << round;
      EXPECT_EQ(counts.GetValue(i), want[static_cast<std::size_t>(i)].second) << "round " << round;
    }
  }
}

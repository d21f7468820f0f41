#include <gtest/gtest.h>

#include "include/UnknownLog.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Timing.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Noon, so no change of summer time moves the date.
std::time_t LocalNoon(int year, int month, int day) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = 12;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

// Holds the lock of the log protocol as the other side would.
class HeldLock {
 public:
  explicit HeldLock(const fs::path& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    locked_ = fd_ >= 0 && flock(fd_, LOCK_EX) == 0;
  }
  ~HeldLock() { Release(); }
  bool locked() const { return locked_; }
  void Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  bool locked_ = false;
};

// True while some process or thread waits to lock `path` (the kernel's lock
// table marks a waiter "->").
bool SomeoneWaitsToLock(const fs::path& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return false;
  const std::string inode = ":" + std::to_string(info.st_ino) + " ";
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    if (line.find(" -> ") != std::string::npos && line.find(inode) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

TEST(UnknownLog, PathNamesPairAndLocalDate) {
  const std::time_t may1 = LocalNoon(2002, 5, 1);
  struct Case {
    const char* dicUser;
    unsigned source, target;
    const char* path;
  } cases[] = {
      {"/home/u/dic/", 0x09, 0x16, "/home/u/dic/Unknown/09-16.2002-05-01.unknown"},
      {"/home/u/dic", 0x409, 0x416, "/home/u/dic/Unknown/09-16.2002-05-01.unknown"},
      {"/d/", 0x0A, 0x1F, "/d/Unknown/0A-1F.2002-05-01.unknown"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(UnknownLogPath(c.dicUser, c.source, c.target, may1).Text(), c.path) << c.dicUser;
  }
  EXPECT_STREQ(UnknownLogPath("/d/", 0x16, 0x09, LocalNoon(1999, 12, 31)).Text(), "/d/Unknown/16-09.1999-12-31.unknown");
}

TEST(UnknownLog, AppendCreatesFolderAndKeepsListOrder) {
  nvtest::TempDir dic;
  const CStr path = UnknownLogPath(dic.str().c_str(), 0x09, 0x16, LocalNoon(2002, 5, 1));
  const CStr first[] = {CStr("cat"), CStr("dog"), CStr("n\xE3o")};
  ASSERT_EQ(AppendUnknownWords(path.Text(), first, 3), 1);
  EXPECT_TRUE(fs::is_directory(dic.path() / "Unknown"));

  // List order, not the order of the nodes in the array.
  TList<CStr> list(4);
  int a = list.Add();
  list[a] = "first";
  int b = list.Add();
  list[b] = "second";
  list.MoveBefore(a, b);
  ASSERT_EQ(AppendUnknownWords(path.Text(), list), 1);
  ASSERT_EQ(AppendUnknownWords(path.Text(), nullptr, 0), 1);
  EXPECT_EQ(nvtest::ReadFile(path.Text()), "cat\ndog\nn\xE3o\nsecond\nfirst\n");
}

TEST(UnknownLog, AppendThatCannotOpenReportsAndWritesNothing) {
  nvtest::TempDir root;
  const std::string missing = root.str() + "/no-such-dic/";
  const CStr path = UnknownLogPath(missing.c_str(), 0x09, 0x16, LocalNoon(2002, 5, 1));
  const CStr words[] = {CStr("cat")};
  EXPECT_EQ(AppendUnknownWords(path.Text(), words, 1), 0);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(fs::exists(root.path() / "no-such-dic"));

  // The log's name taken by a folder.
  fs::create_directories(path.Text());
  EXPECT_EQ(AppendUnknownWords(path.Text(), words, 1), 0);
  EXPECT_NE(GetLastError(), ERROR_SUCCESS);
}

TEST(UnknownLog, ClaimWaitsForWriterAndNeverOverwrites) {
  nvtest::TempDir dic;
  const fs::path log = dic.path() / "09-16.2002-05-01.unknown";
  const fs::path claimed = dic.path() / "09-16.2002-05-01.unknown.p";
  nvtest::WriteFile(log, "cat\n");
  {
    HeldLock writer(log);
    ASSERT_TRUE(writer.locked());
    EXPECT_EQ(ClaimUnknownLog(log.c_str()), 0);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_TRUE(fs::exists(log));
    EXPECT_FALSE(fs::exists(claimed));
  }
  // A claimed log not yet merged is never replaced by a newer claim.
  nvtest::WriteFile(claimed, "old\n");
  EXPECT_EQ(ClaimUnknownLog(log.c_str()), 0);
  EXPECT_EQ(nvtest::ReadFile(claimed), "old\n");
  EXPECT_EQ(nvtest::ReadFile(log), "cat\n");

  fs::remove(claimed);
  EXPECT_EQ(ClaimUnknownLog(log.c_str()), 1);
  EXPECT_FALSE(fs::exists(log));
  EXPECT_EQ(nvtest::ReadFile(claimed), "cat\n");
  EXPECT_EQ(ClaimUnknownLog(log.c_str()), 0);  // nothing left to claim
}

TEST(UnknownLog, WriterWaitingThroughAClaimWritesANewLog) {
  nvtest::TempDir dic;
  const fs::path log = dic.path() / "Unknown" / "09-16.2002-05-01.unknown";
  const fs::path claimed = dic.path() / "Unknown" / "09-16.2002-05-01.unknown.p";
  fs::create_directories(log.parent_path());
  nvtest::WriteFile(log, "cat\n");

  // The claimer holds the lock; the writer opens the log and waits for it. The
  // claim renames the log, and the writer must not append to the claimed file.
  HeldLock claimer(log);
  ASSERT_TRUE(claimer.locked());
  int result = -1;
  std::thread writer([&] {
    const CStr words[] = {CStr("dog")};
    result = AppendUnknownWords(log.c_str(), words, 1);
  });
  EXPECT_TRUE(nvtest::WaitUntil([&] { return SomeoneWaitsToLock(log); }));
  fs::rename(log, claimed);
  claimer.Release();
  writer.join();

  EXPECT_EQ(result, 1);
  EXPECT_EQ(nvtest::ReadFile(claimed), "cat\n");
  EXPECT_EQ(nvtest::ReadFile(log), "dog\n");
}

// The program NolvexU as it runs at log-on: exit codes, single instance, a whole run.

#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/Program.h"
#include "tests/uploader/UploaderFixture.h"

#include "platform/files.h"
#include "platform/sync.h"

#include <ctime>
#include <map>
#include <vector>

namespace {

using nvtest::LoopbackHttpServer;

class Program : public nvtest::UploaderFixture {
 protected:
  // Runs NolvexU with `overrides` in its environment; its exit code, or -1.
  static int RunUploader(const std::map<std::string, std::string>& overrides = {}) {
    nvtest::ProgramRun how;
    how.environment = overrides;
    return nvtest::RunProgram({(nvtest::BinDir() / "NolvexU").string()}, how);
  }
};

}  // namespace

TEST_F(Program, WithoutSettingsTheRunEndsWithOneAndTouchesNoFile) {
  Put("09-16.2002-05-01.unknown", "cat\n");

  // No settings store at all.
  nvtest::TempDir emptyRoot;
  EXPECT_EQ(RunUploader({{"NOLVEX_PLATFORM_ROOT", emptyRoot.str()}}), 1);

  // A settings store without "DicUser", and one whose "DicUser" is empty.
  Delete("DicUser");
  EXPECT_EQ(RunUploader(), 1);
  SetText("DicUser", "");
  EXPECT_EQ(RunUploader(), 1);

  EXPECT_EQ(Get("09-16.2002-05-01.unknown"), "cat\n");
  EXPECT_FALSE(Has("09-16.send"));
}

TEST_F(Program, SecondInstanceEndsAtOnceWithZero) {
  Put("09-16.2002-05-01.unknown", "cat\n");
  HANDLE running = CreateMutexA(nullptr, TRUE, "NolvexU.exe");
  ASSERT_NE(running, nullptr);
  ASSERT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_EQ(RunUploader(), 0);
  EXPECT_EQ(Get("09-16.2002-05-01.unknown"), "cat\n");
  EXPECT_FALSE(UnkUp().has_value());  // not even the settings were read

  ReleaseMutex(running);
  CloseHandle(running);
  EXPECT_EQ(RunUploader(), 0);
  EXPECT_FALSE(Has("09-16.2002-05-01.unknown"));
  EXPECT_EQ(Get("09-16.send"), "cat\n1\n");
}

TEST_F(Program, RunsMergeAndUploadWhenDue) {
  LoopbackHttpServer server({LoopbackHttpServer::Answer(200, "ok")});
  SetText("UploadHost", server.HostPort());
  SetText("UploadPath", "/kwq/in");
  const std::map<std::string, std::string> online{{"NOLVEX_OFFLINE", "0"}};
  Put("09-16.send", "cat\n1\n");
  Put("09-16.2002-05-01.unknown", "dog\ncat\n");

  // The first run merges and only starts the period.
  const auto started = static_cast<std::uint32_t>(std::time(nullptr));
  EXPECT_EQ(RunUploader(online), 0);
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_EQ(Get("09-16.send"), "cat\n2\ndog\n1\n");
  ASSERT_TRUE(UnkUp().has_value());
  EXPECT_GE(*UnkUp(), started);

  // Six days and 23 hours later nothing is sent.
  SetUnkUp(started - (604800 - 3600));
  EXPECT_EQ(RunUploader(online), 0);
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_EQ(*UnkUp(), started - (604800 - 3600));

  // Seven days later the send file goes, with the words merged in this run.
  Put("09-16.2002-05-02.unknown", "ant\n");
  SetUnkUp(started - 604800);
  EXPECT_EQ(RunUploader(online), 0);
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(LoopbackHttpServer::BodyOf(requests[0]).find("\r\n\r\nant\n1\ncat\n2\ndog\n1\n\r\n--"), std::string::npos)
      << requests[0];
  EXPECT_FALSE(Has("09-16.send"));
  EXPECT_FALSE(Has("09-16.2002-05-02.unknown"));
  EXPECT_GE(*UnkUp(), started);
}

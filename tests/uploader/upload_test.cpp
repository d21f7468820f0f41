// The seven-day rule, the upload of the send files and the wait for a connection.

#include "tests/support/LoopbackHttpServer.h"
#include "tests/uploader/UploaderFixture.h"

#include "platform/sync.h"

#include <cstdlib>

namespace {

using nvtest::LoopbackHttpServer;

// A fixed clock, so every stamp is an exact offset from it; it fits in 32 unsigned bits, so the
// casts below lose nothing.
constexpr std::int64_t kNow = 1700000000;

class Upload : public nvtest::UploaderFixture {
 protected:
  void SetUp() override {
    // Set before the base SetUp and put back to "1" only after the base TearDown, so the fixture
    // sees "0" for its whole life.
    setenv("NOLVEX_OFFLINE", "0", 1);
    UploaderFixture::SetUp();
  }
  void TearDown() override {
    UploaderFixture::TearDown();
    setenv("NOLVEX_OFFLINE", "1", 1);
  }

  // Host and path come from the settings when ReadUploaderSettings runs, so each test calls this
  // before Start.
  void PointAt(const LoopbackHttpServer& server) {
    SetText("UploadHost", server.HostPort());
    SetText("UploadPath", "/kwq/in");
  }

  // The send file a request carried, by its name in the part header.
  static std::string PostedName(const std::string& request) {
    // The header carries the full path of the file, so only its last part is returned; a request
    // without a file name gives "".
    const std::string key = "filename=\"";
    const std::size_t at = request.find(key);
    if (at == std::string::npos) return "";
    const std::size_t end = request.find('"', at + key.size());
    return std::filesystem::path(request.substr(at + key.size(), end - at - key.size())).filename().string();
  }
};

}  // namespace

TEST_F(Upload, SevenDaysAfterTheLastCompleteUploadOneIsDue) {
  {
    // The first run ever only starts the period.
    CUploader uploader;
    // With no "UnkUp" stored, reading it fails, and ReadUploaderSettings stores the current time
    // instead of declaring an upload due.
    Start(&uploader, kNow);
    EXPECT_EQ(uploader.UploadDue, 0);
    EXPECT_EQ(UnkUp(), static_cast<std::uint32_t>(kNow));
  }
  // The period is 7 * 86400 = 604800 seconds and its end is included: 604799 is too early, 604800
  // is due. The difference is taken in signed 64 bits, so a stamp one hour ahead gives -3600 and
  // not a huge elapsed time.
  struct Case {
    std::int64_t elapsed;
    int due;
  } cases[] = {
      {0, 0}, {604800 - 3600, 0}, {604799, 0}, {604800, 1}, {30 * 86400, 1},
      {-3600, 0},  // a stamp from the future: the clock went back
  };
  for (const Case& c : cases) {
    SetUnkUp(static_cast<std::uint32_t>(kNow - c.elapsed));
    CUploader uploader;
    Start(&uploader, kNow);
    EXPECT_EQ(uploader.UploadDue, c.due) << c.elapsed;
    EXPECT_EQ(UnkUp(), static_cast<std::uint32_t>(kNow - c.elapsed)) << "reading never moves the stamp";
  }
  // Stamps are unsigned 32-bit seconds: they go on past 2038.
  SetUnkUp(0x80000000u);
  CUploader uploader;
  // 0x80000000 + 604800 - 0x80000000 is exactly one period, the smallest difference that is due.
  Start(&uploader, std::int64_t{0x80000000} + 604800);
  EXPECT_EQ(uploader.UploadDue, 1);
}

TEST_F(Upload, EverySendFileIsPostedAndRemovedWhenAccepted) {
  LoopbackHttpServer server({LoopbackHttpServer::Answer(200, "ok")});
  PointAt(server);
  Put("09-16.send", "cat\n2\ndog\n1\n");
  Put("16-09.send", "gato\n7\n");
  SetUnkUp(static_cast<std::uint32_t>(kNow - 604800));
  CUploader uploader;
  Start(&uploader, kNow);
  ASSERT_EQ(uploader.UploadDue, 1);
  // Moved on after Start, to show that the stamp is the time the upload completed and not the time
  // the settings were read.
  uploader.Now = [] { return kNow + 5; };
  uploader.UploadSendFiles();

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const std::string& request : requests) {
    EXPECT_EQ(request.rfind("POST /kwq/in HTTP/1.1\r\n", 0), 0u) << request;
    const std::string body = LoopbackHttpServer::BodyOf(request);
    EXPECT_NE(body.find("content-disposition: form-data; name=\"TheFile\"; filename=\"" + At(PostedName(request)) +
                        "\"\r\ncontent-type: text/plain\r\n\r\n"),
              std::string::npos)
        << body;
    // The order in which the folder is listed is not fixed, so the posted name picks the expected
    // content. The line break and "--" after it show that the part ends right behind the last
    // count.
    const char* content = PostedName(request) == "09-16.send" ? "\r\n\r\ncat\n2\ndog\n1\n\r\n--" : "\r\n\r\ngato\n7\n\r\n--";
    EXPECT_NE(body.find(content), std::string::npos) << body;
  }
  EXPECT_NE(PostedName(requests[0]), PostedName(requests[1]));
  EXPECT_FALSE(Has("09-16.send"));
  EXPECT_FALSE(Has("16-09.send"));
  EXPECT_EQ(UnkUp(), static_cast<std::uint32_t>(kNow + 5));
}

TEST_F(Upload, RejectedSendFileStaysAndTheUploadStaysDue) {
  const auto old = static_cast<std::uint32_t>(kNow - 8 * 86400);
  Put("09-16.send", "cat\n2\n");
  Put("16-09.send", "gato\n7\n");
  SetUnkUp(old);
  std::string rejected;
  {
    // The second file posted is the one refused; which one that is depends on the listing, so its
    // name is read back from the request.
    LoopbackHttpServer server({LoopbackHttpServer::Answer(200, "ok"), LoopbackHttpServer::Answer(500, "no")});
    PointAt(server);
    CUploader uploader;
    Start(&uploader, kNow);
    uploader.UploadSendFiles();
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(Has(PostedName(requests[0])));
    rejected = PostedName(requests[1]);
    EXPECT_TRUE(Has(rejected));
    // One refusal is enough to keep the old stamp, although the other file was accepted and
    // deleted.
    EXPECT_EQ(UnkUp(), old);
  }
  {
    // No answer at all (nobody listens) keeps it too.
    int port = 0;
    {
      // Opened only to learn a port number; it is destroyed before the upload, so the connection
      // finds no listener.
      LoopbackHttpServer closed({});
      port = closed.port();
    }
    SetText("UploadHost", "127.0.0.1:" + std::to_string(port));
    CUploader uploader;
    Start(&uploader, kNow + 60);
    EXPECT_EQ(uploader.UploadDue, 1);
    uploader.UploadSendFiles();
    EXPECT_TRUE(Has(rejected));
    EXPECT_EQ(UnkUp(), old);
  }
  LoopbackHttpServer server({LoopbackHttpServer::Answer(200, "ok")});
  PointAt(server);
  CUploader uploader;
  Start(&uploader, kNow + 120);
  EXPECT_EQ(uploader.UploadDue, 1);
  uploader.UploadSendFiles();
  // Just one request: the file accepted in the first run was deleted then and is not counted
  // twice.
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(PostedName(server.Requests()[0]), rejected);
  EXPECT_FALSE(Has(rejected));
  EXPECT_EQ(UnkUp(), static_cast<std::uint32_t>(kNow + 120));
}

// With no send files the loop never clears `complete`, so the stamp moves and a new period starts.
TEST_F(Upload, NothingToSendStillCompletesTheUpload) {
  LoopbackHttpServer server({LoopbackHttpServer::Answer(200, "ok")});
  PointAt(server);
  SetUnkUp(static_cast<std::uint32_t>(kNow - 604800));
  CUploader uploader;
  Start(&uploader, kNow);
  uploader.UploadSendFiles();
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_EQ(UnkUp(), static_cast<std::uint32_t>(kNow));
}

TEST_F(Upload, OfflineRunWaitsAndPostsWhenTheConnectionReturns) {
  LoopbackHttpServer server({LoopbackHttpServer::Answer(200, "ok")});
  PointAt(server);
  Put("09-16.send", "cat\n2\n");
  SetUnkUp(static_cast<std::uint32_t>(kNow - 604800));
  CUploader uploader;
  Start(&uploader, kNow);
  int checks = 0;
  // False for checks 1 to 3, true at the fourth.
  uploader.IsOnline = [&checks] { return ++checks > 3; };
  // UploadSendFiles hands this to SetTimer when it starts waiting, so it must be set before the
  // call.
  uploader.RetryMs = 10;
  uploader.UploadSendFiles();
  EXPECT_EQ(checks, 4);  // at the start, then at each of three timer ticks
  EXPECT_EQ(server.Requests().size(), 1u);
  EXPECT_FALSE(Has("09-16.send"));
  EXPECT_EQ(UnkUp(), static_cast<std::uint32_t>(kNow));
}

TEST_F(Upload, QuitWhileWaitingSendsNothing) {
  LoopbackHttpServer server({LoopbackHttpServer::Answer(200, "ok")});
  PointAt(server);
  Put("09-16.send", "cat\n2\n");
  const auto old = static_cast<std::uint32_t>(kNow - 604800);
  SetUnkUp(old);
  CUploader uploader;
  Start(&uploader, kNow);
  uploader.IsOnline = [] { return false; };
  uploader.RetryMs = 10;
  // Queued on this same thread, so GetMessageA in the wait returns 0 and UploadSendFiles leaves
  // before it lists a file or stores a stamp.
  PostQuitMessage(0);  // the session ends while the run waits
  uploader.UploadSendFiles();
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_EQ(Get("09-16.send"), "cat\n2\n");
  EXPECT_EQ(UnkUp(), old);
  // The wait's timer is gone with it.
  MSG msg{};
  // Three timer periods: a timer still alive would have put a WM_TIMER in the queue by now.
  Sleep(30);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

/*
 * Exercises PostFile and FetchUrlText against a loopback server that plays back prepared answers
 * and records the requests it gets. The fixture clears the way by setting environment variables
 * for online use without a proxy, and restores them and the timeouts afterwards. The post tests
 * rebuild the expected multipart body from the boundary found in the request head and compare it
 * byte for byte. The others cover status codes, forced retries, redirects, page length, timeouts,
 * and calls from several threads. Outcomes are read both from the return value and from
 * GetLastError.
 */
#include <gtest/gtest.h>

#include "include/Http.h"
#include "platform/net.h"
#include "platform/testhooks.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestEnv.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using nvtest::LoopbackHttpServer;

namespace {

// Puts environment variables back as they were when the test ends.
class EnvGuard {
 public:
  void Set(const char* name, const char* value) {
    // Only the first Set of a name saves the old value. OfflineMakesNoConnection sets
    // NOLVEX_OFFLINE a second time, and saving again would then keep the fixture's "0" as the
    // value to restore.
    if (saved_.find(name) == saved_.end()) {
      const char* old = std::getenv(name);
      // The text is copied because a later setenv may invalidate the pointer from getenv. nullopt
      // records that the variable was not set at all, which differs from being set to an empty
      // text.
      saved_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
    }
    setenv(name, value, 1);
  }
  ~EnvGuard() {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// Online, and straight to the loopback server whatever proxy the machine names.
class HttpTest : public testing::Test {
 protected:
  HttpTest() {
    env_.Set("NOLVEX_OFFLINE", "0");
    env_.Set("no_proxy", "*");
    // Both spellings are set because programs differ in which one they read.
    env_.Set("NO_PROXY", "*");
  }
  // Puts the default timeouts back after every test, so the short ones of the timeout test do not
  // reach the tests that follow.
  ~HttpTest() override { nvhooks::Set(nvhooks::kDefaultHttpTimeouts); }

  std::string MakeFile(const std::string& name, const std::string& bytes) {
    const std::string path = (dir_.path() / name).string();
    nvtest::WriteFile(path, bytes);
    return path;
  }

  // Text of the free()-owned result, or nullopt for null.
  static std::optional<std::string> Take(char* text) {
    // A null result stays distinct from an empty page, which comes back as an empty string.
    if (text == nullptr) return std::nullopt;
    std::string copy(text);
    std::free(text);
    return copy;
  }

  EnvGuard env_;
  nvtest::TempDir dir_;
};

std::string Lower(std::string text) {
  // tolower is undefined for negative values other than EOF, so a char above 0x7F has to pass
  // through unsigned char first.
  for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return text;
}

// A port on 127.0.0.1 where nobody listens.
int ClosedPort() {
  // The probe server lives only until the return, so the caller gets a port number that was in use
  // a moment ago and has been given up again.
  LoopbackHttpServer probe({});
  return probe.port();
}

bool IsBoundaryText(const std::string& text) {
  if (text.size() != 35) return false;
  for (char ch : text)
    if (!((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9'))) return false;
  return true;
}

// The leading line break ties the match to the start of a header line, and the spelling has to
// match exactly.
const char kTypeHeader[] = "\r\nContent-type: multipart/form-data, boundary=";

std::string BoundaryOf(const std::string& head) {
  const std::size_t at = head.find(kTypeHeader);
  if (at == std::string::npos) return {};
  // sizeof counts the closing zero byte of the array, hence the - 1. The boundary then runs to the
  // next line break.
  const std::size_t from = at + sizeof kTypeHeader - 1;
  return head.substr(from, head.find("\r\n", from) - from);
}

std::string Multipart(const std::string& boundary, const std::string& path, const std::string& bytes) {
  // The line break after the bytes belongs to the closing boundary and not to the file, so an
  // empty file still has one there. The file name is the whole path as given to PostFile.
  return "--" + boundary + "\r\ncontent-disposition: form-data; name=\"TheFile\"; filename=\"" + path +
         "\"\r\ncontent-type: text/plain\r\n\r\n" + bytes + "\r\n--" + boundary + "--\r\n";
}

std::string Binary(std::size_t size) {
  std::string bytes(size, '\0');
  // The pattern holds zero bytes, the first at index 0, so code that took the file for
  // zero-terminated text would send nothing of it. The i / 251 term keeps the 256-byte blocks from
  // being equal: byte 256 is (1792 + 1) & 0xFF = 1.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

}  // namespace

TEST_F(HttpTest, PostSendsTheMultipartRequestByteForByte) {
  std::string boundarySeen;
  for (const std::string& bytes : {std::string(), std::string("hello\nworld\n"), Binary(10000), Binary(1500000)}) {
    SCOPED_TRACE(bytes.size());
    LoopbackHttpServer server({LoopbackHttpServer::Answer(200, "ok")});
    const std::string path = MakeFile("words.send", bytes);
    // A leftover error is planted so that the check below proves a successful call sets the last
    // error to 0, and does not merely leave it alone.
    SetLastError(99);
    EXPECT_EQ(PostFile(server.HostPort().c_str(), "/upload", path.c_str()), 200);
    EXPECT_EQ(GetLastError(), 0u);

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string head = LoopbackHttpServer::HeadOf(requests[0]);
    const std::string boundary = BoundaryOf(head);
    EXPECT_TRUE(IsBoundaryText(boundary)) << head;
    // The first round stores its boundary, and the later rounds must show the same one although
    // file size and server differ.
    if (boundarySeen.empty()) boundarySeen = boundary;
    EXPECT_EQ(boundary, boundarySeen) << "the boundary is fixed";

    const std::string body = Multipart(boundary, path, bytes);
    // rfind with position 0 can match only at index 0, so this is a test for "starts with".
    EXPECT_EQ(head.rfind("POST /upload HTTP/1.1\r\n", 0), 0u) << head;
    EXPECT_NE(head.find("\r\nHost: " + server.HostPort() + "\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nUser-Agent: Ostrelle\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nContent-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos) << head;
    // The first and the last match are at the same place only when the text occurs once. Lowering
    // the case first also catches a second header in another spelling.
    EXPECT_EQ(Lower(head).find("content-type"), Lower(head).rfind("content-type")) << "one type header: " << head;
    // An Expect header would make the sender wait for an interim answer before the body, and a
    // transfer encoding would take the place of the Content-Length checked above.
    EXPECT_EQ(Lower(head).find("expect:"), std::string::npos) << head;
    EXPECT_EQ(Lower(head).find("transfer-encoding"), std::string::npos) << head;
    // Comparing inside EXPECT_TRUE keeps a failure from printing bodies of up to 1.5 million
    // bytes.
    EXPECT_TRUE(LoopbackHttpServer::BodyOf(requests[0]) == body) << "body differs";
  }
}

TEST_F(HttpTest, PostReturnsTheStatusOfTheAnswer) {
  const std::string path = MakeFile("a.send", "word\t1\n");
  for (int status : {200, 302, 404, 500}) {
    // Each status carries a Location header, so the 302 would have somewhere to go if redirects
    // were followed.
    LoopbackHttpServer server({LoopbackHttpServer::Answer(status, "answer", "Location: /elsewhere\r\n")});
    SetLastError(99);
    // The path is given without a leading slash here, and the request must still name /upload.
    EXPECT_EQ(PostFile(server.HostPort().c_str(), "upload", path.c_str()), status);
    EXPECT_EQ(GetLastError(), 0u);
    ASSERT_EQ(server.Requests().size(), 1u) << "redirects are not followed";
    EXPECT_EQ(server.Requests()[0].rfind("POST /upload ", 0), 0u);
  }
}

TEST_F(HttpTest, PostResendsTheWholeFileOnAForcedRetry) {
  const std::string bytes = Binary(9000);
  const std::string path = MakeFile("b.send", bytes);
  // A challenge header is what turns 401 or 407 into a retry; the next test shows a bare 401
  // returned as the answer.
  for (const auto& [status, challenge] : {std::pair{401, "WWW-Authenticate: Basic realm=\"x\"\r\n"},
                                          std::pair{407, "Proxy-Authenticate: Basic realm=\"x\"\r\n"}}) {
    SCOPED_TRACE(status);
    LoopbackHttpServer server({LoopbackHttpServer::Answer(status, "again", challenge),
                               LoopbackHttpServer::Answer(200, "ok")});
    EXPECT_EQ(PostFile(server.HostPort().c_str(), "/upload", path.c_str()), 200);
    EXPECT_EQ(GetLastError(), 0u);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    const std::string body = Multipart(BoundaryOf(LoopbackHttpServer::HeadOf(requests[0])), path, bytes);
    EXPECT_TRUE(LoopbackHttpServer::BodyOf(requests[0]) == body);
    // The first send has read the file to its end, so the second body is complete only if the
    // resend starts again from the first byte.
    EXPECT_TRUE(LoopbackHttpServer::BodyOf(requests[1]) == body);
  }
}

TEST_F(HttpTest, PostGivesUpAfterBoundedForcedRetries) {
  const std::string path = MakeFile("c.send", "x");
  // The single prepared answer serves every request, so each resend meets the same challenge until
  // PostFile gives up.
  LoopbackHttpServer server({LoopbackHttpServer::Answer(401, "", "WWW-Authenticate: Basic realm=\"x\"\r\n")});
  EXPECT_EQ(PostFile(server.HostPort().c_str(), "/upload", path.c_str()), 0);
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_FORCE_RETRY);
  // The first request is counted apart from the resends.
  EXPECT_EQ(server.Requests().size(), static_cast<std::size_t>(1 + kPostFileMaxResends));

  // Without a challenge, 401 is just the answer.
  LoopbackHttpServer plain({LoopbackHttpServer::Answer(401, "")});
  EXPECT_EQ(PostFile(plain.HostPort().c_str(), "/upload", path.c_str()), 401);
  EXPECT_EQ(plain.Requests().size(), 1u);
}

TEST_F(HttpTest, PostFailuresBeforeAnyStatus) {
  LoopbackHttpServer server({LoopbackHttpServer::Answer(200, "ok")});
  // The path goes between quotation marks in a header line of the multipart body. A quotation mark
  // or line break in it would end that field early, so such names are refused with
  // ERROR_INVALID_NAME.
  const std::string quoted = MakeFile("say \"hi\".send", "x");
  const std::string missing = (dir_.path() / "missing.send").string();
  struct Case {
    std::string host;
    std::string file;
    DWORD error;
  };
  for (const Case& c : {Case{server.HostPort(), missing, ERROR_FILE_NOT_FOUND},
                        Case{server.HostPort(), quoted, ERROR_INVALID_NAME},
                        Case{server.HostPort(), dir_.str() + "/line\r\nbreak", ERROR_INVALID_NAME},
                        Case{"127.0.0.1:" + std::to_string(ClosedPort()), MakeFile("d", "x"),
                             ERROR_INTERNET_CANNOT_CONNECT}}) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(PostFile(c.host.c_str(), "/upload", c.file.c_str()), 0);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // The file and name errors are found before connecting, so the server never sees a caller.
  EXPECT_EQ(server.Connections(), 0);
}

TEST_F(HttpTest, OfflineMakesNoConnection) {
  LoopbackHttpServer server({LoopbackHttpServer::Answer(200, "version=9")});
  const std::string path = MakeFile("e.send", "x");
  env_.Set("NOLVEX_OFFLINE", "1");
  // Being offline gives E_FAIL, which a caller can tell from the 0 of a failed transfer.
  EXPECT_EQ(PostFile(server.HostPort().c_str(), "/upload", path.c_str()), E_FAIL);
  EXPECT_EQ(FetchUrlText(server.Url("/version").c_str()), nullptr);
  EXPECT_EQ(server.Connections(), 0);
}

TEST_F(HttpTest, FetchReturnsTheStartOfThePage) {
  const std::string page = Binary(10000);
  std::string printable(10000, 'x');
  for (std::size_t i = 0; i < printable.size(); ++i) printable[i] = static_cast<char>('a' + i % 26);
  struct Case {
    std::string answer;
    std::string text;
  };
  // At most 4096 bytes of a page come back: the 10000-byte page is cut there, while one of exactly
  // 4096 bytes arrives whole. The text of a 404 answer is returned like that of any other.
  for (const Case& c :
       {Case{LoopbackHttpServer::Answer(200, "version=2.2\r\n"), "version=2.2\r\n"},
        Case{LoopbackHttpServer::Answer(200, ""), ""},
        Case{LoopbackHttpServer::Answer(200, printable), printable.substr(0, 4096)},
        Case{LoopbackHttpServer::Answer(200, printable.substr(0, 4096)), printable.substr(0, 4096)},
        Case{LoopbackHttpServer::Answer(404, "not here"), "not here"},
        // A body cut short keeps what arrived.
        Case{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nversion=", "version="}}) {
    SCOPED_TRACE(c.text.substr(0, 20));
    LoopbackHttpServer server({c.answer});
    EXPECT_EQ(Take(FetchUrlText(server.Url("/version.txt").c_str())), c.text);
    ASSERT_EQ(server.Requests().size(), 1u);
    const std::string head = LoopbackHttpServer::HeadOf(server.Requests()[0]);
    EXPECT_EQ(head.rfind("GET /version.txt HTTP/1.1\r\n", 0), 0u) << head;
    EXPECT_NE(head.find("\r\nUser-Agent: Nolvex\r\n"), std::string::npos) << head;
  }
}

TEST_F(HttpTest, FetchFollowsARedirect) {
  LoopbackHttpServer server({LoopbackHttpServer::Answer(302, "moved", "Location: /v2\r\n"),
                             LoopbackHttpServer::Answer(200, "version=3")});
  // Unlike PostFile, FetchUrlText goes on to the Location and returns the second page.
  EXPECT_EQ(Take(FetchUrlText(server.Url("/v1").c_str())), "version=3");
  ASSERT_EQ(server.Requests().size(), 2u);
  EXPECT_EQ(server.Requests()[1].rfind("GET /v2 ", 0), 0u);
}

TEST_F(HttpTest, FetchFailuresGiveNull) {
  struct Case {
    std::string url;
    DWORD error;
  };
  for (const Case& c : {Case{"http://127.0.0.1:" + std::to_string(ClosedPort()) + "/v", ERROR_INTERNET_CANNOT_CONNECT},
                        Case{"file:///etc/hostname", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
                        Case{"http://", ERROR_INTERNET_INVALID_URL}}) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(FetchUrlText(c.url.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_EQ(FetchUrlText(nullptr), nullptr);
}

TEST_F(HttpTest, APeerThatNeverAnswersTimesOut) {
  const std::string path = MakeFile("f.send", Binary(100));
  // Short limits keep the test quick, and they must be in place before the calls start.
  nvhooks::Set(nvhooks::HttpTimeouts{2000, 0, 300, 300});
  LoopbackHttpServer server({}, LoopbackHttpServer::Mode::Silent);
  EXPECT_EQ(FetchUrlText(server.Url("/version").c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_TIMEOUT);
  EXPECT_EQ(PostFile(server.HostPort().c_str(), "/upload", path.c_str()), 0);
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_TIMEOUT);
  // Both calls did connect, so the timeouts came from waiting for an answer and not from
  // connecting.
  EXPECT_EQ(server.Connections(), 2);
}

TEST_F(HttpTest, CallsRunOnSeveralThreadsAtOnce) {
  LoopbackHttpServer server({LoopbackHttpServer::Answer(200, "version=4")});
  const std::string path = MakeFile("g.send", Binary(5000));
  const std::string url = server.Url("/version");
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int i = 0; i < 8; ++i) {
    // i is captured by value because the loop changes it while threads run. The rest is captured
    // by reference and outlives the threads, which are joined before the test ends.
    threads.emplace_back([&, i] {
      if (i % 2 == 0) {
        char* text = FetchUrlText(url.c_str());
        // The last error is kept per thread, so it has to be read in the thread that made the
        // call. Half the threads fetch and half post.
        if (text != nullptr && std::string(text) == "version=4" && GetLastError() == 0) ++good;
        std::free(text);
      } else if (PostFile(server.HostPort().c_str(), "/upload", path.c_str()) == 200 && GetLastError() == 0) {
        ++good;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(good.load(), 8);
  EXPECT_EQ(server.Requests().size(), 8u);
}

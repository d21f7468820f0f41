// The real Nolvex program across processes: started on demand, jobs in
// parallel, options, the stop rule, single instance, clients that die, peers
// that send garbage, writes to a full server, what may hold its socket path,
// the command-line client's memory, and the version check against a loopback
// version page.

#include "../support/LoopbackHttpServer.h"
#include "NolvexFixture.h"
#include "platform/remote.h"
#include "platform/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <sys/un.h>

using namespace nvtest;

namespace {

// What the language modules of a suite's installation are.
enum class EModules {
  kEmpty,  // the pair's transfer module only, empty: pages pass through
  kBuilt,  // the build's modules of the pair: pages are translated
};

// A suite with an installation of its own: a folder whose bin/ holds the
// language modules, the server registered, the settings seeded and the
// stand-in dictionary registered.
template <EModules kModules>
class InstalledSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    root_ = new TempDir();
    const std::filesystem::path bin = root_->path() / "bin";
    std::filesystem::create_directories(bin);
    if (kModules == EModules::kEmpty) {
      WriteFile(bin / "T0916.DLL", "");
    } else {
      for (const char* module : {"P09.DLL", "P16.DLL", "T0916.DLL"})
        std::filesystem::copy_file(BinDir() / module, bin / module);
    }
    ASSERT_EQ(RunProgram(ServerProgram(), {"-RegServer"}), 0);
    ASSERT_EQ(RunProgram((BinDir() / "nvsettings-seed").string(),
                         {"DirRoot=" + root_->str(), "Version=2.0.0.327", "DicUser=" + root_->str() + "/user"}),
              0);
    RegisterStubDictionary();
  }
  static void TearDownTestSuite() {
    delete root_;
    root_ = nullptr;
    CoUninitialize();
  }

  static inline TempDir* root_ = nullptr;
};

class RemoteTest : public InstalledSuite<EModules::kEmpty> {
 protected:
  void TearDown() override {
    // Every test leaves no server behind for the next.
    ExpectServerStops();
  }

  static INolvex* Create(HRESULT* hr = nullptr) {
    INolvex* nolvex = nullptr;
    HRESULT r = CoCreateInstance(CLSID_Nolvex, nullptr, CLSCTX_LOCAL_SERVER, IID_INolvex,
                                 reinterpret_cast<void**>(&nolvex));
    if (hr != nullptr) *hr = r;
    return nolvex;
  }
  static INolvex* CreateOpen() {
    INolvex* nolvex = Create();
    if (nolvex != nullptr) {
      EXPECT_EQ(nolvex->Open(), S_OK);
      // Without the pair's modules this fails and pages pass through all the same.
      nolvex->SetLanguages(0x09, 0x16);
    }
    return nolvex;
  }
};

TEST_F(RemoteTest, ParallelJobsThroughAServerStartedOnDemand) {
  ASSERT_FALSE(ServerRunning());
  constexpr int kClients = 6;
  std::vector<std::thread> clients;
  std::vector<int> good(kClients, 0);
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([i, &good] {
      INolvex* nolvex = CreateOpen();
      ASSERT_NE(nolvex, nullptr);
      for (int job = 0; job < 3; ++job) {
        std::string page = SamplePage(i * 10 + job, 20000 + 7000 * i + job);
        HRESULT hr;
        std::string out = Translate(nolvex, page, 8188, &hr);
        EXPECT_EQ(hr, S_OK);
        if (out == page) ++good[i];
      }
      EXPECT_EQ(nolvex->Close(), S_OK);
      EXPECT_EQ(nolvex->Release(), 0u);
    });
  }
  for (auto& t : clients) t.join();
  for (int i = 0; i < kClients; ++i) EXPECT_EQ(good[i], 3) << "client " << i;
}

TEST_F(RemoteTest, OptionsStatesAndCodes) {
  INolvex* nolvex = Create();
  ASSERT_NE(nolvex, nullptr);
  // Not open: options read, not set.
  EXPECT_EQ(Option(nolvex, "CheckInputLanguage"), "yes");
  EXPECT_EQ(nolvex->SetOption("BaseUrl", "x"), E_FAIL);
  EXPECT_EQ(nolvex->BeginTranslation(), E_FAIL);
  char buffer[64] = "keep";
  DWORD size = sizeof buffer;
  EXPECT_EQ(nolvex->GetOption("NoSuchOption", buffer, &size), NV_E_UNKNOWNOPTION);
  EXPECT_STREQ(buffer, "keep");
  EXPECT_EQ(size, sizeof buffer);

  ASSERT_EQ(nolvex->Open(), S_OK);
  EXPECT_EQ(nolvex->SetOption("MimeType", "text"), NV_E_UNSUPPORTEDMIME);
  EXPECT_EQ(nolvex->SetOption("MimeType", "HTML"), S_OK);
  EXPECT_EQ(Option(nolvex, "FileType"), "html");
  EXPECT_EQ(nolvex->SetOption("NoSuchOption", "1"), NV_E_UNKNOWNOPTION);
  EXPECT_EQ(nolvex->SetOption("BaseUrl", "http://example.com/"), S_OK);
  EXPECT_EQ(nolvex->SetOption("RedirectUrl", "http://r.example/?"), S_OK);
  EXPECT_EQ(nolvex->SetOption("LogUnknown", "YES"), S_OK);
  EXPECT_EQ(nolvex->SetOption("CheckInputLanguage", "no"), S_OK);
  EXPECT_EQ(nolvex->SetOption("UploadUnknown", "Yes"), S_OK);
  const std::pair<const char*, const char*> expected[] = {
      {"MimeType", "html"},      {"BaseUrl", "http://example.com/"}, {"RedirectUrl", "http://r.example/?"},
      {"LogUnknown", "yes"},     {"CheckInputLanguage", "no"},      {"UploadUnknown", "yes"},
      {"BytesRead", "0"},        {"OS", ""},                         {"HasUpgrade", "unknown"},
      {"CurrentFrom", "0000"},   {"CurrentTo", "0000"},
  };
  for (const auto& [name, value] : expected) {
    HRESULT hr;
    EXPECT_EQ(Option(nolvex, name, &hr), value) << name;
    EXPECT_EQ(hr, S_OK) << name;
  }
  EXPECT_EQ(nolvex->SetOption("UploadUnknown", "no"), S_OK);
  EXPECT_EQ(Option(nolvex, "UploadUnknown"), "no");
  EXPECT_EQ(Option(nolvex, "Version").rfind("Nolvex ", 0), 0u);
  size = 4;
  EXPECT_EQ(nolvex->GetOption("MimeType", buffer, &size), NV_E_BADLENGTH);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(size, 5u);

  // Pairs and user dictionaries through the server's handles.
  HANDLE it = nullptr;
  BYTE s = 0, t = 0;
  EXPECT_EQ(nolvex->EnumLanguagePairs(&it, &s, &t), S_OK);
  EXPECT_EQ(s, 0x09);
  EXPECT_EQ(t, 0x16);
  EXPECT_EQ(nolvex->EnumLanguagePairs(&it, &s, &t), S_FALSE);
  EXPECT_EQ(it, nullptr);
  std::vector<std::string> names;
  size = sizeof buffer;
  while (nolvex->EnumUserDictionaries(&it, 0x09, 0x16, buffer, &size) == S_OK) {
    names.emplace_back(buffer);
    size = sizeof buffer;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "beta"}));
  EXPECT_EQ(nolvex->AddUserDictionary("alpha"), S_OK);
  EXPECT_EQ(nolvex->AddUserDictionary("../../etc/x"), E_INVALIDARG);

  nolvex->SetLanguages(0x09, 0x16);
  EXPECT_EQ(Option(nolvex, "CurrentTo"), "0016");
  ASSERT_EQ(nolvex->SetOption("BaseUrl", ""), S_OK);
  ASSERT_EQ(nolvex->BeginTranslation(), S_OK);
  EXPECT_EQ(nolvex->BeginTranslation(), E_FAIL);
  EXPECT_EQ(nolvex->SetLanguages(0x09, 0x16), E_FAIL);
  EXPECT_EQ(nolvex->SetOption("LogUnknown", "no"), E_FAIL);
  EXPECT_EQ(nolvex->RemoveUserDictionary("alpha"), E_FAIL);
  EXPECT_EQ(nolvex->WriteText("x", 0), E_INVALIDARG);
  BOOL more = 0;
  size = 0;
  EXPECT_EQ(nolvex->ReadText(buffer, &size, &more), NV_E_BADLENGTH);
  EXPECT_EQ(size, 1u);
  EXPECT_EQ(nolvex->WriteText("<p>Hello</p>", 13), S_OK);
  EXPECT_EQ(nolvex->WriteText("", 1), S_OK);
  std::string out;
  do {
    size = 4;
    ASSERT_EQ(nolvex->ReadText(buffer, &size, &more), S_OK);
    out += buffer;
  } while (more);
  EXPECT_EQ(out, "<p>Hello</p>");
  EXPECT_EQ(nolvex->EndTranslation(), S_OK);
  EXPECT_EQ(nolvex->EndTranslation(), E_FAIL);
  EXPECT_EQ(nolvex->Close(), S_OK);
  EXPECT_EQ(nolvex->Close(), E_FAIL);
  nolvex->Release();
}

TEST_F(RemoteTest, StopsWhenUnusedAndStartsAgain) {
  INolvex* a = Create();
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(ServerRunning());
  a->Release();
  // Gone, not only out of the instance lock: one still exiting would be
  // counted with the next below.
  EXPECT_TRUE(WaitUntil([] { return ServerProcesses().empty(); })) << DescribeServers();

  // A lock keeps it; giving the lock back with no object stops it.
  IClassFactory* factory = nullptr;
  ASSERT_EQ(CoGetClassObject(CLSID_Nolvex, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&factory)),
            S_OK);
  ASSERT_EQ(factory->LockServer(TRUE), S_OK);
  EXPECT_TRUE(ServerRunning());
  INolvex* b = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_INolvex, reinterpret_cast<void**>(&b)), S_OK);
  const std::vector<pid_t> server = ServerProcesses();
  EXPECT_EQ(server.size(), 1u) << DescribeServers();
  b->Release();
  // Once the object is gone in the server, its stop rule has run: a server
  // that decided to quit would leave the next object to a new one.
  ASSERT_TRUE(WaitUntil([] { return ServerThreads("nv-object") == 0; }));
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_INolvex, reinterpret_cast<void**>(&b)), S_OK);
  EXPECT_EQ(ServerProcesses(), server) << "the lock holds it";
  b->Release();
  ASSERT_TRUE(WaitUntil([] { return ServerThreads("nv-object") == 0; }));
  ASSERT_EQ(factory->LockServer(FALSE), S_OK);
  EXPECT_TRUE(WaitUntil([] { return ServerProcesses().empty(); })) << DescribeServers();

  // The same class object starts a new server.
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_INolvex, reinterpret_cast<void**>(&b)), S_OK);
  EXPECT_EQ(b->Open(), S_OK);
  b->SetLanguages(0x09, 0x16);
  EXPECT_EQ(Translate(b, "<b>again</b>"), "<b>again</b>");
  b->Release();
  factory->Release();
}

// A server that comes up slowly (a busy machine, a sanitizer build) is waited
// for: the client starts no other one meanwhile.
TEST_F(RemoteTest, ASlowServerIsStartedOnce) {
  const std::filesystem::path slow = root_->path() / "slow-server";
  const std::filesystem::path starts = root_->path() / "slow-server.starts";
  std::filesystem::remove(starts);
  WriteFile(slow, "#!/bin/sh\necho $$ >> '" + starts.string() + "'\nsleep 1.5\nexec '" + ServerProgram() +
                      "' \"$@\"\n");
  std::filesystem::permissions(slow, std::filesystem::perms::owner_all);
  auto setProgram = [](const std::string& program) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, ("CLSID\\" + GuidToText(CLSID_Nolvex) + "\\LocalServer32").c_str(), 0,
                            KEY_SET_VALUE, &key),
              ERROR_SUCCESS);
    RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(program.c_str()),
                   static_cast<DWORD>(program.size() + 1));
    RegCloseKey(key);
  };
  setProgram(slow.string());
  INolvex* nolvex = CreateOpen();
  setProgram(ServerProgram());
  ASSERT_NE(nolvex, nullptr);
  // The one started is the one serving.
  const std::vector<pid_t> server = ServerProcesses();
  ASSERT_EQ(server.size(), 1u) << DescribeServers();
  EXPECT_EQ(ReadFile(starts), std::to_string(server[0]) + "\n");
  nolvex->Release();
}

TEST_F(RemoteTest, CreationRacingTheStopGetsAServer) {
  // Objects come and go as fast as they can: a creation that meets a quitting
  // server is answered by the next one.
  for (int i = 0; i < 15; ++i) {
    HRESULT hr;
    INolvex* nolvex = Create(&hr);
    ASSERT_EQ(hr, S_OK) << i;
    EXPECT_EQ(nolvex->Open(), S_OK);
    nolvex->Release();
  }
}

// Clients that go every way a client can, several at once and round after
// round, so servers start over each other: one started again while the first
// still came up takes the instance lock only after the first has served and
// quit. Whatever the interleaving, no server outlives its clients.
TEST_F(RemoteTest, NoServerOutlivesItsClientsHoweverTheyGo) {
  enum Way { kReleases, kDiesInAJob, kDiesHoldingALock, kNeverConnects, kDiesAfterCreating, kWays };
  setenv("NOLVEX_SERVER_IDLE_MS", "50", 1);
  for (int round = 0; round < 12; ++round) {
    std::vector<pid_t> clients;
    for (int i = 0; i < 4; ++i) {
      const int way = (round + i * (round % 3 + 1)) % kWays;
      pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child != 0) {
        clients.push_back(child);
        continue;
      }
      if (way == kNeverConnects) {
        // A server started for a client that is gone before it connects.
        const std::string program = ServerProgram();
        execl(program.c_str(), program.c_str(), "-Embedding", static_cast<char*>(nullptr));
        _exit(127);
      }
      if (way == kDiesHoldingALock) {
        IClassFactory* factory = nullptr;
        if (SUCCEEDED(CoGetClassObject(CLSID_Nolvex, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory,
                                       reinterpret_cast<void**>(&factory)))) {
          factory->LockServer(TRUE);
        }
        raise(SIGKILL);
      }
      INolvex* nolvex = nullptr;
      CoCreateInstance(CLSID_Nolvex, nullptr, CLSCTX_LOCAL_SERVER, IID_INolvex, reinterpret_cast<void**>(&nolvex));
      if (nolvex != nullptr && way != kDiesAfterCreating && nolvex->Open() == S_OK) {
        nolvex->SetLanguages(0x09, 0x16);
        if (way == kDiesInAJob && nolvex->BeginTranslation() == S_OK) {
          const std::string page = SamplePage(round, 20000);
          nolvex->Write(page.data(), static_cast<DWORD>(page.size()));
        }
      }
      if (way != kReleases) raise(SIGKILL);
      nolvex->Release();
      _exit(0);
    }
    // Every client ends of itself (a started server once it stops).
    const bool ended = WaitUntil([&] {
      for (pid_t& pid : clients) {
        if (pid != 0 && waitpid(pid, nullptr, WNOHANG) == pid) pid = 0;
      }
      return std::all_of(clients.begin(), clients.end(), [](pid_t pid) { return pid == 0; });
    });
    EXPECT_TRUE(ended) << "round " << round << ": a server started by hand did not stop:" << DescribeServers();
    for (pid_t pid : clients) {
      if (pid != 0) kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
    }
    ASSERT_TRUE(WaitUntil([] { return ServerProcesses().empty(); }))
        << "round " << round << ": a server outlived its clients:" << DescribeServers();
  }
  unsetenv("NOLVEX_SERVER_IDLE_MS");
}

TEST_F(RemoteTest, SecondServerExitsAtOnce) {
  INolvex* nolvex = Create();
  ASSERT_NE(nolvex, nullptr);
  EXPECT_EQ(RunProgram(ServerProgram(), {"-Embedding"}, 5000), 0);
  // The first one still serves.
  EXPECT_EQ(nolvex->Open(), S_OK);
  nolvex->Release();
}

// A client process that begins a job, writes `bytes` of it in 1 MB chunks
// without reading and is killed once it wrote all (a write the server cannot
// take answers at once). It tells when it began and after every chunk.
void KilledClient(std::size_t bytes) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    INolvex* doomed = nullptr;
    CoCreateInstance(CLSID_Nolvex, nullptr, CLSCTX_LOCAL_SERVER, IID_INolvex, reinterpret_cast<void**>(&doomed));
    char ok = 0;
    if (doomed != nullptr && doomed->Open() == S_OK) {
      doomed->SetLanguages(0x09, 0x16);
      ok = doomed->BeginTranslation() == S_OK ? 1 : 0;
    }
    (void)!write(ready[1], &ok, 1);
    std::string chunk = SamplePage(5, 1 << 20);
    for (std::size_t sent = 0; ok && sent < bytes; sent += chunk.size()) {
      doomed->Write(chunk.data(), static_cast<DWORD>(chunk.size()));
      (void)!write(ready[1], "w", 1);
    }
    pause();
    _exit(0);
  }
  close(ready[1]);
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  EXPECT_EQ(ok, 1);
  const std::size_t chunks = (bytes + (1 << 20) - 1) >> 20;
  std::size_t written = 0;
  char mark = 0;
  while (ok == 1 && written < chunks && read(ready[0], &mark, 1) == 1) ++written;
  EXPECT_EQ(written, ok == 1 ? chunks : 0);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(ready[0]);
}

TEST_F(RemoteTest, KilledClientLeavesTheServerServing) {
  INolvex* survivor = CreateOpen();
  ASSERT_NE(survivor, nullptr);
  // Killed in mid-job, and killed while the server holds its write because
  // the input is full and nobody reads the output.
  KilledClient(3 << 20);
  KilledClient(40u << 20);

  std::string page = SamplePage(6, 40000);
  EXPECT_EQ(Translate(survivor, page), page);
  // The dead client's object went with its connection: releasing the last one
  // stops the server (checked when the test ends).
  survivor->Release();
}

int RawConnect() {
  std::string path = nvremote::LocalServerSocketPath(CLSID_Nolvex);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  timeval limit{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  return fd;
}

// True when the server closes the connection (reads end without an answer).
bool ClosedByServer(int fd) {
  char buffer[256];
  for (;;) {
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n == 0) return true;
    if (n < 0) return errno == ECONNRESET;
  }
}

std::string CreateFrame() {
  nvremote::CFrameWriter w;
  w.U8(1).U32(IID_INolvex.Data1).U16(IID_INolvex.Data2).U16(IID_INolvex.Data3).Raw(IID_INolvex.Data4, 8);
  return w.bytes;
}

TEST_F(RemoteTest, BadPeersLoseTheirConnection) {
  INolvex* good = CreateOpen();
  ASSERT_NE(good, nullptr);
  struct Case {
    const char* what;
    bool create;  // an object first
    std::string bytes;
  };
  const std::string huge("\xFF\xFF\xFF\xFF", 4);
  nvremote::CFrameWriter badSlot;
  badSlot.U16(99);
  nvremote::CFrameWriter shortWrite;
  shortWrite.U16(14).U32(100).Raw("abcd", 4);
  nvremote::CFrameWriter hugeRead;
  hugeRead.U16(15).U32(0xFFFFFFFFu).U32(7);
  const Case cases[] = {
      {"a huge first length", false, huge},
      {"garbage first", false, std::string("GET / HTTP/1.0\r\n\r\n")},
      {"a huge length on an object", true, huge + "xxxx"},
      {"an unknown slot", true, std::string("\x02\x00\x00\x00", 4) + badSlot.bytes},
      {"a write longer than its frame", true,
       std::string(1, static_cast<char>(shortWrite.bytes.size())) + std::string("\0\0\0", 3) + shortWrite.bytes},
      {"a frame with bytes left over", true,
       std::string(1, static_cast<char>(hugeRead.bytes.size())) + std::string("\0\0\0", 3) + hugeRead.bytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int fd = RawConnect();
    ASSERT_GE(fd, 0);
    if (c.create) {
      ASSERT_TRUE(nvremote::SendFrame(fd, CreateFrame()));
      std::string answer;
      ASSERT_TRUE(nvremote::ReceiveFrame(fd, answer));
      ASSERT_EQ(answer, std::string(4, '\0'));
    }
    ASSERT_EQ(send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.bytes.size()));
    EXPECT_TRUE(ClosedByServer(fd));
    close(fd);
    // And the server goes on serving.
    std::string page = SamplePage(9, 12000);
    EXPECT_EQ(Translate(good, page), page);
  }
  good->Release();
}

enum class Reply {
  kAnswered,
  kClosed,   // closed unanswered
  kNeither,  // the receive time-out of RawConnect passed
};

// What the server does with a request on `fd`; the answer's code in *code.
Reply ReplyTo(int fd, const std::string& frame, std::string* code) {
  (void)nvremote::SendFrame(fd, frame);
  char bytes[8];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = recv(fd, bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (n < 0 && errno == ECONNRESET)) return Reply::kClosed;
    if (n < 0) return Reply::kNeither;
    got += static_cast<std::size_t>(n);
  }
  code->assign(bytes + 4, 4);
  return Reply::kAnswered;
}

// Connections closed when it goes, however the test ends.
struct CHeldConnections {
  CHeldConnections() = default;
  CHeldConnections(const CHeldConnections&) = delete;
  CHeldConnections& operator=(const CHeldConnections&) = delete;
  ~CHeldConnections() { Close(); }
  void Close() {
    for (int fd : fds) close(fd);
    fds.clear();
  }
  std::vector<int> fds;
};

TEST_F(RemoteTest, OutOfDescriptorsTheServerShedsNewClientsAndServesOnceTheyAreBack) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers' checks of a call's object need a descriptor: a server short
  // of them is ended by its sanitizer runtime. The accept loop's own test runs.
  GTEST_SKIP() << "the sanitizer runtime ends a server out of descriptors";
#endif
  // The server inherits a lowered limit, which idle connections then use up.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit lowered = saved;
  lowered.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 256);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  INolvex* running = CreateOpen();
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  ASSERT_NE(running, nullptr);
  std::unique_ptr<INolvex, void (*)(INolvex*)> release(running, [](INolvex* n) { n->Release(); });

  // Server locks, each holding its connection, until one is closed unanswered
  // (a server that leaves it waiting fails here).
  nvremote::CFrameWriter lock;
  lock.U8(2).U32(IID_IUnknown.Data1).U16(IID_IUnknown.Data2).U16(IID_IUnknown.Data3).Raw(IID_IUnknown.Data4, 8);
  CHeldConnections held;
  for (;;) {
    ASSERT_LT(held.fds.size(), lowered.rlim_cur);
    const int fd = RawConnect();
    ASSERT_GE(fd, 0);
    std::string code;
    const Reply reply = ReplyTo(fd, lock.bytes, &code);
    if (reply != Reply::kAnswered) {
      close(fd);
      ASSERT_EQ(reply, Reply::kClosed) << "left waiting after " << held.fds.size() << " connections";
      break;
    }
    ASSERT_EQ(code, std::string(4, '\0'));
    held.fds.push_back(fd);
  }

  // A new client fails once its wait for a server is over.
  {
    ProgramSwitch startWait(nvhooks::kServerStartMs, 200);
    HRESULT hr = S_OK;
    EXPECT_EQ(Create(&hr), nullptr);
    EXPECT_EQ(hr, CO_E_SERVER_EXEC_FAILURE);
  }

  // Descriptors back: the object made before is still served (this server
  // never went), and new clients are too.
  held.Close();
  const std::string page = SamplePage(3, 12000);
  EXPECT_EQ(Translate(running, page), page);
  INolvex* later = CreateOpen();
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(Translate(later, page), page);
  later->Release();
}

TEST_F(RemoteTest, CommandLineAndRegistration) {
  auto classText = [](const std::string& key) {
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS) return std::string("-");
    char text[512] = "";
    DWORD size = sizeof text;
    RegQueryValueExA(k, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(k);
    return std::string(text);
  };
  const std::string clsid = GuidToText(CLSID_Nolvex);
  EXPECT_EQ(classText("CLSID\\" + clsid + "\\LocalServer32"), ServerProgram());
  EXPECT_EQ(classText("Zarvek.Nolvex.Nolvex\\CurVer"), "Zarvek.Nolvex.Nolvex.2");
  EXPECT_EQ(classText("TypeLib\\" + GuidToText(LIBID_Nolvex)), (BinDir() / "Nolvex.tlb").string());

  // Unregistration removes the class and every user's uploader Run value.
  HKEY run = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &run, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(run, "NolvexU.exe", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2), ERROR_SUCCESS);
  RegCloseKey(run);
  EXPECT_EQ(RunProgram(ServerProgram(), {"/unregserver"}), 0);
  EXPECT_EQ(classText("CLSID\\" + clsid + "\\LocalServer32"), "-");
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0,
                          KEY_QUERY_VALUE, &run),
            ERROR_SUCCESS);
  DWORD size = 0;
  EXPECT_NE(RegQueryValueExA(run, "NolvexU.exe", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  RegCloseKey(run);
  HRESULT hr;
  EXPECT_EQ(Create(&hr), nullptr);
  EXPECT_EQ(hr, REGDB_E_CLASSNOTREG);

  // "RegServer " with a blank behind it is no switch: that starts a server,
  // which nobody uses, so it stops on its own; nothing is registered.
  setenv("NOLVEX_SERVER_IDLE_MS", "50", 1);
  EXPECT_EQ(RunProgram(ServerProgram(), {"-RegServer", "-x"}), 0);
  unsetenv("NOLVEX_SERVER_IDLE_MS");
  EXPECT_EQ(classText("CLSID\\" + clsid + "\\LocalServer32"), "-");
  EXPECT_EQ(RunProgram(ServerProgram(), {"-RegServer"}), 0);
  EXPECT_EQ(classText("CLSID\\" + clsid + "\\LocalServer32"), ServerProgram());
}

TEST_F(RemoteTest, CommandLineClient) {
  TempDir dir;
  std::string page = SamplePage(11, 50000);
  WriteFile(dir.path() / "page.html", page);
  const std::string client = (BinDir() / "nolvex-translate").string();
  const std::string in = (dir.path() / "page.html").string();
  const std::string out = (dir.path() / "out.html").string();
  // Without the pair's modules nothing can be translated: a failure, not the
  // page passed through as if it were translated.
  EXPECT_EQ(RunProgram(client, {in}, 30000, out), 1);
  EXPECT_EQ(ReadFile(out), "");
  EXPECT_EQ(RunProgram(client, {"--from", "07", "--dict", "alpha", "--option", "LogUnknown=yes", in}, 30000, out), 1);
  EXPECT_EQ(RunProgram(client, {"--dict", "../x", in}, 30000, out), 1);
  EXPECT_EQ(RunProgram(client, {"--option", "MimeType=text", in}, 30000, out), 1);
  EXPECT_EQ(RunProgram(client, {"--from", "zz", in}, 30000, out), 2);
}

// A page of about `size` bytes, nearly all of it one comment, which the server
// copies as fast as it reads: pages beyond what the server's pipes hold go
// through in moments.
std::string CommentPage(std::size_t size) {
  std::string page = "<html><body><p>The dog sleeps.</p>\n<!--";
  page.append(size, 'x');
  return page + "-->\n<p>The cat runs.</p></body></html>\n";
}

TEST_F(RemoteTest, AWriteThatTheServerCannotTakeIsReadAheadOrAnsweredPending) {
  // More than the server's input and output hold together: its worker then
  // waits for the output to be read while the input is full.
  const std::string page = CommentPage(24u << 20);
  for (const bool readAhead : {true, false}) {
    SCOPED_TRACE(readAhead ? "read ahead" : "pending");
    INolvex* nolvex = CreateOpen();
    ASSERT_NE(nolvex, nullptr);
    INolvexFlow* flow = nullptr;
    ASSERT_EQ(nolvex->QueryInterface(IID_INolvexFlow, reinterpret_cast<void**>(&flow)), S_OK);
    EXPECT_EQ(flow->SetReadAhead(readAhead ? TRUE : FALSE), S_OK);
    flow->Release();
    ASSERT_EQ(nolvex->BeginTranslation(), S_OK);
    std::string out;
    std::vector<char> buffer(1u << 16);
    auto read = [&] {
      DWORD n = static_cast<DWORD>(buffer.size());
      const HRESULT hr = nolvex->Read(buffer.data(), &n);
      if (hr == S_OK) out.append(buffer.data(), n);
      return hr;
    };
    int pending = 0;
    for (std::size_t at = 0; at < page.size();) {
      const DWORD n = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), page.size() - at));
      const HRESULT hr = nolvex->Write(page.data() + at, n);
      if (hr == E_PENDING) {
        // Nothing was taken, and output waits to be read.
        ++pending;
        ASSERT_EQ(read(), S_OK);
        continue;
      }
      ASSERT_EQ(hr, S_OK);
      at += n;
    }
    EXPECT_EQ(pending != 0, !readAhead) << pending;
    ASSERT_EQ(nolvex->Write("", 0), S_OK);
    HRESULT hr;
    while ((hr = read()) == S_OK) {
    }
    EXPECT_EQ(hr, S_FALSE);
    EXPECT_TRUE(out == page) << out.size() << " bytes of " << page.size();
    EXPECT_EQ(nolvex->EndTranslation(), S_OK);
    EXPECT_EQ(nolvex->Close(), S_OK);
    EXPECT_EQ(nolvex->Release(), 0u);
  }
}

TEST_F(RemoteTest, WhatHoldsTheSocketPathIsNamedAtOnceAndLeftAlone) {
  const std::string path = nvremote::LocalServerSocketPath(CLSID_Nolvex);
  TempDir dir;
  const std::string in = (dir.path() / "page.html").string();
  const std::string errors = (dir.path() / "errors.txt").string();
  WriteFile(in, "<p>The dog.</p>");
  const std::string client = (BinDir() / "nolvex-translate").string();
  struct Case {
    const char* what;
    bool folder;
  };
  for (const Case& c : {Case{"is a folder", true}, Case{"is a file", false}}) {
    SCOPED_TRACE(c.what);
    if (c.folder) std::filesystem::create_directory(path);
    else WriteFile(path, "mine");
    // No server could ever listen there: said at once, not after the wait
    // for a server to start.
    HRESULT hr = S_OK;
    EXPECT_EQ(Create(&hr), nullptr);
    EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(RunProgram({client, in}, OutputTo("/dev/null", errors)), 1);
    EXPECT_EQ(ReadFile(errors), "nolvex-translate: starting the translation server failed: " + path + " " + c.what +
                                    ", not a socket (0x800700B7)\n");
    // A server started all the same leaves what is there and quits.
    EXPECT_EQ(RunProgram(ServerProgram(), {"-Embedding"}), 0);
    EXPECT_EQ(std::filesystem::is_directory(path), c.folder);
    if (!c.folder) {
      EXPECT_EQ(ReadFile(path), "mine");
    }
    std::filesystem::remove_all(path);
  }
  // Once it is cleared, servers start again.
  INolvex* nolvex = Create();
  ASSERT_NE(nolvex, nullptr);
  nolvex->Release();
}

// The command-line client with an installation that translates: the build's
// language modules and the stand-in dictionary.
class ClientTest : public InstalledSuite<EModules::kBuilt> {
 protected:
  void TearDown() override { ExpectServerStops(); }

  // The client's exit status on `page`; its output in *out, its peak memory in *peakKb.
  static int Run(const std::string& page, std::string* out, long* peakKb) {
    const std::string in = (root_->path() / "page.html").string();
    const std::string translated = (root_->path() / "out.html").string();
    WriteFile(in, page);
    ProgramRun how = OutputTo(translated);
    how.peakMemoryKb = peakKb;
    // The address sanitizer keeps freed memory aside for a while; what the
    // client itself holds is what is measured.
    const char* asan = std::getenv("ASAN_OPTIONS");
    how.environment["ASAN_OPTIONS"] = std::string(asan != nullptr ? asan : "") + ":quarantine_size_mb=0";
    const int status = RunProgram({(BinDir() / "nolvex-translate").string(), in}, how);
    *out = ReadFile(translated);
    return status;
  }
};

TEST_F(ClientTest, StreamsAPageFarLargerThanTheServerHoldsInLittleMemory) {
  // The server's input and output hold some 20 MB between them.
  const std::size_t kLarge = 48u << 20;
  std::string smallOut, largeOut;
  long smallKb = 0, largeKb = 0;
  ASSERT_EQ(Run(CommentPage(1000), &smallOut, &smallKb), 0);
  ASSERT_EQ(Run(CommentPage(kLarge), &largeOut, &largeKb), 0);
  // The whole translation, the comment as it was.
  auto comment = [](const std::string& out) {
    const std::size_t open = out.find("<!--");
    const std::size_t close = out.find("-->", open);
    return std::make_pair(open, close == std::string::npos ? close : close - open - 4);
  };
  const auto [smallAt, smallLength] = comment(smallOut);
  const auto [largeAt, largeLength] = comment(largeOut);
  ASSERT_EQ(smallLength, 1000u);
  ASSERT_EQ(largeLength, kLarge);
  EXPECT_EQ(largeOut.find_first_not_of('x', largeAt + 4), largeAt + 4 + kLarge);
  EXPECT_EQ(largeOut.substr(0, largeAt) + largeOut.substr(largeAt + 4 + kLarge),
            smallOut.substr(0, smallAt) + smallOut.substr(smallAt + 4 + 1000));
  // What the client holds does not grow with the page.
  EXPECT_LT(largeKb - smallKb, 8 * 1024) << smallKb << " kB for a small page, " << largeKb << " kB for 48 MB";
}

// ---------------------------------------------------------------------------
// The version check of a real server against a loopback version page.

class VersionCheckTest : public RemoteTest {
 protected:
  void Start(const std::string& installed, const std::string& page, DWORD lastCheck, bool offline) {
    SetInstallText("", "Version", installed);
    SetInstallText("Nolvex", "VersionPage", page);
    StoreLastCheck(lastCheck);
    setenv("NOLVEX_OFFLINE", offline ? "1" : "0", 1);
    nolvex_ = Create();
    setenv("NOLVEX_OFFLINE", "1", 1);
    ASSERT_NE(nolvex_, nullptr);
  }
  void TearDown() override {
    if (nolvex_ != nullptr) nolvex_->Release();
    RemoteTest::TearDown();
    SetInstallText("", "Version", "2.0.0.327");
  }
  static void StoreLastCheck(DWORD when) {
    IUserSettings* user = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_Settings, nullptr, CLSCTX_INPROC_SERVER, IID_IUserSettings,
                               reinterpret_cast<void**>(&user)),
              S_OK);
    ASSERT_EQ(user->OpenKey(""), S_OK);
    ASSERT_EQ(user->SetBinary("LastVersionCheck", &when, sizeof when), S_OK);
    user->Release();
  }
  static DWORD LastCheck() {
    IUserSettings* user = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_Settings, nullptr, CLSCTX_INPROC_SERVER, IID_IUserSettings,
                               reinterpret_cast<void**>(&user)),
              S_OK);
    DWORD when = 0;
    DWORD size = sizeof when;
    user->OpenKey("");
    user->GetBinary("LastVersionCheck", &when, &size);
    user->Release();
    return when;
  }
  std::string Upgrade() { return Option(nolvex_, "HasUpgrade"); }
  INolvex* nolvex_ = nullptr;
};

TEST_F(VersionCheckTest, NewerVersionOnThePage) {
  LoopbackHttpServer http({LoopbackHttpServer::Answer(200, "Version = 2.1\r\n")});
  DWORD before = static_cast<DWORD>(std::time(nullptr));
  Start("2.0.0.327", http.Url("/version.txt"), 0, false);
  EXPECT_TRUE(WaitUntil([&] { return Upgrade() == "yes"; }, 15000)) << Upgrade();
  EXPECT_TRUE(WaitUntil([&] { return LastCheck() >= before; }, 5000)) << "the check's time is stored";
  EXPECT_EQ(http.Requests().size(), 1u);
}

TEST_F(VersionCheckTest, SameVersionOnThePage) {
  LoopbackHttpServer http({LoopbackHttpServer::Answer(200, "Version = 2.1\r\n")});
  Start("2.1", http.Url("/version.txt"), 0, false);
  EXPECT_TRUE(WaitUntil([&] { return Upgrade() == "no"; }, 15000)) << Upgrade();
}

TEST_F(VersionCheckTest, NumericPartsDecide) {
  LoopbackHttpServer http({LoopbackHttpServer::Answer(200, "name=Nolvex\nversion=2.10\n")});
  Start("2.9", http.Url("/version.txt"), 0, false);
  EXPECT_TRUE(WaitUntil([&] { return Upgrade() == "yes"; }, 15000)) << Upgrade();
}

TEST_F(VersionCheckTest, EightDayRule) {
  LoopbackHttpServer http({LoopbackHttpServer::Answer(200, "version=9.0\n")});
  DWORD now = static_cast<DWORD>(std::time(nullptr));
  Start("2.0", http.Url("/v"), now - (7 * 86400 + 23 * 3600), false);
  // The check's thread ends at once when the check is not due.
  ASSERT_TRUE(WaitUntil([] { return ServerThreads("nv-versioncheck") == 0; }));
  EXPECT_EQ(http.Connections(), 0) << "checked less than 8 days ago";
  EXPECT_EQ(Upgrade(), "unknown");
  nolvex_->Release();
  nolvex_ = nullptr;
  ASSERT_TRUE(WaitUntil([] { return ServerProcesses().empty(); }));

  Start("2.0", http.Url("/v"), now - 8 * 86400, false);
  EXPECT_TRUE(WaitUntil([&] { return Upgrade() == "yes"; }, 15000)) << Upgrade();
}

TEST_F(VersionCheckTest, OfflineStoresNothing) {
  LoopbackHttpServer http({LoopbackHttpServer::Answer(200, "version=9.0\n")});
  Start("2.0", http.Url("/v"), 0, true);
  // A fetch was tried and failed: the check waits to try again.
  ASSERT_TRUE(WaitUntil([] { return ServerThreads("nv-check-retry") == 1; }));
  EXPECT_EQ(http.Connections(), 0);
  EXPECT_EQ(Upgrade(), "unknown");
  EXPECT_EQ(LastCheck(), 0u);
}

}  // namespace

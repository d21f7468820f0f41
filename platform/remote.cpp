#include "platform/remote.h"

#include "platform/activation.h"
#include "platform/fd.h"
#include "platform/files.h"
#include "platform/testhooks.h"
#include "platform/threads.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nvremote {
namespace {

// The first frame of a connection says what it is for.
constexpr std::uint8_t kCreate = 1;
constexpr std::uint8_t kLock = 2;

struct RemoteInterface {
  IID iid;
  MakeProxyFn makeProxy;
  RunStubFn runStub;
};

std::mutex& InterfacesLock() {
  static std::mutex lock;
  return lock;
}
std::vector<RemoteInterface>& Interfaces() {
  static std::vector<RemoteInterface> list;
  return list;
}

bool FindInterface(REFIID iid, RemoteInterface* out) {
  std::lock_guard<std::mutex> guard(InterfacesLock());
  for (const RemoteInterface& r : Interfaces()) {
    if (r.iid == iid) {
      *out = r;
      return true;
    }
  }
  return false;
}

std::recursive_mutex g_gate;
std::atomic<bool> g_stopping{false};

using nvplatform::ReadAll;
using nvplatform::WriteAll;

void PutGuid(CFrameWriter& w, REFGUID g) {
  w.U32(g.Data1).U16(g.Data2).U16(g.Data3).Raw(g.Data4, 8);
}

bool GetGuid(CFrameReader& r, GUID& g) {
  const char* tail = nullptr;
  std::uint32_t d1 = 0;
  std::uint16_t d2 = 0;
  std::uint16_t d3 = 0;
  std::uint64_t d4 = 0;
  if (!r.U32(d1) || !r.U16(d2) || !r.U16(d3) || !r.U64(d4)) return false;
  (void)tail;
  g.Data1 = d1;
  g.Data2 = d2;
  g.Data3 = d3;
  for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<BYTE>(d4 >> (8 * i));
  return true;
}

// ---------------------------------------------------------------------------
// Server side.

struct Connection {
  int fd;
  nvplatform::CPooledThread thread;
  std::atomic<bool> finished{false};
};

struct Listener {
  CLSID clsid{};
  IClassFactory* factory = nullptr;
  int fd = -1;
  int wake[2] = {-1, -1};
  // Held for the one moment descriptors run out: given up, it lets the loop
  // take the waiting connection only to close it (-1 while it could not be had
  // back).
  int spare = -1;
  std::string path;
  std::thread acceptThread;
  std::mutex connectionsLock;
  std::list<std::unique_ptr<Connection>> connections;
  std::atomic<bool> stop{false};
};

std::mutex g_listenersLock;
std::list<std::unique_ptr<Listener>> g_listeners;
DWORD g_nextCookie = 1;
std::list<std::pair<DWORD, Listener*>> g_cookies;

void Reply(int fd, HRESULT hr) {
  CFrameWriter w;
  w.U32(static_cast<std::uint32_t>(hr));
  SendFrame(fd, w.bytes);
}

void Serve(Listener* listener, int fd) {
  if (!PeerIsSameUser(fd)) return;
  std::string frame;
  if (!ReceiveFrame(fd, frame, 64)) return;
  CFrameReader r(frame);
  std::uint8_t kind = 0;
  GUID iid{};
  if (!r.U8(kind) || !GetGuid(r, iid) || !r.Done()) return;
  IClassFactory* factory = listener->factory;
  // Named for what they hold, so a server that does not stop shows why.
  pthread_setname_np(pthread_self(), kind == kCreate ? "nv-object" : "nv-lock");
  if (kind == kCreate) {
    RemoteInterface remote{};
    if (!FindInterface(iid, &remote)) {
      Reply(fd, E_NOINTERFACE);
      return;
    }
    IUnknown* object = nullptr;
    HRESULT hr;
    {
      auto gate = LockServerGate();
      hr = g_stopping ? CO_E_SERVER_STOPPING
                      : factory->CreateInstance(nullptr, iid, reinterpret_cast<void**>(&object));
    }
    if (FAILED(hr) || object == nullptr) {
      Reply(fd, FAILED(hr) ? hr : E_UNEXPECTED);
      return;
    }
    Reply(fd, S_OK);
    try {
      remote.runStub(fd, object);
    } catch (...) {
    }
    object->Release();
  } else if (kind == kLock) {
    {
      auto gate = LockServerGate();
      if (g_stopping) {
        Reply(fd, CO_E_SERVER_STOPPING);
        return;
      }
      factory->LockServer(TRUE);
    }
    Reply(fd, S_OK);
    // The lock lasts as long as the connection; nothing more is to come.
    char byte;
    while (recv(fd, &byte, 1, 0) < 0 && errno == EINTR) {
    }
    factory->LockServer(FALSE);
  }
}

void ReapFinished(Listener* listener, bool all) {
  std::list<std::unique_ptr<Connection>> done;
  {
    std::lock_guard<std::mutex> guard(listener->connectionsLock);
    for (auto it = listener->connections.begin(); it != listener->connections.end();) {
      if (all) shutdown((*it)->fd, SHUT_RDWR);
      if (all || (*it)->finished) {
        done.push_back(std::move(*it));
        it = listener->connections.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& c : done) {
    c->thread.join();
    close(c->fd);
  }
}

void AcceptLoopOnce(Listener* listener);

// A failure here (memory) must not end the server: the loop goes on.
void AcceptLoop(Listener* listener) {
  pthread_setname_np(pthread_self(), "nv-accept");
  while (!listener->stop) {
    try {
      AcceptLoopOnce(listener);
    } catch (...) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
}

// Any descriptor will do as the spare; this one needs no path.
int TakeSpare(const Listener* listener) { return fcntl(listener->wake[0], F_DUPFD_CLOEXEC, 0); }

// How long the loop leaves its socket alone when it could take nothing at all.
constexpr int kAcceptPauseMs = 100;

// The connection waiting cannot be taken until something is given back; it
// stays queued, so the socket keeps saying it is ready.
bool OutOfResources(int error) {
  return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

int Accept(const Listener* listener, nvhooks::AcceptStep step) {
  if (const int refused = nvhooks::TellAcceptStep(step)) {
    errno = refused;
    return -1;
  }
  return accept4(listener->fd, nullptr, nullptr, SOCK_CLOEXEC);
}

// Takes the waiting connection in place of the spare only to close it: its
// client hears at once that it was not served (and may try again) rather than
// waiting in the queue while the loop finds it ready again and again. False
// when the loop must pause instead.
bool Shed(Listener* listener) {
  if (listener->spare < 0) return false;
  close(listener->spare);
  listener->spare = -1;
  const int fd = Accept(listener, nvhooks::AcceptStep::kShed);
  const int error = errno;
  if (fd >= 0) close(fd);
  listener->spare = TakeSpare(listener);
  return fd >= 0 || !OutOfResources(error);
}

void AcceptLoopOnce(Listener* listener) {
  bool pause = false;
  for (;;) {
    if (listener->spare < 0) listener->spare = TakeSpare(listener);
    // A pause watches only the wake pipe, so a stop still ends it.
    pollfd fds[2] = {{pause ? -1 : listener->fd, POLLIN, 0}, {listener->wake[0], POLLIN, 0}};
    int n = poll(fds, 2, pause ? kAcceptPauseMs : 1000);
    ReapFinished(listener, false);
    if (listener->stop) return;
    pause = false;
    if (n <= 0 || (fds[0].revents & POLLIN) == 0) continue;
    int fd = Accept(listener, nvhooks::AcceptStep::kTake);
    if (fd < 0) {
      // Anything else (the client gave up, a signal) passes: the next round
      // tries again.
      if (OutOfResources(errno) && !Shed(listener)) {
        nvhooks::TellAcceptStep(nvhooks::AcceptStep::kPause);
        pause = true;
      }
      continue;
    }
    std::unique_ptr<Connection> connection;
    try {
      connection = std::make_unique<Connection>();
      connection->fd = fd;
      Connection* c = connection.get();
      c->thread = nvplatform::CPooledThread([listener, c] {
        pthread_setname_np(pthread_self(), "nv-connection");
        try {
          Serve(listener, c->fd);
        } catch (...) {
        }
        shutdown(c->fd, SHUT_RDWR);
        c->finished = true;
      });
    } catch (...) {
      close(fd);
      continue;
    }
    std::lock_guard<std::mutex> guard(listener->connectionsLock);
    listener->connections.push_back(std::move(connection));
  }
}

// ---------------------------------------------------------------------------
// Client side.

// A server this client started, watched until it exits. Where the kernel
// cannot watch another process, a server is taken for gone once it has not
// answered for a while, so a client never waits for ever on one that quit.
class StartedServer {
 public:
  StartedServer() = default;
  StartedServer(const StartedServer&) = delete;
  StartedServer& operator=(const StartedServer&) = delete;
  ~StartedServer() { Forget(); }

  void Watch(pid_t pid) {
    Forget();
    started_ = std::chrono::steady_clock::now();
    watch_ = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    gone_ = watch_ < 0 && errno == ESRCH;
    watched_ = true;
  }
  // True before anything was started, and once the started server has exited.
  bool Gone() const {
    if (!watched_ || gone_) return true;
    if (watch_ < 0) return std::chrono::steady_clock::now() - started_ > std::chrono::milliseconds(500);
    pollfd p{watch_, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
  }

 private:
  void Forget() {
    if (watch_ >= 0) close(watch_);
    watch_ = -1;
  }
  int watch_ = -1;
  bool watched_ = false;
  bool gone_ = false;
  std::chrono::steady_clock::time_point started_;
};

// Starts `program` with "-Embedding" in a session of its own, detached from
// this process (a grandchild, so it never becomes a zombie here); the
// grandchild's id, or -1 when it could not start.
pid_t StartServer(const std::string& program) {
  int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (devnull < 0) return -1;
  int told[2];
  if (pipe2(told, O_CLOEXEC) != 0) {
    close(devnull);
    return -1;
  }
  std::string arg0 = program;
  std::string arg1 = "-Embedding";
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  pid_t child = fork();
  if (child == 0) {
    setsid();
    pid_t grandchild = fork();
    if (grandchild != 0) {
      const bool said = write(told[1], &grandchild, sizeof grandchild) == sizeof grandchild;
      _exit(grandchild < 0 || !said ? 1 : 0);
    }
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    // The pipe stays open up to the exec, which closes it: a program that cannot
    // be run says so here instead of being waited for.
    dup2(told[1], 3);
    fcntl(3, F_SETFD, FD_CLOEXEC);
    close_range(4, ~0u, 0);
    execv(argv[0], argv);
    const int failed = errno;
    if (write(3, &failed, sizeof failed) < 0) _exit(127);
    _exit(127);
  }
  close(devnull);
  close(told[1]);
  pid_t server = -1;
  if (child > 0) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        read(told[0], &server, sizeof server) != static_cast<ssize_t>(sizeof server)) {
      server = -1;
    }
    // Nothing more (end of file) once the program runs; its errno when it could not.
    int failed = 0;
    ssize_t n;
    while ((n = read(told[0], &failed, sizeof failed)) < 0 && errno == EINTR) {
    }
    if (server >= 0 && n != 0) server = -1;
  }
  close(told[0]);
  return server;
}

int ConnectTo(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

// A connection to the server for `kind`, answered S_OK; starts the server when
// nobody listens. -1 with *result the failure otherwise.
int Attach(REFCLSID clsid, const std::string& program, std::uint8_t kind, REFIID iid, HRESULT* result) {
  std::string path = LocalServerSocketPath(clsid);
  if (path.empty()) {
    *result = CO_E_SERVER_EXEC_FAILURE;
    return -1;
  }
  using Clock = std::chrono::steady_clock;
  auto deadline = Clock::now() + std::chrono::milliseconds(ServerStartTimeout());
  StartedServer started;
  int pauseMs = 5;
  for (;;) {
    int fd = ConnectTo(path);
    if (fd >= 0) {
      CFrameWriter w;
      w.U8(kind);
      PutGuid(w, iid);
      std::string answer;
      if (SendFrame(fd, w.bytes) && ReceiveFrame(fd, answer, 64)) {
        CFrameReader r(answer);
        std::uint32_t hr = 0;
        if (r.U32(hr) && r.Done()) {
          if (static_cast<HRESULT>(hr) == S_OK) {
            *result = S_OK;
            return fd;
          }
          if (static_cast<HRESULT>(hr) != CO_E_SERVER_STOPPING) {
            close(fd);
            *result = static_cast<HRESULT>(hr);
            return -1;
          }
        }
      }
      // The server is going away; the next one is started once it is gone.
      close(fd);
    } else if (errno == ENOENT || errno == ECONNREFUSED) {
      // Nobody listens. Where something other than a socket holds the path, no
      // server ever will: that is said at once rather than after the wait.
      const HRESULT blocked = CheckSocketPath(path, nullptr);
      if (FAILED(blocked)) {
        *result = blocked;
        return -1;
      }
      // The server started here may still be coming up, however slowly:
      // another one now would only find it holding the instance lock. Once it
      // has exited (it found the last one still holding the lock), the next is
      // started.
      if (started.Gone()) {
        const pid_t server = StartServer(program);
        if (server < 0) {
          *result = CO_E_SERVER_EXEC_FAILURE;
          return -1;
        }
        started.Watch(server);
      }
    } else {
      // The path itself is at fault (too long, not to be reached).
      SetLastErrorFromErrno();
      const HRESULT blocked = CheckSocketPath(path, nullptr);
      *result = FAILED(blocked) ? blocked : HResultFromLastError();
      return -1;
    }
    if (Clock::now() >= deadline) {
      *result = CO_E_SERVER_EXEC_FAILURE;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    pauseMs = pauseMs < 50 ? pauseMs * 2 : 50;
  }
}

// The client's class object: holds no connection of its own, so it outlives
// server restarts; each object and each lock gets a new one.
class CLocalClassObject : public IClassFactory {
 public:
  CLocalClassObject(REFCLSID clsid, std::string program) : clsid_(clsid), program_(std::move(program)) {}

  static std::span<const InterfaceEntry> Interfaces() {
    static constexpr InterfaceEntry table[] = {Entry<CLocalClassObject, IClassFactory>(IID_IClassFactory)};
    return table;
  }

  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    HRESULT hr = S_OK;
    int fd = Attach(clsid_, program_, kCreate, riid, &hr);
    if (fd < 0) return hr;
    RemoteInterface remote{};
    if (!FindInterface(riid, &remote)) {
      close(fd);
      return E_NOINTERFACE;
    }
    IUnknown* proxy = remote.makeProxy(fd);
    if (proxy == nullptr) return E_OUTOFMEMORY;
    *ppv = proxy;
    return S_OK;
  }

  HRESULT LockServer(BOOL lock) override {
    std::lock_guard<std::mutex> guard(locksLock_);
    if (lock) {
      HRESULT hr = S_OK;
      int fd = Attach(clsid_, program_, kLock, IID_IUnknown, &hr);
      if (fd < 0) return hr;
      locks_.push_back(fd);
    } else if (!locks_.empty()) {
      close(locks_.back());
      locks_.pop_back();
    }
    return S_OK;
  }

 protected:
  ~CLocalClassObject() {
    for (int fd : locks_) close(fd);
  }

 private:
  CLSID clsid_;
  std::string program_;
  std::mutex locksLock_;
  std::vector<int> locks_;
};

}  // namespace

bool SendFrame(int fd, const std::string& bytes) {
  if (bytes.size() > kMaxFrame) return false;
  char head[4];
  auto n = static_cast<std::uint32_t>(bytes.size());
  for (int i = 0; i < 4; ++i) head[i] = static_cast<char>(n >> (8 * i));
  // One write where it fits, so small calls go out as one packet.
  if (bytes.size() <= 4096) {
    char buffer[4100];
    std::memcpy(buffer, head, 4);
    std::memcpy(buffer + 4, bytes.data(), bytes.size());
    return WriteAll(fd, buffer, bytes.size() + 4);
  }
  return WriteAll(fd, head, 4) && WriteAll(fd, bytes.data(), bytes.size());
}

bool ReceiveFrame(int fd, std::string& bytes, std::uint32_t cap) {
  unsigned char head[4];
  if (!ReadAll(fd, reinterpret_cast<char*>(head), 4)) return false;
  std::uint32_t n = head[0] | (head[1] << 8) | (head[2] << 16) | (static_cast<std::uint32_t>(head[3]) << 24);
  if (n > cap || n > kMaxFrame) return false;
  bytes.resize(n);
  return ReadAll(fd, bytes.data(), n);
}

CFrameWriter& CFrameWriter::U16(std::uint16_t v) {
  char b[2] = {static_cast<char>(v), static_cast<char>(v >> 8)};
  return Raw(b, 2);
}
CFrameWriter& CFrameWriter::U32(std::uint32_t v) {
  char b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<char>(v >> (8 * i));
  return Raw(b, 4);
}
CFrameWriter& CFrameWriter::U64(std::uint64_t v) {
  char b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<char>(v >> (8 * i));
  return Raw(b, 8);
}
CFrameWriter& CFrameWriter::Bytes(const void* data, std::uint32_t length) {
  U32(length);
  return Raw(data, length);
}
CFrameWriter& CFrameWriter::Text(const char* text) {
  if (text == nullptr) return U8(0);
  U8(1);
  return Bytes(text, static_cast<std::uint32_t>(std::strlen(text)));
}

bool CFrameReader::Take(void* out, std::size_t n) {
  if (!ok_ || data_.size() - pos_ < n) {
    ok_ = false;
    return false;
  }
  std::memcpy(out, data_.data() + pos_, n);
  pos_ += n;
  return true;
}
bool CFrameReader::U8(std::uint8_t& v) { return Take(&v, 1); }
bool CFrameReader::U16(std::uint16_t& v) {
  unsigned char b[2];
  if (!Take(b, 2)) return false;
  v = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
  return true;
}
bool CFrameReader::U32(std::uint32_t& v) {
  unsigned char b[4];
  if (!Take(b, 4)) return false;
  v = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
  return true;
}
bool CFrameReader::U64(std::uint64_t& v) {
  unsigned char b[8];
  if (!Take(b, 8)) return false;
  v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | b[i];
  return true;
}
bool CFrameReader::Bytes(const char*& data, std::uint32_t& length) {
  if (!U32(length)) return false;
  if (data_.size() - pos_ < length) {
    ok_ = false;
    return false;
  }
  data = data_.data() + pos_;
  pos_ += length;
  return true;
}
bool CFrameReader::Text(std::string& text, bool& present) {
  std::uint8_t flag = 0;
  if (!U8(flag) || flag > 1) return ok_ = false;
  present = flag == 1;
  text.clear();
  if (!present) return true;
  const char* data = nullptr;
  std::uint32_t length = 0;
  if (!Bytes(data, length)) return false;
  if (std::memchr(data, 0, length) != nullptr) return ok_ = false;
  text.assign(data, length);
  return true;
}

void RegisterRemoteInterface(REFIID iid, MakeProxyFn makeProxy, RunStubFn runStub) {
  std::lock_guard<std::mutex> guard(InterfacesLock());
  for (RemoteInterface& r : Interfaces()) {
    if (r.iid == iid) {
      r.makeProxy = makeProxy;
      r.runStub = runStub;
      return;
    }
  }
  Interfaces().push_back(RemoteInterface{iid, makeProxy, runStub});
}

std::string LocalServerSocketPath(REFCLSID clsid) {
  std::string folder = RuntimeFolder();
  if (folder.empty()) return {};
  return folder + "/" + GuidToText(clsid) + ".sock";
}

HRESULT CheckSocketPath(const std::string& path, std::string* why) {
  auto fault = [&](HRESULT code, const char* text) {
    if (why != nullptr) *why = path + text;
    return code;
  };
  if (path.size() >= sizeof(sockaddr_un::sun_path)) {
    return fault(HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE), " is too long for a socket");
  }
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return S_OK;
    const int err = errno;
    const HRESULT code = HRESULT_FROM_WIN32(Win32ErrorFromErrno(err));
    if (why != nullptr) *why = path + " cannot be reached: " + std::strerror(err);
    return code;
  }
  if (S_ISSOCK(st.st_mode)) return S_OK;
  const HRESULT taken = HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
  if (S_ISDIR(st.st_mode)) return fault(taken, " is a folder, not a socket");
  if (S_ISREG(st.st_mode)) return fault(taken, " is a file, not a socket");
  return fault(taken, " is not a socket");
}

HRESULT GetLocalClassObject(REFCLSID clsid, const std::string& program, REFIID riid, void** ppv) {
  return ComObject<CLocalClassObject>::CreateInstance(riid, ppv, clsid, program);
}

DWORD ServerStartTimeout() { return static_cast<DWORD>(nvhooks::Read(nvhooks::kServerStartMs)); }

std::unique_lock<std::recursive_mutex> LockServerGate() { return std::unique_lock<std::recursive_mutex>(g_gate); }

void SetServerStopping() { g_stopping = true; }

bool PeerIsSameUser(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials) {
    return false;
  }
  return credentials.uid == geteuid();
}

}  // namespace nvremote

using nvremote::Listener;

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD context, DWORD, DWORD* cookie) {
  if (factory == nullptr || cookie == nullptr) return E_POINTER;
  *cookie = 0;
  if ((context & CLSCTX_LOCAL_SERVER) == 0) return E_INVALIDARG;
  IClassFactory* classFactory = nullptr;
  HRESULT hr = factory->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&classFactory));
  if (FAILED(hr)) return hr;
  auto listener = std::make_unique<Listener>();
  listener->clsid = clsid;
  listener->factory = classFactory;
  listener->path = nvremote::LocalServerSocketPath(clsid);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  auto fail = [&](HRESULT code) {
    if (listener->fd >= 0) close(listener->fd);
    if (listener->spare >= 0) close(listener->spare);
    if (listener->wake[0] >= 0) close(listener->wake[0]);
    if (listener->wake[1] >= 0) close(listener->wake[1]);
    classFactory->Release();
    return code;
  };
  if (listener->path.empty() || listener->path.size() >= sizeof address.sun_path) {
    return fail(HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME));
  }
  std::memcpy(address.sun_path, listener->path.c_str(), listener->path.size() + 1);
  // Accepts follow a poll, and a connection may go in between: no accept may
  // block the loop.
  listener->fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listener->fd < 0 || pipe2(listener->wake, O_CLOEXEC) != 0 ||
      (listener->spare = nvremote::TakeSpare(listener.get())) < 0) {
    SetLastErrorFromErrno();
    return fail(HResultFromLastError());
  }
  // The caller holds the program's single-instance lock: a socket left here
  // belongs to a server that is gone. Anything else is not the server's to
  // remove.
  const HRESULT blocked = nvremote::CheckSocketPath(listener->path, nullptr);
  if (FAILED(blocked)) return fail(blocked);
  unlink(listener->path.c_str());
  if (bind(listener->fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener->fd, 64) != 0) {
    SetLastErrorFromErrno();
    return fail(HResultFromLastError());
  }
  Listener* raw = listener.get();
  try {
    raw->acceptThread = std::thread(nvremote::AcceptLoop, raw);
  } catch (...) {
    unlink(raw->path.c_str());
    return fail(E_OUTOFMEMORY);
  }
  std::lock_guard<std::mutex> guard(nvremote::g_listenersLock);
  *cookie = nvremote::g_nextCookie++;
  nvremote::g_cookies.emplace_back(*cookie, raw);
  nvremote::g_listeners.push_back(std::move(listener));
  return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie) {
  std::unique_ptr<Listener> listener;
  {
    std::lock_guard<std::mutex> guard(nvremote::g_listenersLock);
    for (auto it = nvremote::g_cookies.begin(); it != nvremote::g_cookies.end(); ++it) {
      if (it->first != cookie) continue;
      for (auto l = nvremote::g_listeners.begin(); l != nvremote::g_listeners.end(); ++l) {
        if (l->get() == it->second) {
          listener = std::move(*l);
          nvremote::g_listeners.erase(l);
          break;
        }
      }
      nvremote::g_cookies.erase(it);
      break;
    }
  }
  if (listener == nullptr) return E_INVALIDARG;
  // No new client from here on; those already connected are ended.
  unlink(listener->path.c_str());
  listener->stop = true;
  const char byte = 1;
  (void)!write(listener->wake[1], &byte, 1);
  listener->acceptThread.join();
  close(listener->fd);
  nvremote::ReapFinished(listener.get(), true);
  if (listener->spare >= 0) close(listener->spare);
  close(listener->wake[0]);
  close(listener->wake[1]);
  listener->factory->Release();
  return S_OK;
}

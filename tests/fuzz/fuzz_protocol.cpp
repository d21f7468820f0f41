// The cross-process protocol, server side: the bytes sent on a connection to a
// registered local server (after a valid request for an object when the first
// byte is odd; that byte only chooses), until the peer has sent all; the server
// answers, or drops the connection, and serves on.
//
// The server is the real one in this process: the host's class factory, the
// translation object with its worker and pipes, behind the real stub. Only what
// lies beyond the object is stood in for: the dictionary service (which answers
// without files), an installation folder whose one transfer module cannot load
// (so a job copies its page word by word), and no pause in Read, so a run takes
// as long as its calls, whatever the machine.

#include "dictionary/Dic.h"
#include "platform/activation.h"
#include "platform/fd.h"
#include "platform/registry.h"
#include "platform/remote.h"
#include "platform/testhooks.h"
#include "server/Host.h"
#include "server/Nolvex.h"
#include "tests/fuzz/FuzzFolder.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

void RegisterStubDictionary() {
  HKEY key = nullptr;
  const std::string path = "CLSID\\" + GuidToText(CLSID_Dic) + "\\InprocServer32";
  const char* module = NV_FUZZ_STUBDIC_PATH;
  if (RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
          ERROR_SUCCESS ||
      RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(module),
                     static_cast<DWORD>(std::strlen(module) + 1)) != ERROR_SUCCESS) {
    std::abort();
  }
  RegCloseKey(key);
}

// Registered for the whole run and revoked at exit, as the server program does.
class CServer {
 public:
  CServer() {
    const std::string& folder = nvfuzz::Folder();
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    setenv("NOLVEX_PLATFORM_ROOT", (folder + "/platform").c_str(), 1);
    std::filesystem::create_directories(folder + "/install/bin");
    nvfuzz::WriteBytes(folder + "/install/bin/T0916.DLL", "", 0);
    nvserver::g_dirRoot = (folder + "/install").c_str();
    nvserver::g_dicUser = (folder + "/install/user/").c_str();
    nvhooks::Set(nvhooks::ReadPause{0});
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) std::abort();
    RegisterStubDictionary();
    factory_ = nvserver::NewClassFactory();
    if (factory_ == nullptr ||
        FAILED(CoRegisterClassObject(CLSID_Nolvex, factory_, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie_))) {
      std::abort();
    }
    path_ = nvremote::LocalServerSocketPath(CLSID_Nolvex);
  }
  ~CServer() {
    CoRevokeClassObject(cookie_);
    factory_->Release();
  }
  const std::string& path() const { return path_; }

 private:
  IClassFactory* factory_ = nullptr;
  DWORD cookie_ = 0;
  std::string path_;
};

std::string CreateRequest() {
  nvremote::CFrameWriter w;
  w.U8(1).U32(IID_INolvex.Data1).U16(IID_INolvex.Data2).U16(IID_INolvex.Data3).Raw(IID_INolvex.Data4, 8);
  nvremote::CFrameWriter framed;
  framed.U32(static_cast<std::uint32_t>(w.bytes.size())).Raw(w.bytes.data(), w.bytes.size());
  return framed.bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const CServer server;
  const std::string& path = server.path();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::abort();
  // Answers are read as they come, so no send waits on a full socket.
  std::thread reader([fd] {
    char buffer[65536];
    while (recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
  });
  const std::string request = CreateRequest();
  if ((data[0] & 1) == 0 || nvplatform::WriteAll(fd, request.data(), request.size())) {
    nvplatform::WriteAll(fd, data + 1, size - 1);
  }
  // The server ends the object (its job, its worker) once the peer has gone,
  // and only then closes the connection, so each run ends with its object.
  shutdown(fd, SHUT_WR);
  reader.join();
  close(fd);
  return 0;
}

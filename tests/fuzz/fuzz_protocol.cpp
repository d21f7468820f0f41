// The cross-process protocol, server side: the bytes sent on a connection to a
// registered local server (after a valid request for an object when the first
// byte is odd), until the peer has sent all; the server answers, or drops the
// connection, and serves on.

#include "platform/activation.h"
#include "platform/fd.h"
#include "platform/remote.h"
#include "server/Nolvex.h"
#include "tests/fuzz/FuzzFolder.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Answers every call: texts and sizes filled, searches that end at once.
class CFakeNolvex final : public INolvex {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IUnknown && riid != IID_INolvex) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    *ppv = static_cast<INolvex*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT Open() override { return S_OK; }
  HRESULT Close() override { return S_OK; }
  HRESULT EnumLanguagePairs(HANDLE* iterator, BYTE* source, BYTE* target) override {
    *source = 0x09;
    *target = 0x16;
    *iterator = *iterator == nullptr ? reinterpret_cast<HANDLE>(this) : nullptr;
    return *iterator != nullptr ? S_OK : S_FALSE;
  }
  HRESULT SetLanguages(WORD, WORD) override { return S_OK; }
  HRESULT SetOption(const char*, const char*) override { return S_OK; }
  HRESULT GetOption(const char*, char* buffer, DWORD* size) override { return Answer(buffer, size); }
  HRESULT EnumUserDictionaries(HANDLE* iterator, BYTE, BYTE, char* buffer, DWORD* size) override {
    *iterator = *iterator == nullptr ? reinterpret_cast<HANDLE>(this) : nullptr;
    return Answer(buffer, size);
  }
  HRESULT AddUserDictionary(const char*) override { return S_OK; }
  HRESULT RemoveUserDictionary(const char*) override { return S_OK; }
  HRESULT BeginTranslation() override { return S_OK; }
  HRESULT EndTranslation() override { return S_OK; }
  HRESULT Write(const char*, DWORD) override { return S_OK; }
  HRESULT Read(char* buffer, DWORD* length) override {
    DWORD n = *length < 5 ? *length : 5;
    std::memcpy(buffer, "<p>x<", n);
    *length = n;
    return n != 0 ? S_OK : S_FALSE;
  }
  HRESULT WriteText(const char*, DWORD) override { return S_OK; }
  HRESULT ReadText(char* buffer, DWORD* size, BOOL* more) override {
    *more = 0;
    return Answer(buffer, size);
  }

 private:
  static HRESULT Answer(char* buffer, DWORD* size) {
    static const char kText[] = "yes";
    if (buffer == nullptr || *size < sizeof kText) {
      *size = sizeof kText;
      return static_cast<HRESULT>(0x80070018);
    }
    std::memcpy(buffer, kText, sizeof kText);
    *size = sizeof kText;
    return S_OK;
  }
};

class CFakeFactory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IUnknown && riid != IID_IClassFactory) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    *ppv = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown*, REFIID riid, void** ppv) override { return object_.QueryInterface(riid, ppv); }
  HRESULT LockServer(BOOL) override { return S_OK; }

 private:
  CFakeNolvex object_;
};

// Registered for the whole run and revoked at exit, as a server does.
class CServer {
 public:
  CServer() {
    setenv("XDG_RUNTIME_DIR", nvfuzz::Folder().c_str(), 1);
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) ||
        FAILED(CoRegisterClassObject(CLSID_Nolvex, &factory_, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie_))) {
      std::abort();
    }
    path_ = nvremote::LocalServerSocketPath(CLSID_Nolvex);
  }
  ~CServer() { CoRevokeClassObject(cookie_); }
  const std::string& path() const { return path_; }

 private:
  CFakeFactory factory_;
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
  if (size == 0 || (data[0] & 1) == 0 || nvplatform::WriteAll(fd, request.data(), request.size())) {
    nvplatform::WriteAll(fd, data, size);
  }
  shutdown(fd, SHUT_WR);
  reader.join();
  close(fd);
  return 0;
}

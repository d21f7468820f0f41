#pragma once
// Calls into a local server from other processes. The server listens on a
// Unix-domain socket in the runtime folder, one per class; each remote object
// and each server lock has a connection of its own, so a client that goes away
// releases what it held. Frames are a 32-bit little-endian length and the
// bytes; no frame is larger than kMaxFrame, and a peer that sends anything else
// loses its connection.
//
// An interface becomes callable across processes once its proxy and stub are
// registered (RegisterRemoteInterface) in both processes.

#include "platform/com.h"

#include <cstdint>
#include <mutex>
#include <string>

constexpr DWORD REGCLS_SINGLEUSE = 0;
constexpr DWORD REGCLS_MULTIPLEUSE = 1;
constexpr HRESULT CO_E_SERVER_STOPPING = static_cast<HRESULT>(0x80004028);

// Serves `factory` for `clsid` to other processes of the same user until revoked.
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD context, DWORD flags, DWORD* cookie);
// Stops listening, ends every connection and waits for their threads.
HRESULT CoRevokeClassObject(DWORD cookie);

namespace nvremote {

constexpr std::uint32_t kMaxFrame = 1u << 20;

bool SendFrame(int fd, const std::string& bytes);
// False on end of connection, error, or a length above `cap`.
bool ReceiveFrame(int fd, std::string& bytes, std::uint32_t cap = kMaxFrame);

// Little-endian fields of a frame.
class CFrameWriter {
 public:
  CFrameWriter& U8(std::uint8_t v) { return Raw(&v, 1); }
  CFrameWriter& U16(std::uint16_t v);
  CFrameWriter& U32(std::uint32_t v);
  CFrameWriter& U64(std::uint64_t v);
  // A length and the bytes.
  CFrameWriter& Bytes(const void* data, std::uint32_t length);
  // Present flag, length and the bytes; null is "absent".
  CFrameWriter& Text(const char* text);
  CFrameWriter& Raw(const void* data, std::size_t length) {
    bytes.append(static_cast<const char*>(data), length);
    return *this;
  }
  std::string bytes;
};

// Every read checks the bytes left; once one fails, all later ones fail.
class CFrameReader {
 public:
  explicit CFrameReader(const std::string& frame) : data_(frame) {}
  bool U8(std::uint8_t& v);
  bool U16(std::uint16_t& v);
  bool U32(std::uint32_t& v);
  bool U64(std::uint64_t& v);
  // Points into the frame.
  bool Bytes(const char*& data, std::uint32_t& length);
  // A text without a 0 byte inside; `present` false for an absent one.
  bool Text(std::string& text, bool& present);
  bool Done() const { return ok_ && pos_ == data_.size(); }
  bool Ok() const { return ok_; }

 private:
  bool Take(void* out, std::size_t n);
  const std::string& data_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

// A proxy that owns connection `fd` (closes it on its last Release); null when
// memory ran out (the connection is then closed).
using MakeProxyFn = IUnknown* (*)(int fd);
// Serves calls on `object` over `fd` until the peer goes or breaks the protocol.
using RunStubFn = void (*)(int fd, IUnknown* object);
void RegisterRemoteInterface(REFIID iid, MakeProxyFn makeProxy, RunStubFn runStub);

// The socket of a local server class.
std::string LocalServerSocketPath(REFCLSID clsid);

// Whether a server can listen at socket path `path`: S_OK when nothing is there
// or a socket is. Anything else stays, and no server could ever listen there:
// the failure's code and, in *why when given, a text that names the path and
// the fault ("... is a folder, not a socket").
HRESULT CheckSocketPath(const std::string& path, std::string* why);

// The client's class object of a local server registered as `program`.
HRESULT GetLocalClassObject(REFCLSID clsid, const std::string& program, REFIID riid, void** ppv);

// How long a client waits for a server to start (ms): nvhooks::kServerStartMs.
DWORD ServerStartTimeout();

// The server's gate: object creation and the stop decision take it, so no
// client gets an object from a server that is quitting. Recursive, since a
// server lock changes under it and the stop rule takes it again.
std::unique_lock<std::recursive_mutex> LockServerGate();
// Under the gate: from now on creations and locks are answered
// CO_E_SERVER_STOPPING, and the client starts a new server.
void SetServerStopping();

// Checks the peer of a connected socket: true when it runs as this user.
bool PeerIsSameUser(int fd);

}  // namespace nvremote

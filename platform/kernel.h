#pragma once
// Inside the stand-in layer only: every HANDLE it gives out points at one of these
// objects, so one CloseHandle closes files, find handles, events and mutexes alike.

#include "platform/types.h"

#include <cstdint>
#include <memory>

namespace nvplatform {

enum class ObjectKind { File, Find, Event, Mutex };

class KernelObject {
 public:
  explicit KernelObject(ObjectKind kind) : kind_(kind) {}
  virtual ~KernelObject() { magic_ = 0; }
  KernelObject(const KernelObject&) = delete;
  KernelObject& operator=(const KernelObject&) = delete;

  ObjectKind kind() const { return kind_; }
  // Catches handles that are not ours (a module, a pointer of some other kind).
  bool live() const { return magic_ == kMagic; }

 private:
  static constexpr std::uint32_t kMagic = 0x4E564B4Fu;
  std::uint32_t magic_ = kMagic;
  ObjectKind kind_;
};

inline KernelObject* AnyObjectFromHandle(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return nullptr;
  auto* object = static_cast<KernelObject*>(handle);
  return object->live() ? object : nullptr;
}

// The object behind `handle` when it is one of T's kind; else null, with
// ERROR_INVALID_HANDLE as the last error.
template <class T>
T* ObjectFromHandle(HANDLE handle) {
  KernelObject* object = AnyObjectFromHandle(handle);
  if (object == nullptr || object->kind() != T::kKind) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return static_cast<T*>(object);
}

// The handle takes over the object; CloseHandle ends it.
inline HANDLE ToHandle(std::unique_ptr<KernelObject> object) { return object.release(); }

}  // namespace nvplatform

#pragma once
// The two counts that decide when a server module may go: its server locks
// (LockServer, and the class factories that hold one for their lifetime) and
// its live objects. An in-process server may be unloaded once both are 0; the
// local server stops then. Each server module has one ServerModule, and each of
// its classes names it (a static TheModule(), through which ComObject counts
// the class's objects), so a module has exactly one pair of counts.

#include "platform/types.h"

#include <atomic>

class ServerModule {
 public:
  // `changed` runs after every LockServer and after the last live object has
  // gone: the local server's stop rule.
  constexpr explicit ServerModule(void (*changed)() = nullptr) : changed_(changed) {}
  ServerModule(const ServerModule&) = delete;
  ServerModule& operator=(const ServerModule&) = delete;

  LONG LockCount() const { return locks_.load(); }
  LONG ObjectCount() const { return objects_.load(); }
  // DllCanUnloadNow's answer: S_OK once no lock and no live object is left.
  HRESULT CanUnloadNow() const { return LockCount() == 0 && ObjectCount() == 0 ? S_OK : S_FALSE; }

  // IClassFactory::LockServer.
  void LockServer(bool lock) {
    if (lock) {
      ++locks_;
    } else {
      --locks_;
    }
    if (changed_ != nullptr) changed_();
  }
  // The lock of a class factory that holds one while it lives; a factory comes
  // and goes without running `changed`.
  void HoldLock() { ++locks_; }
  void DropLock() { --locks_; }

  void ObjectCreated() { ++objects_; }
  void ObjectDestroyed() {
    if (--objects_ == 0 && changed_ != nullptr) changed_();
  }

 private:
  void (*changed_)();
  std::atomic<LONG> locks_{0};
  std::atomic<LONG> objects_{0};
};

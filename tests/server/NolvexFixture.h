#pragma once
// Helpers of the translation server's tests: the stand-in dictionary in the
// test's registry, the real programs run as an installer would, and one job
// driven the way a client drives it.

#include "../support/Program.h"
#include "../support/TestEnv.h"
#include "../support/Timing.h"
#include "platform/activation.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/testhooks.h"
#include "dictionary/Dic.h"
#include "server/Nolvex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <system_error>
#include <functional>
#include <set>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace nvtest {

// Runs a program with arguments and waits for it; its exit status, -1 when it
// could not start or did not end within Scaled(limitMs).
inline int RunProgram(const std::string& program, std::vector<std::string> args, int limitMs = 30000,
                      const std::string& output = "") {
  args.insert(args.begin(), program);
  ProgramRun how;
  how.output = output;
  how.limitMs = limitMs;
  return RunProgram(args, how);
}

inline std::string ServerProgram() { return (BinDir() / "Nolvex").string(); }

// A switch of the programs this test starts, set while it lives and then put
// back as it was; a server already running keeps the value it started with.
class ProgramSwitch {
 public:
  ProgramSwitch(const nvhooks::EnvSwitch& which, unsigned long value) : name_(which.name) {
    const char* old = std::getenv(name_);
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv(name_, std::to_string(value).c_str(), 1);
  }
  ~ProgramSwitch() {
    if (had_) setenv(name_, old_.c_str(), 1);
    else unsetenv(name_);
  }
  ProgramSwitch(const ProgramSwitch&) = delete;
  ProgramSwitch& operator=(const ProgramSwitch&) = delete;

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

// Registers the stand-in dictionary as "Zarvek.Nolvex.Dic" in this test's registry.
inline void RegisterStubDictionary() {
  HKEY key = nullptr;
  std::string path = "CLSID\\" + GuidToText(CLSID_Dic) + "\\InprocServer32";
  ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const char* module = NV_STUBDIC_PATH;
  ASSERT_EQ(RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(module),
                           static_cast<DWORD>(std::strlen(module) + 1)),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

inline void UnregisterStubDictionary() {
  RegDeleteKeyA(HKEY_CLASSES_ROOT, ("CLSID\\" + GuidToText(CLSID_Dic) + "\\InprocServer32").c_str());
}

// Sets an installation value of the settings store (HKLM\Software\Zarvek\<section>).
inline void SetInstallText(const std::string& section, const char* name, const std::string& value) {
  std::string path = "Software\\Zarvek" + (section.empty() ? "" : "\\" + section);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>(value.size() + 1)),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

// True while a server holds the single-instance lock.
inline bool ServerRunning() {
  std::string path = std::string(RuntimeFolder()) + "/Nolvex.exe.lock";
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
  if (!held) flock(fd, LOCK_UN);
  close(fd);
  return held;
}

// The server processes of this test's runtime folder, whether or not they hold
// the instance lock yet (one that was started late may not).
inline std::vector<pid_t> ServerProcesses() {
  std::vector<pid_t> found;
  std::error_code ec;
  const std::string runtime = std::string("XDG_RUNTIME_DIR=") + std::getenv("XDG_RUNTIME_DIR");
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::filesystem::path exe = std::filesystem::read_symlink(entry.path() / "exe", ec);
    // Any installation's server: a test may run one it installed elsewhere.
    if (ec || (exe.filename() != "Nolvex" && exe.filename() != "Nolvex (deleted)")) continue;
    std::string environment;
    try {
      environment = ReadFile(entry.path() / "environ");
    } catch (...) {
      continue;
    }
    for (std::size_t at = 0; at < environment.size(); at = environment.find('\0', at) + 1) {
      if (environment.compare(at, runtime.size() + 1, runtime.c_str(), runtime.size() + 1) == 0) {
        found.push_back(static_cast<pid_t>(std::stol(name)));
        break;
      }
      if (environment.find('\0', at) == std::string::npos) break;
    }
  }
  return found;
}

// What each server still running is made of: its threads are named for what
// they hold (nv-object: a client's object, nv-lock: a server lock,
// nv-connection: a peer that has not said what it wants, nv-worker: an open
// object's worker) and each shows where it waits.
inline std::string DescribeServers() {
  std::string text;
  for (pid_t pid : ServerProcesses()) {
    const std::filesystem::path proc = "/proc/" + std::to_string(pid);
    text += "\n  server " + std::to_string(pid) + (ServerRunning() ? "" : " (not holding the instance lock)") + ":";
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator(proc / "task", ec)) {
      std::string comm, wchan, stat;
      try {
        comm = ReadFile(task.path() / "comm");
        wchan = ReadFile(task.path() / "wchan");
        stat = ReadFile(task.path() / "stat");
      } catch (...) {
        continue;
      }
      if (!comm.empty() && comm.back() == '\n') comm.pop_back();
      const std::size_t close = stat.rfind(')');
      const char state = close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
      text += " " + comm + "[" + state + (wchan.empty() || wchan == "0" ? "" : " " + wchan) + "]";
    }
  }
  return text.empty() ? "no server process" : text;
}

// How many threads of this test's servers bear `name`.
inline int ServerThreads(const std::string& name) {
  int count = 0;
  for (pid_t pid : ServerProcesses()) {
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
      try {
        if (ReadFile(task.path() / "comm") == name + "\n") ++count;
      } catch (...) {
      }
    }
  }
  return count;
}

// For every test's end: no server of this test outlives its clients.
inline void ExpectServerStops() {
  EXPECT_TRUE(WaitUntil([] { return ServerProcesses().empty(); })) << "the server did not stop:" << DescribeServers();
}

inline std::string Option(INolvex* nolvex, const char* name, HRESULT* hr = nullptr) {
  char buffer[512] = "?";
  DWORD size = sizeof buffer;
  HRESULT r = nolvex->GetOption(name, buffer, &size);
  if (hr != nullptr) *hr = r;
  return buffer;
}

// One job: the page in chunks, the end, then everything read back.
inline std::string Translate(INolvex* nolvex, const std::string& page, std::size_t chunk = 8188,
                             HRESULT* failure = nullptr) {
  std::string out;
  HRESULT hr = nolvex->BeginTranslation();
  if (hr == S_OK) {
    for (std::size_t at = 0; at < page.size() && hr == S_OK; at += chunk) {
      hr = nolvex->Write(page.data() + at, static_cast<DWORD>(std::min(chunk, page.size() - at)));
    }
    if (hr == S_OK) hr = nolvex->Write("", 0);
    while (hr == S_OK || hr == E_PENDING) {
      char buffer[9000];
      DWORD n = sizeof buffer;
      hr = nolvex->Read(buffer, &n);
      if (hr == S_OK) out.append(buffer, n);
    }
    if (hr == S_FALSE) hr = nolvex->EndTranslation();
  }
  if (failure != nullptr) *failure = hr;
  return out;
}

// A page of `size` bytes with markup, entities and words, different per seed.
inline std::string SamplePage(int seed, std::size_t size) {
  std::string page = "<html><head><title>Page " + std::to_string(seed) + "</title></head><body>\n";
  int i = 0;
  while (page.size() < size) {
    page += "<p>The <b>quick</b> brown fox " + std::to_string(seed * 1000 + i) +
            " jumps over the lazy dog &amp; runs <a href=\"x" + std::to_string(i) + ".html\">away</a>.</p>\n";
    ++i;
  }
  page += "</body></html>\n";
  return page;
}

}  // namespace nvtest

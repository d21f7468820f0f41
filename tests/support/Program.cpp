/*
 * Spawns a command with its own argument and environment arrays, waits for it and reduces the
 * outcome to one number. When peak memory is wanted, the command goes through a helper program
 * that leaves the figure in a temporary file, read back once the helper has ended. With a time
 * limit the wait polls instead of blocking.
 */
#include "tests/support/Program.h"

#include "tests/support/Timing.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace nvtest {

int RunProgram(const std::vector<std::string>& command, const ProgramRun& how) {
  if (command.empty()) return -1;
  std::vector<std::string> args = command;
  // Measured through the small runner, which writes the peak to a file.
  struct PeakFile {
    std::string path;
    // Runs on every return path; an empty path means no file was made.
    ~PeakFile() {
      if (!path.empty()) std::remove(path.c_str());
    }
  } peakFile;
  if (how.peakMemoryKb != nullptr) {
    *how.peakMemoryKb = -1;
    std::string path = (std::filesystem::temp_directory_path() / "nvtest-peak-XXXXXX").string();
    const int fd = mkstemp(path.data());
    if (fd < 0) return -1;
    close(fd);
    peakFile.path = path;
    args.insert(args.begin(), {NV_TEST_PEAK_RUNNER, path});
  }
  std::vector<char*> argv;
  // These pointers reach into the strings of args, so args must not change from here on.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    // With an override A=2, an inherited A=1 is dropped here and A=2 appended below, so the
    // program sees one A.
    if (how.environment.count(entry.substr(0, entry.find('='))) == 0) env.push_back(entry);
  }
  for (const auto& [name, value] : how.environment) env.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!how.output.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, how.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  if (!how.errors.empty()) {
    posix_spawn_file_actions_addopen(&actions, 2, how.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;

  int status = 0;
  if (how.limitMs > 0) {
    const bool ended = WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, how.limitMs);
    if (!ended) {
      kill(pid, SIGKILL);
      // Collects the killed child, which would otherwise stay a zombie.
      waitpid(pid, &status, 0);
      return -1;
    }
  } else if (waitpid(pid, &status, 0) != pid) {
    return -1;
  }
  if (how.peakMemoryKb != nullptr) {
    std::ifstream peak(peakFile.path);
    // A failed read can store 0, so the -1 has to be put back.
    if (!(peak >> *how.peakMemoryKb)) *how.peakMemoryKb = -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace nvtest

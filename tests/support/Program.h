#pragma once
// The one way tests run a program: spawned with this process's environment
// (plus any overrides), its output where the test wants it, and waited for.

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace nvtest {

struct ProgramRun {
  // Standard output and error go to these files when given ("/dev/null" drops them).
  std::string output;
  std::string errors;
  // Set over this process's environment for the program.
  std::map<std::string, std::string> environment;
  // Gives up on the program after Scaled(limitMs) and ends it; 0 waits however
  // long (ctest's own limit ends a test that hangs).
  int limitMs = 0;
  // When given, gets the program's peak resident memory in kB (its own, and
  // that of any child it waited for); -1 when it could not be measured.
  long* peakMemoryKb = nullptr;
};

// Standard output (and error, when given) to files.
inline ProgramRun OutputTo(std::string output, std::string errors = "") {
  ProgramRun how;
  how.output = std::move(output);
  how.errors = std::move(errors);
  return how;
}

// Runs `command` (the program's path, then its arguments) and waits for it: its
// exit status, -1 when it could not start, was ended by a signal or outlived the limit.
int RunProgram(const std::vector<std::string>& command, const ProgramRun& how = {});

}  // namespace nvtest

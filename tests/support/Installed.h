#pragma once
// The build installed as a user has it: scripts/install.sh copies the build into
// a fresh installation folder and registers its servers in this test process's
// registry; pages then go through the installed nolvex-translate, which starts
// the installed server, its language modules and the compiled dictionary.

#include <string>
#include <vector>

#include "tests/support/TestEnv.h"

namespace nvtest {

// Runs a program and waits for it to end, however long it takes (ctest's own
// limit ends a test that hangs). Standard output goes to `output`. Returns the
// exit status, -1 when the program could not start or was ended by a signal.
// Standard error goes to `errors` when given.
int RunAndWait(const std::vector<std::string>& command, const std::string& output = "/dev/null",
               const std::string& errors = "");

// HTML character references (named, decimal and hexadecimal) decoded to UTF-8,
// and the page's text taken as UTF-8. Decimal references 128-159 name the
// Windows-1252 characters, as browsers read them.
std::string DecodeReferences(const std::string& html);

// The text of every paragraph ("<p>" ... "</p>", either case) of a page, in order.
std::vector<std::string> Paragraphs(const std::string& page);

class InstalledBuild {
 public:
  // Installs the build that holds this test program.
  InstalledBuild();
  InstalledBuild(const InstalledBuild&) = delete;
  InstalledBuild& operator=(const InstalledBuild&) = delete;

  bool Installed() const { return installed_; }
  // The installation folder ("bin/", "dic/system/", ...).
  std::filesystem::path Folder() const { return root_.path() / "install"; }
  // A scratch folder for the test's own files.
  const std::filesystem::path& Scratch() const { return root_.path(); }

  // The page translated from English into Portuguese; `status` gets the
  // program's exit status.
  std::string Translate(const std::string& page, int* status);

 private:
  TempDir root_;
  bool installed_ = false;
  int pages_ = 0;
};

}  // namespace nvtest

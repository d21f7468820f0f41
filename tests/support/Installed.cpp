/*
 * Installs the build into a folder of its own, runs the installed translation program on pages,
 * and picks apart the HTML that comes back. InstalledBuild runs the install script once, in its
 * constructor; Translate then writes each page to a file and starts the program on it. Both start
 * their process through RunAndWait, which reports an exit code or -1. Paragraphs and
 * DecodeReferences work on text alone: the first cuts out paragraphs with their references still
 * in place, the second turns those into UTF-8.
 */
#include "tests/support/Installed.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

// Passed on to posix_spawn, so the started programs get the environment of the test process.
extern char** environ;

namespace nvtest {

namespace fs = std::filesystem;

// Returns the program's exit code, or -1 when it could not be started or waited for, or was ended
// by a signal. The first element must be the path of the program, since posix_spawn does not
// search PATH.
int RunAndWait(const std::vector<std::string>& command, const std::string& output, const std::string& errors) {
  // posix_spawn takes pointers to writable characters, so they point into this copy. It must
  // outlive the call and not change once argv is filled.
  std::vector<std::string> args = command;
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Without a file for errors the child keeps the test's own stderr, and its messages appear in
  // the test output.
  if (!errors.empty()) posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself, with 0 for success. On failure there is no child
  // to wait for.
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

// HTML 4 names of the characters 160 to 255.
const char* const kLatin1Names[96] = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",   "ordf",
    "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",
    "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave",
    "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",
    "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",
    "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute",
    "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave",
    "iacute", "icirc",  "iuml",   "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
    "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};

// The other names a page of Windows-1252 text may use.
const std::pair<const char*, unsigned long> kOtherNames[] = {
    {"quot", 0x22},     {"amp", 0x26},      {"apos", 0x27},     {"lt", 0x3C},      {"gt", 0x3E},
    {"OElig", 0x152},   {"oelig", 0x153},   {"Scaron", 0x160},  {"scaron", 0x161}, {"Yuml", 0x178},
    {"fnof", 0x192},    {"circ", 0x2C6},    {"tilde", 0x2DC},   {"ndash", 0x2013}, {"mdash", 0x2014},
    {"lsquo", 0x2018},  {"rsquo", 0x2019},  {"sbquo", 0x201A},  {"ldquo", 0x201C}, {"rdquo", 0x201D},
    {"bdquo", 0x201E},  {"dagger", 0x2020}, {"Dagger", 0x2021}, {"bull", 0x2022},  {"hellip", 0x2026},
    {"permil", 0x2030}, {"lsaquo", 0x2039}, {"rsaquo", 0x203A}, {"euro", 0x20AC},  {"trade", 0x2122},
    {"Zcaron", 0x17D},  {"zcaron", 0x17E}};

// Unicode of the Windows-1252 characters 128 to 159 (0: none).
const unsigned short kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                        0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Writes the shortest UTF-8 form: the lead byte carries the top bits and each further byte six
// more. For example, 0xE9 becomes C3 A9 and 0x20AC becomes E2 82 AC.
void PutUtf8(std::string& out, unsigned long cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The character the reference `body` (between "&" and ";") names; 0 when none.
unsigned long Referenced(const std::string& body) {
  // Numeric form, decimal or hexadecimal: "#233" and "#xE9" both give 0xE9. A lone "#" is too
  // short and falls through to the names, where nothing matches.
  if (body.size() >= 2 && body[0] == '#') {
    const bool hex = body[1] == 'x' || body[1] == 'X';
    const std::string digits = body.substr(hex ? 2 : 1);
    // Seven digits are enough for the highest code point, 1114111 in decimal, and keep strtoul
    // from overflowing.
    if (digits.empty() || digits.size() > 7) return 0;
    char* end = nullptr;
    unsigned long cp = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
    // Something other than a digit after the number makes the whole reference unknown, not just
    // its tail.
    if (*end != 0 || cp > 0x10FFFF) return 0;
    // Numbers 128 to 159 are read as Windows-1252 bytes: 150 is slot 22 and gives 0x2013. An empty
    // slot gives 0, so that reference stays as text.
    if (cp >= 0x80 && cp < 0xA0) cp = kCp1252High[cp - 0x80];
    return cp;
  }
  // The position in the table is the character's distance from 0xA0. Case counts, as "Agrave" and
  // "agrave" are different characters.
  for (int i = 0; i < 96; ++i)
    if (body == kLatin1Names[i]) return 0xA0 + static_cast<unsigned long>(i);
  for (const auto& [name, cp] : kOtherNames)
    if (body == name) return cp;
  return 0;
}

}  // namespace

// Decodes in a single pass and leaves what it does not know as it stands. Decoded text is not read
// again, so "&amp;lt;" becomes "&lt;" and not "<".
std::string DecodeReferences(const std::string& html) {
  std::string out;
  for (std::size_t i = 0; i < html.size(); ++i) {
    if (html[i] == '&') {
      const std::size_t end = html.find(';', i);
      // Allows at most nine characters between "&" and ";", so a plain ampersand is not paired
      // with a semicolon much further on.
      if (end != std::string::npos && end - i <= 10) {
        if (unsigned long cp = Referenced(html.substr(i + 1, end - i - 1)); cp != 0) {
          PutUtf8(out, cp);
          // Moves to the semicolon; the loop's own step then passes it.
          i = end;
          continue;
        }
      }
    }
    // For an unknown reference only the "&" is copied here, and the scan goes on right behind it:
    // "&&lt;" gives "&<".
    out += html[i];
  }
  return out;
}

// Returns the inner text of each paragraph in page order, with tags and references inside it
// untouched. Only a bare "<p>" in either case opens one; a tag with attributes is not matched.
std::vector<std::string> Paragraphs(const std::string& page) {
  std::string lowered = page;
  // Lowering byte by byte keeps the length, so offsets found in lowered also fit page. The cast is
  // needed because tolower is undefined for negative values.
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::vector<std::string> texts;
  for (std::size_t at = 0;;) {
    const std::size_t open = lowered.find("<p>", at);
    if (open == std::string::npos) break;
    const std::size_t close = lowered.find("</p>", open);
    // A paragraph that is never closed ends the search and is not returned.
    if (close == std::string::npos) break;
    texts.push_back(page.substr(open + 3, close - open - 3));
    at = close + 4;
  }
  return texts;
}

InstalledBuild::InstalledBuild() {
  // The build folder is taken to be the one above BinDir(); the script gets it and the target
  // folder as its two arguments. Only an exit code of 0 counts as installed.
  const fs::path build = BinDir().parent_path();
  installed_ = RunAndWait({"/bin/bash", (SourceDir() / "scripts" / "install.sh").string(), build.string(),
                           Folder().string()}) == 0;
}

std::string InstalledBuild::Translate(const std::string& page, int* status) {
  // A new number for each call keeps the files of earlier pages from being overwritten.
  const std::string name = "page" + std::to_string(++pages_);
  const fs::path in = root_.path() / (name + ".html");
  const fs::path out = root_.path() / (name + ".out");
  WriteFile(in, page);
  *status = RunAndWait(
      {(Folder() / "bin" / "nolvex-translate").string(), "--from", "09", "--to", "16", in.string()},
      out.string());
  // The error_code form of exists does not throw. A missing output file gives an empty string, as
  // an empty one does, so the caller needs status to tell them apart.
  std::error_code missing;
  return fs::exists(out, missing) ? ReadFile(out) : std::string();
}

}  // namespace nvtest

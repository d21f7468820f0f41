/*
 * Checks the Windows-style file calls against real files in temporary folders: searching, moving,
 * seeking, opening, sharing and the two private folders. Success is only half of what is checked,
 * since callers choose their next step by GetLastError, so the exact code is compared right after
 * the call that set it. The small helpers shorten opening and reading; the share-mode test also
 * forks, because its rules have to hold between processes.
 */
#include <gtest/gtest.h>

#include "platform/files.h"

#include <cstdlib>
#include <set>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/TestEnv.h"

namespace {

std::string Join(const nvtest::TempDir& dir, const char* name) { return (dir.path() / name).string(); }

// Opens an existing file unless told otherwise. Failure is INVALID_HANDLE_VALUE, not null, so
// callers compare with that.
HANDLE Open(const std::string& path, DWORD access, DWORD share, DWORD disposition = OPEN_EXISTING) {
  return CreateFileA(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Reads at most count bytes from the current position and cuts the text to what arrived. A result
// shorter than count means the end of the file was near, and an empty one that it was reached.
std::string ReadSome(HANDLE file, DWORD count) {
  std::string text(count, '\0');
  DWORD got = 0;
  EXPECT_TRUE(ReadFile(file, text.data(), count, &got, nullptr));
  text.resize(got);
  return text;
}

constexpr DWORD kRW = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

TEST(Files, WildcardSearchIgnoresCaseAndSkipsDotEntries) {
  nvtest::TempDir dir;
  for (const char* name : {"T0916.DLL", "t1609.dll", "T091.DLL", "T09166.DLL", "P09.DLL", "X0916.DLLX"}) {
    nvtest::WriteFile(dir.path() / name, "x");
  }
  std::set<std::string> found;
  WIN32_FIND_DATAA data{};
  // Each question mark stands for exactly one character: T091.DLL is one short, T09166.DLL one too
  // long, and the other two names start with a different letter.
  HANDLE find = FindFirstFileA(Join(dir, "t????.dll").c_str(), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  // FindFirstFileA has already filled data with the first match, so the body runs before the first
  // FindNextFileA.
  do {
    found.insert(data.cFileName);
    EXPECT_EQ(data.nFileSizeLow, 1u);
  } while (FindNextFileA(find, &data));
  // The end of the search is reported as a failure with this code. It is read before FindClose,
  // which may set an error of its own.
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  EXPECT_TRUE(FindClose(find));
  EXPECT_EQ(found, (std::set<std::string>{"T0916.DLL", "t1609.dll"}));

  std::set<std::string> all;
  find = FindFirstFileA(Join(dir, "*").c_str(), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  do all.insert(data.cFileName);
  while (FindNextFileA(find, &data));
  FindClose(find);
  EXPECT_EQ(all.size(), 6u);
  EXPECT_EQ(all.count("."), 0u);
  EXPECT_EQ(all.count(".."), 0u);

  // No match in an existing folder and a folder that is missing give different codes.
  EXPECT_EQ(FindFirstFileA(Join(dir, "*.unknown").c_str(), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(FindFirstFileA(Join(dir, "missing/*").c_str(), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  // A pattern has to cover the whole name, so "*.unknown" refuses a name that goes on with ".p".
  // In "aXXbYbc" the second star takes "Yb" before the final c, while "aXXbYcb" ends in b and
  // fails. A star may match nothing, but a question mark needs a character.
  for (const Case& c : std::initializer_list<Case>{{"*.unknown", "09-16.2002-05-01.UNKNOWN", true},
                                                    {"*.unknown", "09-16.2002-05-01.unknown.p", false},
                                                    {"*.unknown.p", "a.unknown.p", true},
                                                    {"a*b*c", "aXXbYbc", true},
                                                    {"a*b*c", "aXXbYcb", false},
                                                    {"*", "", true},
                                                    {"?", "", false},
                                                    {"**x", "abx", true}}) {
    EXPECT_EQ(WildcardMatchNoCase(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
  }
}

TEST(Files, MoveNeverOverwrites) {
  nvtest::TempDir dir;
  std::string a = Join(dir, "a.txt"), b = Join(dir, "b.txt"), c = Join(dir, "c.txt");
  nvtest::WriteFile(a, "first");
  nvtest::WriteFile(b, "second");
  // A refused move must leave both files as they were, which the two reads below confirm.
  EXPECT_FALSE(MoveFileA(a.c_str(), b.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(nvtest::ReadFile(a), "first");
  EXPECT_EQ(nvtest::ReadFile(b), "second");

  EXPECT_TRUE(MoveFileA(a.c_str(), c.c_str()));
  EXPECT_EQ(nvtest::ReadFile(c), "first");
  EXPECT_EQ(GetFileAttributesA(a.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(MoveFileA(a.c_str(), Join(dir, "d.txt").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  // Unlike MoveFileA, this call replaces an existing target: b takes over the content of c, and c
  // is gone.
  EXPECT_TRUE(ReplaceFileAtomic(c.c_str(), b.c_str()));
  EXPECT_EQ(nvtest::ReadFile(b), "first");

  // TRUE as the last argument forbids an existing target. The second copy succeeds only because
  // the replacement above removed c.
  EXPECT_FALSE(CopyFileA(b.c_str(), b.c_str(), TRUE));
  EXPECT_TRUE(CopyFileA(b.c_str(), c.c_str(), TRUE));
  EXPECT_EQ(nvtest::ReadFile(c), "first");
}

TEST(Files, DuplicatedHandleSharesThePosition) {
  nvtest::TempDir dir;
  std::string path = Join(dir, "f.bin");
  HANDLE file = Open(path, kRW, 0, CREATE_NEW);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, "abcdef", 6, &written, nullptr));
  EXPECT_EQ(written, 6u);
  EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_BEGIN), 0u);
  EXPECT_EQ(ReadSome(file, 2), "ab");

  // Both handles refer to one open file with one position. The first read left it at 2, so the
  // duplicate goes on with "cd" and leaves it at 4.
  HANDLE dup = DuplicateFileHandle(file, 0);
  ASSERT_NE(dup, INVALID_HANDLE_VALUE);
  EXPECT_EQ(ReadSome(dup, 2), "cd");
  // Five back from the end of six bytes is position 1, and the original handle then reads "bc"
  // from there.
  EXPECT_EQ(SetFilePointer(dup, -5, nullptr, FILE_END), 1u);
  EXPECT_EQ(ReadSome(file, 2), "bc");
  // Closing one handle leaves the other usable. The position is now 3, so a request for ten bytes
  // yields the remaining three.
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_EQ(ReadSome(dup, 10), "def");

  // The high part makes the distance 64-bit.
  LONG high = 1;
  // High part 1 and low part 2 make 4294967298. The low half is returned and the high half written
  // back. Because a valid low half can equal the failure value, the last error has to be cleared
  // on success.
  EXPECT_EQ(SetFilePointer(dup, 2, &high, FILE_BEGIN), 2u);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_EQ(high, 1);
  // Moving by 0 from the current position only asks where it is. On input high is the upper half
  // of the distance, on return that of the position.
  high = 0;
  EXPECT_EQ(SetFilePointer(dup, 0, &high, FILE_CURRENT), 2u);
  EXPECT_EQ(high, 1);
  // A target before the start of the file is refused and the position stays put: the query below
  // still finds high 1 and low 2.
  EXPECT_EQ(SetFilePointer(dup, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  // Past 4 GB the answer needs the high part: without it the move is refused.
  EXPECT_EQ(SetFilePointer(dup, 0, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  high = 0;
  EXPECT_EQ(SetFilePointer(dup, 0, &high, FILE_CURRENT), 2u);
  EXPECT_EQ(high, 1);

  // SetEndOfFile cuts at the current position, so six bytes become four.
  EXPECT_EQ(SetFilePointer(dup, 4, nullptr, FILE_BEGIN), 4u);
  EXPECT_TRUE(SetEndOfFile(dup));
  // Starts at 9 so that the check for 0 proves the call wrote it.
  DWORD sizeHigh = 9;
  EXPECT_EQ(GetFileSize(dup, &sizeHigh), 4u);
  EXPECT_EQ(sizeHigh, 0u);
  EXPECT_TRUE(CloseHandle(dup));
  EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Files, DispositionsAndErrors) {
  nvtest::TempDir dir;
  std::string path = Join(dir, "f.txt");
  EXPECT_EQ(Open(path, GENERIC_READ, kShareAll), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Open(Join(dir, "no/f.txt"), GENERIC_READ, kShareAll), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  // Opening a folder as a file is denied, even though the path exists.
  EXPECT_EQ(Open(dir.str(), GENERIC_READ, kShareAll), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

  HANDLE file = Open(path, GENERIC_WRITE, kShareAll, OPEN_ALWAYS);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // OPEN_ALWAYS tells through the last error whether it made the file: success for a new one,
  // ERROR_ALREADY_EXISTS for an old one, with a valid handle both times.
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_TRUE(WriteFile(file, "hello", 5, nullptr, nullptr));
  char byte;
  // Starts at 7 to show that a failed read still sets the count to 0.
  DWORD got = 7;
  EXPECT_FALSE(ReadFile(file, &byte, 1, &got, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(got, 0u);
  CloseHandle(file);

  // CREATE_NEW fails on an existing file with its own code, which differs from the one OPEN_ALWAYS
  // leaves on success.
  EXPECT_EQ(Open(path, kRW, kShareAll, CREATE_NEW), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  file = Open(path, GENERIC_READ, kShareAll, OPEN_ALWAYS);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(ReadSome(file, 100), "hello");
  EXPECT_EQ(ReadSome(file, 100), "");  // the end of the file is not an error
  CloseHandle(file);
  // CREATE_ALWAYS opens the existing file and empties it, so the five bytes are gone.
  file = Open(path, GENERIC_WRITE, kShareAll, CREATE_ALWAYS);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(GetFileSize(file, nullptr), 0u);
  CloseHandle(file);
}

TEST(Files, ShareModesAreKeptAcrossOpensAndProcesses) {
  nvtest::TempDir dir;
  std::string path = Join(dir, "shared.txt");
  nvtest::WriteFile(path, "keep");
  constexpr DWORD R = GENERIC_READ, W = GENERIC_WRITE, SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE;
  // The first open stays in place while the second is tried. The check runs both ways: each side's
  // access must be allowed by the other side's share mode.
  struct Case {
    DWORD access1, share1, access2, share2;
    bool admitted;
  };
  for (const Case& c : std::initializer_list<Case>{{R, SR, R, SR, true},
                                                    {R, SR, W, SR | SW, false},       // the first does not share writing
                                                    {W, SR, R, SR, false},            // the second does not share writing
                                                    {W, SR, R, SR | SW, true},        // a reader beside the log writer
                                                    {R | W, 0, R, kShareAll, false},  // no sharing at all
                                                    {R, SR | SW, R | W, SR | SW, true},
                                                    {0, 0, R, 0, true}}) {  // attributes only: no share check
    SCOPED_TRACE(testing::Message() << c.access1 << "/" << c.share1 << " then " << c.access2 << "/" << c.share2);
    HANDLE first = Open(path, c.access1, c.share1);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    HANDLE second = Open(path, c.access2, c.share2);
    EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.admitted);
    if (second != INVALID_HANDLE_VALUE) CloseHandle(second);
    else EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    // Ends the first open's claim, so that the next case starts with an unshared file.
    CloseHandle(first);
  }

  HANDLE writer = Open(path, W, SR);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  // A refused CREATE_ALWAYS leaves the content alone.
  EXPECT_EQ(Open(path, W, kShareAll, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(nvtest::ReadFile(path), "keep");
  // A file open without delete sharing is neither moved nor deleted.
  EXPECT_FALSE(MoveFileA(path.c_str(), (path + ".p").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(DeleteFileA(path.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  // Another process is refused as well.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child answers through its exit code, since a failed expectation there would not reach the
  // parent's results. It leaves by _exit so that it does not run the parent's exit handlers or
  // flush its buffered output a second time.
  if (child == 0) {
    HANDLE other = Open(path, R, SR);
    _exit(other == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  CloseHandle(writer);

  // kShareAll includes delete sharing, so the file can be moved while this handle is open.
  HANDLE sharing = Open(path, R, kShareAll);
  EXPECT_TRUE(MoveFileA(path.c_str(), (path + ".p").c_str()));
  CloseHandle(sharing);
  EXPECT_TRUE(DeleteFileA((path + ".p").c_str()));
}

TEST(Files, RuntimeAndPlatformFoldersArePrivate) {
  nvtest::TempDir dir;
  std::string saved = std::getenv("XDG_RUNTIME_DIR");
  setenv("XDG_RUNTIME_DIR", dir.str().c_str(), 1);
  std::string wide = Join(dir, "nolvex");
  ASSERT_EQ(mkdir(wide.c_str(), 0755), 0);
  // The umask may have narrowed the mode given to mkdir. Setting it again makes sure the folder
  // starts out open to others.
  chmod(wide.c_str(), 0755);
  EXPECT_EQ(std::string(RuntimeFolder()), wide);
  struct stat st {};
  ASSERT_EQ(stat(wide.c_str(), &st), 0);
  // A folder that already exists is narrowed to its owner, not just accepted as found.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  // The variable is read anew on each call, so the restored value takes effect at once.
  EXPECT_EQ(std::string(RuntimeFolder()), saved + "/nolvex");

  std::string savedRoot = std::getenv("NOLVEX_PLATFORM_ROOT");
  // Neither "deep" nor "root" exists yet, so the call has to create both levels.
  setenv("NOLVEX_PLATFORM_ROOT", Join(dir, "deep/root").c_str(), 1);
  EXPECT_EQ(std::string(PlatformRootFolder()), Join(dir, "deep/root"));
  EXPECT_EQ(GetFileAttributesA(Join(dir, "deep/root").c_str()), FILE_ATTRIBUTE_DIRECTORY);
  setenv("NOLVEX_PLATFORM_ROOT", savedRoot.c_str(), 1);
}

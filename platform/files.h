#pragma once
// Files in the Win32 shapes the system's code is written against. Handles are
// objects of the stand-in layer; a duplicated handle shares its file position
// with the original. Paths use '/'.

#include <string>

#include "platform/types.h"

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
constexpr DWORD ERROR_NEGATIVE_SEEK = 131;

// Share modes are kept between opens of one file in any process: an open that
// does not allow what another open holds, or wants what another open does not
// share, fails with ERROR_SHARING_VIOLATION (so does a delete or move of a file
// opened without FILE_SHARE_DELETE). A refused open changes nothing on disk.
HANDLE CreateFileA(const char* path, DWORD access, DWORD shareMode, void* security, DWORD disposition,
                   DWORD flags, HANDLE templateFile);
BOOL ReadFile(HANDLE file, void* buffer, DWORD toRead, DWORD* read, void* overlapped);
BOOL WriteFile(HANDLE file, const void* buffer, DWORD toWrite, DWORD* written, void* overlapped);
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method);
BOOL SetEndOfFile(HANDLE file);
DWORD GetFileSize(HANDLE file, DWORD* sizeHigh);
BOOL FlushFileBuffers(HANDLE file);
// Makes the names in the folder holding `path` durable, as FlushFileBuffers does
// a file's data: a rename or a delete in it survives a crash from then on.
BOOL FlushFolderOf(const char* path);
// A second handle to the same open file; both share one position.
HANDLE DuplicateFileHandle(HANDLE file, DWORD access);
// Closes any handle of the stand-in layer (files, events, mutexes, find handles).
BOOL CloseHandle(HANDLE handle);

// Never overwrites: an existing target fails with ERROR_FILE_EXISTS / ERROR_ALREADY_EXISTS.
BOOL MoveFileA(const char* from, const char* to);
// Replaces `to` atomically (the temporary-file-then-rename of a safe save).
BOOL ReplaceFileAtomic(const char* from, const char* to);
BOOL DeleteFileA(const char* path);
BOOL CopyFileA(const char* from, const char* to, BOOL failIfExists);
DWORD GetFileAttributesA(const char* path);

struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  char cFileName[MAX_PATH];
};

// The pattern's last component may hold '*' and '?'; names match it without
// regard to case ("t????.dll" finds "T0916.DLL"). "." and ".." are never returned.
HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data);
BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data);
BOOL FindClose(HANDLE find);
// The match rule alone, for callers that list folders themselves.
bool WildcardMatchNoCase(const char* pattern, const char* name);

// The per-user runtime folder (sockets, lock files): $XDG_RUNTIME_DIR/nolvex, else
// /tmp/nolvex-<uid>; created with mode 0700 when missing. Empty on failure.
const char* RuntimeFolder();
// The platform root (the stand-in registry's files): $NOLVEX_PLATFORM_ROOT, else
// $XDG_CONFIG_HOME/nolvex, else ~/.config/nolvex; created when missing.
const char* PlatformRootFolder();
// The same folder's path, not created: for readers, to whom a missing root holds
// nothing. Empty when it cannot be had.
std::string PlatformRootPath();

#pragma once
// The daily logs of words the dictionary did not know: written by the translation
// server, claimed and read by the uploader. A log lies in the folder "Unknown" of
// the user-dictionary folder and is named "SS-TT.YYYY-MM-DD.unknown" (source and
// target language code in upper-case hexadecimal, the local date); it holds one
// word per line, each line ended by a line feed alone.
//
// The lock between writer and claimer: an exclusive flock() on the log file.
// - The writer opens the log for appending, takes the lock (waiting for it), and
//   then checks that the log's path still names the file it opened. When it does
//   not (the log was claimed in the meantime) it closes and opens the path again.
//   It appends all its words and closes the file, which ends the lock.
// - The claimer opens the log, tries the lock without waiting, and renames the log
//   only while it holds the lock. A log that a writer is appending to is left
//   under its name for a later claim.
// So a claimed log never grows afterwards, and no append is lost to a claim.
// Each open takes a lock of its own, so the lock also orders the appends of
// several threads of one process.

#include "include/Containers.h"
#include "include/Str.h"

#include <ctime>

// `dicUserDir` + "Unknown/" (a '/' is put between them when `dicUserDir` lacks one).
CStr UnknownFolder(const char* dicUserDir);

// The log of the language pair (low 8 bits of each code) for the local date of `when`.
CStr UnknownLogPath(const char* dicUserDir, unsigned source, unsigned target, std::time_t when);

// Appends the words, each followed by "\n", to the log at `logPath` under the
// lock, creating the log and its folder (not the folders above it) when missing.
// Returns 1 when every word was written (also for no words). Returns 0 when the
// log cannot be opened or written, with the reason as the thread's last error;
// the log is then as it was, and the caller keeps the words for a later append.
int AppendUnknownWords(const char* logPath, const CStr* words, int count);
// The same for a list of words, in list order.
int AppendUnknownWords(const char* logPath, const TList<CStr>& words);

// Renames the log at `logPath` to `logPath` + ".p" under the lock. Returns 0 (the
// log stays) when the lock is held by a writer (ERROR_SHARING_VIOLATION), when a
// claimed log of that name is still there (ERROR_ALREADY_EXISTS) or when the log
// cannot be opened or renamed.
int ClaimUnknownLog(const char* logPath);

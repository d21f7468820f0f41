#pragma once
// NolvexU, the unknown-word uploader: run once at each log-on, it claims the daily
// logs of unknown words (include/UnknownLog.h), merges them into one counted word
// list per language pair (the send files) and, once seven days have passed since
// the last complete upload, posts each list to the upload endpoint.
//
// Settings it uses (installation view, section "Nolvex"):
// - "DicUser": the user-dictionary folder (text, ending in '/'); the logs and the
//   send files lie in its folder "Unknown/". Without it the run ends with 1.
// - "UnkUp": the time of the last complete upload (4 bytes, seconds since 1970).
//   The first run stores it and sends nothing, so it only starts the period.
// - "UploadHost": the upload endpoint's host, "name" or "name:port" (text;
//   default kDefaultUploadHost).
// - "UploadPath": the endpoint's request path (text; default kDefaultUploadPath).
//
// Files in the folder "Unknown/" (Windows-1252 text, lines ended by "\n"):
// - "*.unknown": the server's logs, one word per line;
// - "*.unknown.p": a log claimed by the uploader, kept until its words are safely
//   in the send file (a log that cannot be read stays for the next run);
// - "SS-TT.send": the word counts of a language pair (the claimed log's name up to
//   its first '.'): each word on a line and its count in decimal on the next,
//   ordered by the words' unsigned byte values, each word once. It is rewritten
//   through "SS-TT.send.tmp" and a rename, so it always holds whole counts.

#include "include/Str.h"
#include "include/Strs.h"
#include "platform/settings.h"

#include <cstdint>
#include <functional>

inline constexpr const char* kDefaultUploadHost = "www.zarvek.example";
inline constexpr const char* kDefaultUploadPath = "/kwq/unknown";
// Seven days, in seconds.
inline constexpr std::int64_t kUploadPeriod = 604800;
// How often a run that waits for a connection tests it again.
inline constexpr unsigned kOnlineRetryMs = 10000;

class CUploader {
 public:
  CUploader();
  ~CUploader();
  CUploader(const CUploader&) = delete;
  CUploader& operator=(const CUploader&) = delete;

  // Creates the settings store and reads the settings above; 1 when "DicUser" was
  // read. Decides whether an upload is due.
  int ReadUploaderSettings();
  // Claims every "*.unknown" log that no writer holds (renamed to "*.unknown.p").
  void ClaimUnknownLogs();
  // Adds the words of every claimed log to its send file and then deletes the log.
  void MergeUnknownLogs();
  // Waits for a connection, posts every send file and deletes those answered with
  // 200; stores "UnkUp" when all were.
  void UploadSendFiles();

  CStr DicUserDir;
  CStr UnknownDir;
  int UploadDue = 0;
  CStr UploadHost;
  CStr UploadPath;
  // Kept from ReadUploaderSettings to the end of the run.
  ISettings* Settings = nullptr;

  // Seams for tests.
  std::function<std::int64_t()> Now;   // seconds since 1970
  std::function<bool()> IsOnline;      // the connectivity check
  unsigned RetryMs = kOnlineRetryMs;
  std::function<void()> BeforeSendReplace;  // between writing a send file and renaming it

 private:
  void StoreUploadTime(std::int64_t now);
};

// The program: 0 normally and when another instance runs; 1 when the settings
// cannot be read.
int UploaderMain();

// Reads the file at `path` (lines split at "\n"; a final "\n" adds no line).
// withCounts 1: an entry per two lines, the word and its count (the number the
// second line starts with; no digits read as 0); an odd last line is ignored.
// withCounts 0: an entry per line, datum 0. Returns 1 after a complete read; 0
// with the reason as the last error (ERROR_FILE_NOT_FOUND: there is no file).
int ReadWordCounts(const CStr& path, CStrs* list, int withCounts);

// Replaces the file at `path` by the entries of `list` (text, then its count), by
// writing path + ".tmp" and renaming it over `path`. Returns 1 when the file was
// replaced; 0 leaves `path` as it was. `beforeReplace`, when set, runs between the
// write and the rename.
int WriteWordCounts(const CStr& path, CStrs* list, const std::function<void()>& beforeReplace = {});

// Counts every word of `words` (a word logged twice counts twice) in the list
// `counts`: one more on its entry, or a new entry with 1 at its place in unsigned
// byte order. The result is ordered and holds each word once.
void AddWordCounts(CStrs* counts, const CStrs& words);

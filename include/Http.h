#pragma once
// The two HTTP calls of the system: reading the start of a page (the server's
// version check) and posting one file as multipart/form-data (the uploader).
// Both block the calling thread, keep no state between calls, may run on several
// threads at once, and do nothing when the machine is offline (platform/net.h).
// Proxies come from the usual environment variables (http_proxy, no_proxy, ...).
//
// Time-outs, so that a peer that never answers cannot hold a caller for ever:
// - connecting: 15 s;
// - a stalled transfer (below 1 byte/s in either direction for 30 s) is given up;
// - a whole fetch: 30 s; a whole post: 300 s.
// A time-out fails the call with ERROR_INTERNET_TIMEOUT as the last error.

#include "platform/types.h"

// The body of the page at `url` (http or https; redirects are followed, at most 5)
// as a zero-terminated text of at most 4096 bytes: a longer body is cut to its
// first 4096 bytes. The block comes from the C run-time heap (malloc); the caller
// frees it with free(). Null when offline or when the request fails before any
// of the body arrived; the thread's last error then tells why. The page's status
// is not looked at: an error page comes back as its text.
char* FetchUrlText(const char* url);

// Posts the file `fileName` to `path` on `host` ("name" or "name:port"; port 80
// when none is given) as the single part "TheFile" of a multipart/form-data body,
// the file streamed in pieces of 4096 bytes. Returns the response's HTTP status;
// 0 when no status was obtained; E_FAIL (as an int) when offline. The thread's
// last error is the failed step's error (ERROR_INTERNET_*, or a file error), and
// 0 after a status was read.
//
// A forced retry is an answer 401 carrying WWW-Authenticate, or 407 carrying
// Proxy-Authenticate: the peer asks for the request again, and the whole body is
// sent again, file read anew from its start, at most kPostFileMaxResends times.
// When the peer still asks after that, the result is 0 with last error
// ERROR_INTERNET_FORCE_RETRY.
//
// The part header names the file by `fileName` as passed, in quotes; a name
// holding '"', CR or LF cannot be quoted there and is refused (0,
// ERROR_INVALID_NAME) before anything is sent.
int PostFile(const char* host, const char* path, const char* fileName);

constexpr int kPostFileMaxResends = 2;


#pragma once
// Runs pages through a scanner the way the engine does: sentence by sentence,
// each word handed to `change` and written back.

#include "server/ScanHtml.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace nvtest {

struct ScanOptions {
  std::string baseUrl, redirectUrl, submit, reset;
};

using WordChange = std::function<void(CScanWord&)>;

inline void PassWords(CScanHtml& scan, const WordChange& change) {
  // Words are reused from sentence to sentence, as the engine reuses its own.
  std::vector<std::unique_ptr<CScanWord>> pool;
  CTextAttr carried, next;
  int blank = 0;
  bool more = true;
  while (more) {
    std::size_t used = 0;
    for (;;) {
      if (used == pool.size()) pool.push_back(std::make_unique<CScanWord>());
      CScanWord& word = *pool[used];
      word.text = CStr();
      word.hasInner = 0;
      word.innerAttributes.Clear();
      BYTE code = scan.ReadWord(word, next);
      if (code == CWordScanner::kEnd && word.text.IsEmpty()) {
        more = false;
        break;
      }
      ++used;
      word.spaceBefore = blank;
      word.attributes = carried;
      blank = code == CWordScanner::kBlank;
      carried = next;
      if (code != CWordScanner::kBlank) {
        blank = 0;
        carried.Clear();
        if (code == CWordScanner::kEnd) more = false;
        break;
      }
    }
    for (std::size_t i = 0; i < used; ++i) {
      if (change) change(*pool[i]);
      scan.WriteWord(*pool[i]);
    }
    scan.EndSentence();
  }
}

// Feeds `page` in chunks of `chunk` bytes (each taken by the scanner before the
// next is written) and returns what comes out.
inline std::string RunPage(const std::string& page, std::size_t chunk, const WordChange& change = nullptr,
                           const ScanOptions& options = {}, bool pollOutput = false) {
  CPipe in, out;
  in.Open();
  out.Open();
  std::thread writer([&] {
    for (std::size_t at = 0; at < page.size(); at += chunk) {
      std::size_t n = std::min(chunk, page.size() - at);
      in.Write(page.data() + at, static_cast<std::uint32_t>(n), 1);
    }
    in.Write(nullptr, 0, 0);
  });
  std::string result;
  std::thread reader([&] {
    char buffer[4096];
    for (;;) {
      std::uint32_t n = sizeof buffer;
      // A polling reader, as the server's clients are, leaves the writer unwoken.
      if (!out.Read(buffer, &n, pollOutput ? 0 : 1)) break;
      if (n == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
      result.append(buffer, n);
    }
  });
  {
    CScanHtml scan(0x09, 0x16, &in, &out, options.baseUrl.c_str(), options.redirectUrl.c_str(),
                   options.submit.c_str(), options.reset.c_str());
    PassWords(scan, change);
  }
  writer.join();
  reader.join();
  return result;
}

}  // namespace nvtest

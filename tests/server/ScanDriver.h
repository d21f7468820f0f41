#pragma once
// Runs pages through a scanner the way the engine does: sentence by sentence,
// each word handed to `change` and written back.

#include "server/ScanHtml.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace nvtest {

// The order in which a sentence's words with text are written, as a
// translation would put them: entry k names the word written k-th. Blanks
// and the tags at them stay with the places, as the engine keeps them.
using WordOrder = std::function<std::vector<std::size_t>(std::size_t count)>;

struct ScanOptions {
  std::string baseUrl, redirectUrl, submit, reset;
};

using WordChange = std::function<void(CScanWord&)>;

inline void Reorder(std::vector<std::unique_ptr<CScanWord>>& pool, std::size_t used, const WordOrder& order) {
  std::vector<std::size_t> filled;
  for (std::size_t i = 0; i < used; ++i)
    if (!pool[i]->text.IsEmpty()) filled.push_back(i);
  const std::vector<std::size_t> from = order(filled.size());
  struct SContent {
    CStr text;
    BYTE caseClass;
    int hasInner;
    CTextAttr inner;
  };
  std::vector<SContent> contents;
  for (std::size_t i : filled)
    contents.push_back({pool[i]->text, pool[i]->caseClass, pool[i]->hasInner, pool[i]->innerAttributes});
  for (std::size_t k = 0; k < filled.size() && k < from.size(); ++k) {
    CScanWord& w = *pool[filled[k]];
    const SContent& c = contents[from[k]];
    w.text = c.text;
    w.caseClass = c.caseClass;
    w.hasInner = c.hasInner;
    w.innerAttributes = c.inner;
  }
}

inline void PassWords(CScanHtml& scan, const WordChange& change, const WordOrder& order = nullptr) {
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
    if (order) Reorder(pool, used, order);
    for (std::size_t i = 0; i < used; ++i) {
      if (change) change(*pool[i]);
      scan.WriteWord(*pool[i]);
    }
    scan.EndSentence();
  }
}

// Feeds `pieces` one after the other (each taken by the scanner before the
// next is written) and returns what comes out.
inline std::string RunPieces(const std::vector<std::string_view>& pieces, const WordChange& change = nullptr,
                             const ScanOptions& options = {}, bool pollOutput = false,
                             const WordOrder& order = nullptr) {
  CPipe in, out;
  in.Open();
  out.Open();
  std::thread writer([&] {
    for (std::string_view piece : pieces)
      if (!piece.empty()) in.Write(piece.data(), static_cast<std::uint32_t>(piece.size()), 1);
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
    PassWords(scan, change, order);
  }
  writer.join();
  reader.join();
  return result;
}

// Feeds `page` in chunks of `chunk` bytes and returns what comes out.
inline std::string RunPage(const std::string& page, std::size_t chunk, const WordChange& change = nullptr,
                           const ScanOptions& options = {}, bool pollOutput = false,
                           const WordOrder& order = nullptr) {
  std::vector<std::string_view> pieces;
  for (std::size_t at = 0; at < page.size(); at += chunk)
    pieces.push_back(std::string_view(page).substr(at, chunk));
  return RunPieces(pieces, change, options, pollOutput, order);
}

}  // namespace nvtest

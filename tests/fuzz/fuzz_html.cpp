// The HTML scanner through a translation: the page read word by word as the
// engine reads it, each word replaced by a stand-in translation (case changed,
// every third word doubled, every fifth emptied) and written back into the
// markup, to the end of the output.

#include "tests/server/ScanDriver.h"

#include <cstdint>

namespace {

void Translate(CScanWord& word, int n) {
  CStr text = word.text;
  if (n % 3 == 0) text += text;
  if (n % 2 == 0) text.MakeUpper();
  else text.MakeLower();
  if (n % 5 == 0) text = CStr();
  word.text = text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CPipe in, out;
  // Everything fits in both pipes: scanner and test run on one thread.
  in.SetLimit(0xFFFFFFFFu);
  out.SetLimit(0xFFFFFFFFu);
  in.Open();
  out.Open();
  in.Write(data, static_cast<std::uint32_t>(size), 0);
  in.Write(nullptr, 0, 0);
  {
    CScanHtml scan(0x09, 0x16, &in, &out, "http://www.zarvek.example/a/", "http://www.zarvek.example/r?",
                   "Enviar", "Limpar");
    int n = 0;
    nvtest::PassWords(scan, [&](CScanWord& word) { Translate(word, ++n); });
  }
  char buffer[65536];
  for (;;) {
    std::uint32_t got = sizeof buffer;
    if (!out.Read(buffer, &got, 0) || got == 0) break;
  }
  return 0;
}

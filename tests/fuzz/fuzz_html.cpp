// The HTML scanner through a translation: the page read word by word as the
// engine reads it, each word replaced by a stand-in translation (case changed,
// every third word doubled, every fifth emptied) and written back into the
// markup, to the end of the output.

#include "server/ScanHtml.h"

#include <cstdint>
#include <memory>
#include <vector>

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
    std::vector<std::unique_ptr<CScanWord>> words;
    CTextAttr carried, next;
    int blank = 0;
    int n = 0;
    for (bool more = true; more;) {
      std::size_t used = 0;
      for (;;) {
        if (used == words.size()) words.push_back(std::make_unique<CScanWord>());
        CScanWord& word = *words[used];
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
        Translate(*words[i], ++n);
        scan.WriteWord(*words[i]);
      }
      scan.EndSentence();
    }
  }
  char buffer[65536];
  for (;;) {
    std::uint32_t got = sizeof buffer;
    if (!out.Read(buffer, &got, 0) || got == 0) break;
  }
  return 0;
}

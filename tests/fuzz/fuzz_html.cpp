// The HTML scanner through a translation, three times. First every word is
// handed back unchanged, the page cut in two at a point the input chooses:
// what comes out must be the page, byte for byte, wherever the cut falls.
// Then each word is replaced by a stand-in translation (case changed, every
// third word doubled, every fifth emptied) and written back into the markup,
// to the end of the output, for the sanitizers to watch. Last the words of
// each sentence are written in another order, as a translation moves them,
// each word of one run under a name of its own: every such word must come out
// once, every icon that goes with words must come out, an icon that trails a
// word, or leads the first word written of its element, must stand right
// beside it, and every element that held such a word must hold a word still,
// unless markup that stays where it stood (a line break, say) came out in it.

#include "tests/server/ScanDriver.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// Writes pieces into a pipe, each once the scanner has taken the one before,
// then ends it: one thread for the whole run, so that a run costs no thread.
class CFeeder {
 public:
  CFeeder() : thread([this] { Loop(); }) {}
  ~CFeeder() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
    }
    changed.notify_all();
    thread.join();
  }
  void Start(CPipe* into, std::vector<std::string_view> what) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      pipe = into;
      pieces = std::move(what);
    }
    changed.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return pipe == nullptr; });
  }

 private:
  void Loop() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      changed.wait(lock, [this] { return stop || pipe != nullptr; });
      if (stop) return;
      lock.unlock();
      for (std::string_view piece : pieces)
        if (!piece.empty()) pipe->Write(piece.data(), static_cast<std::uint32_t>(piece.size()), 1);
      pipe->Write(nullptr, 0, 0);
      lock.lock();
      pipe = nullptr;
      changed.notify_all();
    }
  }
  std::mutex mutex;
  std::condition_variable changed;
  CPipe* pipe = nullptr;
  std::vector<std::string_view> pieces;
  bool stop = false;
  std::thread thread;
};

// Runs `pieces` through a scanner that hands every word back unchanged.
std::string PassThrough(std::vector<std::string_view> pieces) {
  static CFeeder feeder;
  CPipe in, out;
  // The output waits in its pipe until the scanner is done.
  out.SetLimit(0xFFFFFFFFu);
  in.Open();
  out.Open();
  feeder.Start(&in, std::move(pieces));
  {
    CScanHtml scan(0x09, 0x16, &in, &out, "", "", "", "");
    nvtest::PassWords(scan, nullptr);
  }
  feeder.Wait();
  std::string result;
  char buffer[4096];
  for (;;) {
    std::uint32_t got = sizeof buffer;
    if (!out.Read(buffer, &got, 0) || got == 0) break;
    result.append(buffer, got);
  }
  return result;
}

void Translate(CScanWord& word, int n) {
  CStr text = word.text;
  if (n % 3 == 0) text += text;
  if (n % 2 == 0) text.MakeUpper();
  else text.MakeLower();
  if (n % 5 == 0) text = CStr();
  word.text = text;
}

// Prints a text in C string notation.
void Print(const char* label, const std::string& text) {
  std::fprintf(stderr, "%s \"", label);
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') std::fprintf(stderr, "\\%c", c);
    else if (c >= 0x20 && c < 0x7F) std::fputc(c, stderr);
    else std::fprintf(stderr, "\\x%02X\"\"", c);
  }
  std::fprintf(stderr, "\"\n");
}

// Prints the page and the output, then aborts.
[[noreturn]] void Differs(const std::string& page, std::size_t cut, const std::string& out) {
  std::fprintf(stderr, "unchanged words did not give the page back (cut at %zu)\n", cut);
  Print("page:  ", page);
  Print("output:", out);
  std::abort();
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A scanner that tells which elements words came out in, and which ones
// markup came out in while the text was read.
class CWatchedScan : public CScanHtml {
 public:
  CWatchedScan(CPipe* in, CPipe* out) : CScanHtml(0x09, 0x16, in, out, "", "", "", ""), output(out) {}
  BYTE ReadWord(CScanWord& word, CTextAttr& next) override {
    const std::size_t before = Take();
    const BYTE code = CScanHtml::ReadWord(word, next);
    if (Take() != before)
      for (int i = 0; i < writtenTags.Count(); ++i) aroundMarkup.insert(writtenTags.GetValue(i));
    return code;
  }
  int WriteWord(const CScanWord& word) override {
    const int result = CScanHtml::WriteWord(word);
    if (word.text.IsEmpty()) return result;
    for (int i = 0; i < writtenTags.Count(); ++i) aroundWords.insert(writtenTags.GetValue(i));
    // A word of several runs opened the elements of its runs before the last.
    const CTextAttr& runs = word.innerAttributes;
    for (int node = runs.head; word.hasInner != 0 && node >= 0 && runs.nodes[node].next >= 0;
         node = runs.nodes[node].next)
      for (int i = 0; i < runs[node].tags.Count(); ++i) aroundWords.insert(runs[node].tags.GetValue(i));
    return result;
  }
  // Everything written so far.
  const std::string& Written() {
    Take();
    return written;
  }
  std::set<LONG> aroundMarkup, aroundWords;

 private:
  std::size_t Take() {
    Flush();
    char buffer[4096];
    for (;;) {
      std::uint32_t got = sizeof buffer;
      if (!output->Read(buffer, &got, 0) || got == 0) break;
      written.append(buffer, got);
    }
    return written.size();
  }
  CPipe* output;
  std::string written;
};

[[noreturn]] void Fails(const std::string& page, const char* what, const std::string& detail,
                        const std::string& out) {
  std::fprintf(stderr, "moved words: %s\n", what);
  Print("which:  ", detail);
  Print("page:   ", page);
  Print("output: ", out);
  std::abort();
}

// The words of each sentence written in an order the input chooses (the
// sentence's words turned around and rotated), under names of their own.
void MoveWords(const std::string& page, std::size_t seed) {
  // A name the page cannot hold, so that each comes out exactly once.
  const char* prefixes[] = {"Zq", "Qz", "Xj", "Jx", "Vk", "Kv"};
  std::string prefix;
  for (const char* p : prefixes)
    if (page.find(p) == std::string::npos) {
      prefix = p;
      break;
    }
  if (prefix.empty()) return;

  CPipe in, out;
  in.SetLimit(0xFFFFFFFFu);
  out.SetLimit(0xFFFFFFFFu);
  in.Open();
  out.Open();
  in.Write(page.data(), static_cast<std::uint32_t>(page.size()), 0);
  in.Write(nullptr, 0, 0);
  std::vector<std::string> named;
  // Marks by identifier, as their words carry them; those a word written
  // before carried.
  std::map<LONG, std::string> marks;
  std::set<LONG> seen;
  std::vector<std::pair<std::string, std::string>> beside;  // what must stand together
  std::map<LONG, std::string> held;  // elements by identifier, with a word each held
  std::set<LONG> aroundMarkup, aroundWords;
  std::string result;
  std::size_t sentence = 0;
  {
    CWatchedScan scan(&in, &out);
    auto order = [&](std::size_t n) {
      std::vector<std::size_t> o;
      for (std::size_t i = n; i-- > 0;) o.push_back(i);
      if (n > 1) std::rotate(o.begin(), o.begin() + static_cast<std::ptrdiff_t>((seed + sentence) % n), o.end());
      ++sentence;
      return o;
    };
    nvtest::PassWords(
        scan,
        [&](CScanWord& word) {
          const CTextAttr& runs = word.innerAttributes;
          const bool oneRun = word.hasInner == 0 || runs.head < 0 || runs.nodes[runs.head].next < 0;
          std::vector<std::pair<LONG, std::string>> carried;
          for (int node = runs.head; word.hasInner != 0 && node >= 0; node = runs.nodes[node].next) {
            const CStrs& tags = runs[node].tags;
            for (int i = 0; i < tags.Count(); ++i)
              if (CScanHtml::IsMark(tags[i]))
                carried.emplace_back(tags.GetValue(i), std::string(tags[i].Text(), static_cast<std::size_t>(tags[i].Length())));
          }
          if (word.text.IsEmpty() || !oneRun) {
            for (const auto& [id, text] : carried) {
              marks[id] = text;
              seen.insert(id);
            }
            return;
          }
          const std::string name = prefix + std::to_string(named.size()) + "x";
          word.text = name.c_str();
          const CStrs* tags = runs.head >= 0 && word.hasInner != 0 ? &runs[runs.head].tags : nullptr;
          for (const auto& [id, text] : carried) {
            marks[id] = text;
            const bool last = tags != nullptr && tags->GetValue(tags->Count() - 1) == id;
            if (text[0] == CScanHtml::kTrailingMark) beside.emplace_back(name, text.substr(1));
            else if (!seen.count(id) && last) beside.emplace_back(text.substr(1), name);
            seen.insert(id);
          }
          for (int i = 0; tags != nullptr && i < tags->Count(); ++i)
            if (!CScanHtml::IsMark((*tags)[i])) held.emplace(tags->GetValue(i), name);
          named.push_back(name);
        },
        order);
    aroundMarkup = scan.aroundMarkup;
    aroundWords = scan.aroundWords;
    result = scan.Written();
  }
  // What the scanner wrote as it ended.
  char buffer[4096];
  for (;;) {
    std::uint32_t got = sizeof buffer;
    if (!out.Read(buffer, &got, 0) || got == 0) break;
    result.append(buffer, got);
  }
  for (const std::string& name : named)
    if (Count(result, name) != 1) Fails(page, "a word did not come out once", name, result);
  for (const auto& [id, text] : marks)
    if (result.find(text.substr(1)) == std::string::npos) Fails(page, "an icon was lost", text.substr(1), result);
  for (const auto& [first, second] : beside)
    if (result.find(first + second) == std::string::npos) Fails(page, "an icon left its word", first + second, result);
  for (const auto& [id, name] : held)
    if (!aroundWords.count(id) && !aroundMarkup.count(id)) Fails(page, "an element lost its words", name, result);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The last two bytes choose the cut, the rest is the page.
  std::size_t cut = 0;
  if (size >= 2) {
    cut = data[size - 2] | static_cast<std::size_t>(data[size - 1]) << 8;
    size -= 2;
  }
  const std::string page(reinterpret_cast<const char*>(data), size);
  cut %= size + 1;
  {
    const std::string_view whole(page);
    const std::string out = PassThrough({whole.substr(0, cut), whole.substr(cut)});
    if (out != page) Differs(page, cut, out);
  }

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
  char buffer[4096];
  for (;;) {
    std::uint32_t got = sizeof buffer;
    if (!out.Read(buffer, &got, 0) || got == 0) break;
  }
  MoveWords(page, cut);
  return 0;
}

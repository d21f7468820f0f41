// Many threads read one table at once. Lookups share nothing that is written,
// so every answer is right; built with ThreadSanitizer (locale_tsan_tests) any
// write to shared state, such as a text's reference count, is reported.

#include <gtest/gtest.h>

#include "locale/LocaleFile.h"
#include "tests/locale/LocaleTestUtil.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(UiTextTableThreads, ManyThreadsReadOneTable) {
  constexpr int kPairs = 300;
  constexpr int kThreads = 16;
  constexpr int kRounds = 40;
  std::vector<nvlocale::TextPair> pairs;
  for (int i = 0; i < kPairs; ++i) pairs.emplace_back("key" + std::to_string(i), std::string(1 + i % 50, 'a' + i % 26));
  nvlocale::CUiTextTable table;
  std::vector<char> file = nvlocale::BuildLocaleFile(pairs, "");
  ASSERT_EQ(table.LoadBytes(file), kPairs);

  std::atomic<int> wrong{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go) std::this_thread::yield();
      char buffer[64];
      for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < kPairs; ++i) {
          const auto& [key, text] = pairs[static_cast<std::size_t>((i + t * 17) % kPairs)];
          const int needed = static_cast<int>(text.size()) + 1;
          const bool tooSmall = round % 3 == 0;
          int size = tooSmall ? needed - 1 : static_cast<int>(sizeof buffer);
          const HRESULT hr = table.GetString(key.c_str(), buffer, &size);
          const bool right = size == needed && (tooSmall ? hr == NV_E_BUFFERTOOSMALL : hr == S_OK && text == buffer);
          if (!right) ++wrong;
          size = static_cast<int>(sizeof buffer);
          if (table.GetString("missing", buffer, &size) != NV_E_NOTFOUND) ++wrong;
        }
      }
    });
  }
  go = true;
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace

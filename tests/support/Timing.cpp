/*
 * Stretches time limits by one factor, worked out once per process, and polls conditions against
 * the stretched limit.
 */
#include "tests/support/Timing.h"

#include <cstdlib>
#include <thread>

namespace nvtest {

int TimeScale() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  constexpr int kBuild = 5;
#else
  constexpr int kBuild = 1;
#endif
  static const int scale = [] {
    const char* text = std::getenv("NOLVEX_TEST_TIME_SCALE");
    int factor = text != nullptr ? std::atoi(text) : 1;
    // Values outside 1 to 100 count as 1: under the sanitizers 3 gives 15, and 0 gives 5.
    return kBuild * (factor >= 1 && factor <= 100 ? factor : 1);
  }();
  return scale;
}

std::chrono::milliseconds Scaled(int ms) { return std::chrono::milliseconds(static_cast<long long>(ms) * TimeScale()); }

bool WaitUntil(const std::function<bool()>& done, int ms) {
  const auto deadline = std::chrono::steady_clock::now() + Scaled(ms);
  // The condition is tested before the deadline, so it runs at least once.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace nvtest

#pragma once
// One time scale for every wait in the tests. Tests wait for events; a limit
// only says when to give up on one, and it is a multiple of the scale: 1 in a
// normal build, 5 under the sanitizers, times NOLVEX_TEST_TIME_SCALE when that
// is set (a slow or busy machine).

#include <chrono>
#include <functional>

namespace nvtest {

int TimeScale();
std::chrono::milliseconds Scaled(int ms);
// Polls `done` until it holds; false when it still does not after Scaled(ms).
bool WaitUntil(const std::function<bool()>& done, int ms = 20000);

}  // namespace nvtest

/*
 * Checks two test hooks: reading a bounded number from an environment variable, and making a
 * chosen kind of operation fail a set number of times. The first test changes one variable before
 * each read. The second arms counts with Set and uses them up with ShouldFail, so the order of its
 * lines matters.
 */
#include <gtest/gtest.h>

#include "platform/testhooks.h"

#include <cstdlib>
#include <string>

namespace {

// The idle switch's range under a variable of the test's own, so no program
// started meanwhile sees it.
nvhooks::EnvSwitch Probe() {
  nvhooks::EnvSwitch probe = nvhooks::kServerIdleMs;
  probe.name = "NVTEST_PROBE_MS";
  return probe;
}

}  // namespace

TEST(EnvSwitch, TakesAWholeNumberInRangeElseTheEverydayValue) {
  const nvhooks::EnvSwitch probe = Probe();
  // Named strings, because the cases below keep only the pointers from c_str().
  const std::string below = std::to_string(probe.min - 1);
  const std::string above = std::to_string(probe.max + 1);
  const std::string min = std::to_string(probe.min);
  const std::string max = std::to_string(probe.max);
  struct Case {
    const char* value;
    unsigned long expected;
  };
  for (const Case& c : {Case{nullptr, probe.everyday}, Case{"", probe.everyday}, Case{"fast", probe.everyday},
                        Case{"50ms", probe.everyday}, Case{"-50", probe.everyday},
                        Case{below.c_str(), probe.everyday}, Case{min.c_str(), probe.min}, Case{"50", 50},
                        Case{max.c_str(), probe.max}, Case{above.c_str(), probe.everyday}}) {
    SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
    if (c.value != nullptr) setenv(probe.name, c.value, 1);
    else unsetenv(probe.name);
    EXPECT_EQ(nvhooks::Read(probe), c.expected);
  }
  unsetenv(probe.name);
}

TEST(FailNext, EachKindFailsExactlyItsCount) {
  nvhooks::Set(nvhooks::FailNext{nvhooks::kStreamSeek, 2});
  // A negative count arms nothing, so the first question about this kind is already answered with
  // false.
  nvhooks::Set(nvhooks::FailNext{nvhooks::kSessionRequest, -3});
  EXPECT_FALSE(nvhooks::ShouldFail(nvhooks::kTaskAllocation));
  EXPECT_FALSE(nvhooks::ShouldFail(nvhooks::kSessionRequest));
  // The count of 2 is used up here: true, true, then false. The questions about other kinds above
  // took nothing from it.
  EXPECT_TRUE(nvhooks::ShouldFail(nvhooks::kStreamSeek));
  EXPECT_TRUE(nvhooks::ShouldFail(nvhooks::kStreamSeek));
  EXPECT_FALSE(nvhooks::ShouldFail(nvhooks::kStreamSeek));

  // Zero ends what is pending.
  nvhooks::Set(nvhooks::FailNext{nvhooks::kTaskAllocation, 5});
  nvhooks::Set(nvhooks::FailNext{nvhooks::kTaskAllocation, 0});
  EXPECT_FALSE(nvhooks::ShouldFail(nvhooks::kTaskAllocation));
}

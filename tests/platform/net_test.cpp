/*
 * Checks that the connection state follows the NOLVEX_OFFLINE variable, which a scoped helper
 * changes for one case at a time.
 */
#include <gtest/gtest.h>

#include "platform/net.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets NOLVEX_OFFLINE (or removes it) for one test and puts the old value back.
class OfflineVariable {
 public:
  // Null removes the variable, which is a different case from setting it to an empty string.
  explicit OfflineVariable(const char* value) {
    if (const char* old = std::getenv("NOLVEX_OFFLINE")) old_ = old;
    if (value != nullptr) setenv("NOLVEX_OFFLINE", value, 1);
    else unsetenv("NOLVEX_OFFLINE");
  }
  ~OfflineVariable() {
    if (old_) setenv("NOLVEX_OFFLINE", old_->c_str(), 1);
    else unsetenv("NOLVEX_OFFLINE");
  }

 private:
  // Stays empty if the variable was not set, so the destructor removes it again.
  std::optional<std::string> old_;
};

}  // namespace

TEST(Connectivity, OfflineOnlyWhenTheVariableSaysOne) {
  struct Case {
    const char* value;
    bool offline;
  };
  // Only the exact text "1" means offline; other values, such as "yes", count as online.
  for (const Case& c : {Case{"1", true}, Case{"0", false}, Case{"", false}, Case{"yes", false},
                        Case{nullptr, false}}) {
    OfflineVariable set(c.value);
    SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
    EXPECT_EQ(IsOffline(), c.offline);
    // Starts with many bits set, so the check shows the call overwrites the flags and does not add
    // to them.
    DWORD flags = 0xFFFF;
    EXPECT_EQ(InternetGetConnectedState(&flags, 0), c.offline ? FALSE : TRUE);
    EXPECT_EQ(flags, c.offline ? INTERNET_CONNECTION_OFFLINE : INTERNET_CONNECTION_LAN);
    EXPECT_EQ(InternetGetConnectedState(nullptr, 0), c.offline ? FALSE : TRUE);
  }
}

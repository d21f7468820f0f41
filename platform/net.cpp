/*
 * Answers connectivity queries from an environment variable, read afresh at each call; a value
 * such as "true" or "01" counts as online.
 */
#include "platform/net.h"

#include <cstdlib>
#include <cstring>

bool IsOffline() {
  const char* value = std::getenv("NOLVEX_OFFLINE");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

BOOL InternetGetConnectedState(DWORD* flags, DWORD /*reserved*/) {
  const bool offline = IsOffline();
  if (flags != nullptr) *flags = offline ? INTERNET_CONNECTION_OFFLINE : INTERNET_CONNECTION_LAN;
  return offline ? FALSE : TRUE;
}

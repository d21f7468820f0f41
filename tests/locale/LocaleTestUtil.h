#pragma once
// Helpers of the locale tests: tables and files built from pairs.

#include "locale/LocaleFile.h"

#include <string>
#include <vector>

namespace nvtest {

inline std::string Bytes(const std::vector<char>& v) { return std::string(v.begin(), v.end()); }

// What GetString answers for `key` with a buffer of `offered` bytes.
struct Answer {
  HRESULT hr;
  int size;
  std::string text;
};

template <class Source>
Answer Ask(Source& source, const char* key, int offered = 1024) {
  std::vector<char> buffer(static_cast<std::size_t>(offered > 0 ? offered : 1), '#');
  Answer a{0, offered, ""};
  a.hr = source.GetString(key, buffer.data(), &a.size);
  if (a.hr == S_OK) a.text.assign(buffer.data());
  return a;
}

}  // namespace nvtest

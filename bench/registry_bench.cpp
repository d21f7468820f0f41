// The registry stand-in: a read checks the hive file's header each time; a write
// saves the whole hive atomically.
#include <benchmark/benchmark.h>

#include "platform/registry.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

// Creating a key that exists opens it, so both benchmarks work on the same key. The caller closes
// the handle.
HKEY OpenBenchKey() {
  HKEY key = nullptr;
  RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Bench", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                  &key, nullptr);
  return key;
}

void BM_QueryValue(benchmark::State& state) {
  HKEY key = OpenBenchKey();
  // A hive of some size: the registrations of a few servers.
  for (int i = 0; i < 64; ++i) {
    HKEY child = nullptr;
    std::string name = "Class" + std::to_string(i);
    RegCreateKeyExA(key, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr);
    // The null name sets the key's default value. The size counts the ending zero: 25 characters
    // and 1 make 26.
    RegSetValueExA(child, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>("/opt/nolvex/bin/server.so"), 26);
    RegCloseKey(child);
  }
  DWORD value = 7;
  RegSetValueExA(key, "Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
  for (auto _ : state) {
    // The size is both input and output, so it is set again before each read.
    DWORD size = 4;
    benchmark::DoNotOptimize(RegQueryValueExA(key, "Number", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size));
  }
  RegCloseKey(key);
}
BENCHMARK(BM_QueryValue);

void BM_SetValue(benchmark::State& state) {
  HKEY key = OpenBenchKey();
  DWORD value = 0;
  for (auto _ : state) {
    // A new number each time, so that no write repeats the data already stored.
    ++value;
    benchmark::DoNotOptimize(RegSetValueExA(key, "Counter", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4));
  }
  RegCloseKey(key);
}
BENCHMARK(BM_SetValue);

}  // namespace

int main(int argc, char** argv) {
  char folder[] = "/tmp/nolvex-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  // Must be set before the benchmarks run, since they open their keys in the registry below this
  // folder. mkdtemp has by now replaced the X's in the array itself.
  setenv("NOLVEX_PLATFORM_ROOT", folder, 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(folder);
  return 0;
}

#!/usr/bin/env bash
# Sets everything up and runs every test: once in a normal build and once under
# AddressSanitizer and UndefinedBehaviorSanitizer, each in its own build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

scripts/setup.sh build
scripts/setup.sh build-asan -DNOLVEX_SANITIZE=ON -DNOLVEX_BENCH=OFF

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

echo "== tests (sanitizers) =="
ctest --test-dir build-asan -j "$jobs" --output-on-failure
echo "== tests =="
ctest --test-dir build -j "$jobs" --output-on-failure

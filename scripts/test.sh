#!/usr/bin/env bash
# Sets everything up and runs every test: once in a normal build, once under
# AddressSanitizer and UndefinedBehaviorSanitizer, each in its own build folder,
# and the fuzz targets (clang, instrumented) for a bounded number of executions
# over their corpora. Every suite runs whatever another one gave; the summary
# says how each went, and the command fails when any failed.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${NOLVEX_JOBS:-$(nproc)}

# Warnings are errors here: a new warning fails the test command, not a build
# someone runs by hand.
scripts/setup.sh build -DNOLVEX_WERROR=ON
scripts/setup.sh build-asan -DNOLVEX_WERROR=ON -DNOLVEX_SANITIZE=ON -DNOLVEX_BENCH=OFF
CC=clang CXX=clang++ NOLVEX_BUILD_TARGET=nolvex_fuzz \
  scripts/setup.sh build-fuzz -DNOLVEX_WERROR=ON -DNOLVEX_FUZZ=ON -DNOLVEX_TESTS=OFF -DNOLVEX_BENCH=OFF

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

results=()
failed=0
suite() {
  local name=$1
  shift
  echo "== $name =="
  local start=$SECONDS
  if "$@"; then
    results+=("$name: passed ($((SECONDS - start)) s)")
  else
    results+=("$name: FAILED ($((SECONDS - start)) s)")
    failed=1
  fi
}
suite "tests" ctest --test-dir build -j "$jobs" --output-on-failure
suite "tests (sanitizers)" ctest --test-dir build-asan -j "$jobs" --output-on-failure
suite "fuzz targets" ctest --test-dir build-fuzz -j "$jobs" --output-on-failure

echo "== summary =="
printf '%s\n' "${results[@]}"
exit $failed

#!/usr/bin/env bash
# Runs the fuzz targets for as long as asked, one after the other:
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]
# (default 60 s each, every target: html dic frm entry locale protocol). New
# inputs are kept in build-fuzz/fuzz/found/TARGET, a crash's input in
# build-fuzz/fuzz/; a reproducer worth keeping goes to tests/fuzz/corpus/TARGET.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(html dic frm entry locale protocol)

CC=clang CXX=clang++ NOLVEX_BUILD_TARGET=nolvex_fuzz \
  scripts/setup.sh build-fuzz -DNOLVEX_FUZZ=ON -DNOLVEX_TESTS=OFF -DNOLVEX_BENCH=OFF

failed=0
for target in "${targets[@]}"; do
  echo "== $target: $seconds s =="
  mkdir -p "build-fuzz/fuzz/found/$target"
  build-fuzz/fuzz/fuzz_"$target" -max_total_time="$seconds" -max_len=65536 -timeout=60 \
    -artifact_prefix=build-fuzz/fuzz/ "build-fuzz/fuzz/found/$target" "tests/fuzz/corpus/$target" || failed=1
done
exit $failed

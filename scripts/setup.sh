#!/usr/bin/env bash
# Sets up a build: installs the Debian packages the build needs when they are
# missing (clang and its libFuzzer runtime for the fuzz targets among them),
# configures and builds.
#   scripts/setup.sh [BUILD_DIR] [extra cmake arguments...]
# NOLVEX_BUILD_TARGET names the one target to build (default: all);
# NOLVEX_JOBS caps the parallel jobs on a shared machine (default: every processor).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake g++ ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev libcurl4-openssl-dev python3 dict-freedict-eng-por wordnet-base
          clang libclang-rt-14-dev)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi

build=${1:-build}
shift || true
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build" -j "${NOLVEX_JOBS:-$(nproc)}" ${NOLVEX_BUILD_TARGET:+--target "$NOLVEX_BUILD_TARGET"}

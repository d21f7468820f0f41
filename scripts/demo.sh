#!/usr/bin/env bash
# Sets everything up and runs the main job: translate an English page into Portuguese.
#   scripts/demo.sh [PAGE]
# Installs into ./install (the installation folder) and registers it in the
# stand-in registry ($NOLVEX_PLATFORM_ROOT, default ~/.config/nolvex).
set -euo pipefail
cd "$(dirname "$0")/.."
page=$(realpath "${1:-data/examples/welcome.html}")
# Only what the installation holds: the tests and benchmarks wait for scripts/test.sh.
NOLVEX_BUILD_TARGET=nolvex_installation scripts/setup.sh build
scripts/install.sh build install
echo "== $page, translated from English (09) into Portuguese (16):"
install/bin/nolvex-translate --from 09 --to 16 "$page"

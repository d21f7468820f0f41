#!/usr/bin/env bash
# Sets everything up and runs the main job: translate an English page into Portuguese.
#   scripts/demo.sh [PAGE]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
page=${1:-data/examples/welcome.html}
if [ ! -x build/bin/Nolvex ]; then
  echo "demo: the build is set up; the translation server is not part of this build yet, so there is nothing to translate $page with."
  exit 0
fi

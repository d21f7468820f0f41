#!/usr/bin/env bash
# Installs a build into an installation folder ("DirRoot"): the build's install
# rules lay out programs, servers, modules and the locale file in its bin/, the
# system dictionaries in dic/system/ and an empty user-dictionary folder in
# dic/user/; then this seeds the settings store and registers the servers. The
# registry lives under $NOLVEX_PLATFORM_ROOT when set, else the user's
# ~/.config/nolvex.
#   scripts/install.sh BUILD_DIR DIR_ROOT
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: scripts/install.sh BUILD_DIR DIR_ROOT" >&2; exit 2; }
build=$(realpath "$1")
root=$(realpath -m "$2")

cmake --install "$build" --prefix "$root" >/dev/null

version=$(sed -n 's/^#define NOLVEX_VERSION_TEXT "\(.*\)"$/\1/p' "$build/generated/version.h")
"$root/bin/nvsettings-seed" DirRoot="$root" Version="$version" UI=0x16 \
  DicSystem="$root/dic/system" DicUser="$root/dic/user" >/dev/null

for server in wordbank.so uilocale.so NolvexWeb.so; do
  "$root/bin/nvregsvr" "$root/bin/$server"
done
"$root/bin/Nolvex" -RegServer
echo "install: $root"

#!/usr/bin/env bash
# Installs a build into an installation folder ("DirRoot"): programs, servers,
# modules and the locale file in its bin/, the system dictionaries in dic/system/,
# an empty user-dictionary folder in dic/user/; then registers the servers and
# seeds the settings store. The registry lives under $NOLVEX_PLATFORM_ROOT when
# set, else the user's ~/.config/nolvex.
#   scripts/install.sh BUILD_DIR DIR_ROOT
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: scripts/install.sh BUILD_DIR DIR_ROOT" >&2; exit 2; }
build=$(realpath "$1")
root=$(realpath -m "$2")

mkdir -p "$root/bin" "$root/dic/system" "$root/dic/user"
cp -a "$build/bin/." "$root/bin/"
if [ -d "$build/data/dic" ]; then
  cp -a "$build/data/dic/." "$root/dic/system/"
fi

version=$(sed -n 's/^#define NOLVEX_VERSION_TEXT "\(.*\)"$/\1/p' "$build/generated/version.h")
"$root/bin/nvsettings-seed" DirRoot="$root" Version="$version" UI=0x16 \
  DicSystem="$root/dic/system" DicUser="$root/dic/user" >/dev/null

for server in wordbank.so uilocale.so NolvexWeb.so; do
  if [ -f "$root/bin/$server" ]; then
    "$root/bin/nvregsvr" "$root/bin/$server"
  fi
done
if [ -x "$root/bin/Nolvex" ]; then
  "$root/bin/Nolvex" -RegServer
fi
echo "install: $root"

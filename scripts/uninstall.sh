#!/usr/bin/env bash
# Removes what `make install` put in place for the same PREFIX and DESTDIR:
# the files cmake lists in install_manifest.txt, each under DESTDIR, and then
# the directory of our own documents if it is left empty. Directories shared
# with other programs (bin, man1, the icon theme) stay.
#
#   scripts/uninstall.sh BUILD_DIR PREFIX [DESTDIR]
set -euo pipefail
usage="usage: uninstall.sh BUILD_DIR PREFIX [DESTDIR]"
build=${1:?$usage}
prefix=${2:?$usage}
destdir=${3:-}

if [[ ! -f $build/cmake_install.cmake ]]; then
    echo "uninstall.sh: $build holds no build, so it cannot say what was installed" >&2
    exit 1
fi

# The manifest in the build directory is that of the last installation of
# any kind: `make package` and the tests install under other prefixes and
# rewrite it. An installation into a scratch directory has cmake write the
# manifest of this PREFIX, as `make install` would.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
DESTDIR=$scratch cmake --install "$build" --prefix "$prefix" >/dev/null
mapfile -t installed <"$build/install_manifest.txt"

directories=()
for file in "${installed[@]}"; do
    [[ -n $file ]] || continue
    target=$destdir$file
    if [[ -e $target || -L $target ]]; then
        rm -f -- "$target"
        echo "removed $target"
    fi
    [[ $(basename "$(dirname "$file")") == sonmira ]] && directories+=("$destdir$(dirname "$file")")
done
for directory in "${directories[@]}"; do
    rmdir --ignore-fail-on-non-empty -- "$directory" 2>/dev/null || true
done

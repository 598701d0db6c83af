#!/usr/bin/env bash
# Installs the build under PREFIX (inside DESTDIR, if given), as
# `cmake --install` does, and writes down which directories did not exist
# before, for scripts/uninstall.sh to remove again when they are empty.
#
#   scripts/install.sh BUILD_DIR PREFIX [DESTDIR]
set -euo pipefail
usage="usage: install.sh BUILD_DIR PREFIX [DESTDIR]"
build=${1:?$usage}
source "$(dirname "$0")/installation.sh"
prefix=$(installation_path "${2:?$usage}")
destdir=$(installation_path "${3:-}")

if [[ ! -f $build/cmake_install.cmake ]]; then
    echo "install.sh: $build holds no build; build it first (make programs)" >&2
    exit 1
fi

# Every directory above an installed file, below DESTDIR, that is not
# there yet. DESTDIR itself is the caller's, whether it exists or not.
listed=$(installation_files "$build" "$prefix")
mapfile -t files <<<"$listed"
declare -A made=()
for file in "${files[@]}"; do
    directory=$(dirname "$file")
    while [[ $directory != / ]]; do
        [[ -e $destdir$directory || -L $destdir$directory ]] || made[$destdir$directory]=1
        directory=$(dirname "$directory")
    done
done

DESTDIR=$destdir cmake --install "$build" --prefix "$prefix"

# A second installation over the first finds the first one's directories
# in place; they are still its to remove.
record=$(installation_record "$build" "$destdir" "$prefix")
mkdir -p "$(dirname "$record")"
{
    [[ ! -f $record ]] || cat "$record"
    [[ ${#made[@]} -eq 0 ]] || printf '%s\n' "${!made[@]}"
} | LC_ALL=C sort -u >"$record.new"
mv "$record.new" "$record"

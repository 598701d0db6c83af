#!/usr/bin/env bash
# Removes what `make install` put in place for the same PREFIX and DESTDIR:
# the files cmake lists for that PREFIX, each under DESTDIR, and then the
# directories scripts/install.sh made for them, those that are empty now.
# A directory that was there before stays, as does one that holds another
# program's files, and so do the system's own /usr/local and /usr/local/bin
# even where this installation was the first to need them.
#
#   scripts/uninstall.sh BUILD_DIR PREFIX [DESTDIR]
set -euo pipefail
usage="usage: uninstall.sh BUILD_DIR PREFIX [DESTDIR]"
build=${1:?$usage}
source "$(dirname "$0")/installation.sh"
prefix=$(installation_path "${2:?$usage}")
destdir=$(installation_path "${3:-}")

if [[ ! -f $build/cmake_install.cmake ]]; then
    echo "uninstall.sh: $build holds no build, so it cannot say what was installed" >&2
    exit 1
fi

listed=$(installation_files "$build" "$prefix")
mapfile -t installed <<<"$listed"
for file in "${installed[@]}"; do
    target=$destdir$file
    if [[ -e $target || -L $target ]]; then
        rm -f -- "$target"
        echo "removed $target"
    fi
done

# /usr and /usr/local, with the bin on every PATH, belong to the system
# (base-files makes them), not to the first program that installs there:
# other programs' installs copy into bin without making it, and `cp` into a
# missing bin writes a file of that name.
system_directory() { # DIRECTORY
    [[ $prefix == /usr || $prefix == /usr/local ]] &&
        [[ $1 == "$destdir/usr" || $1 == "$destdir/usr/local" || $1 == "$destdir$prefix/bin" ]]
}

record=$(installation_record "$build" "$destdir" "$prefix")
[[ -f $record ]] || exit 0
# Reversed, the list has every directory before the one that holds it.
mapfile -t made < <(LC_ALL=C sort -r "$record")
for directory in "${made[@]}"; do
    ! system_directory "$directory" || continue
    [[ -d $directory && ! -L $directory ]] || continue
    if [[ -z $(ls -A -- "$directory") ]]; then
        rmdir -- "$directory"
        echo "removed $directory/"
    fi
done
rm -f -- "$record"

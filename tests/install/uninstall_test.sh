#!/usr/bin/env bash
# `make uninstall` removes what `make install` put in place, under the same
# DESTDIR and PREFIX, and nothing else: another program's files and the
# directories that were there before stay; the directories the installation
# made go when nothing else has been put in them. Run on installations of
# its own.
#   uninstall_test.sh MAKE SOURCE_DIR BUILD_DIR CMAKE
set -euo pipefail
source "$(dirname "$0")/expect.sh"
usage="usage: uninstall_test.sh MAKE SOURCE_DIR BUILD_DIR CMAKE"
make=${1:?$usage}
source_dir=${2:?$usage}
build=${3:?$usage}
cmake=${4:?$usage}

work=$(mktemp -d)
stage=$work/stage
prefix=/usr/local
# The build directory keeps, for each installation, the directories it
# made; a failed check leaves those of this test's staging directory.
source "$source_dir/scripts/installation.sh"
trap 'rm -rf "$work" "$(installation_record "$build" "$stage" "$prefix")" \
    "$(installation_record "$build" "$stage" /opt/sonmira)"' EXIT

# What `make install` runs once the programs are built (the target itself
# would configure and build the build directory the other tests run from).
install() { # PREFIX
    PATH=$(dirname "$cmake"):$PATH bash "$source_dir/scripts/install.sh" "$build" "$1" "$stage" \
        >"$work/install.log" 2>&1 || fail "install PREFIX=$1: $(cat "$work/install.log")"
}
uninstall() { # PREFIX
    PATH=$(dirname "$cmake"):$PATH "$make" --no-print-directory -s -C "$source_dir" uninstall \
        BUILD_DIR="$build" DESTDIR="$stage" PREFIX="$1" >"$work/uninstall.log" 2>&1 ||
        fail "make uninstall PREFIX=$1: $(cat "$work/uninstall.log")"
}
left() { (cd "$stage" && find . ! -type d -printf '%P\n' | LC_ALL=C sort); }
directories() { (cd "$stage" && find . -mindepth 1 -type d -printf '%P\n' | LC_ALL=C sort); }

# Another program's files, in the directories we install into, and a
# desktop's directory for menu entries that is there, empty.
mkdir -p "$stage$prefix/bin" "$stage$prefix/share/doc/other" "$stage$prefix/share/man/man1" \
    "$stage$prefix/share/applications"
touch "$stage$prefix/bin/other" "$stage$prefix/share/doc/other/copyright" \
    "$stage$prefix/share/man/man1/other.1.gz"
install "$prefix"
ours=$(left | grep -vc other)
[[ $ours -gt 10 ]] || fail "the installation holds only $ours files of ours"
# A file another program put since, in a directory the installation made.
touch "$stage$prefix/share/icons/hicolor/48x48/apps/other.png"

# Another prefix is another installation: nothing of this one goes.
before=$(left)
before_directories=$(directories)
uninstall /opt/sonmira
expect_equal "files left after uninstalling another prefix" "$before" "$(left)"
expect_equal "directories left after uninstalling another prefix" "$before_directories" \
    "$(directories)"

uninstall "$prefix"
others="usr/local/bin/other
usr/local/share/doc/other/copyright
usr/local/share/icons/hicolor/48x48/apps/other.png
usr/local/share/man/man1/other.1.gz"
expect_equal "files left" "$others" "$(left)"
# Gone: the completions', our documents', the other icon sizes' directories.
kept="usr
usr/local
usr/local/bin
usr/local/share
usr/local/share/applications
usr/local/share/doc
usr/local/share/doc/other
usr/local/share/icons
usr/local/share/icons/hicolor
usr/local/share/icons/hicolor/48x48
usr/local/share/icons/hicolor/48x48/apps
usr/local/share/man
usr/local/share/man/man1"
expect_equal "directories left" "$kept" "$(directories)"

# Once more: there is nothing left to remove, and that is no error.
uninstall "$prefix"
expect_equal "files left after a second uninstall" "$others" "$(left)"
expect_equal "directories left after a second uninstall" "$kept" "$(directories)"

# Into nothing, twice over: everything the installation made goes, but for
# the system's /usr/local and its bin; under a prefix of its own, all of it.
rm -rf "$stage"
mkdir "$stage"
install "$prefix"
install "$prefix"
uninstall "$prefix"
expect_equal "files left of an installation into nothing" "" "$(left)"
expect_equal "directories left of an installation into nothing" "usr
usr/local
usr/local/bin" "$(directories)"

rm -rf "$stage"
mkdir "$stage"
install /opt/sonmira
install /opt/sonmira
uninstall /opt/sonmira
expect_equal "files left of an installation under /opt/sonmira" "" "$(left)"
expect_equal "directories left of an installation under /opt/sonmira" "" "$(directories)"

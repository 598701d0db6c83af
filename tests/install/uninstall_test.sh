#!/usr/bin/env bash
# `make uninstall` removes what `make install` put in place, under the same
# DESTDIR and PREFIX, and nothing else: another program's files and the
# shared directories stay. Run on an installation of its own.
#   uninstall_test.sh MAKE SOURCE_DIR BUILD_DIR CMAKE
set -euo pipefail
source "$(dirname "$0")/expect.sh"
usage="usage: uninstall_test.sh MAKE SOURCE_DIR BUILD_DIR CMAKE"
make=${1:?$usage}
source_dir=${2:?$usage}
build=${3:?$usage}
cmake=${4:?$usage}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/stage
prefix=/usr/local
bash "$source_dir/tests/install/stage.sh" "$cmake" "$build" "$stage" "$prefix" >/dev/null
# Another program's files, in the directories we install into.
mkdir -p "$stage$prefix/share/doc/other"
touch "$stage$prefix/bin/other" "$stage$prefix/share/doc/other/copyright" \
    "$stage$prefix/share/man/man1/other.1.gz"
ours=$(cd "$stage" && find . ! -type d -printf '%P\n' | grep -vc other)
[[ $ours -gt 10 ]] || fail "the installation holds only $ours files of ours"

uninstall() { # PREFIX
    "$make" --no-print-directory -s -C "$source_dir" uninstall BUILD_DIR="$build" \
        DESTDIR="$stage" PREFIX="$1" >"$work/uninstall.log" 2>&1 ||
        fail "make uninstall PREFIX=$1: $(cat "$work/uninstall.log")"
}
left() { (cd "$stage" && find . ! -type d -printf '%P\n' | LC_ALL=C sort); }

# Another prefix is another installation: nothing of this one goes.
before=$(left)
uninstall /opt/sonmira
expect_equal "files left after uninstalling another prefix" "$before" "$(left)"

uninstall "$prefix"
expect_equal "files left" "usr/local/bin/other
usr/local/share/doc/other/copyright
usr/local/share/man/man1/other.1.gz" "$(left)"
[[ ! -e $stage$prefix/share/doc/sonmira ]] || fail "share/doc/sonmira is left"
[[ -d $stage$prefix/share/man/man1 ]] || fail "the shared man1 directory was removed"

# Once more: there is nothing left to remove, and that is no error.
uninstall "$prefix"
expect_equal "files left after a second uninstall" "usr/local/bin/other
usr/local/share/doc/other/copyright
usr/local/share/man/man1/other.1.gz" "$(left)"

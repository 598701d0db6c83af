#!/usr/bin/env bash
# The installed files are the ones a desktop and a shell look for, each of
# the kind its place asks for, and the programs run from there.
#   files_test.sh PREFIX_DIR   (the prefix inside the staging directory)
set -euo pipefail
source "$(dirname "$0")/expect.sh"
root=${1:?usage: files_test.sh PREFIX_DIR}

expected="bin/sonmira
bin/sonmira-cli
share/applications/sonmira.desktop
share/bash-completion/completions/sonmira-cli
share/doc/sonmira/changelog.Debian.gz
share/doc/sonmira/copyright
share/icons/hicolor/128x128/apps/sonmira.png
share/icons/hicolor/16x16/apps/sonmira.png
share/icons/hicolor/24x24/apps/sonmira.png
share/icons/hicolor/256x256/apps/sonmira.png
share/icons/hicolor/32x32/apps/sonmira.png
share/icons/hicolor/48x48/apps/sonmira.png
share/icons/hicolor/64x64/apps/sonmira.png
share/icons/hicolor/scalable/apps/sonmira.svg
share/man/man1/sonmira-cli.1.gz
share/man/man1/sonmira.1.gz"
expect_equal "installed files" "$expected" "$(cd "$root" && find . -type f -printf '%P\n' | LC_ALL=C sort)"

# What `file` makes of each: an icon of the wrong size or kind is ignored or
# blurred by the desktop, a man page it cannot read is no man page.
for png in "$root"/share/icons/hicolor/*x*/apps/sonmira.png; do
    size=$(basename "$(dirname "$(dirname "$png")")") # 48x48
    kind=$(file --brief "$png")
    [[ $kind == "PNG image data, ${size/x/ x }, "* ]] || fail "$png: $kind"
done
kind=$(file --brief "$root/share/icons/hicolor/scalable/apps/sonmira.svg")
[[ $kind == "SVG Scalable Vector Graphics image"* ]] || fail "sonmira.svg: $kind"
for program in sonmira sonmira-cli; do
    kind=$(file --brief "$root/bin/$program")
    [[ $kind == ELF*executable* && -x $root/bin/$program ]] || fail "bin/$program: $kind"
done

# The installed CLI runs, and the desktop entry starts a program and shows
# an icon that are installed.
[[ $("$root/bin/sonmira-cli" --version) == "sonmira-cli "[0-9]* ]] ||
    fail "installed sonmira-cli --version"
entry=$root/share/applications/sonmira.desktop
exec_line=$(grep '^Exec=' "$entry")
program=${exec_line#Exec=}
program=${program%% *}
[[ -x $root/bin/$program ]] || fail "Exec=$program is not an installed program"
icon=$(grep '^Icon=' "$entry")
[[ -f $root/share/icons/hicolor/scalable/apps/${icon#Icon=}.svg ]] ||
    fail "${icon} has no icon in the theme"

#!/usr/bin/env bash
# CPack builds a .deb whose control fields say what it is and what it needs,
# and which holds exactly what `make install` installs, under /usr. Checked
# with dpkg-deb and lintian; nothing is installed.
#   package_test.sh PREFIX_DIR CPACK BUILD_DIR LINTIAN [EXPECTED_TAGS]
# EXPECTED_TAGS: the lintian tags this build raises by design, blank-separated.
set -euo pipefail
source "$(dirname "$0")/expect.sh"
usage="usage: package_test.sh PREFIX_DIR CPACK BUILD_DIR LINTIAN [EXPECTED_TAGS]"
root=${1:?$usage}
cpack=${2:?$usage}
build=${3:?$usage}
lintian=${4:?$usage}
read -ra expected_tags <<<"${5:-}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$cpack" --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
    fail "cpack: $(cat "$work/cpack.log")"
debs=("$work"/*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "cpack made ${debs[*]}"
deb=${debs[0]}

field() { dpkg-deb --field "$deb" "$1"; }
expect_equal "Package" "sonmira" "$(field Package)"
version=$("$root/bin/sonmira-cli" --version)
version=${version#sonmira-cli }
[[ $(field Version) == "$version-"[0-9]* ]] ||
    fail "Version $(field Version) is not the program's $version with a revision"
expect_equal "Architecture" "$(dpkg --print-architecture)" "$(field Architecture)"
expect_equal "Section" "sound" "$(field Section)"
[[ -n $(field Maintainer) ]] || fail "no Maintainer"

# The window cannot start without the Qt 6 libraries it links; every
# dependency is a runtime package, never a -dev one.
depends=$(field Depends)
for library in libqt6core6 libqt6gui6 libqt6widgets6 libc6 libstdc++6; do
    [[ ", $depends," == *", $library "* || ", $depends," == *", $library,"* ]] ||
        fail "Depends lacks $library: $depends"
done
[[ $depends != *-dev* ]] || fail "Depends names a -dev package: $depends"

# A summary line, then a long description that does not repeat it, in
# lines of one leading blank (two would make dpkg show them verbatim).
description=$(field Description)
summary=$(head -1 <<<"$description")
[[ $summary =~ ^[a-z].{10,79}$ ]] || fail "Description summary: $summary"
long=$(tail -n +2 <<<"$description")
[[ -n $long ]] || fail "Description has no long text"
while IFS= read -r line; do
    [[ $line =~ ^\ [^\ ] && $line != " $summary" ]] || fail "Description line: [$line]"
done <<<"$long"

# The same files as the staged installation, moved from /usr/local to /usr,
# and lintian's overrides, which only the package has.
overrides=usr/share/lintian/overrides/sonmira
staged=$( (cd "$root" && find . -type f -printf 'usr/%P\n') && echo "$overrides")
staged=$(LC_ALL=C sort <<<"$staged")
packaged=$(dpkg-deb --contents "$deb" | awk '$1 ~ /^-/ { sub(/^\.\//, "", $6); print $6 }' |
    LC_ALL=C sort)
expect_equal "files of the package" "$staged" "$packaged"

# Debian's own checks, at every level (errors, warnings, information,
# pedantic and experimental), report nothing: lintian prints a line per tag,
# "X: package: tag [where]", and the explanation under it in "N:" lines.
fail_on=error,warning,info,pedantic,experimental
[[ ${#expected_tags[@]} -eq 0 ]] || fail_on=none
report=$("$lintian" --pedantic --display-info --display-experimental --info \
    --fail-on "$fail_on" "$deb" 2>"$work/lintian.err") ||
    fail "lintian: $report $(grep -v 'root privileges' "$work/lintian.err")"
tags=$(grep -E '^[A-Z]: ' <<<"$report" | grep -v '^N: ' || true)
for tag in "${expected_tags[@]}"; do
    tags=$(grep -vE "^[A-Z]: sonmira: $tag( |\$)" <<<"$tags" || true)
done
expect_equal "lintian tags" "" "$tags"

# An override silences a tag only where the tag plainly does not apply, and
# says why in the comment above it.
dpkg-deb --fsys-tarfile "$deb" | tar -xO "./$overrides" >"$work/overrides" ||
    fail "the package has no $overrides"
previous=
while IFS= read -r line; do
    [[ $line == \#* || -z $line || $previous == \#* ]] || fail "override without a comment: $line"
    previous=$line
done <"$work/overrides"

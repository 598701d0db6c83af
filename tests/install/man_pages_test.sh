#!/usr/bin/env bash
# Both manual pages render without a warning, their NAME lines feed
# whatis/apropos, and every option of `sonmira-cli --help` has its item in
# the CLI's page.
#   man_pages_test.sh PREFIX_DIR
set -euo pipefail
source "$(dirname "$0")/expect.sh"
root=${1:?usage: man_pages_test.sh PREFIX_DIR}
pages=$root/share/man/man1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for page in sonmira.1.gz sonmira-cli.1.gz; do
    text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$pages/$page" 2>"$work/$page.err") ||
        fail "man -l $page failed: $(cat "$work/$page.err")"
    expect_equal "warnings rendering $page" "" "$(cat "$work/$page.err")"
    [[ -n $text ]] || fail "$page renders empty"
    name_line=$(lexgrog "$pages/$page") || fail "lexgrog cannot read the NAME of $page"
    [[ $name_line == *"\"${page%.1.gz} - "* ]] || fail "$page: NAME line is $name_line"
    [[ $page == sonmira-cli.1.gz ]] && cli_text=$text
done

# An option is documented where it heads an item of the list, as in
# "       -q, --quiet"; a mention in an example does not count.
items=$(grep -E '^ {7}-' <<<"$cli_text" | sed -E 's/^ +//')
options=$("$root/bin/sonmira-cli" --help | grep -oE -- '(^|[ ,])--?[a-z][a-z-]*' | tr -d ' ,' | sort -u)
[[ -n $options ]] || fail "no options found in sonmira-cli --help"
for option in $options; do
    grep -qE -- "(^|, )$option( |,|\$)" <<<"$items" || fail "sonmira-cli.1 has no item for $option"
done

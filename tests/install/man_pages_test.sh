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

# The exit statuses `--help` lists are the page's, each naming no option
# that the page's item for that status does not: one account in both.
# exit_items: "CODE<TAB>OPTIONS" for each status, the options sorted.
exit_items() {
    awk -v head="$1" -v indent="$2" '
        $0 ~ "^" head { inside = 1; next }
        inside && /^[A-Za-z]/ { inside = 0 }
        !inside { next }
        match($0, "^" indent "[0-9][0-9+N]*") {
            code = substr($0, RSTART, RLENGTH); sub(/^ +/, "", code)
            codes[++n] = code; text[code] = substr($0, RLENGTH + 1); next
        }
        n { text[codes[n]] = text[codes[n]] " " $0 }
        END { for (i = 1; i <= n; i++) print codes[i] "\t" text[codes[i]] }' |
        while IFS=$'\t' read -r code words; do
            # "128+N" stands for the signals it names.
            if [[ $code == *+N ]]; then
                for signal_code in $(grep -oE '\b1[0-9][0-9]\b' <<<"$words"); do
                    printf '%s\t\n' "$signal_code"
                done
                continue
            fi
            printf '%s\t%s\n' "$code" \
                "$(grep -oE -- '(^|[ (,])--?[a-z][a-z-]*' <<<"$words" | tr -d ' (,' | sort -u | tr '\n' ' ')"
        done | sort
}
help_exits=$("$root/bin/sonmira-cli" --help | exit_items 'Exit status:' '  ')
page_exits=$(exit_items 'EXIT STATUS' '       ' <<<"$cli_text")
[[ -n $help_exits ]] || fail "no exit statuses found in sonmira-cli --help"
expect_equal "exit statuses of --help and sonmira-cli.1" \
    "$(cut -f1 <<<"$page_exits" | tr '\n' ' ')" "$(cut -f1 <<<"$help_exits" | tr '\n' ' ')"
while IFS=$'\t' read -r code options; do
    page_options=" $(grep -P "^$code\t" <<<"$page_exits" | cut -f2) "
    for option in $options; do
        [[ $page_options == *" $option "* ]] ||
            fail "--help names $option for exit status $code; sonmira-cli.1 does not"
    done
done <<<"$help_exits"

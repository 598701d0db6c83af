#!/usr/bin/env bash
# bash-completion finds the installed completion of sonmira-cli by its name,
# and it offers the values of each option, the options of --help, and files.
#   bash_completion_test.sh PREFIX_DIR BASH_COMPLETION_SCRIPT
set -euo pipefail
source "$(dirname "$0")/expect.sh"
root=${1:?usage: bash_completion_test.sh PREFIX_DIR BASH_COMPLETION_SCRIPT}
framework=${2:?usage: bash_completion_test.sh PREFIX_DIR BASH_COMPLETION_SCRIPT}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/outputs"
touch "$work/take.wav" "$work/-dash.raw"
cd "$work"

# The loader looks in XDG_DATA_DIRS, as it would in /usr/local/share.
XDG_DATA_DIRS=$root/share BASH_COMPLETION_USER_DIR=$work/none
export XDG_DATA_DIRS BASH_COMPLETION_USER_DIR
set +eu # the framework is written for interactive shells
source "$framework"
__load_completion sonmira-cli || fail "no completion for sonmira-cli under $root/share"
set -eu
function=$(complete -p sonmira-cli | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
[[ -n $function ]] || fail "sonmira-cli is completed by no function"

# complete WORD... : what the completion offers for the last word, as bash
# calls it: "--type=a" is typed without blanks but arrives as the three
# words "--type" "=" "a", since "=" is in COMP_WORDBREAKS.
complete_words() {
    COMP_WORDS=(sonmira-cli "$@")
    COMP_CWORD=$#
    COMP_LINE=sonmira-cli
    local word previous=
    for word in "$@"; do
        if [[ $word == = || $previous == = ]]; then COMP_LINE+=$word; else COMP_LINE+=" $word"; fi
        previous=$word
    done
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    set +eu
    "$function" sonmira-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    set -eu
    printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' ' '
}

cases=(
    # words after sonmira-cli (| separated) ; expected offers, sorted
    "--type|;aiff raw wav "
    "--type|=|;aiff raw wav "
    "--type|=|a;aiff "
    "--src-type|w;wav "
    "--src-type|a;aiff au "
    "--src-channels|;4 6 8 dualmono mono stereo "
    "--join|;2 3 4 6 8 "
    "--channel-order|; "
    "--channels|st;stereo stereo-rl "
    "--bits|;16 24 32 64 8 "
    "--encoding|;alaw float signed ulaw unsigned "
    "--out-encoding|;signed unsigned "
    "--out-e;--out-encoding "
    "--src-order|;big little "
    "--order|l;little "
    "--ext|.a;.aif "
    "--name|;protools recorder "
    "--name|p;protools "
    "--src-t;--src-type "
    "--files-f;--files-from "
    "--out|;outputs "
    "take.wav|;-dash.raw outputs take.wav "
    "--|-;-dash.raw "
    "--type|wav|--dry;--dry-run "
)
for case in "${cases[@]}"; do
    IFS='|' read -ra words <<<"${case%%;*}"
    [[ ${case%%;*} == *"|" ]] && words+=("")
    expect_equal "completing sonmira-cli ${words[*]}" "${case#*;}" "$(complete_words "${words[@]}")"
done

# Every option the program lists is offered.
offered=" $(complete_words -) "
for option in $("$root/bin/sonmira-cli" --help | grep -oE -- '(^|[ ,])--?[a-z][a-z-]*' | tr -d ' ,' | sort -u); do
    [[ $offered == *" $option "* ]] || fail "completing sonmira-cli - does not offer $option"
done

#!/usr/bin/env bash
# The desktop entry passes desktop-file-validate, shows in the audio menus,
# and offers the window in "Open with" for what real WAV and AIFF files are
# taken to be.
#   desktop_entry_test.sh PREFIX_DIR SOX
set -euo pipefail
source "$(dirname "$0")/expect.sh"
root=${1:?usage: desktop_entry_test.sh PREFIX_DIR SOX}
sox=${2:?usage: desktop_entry_test.sh PREFIX_DIR SOX}
entry=$root/share/applications/sonmira.desktop

# It prints hints and warnings on stdout, errors too; any of them counts.
report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $report"
expect_equal "desktop-file-validate output" "" "$report"

value() { sed -n "s/^$1=//p" "$entry"; }
expect_equal "Categories" "Audio;AudioVideo;" "$(value Categories)"
# %F: the window takes the files a file manager hands it, several at once.
expect_equal "Exec" "sonmira %F" "$(value Exec)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mime_types=";$(value MimeType)"
for name in take.wav take.aif take.aifc; do
    "$sox" -n -r 44100 -b 16 -c 2 "$work/$name" trim 0 0.01
    type=$(file --brief --mime-type "$work/$name")
    [[ $mime_types == *";$type;"* ]] || fail "$name is $type, not in MimeType=$(value MimeType)"
done

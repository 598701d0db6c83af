#!/usr/bin/env bash
# What carrying a recording's metadata costs: the same sources converted
# with and without bext, iXML and INFO chunks, back to back in alternating
# rounds, as a ratio of medians.
#
#   bash bench/metadata_files.sh path/to/sonmira-cli [files [rounds [large_mb]]]
#
# Targets: N small files (88 KB of 24-bit stereo each) with metadata at
# most 1.1 x the same files without; one large file as fast with as
# without (at most 1.05 x: metadata cost nothing per block).
set -euo pipefail

cli=${1:?usage: metadata_files.sh path/to/sonmira-cli [files [rounds [large_mb]]]}
files=${2:-1000}
rounds=${3:-7}
large_mb=${4:-256}
cli=$(realpath "$cli")

work=$(mktemp -d "${TMPDIR:-/tmp}/sonmira-metadata-XXXXXX")
trap 'rm -rf "$work"' EXIT

le32() { printf "\\x$(printf %02x $(( $1 & 255 )))\\x$(printf %02x $(( ($1 >> 8) & 255 )))\\x$(printf %02x $(( ($1 >> 16) & 255 )))\\x$(printf %02x $(( ($1 >> 24) & 255 )))"; }
chunk() { # id, file with the body
    local size; size=$(stat -c %s "$2")
    printf '%s' "$1"; le32 "$size"; cat "$2"
    (( size % 2 )) && printf '\0'
    return 0
}

# The chunks a polyphonic recorder writes: bext (version 1, a TimeReference,
# one history line), iXML with two tracks, an INFO list.
{
    printf 'sFILENAME=take.wav\r\nsTRK1=Boom\r\nsTRK2=Lav\r\n'
    head -c $(( 256 - 43 )) /dev/zero
    head -c $(( 32 + 32 )) /dev/zero
    printf '2026-11-2812:40:22'
    le32 2189865600; le32 0; printf '\x01\x00'
    head -c $(( 64 + 190 )) /dev/zero
    printf 'A=PCM,F=48000,W=24,M=stereo,T=PIX 260\r\n'
} > "$work/bext"
cat > "$work/ixml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<BWFXML><IXML_VERSION>2.10</IXML_VERSION><PROJECT>Harbour</PROJECT><SCENE>12A</SCENE><TAKE>3</TAKE>
<FILE_UID>SRCUID0001</FILE_UID><FILE_SET><TOTAL_FILES>1</TOTAL_FILES><FAMILY_UID>FAMILY0001</FAMILY_UID>
<FILE_SET_INDEX>1</FILE_SET_INDEX></FILE_SET><TRACK_LIST><TRACK_COUNT>2</TRACK_COUNT>
<TRACK><CHANNEL_INDEX>1</CHANNEL_INDEX><INTERLEAVE_INDEX>1</INTERLEAVE_INDEX><NAME>Boom</NAME></TRACK>
<TRACK><CHANNEL_INDEX>2</CHANNEL_INDEX><INTERLEAVE_INDEX>2</INTERLEAVE_INDEX><NAME>Lav</NAME></TRACK>
</TRACK_LIST></BWFXML>
XML
printf 'Harbour\0' > "$work/inam"
{ printf 'INFO'; chunk INAM "$work/inam"; } > "$work/info"
# fmt: PCM, 2 channels, 48000 Hz, 288000 bytes/s, 6 bytes a frame, 24 bits.
{ printf '\x01\x00\x02\x00'; le32 48000; le32 288000; printf '\x06\x00\x18\x00'; } > "$work/fmt"

# A WAV of the samples in file $2, with the metadata chunks when $1 is 1.
wav() {
    local with=$1 samples=$2
    {
        chunk 'fmt ' "$work/fmt"
        if [ "$with" = 1 ]; then chunk bext "$work/bext"; chunk iXML "$work/ixml"; fi
        chunk data "$samples"
        [ "$with" = 1 ] && chunk LIST "$work/info"
        true
    } > "$work/body"
    { printf 'RIFF'; le32 $(( $(stat -c %s "$work/body") + 4 )); printf 'WAVE'; cat "$work/body"; }
}

head -c 88200 /dev/urandom > "$work/small.pcm"
mkdir -p "$work/plain" "$work/with"
wav 0 "$work/small.pcm" > "$work/plain.wav"
wav 1 "$work/small.pcm" > "$work/with.wav"
for i in $(seq -w 1 "$files"); do
    cp "$work/plain.wav" "$work/plain/take$i.wav"
    cp "$work/with.wav" "$work/with/take$i.wav"
done
head -c $(( large_mb * 1024 * 1024 / 6 * 6 )) /dev/urandom > "$work/large.pcm"
wav 0 "$work/large.pcm" > "$work/large_plain.wav"
wav 1 "$work/large.pcm" > "$work/large_with.wav"
rm "$work/large.pcm"

now() { date +%s%N; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# One run of a job on the sources given: WAV to AIFF (bext and iXML
# dropped, INFO mapped), or with split=1 a split into WAV monos (bext and
# iXML rewritten for each file).
split=0
timed() {
    rm -rf "$work/out"; mkdir "$work/out"
    local job=(--type aiff)
    [ "$split" = 1 ] && job=(--type wav --channels dualmono)
    local t0 t1; t0=$(now)
    "$cli" -q "${job[@]}" --out "$work/out" "$@"
    t1=$(now)
    echo $(( t1 - t0 ))
}

report() { # label, plain ns list, with ns list, limit
    local p w ratio verdict
    p=$(printf '%s\n' $2 | median); w=$(printf '%s\n' $3 | median)
    ratio=$(awk -v a="$w" -v b="$p" 'BEGIN {printf "%.2f", a / b}')
    verdict=$(awk -v r="$ratio" -v l="$4" 'BEGIN {print (r <= l) ? "ok" : "over"}')
    printf '| %s | %.1f | %.1f | %s | <= %s: %s |\n' "$1" "$(awk -v n="$p" 'BEGIN {print n / 1e6}')" \
        "$(awk -v n="$w" 'BEGIN {print n / 1e6}')" "$ratio" "$4" "$verdict"
}

small_plain=() small_with=() large_plain=() large_with=()
split_plain=() split_with=() big_split_plain=() big_split_with=()
for _ in $(seq "$rounds"); do
    split=0
    small_plain+=("$(timed "$work"/plain/*.wav)")
    small_with+=("$(timed "$work"/with/*.wav)")
    large_with+=("$(timed "$work/large_with.wav")")
    large_plain+=("$(timed "$work/large_plain.wav")")
    split=1
    split_with+=("$(timed "$work"/with/*.wav)")
    split_plain+=("$(timed "$work"/plain/*.wav)")
    big_split_plain+=("$(timed "$work/large_plain.wav")")
    big_split_with+=("$(timed "$work/large_with.wav")")
done
printf 'Metadata carried (bext, iXML, INFO) against none, median of %d rounds\n\n' "$rounds"
printf '| job | without (ms) | with (ms) | ratio | target |\n|---|---|---|---|---|\n'
report "$files files of 88 KB to AIFF" "${small_plain[*]}" "${small_with[*]}" 1.1
report "$files files of 88 KB split" "${split_plain[*]}" "${split_with[*]}" 1.1
report "one file of $large_mb MiB to AIFF" "${large_plain[*]}" "${large_with[*]}" 1.05
report "one file of $large_mb MiB split" "${big_split_plain[*]}" "${big_split_with[*]}" 1.05

#!/usr/bin/env bash
# Whole-file conversions: sonmira-cli against a plain block copy (dd bs=64800),
# a dd byte swap (conv=swab) and sox doing the same job, side by side over
# several rounds; prints the medians, the ratios and the verdicts.
#
#   bash bench/whole_file.sh path/to/sonmira-cli [size_MiB [rounds]]
#
# Targets: each sonmira job at most 1.15 x the plain copy of the same bytes,
# and faster than sox on every job. Needs GNU date (+%s%N), dd and sox.
set -euo pipefail

cli=${1:?usage: whole_file.sh path/to/sonmira-cli [size_MiB [rounds]]}
size_mib=${2:-256}
rounds=${3:-5}
block=64800 # the converter's block; a multiple of every frame length
copy_limit=1.15

cli=$(realpath "$cli")
command -v sox >/dev/null || { echo "whole_file.sh: sox not found" >&2; exit 1; }
[ -x "$cli" ] || { echo "whole_file.sh: $cli is not executable" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/sonmira-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

blocks=$(( size_mib * 1024 * 1024 / block ))
(( blocks % 2 == 0 )) || blocks=$(( blocks + 1 ))
echo "generating $(( blocks * block / 1000000 )) MB of sample data in $work ..."
dd if=/dev/urandom of=stereo.pcm bs=$block count=$blocks status=none
dd if=stereo.pcm of=mono_a.pcm bs=$block count=$(( blocks / 2 )) status=none
dd if=stereo.pcm of=mono_b.pcm bs=$block skip=$(( blocks / 2 )) count=$(( blocks / 2 )) status=none
sox -t raw -r 44100 -e signed-integer -b 16 -c 2 -L stereo.pcm in.wav

s16="-t raw -r 44100 -e signed-integer -b 16 -c 2"
s24="-t raw -r 44100 -e signed-integer -b 24 -c 2"
m16="-t raw -r 44100 -e signed-integer -b 16 -c 1"
raw16=(--src-type raw --bits 16 --src-order little --type raw)
raw24=(--src-type raw --bits 24 --src-order little --type raw)

# Each job: its inputs (for the copies) and one command per tool. Outputs
# land in out/, emptied before every run so no tool pays for another's files.
jobs=(swap16 swap24 swap_rl16 split24 join16 wav_aiff)
declare -A title inputs sonmira soxjob
title[swap16]="16-bit byte swap"
inputs[swap16]="stereo.pcm"
sonmira[swap16]="\"$cli\" -q ${raw16[*]} --src-channels stereo --order big --out out stereo.pcm"
soxjob[swap16]="sox -q $s16 -L stereo.pcm -t raw -B out/swap16.pcm"

title[swap24]="24-bit byte swap"
inputs[swap24]="stereo.pcm"
sonmira[swap24]="\"$cli\" -q ${raw24[*]} --src-channels stereo --order big --out out stereo.pcm"
soxjob[swap24]="sox -q $s24 -L stereo.pcm -t raw -B out/swap24.pcm"

title[swap_rl16]="16-bit stereo to Stereo R/L, swapped"
inputs[swap_rl16]="stereo.pcm"
sonmira[swap_rl16]="\"$cli\" -q ${raw16[*]} --src-channels stereo --channels stereo-rl --order big --out out stereo.pcm"
soxjob[swap_rl16]="sox -q $s16 -L stereo.pcm -t raw -B out/rl.pcm remix 2 1"

title[split24]="split of a 24-bit stereo file"
inputs[split24]="stereo.pcm"
sonmira[split24]="\"$cli\" -q ${raw24[*]} --src-channels stereo --channels dualmono --order little --out out stereo.pcm"
soxjob[split24]="sox -q $s24 -L stereo.pcm -t raw out/l.pcm remix 1 && sox -q $s24 -L stereo.pcm -t raw out/r.pcm remix 2"

title[join16]="join of two 16-bit mono files"
inputs[join16]="mono_a.pcm mono_b.pcm"
sonmira[join16]="\"$cli\" -q ${raw16[*]} --src-channels dualmono --order little --out out mono_a.pcm mono_b.pcm"
soxjob[join16]="sox -q -M $m16 -L mono_a.pcm $m16 -L mono_b.pcm -t raw out/join.pcm"

title[wav_aiff]="WAV to AIFF"
inputs[wav_aiff]="in.wav"
sonmira[wav_aiff]="\"$cli\" -q --type aiff --out out in.wav"
soxjob[wav_aiff]="sox -q in.wav out/in.aif"

copy_cmd() { local f; for f in ${inputs[$1]}; do dd if="$f" of="out/$f" bs=$block status=none; done; }
swab_cmd() { local f; for f in ${inputs[$1]}; do dd if="$f" of="out/$f" bs=$block conv=swab status=none; done; }

# Milliseconds taken by a command, run after out/ was emptied.
time_ms() {
    rm -rf out && mkdir out
    local start end
    start=$(date +%s%N)
    eval "$1"
    end=$(date +%s%N)
    echo $(( (end - start) / 1000000 ))
}

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

# Sonmira's outputs should be sox's, byte for byte (the WAV/AIFF headers aside).
check_outputs() {
    local pairs=(
        "swap16 stereo.pcm.pcm swap16.pcm" "swap24 stereo.pcm.pcm swap24.pcm"
        "swap_rl16 stereo.pcm.pcm rl.pcm" "split24 stereo.pcm_L.pcm l.pcm"
        "join16 mono_b.pcm.pcm join.pcm"
    )
    local entry job mine theirs
    for entry in "${pairs[@]}"; do
        read -r job mine theirs <<<"$entry"
        rm -rf out && mkdir out
        eval "${sonmira[$job]}"
        mv "out/$mine" mine.check
        eval "${soxjob[$job]}"
        if ! cmp -s mine.check "out/$theirs"; then
            echo "whole_file.sh: $job: sonmira-cli and sox disagree" >&2
            exit 1
        fi
        rm -f mine.check
    done
    echo "outputs agree with sox"
}
check_outputs

declare -A t_sonmira t_copy t_swab t_sox
for (( round = 1; round <= rounds; ++round )); do
    echo "round $round of $rounds ..."
    for job in "${jobs[@]}"; do
        t_copy[$job]+=" $(time_ms "copy_cmd $job")"
        t_swab[$job]+=" $(time_ms "swab_cmd $job")"
        t_sonmira[$job]+=" $(time_ms "${sonmira[$job]}")"
        t_sox[$job]+=" $(time_ms "${soxjob[$job]}")"
    done
done
rm -rf out

echo
printf '%-38s %9s %9s %9s %9s %10s %9s\n' "median ms" copy swab sonmira sox "son/copy" "son/sox"
failed=0
for job in "${jobs[@]}"; do
    # shellcheck disable=SC2086 # the lists are space-separated numbers
    c=$(median ${t_copy[$job]}); w=$(median ${t_swab[$job]})
    # shellcheck disable=SC2086
    s=$(median ${t_sonmira[$job]}); x=$(median ${t_sox[$job]})
    printf '%-38s %9d %9d %9d %9d %10s %9s\n' "${title[$job]}" "$c" "$w" "$s" "$x" \
        "$(ratio "$s" "$c")" "$(ratio "$s" "$x")"
    verdicts=""
    if awk -v s="$s" -v c="$c" -v l="$copy_limit" 'BEGIN { exit !(s <= l * c) }'; then
        verdicts="within ${copy_limit} x copy"
    else
        verdicts="SLOWER than ${copy_limit} x copy"; failed=1
    fi
    if (( s < x )); then verdicts+=", faster than sox"; else verdicts+=", NOT faster than sox"; failed=1; fi
    printf '%-38s %s\n' "" "$verdicts"
done
echo
if (( failed )); then echo "verdict: some targets missed"; else echo "verdict: all targets met"; fi

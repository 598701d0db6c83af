#!/usr/bin/env bash
# Whole-file conversions: every sonmira-cli job against plain copies of the
# same bytes (dd bs=64800, dd bs=1M, cp, cat) and against sox doing the same
# job, side by side in one run over several rounds; prints the medians, the
# ratios and the verdicts. The rounds run twice: on the machine as it is
# (idle), and with one processor kept busy by a loop (loaded), each with
# its own table. Then a 1 MB job over many rounds, and the peak memory of a
# 1 MB and of a whole-size job.
#
#   bash bench/whole_file.sh path/to/sonmira-cli [size_MiB [rounds [small_rounds [modes]]]]
#
# modes: "idle loaded" (the default), "idle" or "loaded".
#
# Targets, on the medians, idle: a split at most 1.05 x `cp` of its source;
# a join at most 1.05 x `cat` of its two sources into one file; any other
# job that reorders bytes at most 1.05 x `dd bs=1M` copying its input; a job
# that reorders nothing (a header added, changed or stripped) at most
# 1.05 x `cp`. Loaded, the same copies, each with the same loop beside it,
# at most 1.15 x. The 1 MB job at most 1.2 x `dd bs=64800`. The ratio of
# the fastest runs and whether sonmira beats sox are reported beside them.
# On a file system with shared extents (btrfs, XFS) cp clones instead of
# copying, and the verdicts against cp say nothing there. Needs bash 5, dd,
# cp, cat and sox.
set -euo pipefail

cli=${1:?usage: whole_file.sh path/to/sonmira-cli [size_MiB [rounds [small_rounds [modes]]]]}
size_mib=${2:-256}
# Runs on a shared machine come out in two clusters some 15 % apart, so a
# median wants many rounds to settle on one.
rounds=${3:-15}
small_rounds=${4:-200}
modes=${5:-idle loaded}
block=64800 # the converter's block; a multiple of every frame length
declare -A limit=([idle]=1.05 [loaded]=1.15)
small_limit=1.2
for mode in $modes; do
    [ -n "${limit[$mode]:-}" ] || { echo "whole_file.sh: unknown mode $mode" >&2; exit 1; }
done

cli=$(realpath "$cli")
command -v sox >/dev/null || { echo "whole_file.sh: sox not found" >&2; exit 1; }
[ -x "$cli" ] || { echo "whole_file.sh: $cli is not executable" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/sonmira-bench-XXXXXX")
busy_pid=""
trap '[ -z "$busy_pid" ] || kill "$busy_pid" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"

blocks=$(( size_mib * 1024 * 1024 / block ))
(( blocks % 2 == 0 )) || blocks=$(( blocks + 1 ))
echo "generating $(( blocks * block / 1000000 )) MB of sample data in $work ..."
dd if=/dev/urandom of=stereo.pcm bs=$block count=$blocks status=none
dd if=stereo.pcm of=mono_a.pcm bs=$block count=$(( blocks / 2 )) status=none
dd if=stereo.pcm of=mono_b.pcm bs=$block skip=$(( blocks / 2 )) count=$(( blocks / 2 )) status=none
sox -t raw -r 44100 -e signed-integer -b 16 -c 2 -L stereo.pcm in.wav
data_bytes=$(( blocks * block ))

s16="-t raw -r 44100 -e signed-integer -b 16 -c 2"
s24="-t raw -r 44100 -e signed-integer -b 24 -c 2"
m16="-t raw -r 44100 -e signed-integer -b 16 -c 1"
raw16=(--src-type raw --bits 16 --src-order little)
raw24=(--src-type raw --bits 24 --src-order little)

# Each job: its inputs (what the copies copy), whether it reorders bytes,
# the copy it is measured against (base: by its kind where not named),
# one command per tool, and the outputs to compare: "mine theirs bytes",
# the last bytes of each (the sample data; WAV and AIFF headers differ).
# Outputs land in out/, emptied before every run so no tool pays for
# another's files.
jobs=(swap16 swap24 swap_rl16 split16 split24 join16 wav_aiff raw_wav wav_wav)
declare -A title inputs kind base sonmira soxjob compare
title[swap16]="16-bit byte swap"
inputs[swap16]="stereo.pcm"
kind[swap16]=reorder
sonmira[swap16]="\"$cli\" -q ${raw16[*]} --type raw --src-channels stereo --order big --out out stereo.pcm"
soxjob[swap16]="sox -q $s16 -L stereo.pcm -t raw -B out/swap16.pcm"
compare[swap16]="stereo.pcm.pcm swap16.pcm $data_bytes"

title[swap24]="24-bit byte swap"
inputs[swap24]="stereo.pcm"
kind[swap24]=reorder
sonmira[swap24]="\"$cli\" -q ${raw24[*]} --type raw --src-channels stereo --order big --out out stereo.pcm"
soxjob[swap24]="sox -q $s24 -L stereo.pcm -t raw -B out/swap24.pcm"
compare[swap24]="stereo.pcm.pcm swap24.pcm $data_bytes"

title[swap_rl16]="16-bit Stereo R/L, swapped"
inputs[swap_rl16]="stereo.pcm"
kind[swap_rl16]=reorder
sonmira[swap_rl16]="\"$cli\" -q ${raw16[*]} --type raw --src-channels stereo --channels stereo-rl --order big --out out stereo.pcm"
soxjob[swap_rl16]="sox -q $s16 -L stereo.pcm -t raw -B out/rl.pcm remix 2 1"
compare[swap_rl16]="stereo.pcm.pcm rl.pcm $data_bytes"

title[split16]="16-bit split into two files"
inputs[split16]="stereo.pcm"
kind[split16]=reorder
base[split16]="cp"
sonmira[split16]="\"$cli\" -q ${raw16[*]} --type raw --src-channels stereo --channels dualmono --order little --out out stereo.pcm"
soxjob[split16]="sox -q $s16 -L stereo.pcm -t raw out/l.pcm remix 1 && sox -q $s16 -L stereo.pcm -t raw out/r.pcm remix 2"
compare[split16]="stereo.pcm_L.pcm l.pcm $(( data_bytes / 2 )) stereo.pcm_R.pcm r.pcm $(( data_bytes / 2 ))"

title[split24]="24-bit split into two files"
inputs[split24]="stereo.pcm"
kind[split24]=reorder
base[split24]="cp"
sonmira[split24]="\"$cli\" -q ${raw24[*]} --type raw --src-channels stereo --channels dualmono --order little --out out stereo.pcm"
soxjob[split24]="sox -q $s24 -L stereo.pcm -t raw out/l.pcm remix 1 && sox -q $s24 -L stereo.pcm -t raw out/r.pcm remix 2"
compare[split24]="stereo.pcm_L.pcm l.pcm $(( data_bytes / 2 )) stereo.pcm_R.pcm r.pcm $(( data_bytes / 2 ))"

title[join16]="16-bit join of two mono files"
inputs[join16]="mono_a.pcm mono_b.pcm"
kind[join16]=reorder
base[join16]="cat"
sonmira[join16]="\"$cli\" -q ${raw16[*]} --type raw --src-channels dualmono --order little --out out mono_a.pcm mono_b.pcm"
soxjob[join16]="sox -q -M $m16 -L mono_a.pcm $m16 -L mono_b.pcm -t raw out/join.pcm"
compare[join16]="mono_b.pcm.pcm join.pcm $data_bytes"

title[wav_aiff]="16-bit WAV to AIFF"
inputs[wav_aiff]="in.wav"
kind[wav_aiff]=reorder
sonmira[wav_aiff]="\"$cli\" -q --type aiff --out out in.wav"
soxjob[wav_aiff]="sox -q in.wav out/in.aif"
compare[wav_aiff]="in.wav.aif in.aif $data_bytes"

title[raw_wav]="raw to WAV, identity"
inputs[raw_wav]="stereo.pcm"
kind[raw_wav]=identity
sonmira[raw_wav]="\"$cli\" -q ${raw16[*]} --src-channels stereo --type wav --rate 44100 --order little --out out stereo.pcm"
soxjob[raw_wav]="sox -q $s16 -L stereo.pcm out/raw.wav"
compare[raw_wav]="stereo.pcm.wav raw.wav $data_bytes"

title[wav_wav]="WAV to WAV, new rate, identity"
inputs[wav_wav]="in.wav"
kind[wav_wav]=identity
sonmira[wav_wav]="\"$cli\" -q --type wav --rate 48000 --out out in.wav"
soxjob[wav_wav]="sox -q in.wav out/ww.wav"
compare[wav_wav]="in.wav.wav ww.wav $data_bytes"

for job in "${jobs[@]}"; do
    [ -n "${base[$job]:-}" ] && continue
    if [ "${kind[$job]}" = identity ]; then base[$job]="cp"; else base[$job]="dd1M"; fi
done
declare -A base_name=([cp]="cp" [dd1M]="dd bs=1M" [cat]="cat of both")

copy_cmd() { # copy_cmd job dd-block-size|cp|cat
    local f
    if [ "$2" = cat ]; then
        # shellcheck disable=SC2086 # the inputs are a space-separated list
        cat ${inputs[$1]} >out/joined
        return
    fi
    for f in ${inputs[$1]}; do
        if [ "$2" = cp ]; then cp "$f" "out/$f"; else dd if="$f" of="out/$f" bs="$2" status=none; fi
    done
}

# Microseconds taken by a command, run after out/ was emptied. The clock
# is bash's own, so no process start is counted but the command's.
time_us() {
    rm -rf out && mkdir out
    local start=${EPOCHREALTIME/./}
    eval "$1"
    echo $(( ${EPOCHREALTIME/./} - start ))
}

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
fastest() { printf '%s\n' "$@" | sort -n | head -1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
ms() { if [ "$1" = - ]; then echo -; else awk -v us="$1" 'BEGIN { printf "%.1f", us / 1000 }'; fi; }
within() { awk -v s="$1" -v c="$2" -v l="$3" 'BEGIN { exit !(s <= l * c) }'; }

# Sonmira's sample data should be sox's, byte for byte.
check_outputs() {
    local job mine theirs count args
    for job in "${jobs[@]}"; do
        rm -rf out mine && mkdir out mine
        eval "${sonmira[$job]}"
        mv out/* mine/
        eval "${soxjob[$job]}"
        read -ra args <<<"${compare[$job]}"
        while (( ${#args[@]} )); do
            mine=${args[0]} theirs=${args[1]} count=${args[2]}
            args=("${args[@]:3}")
            if ! cmp -s <(tail -c "$count" "mine/$mine") <(tail -c "$count" "out/$theirs"); then
                echo "whole_file.sh: $job: sonmira-cli and sox disagree on $mine" >&2
                exit 1
            fi
        done
    done
    rm -rf mine
    echo "outputs agree with sox"
}
check_outputs

tools=(dd64800 dd1M cp cat sonmira sox)
run_tool() { # run_tool tool job
    case $1 in
        dd64800) time_us "copy_cmd $2 $block" ;;
        dd1M) time_us "copy_cmd $2 1M" ;;
        cp) time_us "copy_cmd $2 cp" ;;
        cat) time_us "copy_cmd $2 cat" ;;
        sonmira) time_us "${sonmira[$2]}" ;;
        sox) time_us "${soxjob[$2]}" ;;
    esac
}

# A loop that keeps one processor busy, as another program would.
start_busy_loop() {
    awk 'BEGIN { for (;;) x++ }' &
    busy_pid=$!
}
stop_busy_loop() {
    kill "$busy_pid" 2>/dev/null || true
    wait "$busy_pid" 2>/dev/null || true
    busy_pid=""
}

failed=0
tables=""
# Runs the rounds of every job and appends their table, with the verdicts
# against limit[mode], to tables.
measure() { # measure mode
    local mode=$1 round job tool s x verdict b table
    local -A runs=() med=() best=()
    for (( round = 1; round <= rounds; ++round )); do
        echo "$mode: round $round of $rounds ..."
        for job in "${jobs[@]}"; do
            # A new order every time, so no tool always follows the same one.
            for tool in $(printf '%s\n' "${tools[@]}" | shuf); do
                # cat of one input is cp's copy again: only where it is the base.
                [ "$tool" = cat ] && [ "${base[$job]}" != cat ] && continue
                runs[$job,$tool]+=" $(run_tool "$tool" "$job")"
            done
        done
    done
    rm -rf out

    table=$'\n'"$mode: $(( data_bytes / 1000000 )) MB per job, medians of $rounds rounds, in ms"
    if [ "$mode" = loaded ]; then table+=", one processor kept busy by a loop"; fi
    table+=$'\n'"$(printf '%-32s %8s %8s %8s %8s %8s %8s | %6s %6s %6s %6s' job "dd 64800" \
        "dd 1M" cp cat sonmira sox "/dd1M" "/cp" "/base" "/sox")"
    for job in "${jobs[@]}"; do
        for tool in "${tools[@]}"; do
            med[$tool]=- best[$tool]=-
            [ -n "${runs[$job,$tool]:-}" ] || continue
            # shellcheck disable=SC2086 # the lists are space-separated numbers
            med[$tool]=$(median ${runs[$job,$tool]})
            # shellcheck disable=SC2086
            best[$tool]=$(fastest ${runs[$job,$tool]})
        done
        s=${med[sonmira]} b=${base[$job]}
        table+=$'\n'"$(printf '%-32s %8s %8s %8s %8s %8s %8s | %6s %6s %6s %6s' "${title[$job]}" \
            "$(ms "${med[dd64800]}")" "$(ms "${med[dd1M]}")" "$(ms "${med[cp]}")" \
            "$(ms "${med[cat]}")" "$(ms "$s")" \
            "$(ms "${med[sox]}")" "$(ratio "$s" "${med[dd1M]}")" "$(ratio "$s" "${med[cp]}")" \
            "$(ratio "$s" "${med[$b]}")" "$(ratio "$s" "${med[sox]}")")"
        if within "$s" "${med[$b]}" "${limit[$mode]}"; then
            verdict="within ${limit[$mode]} x ${base_name[$b]}"
        else
            verdict="OVER ${limit[$mode]} x ${base_name[$b]}"; failed=1
        fi
        verdict+=" (fastest runs: $(ratio "${best[sonmira]}" "${best[$b]}"))"
        x=${med[sox]}
        if (( s < x )); then verdict+=", faster than sox"; else verdict+=", NOT faster than sox"; fi
        table+=$'\n'"$(printf '%-32s %s' "" "$verdict")"
    done
    tables+="$table"$'\n'
    echo "$table"
}

for mode in $modes; do
    if [ "$mode" = loaded ]; then start_busy_loop; fi
    measure "$mode"
    if [ "$mode" = loaded ]; then stop_busy_loop; fi
done
echo
echo "both tables again, for the record:"
echo "$tables"

# ---- a 1 MB file: small files are not to pay for the strides ----------------------------
head -c 1000000 stereo.pcm >small.pcm
small_job="\"$cli\" -q ${raw16[*]} --type raw --src-channels stereo --order big --out out small.pcm"
small_copy="dd if=small.pcm of=out/small.pcm bs=$block status=none"
small_runs="" small_copies=""
for (( round = 1; round <= small_rounds; ++round )); do
    small_runs+=" $(time_us "$small_job")"
    small_copies+=" $(time_us "$small_copy")"
done
echo
# shellcheck disable=SC2086
small_median=$(median $small_runs) small_copy_median=$(median $small_copies)
echo "1 MB 16-bit byte swap, median of $small_rounds runs: $(ms "$small_median") ms" \
    "(dd bs=64800 of the same file: $(ms "$small_copy_median") ms," \
    "$(ratio "$small_median" "$small_copy_median") x)"
if within "$small_median" "$small_copy_median" "$small_limit"; then
    echo "within $small_limit x dd bs=64800"
else
    echo "OVER $small_limit x dd bs=64800"; failed=1
fi

# ---- peak memory: the same for a small and a large file ----------------------------------
if [ -x /usr/bin/time ]; then
    rm -rf out && mkdir out
    small_kib=$(eval "/usr/bin/time -f %M ${small_job} 2>&1 >/dev/null")
    rm -rf out && mkdir out
    large_kib=$(eval "/usr/bin/time -f %M ${sonmira[swap16]} 2>&1 >/dev/null")
    rm -rf out
    echo "peak RSS of the byte swap: $small_kib KiB for 1 MB, $large_kib KiB for" \
        "$(( data_bytes / 1000000 )) MB"
fi

echo
if (( failed )); then echo "verdict: some targets missed"; else echo "verdict: all targets met"; fi

#!/usr/bin/env bash
# Whole-file conversions: every sonmira-cli job against its floor (the
# sonmira-floor program doing the same job with nothing else in it: pread
# into half the second-level cache, a plain loop, pwrite) and against cp of
# its inputs (cat of them into one file, for a join), taken back to back in
# a new random order every round. Prints, per job, the ratios
# sonmira/floor, sonmira/cp and floor/cp, never a bare time, as a markdown
# table: first on the machine as it is (idle), then with one processor kept
# busy by a loop (loaded). Then sonmira against sox, outside those rounds;
# then a 1 MB job over many rounds and the peak memory of a 1 MB and of a
# whole-size job.
#
#   bash bench/whole_file.sh path/to/sonmira-cli path/to/sonmira-floor [modes]
#
# modes: "idle loaded" (the default), "idle" or "loaded". Settings, from the
# environment:
#   BENCH_MB=256          size of the sources in MiB
#   BENCH_ROUNDS=15       timed rounds per job and mode (after one warm-up)
#   BENCH_CPUS=a,b        the processors every command runs on (default: the
#                         last two; empty: anywhere); loaded, the loop takes a
#   BENCH_SOX_ROUNDS=3    rounds of sonmira against sox (0: none)
#   BENCH_SMALL_ROUNDS=200 rounds of the 1 MB job
#   BENCH_JOBS="a b"      the jobs to time, by their names in jobs below
#                         (default: all)
#
# The ratios: "median" is the median over the rounds of each round's ratio
# (the commands of one round ran back to back, so a drift of the machine
# touches both alike); "(min)" is the ratio of the two commands' fastest
# runs. The floor writes the sample data alone, never a header: the header's
# few bytes are the only thing sonmira-cli writes that it does not.
#
# Targets, on the medians: idle, every job of one or two channels at most
# 1.05 x its floor, a split into 8 and a join of 8 at most 1.1 x, the split
# into 64 at most 1.2 x; loaded, every job at most 1.1 x its floor under the
# same load, the split into 8 and into 64 at most 1.2 x. A job that reorders
# nothing (a header added or changed) is held to cp instead, at 1.05 x idle
# and 1.1 x loaded. On a file system with shared extents (btrfs, XFS) cp
# clones instead of copying, and the ratios to cp say nothing there. Needs
# bash 5, cp, cat, cmp, shuf and sox; taskset to keep to two processors.
set -euo pipefail

usage="usage: whole_file.sh path/to/sonmira-cli path/to/sonmira-floor [modes]"
cli=${1:?$usage}
floor=${2:?$usage}
modes=${3:-idle loaded}
size_mib=${BENCH_MB:-256}
rounds=${BENCH_ROUNDS:-15}
sox_rounds=${BENCH_SOX_ROUNDS:-3}
small_rounds=${BENCH_SMALL_ROUNDS:-200}
block=64800 # the converter's block
for mode in $modes; do
    case $mode in idle | loaded) ;; *) echo "whole_file.sh: unknown mode $mode" >&2; exit 1 ;; esac
done

cli=$(realpath "$cli")
floor=$(realpath "$floor")
command -v sox >/dev/null || { echo "whole_file.sh: sox not found" >&2; exit 1; }
[ -x "$cli" ] || { echo "whole_file.sh: $cli is not executable" >&2; exit 1; }
[ -x "$floor" ] || { echo "whole_file.sh: $floor is not executable" >&2; exit 1; }

# Two processors, as the targets are set for: every command of the bench
# inherits them from this shell, and loaded, the loop takes the first.
if [ -z "${BENCH_CPUS+set}" ] && command -v taskset >/dev/null && (( $(nproc) > 2 )); then
    BENCH_CPUS="$(( $(nproc) - 2 )),$(( $(nproc) - 1 ))"
fi
cpus=${BENCH_CPUS:-}
if [ -n "$cpus" ]; then
    taskset -pc "$cpus" $$ >/dev/null
    echo "every command runs on processors $cpus"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/sonmira-bench-XXXXXX")
busy_pid=""
trap '[ -z "$busy_pid" ] || kill "$busy_pid" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"

# A whole number of blocks, of frames of 64 16-bit channels (128 bytes)
# and of eighths for the join of 8.
blocks=$(( size_mib * 1024 * 1024 / block / 8 * 8 ))
(( blocks > 0 )) || blocks=8
data_bytes=$(( blocks * block ))
echo "generating $(( data_bytes / 1000000 )) MB of sample data in $work ..."
dd if=/dev/urandom of=stereo.pcm bs=$block count=$blocks status=none
dd if=stereo.pcm of=mono_a.pcm bs=$block count=$(( blocks / 2 )) status=none
dd if=stereo.pcm of=mono_b.pcm bs=$block skip=$(( blocks / 2 )) count=$(( blocks / 2 )) status=none
for e in 0 1 2 3 4 5 6 7; do
    dd if=stereo.pcm of=eighth_$e.pcm bs=$block skip=$(( e * blocks / 8 )) count=$(( blocks / 8 )) status=none
done
sox -t raw -r 44100 -e signed-integer -b 16 -c 2 -L stereo.pcm in.wav
# The same bytes as 8-bit unsigned WAV, and real floats (random bytes
# would hold NaNs, which sox does not carry through as they are).
sox -t raw -r 44100 -e unsigned-integer -b 8 -c 2 stereo.pcm u8.wav
sox -t raw -r 44100 -e signed-integer -b 16 -c 2 -L stereo.pcm -t raw -e floating-point -b 32 -L \
    float.pcm trim 0 $(( data_bytes / 8 ))s
# Where each WAV's samples start: they are its last bytes.
wav_skip=$(( $(stat -c %s in.wav) - data_bytes ))
u8_skip=$(( $(stat -c %s u8.wav) - data_bytes ))

s16="-t raw -r 44100 -e signed-integer -b 16 -c 2"
s24="-t raw -r 44100 -e signed-integer -b 24 -c 2"
m16="-t raw -r 44100 -e signed-integer -b 16 -c 1"
raw16="--src-type raw --bits 16 --src-order little"
raw24="--src-type raw --bits 24 --src-order little"
seq_names() { # seq_names prefix first last suffix: prefix1suffix ... prefixNsuffix
    local i out=""
    for (( i = $2; i <= $3; ++i )); do out+=" $1$i$4"; done
    echo "${out# }"
}
pairs() { # pairs "a1 a2 ..." "b1 b2 ...": "a1 b1 a2 b2 ..."
    local -a a b
    read -ra a <<<"$1"
    read -ra b <<<"$2"
    local i out=""
    for i in "${!a[@]}"; do out+=" ${a[$i]} ${b[$i]}"; done
    echo "${out# }"
}

# Each job: its inputs (what cp copies, or cat joins), its kind (reorder:
# held to the floor; identity: held to cp), its targets, the command of
# each tool, and the outputs of sonmira-cli and of the floor to compare,
# "sonmira floor ...", the floor's being the sample data alone. Each tool
# writes into a directory of its own (so/, fl/, cp/; see time_us).
# soxjob and soxcmp, where there are, are for the comparison with sox:
# "sonmira sox bytes ...", the last bytes of each.
jobs=(swap16 swap24 swap_rl16 split16 split24 split8 split64 join16 join8 wav8_aiff swap_f32
    wav_aiff raw_wav wav_wav)
if [ -n "${BENCH_JOBS:-}" ]; then
    read -ra jobs <<<"$BENCH_JOBS"
fi
declare -A title inputs kind idle_limit loaded_limit sonmira floorjob compare soxjob soxcmp
for job in "${jobs[@]}"; do
    kind[$job]=reorder idle_limit[$job]=1.05 loaded_limit[$job]=1.10
done

title[swap16]="16-bit byte swap"
inputs[swap16]="stereo.pcm"
sonmira[swap16]="\"$cli\" -q $raw16 --type raw --src-channels stereo --order big --out so stereo.pcm"
floorjob[swap16]="\"$floor\" swap 2 stereo.pcm fl/swap16"
compare[swap16]="so/stereo.pcm.pcm fl/swap16"
soxjob[swap16]="sox -q $s16 -L stereo.pcm -t raw -B sx/swap16.pcm"
soxcmp[swap16]="stereo.pcm.pcm swap16.pcm $data_bytes"

title[swap24]="24-bit byte swap"
inputs[swap24]="stereo.pcm"
sonmira[swap24]="\"$cli\" -q $raw24 --type raw --src-channels stereo --order big --out so stereo.pcm"
floorjob[swap24]="\"$floor\" swap 3 stereo.pcm fl/swap24"
compare[swap24]="so/stereo.pcm.pcm fl/swap24"
soxjob[swap24]="sox -q $s24 -L stereo.pcm -t raw -B sx/swap24.pcm"
soxcmp[swap24]="stereo.pcm.pcm swap24.pcm $data_bytes"

title[swap_rl16]="16-bit stereo R/L, byte swapped"
inputs[swap_rl16]="stereo.pcm"
sonmira[swap_rl16]="\"$cli\" -q $raw16 --type raw --src-channels stereo --channels stereo-rl --order big --out so stereo.pcm"
floorjob[swap_rl16]="\"$floor\" --swap rl 2 stereo.pcm fl/rl"
compare[swap_rl16]="so/stereo.pcm.pcm fl/rl"
soxjob[swap_rl16]="sox -q $s16 -L stereo.pcm -t raw -B sx/rl.pcm remix 2 1"
soxcmp[swap_rl16]="stereo.pcm.pcm rl.pcm $data_bytes"

title[split16]="16-bit split into 2 files"
inputs[split16]="stereo.pcm"
sonmira[split16]="\"$cli\" -q $raw16 --type raw --src-channels stereo --channels dualmono --order little --out so stereo.pcm"
floorjob[split16]="\"$floor\" split 2 2 stereo.pcm fl/L fl/R"
compare[split16]="so/stereo.pcm_L.pcm fl/L so/stereo.pcm_R.pcm fl/R"
soxjob[split16]="sox -q $s16 -L stereo.pcm -t raw sx/l.pcm remix 1 && sox -q $s16 -L stereo.pcm -t raw sx/r.pcm remix 2"
soxcmp[split16]="stereo.pcm_L.pcm l.pcm $(( data_bytes / 2 )) stereo.pcm_R.pcm r.pcm $(( data_bytes / 2 ))"

title[split24]="24-bit split into 2 files"
inputs[split24]="stereo.pcm"
sonmira[split24]="\"$cli\" -q $raw24 --type raw --src-channels stereo --channels dualmono --order little --out so stereo.pcm"
floorjob[split24]="\"$floor\" split 2 3 stereo.pcm fl/L fl/R"
compare[split24]="so/stereo.pcm_L.pcm fl/L so/stereo.pcm_R.pcm fl/R"
soxjob[split24]="sox -q $s24 -L stereo.pcm -t raw sx/l.pcm remix 1 && sox -q $s24 -L stereo.pcm -t raw sx/r.pcm remix 2"
soxcmp[split24]="stereo.pcm_L.pcm l.pcm $(( data_bytes / 2 )) stereo.pcm_R.pcm r.pcm $(( data_bytes / 2 ))"

title[split8]="16-bit split of 8 channels"
inputs[split8]="stereo.pcm"
idle_limit[split8]=1.10 loaded_limit[split8]=1.20
sonmira[split8]="\"$cli\" -q $raw16 --type raw --src-channels 8 --channels dualmono --out so stereo.pcm"
floorjob[split8]="\"$floor\" split 8 2 stereo.pcm $(seq_names fl/c 1 8 '')"
compare[split8]=$(pairs "$(seq_names so/stereo.pcm_ 1 8 .pcm)" "$(seq_names fl/c 1 8 '')")

title[split64]="16-bit split of 64 channels"
inputs[split64]="stereo.pcm"
idle_limit[split64]=1.20 loaded_limit[split64]=1.20
sonmira[split64]="\"$cli\" -q $raw16 --type raw --src-channels 64 --channels dualmono --out so stereo.pcm"
floorjob[split64]="\"$floor\" split 64 2 stereo.pcm $(seq_names fl/c 1 64 '')"
compare[split64]=$(pairs "$(seq_names so/stereo.pcm_ 1 64 .pcm)" "$(seq_names fl/c 1 64 '')")

title[join16]="16-bit join of 2 mono files"
inputs[join16]="mono_a.pcm mono_b.pcm"
sonmira[join16]="\"$cli\" -q $raw16 --type raw --src-channels dualmono --order little --out so mono_a.pcm mono_b.pcm"
floorjob[join16]="\"$floor\" join 2 2 mono_a.pcm mono_b.pcm fl/join"
compare[join16]="so/mono_b.pcm.pcm fl/join"
soxjob[join16]="sox -q -M $m16 -L mono_a.pcm $m16 -L mono_b.pcm -t raw sx/join.pcm"
soxcmp[join16]="mono_b.pcm.pcm join.pcm $data_bytes"

title[join8]="16-bit join of 8 mono files"
inputs[join8]=$(seq_names eighth_ 0 7 .pcm)
idle_limit[join8]=1.10 loaded_limit[join8]=1.10
sonmira[join8]="\"$cli\" -q $raw16 --join 8 --type raw --out so ${inputs[join8]}"
floorjob[join8]="\"$floor\" join 8 2 ${inputs[join8]} fl/join"
compare[join8]="so/eighth_7.pcm.pcm fl/join"

title[wav8_aiff]="8-bit WAV to AIFF, sign flipped"
inputs[wav8_aiff]="u8.wav"
sonmira[wav8_aiff]="\"$cli\" -q --type aiff --out so u8.wav"
floorjob[wav8_aiff]="\"$floor\" --skip $u8_skip flip u8.wav fl/u8"
compare[wav8_aiff]="so/u8.wav.aif fl/u8"
soxjob[wav8_aiff]="sox -q u8.wav sx/u8.aif"
soxcmp[wav8_aiff]="u8.wav.aif u8.aif $data_bytes"

title[swap_f32]="32-bit float byte swap"
inputs[swap_f32]="float.pcm"
sonmira[swap_f32]="\"$cli\" -q --src-type raw --bits 32 --encoding float --src-order little --src-channels stereo --type raw --order big --out so float.pcm"
floorjob[swap_f32]="\"$floor\" swap 4 float.pcm fl/f"
compare[swap_f32]="so/float.pcm.pcm fl/f"
soxjob[swap_f32]="sox -q -t raw -r 44100 -e floating-point -b 32 -c 2 -L float.pcm -t raw -B sx/f.pcm"
soxcmp[swap_f32]="float.pcm.pcm f.pcm $data_bytes"

title[wav_aiff]="16-bit WAV to AIFF"
inputs[wav_aiff]="in.wav"
sonmira[wav_aiff]="\"$cli\" -q --type aiff --out so in.wav"
floorjob[wav_aiff]="\"$floor\" --skip $wav_skip swap 2 in.wav fl/aif"
compare[wav_aiff]="so/in.wav.aif fl/aif"
soxjob[wav_aiff]="sox -q in.wav sx/in.aif"
soxcmp[wav_aiff]="in.wav.aif in.aif $data_bytes"

title[raw_wav]="raw to WAV, identity"
inputs[raw_wav]="stereo.pcm"
kind[raw_wav]=identity
sonmira[raw_wav]="\"$cli\" -q $raw16 --src-channels stereo --type wav --rate 44100 --order little --out so stereo.pcm"
floorjob[raw_wav]="\"$floor\" copy stereo.pcm fl/raw"
compare[raw_wav]="so/stereo.pcm.wav fl/raw"
soxjob[raw_wav]="sox -q $s16 -L stereo.pcm sx/raw.wav"
soxcmp[raw_wav]="stereo.pcm.wav raw.wav $data_bytes"

title[wav_wav]="WAV to WAV, new rate, identity"
inputs[wav_wav]="in.wav"
kind[wav_wav]=identity
sonmira[wav_wav]="\"$cli\" -q --type wav --rate 48000 --out so in.wav 2>/dev/null" # it says the rate is relabelled
floorjob[wav_wav]="\"$floor\" --skip $wav_skip copy in.wav fl/ww"
compare[wav_wav]="so/in.wav.wav fl/ww"
soxjob[wav_wav]="sox -q in.wav sx/ww.wav"
soxcmp[wav_wav]="in.wav.wav ww.wav $data_bytes"

copy_cmd() { # copy_cmd job: cp of each input, or cat of a join's
    local f
    if [[ $1 == join* ]]; then
        # shellcheck disable=SC2086 # the inputs are a space-separated list
        cat ${inputs[$1]} >cp/joined
        return
    fi
    for f in ${inputs[$1]}; do cp "$f" "cp/$f"; done
}

# Microseconds taken by a command. The clock is bash's own, so no process
# start is counted but the command's. Each tool writes into a directory of
# its own, emptied just before its run and outside the clock: the pages its
# old outputs free are then taken again at once by the run. On these
# virtual machines memory that stays free for a while is handed back to the
# host, and a large write into it runs up to 5 x slower, so no slow command
# (sox) runs among the rounds, and a warm-up run of each command comes
# before them. Keeping the old outputs to be replaced by the run instead
# was measured worse here: on ext4 a file that replaces another (renamed
# over it, or written after truncating it) is written back at once, and the
# old one's pages are freed inside the run; a 256 MiB cp went from 76 to
# 114 ms (74 to 343 over 12 runs), sonmira-cli from 50 to 135 ms.
time_us() { # time_us output-directory command
    rm -rf "$1" && mkdir "$1"
    local start=${EPOCHREALTIME/./}
    eval "$2"
    echo $(( ${EPOCHREALTIME/./} - start ))
}

run_tool() { # run_tool tool job
    case $1 in
        sonmira) time_us so "${sonmira[$2]}" ;;
        floor) time_us fl "${floorjob[$2]}" ;;
        cp) time_us cp "copy_cmd $2" ;;
    esac
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
fastest() { printf '%s\n' "$@" | sort -n | head -1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }'; }
within() { awk -v r="$1" -v l="$2" 'BEGIN { exit !(r <= l) }'; }
two() { awk -v r="$1" 'BEGIN { printf "%.2f", r }'; }

# The floor's data should be sonmira-cli's, byte for byte, or its ratio
# measures some other job; checked once, on the warm-up run's outputs.
declare -A differs=()
check_floor() { # check_floor job
    local -a args
    local mine theirs
    read -ra args <<<"${compare[$1]}"
    while (( ${#args[@]} )); do
        mine=${args[0]} theirs=${args[1]}
        args=("${args[@]:2}")
        if ! cmp -s <(tail -c "$(stat -c %s "$theirs")" "$mine") "$theirs"; then
            echo "whole_file.sh: ${title[$1]}: the floor's $theirs is not the data of sonmira-cli's $mine;" \
                "its ratio to the floor measures nothing" >&2
            differs[$1]=1
            return
        fi
    done
}

# A loop that keeps one processor busy, as another program would: the
# first of the two the commands run on, where they are pinned.
start_busy_loop() {
    if [ -n "$cpus" ]; then
        taskset -c "${cpus%%[,-]*}" sh -c 'while :; do :; done' &
    else
        sh -c 'while :; do :; done' &
    fi
    busy_pid=$!
}
stop_busy_loop() {
    kill "$busy_pid" 2>/dev/null || true
    wait "$busy_pid" 2>/dev/null || true
    busy_pid=""
}

failed=0
tables=""
checked=0
# Per job: a warm-up run of each tool (it warms the page cache), then the
# rounds, each in a new random order; then the job's outputs are removed,
# so only one job's stay in memory.
measure() { # measure mode
    local mode=$1 round job tool vs_floor vs_cp floor_cp lim base_ratio verdict table
    local -A t=()
    table=$'\n'"$mode: $(( data_bytes / 1000000 )) MB per job, $rounds rounds"
    if [ -n "$cpus" ]; then table+=", on processors $cpus"; fi
    if [ "$mode" = loaded ]; then table+=", one of them kept busy by a loop"; fi
    table+=$'\n\n'"| job | sonmira/floor median (min) | sonmira/cp median (min) | floor/cp | target |"
    table+=$'\n'"|---|---|---|---|---|"
    for job in "${jobs[@]}"; do
        echo "$mode: ${title[$job]} ..." >&2
        for tool in sonmira floor cp; do run_tool "$tool" "$job" >/dev/null; done
        if (( ! checked )); then check_floor "$job"; fi
        local -a runs_s=() runs_f=() runs_c=() r_sf=() r_sc=() r_fc=()
        for (( round = 1; round <= rounds; ++round )); do
            for tool in $(printf '%s\n' sonmira floor cp | shuf); do
                t[$tool]=$(run_tool "$tool" "$job")
            done
            runs_s+=("${t[sonmira]}") runs_f+=("${t[floor]}") runs_c+=("${t[cp]}")
            r_sf+=("$(ratio "${t[sonmira]}" "${t[floor]}")")
            r_sc+=("$(ratio "${t[sonmira]}" "${t[cp]}")")
            r_fc+=("$(ratio "${t[floor]}" "${t[cp]}")")
        done
        rm -rf so fl cp
        vs_floor=$(median "${r_sf[@]}")
        vs_cp=$(median "${r_sc[@]}")
        floor_cp=$(median "${r_fc[@]}")
        lim=${idle_limit[$job]}
        [ "$mode" = loaded ] && lim=${loaded_limit[$job]}
        if [ "${kind[$job]}" = identity ]; then
            base_ratio=$vs_cp verdict="<= $lim x cp"
        else
            base_ratio=$vs_floor verdict="<= $lim x floor"
        fi
        if [ -n "${differs[$job]:-}" ]; then
            verdict+=": floor differs"; failed=1
        elif within "$base_ratio" "$lim"; then
            verdict+=": met"
        else
            verdict+=": OVER"; failed=1
        fi
        table+=$'\n'"| ${title[$job]} | $(two "$vs_floor") ($(two "$(ratio "$(fastest "${runs_s[@]}")" \
            "$(fastest "${runs_f[@]}")")")) | $(two "$vs_cp") ($(two "$(ratio "$(fastest "${runs_s[@]}")" \
            "$(fastest "${runs_c[@]}")")")) | $(two "$floor_cp") | $verdict |"
    done
    checked=1
    tables+="$table"$'\n'
    echo "$table"
}

for mode in $modes; do
    if [ "$mode" = loaded ]; then start_busy_loop; fi
    measure "$mode"
    if [ "$mode" = loaded ]; then stop_busy_loop; fi
done
if [ "$modes" != idle ] && [ "$modes" != loaded ]; then
    echo
    echo "both tables again, for the record:"
    echo "$tables"
fi

# ---- against sox: outside the rounds above, whose neighbours it would slow ----------------
if (( sox_rounds > 0 )); then
    echo
    echo "sonmira-cli against sox, idle, medians of $sox_rounds rounds:"
    echo
    echo "| job | sonmira/sox |"
    echo "|---|---|"
    for job in "${jobs[@]}"; do
        [ -n "${soxjob[$job]:-}" ] || continue
        rm -rf so sx && mkdir so sx
        eval "${sonmira[$job]}"
        eval "${soxjob[$job]}"
        read -ra args <<<"${soxcmp[$job]}"
        while (( ${#args[@]} )); do
            if ! cmp -s <(tail -c "${args[2]}" "so/${args[0]}") <(tail -c "${args[2]}" "sx/${args[1]}"); then
                echo "whole_file.sh: ${title[$job]}: sonmira-cli and sox disagree on ${args[0]}" >&2
                failed=1
            fi
            args=("${args[@]:3}")
        done
        r_sx=()
        for (( round = 1; round <= sox_rounds; ++round )); do
            s=$(time_us so "${sonmira[$job]}")
            x=$(time_us sx "${soxjob[$job]}")
            r_sx+=("$(ratio "$s" "$x")")
        done
        x=$(median "${r_sx[@]}")
        within "$x" 1 || failed=1
        echo "| ${title[$job]} | $(two "$x")$(within "$x" 1 || echo ": NOT faster") |"
    done
    rm -rf so sx
fi

# ---- a 1 MB file: small files are not to pay for the strides ----------------------------
small_limit=1.2
head -c 1000000 stereo.pcm >small.pcm
small_job="\"$cli\" -q $raw16 --type raw --src-channels stereo --order big --out out small.pcm"
small_copy="dd if=small.pcm of=out/small.pcm bs=$block status=none"
small_runs=() small_copies=()
for (( round = 1; round <= small_rounds; ++round )); do
    small_runs+=("$(time_us out "$small_job")")
    small_copies+=("$(time_us out "$small_copy")")
done
echo
small_ratio=$(ratio "$(median "${small_runs[@]}")" "$(median "${small_copies[@]}")")
echo -n "1 MB 16-bit byte swap, median of $small_rounds runs: $(two "$small_ratio") x dd bs=64800 of the same file, "
if within "$small_ratio" "$small_limit"; then
    echo "within $small_limit x"
else
    echo "OVER $small_limit x"; failed=1
fi

# ---- peak memory: the same for a small and a large file ----------------------------------
if [ -x /usr/bin/time ]; then
    rm -rf out && mkdir out
    small_kib=$(eval "/usr/bin/time -f %M ${small_job} 2>&1 >/dev/null")
    mkdir -p so
    large_kib=$(eval "/usr/bin/time -f %M ${sonmira[swap16]} 2>&1 >/dev/null")
    rm -rf out so
    echo "peak RSS of the byte swap: $small_kib KiB for 1 MB, $large_kib KiB for" \
        "$(( data_bytes / 1000000 )) MB"
fi

echo
if (( failed )); then echo "verdict: some targets missed"; else echo "verdict: all targets met"; fi

#!/usr/bin/env bash
# Damaged headers: how long sonmira-cli takes to decide on a file whose
# header leads nowhere (millions of empty chunks, a chunk running past the
# end, an RF64 data size never written and no ds64), each leaving only the
# tag search, once through Guess and once through the run's own check of
# the source.
#
#   bash bench/damaged_header.sh path/to/sonmira-cli [size_MiB [rounds]]
#
# Target: every such file decided in under 0.25 s whatever its size: the
# search passes over holes and reads at most the first and the last 16 MiB
# of what follows the damage. The files are sparse, but for one written
# out (its first 256 MiB at most), where only that bound helps.
# Needs GNU date (+%s%N) and truncate.
set -euo pipefail

cli=${1:?usage: damaged_header.sh path/to/sonmira-cli [size_MiB [rounds]]}
size_mib=${2:-256}
rounds=${3:-5}
limit_ms=250

cli=$(realpath "$cli")
[ -x "$cli" ] || { echo "damaged_header.sh: $cli is not executable" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/sonmira-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# Each file: its container header, then zeros to size_mib.
printf 'RIFF\xf0\xff\xff\xffWAVE' >empty_chunks.wav
printf 'RIFF\xf0\xff\xff\xffWAVEJUNK\x00\xff\xff\xff' >chunk_past_end.wav
printf 'FORM\x7f\xff\xff\xf0AIFF' >empty_chunks.aif
# RF64, fmt (16-bit mono, 44100 Hz), data of size 0xFFFFFFFF, no ds64.
printf 'RF64\xff\xff\xff\xffWAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x44\xac\x00\x00\x88\x58\x01\x00\x02\x00\x10\x00data\xff\xff\xff\xff' >rf64_unsized.wav
for f in empty_chunks.wav chunk_past_end.wav empty_chunks.aif rf64_unsized.wav; do
    truncate -s "${size_mib}M" "$f"
done
# A chunk past the end, then bytes with no holes in them.
written_mib=$((size_mib < 256 ? size_mib : 256))
printf 'RIFF\xf0\xff\xff\xffWAVEJUNK\x00\xff\xff\xff' >written.wav
head -c "$((written_mib * 1048576 - 20))" /dev/urandom >>written.wav

run_settings=(--bits 16 --src-channels mono --src-order little --type raw)
# The Guess rows leave the source settings to each file's header: Guess and
# then the run's own check of the source both read it before it is refused.
cases=(
    "empty_chunks.wav|Guess|--type raw|no sample data"
    "empty_chunks.wav|run|--src-type wav ${run_settings[*]}|no sample data"
    "chunk_past_end.wav|Guess|--type raw|no sample data"
    "chunk_past_end.wav|run|--src-type wav ${run_settings[*]}|no sample data"
    "empty_chunks.aif|Guess|--type raw|no sample data"
    "empty_chunks.aif|run|--src-type aiff ${run_settings[*]}|no sample data"
    "rf64_unsized.wav|Guess|-n --type raw|"
    "written.wav|Guess|--type raw|"
)

# Milliseconds sonmira-cli takes to refuse the file; the refusal must be
# the expected one, or the time says nothing.
time_ms() {
    local file=$1 options=$2 expected=$3 start end err
    start=$(date +%s%N)
    # shellcheck disable=SC2086 # the options are words
    err=$("$cli" -q $options "$file" 2>&1 >/dev/null) || true
    end=$(date +%s%N)
    if [[ $err != *"$expected"* ]]; then
        echo "damaged_header.sh: $file: expected \"$expected\", got: $err" >&2
        exit 1
    fi
    echo $(((end - start) / 1000000))
}

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '%s MiB files, median of %s rounds, target under %s ms each, whatever the size\n\n' \
    "$size_mib" "$rounds" "$limit_ms"
printf '%-22s %-6s %9s %10s\n' file path "ms" "s per GiB"
failed=0
for entry in "${cases[@]}"; do
    IFS='|' read -r file path options expected <<<"$entry"
    time_ms "$file" "$options" "$expected" >/dev/null # page cache, as for a file just copied
    times=()
    for ((round = 1; round <= rounds; ++round)); do
        times+=("$(time_ms "$file" "$options" "$expected")")
    done
    ms=$(median "${times[@]}")
    per_gib=$(awk -v ms="$ms" -v mib="$size_mib" 'BEGIN { printf "%.2f", ms / 1000 * 1024 / mib }')
    verdict=""
    if ((ms >= limit_ms)); then verdict="  OVER TARGET"; failed=1; fi
    printf '%-22s %-6s %9d %10s%s\n' "$file" "$path" "$ms" "$per_gib" "$verdict"
done
echo
if ((failed)); then echo "verdict: some files took too long"; else echo "verdict: all targets met"; fi

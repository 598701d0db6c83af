#!/usr/bin/env bash
# Many small files in one run: sonmira-cli converting N files of 88 KB
# (half a second of 16-bit stereo each) against one `cp` of the same files.
# The per-file cost of the run's checks must not grow with the list, nor
# its memory.
#
#   bash bench/small_files.sh path/to/sonmira-cli [files [rounds]]
#
# Targets: at most 1.1 x the cp for up to 1000 files, 1.2 x for longer
# lists; for 100,000 files and more, a peak under 64 MB (measured with GNU
# time where it is installed).
set -euo pipefail

cli=${1:?usage: small_files.sh path/to/sonmira-cli [files [rounds]]}
files=${2:-1000}
rounds=${3:-5}
limit=1.1
if (( files > 1000 )); then limit=1.2; fi
peak_limit_kib=$(( 64 * 1024 ))
cli=$(realpath "$cli")

work=$(mktemp -d "${TMPDIR:-/tmp}/sonmira-small-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src" "$work/out"
head -c $(( 88200 )) /dev/urandom > "$work/one.pcm"
for i in $(seq -w 1 "$files"); do cp "$work/one.pcm" "$work/src/take$i.pcm"; done
# A long list goes through --files-from: the command line would not hold it.
printf "%s\n" "$work"/src/*.pcm > "$work/list.txt"

now() { date +%s%N; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

sonmira_ns=()
cp_ns=()
for _ in $(seq "$rounds"); do
    rm -rf "$work/out"; mkdir "$work/out"; sync
    t0=$(now)
    "$cli" -q --src-type raw --bits 16 --src-channels stereo --src-order little \
        --type raw --order big --out "$work/out" --files-from "$work/list.txt"
    t1=$(now)
    sonmira_ns+=($(( t1 - t0 )))

    rm -rf "$work/out"; mkdir "$work/out"; sync
    t0=$(now)
    cp -r "$work/src/." "$work/out/"
    t1=$(now)
    cp_ns+=($(( t1 - t0 )))
done

s=$(printf '%s\n' "${sonmira_ns[@]}" | median)
c=$(printf '%s\n' "${cp_ns[@]}" | median)
ratio=$(awk -v s="$s" -v c="$c" 'BEGIN {printf "%.2f", s / c}')
verdict=$(awk -v r="$ratio" -v l="$limit" 'BEGIN {print (r <= l) ? "ok" : "over"}')
printf '%d files of 88 KB, median of %d rounds\n' "$files" "$rounds"
printf '  sonmira-cli  %8.1f ms\n' "$(awk -v n="$s" 'BEGIN {print n / 1e6}')"
printf '  cp           %8.1f ms\n' "$(awk -v n="$c" 'BEGIN {print n / 1e6}')"
printf '  ratio        %8s   (target <= %s: %s)\n' "$ratio" "$limit" "$verdict"

if (( files >= 100000 )) && [[ -x /usr/bin/time ]]; then
    rm -rf "$work/out"; mkdir "$work/out"
    peak_kib=$(/usr/bin/time -f %M "$cli" -q --src-type raw --bits 16 --src-channels stereo \
        --src-order little --type raw --order big --out "$work/out" \
        --files-from "$work/list.txt" 2>&1 >/dev/null | tail -1)
    printf '  peak memory  %8.1f MB  (target < 64 MB: %s)\n' "$(awk -v k="$peak_kib" 'BEGIN {print k / 1024}')" \
        "$( (( peak_kib < peak_limit_kib )) && echo ok || echo over)"
fi

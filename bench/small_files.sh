#!/usr/bin/env bash
# Many small files in one run: sonmira-cli converting N files of 88 KB
# (half a second of 16-bit stereo each) against one `cp` of the same files.
# The per-file cost of the run's checks must not grow with the list.
#
#   bash bench/small_files.sh path/to/sonmira-cli [files [rounds]]
#
# Target: at most 1.3 x the cp.
set -euo pipefail

cli=${1:?usage: small_files.sh path/to/sonmira-cli [files [rounds]]}
files=${2:-1000}
rounds=${3:-5}
limit=1.3
cli=$(realpath "$cli")

work=$(mktemp -d "${TMPDIR:-/tmp}/sonmira-small-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src" "$work/out"
head -c $(( 88200 )) /dev/urandom > "$work/one.pcm"
for i in $(seq -w 1 "$files"); do cp "$work/one.pcm" "$work/src/take$i.pcm"; done

now() { date +%s%N; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

sonmira_ns=()
cp_ns=()
for _ in $(seq "$rounds"); do
    rm -rf "$work/out"; mkdir "$work/out"; sync
    t0=$(now)
    "$cli" -q --src-type raw --bits 16 --src-channels stereo --src-order little \
        --type raw --order big --out "$work/out" "$work"/src/*.pcm
    t1=$(now)
    sonmira_ns+=($(( t1 - t0 )))

    rm -rf "$work/out"; mkdir "$work/out"; sync
    t0=$(now)
    cp "$work"/src/*.pcm "$work/out/"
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

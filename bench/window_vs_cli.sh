#!/usr/bin/env bash
# A run in the window against the same run in sonmira-cli: a 16-bit stereo
# byte swap of raw PCM into raw PCM. The window is the real TForm1, driven by
# sonmira-window-harness (add File, the settings, a click on "Do it"), on the
# offscreen platform and, when xvfb-run is installed, on an X server. The
# tools take turns over several rounds; prints the medians and the ratios.
#
#   bash bench/window_vs_cli.sh path/to/sonmira-cli path/to/sonmira-window-harness \
#        [size_MiB [rounds]]
#
# The window's time runs from the click on "Do it" to the end of the run (its
# start-up is no part of a run); the CLI's is the whole process.
# Target: the window at most 1.1 x the CLI. Needs GNU date (+%s%N) and dd.
set -euo pipefail

usage="usage: window_vs_cli.sh path/to/sonmira-cli path/to/sonmira-window-harness [size_MiB [rounds]]"
cli=${1:?$usage}
harness=${2:?$usage}
size_mib=${3:-256}
rounds=${4:-5}
block=64800 # the converter's block
limit=1.1

cli=$(realpath "$cli")
harness=$(realpath "$harness")
[ -x "$cli" ] || { echo "window_vs_cli.sh: $cli is not executable" >&2; exit 1; }
[ -x "$harness" ] || { echo "window_vs_cli.sh: $harness is not executable" >&2; exit 1; }

platforms=(offscreen)
if command -v xvfb-run >/dev/null; then
    platforms+=(xvfb)
else
    echo "xvfb-run not found: offscreen only"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/sonmira-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
# Qt asks for a runtime directory of its own and complains without one.
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

blocks=$(( size_mib * 1024 * 1024 / block ))
echo "generating $(( blocks * block / 1000000 )) MB of 16-bit stereo sample data in $work ..."
dd if=/dev/urandom of=stereo.pcm bs=$block count=$blocks status=none

cli_job() {
    "$cli" -q --src-type raw --bits 16 --src-channels stereo --src-order little \
        --type raw --order big --out out stereo.pcm
}

# The window's run in milliseconds, as the harness measures it.
window_ms() {
    rm -rf out && mkdir out
    case $1 in
        offscreen) QT_QPA_PLATFORM=offscreen "$harness" out stereo.pcm ;;
        xvfb) xvfb-run -a env QT_QPA_PLATFORM=xcb "$harness" out stereo.pcm ;;
    esac
}

cli_ms() {
    rm -rf out && mkdir out
    local start end
    start=$(date +%s%N)
    cli_job
    end=$(date +%s%N)
    echo $(( (end - start) / 1000000 ))
}

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

# Both write the same bytes, or the times mean nothing.
cli_ms >/dev/null
mv out/stereo.pcm.pcm cli.check
for platform in "${platforms[@]}"; do
    window_ms "$platform" >/dev/null
    if ! cmp -s cli.check out/stereo.pcm.pcm; then
        echo "window_vs_cli.sh: the window ($platform) and sonmira-cli disagree" >&2
        exit 1
    fi
done
rm -f cli.check
echo "outputs agree"

t_cli=""
declare -A t_window
for (( round = 1; round <= rounds; ++round )); do
    echo "round $round of $rounds ..."
    t_cli+=" $(cli_ms)"
    for platform in "${platforms[@]}"; do
        t_window[$platform]+=" $(window_ms "$platform")"
    done
done
rm -rf out

echo
# shellcheck disable=SC2086 # the lists are space-separated numbers
c=$(median $t_cli)
printf '%-34s %9s %9s %11s\n' "median ms, ${size_mib} MiB byte swap" cli window "window/cli"
failed=0
for platform in "${platforms[@]}"; do
    # shellcheck disable=SC2086
    w=$(median ${t_window[$platform]})
    r=$(ratio "$w" "$c")
    if awk -v r="$r" -v l="$limit" 'BEGIN { exit !(r <= l) }'; then
        verdict="within ${limit} x cli"
    else
        verdict="SLOWER than ${limit} x cli"; failed=1
    fi
    printf '%-34s %9d %9d %11s  %s\n' "window $platform" "$c" "$w" "$r" "$verdict"
done
echo
if (( failed )); then echo "verdict: target missed"; else echo "verdict: target met"; fi

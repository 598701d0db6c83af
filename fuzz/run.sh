#!/usr/bin/env bash
# Builds the fuzz targets with clang, ASan and UBSan, and runs each for a
# bounded time.
#   FUZZ_SECONDS  time per target (default 60)
#   FUZZ_JOBS     parallel fuzzing processes per target (default 1; more
#                 uses libFuzzer's -fork mode)
#   arguments     the targets to run (default: all of them)
# The corpus grows in fuzz-out/corpus-<target> (not in git); findings are
# written as fuzz-out/<target>-crash-* and the like. Inputs worth keeping go
# to fuzz/regressions/, which ctest replays.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-1}
build=build-fuzz
all_targets=(fuzz_wave fuzz_aiff fuzz_find_tag fuzz_guess fuzz_convert)
targets=("${@:-${all_targets[@]}}")

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DSONMIRA_FUZZ=ON \
    -DSONMIRA_WINDOW=OFF -DSONMIRA_TESTS=OFF -DSONMIRA_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

corpus_seed="$build/seed"
python3 fuzz/make_corpus.py "$corpus_seed"
mkdir -p fuzz-out

parallel=()
if [ "$jobs" -gt 1 ]; then parallel=(-fork="$jobs"); fi

status=0
for target in "${targets[@]}"; do
    corpus="fuzz-out/corpus-$target"
    log="fuzz-out/$target.log"
    mkdir -p "$corpus"
    echo "== $target for ${seconds}s, $jobs job(s)"
    # Run from fuzz-out: -fork mode leaves its scratch files in the working directory.
    if ! (cd fuzz-out && "../$build/bin/$target" "${parallel[@]}" \
        "corpus-$target" "../$corpus_seed" ../fuzz/regressions \
        -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=4096 \
        -artifact_prefix="$target-" -print_final_stats=1) >"$log" 2>&1; then
        echo "$target: FINDING, see $log"
        status=1
    fi
    # Executions: the final statistics of a single process, the last status
    # line of -fork mode.
    if [ "$jobs" -gt 1 ]; then
        grep -E '^#[0-9]+: ' "$log" | tail -1 || true
    else
        grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' "$log" || true
    fi
done
exit $status

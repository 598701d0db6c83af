#!/usr/bin/env bash
# Builds the fuzz targets with clang, ASan and UBSan, and runs each for a
# bounded time. FUZZ_SECONDS sets the time per target (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
build=build-fuzz

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DSONMIRA_FUZZ=ON \
    -DSONMIRA_WINDOW=OFF -DSONMIRA_TESTS=OFF -DSONMIRA_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target fuzz_wave fuzz_aiff fuzz_find_tag fuzz_guess fuzz_convert

corpus_seed="$build/seed"
python3 fuzz/make_corpus.py "$corpus_seed"
mkdir -p fuzz-out

status=0
for target in fuzz_wave fuzz_aiff fuzz_find_tag fuzz_guess fuzz_convert; do
    corpus="fuzz-out/corpus-$target"
    mkdir -p "$corpus"
    echo "== $target for ${seconds}s"
    if ! "$build/bin/$target" "$corpus" "$corpus_seed" fuzz/regressions \
        -max_total_time="$seconds" -max_len=4096 -timeout=10 \
        -artifact_prefix="fuzz-out/$target-" -print_final_stats=1 2>"fuzz-out/$target.log"; then
        echo "$target: FINDING, see fuzz-out/$target.log"
        status=1
    fi
    grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' "fuzz-out/$target.log" || true
done
exit $status

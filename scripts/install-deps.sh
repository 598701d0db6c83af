#!/usr/bin/env bash
# Installs the Debian packages that the named make targets need, only those
# that are missing.
#
#   scripts/install-deps.sh [run|test|bench|package|fuzz|icons|headless]...   (default: run)
#
# Without root and without sudo it installs nothing: it names the missing
# packages and the command to run as root, and fails.
set -euo pipefail

# The two programs; formats/ reads and writes iXML with pugixml.
run=(cmake make g++ pkg-config qt6-base-dev fonts-dejavu-core libpugixml-dev)
# The block benchmark, sox as the whole-file benchmark's peer, and a virtual
# display for timing the window as a desktop draws it; espeak-ng speaks the
# speech that the content guess is measured (and tested) on.
bench=("${run[@]}" libbenchmark-dev sox espeak-ng xvfb xauth)
# CPack's .deb: dpkg-shlibdeps finds the runtime dependencies, file finds the binaries.
package=("${run[@]}" dpkg-dev file)
# Everything `make test` builds, plus the peers and checkers the tests call:
# libsndfile and sox read our outputs, sox and ffmpeg make the sources that
# other programs write (sndfile-info and mediainfo check our headers), the install tests validate the
# desktop entry, render the man pages, load the shell completion and run
# lintian on the .deb.
test=("${bench[@]}" "${package[@]}"
    libgtest-dev libgmock-dev googletest libsndfile1-dev python3 ffmpeg sndfile-programs mediainfo
    desktop-file-utils man-db groff-base bash-completion lintian)
# Only the fuzzers need clang and its libFuzzer runtime (a few hundred MiB);
# they build formats/, which links pugixml.
fuzz=(cmake make g++ clang libclang-rt-dev python3 libpugixml-dev)
# Only redrawing the icon: scripts/render-icons.sh rasterises the SVG.
icons=(librsvg2-bin)
# A virtual display, for the window where there is none: xvfb-run make run.
headless=(xvfb xauth)

targets=("${@:-run}")
wanted=()
for target in "${targets[@]}"; do
    case "$target" in
        run) wanted+=("${run[@]}") ;;
        test) wanted+=("${test[@]}") ;;
        bench) wanted+=("${bench[@]}") ;;
        package) wanted+=("${package[@]}") ;;
        fuzz) wanted+=("${fuzz[@]}") ;;
        icons) wanted+=("${icons[@]}") ;;
        headless) wanted+=("${headless[@]}") ;;
        *) echo "install-deps.sh: unknown target '$target' (run, test, bench, package, fuzz, icons or headless)" >&2
           exit 2 ;;
    esac
done

if ! command -v dpkg-query >/dev/null; then
    echo "install-deps.sh: not a Debian system; install the equivalents of: $(printf '%s\n' "${wanted[@]}" | sort -u | tr '\n' ' ')" >&2
    exit 1
fi

missing=()
for p in $(printf '%s\n' "${wanted[@]}" | sort -u); do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
        echo "install-deps.sh: missing packages; as root, run: apt-get install ${missing[*]}" >&2
        exit 1
    fi
    as_root=(sudo)
fi

echo "installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# Installs the build into a fresh staging directory, as
# `make install DESTDIR=stage PREFIX=prefix` does.
#   stage.sh CMAKE BUILD_DIR STAGE PREFIX
set -euo pipefail
cmake=$1 build=$2 stage=$3 prefix=$4
rm -rf "$stage"
DESTDIR=$stage "$cmake" --install "$build" --prefix "$prefix"

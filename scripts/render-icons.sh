#!/usr/bin/env bash
# Renders dist/icons/sonmira.svg into the PNG sizes a desktop's menus and
# task bars look for. The PNGs are checked in, so a build needs no
# rasteriser; run this after changing the SVG and commit both.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh icons
for size in 16 24 32 48 64 128 256; do
    rsvg-convert --width "$size" --height "$size" --format png \
        --output "dist/icons/sonmira-$size.png" dist/icons/sonmira.svg
done

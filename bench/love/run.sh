#!/bin/sh
# Runs our windowed bench and the LÖVE scene one after the other for each case,
# on the same X display (start under xvfb-run when there is no display).
#   bench/love/run.sh <path to bench_render_sprites> [frames]
set -e
ours="$1"
frames="${2:-300}"
here="$(cd "$(dirname "$0")" && pwd)"
for n in 1000 10000; do
    for px in 6 48; do
        "$ours" --window "$n" "$px" "$frames"
        love "$here" "$n" "$px" "$frames" 2>/dev/null | grep '^love'
    done
done

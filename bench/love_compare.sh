#!/usr/bin/env bash
# Our windowed sprite bench beside the same scene in LÖVE (bench/love/). Each
# case runs ROUNDS rounds; a round runs ours, LÖVE and, when given, a second
# build of ours (BEFORE, e.g. an older commit) one right after the other on one
# X display, so all of them see the same load. Prints the median frame time of
# each and the median over the rounds of ours ÷ LÖVE (and BEFORE ÷ LÖVE).
# Starts a virtual display when there is none (xvfb-run), needs `love`
# (apt-get install love). Environment settings reach both programs alike: for
# example LP_NO_RAST=1 (llvmpipe draws nothing) leaves everything but the
# rasteriser, LP_PERF=no_tex,no_blend removes most of the fragment work.
#   bench/love_compare.sh [bench_render_sprites] [frames] [rounds] [BEFORE]
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
OURS="${1:-$HERE/../build/bin/bench_render_sprites}"
FRAMES="${2:-300}"
ROUNDS="${3:-5}"
BEFORE="${4:-}"
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$OURS" "$FRAMES" "$ROUNDS" "$BEFORE"
fi
command -v love >/dev/null || { echo "love is not installed (apt-get install love)" >&2; exit 1; }
ours_ms() { "$1" --window "$2" "$3" "$FRAMES" 2>/dev/null | sed -n 's/.*frame_ms=\([0-9.]*\).*/\1/p'; }
love_ms() { love "$HERE/love" "$1" "$2" "$FRAMES" 2>/dev/null | sed -n 's/.*frame_ms=\([0-9.]*\).*/\1/p'; }
median() { python3 -c "import statistics, sys; print(statistics.median(float(x) for x in sys.argv[1:]))" "$@"; }
ratio() { python3 -c "import sys; print(float(sys.argv[1]) / float(sys.argv[2]))" "$1" "$2"; }

echo "load average $(cut -d' ' -f1 /proc/loadavg) on $(nproc) cores; $ROUNDS interleaved rounds of $FRAMES frames; medians"
if [ -n "$BEFORE" ]; then
  printf '%-8s %4s %10s %10s %10s %10s %12s\n' sprites px "ours ms" "love ms" "before ms" "ours/love" "before/love"
else
  printf '%-8s %4s %10s %10s %10s\n' sprites px "ours ms" "love ms" "ours/love"
fi
for n in 1000 10000; do
  for px in 6 48; do
    o=(); l=(); b=(); ro=(); rb=()
    for _ in $(seq "$ROUNDS"); do
      x=$(ours_ms "$OURS" "$n" "$px"); y=$(love_ms "$n" "$px")
      o+=("$x"); l+=("$y"); ro+=("$(ratio "$x" "$y")")
      if [ -n "$BEFORE" ]; then
        z=$(ours_ms "$BEFORE" "$n" "$px"); b+=("$z"); rb+=("$(ratio "$z" "$y")")
      fi
    done
    if [ -n "$BEFORE" ]; then
      printf '%-8s %4s %10.3f %10.3f %10.3f %10.2f %12.2f\n' "$n" "$px" "$(median "${o[@]}")" "$(median "${l[@]}")" \
        "$(median "${b[@]}")" "$(median "${ro[@]}")" "$(median "${rb[@]}")"
    else
      printf '%-8s %4s %10.3f %10.3f %10.2f\n' "$n" "$px" "$(median "${o[@]}")" "$(median "${l[@]}")" "$(median "${ro[@]}")"
    fi
  done
done

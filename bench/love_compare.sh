#!/usr/bin/env bash
# Our windowed sprite bench beside the same scene in LÖVE (bench/love/), each
# case run ROUNDS times interleaved (ours, LÖVE, ours, ...) on one X display;
# prints the best frame time of each and ours ÷ LÖVE. Starts a virtual display
# when there is none (xvfb-run), needs `love` (apt-get install love).
#   bench/love_compare.sh [bench_render_sprites] [frames] [rounds]
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
OURS="${1:-$HERE/../build/bin/bench_render_sprites}"
FRAMES="${2:-300}"
ROUNDS="${3:-3}"
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$OURS" "$FRAMES" "$ROUNDS"
fi
command -v love >/dev/null || { echo "love is not installed (apt-get install love)" >&2; exit 1; }
echo "load average $(cut -d' ' -f1 /proc/loadavg) on $(nproc) cores; best of $ROUNDS rounds of $FRAMES frames"
printf '%-8s %4s %10s %10s %8s\n' sprites px "ours ms" "love ms" "ours/love"
for n in 1000 10000; do
  for px in 6 48; do
    best_ours=""; best_love=""
    for r in $(seq "$ROUNDS"); do
      o=$("$OURS" --window "$n" "$px" "$FRAMES" 2>/dev/null | sed -n 's/.*frame_ms=\([0-9.]*\).*/\1/p')
      l=$(love "$HERE/love" "$n" "$px" "$FRAMES" 2>/dev/null | sed -n 's/.*frame_ms=\([0-9.]*\).*/\1/p')
      best_ours=$(python3 -c "print(min(x for x in [$o, ${best_ours:-1e9}]))")
      best_love=$(python3 -c "print(min(x for x in [$l, ${best_love:-1e9}]))")
    done
    python3 -c "print(f'{$n:<8} {$px:4} {$best_ours:10.3f} {$best_love:10.3f} {$best_ours / $best_love:8.2f}')"
  done
done

#!/usr/bin/env bash
# Frame figures of activity 1 from a full scripted playthrough on headless EGL:
# CPU ms per frame (median, worst) and draw calls per frame by scene, time from
# the map's tap to activity 1's first drawn frame, and peak memory.
#   bench/host_frame_stats.sh [build-dir]      (default: build)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
TMP="$(mktemp -d)"
trap 'rm -rf "$TMP"' EXIT
cd "$TMP"
"$BUILD/bin/tinytown" --assets "$BUILD/assets" --headless --fast --seed 1 --writable "$TMP/w" \
  --script "$ROOT/tests/e2e/scripts/activity1_playthrough.txt" --stats "$TMP/stats.json" >/dev/null 2>&1
python3 - "$TMP/stats.json" <<'PY'
import json, sys
s = json.load(open(sys.argv[1]))
a = s["scenes"]["GamePlayScene1"]
print(f"activity 1: {a['frames']} frames, CPU ms median {a['cpu_ms_median']:.2f}, worst {a['cpu_ms_worst']:.1f}; "
      f"draw calls median {a['draw_calls_median']}, max {a['draw_calls_max']}")
print(f"map tap to activity 1's first frame: {s['activity1_tap_to_first_frame_ms']:.1f} ms")
print(f"peak memory (RSS): {s['peak_rss_kb'] / 1024:.1f} MiB")
PY

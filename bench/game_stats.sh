#!/usr/bin/env bash
# Frame statistics of every committed playthrough (tests/e2e/scripts/*.txt),
# each drawn frame by frame on headless EGL, merged by scene: the worst and
# median CPU ms per frame, the frame that builds the scene, draw calls, fill,
# textures, decoded sounds, resident memory, capture frames, per run the peak
# memory with its breakdown and the process's CPU time (medians from the run
# that spends the most frames in the scene); then, per scene, the textures
# that fill the most (Mpx per drawn frame).
#   bench/game_stats.sh [build-dir] [parallel runs]   (default: build, 4)
# With ONLY_NEEDED_FRAMES=1 only the frames a screenshot or capture needs are
# drawn: quick, and fill, textures and memory compare between builds at the
# same frames (frame times then mean little).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build}" && pwd)"
PAR="${2:-4}"
TMP="$(mktemp -d)"
trap 'rm -rf "$TMP"' EXIT
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
ls "$ROOT"/tests/e2e/scripts/*.txt | xargs -P "$PAR" -I{} bash -c '
  n=$(basename {} .txt); mkdir -p "'"$TMP"'/$n"; cd "'"$TMP"'/$n"
  TINYTOWN_DRAW_WHEN_NEEDED="'"${ONLY_NEEDED_FRAMES:-0}"'" "'"$BUILD"'/bin/tinytown" --assets "'"$BUILD"'/assets" --headless --fast --seed 1 --writable w \
    --script {} --stats stats.json >/dev/null 2>&1 || echo "$n: exit $?" >&2'
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$TMP" <<'PY'
import json, os, sys
root = sys.argv[1]
runs = {}
for n in sorted(os.listdir(root)):
    p = os.path.join(root, n, "stats.json")
    if os.path.exists(p):
        runs[n] = json.load(open(p))
# Peak memory per run, and where the frame that left the most resident had it:
# the GL driver's libraries, other mapped files, anonymous memory (of which
# live textures, decoded sounds, and free memory malloc holds), threads.
print(f"{'run':24} {'peak MiB':>8} {'tap->act1 ms':>12} | peak frame: {'MiB':>6} {'driver':>6} "
      f"{'files':>6} {'anon':>6} {'tex':>6} {'sounds':>6} {'free':>6} {'thr':>4}  scene")
for n, s in runs.items():
    m = s.get("memory", {})
    print(f"{n:24} {s['peak_rss_kb'] / 1024:8.1f} {s.get('activity1_tap_to_first_frame_ms', -1):12.1f} | "
          f"{'':11} {m.get('rss_mb', 0):6.1f} {m.get('driver_mb', 0):6.1f} {m.get('other_files_mb', 0):6.1f} "
          f"{m.get('anonymous_mb', 0):6.1f} {m.get('textures_mb', 0):6.1f} {m.get('sounds_mb', 0):6.1f} "
          f"{m.get('malloc_free_mb', 0):6.1f} {m.get('threads', 0):4d}  {m.get('peak_scene', '')}")
print(f"{'all runs CPU s':24} {sum(s.get('process_cpu_s', 0) for s in runs.values()):8.1f}")
# One row per scene: the worst of every run that showed it; medians and the
# fill by texture from the run that spent the most frames in it (another run
# passing through for a few frames, under a loading overlay, says little).
merged, longest = {}, {}
for s in runs.values():
    for name, sc in s["scenes"].items():
        m = merged.setdefault(name, {})
        for k, v in sc.items():
            if isinstance(v, (int, float)) and not k.endswith("median"):
                m[k] = max(m.get(k, v), v)
        if sc.get("frames", 0) > longest.get(name, {}).get("frames", -1):
            longest[name] = sc
for name, sc in longest.items():
    for k, v in sc.items():
        if k.endswith("median") or k == "fill_top_mpx":
            merged[name][k] = v
cols = []
for m in merged.values():
    for k in m:
        if k not in cols and k != "fill_top_mpx":
            cols.append(k)
print()
print(f"{'scene':30}" + "".join(f" {c[:16]:>16}" for c in cols))
for name in sorted(merged):
    m = merged[name]
    cells = []
    for c in cols:
        v = m.get(c)
        cells.append(f" {'' if v is None else (f'{v:.2f}' if isinstance(v, float) else v):>16}")
    print(f"{name:30}" + "".join(cells))
print()
print("fill by texture, Mpx per drawn frame:")
for name in sorted(merged):
    top = sorted(merged[name].get("fill_top_mpx", {}).items(), key=lambda kv: -kv[1])[:8]
    if top:
        print(f"{name:30} " + ", ".join(f"{t} {v:.2f}" for t, v in top))
PY

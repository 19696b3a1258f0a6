#!/usr/bin/env bash
# CPU time the game spends drawing, for two builds side by side: every
# committed playthrough (tests/e2e/scripts/*.txt) runs headless in both builds
# at once, once drawing every frame and once drawing only the frames its
# screenshots need; the difference is the drawing. The rasteriser runs on the
# main thread (LP_NUM_THREADS=0) so its work is counted without its threads'
# waiting; CPU time, unlike wall time, is little changed by a busy machine.
#   bench/draw_cpu.sh BUILD_A BUILD_B [parallel runs]   (default 4)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
A="$(cd "$1" && pwd)"
B="$(cd "$2" && pwd)"
PAR="${3:-4}"
TMP="$(mktemp -d)"
trap 'rm -rf "$TMP"' EXIT
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
for s in "$ROOT"/tests/e2e/scripts/*.txt; do
  for build in A B; do
    for lazy in 0 1; do echo "$s $build $lazy"; done
  done
done | xargs -P "$PAR" -L 1 bash -c '
  s=$0; build=$1; lazy=$2; dir='"$A"'; [ "$build" = B ] && dir='"$B"'
  out="'"$TMP"'/$(basename "$s" .txt)-$build-$lazy"; mkdir -p "$out"; cd "$out"
  LP_NUM_THREADS=0 TINYTOWN_DRAW_WHEN_NEEDED=$lazy "$dir/bin/tinytown" --assets "$dir/assets" --headless --fast \
    --seed 1 --writable w --script "$s" --stats stats.json >/dev/null 2>&1 || echo "$s ($build): exit $?" >&2'
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$TMP" "$A" "$B" <<'PY'
import json, os, sys
root = sys.argv[1]
def cpu(name, build, lazy):
    p = os.path.join(root, f"{name}-{build}-{lazy}", "stats.json")
    return json.load(open(p))["process_cpu_s"] if os.path.exists(p) else float("nan")
names = sorted({d.rsplit("-", 2)[0] for d in os.listdir(root)})
print(f"A = {sys.argv[2]}\nB = {sys.argv[3]}")
print(f"{'playthrough':24} {'A all':>8} {'A logic':>8} {'A draw':>8} {'B all':>8} {'B logic':>8} {'B draw':>8} {'B/A draw':>9}")
tot = [0.0] * 6
for n in names:
    v = [cpu(n, "A", 0), cpu(n, "A", 1), 0, cpu(n, "B", 0), cpu(n, "B", 1), 0]
    v[2], v[5] = v[0] - v[1], v[3] - v[4]
    tot = [t + x for t, x in zip(tot, v)]
    print(f"{n:24}" + "".join(f" {x:8.1f}" for x in v) + f" {v[5] / v[2]:9.2f}")
print(f"{'all (CPU s)':24}" + "".join(f" {x:8.1f}" for x in tot) + f" {tot[5] / tot[2]:9.2f}")
PY

#!/usr/bin/env bash
# Runs every libFuzzer target side by side for a short while from its committed
# corpus and fails on any finding. New inputs go to a scratch folder, never into
# the committed corpus; a crashing input is kept there for a regression test.
#   scripts/fuzz-smoke.sh BUILD_DIR [SECONDS]
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT="$(pwd)"
BUILD="$(cd "$1" && pwd)"
SECONDS_EACH="${2:-20}"
SCRATCH="$(mktemp -d "${TMPDIR:-/tmp}/fuzz-smoke.XXXXXX")"

# target -> its corpus folder under fuzz/corpus
declare -A CORPUS=(
  [layout_fuzz]=layout [image_fuzz]=image [particle_fuzz]=particle
  [bridge_fuzz]=bridge_fuzz [promo_start_fuzz]=promo_start_fuzz [promo_exit_fuzz]=promo_exit_fuzz
)
pids=()
names=()
for t in "${!CORPUS[@]}"; do
  bin="$BUILD/bin/$t"
  if [ ! -x "$bin" ]; then
    echo "fuzz-smoke: $t was not built" >&2
    exit 1
  fi
  mkdir -p "$SCRATCH/$t/new"
  # Each target runs in its own folder: some write diagnostic lines or files.
  (cd "$SCRATCH/$t" && exec "$bin" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 \
     -max_len=4096 -print_final_stats=1 -artifact_prefix="$SCRATCH/$t/" \
     "$SCRATCH/$t/new" "$ROOT/fuzz/corpus/${CORPUS[$t]}" >"$SCRATCH/$t/log" 2>&1) &
  pids+=($!)
  names+=("$t")
done

failed=0
for i in "${!pids[@]}"; do
  t="${names[$i]}"
  if wait "${pids[$i]}"; then
    runs=$(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$SCRATCH/$t/log" | grep -o '[0-9]*$')
    echo "fuzz-smoke: $t ok (${runs:-?} runs in ${SECONDS_EACH} s)"
  else
    failed=1
    echo "fuzz-smoke: $t FOUND A FAULT; input kept in $SCRATCH/$t/ (add it to fuzz/corpus/${CORPUS[$t]} with a regression test):" >&2
    grep -E 'ERROR|SUMMARY|Test unit written|==[0-9]+==' "$SCRATCH/$t/log" | head -20 >&2
  fi
done
if [ "$failed" = 0 ]; then rm -rf "$SCRATCH"; fi
exit "$failed"

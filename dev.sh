#!/usr/bin/env bash
# Developer entry point.
#   ./dev.sh run [host options]   build the game and its assets, start the game
#   ./dev.sh test                 build everything (warnings are errors), run every test
#   ./dev.sh build                build everything
set -euo pipefail
cd "$(dirname "$0")"
ROOT="$(pwd)"
BUILD="${BUILD_DIR:-$ROOT/build}"
JOBS="${JOBS:-$(nproc)}"
# Tests whose code crosses threads: HTTP client and downloader, promotion
# downloads, the bridge from several threads, the task queue, trace, links,
# and pictures decoded on the job pool.
TSAN_TESTS='^(NetworkTest|PromoTest|Bridge|JniHelperTest|DirectorTest|TraceTest|OpenURLTest|PictureDecoding)\.'
FUZZ_TARGETS="layout_fuzz image_fuzz particle_fuzz bridge_fuzz promo_start_fuzz promo_exit_fuzz"

setup_if_needed() {
  local stamp="$BUILD/.setup-done"
  if [ ! -f "$stamp" ] || [ scripts/setup.sh -nt "$stamp" ]; then
    bash scripts/setup.sh
    mkdir -p "$BUILD"
    touch "$stamp"
  fi
}

# Configures a build folder once; later calls only apply changed settings.
# Only warnings and errors are printed (no per-file lines).
configure_dir() {
  local dir="$1"
  shift
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake --log-level=NOTICE -S "$ROOT" -B "$dir" -DCMAKE_RULE_MESSAGES=OFF "$@"
  else
    local want
    for want in "$@"; do
      case "$want" in
        -DTT_WERROR=*)
          grep -qx "TT_WERROR:BOOL=${want#-DTT_WERROR=}" "$dir/CMakeCache.txt" ||
            cmake --log-level=NOTICE -S "$ROOT" -B "$dir" "$want"
          ;;
      esac
    done
  fi
}

# build [cmake --build arguments]: the main build folder.
build() {
  setup_if_needed
  configure_dir "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${WERROR:+-DTT_WERROR=$WERROR}
  cmake --build "$BUILD" -j"$JOBS" "$@"
}

cmd="${1:-run}"
shift || true
case "$cmd" in
  build)
    build
    ;;
  run)
    build --target tinytown assets
    exec "$BUILD/bin/tinytown" --assets "$BUILD/assets" "$@"
    ;;
  test)
    # Here every tool, the asset build and the GL context must be present:
    # tests that would skip without them fail instead.
    export TT_TEST_REQUIRE_ALL=1
    WERROR=ON build
    # A virtual display lets the windowed (SDL) tests run too; they skip without one.
    XRUN=()
    if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then XRUN=(xvfb-run -a); fi
    # The random-play soak (label soak) runs in the sanitizer pass only.
    (cd "$BUILD" && "${XRUN[@]}" ctest -j"$JOBS" --output-on-failure -LE soak)
    if [ "${TT_SKIP_SANITIZE:-0}" != "1" ]; then
      # Second pass under AddressSanitizer, LeakSanitizer and UBSan.
      ASAN_BUILD="$BUILD-asan"
      configure_dir "$ASAN_BUILD" -DCMAKE_BUILD_TYPE=Debug -DTT_SANITIZE=ON -DTT_BENCH=OFF \
        -DTT_ASSET_DIR="$BUILD/assets" -DTT_ASSETS=OFF -DTT_WERROR=ON
      cmake --build "$ASAN_BUILD" -j"$JOBS"
      (cd "$ASAN_BUILD" && ASAN_OPTIONS=detect_leaks=1 ctest -j"$JOBS" --output-on-failure -LE nosan)
    fi
    if [ "${TT_SKIP_TSAN:-0}" != "1" ]; then
      # Third pass: ThreadSanitizer over the tests whose code crosses threads.
      TSAN_BUILD="$BUILD-tsan"
      configure_dir "$TSAN_BUILD" -DCMAKE_BUILD_TYPE=Debug -DTT_TSAN=ON -DTT_BENCH=OFF \
        -DTT_HOST=OFF -DTT_ASSET_DIR="$BUILD/assets" -DTT_ASSETS=OFF -DTT_WERROR=ON
      cmake --build "$TSAN_BUILD" -j"$JOBS" --target engine_platform_tests engine_scene_tests engine_renderer_tests game_tests
      (cd "$TSAN_BUILD" && TSAN_OPTIONS="halt_on_error=1 suppressions=$ROOT/tests/tsan.supp" \
        ctest -j"$JOBS" --output-on-failure -R "$TSAN_TESTS")
    fi
    if [ "${TT_SKIP_FUZZ:-0}" != "1" ] && command -v clang++ >/dev/null; then
      # Fourth pass: a short fuzz run of every target from its committed corpus.
      FUZZ_BUILD="$BUILD-fuzz"
      CC=clang CXX=clang++ configure_dir "$FUZZ_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTT_FUZZ=ON -DTT_SANITIZE=ON -DTT_TESTS=OFF -DTT_BENCH=OFF -DTT_ASSETS=OFF -DTT_HOST=OFF -DTT_WERROR=ON
      cmake --build "$FUZZ_BUILD" -j"$JOBS" --target $FUZZ_TARGETS
      bash scripts/fuzz-smoke.sh "$FUZZ_BUILD" "${TT_FUZZ_SECONDS:-20}"
    fi
    ;;
  *)
    echo "usage: $0 run|test|build" >&2
    exit 2
    ;;
esac

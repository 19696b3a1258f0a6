#!/usr/bin/env bash
# Cross-builds the engine and the game library for 64-bit ARM (aarch64-linux-gnu,
# no desktop pieces, no GL context) and runs every test that needs no GL and no
# window under qemu-aarch64. Installs what it needs from the Debian archive.
#   scripts/arm64-check.sh            (BUILD_DIR, JOBS as for dev.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$(pwd)"
BUILD="${BUILD_DIR:-$ROOT/build-arm64}"
JOBS="${JOBS:-$(nproc)}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi

host_pkgs=(crossbuild-essential-arm64 qemu-user cmake pkg-config python3 default-jdk-headless)
arm_pkgs=(libpng-dev libjansson-dev libsqlite3-dev libcurl4-openssl-dev libbox2d-dev libpugixml-dev
          libgles-dev libgtest-dev libgmock-dev)
missing=()
for p in "${host_pkgs[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
for p in "${arm_pkgs[@]}"; do dpkg -s "$p:arm64" >/dev/null 2>&1 || missing+=("$p:arm64"); done
if [ ${#missing[@]} -gt 0 ]; then
  if ! dpkg --print-foreign-architectures | grep -qx arm64; then $SUDO dpkg --add-architecture arm64; fi
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The JNI headers are the same on every 64-bit Linux; take the JDK's.
JDK="$(dirname "$(dirname "$(readlink -f "$(command -v javac)")")")"

# The tests read the assets of the native build (the asset compiler runs
# tools built for this machine): make them first if they are not there.
NATIVE_BUILD="${NATIVE_BUILD_DIR:-$ROOT/build}"
if [ ! -f "$NATIVE_BUILD/assets.stamp" ]; then
  BUILD_DIR="$NATIVE_BUILD" ./dev.sh build
fi
cmake -S "$ROOT" -B "$BUILD" \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchains/aarch64-linux-gnu.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTT_DESKTOP=OFF -DTT_HEADLESS_EGL=OFF -DTT_BENCH=OFF \
  -DTT_ASSETS=OFF -DTT_ASSET_DIR="$NATIVE_BUILD/assets" \
  -DJNI_HEADER_DIR="$JDK/include"
cmake --build "$BUILD" -j"$JOBS"
file "$BUILD/lib/libtinytown.so"
cd "$BUILD"
# qemu-aarch64 7.2 on this machine hangs inside pthread_create of any
# dynamically linked program (a static one runs), so the tests that start
# threads (HTTP client, downloader and the loopback server, promotion,
# concurrent trace writers, the bridge from workers, a forked store writer)
# cannot run under it: they are left out, and run on the native build and
# under ThreadSanitizer instead. A test that hangs fails after 120 s rather
# than the suite's 300. Set TT_ARM64_THREADS=1 to
# run them where the emulator can.
EXCLUDE='^(NetworkTest\.|PromoTest\.|PromotionPicture\.|TraceTest\.ConcurrentWritersNeverInterleave$|StoreTest\.SigkillWhileWritingLosesNoConfirmedValue$|Bridge\.(CallbackRunsOnTheNextStepOnTheMainThreadWithItsTargetAsNode|AFloodFromManyThreadsRunsSixtyFourAFrameInOrderAndKeepsTheNewest)$|ExitPanel\.AFailedThumbnailLeavesNoDeadPictureButtons$)'
if [ "${TT_ARM64_THREADS:-0}" = "1" ]; then EXCLUDE='^$'; fi
ctest -j"$JOBS" --output-on-failure --timeout 120 -E "$EXCLUDE"

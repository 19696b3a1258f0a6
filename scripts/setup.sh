#!/usr/bin/env bash
# Installs the Debian packages the build, the assets and the tests need.
# Only what is missing is installed; safe to run again.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config python3 git
  libsdl2-dev libsdl2-mixer-dev libasound2-dev libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
  libcurl4-openssl-dev libsqlite3-dev libpng-dev libbox2d-dev libpugixml-dev libjansson-dev
  default-jdk-headless
  libgtest-dev libgmock-dev libbenchmark-dev
  librsvg2-bin espeak-ng sox libsox-fmt-mp3 lame fonts-dejavu-core python3-pil
  festival festvox-us-slt-hts
  clang
  xvfb xauth
)

# Missing packages of the list given.
missing_of() {
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      echo "$p"
    fi
  done
}

install_packages() {
  [ $# -eq 0 ] && return 0
  echo "setup: installing $*"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "$@"
}

mapfile -t missing < <(missing_of "${PACKAGES[@]}")
install_packages "${missing[@]}"

# The fuzz and sanitizer runtimes of the clang installed: libclang-rt-N-dev
# for clang N, on the releases that package them apart (older ones ship them
# in libclang-common-N-dev, which clang brings).
clang_major="$(clang --version 2>/dev/null | sed -n 's/.*clang version \([0-9][0-9]*\)\..*/\1/p' | head -n1)"
if [ -n "$clang_major" ] && apt-cache show "libclang-rt-$clang_major-dev" >/dev/null 2>&1; then
  mapfile -t missing < <(missing_of "libclang-rt-$clang_major-dev")
  install_packages "${missing[@]}"
fi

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
  clang libclang-rt-14-dev
  xvfb xauth
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# Installs every Debian package the project builds, runs and tests with.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  libboost-all-dev libbullet-dev libassimp-dev libglm-dev liblua5.1-0-dev
  libtbb-dev libsdl2-dev libx11-dev libopenal-dev libvorbis-dev
  glslang-dev glslang-tools spirv-cross libspirv-cross-c-shared-dev
  libstb-dev libfreetype-dev fonts-freefont-ttf libncursesw5-dev qtbase5-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth mesa-utils libegl-dev libgl-dev libegl1-mesa libgl1-mesa-dri
  tmux python3
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# Installs every Debian package the project builds, runs and tests with.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  libboost-all-dev libbullet-dev libassimp-dev libglm-dev liblua5.1-0-dev
  libtbb-dev libsdl2-dev libx11-dev libopenal-dev libvorbis-dev vorbis-tools
  glslang-dev glslang-tools spirv-cross libspirv-cross-c-shared-dev
  libstb-dev libfreetype-dev fonts-freefont-ttf libncursesw5-dev qtbase5-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth mesa-utils libegl-dev libgl-dev libegl1-mesa libgl1-mesa-dri
  tmux python3 iproute2 xdotool imagemagick lld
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
LOG=${TMPDIR:-/tmp}/vorrick-install-deps.log
echo "Installing ${#missing[@]} Debian packages (${missing[*]})."
echo "On a fresh machine this takes about 5 to 15 minutes; apt's output goes to $LOG."
echo "  updating the package lists..."
if ! $SUDO apt-get update -qq >"$LOG" 2>&1; then
  echo "apt-get update failed; the end of $LOG:" >&2
  tail -n 20 "$LOG" >&2
  exit 1
fi
# apt reports its progress on a file descriptor of its own: one line per
# phase instead of the ~1,700 lines of download and unpack messages. On a
# terminal the line counts up in place; in a log (CI) each phase is named once.
# (Opened inside the shell that sudo starts: sudo closes extra descriptors.)
TTY=0
if [ -t 1 ]; then TTY=1; fi
if ! $SUDO env DEBIAN_FRONTEND=noninteractive LOG="$LOG" sh -c \
    'exec apt-get install -y -q --no-install-recommends -o APT::Status-Fd=3 "$@" 3>&1 >>"$LOG" 2>&1' \
    apt-get "${missing[@]}" |
    awk -F: -v tty="$TTY" '
      function phase(name, percent) {
        if (tty) { printf "\r  %-11s %3d%% ", name, percent; fflush() }
        else if (name != last) { print "  " name "..."; fflush() }
        last = name
      }
      /^dlstatus:/ { phase("downloading", $3) }
      /^pmstatus:/ { for (i = 2; i <= NF; i++) if ($i ~ /^[0-9]+(\.[0-9]+)?$/) break
                     phase("installing", $i) }
      END { if (tty) print "" }'; then
  echo "Installing the packages failed; the end of $LOG:" >&2
  tail -n 30 "$LOG" >&2
  exit 1
fi
echo "  done."

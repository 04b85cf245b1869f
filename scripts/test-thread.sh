#!/usr/bin/env bash
# Builds the ThreadSanitizer configuration (build/tsan) and runs the network
# and terrain tests under it, with the planted races that prove the
# suppressions still let a race in our code through.
#   scripts/test-thread.sh [target...]   (default: all of them; CI runs the
#   server's, whose threads share the most, within its time budget)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=build/tsan
JOBS=${JOBS:-$(nproc)}
TARGETS=(server_logic_tests server_loopback_tests client_tests client_loopback_tests
         terrain_tests tsan_planted_race)
if [ $# -gt 0 ]; then TARGETS=("$@"); fi
# The planted races always run: they prove a race in our code still fails.
case " ${TARGETS[*]} " in *" tsan_planted_race "*) ;; *) TARGETS+=(tsan_planted_race) ;; esac

echo "Configuring the ThreadSanitizer build in $BUILD..."
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVORRICK_SANITIZE=thread \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DVORRICK_BENCH=OFF >/dev/null
echo "Building ${TARGETS[*]}..."
cmake --build "$BUILD" -j "$JOBS" --target "${TARGETS[@]}"

export TSAN_OPTIONS="${TSAN_OPTIONS:-suppressions=$ROOT/scripts/sanitizers/tsan.supp:halt_on_error=1:second_deadlock_stack=1}"
# ThreadSanitizer needs the older address layout on kernels with wide mmap
# randomisation; without randomisation it works on all of them.
RUN=()
if setarch "$(uname -m)" -R true 2>/dev/null; then RUN=(setarch "$(uname -m)" -R); fi

PATTERN=$(printf '%s|' "${TARGETS[@]}")
PATTERN=${PATTERN%|}
cd "$BUILD"
"${RUN[@]}" ctest --output-on-failure -j "$JOBS" -R "^(${PATTERN/tsan_planted_race/tsan_planted_race_.*})\$"

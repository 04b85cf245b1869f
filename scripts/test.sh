#!/usr/bin/env bash
# Installs what is needed, builds the test configuration (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs the whole suite, then the server's
# tests under ThreadSanitizer (scripts/test-thread.sh; VORRICK_TSAN=0 skips).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
bash scripts/install-deps.sh

BUILD=build/test
JOBS=$(nproc)
# Line tables (-g1) are all the sanitizers' reports need, at half the
# compile time of full debug information.
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVORRICK_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" >/dev/null
cmake --build "$BUILD" -j "$JOBS"

# A leak in our code fails the run. The suppressions name only outside
# libraries that keep memory until the process ends.
# intercept_tls_get_addr=0: the sanitizer otherwise guesses where a dynamic
# TLS block starts from the bytes just before it; for blocks it allocated
# itself those are a chunk header, and the leak check at exit then scans a
# wild range and its tracer dies with SIGSEGV (seen with several threads
# holding thread_local state).
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/scripts/sanitizers/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LIBGL_ALWAYS_SOFTWARE=1

(
  cd "$BUILD"
  if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure -j "$JOBS"
  else
    ctest --output-on-failure -j "$JOBS"
  fi
)

# The server's threads share the most state; its tests and the planted races
# under ThreadSanitizer fit CI's time (the whole set: scripts/test-thread.sh).
if [ "${VORRICK_TSAN:-1}" != 0 ]; then
  JOBS=$JOBS bash "$ROOT/scripts/test-thread.sh" server_logic_tests server_loopback_tests
fi

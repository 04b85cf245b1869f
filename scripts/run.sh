#!/usr/bin/env bash
# Installs what is needed, builds the release configuration and starts the
# game from the run folder the build assembles (Assets/ with the generated
# fonts); the client writes its Config/ there.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

BUILD=build/release
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORRICK_TESTS=OFF -DVORRICK_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "$(nproc)"

if [ -x "$BUILD/bin/Vorrick" ]; then
  cd "$BUILD/run"
  exec ../bin/Vorrick
fi
echo "The game client is not built yet; these programs are:"
for p in Keepwatch Fieldwright; do
  [ -x "$BUILD/bin/$p" ] && echo "  $BUILD/bin/$p"
done
exit 0

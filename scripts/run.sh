#!/usr/bin/env bash
# Installs what is needed, builds the release configuration of one program
# and starts it in the folder it works in:
#   Vorrick      the game client, from the run folder the build assembles
#                (build/release/run: Assets/ with the generated fonts); it
#                writes its Config/ there.
#   Keepwatch    the dedicated server, from a server folder under the user's
#                data folder (Config/, ServerLog.txt, and a link to Assets/),
#                never from the source tree.
#   Fieldwright  the data-file editor, on the game's data folder (Assets/Data
#                of this tree; the build copies it into the run folder).
set -euo pipefail

usage() {
  cat <<'EOF'
Usage: scripts/run.sh [PROGRAM] [ARGUMENTS...]

Installs the Debian packages the project needs (through sudo when not root),
builds the release configuration in build/release and starts PROGRAM:

  vorrick       the game client (the default); runs in build/release/run
  keepwatch     the dedicated server, in a terminal; runs in
                ${XDG_DATA_HOME:-~/.local/share}/Halvane/Vorrick/Server
                (its Config/dedicated_server.txt is made there on first start)
  fieldwright   the editor of the game's data files; runs on Assets/Data
  --help        this text

Worlds are saved under ${XDG_DATA_HOME:-~/.local/share}/Halvane/Vorrick/Saves.
The client needs a display; SDL_VIDEODRIVER=offscreen runs it without one.
EOF
}

program=vorrick
if [ $# -gt 0 ]; then
  program=$1
  shift
fi
case "$program" in
  -h|--help|help) usage; exit 0 ;;
  vorrick|client) target=Vorrick ;;
  keepwatch|server) target=Keepwatch ;;
  fieldwright|editor) target=Fieldwright ;;
  *) echo "scripts/run.sh: unknown program '$program'." >&2; usage >&2; exit 2 ;;
esac

ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
bash scripts/install-deps.sh

BUILD=build/release
JOBS=$(nproc)
if [ ! -f "$BUILD/build.ninja" ]; then
  echo "Configuring the release build (about half a minute)..."
else
  echo "Checking the release configuration..."
fi
if ! cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORRICK_TESTS=OFF -DVORRICK_BENCH=OFF \
    >"$ROOT/$BUILD.configure.log" 2>&1; then
  echo "Configuring failed; the end of $BUILD.configure.log:" >&2
  tail -n 30 "$ROOT/$BUILD.configure.log" >&2
  exit 1
fi

# Ninja's "[done/total]" lines become one progress line; everything else
# goes to the log, which is shown when the build fails.
steps=$(ninja -C "$BUILD" -n "$target" 2>/dev/null | grep -c '^\[' || true)
if [ "${steps:-0}" -gt 0 ]; then
  echo "Building $target: $steps steps on $JOBS cores (a first build takes 10 to 30 minutes)..."
else
  echo "$target is up to date."
fi
log="$ROOT/$BUILD/build.log"
if ! cmake --build "$BUILD" -j "$JOBS" --target "$target" 2>&1 | tee "$log" |
    awk '/^\[[0-9]+\/[0-9]+\]/ { n = index($0, "]"); printf "\r  step %s ", substr($0, 2, n - 2); fflush() }
         END { if (NR) print "" }'; then
  echo "The build failed; the errors are in $log:" >&2
  grep -E 'error|Error|FAILED' "$log" | head -n 30 >&2 || tail -n 30 "$log" >&2
  exit 1
fi

bin="$ROOT/$BUILD/bin"
case "$target" in
  Vorrick)
    cd "$ROOT/$BUILD/run"
    exec "$bin/Vorrick" "$@"
    ;;
  Keepwatch)
    data=${XDG_DATA_HOME:-$HOME/.local/share}
    case "$data" in /*) ;; *) data=$HOME/.local/share ;; esac
    server="$data/Halvane/Vorrick/Server"
    mkdir -p "$server"
    # The server reads the content (generators, the time file, the object
    # types) through Assets/ in its working folder.
    ln -sfn "$ROOT/Assets" "$server/Assets"
    echo "Keepwatch runs in $server (F1 About, F2 Start, F10 or Escape to quit)."
    cd "$server"
    exec "$bin/Keepwatch" "$@"
    ;;
  Fieldwright)
    cd "$ROOT/Assets/Data"
    exec "$bin/Fieldwright" "$@"
    ;;
esac

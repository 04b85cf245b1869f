#!/usr/bin/env bash
# The package install as CI sees it (its output not a terminal): one line per
# phase, no counted progress. apt and dpkg are stand-ins that report every
# package missing and a long run of progress on apt's status descriptor.
set -euo pipefail
SOURCE=$1
FAKE=$(mktemp -d)
trap 'rm -rf "$FAKE"' EXIT
cat >"$FAKE/dpkg-query" <<'END'
#!/bin/sh
exit 1
END
cat >"$FAKE/apt-get" <<'END'
#!/bin/sh
case " $* " in
  *" install "*)
    i=0
    while [ $i -lt 300 ]; do echo "dlstatus:$i:$((i / 3)).5:Retrieving file" >&3; i=$((i + 1)); done
    i=0
    while [ $i -lt 300 ]; do echo "pmstatus:pkg$i:$((i / 3)).25:Unpacking pkg$i" >&3; i=$((i + 1)); done ;;
esac
exit 0
END
cat >"$FAKE/sudo" <<'END'
#!/bin/sh
exec "$@"
END
chmod +x "$FAKE"/*
out=$(PATH="$FAKE:$PATH" TMPDIR="$FAKE" bash "$SOURCE/scripts/install-deps.sh" </dev/null 2>&1 | cat)
echo "$out"
fail=0
[ "$(printf '%s\n' "$out" | grep -c 'downloading')" -eq 1 ] || { echo "FAIL: not one downloading line"; fail=1; }
[ "$(printf '%s\n' "$out" | grep -c 'installing')" -eq 1 ] || { echo "FAIL: not one installing line"; fail=1; }
case "$out" in *$'\r'*) echo "FAIL: counted progress in a log"; fail=1 ;; esac
[ "$(printf '%s\n' "$out" | wc -l)" -le 8 ] || { echo "FAIL: more than a few lines"; fail=1; }
exit $fail

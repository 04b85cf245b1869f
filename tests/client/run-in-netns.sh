#!/bin/sh
# Runs a test program in a network namespace of its own with only loopback
# up (no other address configured). Exit 77 (skipped) where the machine does
# not allow a new namespace.
command -v unshare >/dev/null 2>&1 || exit 77
command -v ip >/dev/null 2>&1 || exit 77
unshare -n true 2>/dev/null || exit 77
exec unshare -n sh -c 'ip link set lo up && exec "$0"' "$1"

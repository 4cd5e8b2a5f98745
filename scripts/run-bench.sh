#!/usr/bin/env bash
# Runs every benchmark program; each prints its own ratio against its peer.
set -euo pipefail
build=${1:-build}
for b in "$build"/bench/*_bench; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b"
done

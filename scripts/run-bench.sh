#!/usr/bin/env bash
# Runs every benchmark program; each prints its own ratio against its peer.
set -euo pipefail
build=${1:-build}
for b in "$build"/bench/*_bench; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b"
done
if [ -x "$build/manager/melvox" ] && command -v xvfb-run >/dev/null; then
  echo "== melvox start-up"
  "$(dirname "$0")/bench-manager.sh" "$build"
fi

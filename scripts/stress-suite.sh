#!/usr/bin/env bash
# Runs the whole test suite N times while `stress` keeps two cores busy, and
# prints per run whether it passed and which tests failed. Exits non-zero
# when any run failed. Usage: scripts/stress-suite.sh [N] [build folder]
set -uo pipefail
runs=${1:-5}
build=${2:-build}
if ! [[ "$runs" =~ ^[1-9][0-9]*$ ]]; then
  echo "Aufruf: $0 [Anzahl der Läufe] [Build-Ordner]" >&2
  exit 2
fi
if ! command -v stress >/dev/null; then
  echo "stress fehlt (scripts/install-deps.sh installiert es)" >&2
  exit 2
fi
if [ ! -d "$build" ]; then
  echo "Build-Ordner $build fehlt" >&2
  exit 2
fi

stress --cpu 2 >/dev/null 2>&1 &
stress_pid=$!
cleanup() {
  # stress forks its workers into its own process group's children: end them with it.
  pkill -TERM -P "$stress_pid" 2>/dev/null
  kill "$stress_pid" 2>/dev/null
  wait "$stress_pid" 2>/dev/null
}
trap cleanup EXIT
trap 'exit 130' INT TERM

log=$(mktemp -d)
failed_runs=0
for ((i = 1; i <= runs; i++)); do
  start=$(date +%s)
  if ctest --test-dir "$build" -j2 --output-on-failure >"$log/run$i.log" 2>&1; then
    echo "Lauf $i/$runs: bestanden ($(($(date +%s) - start)) s)"
  else
    failed_runs=$((failed_runs + 1))
    echo "Lauf $i/$runs: FEHLGESCHLAGEN ($(($(date +%s) - start)) s)"
    # ctest's summary lists each failing test as "<number> - <name> (<reason>)".
    sed -n '/The following tests FAILED:/,$p' "$log/run$i.log" | grep -E '^[[:space:]]+[0-9]+ - ' |
      sed -E 's/^[[:space:]]+[0-9]+ - /  /'
  fi
done
echo "$((runs - failed_runs)) von $runs Läufen bestanden; Protokolle in $log"
[ "$failed_runs" -eq 0 ]

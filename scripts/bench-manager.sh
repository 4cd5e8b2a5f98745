#!/usr/bin/env bash
# The manager's start-up with a 100 000-song database: process start to the
# first paint of the main window and to the end of start-up (database loaded),
# resident memory after start-up, and whether
# a shut-down with the database unmodified wrote the database file. Runs under
# Xvfb; prints the medians of RUNS runs.
set -euo pipefail
build=${1:-build}
runs=${RUNS:-5}
work="$(cd "$build" && pwd)/bench-manager"
rm -rf "$work"
export XDG_DATA_HOME="$work/share" XDG_CONFIG_HOME="$work/config"
db="$XDG_DATA_HOME/Melvox/Melvox3_Database.mxdb"
"$build/manager/melvox-demo" database "$db" 100000
xvfb-run -a -s "-screen 0 1280x900x24" /usr/bin/python3 - "$build/manager/melvox" "$db" "$runs" <<'PY'
import os, statistics, subprocess, sys, time
exe, db, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
env = dict(os.environ, MELVOX_BENCH_STARTUP="1")
paint, cpu, done, rss, written = [], [], [], [], 0
for i in range(runs):
    before = os.stat(db).st_mtime_ns
    t0 = time.time_ns()
    out = subprocess.run([exe], env=env, capture_output=True, text=True, timeout=120).stdout
    for line in out.splitlines():
        if line.startswith("first-paint-ns "):
            paint.append((int(line.split()[1]) - t0) / 1e6)
        elif line.startswith("first-paint-cpu-us "):
            cpu.append(int(line.split()[1]) / 1e3)
        elif line.startswith("startup-done-ns "):
            done.append((int(line.split()[1]) - t0) / 1e6)
        elif line.startswith("VmRSS:"):
            rss.append(int(line.split()[1]) / 1024)
    if os.stat(db).st_mtime_ns != before:
        written += 1
print(f"Start bis erstes Zeichnen (100 000 Songs): Median {statistics.median(paint):.0f} ms "
      f"(min {min(paint):.0f}, max {max(paint):.0f}, {len(paint)} Läufe)")
print(f"Prozessorzeit bis zum ersten Zeichnen: Median {statistics.median(cpu):.0f} ms")
print(f"Start bis Datenbank geladen und Menüs gebaut: Median {statistics.median(done):.0f} ms "
      f"(min {min(done):.0f}, max {max(done):.0f})")
print(f"Speicher nach dem Start: Median {statistics.median(rss):.0f} MB")
print(f"Beenden ohne Änderung schrieb die Datenbank: {written} von {runs} Mal")
PY

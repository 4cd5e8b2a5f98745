#!/usr/bin/env bash
# make run: the manager on the user's display with a demo collection of
# generated songs. Collection, data and settings live in the build folder, so a
# user's own collection is never touched. Without a display the command-line
# demo runs instead.
set -euo pipefail
build=${1:-build}
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Keine grafische Anzeige gefunden – statt Melvox läuft die Kommandozeilen-Vorführung."
  exec "$(dirname "$0")/run-demo.sh" "$build"
fi
demo="$(cd "$build" && pwd)/demo-manager"
export XDG_DATA_HOME="$demo/share" XDG_CONFIG_HOME="$demo/config"
# The decoder plug-in, the MP3 encoder library and the WMA script of the build.
export MELVOX_PLUGIN_DIR="${MELVOX_PLUGIN_DIR:-$(cd "$build" && pwd)/cli}"
if [ ! -f "$XDG_DATA_HOME/Melvox/Melvox3_Database.mxdb" ]; then
  "$build/manager/melvox-demo" collection "$demo/Musik" "$XDG_DATA_HOME/Melvox/Melvox3_Database.mxdb" 120
fi
exec "$build/manager/melvox" "$@"

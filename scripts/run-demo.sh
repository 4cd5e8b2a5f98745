#!/usr/bin/env bash
# The main job until the user interface exists: read the tags of generated samples.
set -euo pipefail
build=${1:-build}
"$build/cli/melvox-cli" --help || true

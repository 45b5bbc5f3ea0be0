#!/bin/sh
# Plays window-screens.jsonl in a window on an X server of its own (no desktop needed) and leaves
# its pictures in OUT_DIR. Usage: tests/readme/window-screens.sh OUT_DIR [BUILD_DIR]
set -e
here=$(cd "$(dirname "$0")" && pwd)
out=$1
build=$(cd "${2:-$here/../../build}" && pwd)
mkdir -p "$out"
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
cd "$out"
SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
  "$build/ward360" run --window --speed max --script "$here/window-screens.jsonl" --data "$data"

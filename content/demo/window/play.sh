#!/bin/sh
# The demo in a window, for a person (`make window`): a fresh device each time (a new data
# folder), the packed demo content served on loopback, for up to SECONDS (an hour by default) or
# until the window is closed. Usage: content/demo/window/play.sh BUILD_DIR CONTENT_DIR [SECONDS]
set -e
build=$1
content=$2
seconds=${3:-3600}
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
"$build/ward360" run --window --data "$data" --content "$content" --max-seconds "$seconds"

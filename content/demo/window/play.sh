#!/bin/sh
# The demo in a window, for a person (`make window`): a fresh device each time (a new data
# folder), the packed demo content served on loopback, for up to SECONDS (an hour by default) or
# until the window is closed; with a SETTINGS file (make window passes the local cloud stack's),
# the ward round's results row goes to its table.
# Usage: content/demo/window/play.sh BUILD_DIR CONTENT_DIR [SECONDS [SETTINGS]]
set -e
build=$1
content=$2
seconds=${3:-3600}
settings=${4:-}
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
set -- run --window --data "$data" --content "$content" --max-seconds "$seconds"
[ -n "$settings" ] && set -- "$@" --settings "$settings"
"$build/ward360" "$@"

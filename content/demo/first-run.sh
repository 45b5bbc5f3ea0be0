#!/bin/sh
# A first-time user on a fresh device (its data folder) against the cloud tables of a settings
# file and the packed content host at its rate, then the results table the ward round's end filled.
#   content/demo/with-cloud-stack.sh content/demo/first-run.sh DATA_DIR @SETTINGS@ CONTENT RATE
set -eu
here=$(cd "$(dirname "$0")" && pwd)
ward360=${WARD360:-build/ward360}
"$ward360" run --headless --script "$here/first-run.jsonl" --data "$1" --settings "$2" --content "$3" --host-rate "$4"
echo "--- the results table:"
"$ward360" results --settings "$2"

#!/bin/sh
# The end of a content on a device (its data folder), against the cloud tables of a settings
# file: the score board, the results row and the statistics board, then the results table.
#   content/demo/with-cloud-stack.sh content/demo/content-end.sh DATA_DIR @SETTINGS@
set -eu
here=$(cd "$(dirname "$0")" && pwd)
ward360=${WARD360:-build/ward360}
"$ward360" run --headless --main-scene "$here/ContentEnd.scene.json" --script "$here/content-end.jsonl" \
  --data "$1" --settings "$2"
echo "--- the results table:"
"$ward360" results --settings "$2"

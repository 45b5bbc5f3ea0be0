#!/usr/bin/env bash
# Packs the demo content: copies content/demo/src to BUILD/demo-src, makes its media there
# (files that exist are kept) and packs it into BUILD/demo-content with the remote
# configuration document beside it. The build runs it; `make demo` and the session tests use it.
#
#   content/demo/pack_demo.sh WARD360 BUILD
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 WARD360 BUILD" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
ward360=$1 build=$2
mkdir -p "$build/demo-src"
cp -r "$here/src/." "$build/demo-src/"
"$here/media/make_media.sh" "$build/demo-src/media"
# Packed afresh into a new folder, then moved in place: a reader never sees half a host.
rm -rf "$build/demo-content.new"
"$ward360" pack "$build/demo-src" "$build/demo-content.new"
cp "$here/host/remote_config.json" "$build/demo-content.new/"
rm -rf "$build/demo-content"
mv "$build/demo-content.new" "$build/demo-content"

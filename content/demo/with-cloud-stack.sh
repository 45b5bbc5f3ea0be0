#!/bin/sh
# Runs a command with the local cloud stack (tests/cloud_stack) on a free loopback port, and stops
# the stack after. The command's arguments may name @SETTINGS@: a settings file that points the
# cloud client at the stack.
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
pid=""
stop() {
  exec 3>&- 2>/dev/null || true
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$tmp"
}
trap stop EXIT
trap 'exit 130' INT TERM
mkfifo "$tmp/in"
node "$here/tests/cloud_stack/front.js" --port 0 <"$tmp/in" >"$tmp/started" &
pid=$!
# The stack ends when its input closes: held open here until the end.
exec 3>"$tmp/in"
i=0
until [ -s "$tmp/started" ]; do
  i=$((i + 1))
  if [ $i -gt 200 ] || ! kill -0 "$pid" 2>/dev/null; then echo "the local cloud stack did not start" >&2; exit 1; fi
  sleep 0.05
done
port=$(sed -n 's/.*"port": *\([0-9]*\).*/\1/p' "$tmp/started")
printf '{"cloud": {"endpoint": "http://127.0.0.1:%s"}}\n' "$port" >"$tmp/settings.json"
for a in "$@"; do
  shift
  [ "$a" = "@SETTINGS@" ] && a="$tmp/settings.json"
  set -- "$@" "$a"
done
"$@"

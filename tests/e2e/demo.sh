#!/usr/bin/env bash
# The main job on the sample data: a fresh application server on loopback
# with the seeded companies, the reference host with the module loaded, the
# dates picked, "&Generar Data" pressed, and a screenshot of the result.
#   demo.sh APPSERVER_BINARY WINDOWS_BUILD_DIR DEMO_DIR
set -euo pipefail
appserver=$1
win=$2
demo=$3
here=$(cd "$(dirname "$0")" && pwd)
run=$here/../../cmake/wine-run

rm -rf "$demo"
mkdir -p "$demo"
config=$demo/appserver.json
"$appserver" init --config "$config" >/dev/null
"$appserver" seed --config "$config" >/dev/null
# A fresh password for the demo's own user, never written to disk.
password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
printf '%s\n' "$password" | "$appserver" user add demo --company 1 --config "$config" >/dev/null

"$appserver" serve --config "$config" --listen 127.0.0.1 --port 0 --port-file "$demo/port" \
  >"$demo/appserver.log" 2>&1 &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -s "$demo/port" ] && break; sleep 0.1; done
port=$(cat "$demo/port")
echo "application server on 127.0.0.1:$port (log: $demo/appserver.log)"

bmp=$demo/demo.bmp
shot=$demo/demo.png
export DARE_PASSWORD=$password DARE_BUILD_DIR=$win
"$run" explorer /desktop=DArEvura,1100x820 "$win/bin/dareDemo.exe" \
  --module "$win/bin/DArEvura.pmxl" --server "127.0.0.1:$port" --protocol HTTP \
  --user demo --company 1 --from 2024-01-01 --to 2024-12-31 \
  --shot "Z:${bmp//\//\\}" --width 760 --height 680
if [ -s "$bmp" ]; then
  convert "$bmp" "$shot" && rm -f "$bmp"
  echo "screenshot: $shot"
else
  echo "no screenshot was written" >&2
  exit 1
fi

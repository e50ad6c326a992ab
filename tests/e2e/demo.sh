#!/usr/bin/env bash
# The main job on the sample data: a fresh application server on loopback
# with the seeded companies, the reference host with the module loaded at its
# default size, a range without documents generated first, then the dates
# picked, "&Generar Data", then "Procesar Integración" with its progress
# window, the copies made under "Integracion" and the import file in Notepad.
# It runs under a Spanish regional setting, as the system's users have it.
#   demo.sh APPSERVER_BINARY WINDOWS_BUILD_DIR DEMO_DIR [--https]
# With --https the server speaks HTTPS with a certificate for "localhost"
# from a test authority made for this run, which only the demo's Wine
# processes trust (cmake/wine-run's DARE_WINE_TRUST: needs root).
set -euo pipefail
appserver=$1
win=$2
demo=$3
https=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
run=$here/../../cmake/wine-run

rm -rf "$demo"
mkdir -p "$demo/shots" "$demo/temp"
config=$demo/appserver.json
"$appserver" init --config "$config" >/dev/null
"$appserver" seed --config "$config" >/dev/null
# A fresh password for the demo's own user, never written to disk.
password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
printf '%s\n' "$password" | "$appserver" user add demo --company 1 --config "$config" >/dev/null
protocol=HTTP
host=127.0.0.1
if [ "$https" = --https ]; then
  "$here/test-certificates" "$demo/tls"
  "$here/tls-config" "$config" "$config" "$demo/tls/server.pem" "$demo/tls/server.key"
  protocol=HTTPS
  host=localhost  # the name the certificate carries
  export DARE_WINE_TRUST=$demo/tls/ca.pem
fi

"$appserver" serve --config "$config" --listen 127.0.0.1 --port 0 --port-file "$demo/port" \
  >"$demo/appserver.log" 2>&1 &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -s "$demo/port" ] && break; sleep 0.1; done
port=$(cat "$demo/port")
echo "application server on $protocol $host:$port (log: $demo/appserver.log)"

winpath() { printf 'Z:%s' "${1//\//\\}"; }
export DARE_PASSWORD=$password DARE_BUILD_DIR=$win
# Windows gives Spanish users the short date dd/MM/yyyy, Wine d/M/yyyy. Wine
# resets the regional values when the locale changes, so they are set under
# the demo's own locale, just before it runs.
LC_ALL=es_ES.UTF-8 LANG=es_ES.UTF-8 \
  "$run" reg add 'HKCU\Control Panel\International' /v sShortDate /d dd/MM/yyyy /f >/dev/null 2>&1
LC_ALL=es_ES.UTF-8 LANG=es_ES.UTF-8 \
  "$run" explorer /desktop=DArEvura,1100x820 "$win/bin/dareDemo.exe" \
  --module "$win/bin/DArEvura.pmxl" --server "$host:$port" --protocol "$protocol" \
  --user demo --company 1 --from 2024-01-01 --to 2024-12-31 \
  --shots "$(winpath "$demo/shots")" --temp "$(winpath "$demo/temp")"

status=0
for name in calendar empty form progress notepad; do
  if [ -s "$demo/shots/$name.bmp" ]; then
    convert "$demo/shots/$name.bmp" "$demo/$name.png" && rm -f "$demo/shots/$name.bmp"
  else
    echo "no screenshot of the $name was written" >&2
    status=1
  fi
done

shopt -s nullglob
files=("$demo"/temp/ArchivoPlanoOnBase_*.TXT)
if [ ${#files[@]} -eq 1 ]; then
  file=${files[0]}
  echo "import file: $file ($(wc -l <"$file") lines)"
  echo "first lines (cp1252):"
  head -n 3 "$file" | iconv -f CP1252 -t UTF-8 | tr -d '\r' | sed 's/^/    /'
else
  echo "no import file was written in $demo/temp" >&2
  status=1
fi
copies=$(find "$demo/storage/empresa1/Integracion" -type f 2>/dev/null | wc -l)
echo "copies on disk under Integracion: $copies"
[ "$copies" -gt 0 ] || status=1
echo "screenshots: $demo/calendar.png $demo/empty.png $demo/form.png $demo/progress.png $demo/notepad.png"
exit $status

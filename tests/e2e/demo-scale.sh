#!/usr/bin/env bash
# The demo's whole job through HAProxy in front of two server instances on
# a throwaway PostgreSQL (scale-fixture), one instance killed while the run
# copies; then what each instance served, from its request log.
#   demo-scale.sh APPSERVER_BINARY WINDOWS_BUILD_DIR DEMO_DIR
set -euo pipefail
appserver=$1
win=$2
demo=$(realpath -m "$3")
here=$(cd "$(dirname "$0")" && pwd)
run=$here/../../cmake/wine-run
command -v haproxy >/dev/null || { echo "haproxy is not installed (./dev setup installs it)" >&2; exit 1; }

password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
export DARE_E2E="$demo/fixture|$password" SCALE_LIFETIME=900
rm -rf "$demo"
mkdir -p "$demo/shots" "$demo/temp"
"$here/scale-fixture" start "$demo/fixture" "$appserver"
trap '"$here/scale-fixture" stop "$demo/fixture"' EXIT
fixture=$demo/fixture
echo "HAProxy on 127.0.0.1:$(cat "$fixture/port") (statistics: http://127.0.0.1:$(cat "$fixture/stats-port")/)"
echo "instance a on 127.0.0.1:$(cat "$fixture/port-a"), instance b on 127.0.0.1:$(cat "$fixture/port-b")"

copies() { cat "$fixture"/server-?.log | grep -c 'CopyFilesOnTargetPath' || true; }
ask() {
  printf '%s' "$1" >"$fixture/ctl/demo.tmp" && mv "$fixture/ctl/demo.tmp" "$fixture/ctl/demo.req"
  for _ in $(seq 600); do
    [ -e "$fixture/ctl/demo.done" ] && { rm -f "$fixture/ctl/demo.done"; return 0; }
    [ -e "$fixture/ctl/demo.fail" ] && { cat "$fixture/ctl/demo.fail"; return 1; }
    sleep 0.05
  done
  return 1
}
# Once the run has made a few copies, the instance that answered the latest
# one is killed.
(
  for _ in $(seq 6000); do [ "$(copies)" -ge 10 ] && break; sleep 0.05; done
  last=a
  [[ "$(grep -h Generic "$fixture/server-b.log" | tail -1)" > "$(grep -h Generic "$fixture/server-a.log" | tail -1)" ]] && last=b
  made=$(copies)
  ask "kill $last" && echo "instance $last killed after $made copies" >"$demo/killed"
) &
killer=$!

winpath() { printf 'Z:%s' "${1//\//\\}"; }
export DARE_PASSWORD=$password DARE_BUILD_DIR=$win
LC_ALL=es_ES.UTF-8 LANG=es_ES.UTF-8 \
  "$run" reg add 'HKCU\Control Panel\International' /v sShortDate /d dd/MM/yyyy /f >/dev/null 2>&1
LC_ALL=es_ES.UTF-8 LANG=es_ES.UTF-8 \
  "$run" explorer /desktop=DArEvura,1100x820 "$win/bin/dareDemo.exe" \
  --module "$win/bin/DArEvura.pmxl" --server "127.0.0.1:$(cat "$fixture/port")" --protocol HTTP \
  --user e2e --company 1 --from 2024-01-01 --to 2024-12-31 \
  --shots "$(winpath "$demo/shots")" --temp "$(winpath "$demo/temp")" --width 760 --height 680
kill "$killer" 2>/dev/null || true
wait "$killer" 2>/dev/null || true

status=0
cat "$demo/killed" 2>/dev/null || { echo "no instance was killed during the run" >&2; status=1; }
for name in form progress notepad; do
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
  echo "import file: ${files[0]} ($(wc -l <"${files[0]}") lines)"
else
  echo "no import file was written in $demo/temp" >&2
  status=1
fi
copied=$(find "$fixture/storage/empresa1/Integracion" -type f 2>/dev/null | wc -l)
echo "copies on disk under Integracion: $copied"
[ "$copied" -gt 0 ] || status=1
echo "screenshots: $demo/form.png $demo/progress.png $demo/notepad.png"
echo "what each instance served (from its request log):"
for x in a b; do
  echo "  instance $x:"
  python3 - "$fixture/server-$x.log" <<'PY'
import collections, json, sys
counts = collections.Counter()
for line in open(sys.argv[1], encoding="utf-8", errors="replace"):
    try:
        entry = json.loads(line)
    except ValueError:
        continue
    if "route" in entry and entry["route"] != "GET /health":
        counts[(entry["route"], entry.get("status"))] += 1
for (route, status), n in sorted(counts.items()):
    print(f"    {n:6d}  {route}  {status}")
if not counts:
    print("    nothing but health checks")
PY
  # A surviving instance's own count, from its /metrics.
  if metrics=$(curl -sf --max-time 5 "http://127.0.0.1:$(cat "$fixture/port-$x")/metrics"); then
    echo "    its /metrics:"
    grep '^appserver_requests_total' <<<"$metrics" | grep -v 'route="health"' | sed 's/^/      /' || true
  fi
done
exit $status

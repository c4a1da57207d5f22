#!/bin/sh
# The Windows program under Wine, reached from the build machine's side with curl, as a user's
# browser would: the banner's address serves the page, and the gate refuses a foreign Host.
# Usage: page_from_linux.sh LAUNCHER.exe PAGE.html WORK-FOLDER WINE-COMMAND...
# (WINE-COMMAND: how the build runs a Windows program, with its own Wine prefix.)
set -eu
launcher=$1 page=$2 work=$3
shift 3
rm -rf "$work" && mkdir -p "$work"
"$@" "$launcher" >"$work/banner" 2>"$work/errors" &
pid=$!
trap 'kill -9 $pid 2>/dev/null || true' EXIT

tries=0
until grep -q 'http://127.0.0.1:[0-9]*/#' "$work/banner" 2>/dev/null; do
  tries=$((tries + 1))
  [ "$tries" -lt 600 ] || { echo "no banner after 60 s"; cat "$work/errors"; exit 1; }
  sleep 0.1
done
address=$(grep -o 'http://127.0.0.1:[0-9]*' "$work/banner")
host=${address#http://}

curl -sS --max-time 30 -o "$work/page" "$address/"
cmp "$work/page" "$page" || { echo "the page differs from $page"; exit 1; }

status=$(curl -sS --max-time 30 -o /dev/null -w '%{http_code}' -H "Host: localhost:${host#*:}" \
  "$address/")
[ "$status" = 403 ] || { echo "a foreign Host got $status, not 403"; exit 1; }
echo "page served to curl at $address; foreign Host refused"

#!/usr/bin/env bash
# The local messaging service of local runs: messaging_peer prints its
# navigation address first and that navigation names its KMTP server and its
# chat-media file store (which answers); a session started with it gets the address in the data directory's
# "Documents/setting" and runs as before.
#
#   messaging_run_test.sh <runner> <app> <community_peer> <messaging_peer>
set -euo pipefail
source "$(dirname "$0")/../support/app_session.sh"
runner=$1 app=$2 peer=$3 messaging=$4

mkfifo "$data/messaging-out"
"$messaging" >"$data/messaging-out" 2>"$data/messaging-err" &
pid=$!
exec 5<"$data/messaging-out"
IFS= read -r -t 30 first <&5
IFS= read -r -t 30 second <&5
IFS= read -r -t 30 third <&5
navi=${first##* }
kmtp=${second##* }
files=${third##* }
reply=$(curl -s --max-time 10 -X POST -d 'token=sample-token-10001' -H 'appId: app-key' "$navi" || true)
missing=$(curl -s --max-time 10 -o /dev/null -w '%{http_code}' "http://$files/image%2Fjpeg%2Fnone" || true)
kill "$pid"
wait "$pid" || true
exec 5<&-
case "$first" in
  "messaging peer navigation http://127.0.0.1:"*/navi.xml) ;;
  *) echo "unexpected first line: $first"; failed=1 ;;
esac
if ! grep -qF "<server>$kmtp</server>" <<<"$reply"; then
  echo "the navigation reply does not name $kmtp: $reply"; failed=1
fi
if ! grep -qF "<uploadServer>$files</uploadServer>" <<<"$reply" || [ "$missing" != 404 ]; then
  echo "the file store $files is not named or does not answer ($missing): $reply"; failed=1
fi

printf '%s\n' 'quit' | LM_DATA_DIR="$data" "$runner" "$app" "$peer" "$messaging" >"$out" 2>"$err"
setting=$(cat "$data/Documents/setting")
if ! grep -qxE 'nav=http://127\.0\.0\.1:[0-9]+/navi\.xml' <<<"$setting" || [ "$(head -n 1 <<<"$setting")" != "[url]" ]; then
  echo "unexpected setting file: $setting"; failed=1
fi
expect 'title="首页"'
expect 'bye'
finish

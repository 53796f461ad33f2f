#!/usr/bin/env bash
# Pipes a session into the app while the community service is down (its
# address is a port nothing listens on): the home and live tabs tell the
# user in words that loading failed, under the load-error picture: the live
# tab as soon as it is shown (its first page failed before its list was
# first laid out) and again after a pull.
set -euo pipefail
source "$(dirname "$0")/../support/app_session.sh"
app=$1

# A loopback port that was free a moment ago: bound, then released.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')
status=0
printf '%s\n' 'view compact' 'wait 1' 'screen' 'tab 直播' 'pull' 'wait 1' 'screen' 'quit' |
  LM_DATA_DIR="$data" LM_COMMUNITY_ORIGIN="http://127.0.0.1:$port" "$app" \
  >"$out" 2>"$err" || status=$?
if [ "$status" -ne 0 ]; then
  echo "app exited with $status"; cat "$out" "$err"; exit 1
fi

expect_after '==== 首页 ====' '哇哦~,加载数据出问题了'
compact_after 'tab 直播' | screen_holds 'the live tab' '==== 直播 ====' '<load_error>' '哇哦~,加载数据出问题了'
compact_after 'tab 直播' | screen_lacks 'the live tab' '<load_empty>'
compact_after 'screen' 2 | screen_holds 'the live tab after a pull' '==== 直播 ====' '<load_error>' '哇哦~,加载数据出问题了'
expect '<load_error>'
finish

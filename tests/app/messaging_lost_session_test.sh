#!/usr/bin/env bash
# The chat tab shows the network bar when the messaging service goes away
# while the app is connected: steve's chat tab is up without the bar over his
# pulled chats; the service is stopped (SIGTERM in one run, SIGKILL in the
# next) and, once the connection's reconnections are refused, the tab shows
# the bar over the same chats.
#
#   messaging_lost_session_test.sh <runner> <app> <community_peer> <messaging_peer>
set -euo pipefail
source "$(dirname "$0")/../support/app_session.sh"
runner=$1 app=$2 peer=$3 messaging=$4
bar='网络连接不可用，请设置网络。'
# A killed service leaves its scratch folder behind: keep it under this
# session's data folder, which goes on exit.
export TMPDIR="$data/tmp"
mkdir -p "$TMPDIR"

# Prints the screen again until it holds `$1`, a second of the app's own
# running between two prints, at most `$2` times; the last screen printed
# is in $last.
last=
screen_until() {
  local want=$1 rounds=$2 printed
  for ((round = 1; round <= rounds; round++)); do
    printed=$(grep -cx '> screen' "$out" || true)
    send 'wait 1' 'screen'
    await_output '> screen' $((printed + 1))
    # The screen is printed whole once the next command line is echoed.
    send 'wait 0'
    await_output '> wait 0' "$((printed + 1))"
    last=$(compact_after 'screen' $((printed + 1)))
    if grep -qF -- "$want" <<<"$last"; then return 0; fi
  done
  return 1
}

for signal in TERM KILL; do
  save_sample_login
  # A fresh start each run: the chats on the tab are pulled from the service.
  rm -rf "$data/Documents" "$data/Caches" "$data/messaging-service.db" "$data/messaging-redstone" \
    "$data/sample-mail-time"
  start_live_session "$runner" "$app" "$peer" "$messaging"
  send 'view compact' 'tab 聊天'
  # The chats come from the service: once they are there, the app is connected.
  if ! screen_until '红石工程师' 60; then echo "SIG$signal: steve's chats never came"; failed=1; fi
  screen_lacks "SIG$signal: the chat tab while connected" "$bar" <<<"$last"

  service=$(pgrep -P "$live_pid" -x messaging_peer)
  kill "-$signal" "$service"
  if ! screen_until "$bar" 60; then echo "SIG$signal: the bar never came"; failed=1; fi
  screen_holds "SIG$signal: the chat tab without the service" "$bar" '红石工程师' <<<"$last"
  send 'quit'
  end_live_session
  if [ "$live_status" -ne 0 ]; then echo "SIG$signal: the app exited with $live_status"; failed=1; fi
  expect_every_command_reacted
  [ "$failed" -eq 0 ] || break
done
finish

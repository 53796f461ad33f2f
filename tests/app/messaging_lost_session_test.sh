#!/usr/bin/env bash
# The chat tab shows the network bar when the messaging service goes away
# while the app is connected, and takes it away once the service is back:
# steve's chat tab is up without the bar over his pulled chats; the service
# is stopped (SIGTERM in one run, SIGKILL in the next) and, once the
# connection's reconnections are refused, the tab shows the bar over the same
# chats; in the SIGTERM run a text sent then fails, and its failed mark,
# tapped, says that it could not be sent again and why. In the SIGKILL run
# the service is started again on its ports after
# the connection has used up its own reconnections: the app's next attempt
# connects, the bar goes, and a text to redstone is answered.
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
# The service listens on the ports the file names, and one started with the
# same options listens on them again.
export LM_MESSAGING_OPTIONS="--ports-file $data/messaging-ports"

for signal in TERM KILL; do
  save_sample_login
  # A fresh start each run: the chats on the tab are pulled from the service.
  rm -rf "$data/Documents" "$data/Caches" "$data/messaging-service.db" "$data/messaging-redstone" \
    "$data/sample-mail-time"
  write_service_ports "$data/messaging-ports"
  start_live_session "$runner" "$app" "$peer" "$messaging"
  send 'view compact' 'tab 聊天'
  # The chats come from the service: once they are there, the app is connected.
  if ! screen_until '红石工程师' 60; then echo "SIG$signal: steve's chats never came"; failed=1; fi
  screen_lacks "SIG$signal: the chat tab while connected" "$bar" <<<"$last"

  service=$(pgrep -P "$live_pid" -x messaging_peer)
  # How it was started: the same command starts it again where it was.
  mapfile -d '' -t service_command <"/proc/$service/cmdline"
  kill "-$signal" "$service"
  if ! screen_until "$bar" 60; then echo "SIG$signal: the bar never came"; failed=1; fi
  screen_holds "SIG$signal: the chat tab without the service" "$bar" '红石工程师' <<<"$last"

  if [ "$signal" = TERM ] && [ "$failed" -eq 0 ]; then
    send 'tap 红石工程师' 'tap chat_input_textView' 'type 还在吗' 'enter'
    if ! screen_until '<message_send_fail_status>' 10; then echo "the text sent without the service shows no failed mark"; failed=1; fi
    send 'tap message_send_fail_status'
  fi

  if [ "$signal" = KILL ] && [ "$failed" -eq 0 ]; then
    # Past the connection's own four reconnections, a second apart: what
    # connects now is an attempt of the app's, on a connection of its own.
    sleep 8
    "${service_command[@]}" >"$data/restarted-out" 2>"$data/restarted-err" &
    live_also=$!
    if ! screen_until "$bar" 60 without; then echo "the bar stayed after the service came back"; failed=1; fi
    screen_holds "the chat tab with the service back" '红石工程师' <<<"$last"
    send 'tap 红石工程师' 'tap chat_input_textView' 'type 又连上了' 'enter'
    if ! screen_until '收到：又连上了' 30; then echo "no answer after the service came back"; failed=1; fi
  fi
  send 'quit'
  end_live_session
  if [ "$live_status" -ne 0 ]; then echo "SIG$signal: the app exited with $live_status"; failed=1; fi
  # The failed mark's tap sends nothing the screen shows: the reply says so,
  # and why.
  why='nothing reacted to: tap message_send_fail_status (nothing came of it: "还在吗" could not be sent again: the messaging service cannot be reached)'
  if [ "$signal" = TERM ] && ! grep -qxF -- "$why" "$out"; then echo "missing from the app's output: $why"; failed=1; fi
  if grep -F 'nothing reacted to' "$out" | grep -vxF "$why" | input_has .; then
    echo "SIG$signal: a command found nothing to tap"; failed=1
  fi
  [ "$failed" -eq 0 ] || break
done
finish

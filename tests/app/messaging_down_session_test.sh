#!/usr/bin/env bash
# The chat tab shows the network bar whenever the messaging service cannot be
# reached, also with the network up: steve's first run (saved login) reaches
# the service and takes his mail, the chat tab not shown; the next run on
# the same data finds the service of the first run gone and shows the bar
# over the stored chats, the weekend team's row named "讨论组" (its name was
# never asked while the service was there); the service comes up on its
# addresses, the app connects by itself, the bar goes and the row, asked
# again, reads 周末建筑队 without a tab change.
# Then a first start as on a new phone (no stored chats, no navigation
# cached) while the service is down: a text to 红石工程师 shows failed and is
# there, failed, when his chat opens again. The next start, the service still
# down: the bar shows over the tab, which lists that text; the service comes
# up on its addresses after the app's connect has failed, the app connects by
# itself, the bar goes, steve's chats are listed, and the failed text, tapped
# on its mark, is sent (the tap says so) and answered, as is a new one.
#
#   messaging_down_session_test.sh <runner> <app> <community_peer> <messaging_peer>
set -euo pipefail
source "$(dirname "$0")/../support/app_session.sh"
runner=$1 app=$2 peer=$3 messaging=$4
bar='网络连接不可用，请设置网络。'
# The service listens on the ports the file names; one started later with
# the same options listens on them again (the address the app's setting
# names).
ports="$data/messaging-ports"
write_service_ports "$ports"
export LM_MESSAGING_OPTIONS="--ports-file $ports"

# A killed service would leave its scratch folder behind: keep it under the
# data folder, which goes on exit.
export TMPDIR="$data/tmp"
mkdir -p "$TMPDIR"
# Starts the service where the data's setting says, carrying on from its
# state file, with the sample avatars at the community service the app uses.
start_late_service() {
  local origin
  origin=$(tr '\0' '\n' <"/proc/$(app_pid)/environ" | sed -n 's/^LM_COMMUNITY_ORIGIN=//p')
  "$messaging" --portrait-origin "$origin" --sample-time "$(cat "$data/sample-mail-time")" \
    --state "$data/messaging-service.db" --ports-file "$ports" >"$data/late-out" 2>"$data/late-err" &
  live_also=$!
}

save_sample_login
# The mail lands right after the connect; the tab change comes once the
# home tab counts it.
run_messaging_session "$runner" "$app" "$peer" "$messaging" 'view compact' 'wait until 聊天 (4)' 'tab 直播' 'quit'
expect_every_command_reacted
expect_after '> tab 直播' '聊天 (4)'
finish

# The same data, the service not started: its navigation address in the
# data's setting names a port nobody listens on.
start_live_session "$runner" "$app" "$peer" ''
send 'view compact' 'tab 聊天'
if ! screen_until "$bar" 60; then echo "the stored chats without the service: the bar never came"; failed=1; fi
screen_holds "the stored chats without the service" '红石工程师' '· 讨论组 ·' <<<"$last"
if [ "$failed" -eq 0 ]; then
  start_late_service
  if ! screen_until "$bar" 90 without; then echo "the bar stayed after the service came up"; failed=1; fi
  if ! screen_until '周末建筑队' 30; then echo "the weekend team's row was not asked again: $last"; failed=1; fi
  screen_lacks "the stored chats with the service back" '· 讨论组 ·' <<<"$last"
fi
send 'quit'
end_live_session
if [ "$live_status" -ne 0 ]; then echo "the stored chats' run: the app exited with $live_status"; failed=1; fi
expect_every_command_reacted
finish
kill "$live_also" 2>/dev/null || true
wait "$live_also" 2>/dev/null || true
live_also=

# A new phone: nothing stored but the setting; the service starts from its
# sample again (its mail waits for steve), not yet.
find "$data/Documents" -mindepth 1 -maxdepth 1 ! -name setting -exec rm -rf {} +
rm -rf "$data/Caches" "$data/messaging-service.db" "$data/messaging-redstone"
early='周末一起建城堡吗'
failed_row="<message_send_fail_status>  \[[0-9]+\] <chat_to_bg_normal> · $early "
mapfile -t to_redstone < <(to_chat_with 红石工程师)
run_session "$runner" "$app" "$peer" 'view compact' "${to_redstone[@]}" \
  'tap chat_input_textView' "type $early" 'enter' 'back' 'tap 和TA聊天' 'quit'
expect_every_command_reacted
compact_after enter | input_has -E "$failed_row" || { echo "the text before any connection: no failed mark"; failed=1; }
compact_after 'tap 和TA聊天' 2 | input_has -E "$failed_row" ||
  { echo "the chat opened again lost the text typed before any connection"; failed=1; }
finish

start_live_session "$runner" "$app" "$peer" ''
send 'view compact' 'tab 聊天'
if ! screen_until "$bar" 60; then echo "a start without the service: the bar never came"; failed=1; fi
screen_holds "a start without the service" "$early" <<<"$last"
screen_lacks "a start without the service" '苦力怕克星' <<<"$last"
if [ "$failed" -eq 0 ]; then
  # Its connect has failed: the service comes up.
  start_late_service
  if ! screen_until "$bar" 90 without; then echo "the bar stayed after the service came up"; failed=1; fi
  if ! screen_until '苦力怕克星' 30; then echo "steve's chats never came"; failed=1; fi
  send 'tap 红石工程师'
  if ! screen_until "$early" 5; then echo "the text before any connection is gone"; failed=1; fi
  send 'tap message_send_fail_status'
  if ! screen_until "收到：$early" 30; then echo "the failed text was not sent again"; failed=1; fi
  screen_lacks "the text sent again" '<message_send_fail_status>' <<<"$last"
  send 'tap chat_input_textView' 'type 终于连上了' 'enter'
  if ! screen_until '收到：终于连上了' 30; then echo "no answer from 红石工程师"; failed=1; fi
fi
send 'quit'
end_live_session
if [ "$live_status" -ne 0 ]; then echo "the late service's run: the app exited with $live_status"; failed=1; fi
expect_every_command_reacted
expect_line "^\"$early\" was sent again\$"
finish

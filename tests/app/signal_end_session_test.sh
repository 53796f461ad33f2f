#!/usr/bin/env bash
# SIGTERM ends the app as `quit` does, whenever its input ends. Twenty runs
# over one data directory, from a saved login of steve: each opens his chat
# with redstone, sends a text and is sent SIGTERM right after `enter`; the
# input ends at a different moment in each run (from at once to 0.95 s after
# the signal, while the app is on its way out). Every run says "bye" and
# exits with status 0: no abort, no reader thread touching what has gone.
# Before them (in the runs from 1 only), a thread's quick-reply bar filled
# with 50,000 characters is emptied by `clear`, filled again, and the app
# is sent SIGTERM as the next `clear` runs: it ends as promptly, with status
# 0, and leaves its data directory free.
#
#   signal_end_session_test.sh <runner> <app> <community_peer> <messaging_peer> [<first run> <last run>]
#
# The runs from <first run> to <last run> only (default 1 to 20): CI runs
# the twenty as four tests side by side.
set -euo pipefail
source "$(dirname "$0")/../support/app_session.sh"
runner=$1 app=$2 peer=$3 messaging=$4 first=${5:-1} last=${6:-20}

save_sample_login
if [ "$first" -eq 1 ]; then
  long=$(printf '红石%.0s' {1..25000})
  start_live_session "$runner" "$app" "$peer" "$messaging"
  send 'tab 社区' 'tap 红石\n科技' 'tap 红石中继器延迟详解' 'tap 回复' "type $long" 'clear' 'screen'
  await_output '> screen'
  send "type $long" 'clear'
  await_output '> clear' 2
  kill -TERM "$(app_pid)"
  end_live_session
  if [ "$live_status" -ne 0 ] || ! grep -qx 'bye' "$out"; then
    echo "SIGTERM during a clear: exit status $live_status"; failed=1
  fi
  if ! flock -n "$data/app.lock" true; then echo "the data directory stayed in use"; failed=1; fi
  screen_after 'screen' | screen_holds 'the cleared quick-reply bar' 'placeholder="快速回复"'
  screen_after 'screen' | screen_lacks 'the cleared quick-reply bar' 'text="红石红石'
  finish
fi
mapfile -t open_chat < <(to_chat_with 红石工程师)
statuses=()
for ((run = first; run <= last; run++)); do
  start_live_session "$runner" "$app" "$peer" "$messaging"
  send "${open_chat[@]}"
  await_output 'image=chat_setmode_voice_btn_normal'
  send 'tap chat_input_textView' "type 第${run}次" 'enter'
  await_output "> enter"
  kill -TERM "$(app_pid)"
  sleep "$(printf '0.%02d' $(((run - 1) % 20 * 5)))"
  end_live_session
  statuses+=("$live_status")
  if [ "$live_status" -ne 0 ] || ! grep -qx 'bye' "$out" || grep -qF 'terminate called' "$err"; then
    echo "run $run: exit status $live_status"; failed=1
    cat "$out" "$err"
  fi
done
echo "exit statuses of SIGTERM runs $first to $last: ${statuses[*]}"
finish

#!/usr/bin/env bash
# SIGTERM ends the app as `quit` does, whenever its input ends. Twenty runs
# over one data directory, from a saved login of steve: each opens his chat
# with redstone, sends a text and is sent SIGTERM right after `enter`; the
# input ends at a different moment in each run (from at once to 0.95 s after
# the signal, while the app is on its way out). Every run says "bye" and
# exits with status 0: no abort, no reader thread touching what has gone.
#
#   signal_end_session_test.sh <runner> <app> <community_peer> <messaging_peer> [<first run> <last run>]
#
# The runs from <first run> to <last run> only (default 1 to 20): CI runs
# the twenty as four tests side by side.
set -euo pipefail
source "$(dirname "$0")/../support/app_session.sh"
runner=$1 app=$2 peer=$3 messaging=$4 first=${5:-1} last=${6:-20}

save_sample_login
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

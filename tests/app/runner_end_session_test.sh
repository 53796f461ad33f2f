#!/usr/bin/env bash
# How the runner ends, on its standard error: after `quit` it says nothing;
# when the app is killed it says so in one line of its own ("run: brickfan
# was stopped by signal 9 (KILL)"), without the shell's job report naming
# the runner's path and line. A stop of the runner itself (TERM, HUP or INT
# sent to it alone, as `kill` sends it) ends the app first, in its own way
# ("bye", status 0, which the runner exits with), then the services: once
# the runner is gone no process of the session is left and the data
# directory is free. INT does so whether the runner was started as a
# script's background job (INT ignored when it starts) or as a command at a
# terminal.
#
#   runner_end_session_test.sh <runner> <app> <community_peer> <messaging_peer>
set -euo pipefail
source "$(dirname "$0")/../support/app_session.sh"
runner=$1 app=$2 peer=$3 messaging=$4

save_sample_login
run_messaging_session "$runner" "$app" "$peer" "$messaging" 'view compact' 'tab 聊天' 'quit'
expect 'bye'
if [ -s "$err" ]; then echo "the runner's standard error after quit is not empty:"; cat "$err"; failed=1; fi
finish

start_live_session "$runner" "$app" "$peer" "$messaging"
send 'view compact' 'tab 聊天'
await_output '==== 聊天 ===='
kill -KILL "$(app_pid)"
end_live_session
[ "$live_status" -eq 137 ] || { echo "the runner ended with $live_status, not the app's 137"; failed=1; }
if ! grep -qxF "run: $(basename "$app") was stopped by signal 9 (KILL)" "$err"; then
  echo "the runner did not say the app was killed"; failed=1
fi
if grep -qE 'line [0-9]+:|Killed' "$err"; then echo "the shell's job report is on standard error:"; cat "$err"; failed=1; fi
finish

# Each stop: the signal, and how the runner was started.
for stop in TERM HUP INT 'INT at a terminal'; do
  signal=${stop%% *}
  live_signals=
  [ "$stop" = "$signal" ] || live_signals=default
  start_live_session "$runner" "$app" "$peer" "$messaging"
  send 'view compact' 'tab 聊天'
  await_output '==== 聊天 ===='
  # The app and the services.
  started=$(pgrep -P "$live_pid")
  kill -s "$signal" "$live_pid"
  # Its input stays open: only the signal ends the app.
  status=0
  wait "$live_pid" || status=$?
  exec 7>&-
  live_pid=
  [ "$status" -eq 0 ] || { echo "$stop: the runner ended with $status"; failed=1; }
  [ "$(grep -cx 'bye' "$out")" -eq 1 ] || { echo "$stop: the app did not say bye once"; failed=1; }
  for pid in $started; do
    if kill -0 "$pid" 2>/dev/null; then echo "$stop: $(ps -o comm= -p "$pid") is left running"; failed=1; fi
  done
  if ! flock -n "$data/app.lock" true; then echo "$stop: the data directory stayed in use"; failed=1; fi
  if [ -s "$err" ]; then echo "$stop: the runner's standard error is not empty:"; cat "$err"; failed=1; fi
  finish
done

#!/usr/bin/env bash
# One app per data directory. While steve's app runs in a chat with redstone:
# 1. a second app on the same data directory exits non-zero at once, naming
#    the directory and printing no screen; so does a second start through
#    the runner, which leaves the directory's service setting as it was
#    (it would otherwise point the directory at a messaging service of its
#    own);
# 2. the first app still receives: redstone's answer to a text sent after
#    those starts shows in its chat;
# 3. the lock goes with the process: after the first app is killed (SIGKILL),
#    the next start on the directory runs and quits cleanly.
#
#   data_directory_session_test.sh <runner> <app> <community_peer> <messaging_peer>
set -euo pipefail
source "$(dirname "$0")/../support/app_session.sh"
runner=$1 app=$2 peer=$3 messaging=$4

# What a second start must leave alone: the setting naming the first run's
# messaging service and the navigation cached from it.
kept() { for f in Documents/setting Documents/navcache; do cksum <"$data/$f" 2>/dev/null || echo "no $f"; done; }

save_sample_login
start_live_session "$runner" "$app" "$peer" "$messaging"
mapfile -t open_chat < <(to_chat_with 红石工程师)
send "${open_chat[@]}"
await_output 'text="今晚上线一起挖矿吗？"'
before=$(kept)

# 1. The second app, straight and through the runner.
second_status=0
LM_DATA_DIR="$data" "$app" </dev/null >"$data/second-out" 2>"$data/second-err" || second_status=$?
[ "$second_status" -ne 0 ] || { echo "a second app on the directory exited 0"; failed=1; }
grep -qF -- "$data" "$data/second-err" || { echo "the second app does not name $data:"; cat "$data/second-err"; failed=1; }
[ ! -s "$data/second-out" ] || { echo "the second app printed a session:"; cat "$data/second-out"; failed=1; }

runner_status=0
printf 'quit\n' | LM_DATA_DIR="$data" "$runner" "$app" "$peer" "$messaging" >"$data/third-out" 2>"$data/third-err" ||
  runner_status=$?
[ "$runner_status" -ne 0 ] || { echo "a second start through the runner exited 0"; failed=1; }
grep -qF -- "$data" "$data/third-err" || { echo "the runner does not name $data:"; cat "$data/third-err"; failed=1; }
[ "$(kept)" = "$before" ] || { echo "a refused start changed the service setting: $before -> $(kept)"; failed=1; }

# 2. The first app still receives.
send 'tap chat_input_textView' 'type 第二个程序之后' 'enter'
await_output 'text="收到：第二个程序之后"'

# 3. Killed, it leaves no lock behind.
kill -KILL "$(app_pid)"
end_live_session
printf 'quit\n' | LM_DATA_DIR="$data" "$runner" "$app" "$peer" "$messaging" >"$out" 2>"$err" ||
  { echo "the start after a killed app failed: $(cat "$err")"; failed=1; }
expect 'bye'
finish

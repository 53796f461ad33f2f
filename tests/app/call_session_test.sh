#!/usr/bin/env bash
# Voice calls in the running app against the local services, from a saved
# login of steve. First run: from the chat with 红石工程师 the call item rings
# him through the local call server and the call screen shows (the terminal
# gives no command while the call request or the invitation is in flight);
# he answers at once (his answer comes as a message, which nothing waits
# for, so the first screen may still say "正在呼叫中…"), the time runs, and
# 结束 returns to the chat. 苦力怕克星 lets it ring: "正在呼叫中…".
# Second run, with 红石工程师 calling back after each text steve sends him:
# the chat opens the incoming call ("来电话了"), 应答 answers it, the time
# runs, 结束 returns to the chat. Third run: the call comes while steve is
# back on 红石工程师's page, the chat tab never opened: it opens over that
# page all the same.
#
#   call_session_test.sh <runner> <app> <community_peer> <messaging_peer>
set -euo pipefail
source "$(dirname "$0")/../support/app_session.sh"
runner=$1 app=$2 peer=$3 messaging=$4

# --- calling out ---
save_sample_login
mapfile -t commands < <(
  to_chat_with 红石工程师
  # Once he has answered (the running time shows), two seconds of the call.
  printf '%s\n' 'tap chat_setmode_add_btn_normal' 'tap actionbar_call_icon' 'wait until 00:0' 'wait 2' 'screen' \
    'tap 结束' 'wait 1'
  printf '%s\n' 'back' 'back' 'tap 苦力怕克星' 'tap 和TA聊天'
  printf '%s\n' 'tap chat_setmode_add_btn_normal' 'tap actionbar_call_icon' 'wait 1' 'screen' 'tap 结束' 'wait 1'
  echo quit)
run_messaging_session "$runner" "$app" "$peer" "$messaging" "${commands[@]}"
expect_every_command_reacted

# The call request was answered (its answer is in the console log of the
# data directory, never on standard output) and the first screen after the
# tap is the call's.
if ! grep -qF 'callme data: ' "$data/console.log"; then echo "the console log lacks the call's answer"; failed=1; fi
if grep -qF 'callme data: ' "$out"; then echo "a console line reached standard output"; failed=1; fi
screen_after 'tap actionbar_call_icon' | screen_holds "the call screen" 'text="红石工程师"' 'text="免提"' 'title="结束"'
# He answered: the time runs.
if ! screen_after 'screen' | input_has -E 'text="00:(0[1-9]|[1-5][0-9])"'; then echo "the call's time does not run"; failed=1; fi
# 结束 returns to the chat.
screen_after 'tap 结束' | screen_holds "the screen after 结束" 'text="红石工程师"' 'text="今晚上线一起挖矿吗？"'
screen_after 'tap 结束' | screen_lacks "the screen after 结束" 'title="结束"'
# 苦力怕克星 lets it ring.
screen_after 'screen' 2 | screen_holds "the call to 苦力怕克星" 'text="苦力怕克星"' 'text="正在呼叫中…"'
screen_after 'tap 结束' 2 | screen_lacks "the screen after the second 结束" 'title="结束"'
finish
calling_out=$(cat "$out")

# --- answering ---
mapfile -t commands < <(
  to_chat_with 红石工程师
  printf '%s\n' 'tap chat_input_textView' 'type 给我打个电话' 'enter' 'wait until 来电话了' 'screen' \
    'tap 应答' 'wait until 00:0' 'wait 2' 'screen' 'tap 结束' 'wait 1' 'screen' 'quit')
LM_MESSAGING_OPTIONS=--redstone-calls run_messaging_session "$runner" "$app" "$peer" "$messaging" "${commands[@]}"
expect_every_command_reacted
screen_after 'screen' 1 | screen_holds "the incoming call" 'text="红石工程师"' 'text="来电话了"' 'title="应答"'
screen_after 'screen' 2 | screen_holds "the answered call" 'title="结束"' 'text="免提"'
if ! screen_after 'screen' 2 | input_has -E 'text="00:(0[1-9]|[1-5][0-9])"'; then echo "the answered call's time does not run"; failed=1; fi
screen_after 'screen' 3 | screen_holds "the screen after 结束" 'text="红石工程师"' 'text="收到：给我打个电话"'
screen_after 'screen' 3 | screen_lacks "the screen after 结束" 'title="结束"' 'title="应答"'
if [ "$failed" -ne 0 ]; then echo "$calling_out"; fi
finish

# --- answering away from the chat ---
# steve opens the chat from 红石工程师's page and goes back to that page (the
# chat tab never opened); once it shows, 红石工程师 calls (the service's cue):
# the call opens over that page all the same, and 结束 returns to it.
start_live_session "$runner" "$app" "$peer" "$messaging"
mapfile -t to_redstone < <(to_chat_with 红石工程师)
send 'view compact' "${to_redstone[@]}" 'back'
screen_until '和TA聊天' 30 || { echo "steve is not back on 红石工程师's page: $last"; failed=1; finish; }
kill -USR1 "$(pgrep -P "$live_pid" -x messaging_peer)"
screen_until '来电话了' 30 || { echo "the call over the user page did not come: $last"; failed=1; finish; }
screen_holds "the call over the user page" '应答' <<<"$last"
send 'tap 应答'
screen_until '免提' 10 || { echo "the answered call is not shown: $last"; failed=1; }
screen_holds "the answered call" '结束' <<<"$last"
send 'tap 结束'
screen_until '和TA聊天' 10 || { echo "结束 did not return to 红石工程师's page: $last"; failed=1; }
screen_lacks "the screen after 结束" '结束' '应答' '来电话了' <<<"$last"
send 'quit'
end_live_session
finish

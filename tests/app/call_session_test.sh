#!/usr/bin/env bash
# Voice calls in the running app against the local services, from a saved
# login of steve. First run: from the chat with 红石工程师 the call item rings
# him through the local call server; he answers at once, so the first screen
# the terminal shows after the tap is the running call (the terminal gives no
# command while the call request or the invitation is in flight); the time
# runs, and 结束 returns to the chat. 苦力怕克星 lets it ring: "正在呼叫中…".
# Second run, with 红石工程师 calling back after each text steve sends him:
# the chat opens the incoming call ("来电话了"), 应答 answers it, the time
# runs, 结束 returns to the chat.
#
#   call_session_test.sh <runner> <app> <community_peer> <messaging_peer>
set -euo pipefail
source "$(dirname "$0")/../support/app_session.sh"
runner=$1 app=$2 peer=$3 messaging=$4

# Fails unless the screen on standard input holds every text given.
screen_holds() {
  local what=$1 shown
  shown=$(cat)
  shift
  for want in "$@"; do
    if ! grep -qF -- "$want" <<<"$shown"; then echo "$what lacks $want"; failed=1; fi
  done
}
screen_lacks() {
  local what=$1 shown
  shown=$(cat)
  shift
  for unwanted in "$@"; do
    if grep -qF -- "$unwanted" <<<"$shown"; then echo "$what still shows $unwanted"; failed=1; fi
  done
}
to_chat_with() {
  printf '%s\n' 'menu' 'tap 我的背包' 'tap 砖友' "tap $1" 'tap 和TA聊天'
}

# --- calling out ---
save_sample_login
mapfile -t commands < <(
  to_chat_with 红石工程师
  printf '%s\n' 'tap chat_setmode_add_btn_normal' 'tap actionbar_call_icon' 'wait 2' 'screen' 'tap 结束' 'wait 1'
  printf '%s\n' 'back' 'back' 'tap 苦力怕克星' 'tap 和TA聊天'
  printf '%s\n' 'tap chat_setmode_add_btn_normal' 'tap actionbar_call_icon' 'wait 1' 'screen' 'tap 结束' 'wait 1'
  echo quit)
run_messaging_session "$runner" "$app" "$peer" "$messaging" "${commands[@]}"
expect_every_command_reacted

# The call request's answer reached the console before the terminal showed
# the next screen, and that screen is the answered call.
after_tap=$(awk '$0 == "> tap actionbar_call_icon" { on = 1; next } on && /^==== screen ====$/ { exit } on' "$out")
if ! grep -qF 'callme data: ' <<<"$after_tap"; then
  echo "the terminal went on before the call request was answered"; failed=1
fi
screen_after 'tap actionbar_call_icon' | screen_holds "the call screen" 'text="红石工程师"' 'text="00:00"' \
  'text="免提"' 'title="结束"'
# The time runs.
if ! screen_after 'screen' | grep -qE 'text="00:0[1-9]"'; then echo "the call's time does not run"; failed=1; fi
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
  printf '%s\n' 'tap chat_input_textView' 'type 给我打个电话' 'enter' 'wait 4' 'screen' \
    'tap 应答' 'wait 2' 'screen' 'tap 结束' 'wait 1' 'screen' 'quit')
LM_MESSAGING_OPTIONS=--redstone-calls run_messaging_session "$runner" "$app" "$peer" "$messaging" "${commands[@]}"
expect_every_command_reacted
screen_after 'screen' 1 | screen_holds "the incoming call" 'text="红石工程师"' 'text="来电话了"' 'title="应答"'
screen_after 'screen' 2 | screen_holds "the answered call" 'title="结束"' 'text="免提"'
if ! screen_after 'screen' 2 | grep -qE 'text="00:0[1-9]"'; then echo "the answered call's time does not run"; failed=1; fi
screen_after 'screen' 3 | screen_holds "the screen after 结束" 'text="红石工程师"' 'text="收到：给我打个电话"'
screen_after 'screen' 3 | screen_lacks "the screen after 结束" 'title="结束"' 'title="应答"'
if [ "$failed" -ne 0 ]; then echo "$calling_out"; fi
finish

#!/usr/bin/env bash
# Nothing acts behind a call screen, from a saved login of steve: `back` on
# the ringing call to 苦力怕克星 and `back`, `menu` and `tab` on the running
# call with 红石工程师, and `close` there, leave the call screen up and name
# its own controls, each refusal followed by the screen;
# 结束 ends each call, so the next call to 苦力怕克星 rings again (the call
# server does not find him still in the first call: no "对方正在通话"), and
# the running call's 结束 returns to the chat, with no side menu opened or
# tab chosen behind the call. The member picker opened from the chat's
# settings refuses `menu`, `tab` and `close` naming its controls, and `back` closes
# it. With 红石工程师 calling back a second after each text: a finger held on
# a message (for ten seconds: on a busy machine too, his call comes while
# it is down) when his call comes over the chat is cancelled, so the call
# screen shows no menu of the message and its "删除" is nothing; the message
# is still in the chat once the call is declined. Declining ends his call
# too: calling him back at once rings and he answers (no "对方正在通话").
#
#   call_back_session_test.sh <runner> <app> <community_peer> <messaging_peer>
set -euo pipefail
source "$(dirname "$0")/../support/app_session.sh"
runner=$1 app=$2 peer=$3 messaging=$4

save_sample_login
LM_MESSAGING_OPTIONS=--redstone-calls run_messaging_session "$runner" "$app" "$peer" "$messaging" 'view compact' \
  'tab 聊天' 'tap 苦力怕克星' 'tap chat_setmode_add_btn_normal' 'tap actionbar_call_icon' 'back' 'tap 结束' 'wait 1' \
  'tap chat_setmode_add_btn_normal' 'tap actionbar_call_icon' 'wait 2' 'screen' 'tap 结束' 'wait 1' 'back' \
  'tap 红石工程师' 'tap chat_setmode_add_btn_normal' 'tap actionbar_call_icon' 'wait 1' 'back' 'menu' 'tab 1' \
  'close' 'screen' 'tap 结束' \
  'tap navigator_btn_more' 'wait 1' 'tap add_members' 'menu' 'tab 1' 'close' 'back' 'back' \
  'tap chat_input_textView' 'type 打给我' 'enter' 'wait 0.5' 'hold 今晚上线一起挖矿吗？ 10' 'tap 删除' 'tap 结束' \
  'wait 1' 'screen' 'tap chat_setmode_add_btn_normal' 'tap actionbar_call_icon' 'wait until 00:0' 'wait 2' 'screen' \
  'tap 结束' 'quit'

refusal='^nothing reacted to: (back|menu|tab 1|close) \(this screen closes only by its own controls; tap one of them: \[[0-9]+\] 静音  \[[0-9]+\] 免提  \[[0-9]+\] 结束\)$'
if [ "$(grep -cE -- "$refusal" "$out")" -ne 5 ]; then
  echo "back, menu, tab and close on the call screens were not refused five times naming their controls"; failed=1
fi
# Each refusal is followed by the call screen whose controls it names.
if [ "$(grep -A1 -E -- "$refusal" "$out" | grep -c '^==== 砖趣 ====$')" -ne 5 ]; then
  echo "a refusal on the call screens was not followed by the screen"; failed=1
fi
expect_absent '对方正在通话'
# The second call to 苦力怕克星 rings as the first did.
if [ "$(grep -cF '正在呼叫中…' "$out")" -lt 2 ]; then echo "the second call did not ring"; failed=1; fi
# The running call is still up after `back`, `menu` and `tab`, and 结束 ends
# it into the chat: no side menu, no other tab behind it.
# (One awk reading to the end: a reader that exits early can end the writer
# of a pipe with SIGPIPE, which fails the assignment under pipefail.)
last_call=$(awk '/^> screen$/ { n++ } n == 2 && !done { print } n == 2 && /^================$/ { done = 1 }' "$out")
if ! grep -qF '==== 砖趣 ====' <<<"$last_call"; then echo "the running call's screen went away"; failed=1; fi
if ! grep -qF '结束' <<<"$last_call"; then echo "the running call's screen lacks 结束"; failed=1; fi
expect_absent '==== 菜单 ===='
compact_after 'tap 结束' 3 | screen_holds 'the chat after the running call' '==== 红石工程师 ====' '今晚上线一起挖矿吗？'
# The member picker: `menu` and `tab` refused naming its controls, `back`
# closes it.
picker='^nothing reacted to: (menu|tab 1|close) \(this screen is in front of the (side menu|tab bar); back closes it, or tap one of its controls: \[1\] 取消  \[[0-9]+\] 红石工程师  .*\)$'
if [ "$(grep -cE -- "$picker" "$out")" -ne 3 ]; then
  echo "menu, tab and close over the member picker were not refused naming its controls"; failed=1
fi
compact_after 'back' 4 | screen_holds 'the settings after the picker' '==== 设置 ===='
# The call that came over the held message: no menu of the message on it,
# and the message kept.
if ! awk '/^==== /{screen=""} {screen=screen $0 "\n"}
          /^================$/ && screen ~ /来电话了/ && screen ~ /EditMenu/ {bad=1} END{exit bad}' "$out"; then
  echo "the incoming call shows the message's menu"; failed=1
fi
expect_line '^nothing reacted to: tap 删除 '
compact_after 'screen' 3 | screen_holds 'the chat after the declined call' '==== 红石工程师 ====' '今晚上线一起挖矿吗？'
compact_after 'screen' 3 | screen_lacks 'the chat after the declined call' '来电话了'
# Called back within seconds of the decline, he answers: the time runs.
compact_after 'screen' 4 | screen_holds 'the call after the decline' '==== 砖趣 ====' '红石工程师' '结束'
if ! compact_after 'screen' 4 | input_has -xE '00:(0[1-9]|[1-5][0-9])'; then echo "the call after the decline was not answered"; failed=1; fi
# Nothing else was refused (the call may come over the message before the
# finger lands on it, or as it lands: then the lift is on the call screen).
if grep 'nothing reacted to' "$out" |
  grep -vqE -- "$refusal|$picker|^nothing reacted to: (tap 删除|hold 今晚上线一起挖矿吗？ 10) |^nothing reacted to the lift$"; then
  echo "another command found nothing to act on"; failed=1
fi
finish

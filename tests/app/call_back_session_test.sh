#!/usr/bin/env bash
# A call screen has no way back, from a saved login of steve: `back` on the
# ringing call to 苦力怕克星 and on the running call with 红石工程师 leaves the
# call screen up and names its own controls; 结束 ends each call, so the
# next call to 苦力怕克星 rings again (the call server does not find him
# still in the first call: no "对方正在通话").
#
#   call_back_session_test.sh <runner> <app> <community_peer> <messaging_peer>
set -euo pipefail
source "$(dirname "$0")/../support/app_session.sh"
runner=$1 app=$2 peer=$3 messaging=$4

save_sample_login
run_messaging_session "$runner" "$app" "$peer" "$messaging" 'view compact' \
  'tab 聊天' 'tap 苦力怕克星' 'tap chat_setmode_add_btn_normal' 'tap actionbar_call_icon' 'back' 'tap 结束' 'wait 1' \
  'tap chat_setmode_add_btn_normal' 'tap actionbar_call_icon' 'wait 2' 'screen' 'tap 结束' 'wait 1' 'back' \
  'tap 红石工程师' 'tap chat_setmode_add_btn_normal' 'tap actionbar_call_icon' 'wait 1' 'back' 'screen' 'tap 结束' \
  'quit'

refusal='^nothing reacted to: back \(this screen closes only by its own controls; tap one of them: \[[0-9]+\] 静音  \[[0-9]+\] 免提  \[[0-9]+\] 结束\)$'
if [ "$(grep -cE -- "$refusal" "$out")" -ne 2 ]; then
  echo "back on a call screen was not refused twice naming its controls"; failed=1
fi
expect_absent '对方正在通话'
# The second call to 苦力怕克星 rings as the first did.
if [ "$(grep -cF '正在呼叫中…' "$out")" -lt 2 ]; then echo "the second call did not ring"; failed=1; fi
# The running call is still up after `back`, and 结束 ends it.
last_call=$(awk '/^> screen$/{n++} n==2' "$out" | awk '/^================$/{print; exit} {print}')
if ! grep -qF '==== 砖趣 ====' <<<"$last_call"; then echo "the running call's screen went away after back"; failed=1; fi
if ! grep -qF '结束' <<<"$last_call"; then echo "the running call's screen lacks 结束"; failed=1; fi
if [ "$(grep -cF 'nothing reacted to' "$out")" -ne 2 ]; then echo "another command found nothing to act on"; failed=1; fi
finish

#!/usr/bin/env bash
# The settings of a discussion in the running app, beside the local
# messaging service: steve opens his weekend team's settings from the chat
# tab, renames it (the old name cleared first), adds 像素画家 (the picker's
# 确定 tapped by its plain word), switches its new-message notifications off
# and finds them off when the screen reads them from the service again;
# back in the chat, the screen is headed by the new name.
#
#   chat_settings_session_test.sh <runner> <app> <community_peer> <messaging_peer>
set -euo pipefail
source "$(dirname "$0")/../support/app_session.sh"
runner=$1 app=$2 peer=$3 messaging=$4

run_messaging_session "$runner" "$app" "$peer" "$messaging" \
  'view compact' 'tap 登录更精彩' 'tap 账号登录' 'tap 用户名' 'type steve' 'tap 密码' 'type 123456' 'tap 立即登录' \
  'wait 2' 'tab 聊天' 'tap 周末建筑队' 'tap navigator_btn_more' 'wait 1' 'screen' \
  'tap 讨论组名称' 'clear' 'type 周末二队' 'tap 确定' 'wait 1' 'screen' \
  'tap add_members' 'tap 像素画家' 'tap 确定' 'wait 1' 'screen' \
  'toggle 新消息通知' 'wait 1' 'back' 'tap navigator_btn_more' 'wait 1' 'screen' \
  'back' 'wait 1' 'screen' 'quit'

# The output of the n-th `screen` command.
# One awk to the end of what it reads: a reader leaving a pipe early can end
# its writer with SIGPIPE, which fails the caller's assignment under pipefail.
nth_screen() { awk -v n="$1" '/^> screen/ { k++ } k == n { if (printed && /^> /) exit; print; printed = 1 }' "$out"; }

# 1. The settings of the weekend team: its name and its members.
first=$(nth_screen 1)
for text in 设置 讨论组名称 周末建筑队 方块小王子 红石工程师 删除并退出; do
  grep -qF -- "$text" <<<"$first" || { echo "step 1: no $text on the settings screen"; failed=1; }
done
grep -F 新消息通知 <<<"$first" | input_has -F 'switch on' || { echo "step 1: notifications are not on"; failed=1; }
# 2. Renamed.
second=$(nth_screen 2)
grep -qF 周末二队 <<<"$second" || { echo "step 2: the name does not read 周末二队"; failed=1; }
# 3. 像素画家 among the members.
third=$(nth_screen 3)
grep -qF 像素画家 <<<"$third" || { echo "step 3: 像素画家 is not among the members"; failed=1; }
# 4. The switch reads off from the service on a new settings screen (the
# compact screen puts a row's switch on its line).
fourth=$(nth_screen 4)
if ! grep -F 新消息通知 <<<"$fourth" | input_has -F 'switch off'; then
  echo "step 4: the notification switch is not off: $(grep -F 新消息通知 <<<"$fourth")"; failed=1
fi
# 5. The chat under the settings took the new name.
fifth=$(nth_screen 5)
screen_holds "step 5: the chat" 周末二队 <<<"$fifth"
screen_lacks "step 5: the chat" 周末建筑队 <<<"$fifth"
if grep -qF 'nothing reacted' "$out"; then echo "a command found nothing to act on"; failed=1; fi
finish

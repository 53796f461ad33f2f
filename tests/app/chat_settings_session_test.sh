#!/usr/bin/env bash
# The settings of a discussion in the running app, beside the local
# messaging service: steve saves a new nickname, writes in his weekend
# team's chat, saves a new avatar from the side menu over that chat and
# writes again: both his texts show the new avatar, not the messaging
# service's older one, and his tile in the settings his new nickname. He
# opens the settings from the chat, renames the team (the old name cleared first), adds 像素画家 (the picker's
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
  'wait 2' 'menu' 'tap 软件设置' 'tap 昵称' 'tap 方块小王子' 'clear' 'type 钻石史蒂夫' 'tap 保存' 'back' \
  'tab 聊天' 'tap 周末建筑队' 'tap chat_input_textView' 'type 换头像前' 'enter' \
  'menu' 'tap 软件设置' 'tap 头像' 'tap 3.png' 'tap 保存' 'back' \
  'tap chat_input_textView' 'type 换头像后' 'enter' 'screen' \
  'tap navigator_btn_more' 'wait 1' 'screen' \
  'tap 讨论组名称' 'clear' 'type 周末二队' 'tap 确定' 'wait 1' 'screen' \
  'tap add_members' 'tap 像素画家' 'tap 确定' 'wait 1' 'screen' \
  'toggle 新消息通知' 'wait 1' 'back' 'tap navigator_btn_more' 'wait 1' 'screen' \
  'back' 'wait 1' 'screen' 'quit'

# The output of the n-th `screen` command.
# One awk to the end of what it reads: a reader leaving a pipe early can end
# its writer with SIGPIPE, which fails the caller's assignment under pipefail.
nth_screen() { awk -v n="$1" '/^> screen/ { k++ } k == n { if (printed && /^> /) exit; print; printed = 1 }' "$out"; }

# 1. His two texts, before and after the new avatar, each show it.
chat=$(nth_screen 1)
grep -F 换头像前 <<<"$chat" | input_has -F '<3.png>' || { echo "step 1: the earlier text lacks the new avatar"; failed=1; }
grep -F 换头像后 <<<"$chat" | input_has -F '<3.png>' || { echo "step 1: the new text lacks the new avatar"; failed=1; }
screen_lacks "step 1: the chat" '<avatar_10001.png>' <<<"$chat"
# 2. The settings of the weekend team: its name and its members, steve by
# his new nickname.
first=$(nth_screen 2)
for text in 设置 讨论组名称 周末建筑队 钻石史蒂夫 红石工程师 删除并退出; do
  grep -qF -- "$text" <<<"$first" || { echo "step 2: no $text on the settings screen"; failed=1; }
done
screen_lacks "step 2: the settings" 方块小王子 <<<"$first"
grep -F 新消息通知 <<<"$first" | input_has -F 'switch on' || { echo "step 2: notifications are not on"; failed=1; }
# 3. Renamed.
second=$(nth_screen 3)
grep -qF 周末二队 <<<"$second" || { echo "step 3: the name does not read 周末二队"; failed=1; }
# 4. 像素画家 among the members.
third=$(nth_screen 4)
grep -qF 像素画家 <<<"$third" || { echo "step 4: 像素画家 is not among the members"; failed=1; }
# 5. The switch reads off from the service on a new settings screen (the
# compact screen puts a row's switch on its line).
fourth=$(nth_screen 5)
if ! grep -F 新消息通知 <<<"$fourth" | input_has -F 'switch off'; then
  echo "step 5: the notification switch is not off: $(grep -F 新消息通知 <<<"$fourth")"; failed=1
fi
# 6. The chat under the settings took the new name.
fifth=$(nth_screen 6)
screen_holds "step 6: the chat" 周末二队 <<<"$fifth"
screen_lacks "step 6: the chat" 周末建筑队 <<<"$fifth"
if grep -qF 'nothing reacted' "$out"; then echo "a command found nothing to act on"; failed=1; fi
finish

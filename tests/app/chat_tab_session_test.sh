#!/usr/bin/env bash
# The chat tab in the running app, with the real chat kit beside the local
# messaging service: steve logs in and goes straight to the chat tab (the
# screen settles only once the kit has connected and caught up), sees his
# mailbox's senders and 周末建筑队 with unread badges, opens a chat from a
# row, pins 红石工程师 to the top and deletes 苦力怕克星 from their swipe
# menus. He leaves a draft in a chat never written to (像素画家's, from his
# page), which shows it opened again, and in the deleted one (its history
# still shows): the chat tab lists both with ［草稿］, the history counting
# as unread no more. A relaunch on the same data keeps the pin, the
# deletion and both drafts; emptied there, each draft takes its row, and the
# tab is as before the drafts; the "+" button opens the
# member picker with his friends under H, K and X. Creeper, with a text
# waiting in each of his two groups, finds them in the groups' row "我的群组",
# which opens the list of his groups, one row each with its count; he reads
# both, and the counts go from the list, the row and the tab. The row's menu
# acts on both groups: 置顶 pins each (the group list's rows offer 取消),
# 删除 deletes both, and the row does not come back.
#
#   chat_tab_session_test.sh <runner> <app> <community_peer> <messaging_peer>
set -euo pipefail
source "$(dirname "$0")/../support/app_session.sh"
runner=$1 app=$2 peer=$3 messaging=$4

# The conversation rows of a screen on standard input, one line each:
# "<title> <badge or -> <pinned or ->", and " ［草稿］" after it when the row
# shows a draft.
rows_of() {
  awk '
    function flush() {
      if (title != "") print title, (badge == "" ? "-" : badge), (pinned ? "pinned" : "-") (draft ? " ［草稿］" : "")
    }
    /ConversationListItemCell/ { flush(); title = ""; badge = ""; pinned = 0; draft = 0; inrow = 1; next }
    !inrow { next }
    /NavigationBar|TabBar |OverLayView/ { flush(); title = ""; inrow = 0; next }
    /bg=#F4FBFF/ { pinned = 1 }
    /text="［草稿］"/ { draft = 1 }
    /LMMessageBubbleTipView/ && match($0, /badge="[^"]*"/) { badge = substr($0, RSTART + 7, RLENGTH - 8) }
    / Label \(/ && match($0, /text="[^"]*"/) && title == "" { title = substr($0, RSTART + 6, RLENGTH - 7) }
    END { flush() }'
}

# Rows as they should read, one per line.
expect_rows() {
  local what=$1 got
  shift
  got=$(screen_after "$what" | rows_of)
  if [ "$got" != "$(printf '%s\n' "$@")" ]; then
    printf 'rows after "%s":\n%s\nexpected:\n' "$what" "$got"
    printf '%s\n' "$@"
    failed=1
  fi
}

# The same rows in any order (rows that came by their own time: a draft's
# row is as new as the second it was left in).
expect_rows_in_any_order() {
  local what=$1 nth=$2 got
  shift 2
  got=$(screen_after "$what" "$nth" | rows_of | sort)
  if [ "$got" != "$(printf '%s\n' "$@" | sort)" ]; then
    printf 'rows after "%s" (%s):\n%s\nexpected, in any order:\n' "$what" "$nth" "$got"
    printf '%s\n' "$@"
    failed=1
  fi
}
# Whether the chat's input on the screen after the nth `$1` shows `$2`.
expect_input() {
  local what=$1 nth=$2 text=$3
  screen_after "$what" "$nth" | grep -F 'LMTextView' | input_has -F "text=\"$text\"" ||
    { echo "the input after \"$what\" ($nth) does not show \"$text\""; failed=1; }
}

pixel_draft='给像素的草稿' creeper_draft='给苦力怕的草稿'
run_messaging_session "$runner" "$app" "$peer" "$messaging" \
  'tap 登录更精彩' 'tap 账号登录' 'tap 用户名' 'type steve' 'tap 密码' 'type 123456' 'tap 立即登录' \
  'tab 聊天' 'tap 周末建筑队' 'back' 'swipe 红石工程师' 'tap 置顶' 'swipe 苦力怕克星' 'tap 删除' \
  'menu' 'tap 我的背包' 'tap 砖友' 'tap 像素画家' 'tap 和TA聊天' \
  'tap chat_input_textView' "type $pixel_draft" 'back' 'tap 和TA聊天' 'screen' 'back' 'back' \
  'tap 苦力怕克星' 'tap 和TA聊天' 'tap chat_input_textView' "type $creeper_draft" 'back' 'back' 'back' \
  'screen' 'quit'
expect_every_command_reacted
# The mailbox: two texts from redstone, one from creeper, then one in the
# team, the newest.
expect_rows 'tab 聊天' '周末建筑队 1 -' '红石工程师 2 -' '苦力怕克星 1 -'
if screen_after 'tab 聊天' | input_has -F '敬请期待'; then echo "the chat tab shows a placeholder"; failed=1; fi
# A row opens its chat screen: the team's name as its title, the bar hidden.
chat=$(screen_after 'tap 周末建筑队')
if ! grep -qE 'Label .*text="周末建筑队"' <<<"$chat" || ! grep -qF 'LMChatSessionInputBarView' <<<"$chat"; then
  echo "no chat screen titled 周末建筑队"; failed=1
fi
if grep -qF 'TabBarButton' <<<"$chat"; then echo "the tab bar shows over the chat screen"; failed=1; fi
if ! screen_after 'swipe 红石工程师' | input_has -F 'title="置顶"'; then echo "no swipe menu on 红石工程师"; failed=1; fi
# Pinned: on top, in the pin colour; the team's chat was read.
expect_rows 'tap 置顶' '红石工程师 2 pinned' '周末建筑队 - -' '苦力怕克星 1 -'
expect_rows 'tap 删除' '红石工程师 2 pinned' '周末建筑队 - -'
# A draft left in a chat never written to, and in the deleted one, whose
# history shows: the chat opened again shows it, and the chat tab under them
# lists both conversations with ［草稿］.
expect_input 'screen' 1 "$pixel_draft"
screen_holds "the deleted chat" 'text="今晚一起挖矿吗？"' <<<"$(screen_after 'tap 和TA聊天' 3)"
expect_rows_in_any_order 'screen' 2 '红石工程师 2 pinned' '周末建筑队 - -' '像素画家 - - ［草稿］' \
  '苦力怕克星 - - ［草稿］'
finish

# Again on the same data, from the saved login: the pin, the deletion and
# the drafts stayed; nothing is delivered twice. Each draft emptied takes
# the row it made: the tab is as before them.
run_messaging_session "$runner" "$app" "$peer" "$messaging" 'tab 聊天' \
  'tap 像素画家' 'tap chat_input_textView' 'clear' 'back' \
  'tap 苦力怕克星' 'tap chat_input_textView' 'clear' 'back' 'tap navigator_btn_add' 'quit'
expect_every_command_reacted
expect_rows_in_any_order 'tab 聊天' 1 '红石工程师 2 pinned' '周末建筑队 - -' '像素画家 - - ［草稿］' \
  '苦力怕克星 - - ［草稿］'
expect_input 'tap 像素画家' 1 "$pixel_draft"
expect_input 'tap 苦力怕克星' 1 "$creeper_draft"
expect_rows_in_any_order 'back' 1 '红石工程师 2 pinned' '周末建筑队 - -' '苦力怕克星 - - ［草稿］'
expect_rows_in_any_order 'back' 2 '红石工程师 2 pinned' '周末建筑队 - -'
picker=$(screen_after 'tap navigator_btn_add')
if ! grep -qF 'text="选择联系人"' <<<"$picker"; then echo "no member picker"; failed=1; fi
sections=$(grep -oE 'Label \([^)]*\) text="[A-Z#]"' <<<"$picker" | grep -oE '"[A-Z#]"' | tr -d '"' | tr -d '\n')
if [ "$sections" != HKX ]; then echo "picker sections: '$sections', expected HKX"; failed=1; fi
finish

# Creeper on the same services: his groups' row stands for both groups.
# The unread count of the first row showing `$1` on the compact screen on
# standard input ("-": none), from a row such as
# "[3] <default_group_portrait> · 2 · 我的群组 · 06:00 · 红石研究所本周研究活塞门".
count_of() {
  awk -v text="$1" 'index($0, text) && /^\[/ { n = split($0, f, " · "); print (n >= 3 && f[2] ~ /^[0-9]+$/ ? f[2] : "-"); exit }'
}
expect_count() {
  local what=$1 text=$2 want=$3 got
  got=$(count_of "$text" <<<"$4")
  if [ "$got" != "$want" ]; then echo "$what: the row of $text counts '$got', expected '$want'"; failed=1; fi
}
building='建筑群今晚八点开服，记得上线' redstone_lab='红石研究所本周研究活塞门'
save_login_of 10003 苦力怕克星 5 0.5 广州
run_messaging_session "$runner" "$app" "$peer" "$messaging" 'view compact' 'wait 1' 'screen' 'tab 聊天' 'tap 我的群组' \
  "tap $building" 'back' "tap $redstone_lab" 'back' 'back' 'tab 首页' \
  'tab 聊天' 'swipe 我的群组' 'tap 置顶' 'tap 我的群组' "swipe $building" 'back' \
  'swipe 我的群组' 'tap 删除' 'tab 首页' 'tab 聊天' 'quit'
expect_every_command_reacted
screen_holds "creeper's home" '聊天 (2)' <<<"$(compact_after 'screen')"
expect_count "creeper's chat tab" '<default_group_portrait>' 2 "$(compact_after 'tab 聊天')"
groups=$(compact_after 'tap 我的群组')
screen_holds "creeper's group list" '==== 我的群组 ====' <<<"$groups"
expect_count "creeper's group list" "$building" 1 "$groups"
expect_count "creeper's group list" "$redstone_lab" 1 "$groups"
screen_holds "砖趣建筑群's chat" "$building" 'chat_setmode_voice_btn_normal' <<<"$(compact_after "tap $building")"
expect_count "the group list after 砖趣建筑群" "$building" - "$(compact_after 'back' 1)"
expect_count "the group list after 砖趣建筑群" "$redstone_lab" 1 "$(compact_after 'back' 1)"
screen_holds "红石研究所's chat" "$redstone_lab" 'chat_setmode_voice_btn_normal' <<<"$(compact_after "tap $redstone_lab")"
expect_count "the group list after both" "$building" - "$(compact_after 'back' 2)"
expect_count "the group list after both" "$redstone_lab" - "$(compact_after 'back' 2)"
expect_count "creeper's chat tab after both" '<default_group_portrait>' - "$(compact_after 'back' 3)"
screen_lacks "creeper's home after both" '聊天 (' <<<"$(compact_after 'tab 首页')"
screen_holds "the groups' row pinned" '我的群组' <<<"$(compact_after 'tap 置顶')"
screen_holds "the second group once the row is pinned" '取消' <<<"$(compact_after "swipe $building")"
screen_lacks "the chat tab after deleting the groups' row" '我的群组' <<<"$(compact_after 'tap 删除')"
screen_lacks "the chat tab shown again" '我的群组' "$building" "$redstone_lab" <<<"$(compact_after 'tab 聊天' 3)"
finish

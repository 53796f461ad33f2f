#!/usr/bin/env bash
# Commands that read right in the running app, compact as on a terminal:
# a thread with its quick-reply bar open is headed by the thread's title;
# `close` with the side menu shut, a second `menu`, `swipe up`, `enter` in
# the password field and `pull` on the city list say why nothing happened;
# a live row without a picture shows its placeholder as one; the chat's
# input tapped again says it has the focus already, and the side menu
# opened over the chat's keyboard ends editing there (`type` and `enter`
# find no field); the nickname editor's 保存 with the field empty names the
# field, and a wrong current password is said as such;
# `type` with nothing to type and the emoji keyboard's 发送 with the input
# empty say why, and a pull whose reload brings back the same rows says so;
# so do `scroll` to a text in view, `tap`, `toggle` and `swipe` with
# nothing, a swipe on a row without a swipe menu, taps on texts and
# pictures that are no controls (the chat settings' labels naming the
# switch beside them), on what is chosen already, on a text message's bubble
# or its text (it answers a hold only), and `pull` at the top of a chat
# with nothing older; with the messaging
# service away a failed text's mark says the text could not be sent again,
# and with a login the service refuses the chat tab shows its bar and the
# mark says the service refused the login, with its code;
# with the community service away a pull says the reload failed;
# the backpack's swiped row offers "删除";
# a login refused twice shows its banner after each tap, and the home page
# the right password leads to shows none; `tap 复制` says what it copied;
# blanks after a typed text are not typed; the member picker prints its
# count as a count ("确定 (2)") and `tap 确定` still picks; on the new-thread
# page a number stays with the text it was given to; the rename page and a
# group opened from the groups row are headed by their names; the member
# picker of a user who follows nobody shows the app's empty-list picture.
#
#   terminal_replies_session_test.sh <runner> <app> <community_peer> <messaging_peer> [<part>]
#
# Part 1 is the runs of what nothing came of (logged out, then logged in),
# part 2 the runs with a service away or refusing and the pages' headings
# and numbers (default: both): CI runs the two as tests side by side.
set -euo pipefail
source "$(dirname "$0")/../support/app_session.sh"
runner=$1 app=$2 peer=$3 messaging=$4 part=${5:-both}
case "$part" in
  1 | 2 | both) ;;
  *) echo "part must be 1, 2 or both, not $part"; exit 2 ;;
esac
in_part() { [ "$part" = both ] || [ "$part" = "$1" ]; }

if in_part 1; then
# Logged out: the same refusal twice.
run_messaging_session "$runner" "$app" "$peer" "$messaging" \
  'view compact' 'close' 'menu' 'menu' 'close' 'tap 登录更精彩' 'tap 账号登录' 'tap 用户名' 'type steve   ' \
  'tap 密码' 'type 1' 'enter' 'tap 立即登录' 'tap 立即登录' 'tap 密码' 'clear' 'type 123456' 'tap 立即登录' 'quit'
expect 'nothing reacted to: close (the side menu is not open)'
expect 'nothing reacted to: enter (the return key of "密码" does nothing here)'
compact_after 'tap 立即登录' 3 | screen_holds 'home after the login' '==== 首页 ===='
compact_after 'tap 立即登录' 3 | screen_lacks 'home after the login' '用户名或密码错误'
expect 'nothing reacted to: menu (the side menu is open already; close closes it)'
expect '> type steve'
expect '{steve}'
expect_absent '{steve '
printed_after 'tap 立即登录' 1 | screen_holds 'the first refused login' 'subtitle="用户名或密码错误,请检查后再试"'
printed_after 'tap 立即登录' 2 | screen_holds 'the second refused login' 'subtitle="用户名或密码错误,请检查后再试"'
finish

save_sample_login
run_messaging_session "$runner" "$app" "$peer" "$messaging" \
  'view compact' 'pull' 'scroll 北京' 'swipe' 'tap' 'toggle' 'swipe left 【直播】荒岛求生第七天：终于找到了村庄' \
  'tap 北京' 'pull' 'back' 'tab 直播' 'pull' 'tap 全部#2' 'scroll 【直播】连载：我的世界里的修仙之路（第三章）' \
  'menu' 'tap 我的背包' 'swipe left 红石中继器延迟详解' 'back' \
  'menu' 'tap 方块小王子' 'tap avatar_10001.png' 'tap 方块小王子' 'tap 消息' 'back' \
  'tab 社区' 'tap 红石\n科技' 'pull' 'swipe up 红石中继器延迟详解' 'tap 红石中继器延迟详解' 'pull' 'tap 回复' \
  'type' 'type   ' 'tap 取消' 'tap 红石中继器延迟详解' 'tap 回复 12' 'tap 红石中继器延迟详解。欢迎大家一起讨论。' \
  'back' 'tab 聊天' 'tap 聊天' 'tap 红石工程师' \
  'tap navigator_btn_more' 'tap 置顶聊天' 'tap 新消息通知' 'back' \
  'pull' 'tap chat_from_bg_normal#1' 'tap 今晚上线一起挖矿吗？' \
  'hold 今晚上线一起挖矿吗？ 1' 'tap 复制' \
  'tap chatting_biaoqing_btn_normal' 'tap 发送' \
  'tap chat_input_textView' 'tap chat_input_textView' 'type 你好' 'menu' 'type 再见' 'enter' 'close' \
  'tap chat_input_textView' 'clear' 'back' \
  'tap navigator_btn_add' 'tap 红石工程师' 'tap 苦力怕克星' 'screen' 'tap 确定' 'wait 1' \
  'menu' 'tap 软件设置' 'tap 昵称' 'tap 方块小王子' 'clear' 'tap 保存' 'back' \
  'tap 修改密码' 'tap 当前密码' 'type 654321' 'tap 新密码' 'type 1234567' 'tap 确认新密码' 'type 1234567' 'tap 保存' \
  'quit'
expect 'nothing reacted to: swipe up 红石中继器延迟详解 (a swipe goes left or right: swipe [left|right] <text>)'
# What nothing came of says why: a text in view, commands that name
# nothing, a row without a swipe menu, the user centre's avatar, nickname
# and the list shown, the thread's title, reply count and text, the chat
# tab chosen again and the chat settings' labels, whose switches are the
# controls.
nothing_came() { echo "nothing reacted to: $1 (nothing came of it: \"$2\" is $3)"; }
expected="$data/expected-replies"
for reply in \
  'nothing reacted to: scroll 北京 ("北京" is in view already)' \
  'nothing reacted to: swipe (nothing in the middle of the screen moves sideways; say what to swipe: swipe [left|right] <text>)' \
  'nothing reacted to: tap (say what to tap: tap <text>|#n|<text>#k)' \
  'nothing reacted to: toggle (say which switch to flip: toggle <text>)' \
  'nothing reacted to: swipe left 【直播】荒岛求生第七天：终于找到了村庄 (its row has no swipe menu, and nothing under it moves sideways)' \
  "$(nothing_came 'tap avatar_10001.png' '<avatar_10001.png>' 'a picture, not a control')" \
  "$(nothing_came 'tap 方块小王子' '方块小王子' 'a text, not a control')" \
  "$(nothing_came 'tap 消息' '15 消息' 'chosen already')" \
  "$(nothing_came 'tap 红石中继器延迟详解' '红石中继器延迟详解' 'a text, not a control')" \
  "$(nothing_came 'tap 回复 12' '回复 12' 'a text, not a control')" \
  "$(nothing_came 'tap 红石中继器延迟详解。欢迎大家一起讨论。' '红石中继器延迟详解。欢迎大家一起讨论。' 'a text, not a control')" \
  "$(nothing_came 'tap 聊天' '聊天' 'chosen already')" \
  "$(nothing_came 'tap 置顶聊天' '置顶聊天' 'a text, not a control; the switch beside it is: toggle 置顶聊天')" \
  "$(nothing_came 'tap 新消息通知' '新消息通知' 'a text, not a control; the switch beside it is: toggle 新消息通知')" \
  'nothing reacted to: tap chat_from_bg_normal#1 (nothing came of it: the tap on "<chat_from_bg_normal>" had no effect; it answers a hold: hold chat_from_bg_normal#1 1)' \
  'nothing reacted to: tap 今晚上线一起挖矿吗？ (nothing came of it: the tap on "今晚上线一起挖矿吗？" had no effect; it answers a hold: hold 今晚上线一起挖矿吗？ 1)' \
  'nothing reacted to: tap chat_input_textView (nothing came of it: "chat_input_textView" has the focus already)' \
  'nothing reacted to: type 再见 (no field has the focus: tap one first)' \
  'nothing reacted to: enter (no field has the focus)' \
  'nothing reacted to: tap 保存 (nothing came of it: "请输入新昵称" is empty)'; do
  if ! input_has -xF -- "$reply" <"$out"; then echo "missing reply: $reply"; failed=1; fi
  echo "$reply" >>"$expected"
done
expect_after '> tap 北京' 'nothing reacted to: pull (the list springs back: it has nothing to load or refresh)'
# The chat's history pulled at its top, with nothing older, says so.
if ! printed_after pull 6 | input_has -xF 'nothing reacted to: pull (the list has nothing older to load)'; then
  echo "the chat's pull with nothing older said nothing of it:"; printed_after pull 6; failed=1
fi
# A reload that brings back the same rows says so: home, the city list
# aside, the live tab, the forum's list and the thread.
for nth in 1 3 4 5; do
  if ! printed_after pull "$nth" | input_has -xF 'the list reloaded; nothing on it changed'; then
    echo "pull $nth did not say the list reloaded unchanged:"; printed_after pull "$nth"; failed=1
  fi
done
# The backpack's swipe shows the system's delete button, in Chinese.
printed_after 'swipe left 红石中继器延迟详解' 1 | screen_holds "the backpack's swiped row" '删除'
printed_after 'swipe left 红石中继器延迟详解' 1 | screen_lacks "the backpack's swiped row" 'Delete'
# `type` alone and `type` with blanks only (echoed as `type`).
for nth in 1 2; do
  if ! printed_after type "$nth" | input_has -xF "nothing reacted to: type (say what to type: type <text>)"; then
    echo "type $nth was not refused for want of a text"; failed=1
  fi
done
if ! printed_after 'tap 发送' 1 |
  input_has -xF 'nothing reacted to: tap 发送 (nothing came of it: "chat_input_textView" is empty)'; then
  echo "the emoji keyboard's 发送 with the input empty did not say why nothing was sent"; printed_after 'tap 发送' 1; failed=1
fi
expect_after '> tap 复制' 'copied "今晚上线一起挖矿吗？"'
# A live thread without a picture shows its placeholder as one.
printed_after 'scroll 【直播】连载：我的世界里的修仙之路（第三章）' 1 |
  screen_holds 'the live row without a picture' '【直播】连载：我的世界里的修仙之路（第三章） · <placeholder loading> · '
# The side menu opened over the chat with its keyboard up ended editing:
# nothing typed behind the menu reached the chat, which keeps its draft.
printed_after close 1 | screen_holds 'the chat after the menu' '{你好}'
printed_after close 1 | screen_lacks 'the chat after the menu' '再见' 'keyboard:'
# The settings' password page says the current password was wrong.
printed_after 'tap 保存' 2 | screen_holds 'the password page refused' 'subtitle="保存信息失败,原密码错误"'
expect_after '> tap 回复' '==== 红石中继器延迟详解 ===='
expect_after '> tap 回复' '写回复'
expect_after '> screen' '确定 (2)'
if awk '/^> screen$/,0' "$out" | input_has -F '确定[2]'; then echo "the picker's count reads as a control number"; failed=1; fi
if grep -F 'nothing reacted to' "$out" | grep -vxF -f "$expected" |
  grep -vF -e 'swipe up' -e 'type (' -e 'tap 发送 (' | input_has -vF 'pull ('; then
  echo "a command found nothing to act on"; failed=1
fi
finish
fi

if in_part 2; then
# On its own, the part starts where the first leaves the data: steve logged
# in, his mailbox pulled, the setting naming a messaging service that has
# stopped.
if [ "$part" = 2 ]; then
  save_sample_login
  run_messaging_session "$runner" "$app" "$peer" "$messaging" 'view compact' 'tab 聊天' 'quit'
  compact_after 'tab 聊天' | screen_holds "steve's chat tab" '红石工程师'
  finish
fi

# A failed text's mark tapped: the text is sent again as a new row at the
# chat's end, stamped with the time of the new attempt. Whether that row
# looks as the old one did depends on the wall clock (over a minute after
# the text before it, on a slow machine, it shows a time band the old row
# did not), and so does whether the reply is the app's word alone (the
# screen changed) or a tap nothing came of: either form, with the app's word
# whole.
sent_again_reply() {
  local why='"你好" could not be sent again: '$1
  echo "^(nothing reacted to: tap message_send_fail_status \\(nothing came of it: $why\\)|$why)\$"
}

# The same data without the messaging service (its setting names a port
# nobody listens on): a text sent fails, and its failed mark tapped says
# that the text could not be sent again, and why, its row keeping its
# numbers after each try; the chat's notification switch flipped goes back,
# and says why.
run_session "$runner" "$app" "$peer" 'view compact' 'tab 聊天' 'tap 红石工程师' 'tap chat_input_textView' 'type 你好' \
  'enter' 'tap message_send_fail_status' 'tap message_send_fail_status' 'screen' 'tap navigator_btn_more' \
  'toggle 新消息通知' 'quit'
expect_line "$(sent_again_reply 'the messaging service cannot be reached')"
failed_row() { grep -oE '\[[0-9]+\] <message_send_fail_status>  \[[0-9]+\] <chat_to_bg_normal> · 你好'; }
row_before=$(compact_after 'enter' | failed_row) row_after=$(compact_after 'screen' | failed_row)
[ -n "$row_before" ] && [ "$row_before" = "$row_after" ] ||
  { echo "the failed text's row read \"$row_before\", then \"$row_after\" after two tries"; failed=1; }
expect_line '^nothing reacted to: toggle 新消息通知 \(nothing came of it: "新消息通知" went back: the messaging service cannot be reached\)$'
finish

# The same data with a saved token the messaging service does not take: it
# answers and refuses the login, so the chat tab's warning bar says the login
# was refused and a new one mends it (not that the network is missing), and
# the failed text's mark tapped says that the service refused the login, with
# its code, not that it cannot be reached.
save_sample_login
sed -i 's/"sample-token-10001"/"revoked-token-10001"/' "$data/UserDefaults.json"
run_messaging_session "$runner" "$app" "$peer" "$messaging" 'view compact' 'tab 聊天' 'tap 红石工程师' \
  'tap message_send_fail_status' 'quit'
compact_after 'tab 聊天' | screen_holds 'the chat tab of a refused login' '聊天登录被拒绝，请重新登录。' '红石工程师'
compact_after 'tab 聊天' | screen_lacks 'the chat tab of a refused login' '网络连接不可用，请设置网络。'
expect_line "$(sent_again_reply 'the messaging service refused the login \(status 2004\)')"
grep -qxF 'Lumora Login Faild. 2004' "$data/console.log" || { echo "console.log lacks the refused login"; failed=1; }
finish
save_sample_login

# Nothing listens at the community service's address: a pull says that
# the reload failed, never that the list reloaded unchanged.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')
status=0
printf '%s\n' 'view compact' 'pull' 'quit' |
  LM_DATA_DIR="$data" LM_COMMUNITY_ORIGIN="http://127.0.0.1:$port" "$app" >"$out" 2>"$err" || status=$?
[ "$status" -eq 0 ] || { echo "app exited with $status"; cat "$out" "$err"; exit 1; }
expect_line '^nothing reacted to: pull \(the reload failed: request failed: .+\)$'
expect_absent 'the list reloaded; nothing on it changed'
finish

# The new-thread page: each text keeps the number it was first given while
# the keyboard moves the page (no number passes to another text).
run_messaging_session "$runner" "$app" "$peer" "$messaging" \
  'view compact' 'tab 社区' 'tap sendTalk' 'tap 红石科技' 'tap 帖子标题' 'type 我的第一台红石计算器' 'quit'
expect_every_command_reacted
expect_line '^\[3\] 请选择版块类型$'
# Every "[n] text" printed from the new-thread page on (a field's text and a
# selection mark aside): no number with two texts.
twice=$(awk '/^> tap sendTalk$/{p=1} p' "$out" | grep -oE '\[[0-9]+\] [^ {[][^ []*' | sed 's/\*$//' | sort -u |
  awk '{print $1}' | sort | uniq -d)
if [ -n "$twice" ]; then echo "numbers given to two things on the new-thread page: $twice"; failed=1; fi
finish

# Pages whose bar shows no title are headed by their names: the rename page
# of a discussion, and (as 苦力怕克星) a group opened from the groups row.
run_messaging_session "$runner" "$app" "$peer" "$messaging" \
  'view compact' 'tab 聊天' 'tap 周末建筑队' 'tap navigator_btn_more' 'tap 讨论组名称' 'quit'
expect_every_command_reacted
expect_after '> tap 讨论组名称' '==== 讨论组名称 ===='
finish
# 苦力怕克星 follows nobody: the member picker shows the app's empty-list
# picture, not a blank page. His groups' row, swiped open, says so when
# swiped again; it keeps its number once his text makes the other group
# the one with the latest text.
save_login_of 10003 苦力怕克星 5 0.2 广州
building='建筑群今晚八点开服，记得上线'
run_messaging_session "$runner" "$app" "$peer" "$messaging" 'view compact' 'tab 聊天' \
  'swipe left 我的群组' 'swipe left 我的群组' 'swipe right 我的群组' 'tap 我的群组' "tap $building" \
  'tap chat_input_textView' 'type 好的' 'enter' 'back' 'back' 'tap navigator_btn_add' 'quit'
swiped_again='nothing reacted to: swipe left 我的群组 (nothing came of it: its row'"'"'s swipe menu is open already)'
if grep -F 'nothing reacted to' "$out" | input_has -vxF "$swiped_again"; then
  echo "a command found nothing to act on"; failed=1
fi
printed_after 'swipe left 我的群组' 2 | input_has -xF "$swiped_again" || { echo "the second swipe said nothing"; failed=1; }
expect_after '> tap 我的群组' '==== 我的群组 ===='
groups_row() { grep -E '^\[[0-9]+\] .* · 我的群组 · ' | grep -oE '^\[[0-9]+\]'; }
before=$(compact_after 'tab 聊天' | groups_row) after=$(compact_after back 2 | groups_row)
if [ -z "$before" ] || [ "$before" != "$after" ]; then
  echo "the groups' row read $before before and $after after the other group took the latest text"; failed=1
fi
compact_after back 2 | screen_holds "the groups' row after the text" '· 好的'
compact_after 'tap navigator_btn_add' | screen_holds 'the empty member picker' '==== 选择联系人 ====' '<load_empty>'
finish
fi

#!/usr/bin/env bash
# The chat kit in the running app, beside the local messaging service:
# steve logs in from the login page, the kit connects with the token of the
# login reply (no failed-login line) and the chat tab's badge shows the
# unread texts of his sample mailbox, on the home tab; reading redstone's
# two from the home tab's pages (side menu, 我的背包, 砖友, 红石工程师,
# 和TA聊天) takes them off the badge once the chat closes (a text typed there
# past the field's 5000 characters is cut, and the terminal says so; more
# typed into the full field is refused as full; `clear` empties it at once); a new launch with
# the same data connects again from the saved login, and one without the
# messaging service counts them from his store all the same; logged out,
# nothing connects and no badge shows. Then steve logs out and in with QQ
# as QQ玩家,
# whom steve blacklisted: a text to 方块小王子 (from his page) shows sent with
# the notice "您的消息已发出，但是被对方拒收。" under it, in the open chat and
# in the chat opened again, never failed.
#
#   chat_session_test.sh <runner> <app> <community_peer> <messaging_peer>
set -euo pipefail
source "$(dirname "$0")/../support/app_session.sh"
runner=$1 app=$2 peer=$3 messaging=$4

no_failed_login() {
  if grep -qsF 'Lumora Login Faild' "$out" "$err" "$data/console.log"; then
    echo "the chat kit did not connect"; failed=1
  fi
}

# The chat tab as the tree prints it, with or without a badge: the last one
# printed, or that of the screen after the n-th command line `$1`.
chat_tab() {
  if [ $# -eq 0 ]; then
    grep -F 'title="聊天"' "$out" | grep -F 'TabBarButton' | tail -n 1
  else
    screen_after "$@" | grep -F 'title="聊天"' | grep -F 'TabBarButton'
  fi
}

# Logged out: no connect, no badge.
run_messaging_session "$runner" "$app" "$peer" "$messaging" 'wait 1' 'tab 直播' 'screen' 'quit'
no_failed_login
if chat_tab | input_has -F 'badge='; then echo "a badge while logged out: $(chat_tab)"; failed=1; fi
finish

# steve from the login page, his typos corrected as a person does (the
# delete key, then emptying the field): three unread private texts and the
# weekend team's waiting text. The mailbox arrives right after the connect;
# `wait` lets it land. Then redstone's chat, read from the home tab, and
# back; the live tab counts again.
mapfile -t to_redstone < <(to_chat_with 红石工程师)
run_messaging_session "$runner" "$app" "$peer" "$messaging" \
  'tap 登录更精彩' 'tap 账号登录' 'tap 用户名' 'type stevr' 'erase 1' 'type e' \
  'tap 密码' 'type 12345x' 'clear' 'type 123456' 'tap 立即登录' \
  'wait 2' 'screen' "${to_redstone[@]}" 'tap chat_input_textView' "type $(printf '方%.0s' {1..5001})" 'type 块' 'clear' \
  'back' 'back' 'back' 'screen' 'tab 直播' 'screen' 'quit'
no_failed_login
full='nothing reacted to: type 块 (the field is full: it holds 5000 characters)'
if grep -F 'nothing reacted to' "$out" | input_has -vxF "$full"; then echo "a command found nothing to tap"; failed=1; fi
expect '> tap 立即登录'
expect_line '^> erase 1$'
# A text past the chat field's 5000 characters: it keeps what fits, and says
# so; the full field takes no more, and says so; `clear` empties it.
expect_line '^the field kept the first 5000 characters$'
expect "$full"
# Emptied, the field is one line high again.
screen_after 'clear' 2 | screen_holds 'the chat field after clear' 'LMTextView (41,8,264,32) editing'
expect_after '> type e' 'text="steve"'
if ! chat_tab 'screen' 1 | input_has -F 'badge="4"'; then echo "no unread badge of 4 on home: $(chat_tab 'screen' 1)"; failed=1; fi
if ! chat_tab 'screen' 2 | input_has -F 'badge="2"'; then
  echo "no unread badge of 2 after redstone's chat: $(chat_tab 'screen' 2)"; failed=1
fi
if ! chat_tab | input_has -F 'badge="2"'; then echo "no unread badge of 2 on the live tab: $(chat_tab)"; failed=1; fi
finish

# The same data without the messaging service (a phone without a network):
# the home tab counts the two texts his store holds unread, as its list
# shows them.
LM_RUN_WITHOUT_MESSAGING=1 run_session "$runner" "$app" "$peer" 'screen' 'tab 聊天' 'quit'
if ! chat_tab 'screen' 1 | input_has -F 'badge="2"'; then
  echo "no unread badge of 2 without the messaging service: $(chat_tab 'screen' 1)"; failed=1
fi
screen_after 'tab 聊天' | screen_holds 'the chat tab without the messaging service' '网络连接不可用，请设置网络。' \
  'text="红石工程师"'
finish
# Its connect failed, as it must: the next run's console starts afresh.
rm -f "$data/console.log"

# Again from the saved login: the kit connects at launch. Then QQ玩家.
run_messaging_session "$runner" "$app" "$peer" "$messaging" 'wait 2' 'tab 直播' 'screen' \
  'menu' 'tap 退出登录' 'tap 确定注销' 'tab 首页' 'tap 登录更精彩' 'tap QQ登录' 'wait 2' \
  'tab 社区' 'tap 【公告】砖趣社区新版规，发帖前请先阅读' 'tap 方块小王子' 'tap 和TA聊天' \
  'tap chat_input_textView' 'type 在吗' 'enter' 'wait until 您的消息已发出，但是被对方拒收。' 'screen' 'back' 'tap 和TA聊天' 'screen' 'quit'
no_failed_login
expect_every_command_reacted
if ! screen_after 'screen' 1 | grep -F 'title="聊天"' | grep -F 'TabBarButton' | input_has -E 'badge="[0-9]+"'; then
  echo "no unread badge after the saved login: $(chat_tab)"; failed=1
fi
for n in 2 3; do
  shown=$(screen_after 'screen' "$n")
  screen_holds "QQ玩家's chat with 方块小王子 (screen $n)" 'text="在吗"' 'text="您的消息已发出，但是被对方拒收。"' <<<"$shown"
  screen_lacks "QQ玩家's chat with 方块小王子 (screen $n)" 'message_send_fail_status' <<<"$shown"
done
finish

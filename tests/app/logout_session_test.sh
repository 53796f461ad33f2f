#!/usr/bin/env bash
# Logging out in the running app, beside the local messaging service: steve
# logs in from the login page and the chat tab lists his conversations; he
# logs out from the side menu with his chat with 红石工程师 open: the chat
# closes and the home tab shows, as a fresh start logged out. The chat tab
# then lists none of his conversations, and no tab change brings the old
# account's unread badge back. Logged out, 和TA聊天 on a user's page (found
# by the search) opens the login page, not a chat. Then creeper logs in from
# the side menu: no page of steve's comes back, and his chat tab, the tab
# shown, lists his unread texts without a count on the tab.
#
#   logout_session_test.sh <runner> <app> <community_peer> <messaging_peer>
set -euo pipefail
source "$(dirname "$0")/../support/app_session.sh"
runner=$1 app=$2 peer=$3 messaging=$4

# Everything printed after the command line `$1` up to the next line `$2`.
output_between() { awk -v from="> $1" -v to="> $2" '$0 == from { found = 1; next } found && $0 == to { exit } found' "$out"; }

run_messaging_session "$runner" "$app" "$peer" "$messaging" \
  'tap 登录更精彩' 'tap 账号登录' 'tap 用户名' 'type steve' 'tap 密码' 'type 123456' 'tap 立即登录' \
  'tab 聊天' 'tap 红石工程师' 'menu' 'tap 退出登录' 'tap 确定注销' 'tab 直播' 'screen' 'tab 聊天' \
  'menu' 'tap 搜索' 'tap 砖友' 'tap 搜索帖子或砖友' 'type 红石' 'enter' 'tap 红石工程师' 'tap 和TA聊天' \
  'back' 'back' 'tap 取消' \
  'menu' 'tap 登录更精彩' 'tap 账号登录' 'tap 用户名' 'type creeper' 'tap 密码' 'type 123456' 'tap 立即登录' \
  'quit'
expect_every_command_reacted

for title in 红石工程师 苦力怕克星 周末建筑队; do
  if ! screen_after 'tab 聊天' | input_has -F "text=\"$title\""; then
    echo "steve's chat tab does not list $title"; failed=1
  fi
done
screen_after 'tap 红石工程师' | screen_holds "steve's chat" '今晚上线一起挖矿吗？'

# The logout closes the chat: the home tab shows, logged out.
screen_after 'tap 确定注销' | screen_holds 'the screen after the logout' 'title="登录更精彩"' 'live_section'
screen_after 'tap 确定注销' | screen_lacks 'the screen after the logout' '今晚上线一起挖矿吗？' 'LMChatSessionInputBarView'

# Logged out: the chat tab lists nobody of steve's, neither the list shown
# while logging out nor the one shown again.
logged_out=$(output_between 'tap 确定注销' 'tap 登录更精彩')
for title in 苦力怕克星 周末建筑队; do
  if grep -qF "text=\"$title\"" <<<"$logged_out"; then echo "after logout the chat tab lists $title"; failed=1; fi
done
if grep -qF 'ConversationListItemCell' <<<"$logged_out"; then echo "after logout the chat tab has rows"; failed=1; fi

# No badge on the chat tab after the logout, whichever tab is shown.
if grep -F 'title="聊天"' <<<"$logged_out" | grep -F 'TabBarButton' | input_has -F 'badge='; then
  echo "the chat tab keeps a badge after logout"; failed=1
fi
if input_has -F '聊天 (' <<<"$logged_out"; then echo "a \"聊天 (\" badge after logout"; failed=1; fi

# Logged out, 和TA聊天 asks for a login and opens no chat.
screen_after 'tap 和TA聊天' | screen_holds 'the page after 和TA聊天 logged out' 'title="账号登录"'
screen_after 'tap 和TA聊天' | screen_lacks 'the page after 和TA聊天 logged out' 'LMChatSessionInputBarView'

# creeper's login shows none of steve's pages: his own chat tab, where the
# login was asked for.
screen_after 'tap 立即登录' 2 | screen_lacks "creeper's first screen" '今晚上线一起挖矿吗？' 'LMChatSessionInputBarView' \
  'text="红石工程师"'
screen_after 'tap 立即登录' 2 | screen_holds "creeper's first screen" 'text="我的群组"'
# His chat tab is the tab shown: its list counts his unread texts, the tab
# itself carries no count.
if screen_after 'tap 立即登录' 2 | grep -F 'title="聊天"' | grep -F 'TabBarButton' | input_has -F 'badge='; then
  echo "creeper's chat tab, shown, carries a count"; failed=1
fi
finish

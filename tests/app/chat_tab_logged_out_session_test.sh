#!/usr/bin/env bash
# The chat tab of the running app from a fresh start, beside the local
# messaging service: logged out, its "+" opens the login page rather than an
# empty member picker; pixel, logging in from there, finds the discussion he
# is a member of and the groups' row "我的群组" listed, each with the text
# waiting for him. A new user who registers there (邮箱注册) and logs in
# chats at once: 红石工程师, found with the search, answers his text, the
# chat tab lists the chat under that name with no warning bar, and the next
# start heads the chat with it.
#
#   chat_tab_logged_out_session_test.sh <runner> <app> <community_peer> <messaging_peer>
set -euo pipefail
source "$(dirname "$0")/../support/app_session.sh"
runner=$1 app=$2 peer=$3 messaging=$4

run_messaging_session "$runner" "$app" "$peer" "$messaging" \
  'tab 聊天' 'tap navigator_btn_add' 'screen' \
  'tap 账号登录' 'tap 用户名' 'type pixel' 'tap 密码' 'type 123456' 'tap 立即登录' 'wait 2' \
  'screen' 'quit'
expect_every_command_reacted
asked=$(screen_after 'screen' 1)
screen_holds "the + logged out" 'title="账号登录"' <<<"$asked"
screen_lacks "the + logged out" '选择联系人' <<<"$asked"
# Back on his chat tab, shown: the rows count his texts, the tab none.
screen_holds "pixel's chat tab" 'text="周末联机"' 'text="我的群组"' 'text="建筑群今晚八点开服，记得上线"' \
  <<<"$(screen_after 'screen' 2)"
if screen_after 'screen' 2 | grep -F 'title="聊天"' | grep -F 'TabBarButton' | input_has -F 'badge='; then
  echo "pixel's chat tab, shown, carries a count"; failed=1
fi
finish

# A new user on a fresh data directory.
rm -rf "$data"
mkdir "$data"
# The messaging service takes the accounts the community service keeps in
# the data directory: registered there, the new user chats at once.
run_messaging_session "$runner" "$app" "$peer" "$messaging" 'view compact' 'tab 聊天' 'tap navigator_btn_add' \
  'tap 邮箱注册' 'tap 注册邮箱' 'type new@example.com' 'tap 密码' 'type 123456' 'tap 用户昵称' 'type 新玩家' \
  'tap 注册' 'tap 账号登录' 'tap 用户名' 'type new@example.com' 'tap 密码' 'type 123456' 'tap 立即登录' \
  'tab 首页' 'tap 搜索' 'tap 搜索帖子或砖友' 'type 红石' 'enter' 'tap 砖友' 'tap 红石工程师' 'tap 和TA聊天' \
  'tap chat_input_textView' 'type 你好，我是新来的' 'enter' 'wait until 收到：你好，我是新来的' 'back' 'back' 'back' 'tab 聊天' 'quit'
expect_every_command_reacted
expect_after '> tap 注册' '注册成功,请登录'
tab=$(compact_after 'tab 聊天' 2)
screen_holds "the new user's chat tab" '红石工程师 · ' '收到：你好，我是新来的' <<<"$tab"
screen_lacks "the new user's chat tab" '网络连接不可用，请设置网络。' <<<"$tab"
expect_absent '<message_send_fail_status>'
if grep -qF 'Lumora Login Faild' "$data/console.log"; then echo "the new user's login was refused"; failed=1; fi
finish
# His next start: the chat is listed and headed with 红石工程师's name.
run_messaging_session "$runner" "$app" "$peer" "$messaging" 'view compact' 'tab 聊天' 'tap 红石工程师' 'quit'
expect_every_command_reacted
compact_after 'tap 红石工程师' | screen_holds "the new user's chat after a restart" '==== 红石工程师 ====' \
  '收到：你好，我是新来的'
finish

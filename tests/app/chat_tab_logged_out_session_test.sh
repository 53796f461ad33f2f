#!/usr/bin/env bash
# The chat tab of the running app from a fresh start, beside the local
# messaging service: logged out, its "+" opens the login page rather than an
# empty member picker; pixel, logging in from there, finds the discussion he
# is a member of and the groups' row "我的群组" listed, each with the text
# waiting for him.
#
#   chat_tab_logged_out_session_test.sh <runner> <app> <community_peer> <messaging_peer>
set -euo pipefail
source "$(dirname "$0")/../support/app_session.sh"
runner=$1 app=$2 peer=$3 messaging=$4

run_messaging_session "$runner" "$app" "$peer" "$messaging" \
  'tab 聊天' 'tap navigator_btn_add' 'screen' \
  'tap 账号登录' 'tap 用户名' 'type pixel' 'tap 密码' 'type 123456' 'tap 立即登录' 'wait 2' \
  'tab 聊天' 'quit'
expect_every_command_reacted
asked=$(screen_after 'screen' 1)
screen_holds "the + logged out" 'title="账号登录"' <<<"$asked"
screen_lacks "the + logged out" '选择联系人' <<<"$asked"
screen_holds "pixel's chat tab" 'text="周末联机"' 'text="我的群组"' 'text="建筑群今晚八点开服，记得上线"' \
  <<<"$(screen_after 'tab 聊天' 2)"
finish

#!/usr/bin/env bash
# A run without the messaging service (LM_RUN_WITHOUT_MESSAGING=1) is a phone
# without a network: after logging in, the chat tab shows the network bar;
# started from a saved login, a text steve sends shows his own picture, as
# the home header does, not the stand-in portrait.
set -euo pipefail
source "$(dirname "$0")/../support/app_session.sh"

export LM_RUN_WITHOUT_MESSAGING=1
run_session "$1" "$2" "$3" 'tap 登录更精彩' 'tap 账号登录' 'tap 用户名' 'type steve' 'tap 密码' 'type 123456' \
  'tap 立即登录' 'tab 聊天' 'quit'

expect '> tab 聊天'
expect_after '> tab 聊天' '网络连接不可用，请设置网络。'
expect_after '> tab 聊天' 'image=no_message_img'
expect 'bye'
finish

save_sample_login
run_session "$1" "$2" "$3" 'view compact' 'menu' 'tap 我的背包' 'tap 砖友' 'tap 红石工程师' 'tap 和TA聊天' \
  'tap chat_input_textView' 'type 周末一起建城堡吗' 'enter' 'quit'
expect_every_command_reacted
expect_line '<chat_to_bg_normal> · 周末一起建城堡吗  \[[0-9]+\] <avatar_10001\.png>$'
expect_absent '<default_portrait>'
finish

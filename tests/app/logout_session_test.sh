#!/usr/bin/env bash
# Logging out in the running app, beside the local messaging service: steve
# logs in from the login page and the chat tab lists his conversations; after
# the side menu's logout the chat tab lists none of them, and no tab change
# brings the old account's unread badge back.
#
#   logout_session_test.sh <runner> <app> <community_peer> <messaging_peer>
set -euo pipefail
source "$(dirname "$0")/../support/app_session.sh"
runner=$1 app=$2 peer=$3 messaging=$4

# Everything printed after the command line `$1`.
output_after() { awk -v command="> $1" '$0 == command { found = 1; next } found' "$out"; }

run_messaging_session "$runner" "$app" "$peer" "$messaging" \
  'tap 登录更精彩' 'tap 账号登录' 'tap 用户名' 'type steve' 'tap 密码' 'type 123456' 'tap 立即登录' \
  'tab 聊天' 'menu' 'tap 退出登录' 'tap 确定注销' 'tab 直播' 'screen' 'tab 聊天' 'quit'
expect_every_command_reacted

for title in 红石工程师 苦力怕克星 周末建筑队; do
  if ! screen_after 'tab 聊天' | input_has -F "text=\"$title\""; then
    echo "steve's chat tab does not list $title"; failed=1
  fi
done

# Logged out: the chat tab lists nobody of steve's, neither the list shown
# while logging out nor the one shown again.
after=$(output_after 'tap 确定注销')
for title in 红石工程师 苦力怕克星 周末建筑队; do
  if grep -qF "text=\"$title\"" <<<"$after"; then echo "after logout the chat tab lists $title"; failed=1; fi
done
if grep -qF 'ConversationListItemCell' <<<"$after"; then echo "after logout the chat tab has rows"; failed=1; fi

# No badge on the chat tab after the logout, whichever tab is shown.
if output_after 'tap 确定注销' | grep -F 'title="聊天"' | grep -F 'TabBarButton' | input_has -F 'badge='; then
  echo "the chat tab keeps a badge after logout"; failed=1
fi
if output_after 'tap 确定注销' | input_has -F '聊天 ('; then echo "a \"聊天 (\" badge after logout"; failed=1; fi
finish

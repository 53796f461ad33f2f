#!/usr/bin/env bash
# Pipes a session into the app logged in as sample user 10001: on a thread,
# the toolbar's follow-up opens, its photo picker opens and is cancelled,
# and back on the thread the quick-reply bar is down (no keyboard, so the
# bar's 发送 is not on screen).
set -euo pipefail
source "$(dirname "$0")/../support/app_session.sh"

save_sample_login
run_session "$1" "$2" "$3" 'view compact' 'tab 社区' 'tap 【公告】砖趣社区新版规，发帖前请先阅读' \
  'tap reply_icon' 'tap addImage' 'tap 取消' 'back' 'screen' 'quit'

thread=$(awk '$0 == "> screen" { found = 1; next } found && /^====/ { n++ } found { print } n == 2 { exit }' "$out")
screen_holds 'the thread page' 'reply_icon' <<<"$thread"
screen_lacks 'the thread page' '发送' <<<"$thread"
expect 'bye'
expect_every_command_reacted
finish

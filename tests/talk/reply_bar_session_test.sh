#!/usr/bin/env bash
# Pipes a session into the app logged in as sample user 10001: with a quick-
# reply bar open, another page comes in front and the keyboard goes there;
# back on the page the bar is down (no 写回复, no bar 发送). On a thread: the
# toolbar's follow-up, its photo picker opened and cancelled; an author's
# page. In the user centre: the settings.
set -euo pipefail
source "$(dirname "$0")/../support/app_session.sh"

save_sample_login
run_session "$1" "$2" "$3" 'view compact' 'tab 社区' 'tap 【公告】砖趣社区新版规，发帖前请先阅读' \
  'tap 回复#1' 'type 先写一半' 'tap reply_icon' 'tap addImage' 'tap 取消' 'back' \
  'tap 回复#1' 'tap 红石工程师' 'back' \
  'back' 'tab 首页' 'tap 方块小王子' 'tap 《【公告】砖趣社区新版规，发帖前请先阅读》' 'tap 设置' 'back' \
  'tap 《【公告】砖趣社区新版规，发帖前请先阅读》' 'quit'

screen_holds 'the thread with its bar open' '写回复' '{快速回复}' <<<"$(compact_after 'tap 回复#1')"
screen_holds 'the thread after the follow-up' 'reply_icon' <<<"$(compact_after 'back' 1)"
screen_lacks 'the thread after the follow-up' '写回复' '发送' <<<"$(compact_after 'back' 1)"
screen_holds 'the thread with its bar open again' '{先写一半}' <<<"$(compact_after 'tap 回复#1' 2)"
screen_holds "the thread after the author's page" 'reply_icon' <<<"$(compact_after 'back' 2)"
screen_lacks "the thread after the author's page" '写回复' '发送' <<<"$(compact_after 'back' 2)"
screen_holds 'the user centre with its bar open' '查看原帖' <<<"$(compact_after 'tap 《【公告】砖趣社区新版规，发帖前请先阅读》' 1)"
screen_holds 'the user centre after the settings' '设置' <<<"$(compact_after 'back' 4)"
screen_lacks 'the user centre after the settings' '查看原帖' '发送' <<<"$(compact_after 'back' 4)"
screen_holds 'the user centre with its bar open again' '查看原帖' <<<"$(compact_after 'tap 《【公告】砖趣社区新版规，发帖前请先阅读》' 2)"
expect 'bye'
expect_every_command_reacted
finish

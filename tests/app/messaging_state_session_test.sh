#!/usr/bin/env bash
# The local messaging service carries on across runs on one data directory:
# steve makes a discussion with 红石工程师 and 苦力怕克星 and writes in it;
# in a second run he makes another one, which gets an id of its own (both
# rows listed, the new one with only the service's notice of his
# invitation), writes in the first one (not failed),
# finds its members and renames it at the service (read back on a new
# settings screen), and leaves it.
#
#   messaging_state_session_test.sh <runner> <app> <community_peer> <messaging_peer>
set -euo pipefail
source "$(dirname "$0")/../support/app_session.sh"
runner=$1 app=$2 peer=$3 messaging=$4

# The output of the n-th `screen` command.
# One awk to the end of what it reads: a reader leaving a pipe early can end
# its writer with SIGPIPE, which fails the caller's assignment under pipefail.
nth_screen() { awk -v n="$1" '/^> screen/ { k++ } k == n { if (printed && /^> /) exit; print; printed = 1 }' "$out"; }
# Fails unless the n-th screen holds a line matching every one of the texts.
expect_line_on() {
  local n=$1 what=$2 line
  shift 2
  line=$(nth_screen "$n" | grep -F -- "$1" || true)
  for text in "$@"; do
    if ! grep -qF -- "$text" <<<"$line"; then echo "$what: no line with $*"; failed=1; return; fi
  done
}

run_messaging_session "$runner" "$app" "$peer" "$messaging" \
  'view compact' 'tap 登录更精彩' 'tap 账号登录' 'tap 用户名' 'type steve' 'tap 密码' 'type 123456' 'tap 立即登录' \
  'wait 2' 'tab 聊天' 'tap navigator_btn_add' 'tap 红石工程师' 'tap 苦力怕克星' 'tap 确定[2]' 'wait 1' 'back' \
  'tap 红石工程师,苦力怕克星' 'tap chat_input_textView' 'type 第一次运行' 'enter' 'wait 2' 'back' 'screen' 'quit'
expect_every_command_reacted
expect_line_on 1 "first run" '红石工程师,苦力怕克星' '第一次运行'
finish

run_messaging_session "$runner" "$app" "$peer" "$messaging" \
  'view compact' 'tab 聊天' 'tap navigator_btn_add' 'tap 红石工程师' 'tap 像素画家' 'tap 确定[2]' 'wait 1' 'back' \
  'screen' \
  'tap 红石工程师,苦力怕克星' 'tap chat_input_textView' 'type 第二次运行' 'enter' 'wait 2' 'screen' \
  'tap navigator_btn_more' 'wait 1' 'screen' \
  'tap 讨论组名称' 'type 二队' 'tap 确定' 'wait 1' 'back' 'tap navigator_btn_more' 'wait 1' 'screen' \
  'tap 删除并退出' 'tap 确定' 'wait 1' 'screen' 'quit'
expect_every_command_reacted
# 1. Both discussions listed: the new one with the notice of its
# invitation alone, the first with its text.
first=$(nth_screen 1)
if ! grep -qE '红石工程师,像素画家 · [0-9:]+ · 您邀请2位成员加入了讨论组$' <<<"$first"; then
  echo "step 1: the new discussion is not listed with its invitation alone: $(grep -F 红石工程师,像素画家 <<<"$first")"
  failed=1
fi
expect_line_on 1 "step 1" '红石工程师,苦力怕克星' '第一次运行'
# 2. The first run's discussion takes a text: shown, not failed.
grep -qF '第二次运行' <<<"$(nth_screen 2)" || { echo "step 2: the text is not shown"; failed=1; }
if grep -qF 'message_send_fail_status' <<<"$(nth_screen 2)"; then echo "step 2: the text failed"; failed=1; fi
# 3. Its members, from the service.
expect_line_on 3 "step 3" '方块小王子' '红石工程师' '苦力怕克星'
# 4. Renamed at the service: a new settings screen reads the new name.
expect_line_on 4 "step 4" '讨论组名称' '红石工程师,苦力怕克星二队'
# 5. Left: the list holds the other discussion only.
fifth=$(nth_screen 5)
if grep -qF '红石工程师,苦力怕克星' <<<"$fifth" || ! grep -qF '红石工程师,像素画家' <<<"$fifth"; then
  echo "step 5: the list after leaving:"; echo "$fifth"; failed=1
fi
if grep -qE 'Alert|失败' <<<"$fifth"; then echo "step 5: leaving failed"; failed=1; fi
finish

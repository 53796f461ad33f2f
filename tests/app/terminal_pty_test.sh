#!/usr/bin/env bash
# Runs the app on a pseudo-terminal (as a person at a terminal does) and
# checks that it prints the compact screen by default: the home tab's title,
# its numbered controls and tab bar, and no view tree.
set -euo pipefail
source "$(dirname "$0")/../support/app_session.sh"

run_pty_session "$1" "$2" "$3" 'tab 1' 'quit'

expect_line '^==== 首页 ====$'
expect_line '^\[[0-9]+\] 首页\*  \[[0-9]+\] 直播  \[[0-9]+\] 聊天  \[[0-9]+\] 社区$'
expect_line '\[[0-9]+\] 登录更精彩'
expect_line '^bye$'
if grep -qF 'Window (' "$out"; then
  echo "a terminal got the view tree"; failed=1
fi
finish

#!/usr/bin/env bash
# Runs the app on a pseudo-terminal (as a person at a terminal does) and
# checks that it prints the compact screen by default: the home tab's title,
# its numbered controls and tab bar, and no view tree; before the home
# screen only screens (the launch screen, headed with the app's name), no
# console line: those are in the data directory's console log. A typed line
# is shown once, by the terminal.
set -euo pipefail
source "$(dirname "$0")/../support/app_session.sh"

commands=('tab 1' 'quit')
run_pty_session "$1" "$2" "$3" "${commands[@]}"

expect_line '^==== 首页 ====$'
expect_line '^\[[0-9]+\] 首页\*  \[[0-9]+\] 直播  \[[0-9]+\] 聊天  \[[0-9]+\] 社区$'
expect_line '\[[0-9]+\] 登录更精彩'
expect_line '^bye$'
if grep -qF 'Window (' "$out"; then
  echo "a terminal got the view tree"; failed=1
fi
if grep -qF '==== screen ====' "$out"; then
  echo "a screen without a heading of its own"; failed=1
fi

# Every line before the home screen belongs to a screen (the terminal's own
# echo of the commands typed aside).
stray=$(awk '/^==== 首页 ====$/ { exit }
             /^==== .* ====$/ { inside = 1; next }
             /^================$/ { inside = 0; next }
             !inside { print }' "$out" | grep -vxF -f <(printf '%s\n' "${commands[@]}") || true)
if [ -n "$stray" ]; then
  echo "lines outside a screen before the home screen:"; echo "$stray"; failed=1
fi
# A line typed on a terminal shows once: the terminal's echo, not repeated
# by the app.
expect_absent '> tab 1'
if [ "$(grep -cxF 'tab 1' "$out")" -ne 1 ]; then
  echo "the typed line shows $(grep -cxF 'tab 1' "$out") times"; failed=1
fi
if ! grep -qxF '多线程调用三方库.' "$data/console.log"; then
  echo "the console log lacks the start-up line"; failed=1
fi
finish

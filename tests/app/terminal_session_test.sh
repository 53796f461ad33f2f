#!/usr/bin/env bash
# Pipes a session into the app (open the side menu, tap a row while logged
# out, quit) and checks that it exits 0 and showed the home skeleton, the
# menu and the row's banner. A second, compact session opens the login
# form: the keyboard opening leaves every number as it was.
set -euo pipefail
source "$(dirname "$0")/../support/app_session.sh"

run_session "$1" "$2" "$3" 'menu' 'tap 我的背包' 'quit'

expect 'title="首页"'
expect 'title="直播"'
expect 'title="聊天"'
expect 'title="社区"'
expect '> menu'
expect 'text="我的背包"'
expect 'title="登录更精彩"'
expect '> tap 我的背包'
printed_after 'tap 我的背包' | screen_holds 'the backpack logged out' 'subtitle="亲,你要登录砖趣后才能打开背包,先去登录吧"'
expect 'bye'
finish

run_session "$1" "$2" "$3" 'view compact' 'tap 登录更精彩' 'tap 账号登录' 'tap 用户名' 'quit'
expect_every_command_reacted
# The number a screen printed after command $1 gives the control showing $2.
number_after() {
  awk -v command="> $1" '$0 == command { on = 1; next } on && /^> / { exit } on' "$out" |
    grep -oE "\[[0-9]+\] $2" | head -n 1
}
before=$(number_after 'tap 账号登录' '立即登录')
typing=$(number_after 'tap 用户名' '立即登录')
if [ -z "$before" ] || [ "$before" != "$typing" ]; then
  echo "the keyboard renumbered the login button: '$before' then '$typing'"; failed=1
fi
expect_after '> tap 用户名' 'keyboard: enter = '
finish

#!/usr/bin/env bash
# Pipes a session into the app (open the side menu, tap a row while logged
# out, quit) and checks that it exits 0 and showed the home skeleton, the
# menu and the row's banner.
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
expect 'subtitle="亲,你要登录砖趣后才能打开背包,先去登录吧"'
expect 'bye'
finish

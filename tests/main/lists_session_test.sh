#!/usr/bin/env bash
# Pipes a session into the app against the sample community: the home tab's
# rows, the live tab with another order, the community tab, a tap on a forum
# tab and one on a thread; checks that the lists showed the sample threads
# and that the thread page opened.
set -euo pipefail
source "$(dirname "$0")/../support/app_session.sh"

run_session "$1" "$2" "$3" 'tab 直播' 'tap 热门推荐' 'tab 社区' 'tap 红石\n科技' 'tap 全自动甘蔗收割机教程（附存档）' 'back' \
  'tab 首页' 'quit'

# Home: live rows and recommended rows under the logged-out header.
expect 'text="【直播】极限模式第一百天，今天去打末影龙"'
expect 'sections=2 rows=13'
expect 'title="登录更精彩"'
# Live tab: the paused live shows only in the "hot" order.
expect 'segments=["正在直播", "热门推荐"*, "全部"]'
expect 'title="暂停直播"'
# Community tab: one tab per forum, the third one chosen, its threads.
expect 'title="服务器\n推荐"'
expect 'selected title="红石\n科技"'
expect 'text="红石中继器延迟详解"'
# The thread page opened from the row: the thread's own page, with the
# owner-only toggle.
expect 'text="全自动甘蔗收割机教程（附存档）。欢迎大家一起讨论。"'
expect 'title="只看楼主"'
expect 'bye'
expect_every_command_reacted
finish

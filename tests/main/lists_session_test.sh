#!/usr/bin/env bash
# Pipes a session into the app against the sample community: the home tab's
# rows, the live tab with another order, the community tab, a tap on a forum
# tab and one on a thread; checks that the lists showed the sample threads
# and that the thread page opened.
set -euo pipefail
source "$(dirname "$0")/../support/app_session.sh"
session_setup "$@"
run_session 'tab 直播\ntap 热门推荐\ntab 社区\ntap 红石\\n科技\ntap 全自动甘蔗收割机教程（附存档）\nback\ntab 首页\nquit\n'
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
# The thread page opened from the row.
expect 'title="帖子"'
expect 'bye'
refuse 'nothing reacted to' "a command found nothing to tap"
finish

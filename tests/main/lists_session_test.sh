#!/usr/bin/env bash
# Pipes a session into the app against the sample community: the home tab's
# rows, the live tab with another order, the community tab, a tap on a forum
# tab and one on a thread; checks that the lists showed the sample threads
# and that the thread page opened.
set -euo pipefail
runner=$1
app=$2
peer=$3

data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
out="$data/out.txt"

status=0
printf 'tab 直播\ntap 热门推荐\ntab 社区\ntap 红石\\n科技\ntap 全自动甘蔗收割机教程（附存档）\nback\ntab 首页\nquit\n' |
  LM_DATA_DIR="$data" "$runner" "$app" "$peer" >"$out" 2>"$data/err.txt" || status=$?
if [ "$status" -ne 0 ]; then
  echo "app exited with $status"; cat "$out" "$data/err.txt"; exit 1
fi

failed=0
expect() {
  if ! grep -qF -- "$1" "$out"; then
    echo "missing from the app's output: $1"
    failed=1
  fi
}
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
if grep -qF 'nothing reacted to' "$out"; then
  echo "a command found nothing to tap"; failed=1
fi
if [ "$failed" -ne 0 ]; then cat "$out"; exit 1; fi

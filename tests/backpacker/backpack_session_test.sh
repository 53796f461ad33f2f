#!/usr/bin/env bash
# Pipes a session into the app logged in as sample user 10001 (a saved
# login in its data directory, as the launch restores it): opens the
# backpack from the side menu, shows the collected threads and the followed
# users, opens a followed user's page and its chat, goes back, then searches
# threads and users from the home page's search button and closes the
# search.
set -euo pipefail
runner=$1
app=$2
peer=$3

data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
out="$data/out.txt"

cat >"$data/UserDefaults.json" <<'JSON'
{"UserLoginId":10001,"UserNickName":"方块小王子","UserLevel":12,"UserProcess":0.35,"UserAvatar":"",
 "UserAddress":"北京","UserLumora_ID":"u10001","UserLumora_Token":"sample-token-10001"}
JSON

status=0
printf '%s\n' 'menu' 'tap 我的背包' 'tap 砖友' 'tap 红石工程师' 'tap 和TA聊天' 'back' 'back' 'back' \
  'tap 搜索' 'tap 搜索帖子或砖友' 'type 红石' 'enter' 'tap 砖友' 'tap 取消' 'quit' |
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
# The output from the first line holding $1 on.
after() { sed -n "/$(printf '%s' "$1" | sed 's/[][\/.*^$]/\\&/g')/,\$p" "$out"; }
expect_after() {
  # grep reads to the end (no -q): sed is never cut off by a closed pipe.
  if ! after "$1" | grep -F -- "$2" >/dev/null; then
    echo "missing after '$1': $2"
    failed=1
  fi
}
# The backpack: the collected threads, then the followed users' tiles.
expect_after '> tap 我的背包' 'text="耗时三个月，还原了一座江南水乡古镇"'
expect_after '> tap 我的背包' 'segments=["帖子"*, "砖友"]'
expect_after '> tap 砖友' 'text="红石工程师"'
expect_after '> tap 砖友' 'text="苦力怕克星"'
expect_after '> tap 砖友' 'text="像素画家"'
# A followed user's page with its bar, and the placeholder chat.
expect_after '> tap 红石工程师' 'title="移出背包"'
expect_after '> tap 红石工程师' 'title="和TA聊天"'
expect_after '> tap 和TA聊天' 'NavigationBar (0,20,375,44) title="红石工程师"'
# The search: threads, then users.
expect_after '> tap 搜索帖子或砖友' 'placeholder="搜索帖子或砖友" editing'
expect_after '> enter' 'text="红石中继器延迟详解"'
expect_after '> enter' 'text="LV.20"'
expect 'bye'
# Closed: the search bar is gone from the last screen.
last=$(awk '/^==== screen ====$/{buf=""} {buf=buf $0 "\n"} END{printf "%s", buf}' "$out")
if printf '%s' "$last" | grep -qF 'SearchBar'; then
  echo "the search is still on screen at the end"; failed=1
fi
if grep -qF 'nothing reacted to' "$out"; then
  echo "a command found nothing to tap"; failed=1
fi
if [ "$failed" -ne 0 ]; then cat "$out"; exit 1; fi

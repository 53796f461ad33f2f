#!/usr/bin/env bash
# Pipes a session into the app logged in as sample user 10001: opens the
# backpack from the side menu, shows the collected threads and the followed
# users, opens a followed user's page and its chat, goes back, then searches
# threads and users from the home page's search button and closes the
# search.
set -euo pipefail
source "$(dirname "$0")/../support/app_session.sh"

save_sample_login
run_session "$1" "$2" "$3" 'menu' 'tap 我的背包' 'tap 砖友' 'tap 红石工程师' 'tap 和TA聊天' 'back' 'back' 'back' \
  'tap 搜索' 'tap 搜索帖子或砖友' 'type 红石' 'enter' 'tap 砖友' 'tap 取消' 'quit'

# The backpack: the collected threads, then the followed users' tiles.
expect_after '> tap 我的背包' 'segments=["帖子"*, "砖友"]'
expect_after '> tap 我的背包' 'text="耗时三个月，还原了一座江南水乡古镇"'
expect_after '> tap 砖友' 'text="红石工程师"'
expect_after '> tap 砖友' 'text="苦力怕克星"'
expect_after '> tap 砖友' 'text="像素画家"'
# A followed user's page with its bar, and the placeholder chat.
expect_after '> tap 红石工程师' 'title="移出背包"'
expect_after '> tap 红石工程师' 'title="和TA聊天"'
expect_after '> tap 和TA聊天' 'title="红石工程师"'
# The search: threads, then users.
expect_after '> tap 搜索帖子或砖友' 'placeholder="搜索帖子或砖友" editing'
expect_after '> enter' 'text="红石中继器延迟详解"'
expect_after '> enter' 'text="LV.20"'
expect 'bye'
# Closed: the search bar is gone from the last screen.
last=$(awk '/^==== screen ====$/{buf=""} {buf=buf $0 "\n"} END{printf "%s", buf}' "$out")
if printf '%s' "$last" | grep -F 'SearchBar' >/dev/null; then
  echo "the search is still on screen at the end"; failed=1
fi
expect_every_command_reacted
finish

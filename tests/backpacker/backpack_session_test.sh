#!/usr/bin/env bash
# Pipes a session into the app logged in as sample user 10001, who follows
# 22 users more than the sample's three (25: more than the community
# service's page of 20): opens the backpack from the side menu, shows the
# collected threads, takes one out of the collection on its page (gone from
# the list when the page goes back), shows the followed users, opens a
# followed user's page and its chat, goes back, unfollows 像素画家 on his
# page (gone from the tiles when the page goes back), scrolls to the last
# followed user and opens that user's page, then searches threads and users
# from the home page's search button and closes the search; the chat tab's
# member picker lists the last followed user too, but not 像素画家; last,
# following him again from the search brings him back into the member
# picker.
set -euo pipefail
source "$(dirname "$0")/../support/app_session.sh"

save_sample_login
LM_COMMUNITY_OPTIONS='--followed-users 22' run_session "$1" "$2" "$3" 'menu' 'tap 我的背包' \
  'tap 红石中继器延迟详解' 'tap collect_selected' 'back' 'tap 砖友' \
  'tap 红石工程师' 'tap 和TA聊天' 'back' 'back' 'tap 像素画家' 'tap 移出背包' 'back' \
  'scroll 砖友22' 'tap 砖友22' 'back' 'back' \
  'tap 搜索' 'tap 搜索帖子或砖友' 'type 红石' 'enter' 'tap 砖友' 'tap 取消' \
  'tab 聊天' 'tap navigator_btn_add' 'scroll 砖友22' 'tap 取消' \
  'tab 首页' 'tap 搜索' 'tap 搜索帖子或砖友' 'type 像素' 'enter' 'tap 砖友' 'tap 像素画家' 'tap 加入背包' \
  'back' 'tap 取消' 'tab 聊天' 'tap navigator_btn_add' 'quit'

# The backpack: the collected threads, then the followed users' tiles.
expect_after '> tap 我的背包' 'segments=["帖子"*, "砖友"]'
expect_after '> tap 我的背包' 'text="耗时三个月，还原了一座江南水乡古镇"'
# Taken out of the collection on its page: the list under it drops it.
printed_after 'tap collect_selected' | screen_holds 'the thread after the uncollect' 'subtitle="取消收藏成功"'
screen_after 'back' 1 | screen_holds 'the collected threads after the uncollect' 'text="耗时三个月，还原了一座江南水乡古镇"'
screen_after 'back' 1 | screen_lacks 'the collected threads after the uncollect' 'text="红石中继器延迟详解"'
expect_after '> tap 砖友' 'text="红石工程师"'
expect_after '> tap 砖友' 'text="苦力怕克星"'
expect_after '> tap 砖友' 'text="像素画家"'
# A followed user's page with its bar, and the placeholder chat.
expect_after '> tap 红石工程师' 'title="移出背包"'
expect_after '> tap 红石工程师' 'title="和TA聊天"'
expect_after '> tap 和TA聊天' 'title="红石工程师"'
# Unfollowed on his page: the tiles under it lose him at once.
screen_after 'tap 移出背包' | screen_holds 'the page after the unfollow' 'title="加入背包"'
printed_after 'tap 移出背包' | screen_holds 'the page after the unfollow' 'subtitle="操作成功"'
screen_after 'back' 4 | screen_holds 'the tiles after the unfollow' 'text="苦力怕克星"'
screen_after 'back' 4 | screen_lacks 'the tiles after the unfollow' 'text="像素画家"'
# Every followed user is there: the last one's tile opens its page.
screen_after 'scroll 砖友22' | screen_holds 'the followed users scrolled to the end' 'text="砖友22"'
screen_after 'tap 砖友22' | screen_holds "the last followed user's page" 'text="砖友22"' 'title="和TA聊天"'
# The search: threads, then users.
expect_after '> tap 搜索帖子或砖友' 'placeholder="搜索帖子或砖友" editing'
expect_after '> enter' 'text="红石中继器延迟详解"'
expect_after '> enter' 'text="LV.20"'
expect 'bye'
# Closed: the search bar is gone from the screen after 取消.
screen_after 'tap 取消' | screen_lacks 'the screen after 取消' 'SearchBar'
# The member picker offers every followed user, and no longer the one
# unfollowed; followed again from the search, he is back.
screen_after 'tap navigator_btn_add' | screen_holds 'the member picker' 'text="红石工程师"'
screen_after 'tap navigator_btn_add' | screen_lacks 'the member picker after the unfollow' 'text="像素画家"'
screen_after 'scroll 砖友22' 2 | screen_holds 'the member picker scrolled to the end' 'text="砖友22"'
screen_after 'tap 加入背包' | screen_holds 'the page after the follow' 'title="移出背包"'
printed_after 'tap 加入背包' | screen_holds 'the page after the follow' 'subtitle="操作成功"'
screen_after 'tap navigator_btn_add' 2 | screen_holds 'the member picker after the follow' 'text="像素画家"'
expect_every_command_reacted
finish

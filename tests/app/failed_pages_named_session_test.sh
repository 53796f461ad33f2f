#!/usr/bin/env bash
# Pages that fail to load are still headed by their names, not the app's:
#   - an author's page opened from a thread after the community service
#     stopped is headed by the author's nickname as the thread showed it,
#     and its list shows the failure's picture and words, not the empty
#     list's;
#   - a thread opened from the community tab after the service stopped is
#     headed by the thread's title;
#   - another user's page opened from a search row after the service stopped
#     shows the failure's picture, not the empty list's, whether its list
#     was first laid out before the failure came or after; the row's name,
#     which the search field holds too, lists both, and "#2" is the row;
#   - the user centre opened from the side menu while the community service
#     cannot be reached is headed by the logged-in user's nickname; a city
#     picked on the settings page then is told as not saved ("保存信息失败"),
#     not as the page's reload failing, and the row keeps the city saved.
# Logged in as sample user 10001 (方块小王子).
#
#   failed_pages_named_session_test.sh <runner> <app> <community_peer>
set -euo pipefail
source "$(dirname "$0")/../support/app_session.sh"
runner=$1 app=$2 peer=$3

# The author's page and the thread: the forum's list and a thread load, then
# the service stops (the runner's child running the community peer), then
# the thread's author is tapped, and the thread again from the list.
save_sample_login
start_live_session "$runner" "$app" "$peer" ""
send 'view compact' 'tab 社区' 'tap 红石\n科技' 'tap 红石中继器延迟详解'
await_output '欢迎大家一起讨论'
service=$(ps -o pid=,args= --ppid "$live_pid" | awk -v peer="$peer" '$2 == peer { print $1 }')
[ -n "$service" ] || { echo "no community service under the runner"; cat "$out" "$err"; exit 1; }
kill "$service"
send 'tap 苦力怕克星'
await_output '数据加载失败'
send 'back' 'back' 'tap 红石中继器延迟详解'
await_output '出错啦,加载失败'
send 'quit'
end_live_session
[ "$live_status" -eq 0 ] || { echo "app exited with $live_status"; cat "$out" "$err"; exit 1; }
compact_after 'tap 苦力怕克星' | screen_holds "the author's page" '==== 苦力怕克星 ====' '<load_error>' '数据加载失败'
compact_after 'tap 苦力怕克星' | screen_lacks "the author's page" '<load_empty>'
compact_after 'tap 红石中继器延迟详解' 2 | screen_holds 'the thread' '==== 红石中继器延迟详解 ===='
printed_after 'tap 红石中继器延迟详解' 2 | screen_holds 'the thread' '出错啦,加载失败'
expect_every_command_reacted
finish

# Another user's page from a search row: the users found are listed, then
# the service stops, then a row is tapped.
save_sample_login
start_live_session "$runner" "$app" "$peer" ""
send 'view compact' 'tap 搜索' 'tap 搜索帖子或砖友' 'type 红石工程师' 'enter' 'tap 砖友'
await_output '红石工程师 · LV.20'
service=$(ps -o pid=,args= --ppid "$live_pid" | awk -v peer="$peer" '$2 == peer { print $1 }')
[ -n "$service" ] || { echo "no community service under the runner"; cat "$out" "$err"; exit 1; }
kill "$service"
send 'tap 红石工程师' 'tap 红石工程师#2' 'screen' 'quit'
end_live_session
[ "$live_status" -eq 0 ] || { echo "app exited with $live_status"; cat "$out" "$err"; exit 1; }
expect_after '> tap 红石工程师' '"红石工程师" is shown by 2 controls; say which:'
expect_line '^  红石工程师#1   \[1\] \{红石工程师\}'
expect_line '^  红石工程师#2   \[5\] <avatar_10002.png> · 红石工程师 · LV.20 · 上海$'
compact_after 'screen' | screen_holds "the user's page" '==== 红石工程师 ====' '<load_error>' '数据加载失败'
compact_after 'screen' | screen_lacks "the user's page" '<load_empty>'
expect_every_command_reacted
finish

# The user centre: nothing listens at the service's address.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')
save_sample_login
status=0
printf '%s\n' 'view compact' 'menu' 'tap 方块小王子' 'wait 1' 'screen' 'back' 'menu' 'tap 软件设置' 'tap 所在城市' \
  'tap 成都' 'wait 1' 'screen' 'quit' |
  LM_DATA_DIR="$data" LM_COMMUNITY_ORIGIN="http://127.0.0.1:$port" "$app" >"$out" 2>"$err" || status=$?
[ "$status" -eq 0 ] || { echo "app exited with $status"; cat "$out" "$err"; exit 1; }
expect_after '> screen' '数据加载失败'
expect_after '> screen' '==== 方块小王子 ===='
compact_after 'screen' 2 | screen_holds 'the settings page after a city the service did not save' \
  '==== 个人设置 ====' '所在城市 · 北京'
printed_after 'tap 成都' | screen_holds 'the city the service did not save' 'subtitle="保存信息失败"'
compact_after 'screen' 2 | screen_lacks 'the settings page after a city the service did not save' '个人信息获取失败'
expect_every_command_reacted
finish

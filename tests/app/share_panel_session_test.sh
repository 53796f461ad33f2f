#!/usr/bin/env bash
# The share panel is one open overlay that takes every touch, from a saved
# login of steve: opened from the side menu, it refuses `back`, `menu` and a
# tap on the page under it, each refusal naming the panel's buttons; its
# 取消 closes it and the side menu opens again. On a thread the same: `back`
# is refused until 取消, then goes back to the forum.
#
#   share_panel_session_test.sh <runner> <app> <community_peer> <messaging_peer>
set -euo pipefail
source "$(dirname "$0")/../support/app_session.sh"
runner=$1 app=$2 peer=$3 messaging=$4

save_sample_login
run_messaging_session "$runner" "$app" "$peer" "$messaging" 'view compact' \
  'menu' 'tap 分享给好友' 'back' 'menu' 'tap 方块小王子' 'tap 取消' 'menu' 'close' \
  'tab 社区' 'tap 红石\n科技' 'tap 红石中继器延迟详解' 'tap share_icon' 'back' 'tap 取消' 'back' 'quit'

panel='\(a panel is open; tap one of its buttons: \[[0-9]+\] qq  \[[0-9]+\] qzone  \[[0-9]+\] wxsession  \[[0-9]+\] wxtimeline  \[[0-9]+\] 取消\)$'
for refused in back menu 'tap 方块小王子'; do
  expect_line "^nothing reacted to: $refused $panel"
done
if [ "$(grep -cE -- "^nothing reacted to: back $panel" "$out")" -ne 2 ]; then
  echo "back on the thread's share panel was not refused"; failed=1
fi
if [ "$(grep -cF 'nothing reacted to' "$out")" -ne 4 ]; then echo "another command found nothing to act on"; failed=1; fi
# After 取消 the side menu opens, and the thread's back reaches the forum.
expect_after '> tap 取消' '==== 菜单 ===='
last=$(awk '/^> back$/{n++} n==3' "$out")
if ! grep -qF '==== 社区 ====' <<<"$last"; then echo "back after 取消 did not reach the forum"; failed=1; fi
if grep -qF 'SharePanel' <<<"$last"; then echo "the panel outlived its 取消"; failed=1; fi
finish

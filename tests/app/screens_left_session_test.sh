#!/usr/bin/env bash
# What a screen leaves to the next, in the running app from a saved login of
# steve, beside the local messaging service:
#   - a chat opened from a user found by the search carries no "取消" of the
#     search (it would throw the whole search stack away);
#   - a thread's share panel takes every touch until its 取消, and going back
#     from the thread then leaves nothing of it;
#   - a picture's full view answers "保存" with "图片保存成功" (back waits
#     for its "确定", as a finger would), and going back leaves nothing of
#     it over the chat;
#   - a hold of 0.4 s on the talk button (0.7 s recorded, however loaded the
#     machine) sends a voice of 1'' and shows no "说话时间太短";
#   - in the next run on the same data the sent picture is still named by its
#     file name, and tapping the name opens it full size.
#
#   screens_left_session_test.sh <runner> <app> <community_peer> <messaging_peer>
set -euo pipefail
source "$(dirname "$0")/../support/app_session.sh"
runner=$1 app=$2 peer=$3 messaging=$4

save_sample_login
mapfile -t to_redstone < <(to_chat_with 红石工程师)
run_messaging_session "$runner" "$app" "$peer" "$messaging" \
  'tap 搜索' 'tap 砖友' 'tap 搜索帖子或砖友' 'type 像素' 'enter' 'tap 像素画家' 'tap 和TA聊天' 'screen' \
  'back' 'back' 'tap 取消' \
  'tab 社区' 'tap 红石\n科技' 'tap 红石中继器延迟详解' 'tap share_icon' 'wait 1' 'screen' 'tap 取消' 'back' 'screen' \
  "${to_redstone[@]}" \
  'tap chat_setmode_add_btn_normal' 'tap actionbar_picture_icon' 'tap castle.jpg' 'wait while (loading)' \
  'tap castle.jpg' 'wait 2' 'tap 保存' 'wait 1' 'screen' 'tap 确定' 'back' 'screen' \
  'tap chat_setmode_voice_btn_normal' 'hold 按住通话 0.4' 'screen' 'quit'
expect_every_command_reacted

chat=$(screen_after 'screen' 1)
screen_holds "the chat opened from the search" 'LMChatSessionInputBarView' <<<"$chat"
screen_lacks "the chat opened from the search" 'title="取消"' <<<"$chat"
screen_holds "the thread's share" 'SharePanel' <<<"$(screen_after 'screen' 2)"
screen_lacks "the list after the thread" 'SharePanel' <<<"$(screen_after 'screen' 3)"
screen_holds "the saved picture" '图片保存成功' <<<"$(screen_after 'screen' 4)"
screen_lacks "the chat after the picture" '图片保存成功' <<<"$(screen_after 'screen' 5)"
voice=$(screen_after 'screen' 6)
grep -qF "text=\"1''\"" <<<"$voice" || { echo "the 0.4 s hold sent no voice of 1 s"; failed=1; }
screen_lacks "the 0.4 s hold" '说话时间太短' <<<"$voice"
finish

# The next run: the picture keeps its name and opens full size.
run_messaging_session "$runner" "$app" "$peer" "$messaging" \
  "${to_redstone[@]}" 'tap castle.jpg' 'wait 2' 'screen' 'quit'
expect_every_command_reacted
screen_holds "the picture opened in the next run" 'title="保存"' <<<"$(screen_after 'screen' 1)"
finish

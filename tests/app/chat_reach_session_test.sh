#!/usr/bin/env bash
# What a finger reaches in a running chat, from a saved login of steve:
#   - history: after five texts (and redstone's five answers) the chat opened
#     again shows the newest ten; `pull` loads the older page, which holds
#     the sample's first text;
#   - a phone number inside a text is a control of its own: tapped, it asks
#     before calling ("电话号码: 13800138000", "呼叫");
#   - a picture sent from the library is named by its file name: tapped it
#     opens the preview with "保存", held it offers "删除"; in the next run
#     the chat and the preview still name it;
#   - a picture steve sends to 像素画家 while pixel's app is not running
#     reaches pixel in a later run of the services on the same data: the
#     file store kept it at the address the message holds, so it opens full
#     size and 保存 saves it;
#   - a press of the talk button too short to record says "说话时间太短";
#   - back on the home tab (the pages on the way hide the tab bar), a
#     discussion made from the chat tab's member picker opens with its
#     input bar in reach (the tab bar hidden) and takes a text.
#
#   chat_reach_session_test.sh <runner> <app> <community_peer> <messaging_peer>
set -euo pipefail
source "$(dirname "$0")/../support/app_session.sh"
runner=$1 app=$2 peer=$3 messaging=$4

save_sample_login
mapfile -t to_redstone < <(to_chat_with 红石工程师)
five_texts=()
for n in 一 二 三 四 五; do five_texts+=("type 第${n}句" 'enter'); done
run_messaging_session "$runner" "$app" "$peer" "$messaging" \
  "${to_redstone[@]}" 'tap chat_input_textView' "${five_texts[@]}" \
  'wait until 收到：第五句' 'back' 'tap 和TA聊天' 'screen' 'pull' 'scroll 今晚上线一起挖矿吗？' 'screen' \
  'tap 13800138000' 'screen' 'tap 取消' \
  'tap chat_setmode_add_btn_normal' 'tap actionbar_picture_icon' 'tap castle.jpg' 'wait while (loading)' \
  'tap castle.jpg' 'wait 2' 'screen' 'back' 'hold castle.jpg 1' 'screen' \
  'tap chat_setmode_voice_btn_normal' 'hold 按住通话 0.1' 'screen' \
  'back' 'back' 'back' 'tab 聊天' 'tap navigator_btn_add' 'tap 红石工程师' 'tap 苦力怕克星' 'tap 确定[2]' 'wait 1' \
  'tap chat_input_textView' 'type 讨论组第一句' 'enter' 'wait 2' 'screen' 'quit'
expect_every_command_reacted

# History: the newest ten first, the older page after the pull.
screen_after 'screen' 1 | screen_holds "the chat opened again" 'text="收到：第五句"'
screen_after 'screen' 1 | screen_lacks "the chat opened again" 'text="今晚上线一起挖矿吗？"'
screen_after 'screen' 2 | screen_holds "the chat after the pull" 'text="今晚上线一起挖矿吗？"'
# The number asks before calling.
screen_after 'screen' 3 | screen_holds "the number's sheet" '电话号码: 13800138000' '呼叫'
# The picture's preview and its long press.
screen_after 'screen' 4 | screen_holds "the preview" 'title="保存"'
screen_after 'screen' 5 | screen_holds "the picture's menu" '删除'
# A press too short to record (0.1 s held, 0.4 s recorded) sends nothing.
screen_after 'screen' 6 | screen_holds "the short press" '说话时间太短'
# The new discussion took the text, sent.
last=$(screen_after 'screen' 7)
screen_holds "the new discussion" 'text="讨论组第一句"' <<<"$last"
screen_lacks "the new discussion" 'message_send_fail_status' <<<"$last"
finish

# Started again on the same data, the picture is known by its file name in
# the chat and in its preview.
# Then he sends it to 像素画家 too.
run_messaging_session "$runner" "$app" "$peer" "$messaging" \
  'view compact' "${to_redstone[@]}" 'tap castle.jpg' 'wait 2' 'screen' \
  'tap 取消' 'back' 'back' 'tap 像素画家' 'tap 和TA聊天' \
  'tap chat_setmode_add_btn_normal' 'tap actionbar_picture_icon' 'tap castle.jpg' 'wait while (loading)' 'screen' 'quit'
expect_every_command_reacted
expect_after '> screen' '==== castle.jpg ===='
expect_after '> screen' '<castle.jpg>'
compact_after 'screen' 2 | screen_holds "steve's chat with pixel" '==== 像素画家 ====' '<castle.jpg>'
compact_after 'screen' 2 | screen_lacks "steve's chat with pixel" 'message_send_fail_status'
finish

# Pixel's app on the same data, the services started again: the picture
# comes from the file store (its name is its key there) and 保存 saves it.
save_login_of 10004 像素画家 8 0.55 成都
run_messaging_session "$runner" "$app" "$peer" "$messaging" \
  'view compact' 'wait 1' 'tab 聊天' 'tap 方块小王子' 'screen' 'tap #5' 'wait 2' 'screen' 'tap 保存' 'wait 1' 'quit'
expect_every_command_reacted
compact_after 'screen' 1 | screen_holds "pixel's chat with steve" '[5] <LM-'
preview=$(compact_after 'screen' 2)
screen_holds "pixel's preview" '[2] 保存' '<LM-' <<<"$preview"
screen_lacks "pixel's preview" 'downlaod_picture_fail' <<<"$preview"
compact_after 'tap 保存' | screen_holds "pixel's save" '图片保存成功'
finish

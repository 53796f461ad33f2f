#!/usr/bin/env bash
# Every text arrives, once, from a saved login of steve over one data
# directory:
# 1. in his chat with redstone, "好" sent twice (on purpose, a moment apart)
#    is answered twice; his chat with himself (from his own page, opened
#    from a thread of his) takes "只发一次", which shows once;
# 2. in the next run his own chat still shows it once; then he sends
#    redstone "在吗" and quits two seconds later;
# 3. at once a third run sends "在吗" again (his own new send, not a resend
#    of the last run's: it is answered too) and, a while later, "还在吗":
#    two "收到：在吗" and a "收到：还在吗", nothing failed.
#
#   same_text_session_test.sh <runner> <app> <community_peer> <messaging_peer>
set -euo pipefail
source "$(dirname "$0")/../support/app_session.sh"
runner=$1 app=$2 peer=$3 messaging=$4

save_sample_login
run_messaging_session "$runner" "$app" "$peer" "$messaging" 'view compact' \
  'tab 聊天' 'tap 红石工程师' 'tap chat_input_textView' 'type 好' 'enter' 'wait 2' 'type 好' 'enter' \
  'wait until 收到：好#2' 'screen' 'back' \
  'tab 社区' 'tap 【公告】砖趣社区新版规，发帖前请先阅读' 'tap 方块小王子' 'tap 和TA聊天' \
  'tap chat_input_textView' 'type 只发一次' 'enter' 'wait 3' 'screen' 'quit'
expect_every_command_reacted
answers=$(compact_after 'screen' 1 | grep -cF '收到：好' || true)
[ "$answers" -eq 2 ] || { echo "run 1: $answers answers to two texts \"好\""; failed=1; }
shown=$(compact_after 'screen' 2 | grep -cF '只发一次' || true)
[ "$shown" -eq 1 ] || { echo "run 1: the text to himself shows $shown times"; failed=1; }
finish

run_messaging_session "$runner" "$app" "$peer" "$messaging" 'view compact' \
  'tab 社区' 'tap 【公告】砖趣社区新版规，发帖前请先阅读' 'tap 方块小王子' 'tap 和TA聊天' 'wait 2' 'screen' \
  'back' 'back' 'back' 'tab 聊天' 'tap 红石工程师' 'tap chat_input_textView' 'type 在吗' 'enter' 'wait 2' 'quit'
expect_every_command_reacted
shown=$(compact_after 'screen' 1 | grep -cF '只发一次' || true)
[ "$shown" -eq 1 ] || { echo "run 2: the text to himself shows $shown times"; failed=1; }
finish

run_messaging_session "$runner" "$app" "$peer" "$messaging" 'view compact' \
  'tab 聊天' 'tap 红石工程师' 'tap chat_input_textView' 'type 在吗' 'enter' 'wait 2' \
  'wait 8' 'type 还在吗' 'enter' 'wait until 收到：还在吗' 'screen' 'quit'
expect_every_command_reacted
last=$(compact_after 'screen' 1)
answers=$(grep -cF '收到：在吗' <<<"$last" || true)
[ "$answers" -eq 2 ] || { echo "run 3: $answers answers to \"在吗\" sent in two runs"; failed=1; }
grep -qF '收到：还在吗' <<<"$last" || { echo "run 3: \"还在吗\" is not answered"; failed=1; }
if grep -qF 'message_send_fail_status' <<<"$last"; then echo "run 3: a text failed"; failed=1; fi
finish

#!/usr/bin/env bash
# Nothing a user saw is lost by a quit. From a saved login of steve, over one
# data directory:
# 1. his chat with redstone takes a text; redstone's answer comes while the
#    chat is open; he quits from inside the chat;
# 2. the chat tab shows redstone's row read (the answer was read in the open
#    chat); the chat takes a second text and he quits right after `enter`;
# 3. the chat shows the second text, sent, and redstone's answer to it.
#
#   quit_session_test.sh <runner> <app> <community_peer> <messaging_peer>
set -euo pipefail
source "$(dirname "$0")/../support/app_session.sh"
runner=$1 app=$2 peer=$3 messaging=$4

open_chat=('menu' 'tap 我的背包' 'tap 砖友' 'tap 红石工程师' 'tap 和TA聊天')
# The screen printed last.
last_screen() { tail -n "+$(grep -nF -- '> screen' "$out" | tail -n 1 | cut -d: -f1)" "$out"; }

save_sample_login
run_messaging_session "$runner" "$app" "$peer" "$messaging" \
  "${open_chat[@]}" 'tap chat_input_textView' 'type 先发一句' 'enter' 'wait until 收到：先发一句' 'screen' 'quit'
expect_every_command_reacted
grep -qF 'text="收到：先发一句"' <<<"$(last_screen)" || { echo "run 1: no answer in the open chat"; failed=1; }
finish

run_messaging_session "$runner" "$app" "$peer" "$messaging" \
  'tab 聊天' 'screen' 'tap 红石工程师' 'tap chat_input_textView' 'type 退出前这一句' 'enter' 'quit'
expect_every_command_reacted
# redstone's row of the chat tab, from its cell to the next one.
row=$(awk 'function flush() { if (cell ~ /text="红石工程师"/) print cell }
           /ConversationListItemCell|TabBar / { flush(); cell = $0; next } { cell = cell "\n" $0 }
           END { flush() }' <<<"$(screen_after 'screen')")
[ -n "$row" ] || { echo "run 2: no row of redstone"; failed=1; }
if grep -qE 'badge="[0-9]+"' <<<"$row"; then echo "run 2: the answer read in the open chat is unread again"; failed=1; fi
finish

run_messaging_session "$runner" "$app" "$peer" "$messaging" \
  "${open_chat[@]}" 'wait until 收到：退出前这一句' 'screen' 'quit'
expect_every_command_reacted
last=$(last_screen)
for shown in 'text="退出前这一句"' 'text="收到：退出前这一句"'; do
  grep -qF -- "$shown" <<<"$last" || { echo "run 3: the chat lacks $shown"; failed=1; }
done
if grep -qF 'message_send_fail_status' <<<"$last"; then echo "run 3: a text shows the failed mark"; failed=1; fi
finish

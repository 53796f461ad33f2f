#!/usr/bin/env bash
# A private chat in the running app against the local services, from a saved
# login of steve: with the chat open from the chat tab, his page of redstone
# opens a second chat over it with the sample history; a typed text goes out
# and redstone's client answers it; a held recording and a picture from the
# library go out; every row ends sent (no failed mark), the picture's
# included; the history's first text is deleted there. Back on the first
# chat, it shows all of that, and the draft typed on the second chat; the
# chat tab marks it ［草稿］, and the chat opened again shows it. Opening the
# chat writes its target to the console log in the data directory, never to
# standard output.
#
# A second run, live, the same two chats: a text typed on the upper one goes
# out while the messaging service is held, and the user is back on the lower
# chat before its answer. The lower chat shows it in flight, never failed;
# once the service answers, sent; and redstone got it once (one answer).
# A picture sent while the service is held keeps its number as its upload
# ends.
# Then the service is held past a send's 11 s: two texts sent meanwhile show
# failed, and one is sent again from its mark while the service is still
# held. Let go, the service takes them: the text left alone shows sent (its
# late answer), the one sent again too, and redstone answers each once.
#
#   chat_screen_session_test.sh <runner> <app> <community_peer> <messaging_peer>
set -euo pipefail
source "$(dirname "$0")/../support/app_session.sh"
runner=$1 app=$2 peer=$3 messaging=$4

save_sample_login
run_messaging_session "$runner" "$app" "$peer" "$messaging" \
  'tab 聊天' 'tap 红石工程师' \
  'menu' 'tap 我的背包' 'tap 砖友' 'tap 红石工程师' 'tap 和TA聊天' \
  'tap chat_input_textView' 'type 周末一起建城堡吗' 'enter' 'wait until 收到：周末一起建城堡吗' \
  'tap chat_setmode_voice_btn_normal' 'hold 按住通话 2' \
  'tap chat_setmode_add_btn_normal' 'tap actionbar_picture_icon' 'tap castle.jpg' \
  'wait while (loading)' 'screen' 'hold 今晚上线一起挖矿吗？ 1' 'tap 删除' \
  'tap chat_input_textView' 'type 明天再说' 'back' 'back' 'back' 'screen' 'back' 'screen' 'tap 红石工程师' 'screen' \
  'quit'
expect_every_command_reacted

# Opening the chat logs its target to the data directory's console log, not
# among the screens.
if grep -qF '目标id' "$out"; then echo "a console line reached standard output"; failed=1; fi
if ! grep -qE '^目标id [^ ]+$' "$data/console.log"; then echo "the console log lacks the chat's target"; failed=1; fi

# The chat with redstone and the sample history.
expect_after '> tap 和TA聊天' 'text="红石工程师"'
expect_after '> tap 和TA聊天' 'text="今晚上线一起挖矿吗？"'
expect_after '> tap 和TA聊天' 'www.example.com/redstone 看不懂就打我电话 13800138000'

# The last screen: the text and its answer, the recording with its length,
# the picture, all sent.
last=$(screen_after 'screen' 1)
for shown in 'text="周末一起建城堡吗"' 'text="收到：周末一起建城堡吗"' 'LMVoiceMessageCell' 'LMImageMessageCell'; do
  if ! grep -qF -- "$shown" <<<"$last"; then echo "the last screen lacks $shown"; failed=1; fi
done
if ! grep -qF "text=\"2''\"" <<<"$last"; then echo "the recording's row shows no length of 2 s"; failed=1; fi
if ! grep -A4 -F 'LMImageMessageCell' <<<"$last" | input_has -F 'chat_to_bg_normal'; then
  echo "the picture is not steve's own row"; failed=1
fi
if grep -qF 'message_send_fail_status' <<<"$last"; then echo "a row shows the failed (or still sending) mark"; failed=1; fi

# The chat opened first from the chat tab, under the second one, shows as
# it comes back what the second sent, got and deleted: the text before its
# answer, the recording, the picture, all sent, and the history's first text
# no more.
below=$(screen_after 'screen' 2)
screen_holds 'the chat under the second one' 'text="红石工程师"' 'LMVoiceMessageCell' 'LMImageMessageCell' <<<"$below"
screen_lacks 'the chat under the second one' 'text="今晚上线一起挖矿吗？"' 'message_send_fail_status' <<<"$below"
asked=$(grep -nF 'text="周末一起建城堡吗"' <<<"$below" | head -n 1 | cut -d: -f1)
answered=$(grep -nF 'text="收到：周末一起建城堡吗"' <<<"$below" | head -n 1 | cut -d: -f1)
if [ -z "$asked" ] || [ -z "$answered" ] || [ "$asked" -ge "$answered" ]; then
  echo "the chat under the second one does not show the text before its answer"; failed=1
fi
# A draft typed on the second chat and left there is the conversation's:
# the chat under it shows it, saves it as it closes (the chat tab marks the
# row ［草稿］), and the chat opened again shows it.
grep -F 'LMTextView' <<<"$below" | input_has -F 'text="明天再说"' ||
  { echo "the chat under the second one does not show the draft"; failed=1; }
screen_holds 'the chat tab' 'text="［草稿］"' <<<"$(screen_after 'screen' 3)"
grep -F 'LMTextView' <<<"$(screen_after 'screen' 4)" | input_has -F 'text="明天再说"' ||
  { echo "the chat opened again does not show the draft"; failed=1; }
[ "$failed" -eq 0 ] || finish

words='等我一下马上回来'
start_live_session "$runner" "$app" "$peer" "$messaging"
send 'view compact' 'tab 聊天'
if ! screen_until '红石工程师' 60; then echo "steve's chats never came"; failed=1; finish; fi
mapfile -t upper < <(to_chat_with 红石工程师)
# The draft the first run left comes with the upper chat: cleared first.
send 'tap 红石工程师' "${upper[@]}" 'tap chat_input_textView' 'clear' "type $words"
if ! screen_until "$words" 30; then echo "the upper chat never held the typed text"; failed=1; finish; fi
hold_messaging_service
send 'enter' 'back' 'back' 'back'
# The lower chat, the text's row read from the store while its send is open.
screen_until '(loading)' 5 || true  # well within a send's 11 s wait for its answer
release_messaging_service
screen_holds 'the lower chat while the send is open' "· $words" '(loading)' <<<"$last"
screen_lacks 'the lower chat while the send is open' 'message_send_fail_status' <<<"$last"
if ! screen_until "收到：$words" 30; then echo "no answer to the text sent while the service was held"; failed=1; fi
screen_lacks 'the lower chat once the text was answered' 'message_send_fail_status' '(loading)' <<<"$last"
# A chat opened anew: the text and its one answer.
send 'back' 'tap 红石工程师'
if screen_until "收到：$words" 30; then
  if [ "$(grep -oF "· 收到：$words" <<<"$last" | wc -l)" -ne 1 ]; then
    echo "redstone did not answer the text exactly once"; failed=1
  fi
  screen_lacks 'the chat opened anew' 'message_send_fail_status' <<<"$last"
else
  echo "the chat opened anew lacks the answer"; failed=1
fi
# A picture keeps its number as its upload ends: the number it has under
# its progress overlay, while the service is held, names it once sent.
send 'tap chat_setmode_add_btn_normal' 'tap actionbar_picture_icon'
screen_until 'castle.jpg' 10 || { echo "the album did not open"; failed=1; }
hold_messaging_service
send 'tap castle.jpg'
screen_until '(loading)' 10 || { echo "the picture never showed its upload"; failed=1; }
uploading=$(grep -oE '\[[0-9]+\] <castle\.jpg>' <<<"$last" | tail -n 1)
# Its bubble takes no taps while it is sent: the tap says so, for now.
said='nothing came of it: "<castle.jpg>" takes no taps for the moment'
if [ -n "$uploading" ]; then
  send "tap #$(grep -oE '[0-9]+' <<<"$uploading" | head -n 1)"
  for ((round = 0; round < 100; round++)); do grep -qF -- "$said" "$out" && break; sleep 0.2; done
  grep -qF -- "$said" "$out" || { echo "a tap on the picture being sent did not say it takes no taps for now"; failed=1; }
fi
release_messaging_service
screen_until '(loading)' 30 without || { echo "the picture's upload never ended"; failed=1; }
sent=$(grep -oE '\[[0-9]+\] <castle\.jpg>' <<<"$last" | tail -n 1)
if [ -z "$uploading" ] || [ "$uploading" != "$sent" ]; then
  echo "the picture's number changed as its upload ended: '$uploading', then '$sent'"; failed=1
fi

late='晚到也算发出'
again='冻住时再发一次'
hold_messaging_service
send 'tap chat_input_textView' "type $late" 'enter' "type $again" 'enter'
marks=0
for ((round = 0; round < 30 && marks < 2; round++)); do
  screen_until '<message_send_fail_status>' 1 || true
  marks=$(grep -oF '<message_send_fail_status>' <<<"$last" | wc -l || true)
done
if [ "$marks" -ne 2 ]; then echo "the texts sent while the service was held show $marks failed marks, not 2"; failed=1; fi
screen_holds 'the chat with the held texts failed' "· $late" "· $again" <<<"$last"
# The second mark is the later text's: sent again while the service is held.
send "tap message_send_fail_status#2"
await_output "> tap message_send_fail_status#2"
sleep 1
release_messaging_service
if ! screen_until "收到：$again" 30; then echo "no answer to the text sent again"; failed=1; fi
screen_until 'nothing shows this' 2 || true  # a second answer would have come by now
for text in "$late" "$again"; do
  if [ "$(grep -oF "· 收到：$text" <<<"$last" | wc -l)" -ne 1 ]; then
    echo "redstone did not answer \"$text\" exactly once"; failed=1
  fi
  if [ "$(grep -oF "· $text" <<<"$last" | wc -l)" -ne 1 ]; then echo "\"$text\" is not shown once"; failed=1; fi
done
screen_lacks 'the chat once the held texts were taken' 'message_send_fail_status' '(loading)' <<<"$last"
send 'quit'
end_live_session
if [ "$live_status" -ne 0 ]; then echo "the live run exited with $live_status"; failed=1; fi
expect_line "^\"$again\" was sent again\$"
# Every command reacted but the tap on the picture being sent, which says
# why nothing came of it.
if grep -F 'nothing reacted to' "$out" | grep -vqF -- "$said"; then
  echo "a command found nothing to tap"; failed=1
fi
finish

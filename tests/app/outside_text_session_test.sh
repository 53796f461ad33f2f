#!/usr/bin/env bash
# What reaches the terminal from outside, in the running app against the
# local services, as steve from a saved login: a text carrying a clear-screen
# sequence, a window title, a bell and a byte of no UTF-8, sent to 红石工程师
# and answered by him, shows with visible escapes (the broken byte as the
# U+FFFD a screen shows) in the repeated command, the chat and the chat
# list, compact and as the tree (no ESC or BEL byte in the output, which is
# well-formed UTF-8), and the answer keeps the bytes that were sent; the
# chat's first compact screen numbers from [1] (what the commands read while
# the tree was printed, the time band since scrolled away, took no number).
# Then, in the same chat with the keyboard up, a tap
# on the number of his sample text touches the number: the list moving as
# the keyboard goes does not hand the tap to the link beside it.
#
#   outside_text_session_test.sh <runner> <app> <community_peer> <messaging_peer>
set -euo pipefail
source "$(dirname "$0")/../support/app_session.sh"
runner=$1 app=$2 peer=$3 messaging=$4

esc=$'\033' bel=$'\007' broken=$'\377' replacement=$'\357\277\275'  # U+FFFD
hostile="esc-${esc}[2J${esc}]0;title${bel}-end${broken}"
shown='esc-\x1B[2J\x1B]0;title\x07-end'"$replacement"

save_sample_login
run_messaging_session "$runner" "$app" "$peer" "$messaging" \
  'tab 聊天' 'tap 红石工程师' 'tap chat_input_textView' "type $hostile" 'enter' 'wait until 收到：esc-' 'screen' \
  'view compact' 'screen' 'back' 'wait 1' 'screen' 'quit'
expect_every_command_reacted
if LC_ALL=C grep -q "[$esc$bel]" "$out"; then echo "a raw ESC or BEL byte reached the terminal"; failed=1; fi
if ! iconv -f UTF-8 -t UTF-8 "$out" >/dev/null 2>&1; then echo "the output is not well-formed UTF-8"; failed=1; fi
expect_absent '\xFF'
expect "> type $shown"
# Sent, answered, in the chat (tree and compact) and as the list's last text.
expect "text=\"$shown\""
expect "text=\"收到：$shown\""
expect_after '> view compact' "收到：$shown"
expect_after '> back' "· 收到：$shown"
numbers=$(compact_after 'view compact' | grep -oE '\[[0-9]+\] ' | tr -d '[] ' | tr '\n' ' ')
[ -n "$numbers" ] && [ "$numbers" = "$(seq -s ' ' 1 "$(wc -w <<<"$numbers")") " ] ||
  { echo "the chat's first compact screen does not number from [1] on: $numbers"; failed=1; }
finish

# The number in a text, tapped while the keyboard is up: the phone asks
# before calling it; the link beside it is not opened.
run_messaging_session "$runner" "$app" "$peer" "$messaging" \
  'view compact' 'tab 聊天' 'tap 红石工程师' 'tap chat_input_textView' 'type 周末一起建城堡吗' 'enter' \
  'wait until 收到：周末一起建城堡吗' 'tap 13800138000' 'quit'
expect_every_command_reacted
expect_absent 'opened http'
expect_after '> tap 13800138000' '呼叫'
finish

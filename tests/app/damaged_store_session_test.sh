#!/usr/bin/env bash
# A message store that cannot be read, in the running app: steve's first
# session fills his store; its first 100 bytes (and its log's header) are
# then overwritten. The next
# session tells him in an alert that his chats start anew, console.log says
# it once with where the old file went, and that file holds the damaged
# bytes unchanged.
#
#   damaged_store_session_test.sh <runner> <app> <community_peer> <messaging_peer>
set -euo pipefail
source "$(dirname "$0")/../support/app_session.sh"
runner=$1 app=$2 peer=$3 messaging=$4

save_sample_login
run_messaging_session "$runner" "$app" "$peer" "$messaging" 'tab 聊天' 'quit'
expect_every_command_reacted
store=$(find "$data" -path '*/u10001/storage' -type f | head -n 1)
if [ -z "$store" ] || [ "$(stat -c %s "$store")" -le 100 ]; then
  echo "no store of steve's with rows: '$store'"; cat "$out" "$err"; exit 1
fi
# The file's header, and the header of its write-ahead log (which would
# otherwise bring a sound first page back).
head -c 100 /dev/zero | tr '\0' 'Z' | dd of="$store" bs=100 count=1 conv=notrunc status=none
if [ -f "$store-wal" ]; then
  head -c 32 /dev/zero | tr '\0' 'Z' | dd of="$store-wal" bs=32 count=1 conv=notrunc status=none
fi
cp "$store" "$data/damaged"
finish

run_messaging_session "$runner" "$app" "$peer" "$messaging" 'tap 知道了' 'tab 聊天' 'quit'
expect_every_command_reacted
expect 'AlertView warning title="聊天记录无法读取" subtitle="原记录文件已原样另存，聊天记录从现在重新开始。"'
screen_after 'tab 聊天' | screen_lacks 'the chat tab' 'AlertView'
told=$(grep -cF 'the message store could not be read' "$data/console.log" || true)
if [ "$told" != 1 ]; then echo "console.log told it $told times"; failed=1; fi
if ! grep -qF "kept unchanged at $store.damaged" "$data/console.log"; then
  echo "console.log does not name $store.damaged"; failed=1
fi
if ! cmp -s "$store.damaged" "$data/damaged"; then echo "the kept file is not the damaged one"; failed=1; fi
finish

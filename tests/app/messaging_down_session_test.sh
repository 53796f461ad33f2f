#!/usr/bin/env bash
# The chat tab shows the network bar whenever the messaging service cannot be
# reached, also with the network up: steve's first run (saved login) reaches
# the service and shows no bar; the next run on the same data finds the
# service of the first run gone and shows the bar over the stored chats.
#
#   messaging_down_session_test.sh <runner> <app> <community_peer> <messaging_peer>
set -euo pipefail
source "$(dirname "$0")/../support/app_session.sh"
runner=$1 app=$2 peer=$3 messaging=$4
bar='网络连接不可用，请设置网络。'

save_sample_login
run_messaging_session "$runner" "$app" "$peer" "$messaging" 'view compact' 'tab 聊天' 'quit'
expect_every_command_reacted
expect_after '> tab 聊天' '红石工程师'
expect_absent "$bar"
finish

# The same data, the service not started: its navigation address in the
# data's setting names a port nobody listens on.
run_session "$runner" "$app" "$peer" 'view compact' 'tab 聊天' 'quit'
expect_every_command_reacted
expect_after '> tab 聊天' "$bar"
expect_after '> tab 聊天' '红石工程师'
finish

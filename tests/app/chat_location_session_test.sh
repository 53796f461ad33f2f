#!/usr/bin/env bash
# A place sent from the chat of the running app, beside the local messaging
# service: steve opens the weekend team's chat, picks 故宫博物院 from the
# places listed around the device (in 北京) and sends it; the chat shows the
# location message, and tapping it shows the place on a map with its name
# in the callout. In the next run the message's map is named by the place.
#
#   chat_location_session_test.sh <runner> <app> <community_peer> <messaging_peer>
set -euo pipefail
source "$(dirname "$0")/../support/app_session.sh"
runner=$1 app=$2 peer=$3 messaging=$4

run_messaging_session "$runner" "$app" "$peer" "$messaging" \
  'tap 登录更精彩' 'tap 账号登录' 'tap 用户名' 'type steve' 'tap 密码' 'type 123456' 'tap 立即登录' \
  'wait 2' 'tab 聊天' 'tap 周末建筑队' 'tap chat_setmode_add_btn_normal' 'tap 位置' 'wait 1' 'screen' \
  'tap 故宫博物院' 'tap 完成' 'wait while (loading)' 'screen' \
  'tap 故宫博物院' 'wait 1' 'screen' 'quit'
expect_every_command_reacted

# The picker lists the sample places around the device.
expect_after '> tap 位置' 'text="选取位置"'
for place in 天安门广场 故宫博物院 王府井大街; do
  expect_after '> tap 位置' "text=\"$place\""
done
# Sent: the chat shows the location message with the place's name.
after_send=$(awk '/^> tap 完成/{on=1} /^> tap 故宫博物院/{if (on) exit} on' "$out")
if ! grep -A8 -F 'LMLocationMessageCell' <<<"$after_send" | input_has -F 'text="故宫博物院"'; then
  echo "no location message 故宫博物院 in the chat"; failed=1
fi
# Its tap opens the viewer centred on the place with the callout open.
last=$(awk '/^==== screen ====/{buf=""} {buf=buf $0 "\n"} END{printf "%s", buf}' "$out")
for want in 'text="位置信息"' 'callout="故宫博物院"' 'center=(39.916527,116.397128)'; do
  if ! grep -qF -- "$want" <<<"$last"; then echo "the viewer does not show $want"; failed=1; fi
done
finish

# Started again on the same data, the message's map is still named by its
# place, and tapping it opens the viewer.
run_messaging_session "$runner" "$app" "$peer" "$messaging" \
  'view compact' 'tab 聊天' 'tap 周末建筑队' 'tap 故宫博物院' 'quit'
expect_every_command_reacted
expect_line '^\[[0-9]+\] <故宫博物院>'
expect_after '> tap 故宫博物院' '==== 位置信息 ===='
finish

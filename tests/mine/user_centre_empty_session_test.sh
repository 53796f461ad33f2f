#!/usr/bin/env bash
# Pipes a session into the app logged in as sample user 苦力怕克星 (10003),
# who has no system messages: the user centre's "系统" list is empty and
# shows the empty-list picture alone, without the works' text that the
# page passes for every list.
set -euo pipefail
source "$(dirname "$0")/../support/app_session.sh"

cat >"$data/UserDefaults.json" <<'JSON'
{"UserLoginId":10003,"UserNickName":"苦力怕克星","UserLevel":5,"UserProcess":0.1,"UserAvatar":"",
 "UserAddress":"广州","UserLumora_ID":"u10003","UserLumora_Token":"sample-token-10003"}
JSON
run_session "$1" "$2" "$3" 'tap 苦力怕克星' 'tap 系统' 'quit'

expect_after '> tap 系统' 'image=load_empty'
expect_absent '你还没有发布作品'
expect 'bye'
expect_every_command_reacted
finish

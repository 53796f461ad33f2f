#!/usr/bin/env bash
# Pipes a session into the app logged in as sample user 10001 (a saved
# login in its data directory, as the launch restores it): opens the user
# centre from the home header's nickname, shows the works, the dynamics and
# the messages, and answers an "@你" reply from the quick-reply bar; checks
# the ring's badge, the reply rows, the user's own threads and the reply's
# success banner.
set -euo pipefail
runner=$1
app=$2
peer=$3

data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
out="$data/out.txt"

cat >"$data/UserDefaults.json" <<'JSON'
{"UserLoginId":10001,"UserNickName":"方块小王子","UserLevel":12,"UserProcess":0.35,"UserAvatar":"",
 "UserAddress":"北京","UserLumora_ID":"u10001","UserLumora_Token":"sample-token-10001"}
JSON

status=0
printf '%s\n' 'tap 方块小王子' 'tap 作品' 'tap 动态' 'tap 消息' 'tap 《【公告】砖趣社区新版规，发帖前请先阅读》' \
  'type 谢谢支持' 'tap 发送' 'quit' |
  LM_DATA_DIR="$data" "$runner" "$app" "$peer" >"$out" 2>"$data/err.txt" || status=$?
if [ "$status" -ne 0 ]; then
  echo "app exited with $status"; cat "$out" "$data/err.txt"; exit 1
fi

failed=0
expect() {
  if ! grep -qF -- "$1" "$out"; then
    echo "missing from the app's output: $1"
    failed=1
  fi
}
# The user centre: the ring's badge, the header's counts, the "@你" rows.
expect 'title="lv.12"'
expect 'title="15" text="消息"'
expect 'title="红石工程师  回复你的帖子"'
expect 'text="《【公告】砖趣社区新版规，发帖前请先阅读》"'
# Works: the user's own threads 501 and 504.
expect 'text="【公告】砖趣社区新版规，发帖前请先阅读"'
expect 'text="像素风的天安门广场，求大神指点"'
# Dynamics.
expect 'title="创造了" image=mine_create'
# The quick reply.
expect 'placeholder="回复 红石工程师"'
expect 'text="谢谢支持" editing'
expect 'subtitle="快速回复成功"'
expect 'bye'
if grep -qF 'nothing reacted to' "$out"; then
  echo "a command found nothing to tap"; failed=1
fi
if [ "$failed" -ne 0 ]; then cat "$out"; exit 1; fi

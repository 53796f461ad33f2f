#!/usr/bin/env bash
# Pipes a session into the app (open the side menu, tap a row while logged
# out, quit) and checks that it exits 0 and showed the home skeleton, the
# menu and the row's banner.
set -euo pipefail
runner=$1
app=$2
peer=$3

data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
out="$data/out.txt"

status=0
printf 'menu\ntap 我的背包\nquit\n' | LM_DATA_DIR="$data" "$runner" "$app" "$peer" >"$out" 2>"$data/err.txt" || status=$?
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
expect 'title="首页"'
expect 'title="直播"'
expect 'title="聊天"'
expect 'title="社区"'
expect '> menu'
expect 'text="我的背包"'
expect 'title="登录更精彩"'
expect '> tap 我的背包'
expect 'subtitle="亲,你要登录砖趣后才能打开背包,先去登录吧"'
expect 'bye'
if [ "$failed" -ne 0 ]; then cat "$out"; exit 1; fi

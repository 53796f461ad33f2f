#!/usr/bin/env bash
# Runs the app on a pseudo-terminal (as a person at a terminal does) and
# checks that it prints the compact screen by default: the home tab's title,
# its numbered controls and tab bar, and no view tree.
set -euo pipefail
runner=$1
app=$2
peer=$3

data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
out="$data/out.txt"

status=0
printf 'tab 1\nquit\n' |
  script -qec "LM_DATA_DIR='$data' '$runner' '$app' '$peer'" /dev/null >"$out" 2>&1 || status=$?
tr -d '\r' <"$out" >"$out.clean"
if [ "$status" -ne 0 ]; then
  echo "app exited with $status"; cat "$out.clean"; exit 1
fi

failed=0
expect() {
  if ! grep -qE -- "$1" "$out.clean"; then
    echo "missing from the app's output: $1"
    failed=1
  fi
}
expect '^==== 首页 ====$'
expect '^\[[0-9]+\] 首页\*  \[[0-9]+\] 直播  \[[0-9]+\] 聊天  \[[0-9]+\] 社区$'
expect '\[[0-9]+\] 登录更精彩'
expect '^bye$'
if grep -qF 'Window (' "$out.clean"; then
  echo "a terminal got the view tree"; failed=1
fi
if [ "$failed" -ne 0 ]; then cat "$out.clean"; exit 1; fi

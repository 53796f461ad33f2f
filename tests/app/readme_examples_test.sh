#!/usr/bin/env bash
# Runs every command block of README.md (each ```sh block) as a reader
# would, each on a fresh data directory: `bash scripts/run` is the runner on
# this build's binaries with the local community and messaging services (as
# scripts/run starts them, LM_RUN_WITHOUT_MESSAGING and LM_DATA_DIR
# honoured), files under /tmp/ land in a directory of the test's own (shared
# by the blocks in README order, as a reader's /tmp is), and
# lines that build or test the whole project (scripts/test, scripts/bench)
# are left out. Every block must end well, quit the app, and no command of
# it may find nothing to act on ("nothing reacted to", "unknown command");
# a block that starts with `view compact` prints no view tree, and what
# README.md says a block shows is there (the claims below).
#
#   readme_examples_test.sh <README.md> <runner> <app> <community_peer> <messaging_peer>
set -euo pipefail
readme=$1 runner=$2 app=$3 peer=$4 messaging=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The blocks, one file each, in order.
awk -v dir="$work" '
  /^```sh$/ { inside = 1; n++; file = sprintf("%s/block-%02d.sh", dir, n); printf "" > file; next }
  /^```$/ && inside { inside = 0; close(file); next }
  inside { print > file }' "$readme"
blocks=("$work"/block-*.sh)
if [ ! -e "${blocks[0]}" ]; then echo "README.md holds no sh block"; exit 1; fi

# What `bash scripts/run` does, on this build.
cat >"$work/run_app.sh" <<HELPER
run_app() {
  (
    export LM_DATA_DIR=\${LM_DATA_DIR:-\$PWD/data}
    mkdir -p "\$LM_DATA_DIR"
    if [ "\${LM_RUN_WITHOUT_MESSAGING:-}" = 1 ]; then
      "$runner" "$app" "$peer"
    else
      "$runner" "$app" "$peer" "$messaging"
    fi
  )
}
HELPER

# Runs block $1 in a directory of its own; its output goes next to it.
run_block() {
  local block=$1 dir=${1%.sh}
  mkdir -p "$dir" "$work/tmp"
  {
    echo "source '$work/run_app.sh'"
    sed -E -e 's#^( *bash scripts/(test|bench)\b.*)$#: \1#' \
      -e 's#bash scripts/run#run_app#g' -e "s#/tmp/#$work/tmp/#g" "$block"
  } >"$dir.run"
  local status=0
  (cd "$dir" && bash -euo pipefail "$dir.run" </dev/null >"$dir.out" 2>"$dir.err") || status=$?
  echo "$status" >"$dir.status"
}

# Blocks that share files under /tmp/ (a saved login made by one, used by
# the next) run one after another in README order; the others beside them,
# three at a time in all: each block starts services of its own on free ports.
chained=() alone=()
for block in "${blocks[@]}"; do
  grep -q 'scripts/run' "$block" || continue
  if grep -q '/tmp/' "$block"; then chained+=("$block"); else alone+=("$block"); fi
done
if [ "${#chained[@]}" -gt 0 ]; then
  (for block in "${chained[@]}"; do run_block "$block"; done) &
fi
running=1
for block in "${alone[@]}"; do
  run_block "$block" &
  running=$((running + 1))
  if [ "$running" -ge 3 ]; then wait -n; running=$((running - 1)); fi
done
wait

# What README.md says its examples show: in the block holding the text
# <block>, what is printed after the command line <after> (its reply and
# screen, up to the next command) holds <text>, or with `lacks` does not.
#   claim <block> <after> holds|lacks <text>
claims=()
claim() { claims+=("$1"$'\t'"$2"$'\t'"$3"$'\t'"$4"); }
claim "'tap 我的背包' 'quit' | bash" 'menu' holds '==== 菜单 ===='
claim "'tap 我的背包' 'quit' | bash" 'tap 我的背包' holds '亲,你要登录砖趣后才能打开背包,先去登录吧'
claim "'erase 1'" 'type e' holds '{steve}'
claim "'erase 1'" 'tap 我的背包' holds '==== 背包 ===='
claim "'tap collect_selected'" 'tap collect_selected' holds '取消收藏成功'
claim "'tap collect_selected'" 'tap collect_normal' holds '帖子收藏成功'
claim "'tap collect_selected'" 'tap collect_normal' lacks '取消收藏成功'
claim "'tap sendTalk'" 'tap 红石\n科技' holds '我的第一台红石计算器'
claim "'tap sendTalk'" 'tap 红石\n科技' holds '刚刚'
claim "'type 周末一起建城堡吗'" 'screen' holds '收到：周末一起建城堡吗'
claim "'tap actionbar_call_icon'" 'screen' holds '==== 砖趣 ===='
claim "'tap actionbar_call_icon'" 'screen' holds '免提'
claim "'tap actionbar_call_icon'" 'screen' holds '结束'

# Prints the problems of block $1 with the claims about it.
check_claims() {
  local block=$1 out=${1%.sh}.out entry which after how text shown
  for entry in "${claims[@]}"; do
    IFS=$'\t' read -r which after how text <<<"$entry"
    grep -qF -- "$which" "$block" || continue
    # Through the environment: awk -v would read a command's "\n" as a line break.
    shown=$(wanted="> $after" awk '$0 == ENVIRON["wanted"] && !seen { seen = 1; inside = 1; next }
                                    inside && /^> / { exit } inside' "$out")
    case "$how" in
      holds) grep -qF -- "$text" <<<"$shown" || echo "after '$after': no \"$text\"" ;;
      lacks) ! grep -qF -- "$text" <<<"$shown" || echo "after '$after': still \"$text\"" ;;
    esac
  done
  if grep -qF "'%s\n' 'view compact'" "$block" && grep -qxF '==== screen ====' "$out"; then
    echo "a view tree printed although the block starts with view compact"
  fi
}

failed=0
ran=0
for block in "${blocks[@]}"; do
  dir=${block%.sh}
  [ -e "$dir.status" ] || continue
  ran=$((ran + 1))
  problem=
  if [ "$(cat "$dir.status")" != 0 ]; then problem="it exited with $(cat "$dir.status")"
  elif ! grep -qx 'bye' "$dir.out"; then problem="the app did not quit"
  elif grep -qE '^(nothing reacted to|unknown command)' "$dir.out"; then
    problem=$(grep -E -B1 '^(nothing reacted to|unknown command)' "$dir.out")
  else
    problem=$(check_claims "$block")
  fi
  if [ -n "$problem" ]; then
    echo "README block $(basename "$dir"):"; cat "$block"; echo "-- $problem"
    echo "-- output:"; cat "$dir.out"; echo "-- errors:"; cat "$dir.err"
    failed=1
  fi
done
if [ "$ran" -eq 0 ]; then echo "no README block runs the app"; failed=1; fi
echo "$ran README blocks ran"
exit "$failed"

#!/usr/bin/env bash
# Runs every command block of README.md (each ```sh block) as a reader
# would, each on a fresh data directory: `bash scripts/run` is the runner on
# this build's binaries with the local community and messaging services (as
# scripts/run starts them, LM_RUN_WITHOUT_MESSAGING and LM_DATA_DIR
# honoured), files under /tmp/ land in a directory of the test's own (shared
# by the blocks in README order, as a reader's /tmp is), and
# lines that build or test the whole project (scripts/test, scripts/bench)
# are left out. Every block must end well, quit the app, and no command of
# it may find nothing to act on ("nothing reacted to", "unknown command").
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

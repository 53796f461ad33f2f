# Shared by the session tests of the built app. Source it, then:
#   session_setup <runner> <app> <service>
#   run_session '<commands, \n between>' [pty]   # pty: on a pseudo-terminal
#   expect '<text>'  expect_line '<regex>'  refuse '<text>' '<why>'
#   finish                                       # fails with the output shown
# Each session gets a fresh data directory, removed on exit.

session_setup() {
  runner=$1
  app=$2
  peer=$3
  data=$(mktemp -d)
  trap 'rm -rf "$data"' EXIT
  out="$data/out.txt"
  failed=0
}

run_session() {
  local status=0
  if [ "${2:-}" = pty ]; then
    printf '%b' "$1" |
      script -qec "LM_DATA_DIR='$data' '$runner' '$app' '$peer'" /dev/null >"$out.raw" 2>&1 || status=$?
  else
    printf '%b' "$1" | LM_DATA_DIR="$data" "$runner" "$app" "$peer" >"$out.raw" 2>"$data/err.txt" || status=$?
  fi
  tr -d '\r' <"$out.raw" >"$out"
  if [ "$status" -ne 0 ]; then
    echo "app exited with $status"
    cat "$out" "$data/err.txt" 2>/dev/null
    exit 1
  fi
}

expect() {
  if ! grep -qF -- "$1" "$out"; then
    echo "missing from the app's output: $1"
    failed=1
  fi
}

expect_line() {
  if ! grep -qE -- "$1" "$out"; then
    echo "missing from the app's output: $1"
    failed=1
  fi
}

refuse() {
  if grep -qF -- "$1" "$out"; then
    echo "$2"
    failed=1
  fi
}

finish() {
  if [ "$failed" -ne 0 ]; then
    cat "$out"
    exit 1
  fi
}

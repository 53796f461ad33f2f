#!/usr/bin/env bash
# Runs the app against a local community service with its sample data:
# starts the service on a free 127.0.0.1 port, points the app at it, passes
# this script's standard input and output to the app, and stops the service
# when the app ends. Exits with the app's status.
#
#   app/run-with-community.sh <app binary> <community_peer binary>
#
# LM_DATA_DIR, when set, is where the app keeps what it saves.
set -euo pipefail

app=$1
peer=$2

work=$(mktemp -d)
peer_pid=
cleanup() {
  if [ -n "$peer_pid" ]; then
    kill "$peer_pid" 2>/dev/null || true
    wait "$peer_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The service prints its address as its first line: read it through a fifo
# (held open on fd 3 so the service never writes into a closed pipe).
mkfifo "$work/peer-out"
"$peer" --port 0 --sample >"$work/peer-out" 2>"$work/peer-err" &
peer_pid=$!
exec 3<"$work/peer-out"
if ! IFS= read -r -t 30 first <&3; then
  echo "run: the community service did not start" >&2
  cat "$work/peer-err" >&2 || true
  exit 1
fi
origin=${first##* }
case "$origin" in
  http://127.0.0.1:*) ;;
  *) echo "run: unexpected service line: $first" >&2; exit 1 ;;
esac

status=0
LM_COMMUNITY_ORIGIN=$origin "$app" || status=$?
exit $status

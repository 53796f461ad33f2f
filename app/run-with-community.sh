#!/usr/bin/env bash
# Runs the app against a local community service with its sample data:
# starts the service on a free 127.0.0.1 port, points the app at it, passes
# this script's standard input and output to the app, and stops the service
# when the app ends. Exits with the app's status.
#
#   app/run-with-community.sh <app binary> <community_peer binary> [<messaging_peer binary>]
#
# With a messaging_peer it also starts the local messaging service, its
# navigation server and the chat-media file store it names, and (when
# LM_DATA_DIR is set) writes the navigation address into
# "$LM_DATA_DIR/Documents/setting" (dropping the navigation cached there for
# an earlier run's service): the messaging library's local path is the app's
# documents directory.
#
# LM_DATA_DIR, when set, is where the app keeps what it saves.
set -euo pipefail

app=$1
peer=$2
messaging=${3:-}

work=$(mktemp -d)
peer_pid=
messaging_pid=
cleanup() {
  for pid in "$peer_pid" "$messaging_pid"; do
    if [ -n "$pid" ]; then
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  done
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

if [ -n "$messaging" ]; then
  # Its first line is the navigation address, read like the community's.
  mkfifo "$work/messaging-out"
  "$messaging" --portrait-origin "$origin" >"$work/messaging-out" 2>"$work/messaging-err" &
  messaging_pid=$!
  exec 4<"$work/messaging-out"
  if ! IFS= read -r -t 30 line <&4; then
    echo "run: the messaging service did not start" >&2
    cat "$work/messaging-err" >&2 || true
    exit 1
  fi
  navi=${line##* }
  case "$navi" in
    http://127.0.0.1:*/navi.xml) ;;
    *) echo "run: unexpected messaging service line: $line" >&2; exit 1 ;;
  esac
  if [ -n "${LM_DATA_DIR:-}" ]; then
    mkdir -p -m 700 "$LM_DATA_DIR/Documents"
    printf '[url]\nnav=%s\n' "$navi" >"$LM_DATA_DIR/Documents/setting"
    # The navigation an earlier run cached names that run's service.
    rm -f "$LM_DATA_DIR/Documents/navcache"
  fi
fi

status=0
LM_COMMUNITY_ORIGIN=$origin "$app" || status=$?
exit $status

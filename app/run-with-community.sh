#!/usr/bin/env bash
# Runs the app against a local community service with its sample data:
# starts the service on a free 127.0.0.1 port, points the app at it, passes
# this script's standard input and output to the app, and stops the service
# when the app ends. Exits with the app's status. SIGTERM, SIGHUP or SIGINT
# to this script are passed on to the app, which ends as after `quit`; the
# services stop once it has ended, so its data directory is free when the
# script is gone. With LM_DATA_DIR set the
# community service keeps everything it accepted (profiles, threads, replies,
# follows, collects, accounts, pictures...) in
# "$LM_DATA_DIR/community-service.db" and listens on the port it had there
# before, so a later run on the same data carries on where the last stopped
# and what an earlier run saved (an avatar's address) still answers; a fresh
# data directory starts from the sample.
#
#   app/run-with-community.sh <app binary> <community_peer binary> [<messaging_peer binary>]
#
# With a messaging_peer it also starts the local messaging service, its
# navigation server and the chat-media file store it names, and (when
# LM_DATA_DIR is set) writes the navigation address into
# "$LM_DATA_DIR/Documents/setting" (dropping the navigation cached there for
# an earlier run's service): the messaging library's local path is the app's
# documents directory. The sample mail's send time is kept in
# "$LM_DATA_DIR/sample-mail-time" from the first run on, so later runs on
# the same data do not deliver it again. The messaging service keeps its state
# (discussions, groups, waiting messages, texts 红石工程师 has yet to answer,
# id counters...) in "$LM_DATA_DIR/messaging-service.db", so a later run on
# the same data carries on where the last stopped; a fresh data directory
# starts from the sample. A user the community service registered on the
# same data ("$LM_DATA_DIR/community-service.db") logs in to it with the
# token the community service gave him. Its chat-media file store keeps the pictures and
# voices it accepted in "$LM_DATA_DIR/messaging-files", on the port it had
# there before, so what an earlier run's messages point at still answers.
#
# LM_DATA_DIR, when set, is where the app keeps what it saves; a directory
# another run's app holds is refused (status 1) before anything is started.
# LM_MESSAGING_OPTIONS, when set, are more options of the messaging service
# (split at blanks), e.g. "--redstone-calls"; LM_COMMUNITY_OPTIONS the same
# for the community service, e.g. "--followed-users 22".
# LM_SHARED_SERVICES, when set, names a file through which two apps (each on
# a data directory of its own) use one pair of services: a runner that finds
# the file missing starts the services and writes their addresses into it
# (removing it when it stops them); one that finds it joins the services it
# names and starts none (its app must end before the first one's). A file
# whose services no longer answer (left by a run that was killed) is said so
# on standard error and replaced: that runner starts its own services. The
# runners take turns through an flock on "<file>.lock" beside it, held from
# the look at the file until it names the services (or until the runner
# joined): of two runners started at the same moment, the second waits while
# the first starts the services, then joins them.
set -euo pipefail

# A script's background job (a supervisor's, a CI job's) starts with SIGINT
# and SIGQUIT ignored, as a shell without job control starts it, and a signal
# ignored when a shell starts can be neither trapped nor reset there: INT to
# this runner would end nothing. It starts itself again with both at their
# defaults, as a command started at a terminal has them, before anything else.
# (SIGINT is bit 1 of the mask; bash sets SIGQUIT ignored for itself anyway.)
ignored=$(sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status 2>/dev/null || true)
if [ -n "$ignored" ] && (((0x$ignored >> 1) & 1)); then
  exec env --default-signal=INT,QUIT "$BASH" "$0" "$@"
fi

app=$1
peer=$2
messaging=${3:-}

# One app per data directory: a directory a running app holds is refused here
# too, before the setting file or the service state in it is touched.
source "$(dirname "$0")/data-directory.sh"
[ -z "${LM_DATA_DIR:-}" ] || refuse_data_directory_in_use "$LM_DATA_DIR"

work=$(mktemp -d)
pids=()  # the services started, stopped on exit
shared=${LM_SHARED_SERVICES:-}
joined=
# The services file's lock (fd 8), held while this runner decides whether
# to join or to start, and while it starts and names its services; no
# service or app inherits it.
if [ -n "$shared" ]; then
  exec 8>>"$shared.lock"
  flock 8
  [ -s "$shared" ] && joined=1
fi

# Whether something listens at the host and port of the address `$1`
# (http://127.0.0.1:<port>[/...]).
answers() {
  local rest=${1#http://} port
  rest=${rest%%/*}
  port=${rest##*:}
  [[ "$port" =~ ^[0-9]+$ ]] || return 1
  timeout 5 bash -c ': <>"/dev/tcp/${0}/${1}"' "${rest%:*}" "$port" 2>/dev/null
}
# A file a killed run left names services that are gone: joining them
# would leave the app with nothing to talk to.
if [ -n "$joined" ]; then
  named_origin=$(sed -n 's/^community //p' "$shared")
  named_navi=$(sed -n 's/^messaging //p' "$shared")
  if ! answers "$named_origin" || { [ -n "$named_navi" ] && ! answers "$named_navi"; }; then
    echo "run: the services named in $shared no longer answer; this app starts its own" >&2
    joined=
  fi
fi
cleanup() {
  # The file goes before its services, under the lock: a runner deciding
  # meanwhile finds either the file and services that answer, or no file.
  if [ -n "$shared" ] && [ -z "$joined" ]; then
    exec 8>>"$shared.lock"
    flock 8
    rm -f "$shared"
  fi
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# Starts a service and reads the address it prints as its first line into
# `address`, through a fifo held open on fd <fd> (so the service never writes
# into a closed pipe).
#   start_service <what> <name> <fd> <address pattern> <command...>
start_service() {
  local what=$1 name=$2 fd=$3 pattern=$4 line
  shift 4
  mkfifo "$work/$name-out"
  "$@" >"$work/$name-out" 2>"$work/$name-err" 8>&- &
  pids+=("$!")
  eval "exec $fd<\"\$work/$name-out\""
  if ! IFS= read -r -t 30 -u "$fd" line; then
    echo "run: the $what did not start" >&2
    cat "$work/$name-err" >&2 || true
    exit 1
  fi
  address=${line##* }
  # shellcheck disable=SC2254
  case "$address" in
    $pattern) ;;
    *) echo "run: unexpected $what line: $line" >&2; exit 1 ;;
  esac
}

if [ -n "$joined" ]; then
  origin=$(sed -n 's/^community //p' "$shared")
  navi=$(sed -n 's/^messaging //p' "$shared")
else
  # The community service keeps what it accepted in the data directory.
  state=()
  if [ -n "${LM_DATA_DIR:-}" ]; then
    mkdir -p "$LM_DATA_DIR"
    state=(--state "$LM_DATA_DIR/community-service.db")
  fi
  # shellcheck disable=SC2086
  start_service "community service" peer 3 'http://127.0.0.1:*' "$peer" --port 0 --sample "${state[@]}" \
    ${LM_COMMUNITY_OPTIONS:-}
  origin=$address
fi

if [ -n "$messaging" ] && [ -z "$joined" ]; then
  # The sample mail is sent when the data directory first ran with a
  # messaging service: a later run's service holds the same mail, which
  # the app pulled before.
  kept=()
  if [ -n "${LM_DATA_DIR:-}" ]; then
    mkdir -p "$LM_DATA_DIR"
    [ -s "$LM_DATA_DIR/sample-mail-time" ] || date +%s%3N >"$LM_DATA_DIR/sample-mail-time"
    kept=(--sample-time "$(cat "$LM_DATA_DIR/sample-mail-time")" --state "$LM_DATA_DIR/messaging-service.db"
      --community-state "$LM_DATA_DIR/community-service.db" --files "$LM_DATA_DIR/messaging-files")
  fi
  # Its first line is the navigation address.
  # shellcheck disable=SC2086
  start_service "messaging service" messaging 4 'http://127.0.0.1:*/navi.xml' \
    "$messaging" --portrait-origin "$origin" "${kept[@]}" ${LM_MESSAGING_OPTIONS:-}
  navi=$address
fi
if [ -n "$messaging" ] && [ -n "${LM_DATA_DIR:-}" ]; then
  mkdir -p -m 700 "$LM_DATA_DIR/Documents"
  printf '[url]\nnav=%s\n' "$navi" >"$LM_DATA_DIR/Documents/setting"
  # The navigation an earlier run cached names that run's service.
  rm -f "$LM_DATA_DIR/Documents/navcache"
fi
if [ -n "$shared" ] && [ -z "$joined" ]; then
  printf 'community %s\nmessaging %s\n' "$origin" "${navi:-}" >"$shared.new"
  mv "$shared.new" "$shared"
fi
# Decided, and the services named: the next runner may look.
[ -z "$shared" ] || exec 8>&-

# A stop of this runner (TERM, HUP, INT) ends the app first, in its own way
# (what it keeps is saved, "bye"), then the services: the signal is passed
# on to the app and the runner waits for its end. The app runs in the
# background so that the runner can take a signal meanwhile (a trap runs only
# once a foreground command has ended), with this script's standard input
# (a script's background job would read /dev/null) and SIGINT and SIGQUIT at
# their defaults (such a job has them ignored), so Ctrl-C and Ctrl-\ reach it
# as they reach any foreground command. Without job control it stays in this
# script's process group, the terminal's foreground group, and reads the
# terminal as a foreground command does.
app_pid=
stop_signal=
pass_on() {
  stop_signal=$1
  [ -z "$app_pid" ] || kill -s "$1" "$app_pid" 2>/dev/null || true
}
trap 'pass_on TERM' TERM
trap 'pass_on HUP' HUP
trap 'pass_on INT' INT
# The shell's own report of a command ended by a signal ("<this script's
# path>: line N: <pid> Killed ...") is left out (the braces' standard error
# goes nowhere while the app's is the script's); the end is said here once,
# in a line of its own.
status=0
{
  LM_COMMUNITY_ORIGIN=$origin env --default-signal=INT,QUIT "$app" <&0 2>&3 3>&- &
  app_pid=$!
  # A signal taken before the app's id was known.
  [ -z "$stop_signal" ] || kill -s "$stop_signal" "$app_pid" || true
  # Each signal taken ends a wait early: waited for again until the app has
  # gone; the shell keeps its status for the last wait.
  while kill -0 "$app_pid"; do wait "$app_pid" || true; done
  wait "$app_pid" || status=$?
} 3>&2 2>/dev/null
# Ended by an interrupt or a closed pipe it says nothing, as the shell would.
if [ "$status" -gt 128 ] && [ "$status" -ne 130 ] && [ "$status" -ne 141 ]; then
  echo "run: $(basename "$app") was stopped by signal $((status - 128))" \
    "($(kill -l "$((status - 128))" 2>/dev/null || echo unknown))" >&2
fi
exit $status

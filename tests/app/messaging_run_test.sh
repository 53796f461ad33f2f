#!/usr/bin/env bash
# The local messaging service of local runs: messaging_peer prints its
# navigation address first and that navigation names its KMTP server and its
# chat-media file store (which answers); a session started with it gets the address in the data directory's
# "Documents/setting" and runs as before.
# Each port of a ports file that another program holds ends the start at
# once with status 1 and a line naming that port and its server.
# The file store's directory: a second service started on it while the first
# runs is refused, saying why; the first, killed, leaves no lock behind. A
# folder and files of the user's in its files folder (one named like a
# temporary file of an earlier store) and a link named like a key (to a file
# that cannot be read) are left as they are, the link not followed, and the
# app runs; a file there the service cannot read stops the run, and the
# runner says why.
# A services file (LM_SHARED_SERVICES) whose services no longer answer is
# said so; the runner starts its own services, the session works on them,
# and the file goes when they stop. Two runners started at once on one
# services file end up on one set of services.
#
#   messaging_run_test.sh <runner> <app> <community_peer> <messaging_peer>
set -euo pipefail
source "$(dirname "$0")/../support/app_session.sh"
runner=$1 app=$2 peer=$3 messaging=$4

# Prints four free loopback ports as a ports file names them (navigation,
# KMTP and file store on TCP, the call server on UDP) and holds the one at
# index $1 (the others let go) until it is killed.
cat >"$data/hold-port.py" <<'PY'
import signal, socket, sys
held = int(sys.argv[1])
socks = [socket.socket(socket.AF_INET, socket.SOCK_DGRAM if i == 3 else socket.SOCK_STREAM) for i in range(4)]
for s in socks:
    s.bind(("127.0.0.1", 0))
print(" ".join(str(s.getsockname()[1]) for s in socks), flush=True)
for i, s in enumerate(socks):
    if i != held:
        s.close()
if held != 3:
    socks[held].listen()
signal.pause()
PY
servers=(navigation KMTP 'file store' 'call server')
for held in 0 1 2 3; do
  mkfifo "$data/held-$held"
  python3 "$data/hold-port.py" "$held" >"$data/held-$held" &
  holder=$!
  exec 7<"$data/held-$held"
  IFS= read -r -t 30 taken <&7 || true
  read -r -a numbers <<<"$taken"
  echo "$taken" >"$data/ports-$held"
  status=0
  timeout 60 "$messaging" --ports-file "$data/ports-$held" >/dev/null 2>"$data/ports-err" || status=$?
  kill "$holder"
  wait "$holder" || true
  exec 7<&-
  refused="messaging_peer: cannot listen on 127.0.0.1:${numbers[$held]:-} (${servers[$held]})"
  if [ "$status" -ne 1 ] || ! grep -qxF -- "$refused" "$data/ports-err"; then
    echo "a taken ${servers[$held]} port: status $status, not refused as \"$refused\": $(cat "$data/ports-err")"; failed=1
  fi
done

kept="$data/messaging-files"
mkfifo "$data/messaging-out"
"$messaging" --files "$kept" >"$data/messaging-out" 2>"$data/messaging-err" &
pid=$!
exec 5<"$data/messaging-out"
IFS= read -r -t 30 first <&5
IFS= read -r -t 30 second <&5
IFS= read -r -t 30 third <&5
navi=${first##* }
kmtp=${second##* }
files=${third##* }
reply=$(curl -s --max-time 10 -X POST -d 'token=sample-token-10001' -H 'appId: app-key' "$navi" || true)
missing=$(curl -s --max-time 10 -o /dev/null -w '%{http_code}' "http://$files/image%2Fjpeg%2Fnone" || true)
# Refused, it ends at once; started, it would print its navigation address.
mkfifo "$data/second-out"
"$messaging" --files "$kept" >"$data/second-out" 2>"$data/second-err" &
second_pid=$!
exec 6<"$data/second-out"
if IFS= read -r -t 30 -u 6 _; then kill "$second_pid"; fi
refusal=0
wait "$second_pid" || refusal=$?
exec 6<&-
refused="messaging_peer: cannot keep the file store in $kept: in use by another file store (process $pid)"
if [ "$refusal" -ne 1 ] || ! grep -qxF -- "$refused" "$data/second-err"; then
  echo "a second service on $kept was not refused ($refusal): $(cat "$data/second-err")"; failed=1
fi
kill -KILL "$pid"
wait "$pid" || true
exec 5<&-
case "$first" in
  "messaging peer navigation http://127.0.0.1:"*/navi.xml) ;;
  *) echo "unexpected first line: $first"; failed=1 ;;
esac
if ! grep -qF "<server>$kmtp</server>" <<<"$reply"; then
  echo "the navigation reply does not name $kmtp: $reply"; failed=1
fi
if ! grep -qF "<uploadServer>$files</uploadServer>" <<<"$reply" || [ "$missing" != 404 ]; then
  echo "the file store $files is not named or does not answer ($missing): $reply"; failed=1
fi

mkdir -p "$kept/files/photos"
echo notes >"$kept/files/notes.txt"
echo notes >"$kept/files/notes.backup"
ln -s /proc/self/mem "$kept/files/image%2Fjpeg%2Fmem"
status=0
printf '%s\n' 'quit' | LM_DATA_DIR="$data" "$runner" "$app" "$peer" "$messaging" >"$out" 2>"$err" || status=$?
[ "$status" -eq 0 ] || { echo "a run beside what is not the file store's ended with $status"; failed=1; }
[ -d "$kept/files/photos" ] && [ "$(cat "$kept/files/notes.txt")" = notes ] &&
  [ "$(cat "$kept/files/notes.backup")" = notes ] && [ -L "$kept/files/image%2Fjpeg%2Fmem" ] ||
  { echo "the file store's folder lost what was not its own: $(ls "$kept/files")"; failed=1; }
setting=$(cat "$data/Documents/setting")
if ! grep -qxE 'nav=http://127\.0\.0\.1:[0-9]+/navi\.xml' <<<"$setting" || [ "$(head -n 1 <<<"$setting")" != "[url]" ]; then
  echo "unexpected setting file: $setting"; failed=1
fi
expect 'title="首页"'
expect 'bye'
finish

# Reading it fails: another process holds a write lease on it, which refuses
# an open that must not wait (the holder ignores the SIGIO that tells it).
echo leased >"$kept/files/image%2Fjpeg%2Fleased"
mkfifo "$data/lease-out"
python3 - "$kept/files/image%2Fjpeg%2Fleased" >"$data/lease-out" <<'PY' &
import fcntl, os, signal, sys
signal.signal(signal.SIGIO, signal.SIG_IGN)
fd = os.open(sys.argv[1], os.O_RDWR)
fcntl.fcntl(fd, fcntl.F_SETLEASE, fcntl.F_WRLCK)
print("held", flush=True)
signal.pause()
PY
holder=$!
exec 7<"$data/lease-out"
IFS= read -r -t 30 held <&7 || true
[ "$held" = held ] || { echo "no lease on the file"; failed=1; }
status=0
printf '%s\n' 'quit' | LM_DATA_DIR="$data" "$runner" "$app" "$peer" "$messaging" >"$out" 2>"$err" || status=$?
kill "$holder"
wait "$holder" || true
exec 7<&-
[ "$status" -eq 1 ] || { echo "a run over a file the service cannot read ended with $status"; failed=1; }
for line in 'run: the messaging service did not start' \
  "messaging_peer: cannot keep the file store in $kept/files/image%2Fjpeg%2Fleased: Resource temporarily unavailable"; do
  grep -qxF -- "$line" "$err" || { echo "missing from the runner's errors: $line"; failed=1; }
done
finish

# A services file a killed run left behind (LM_SHARED_SERVICES): nothing
# listens at the ports it names any more. The runner says so, starts its own
# services and writes them there; the app's chats come from them; the runner
# removes the file once it stops them.
fresh="$data/fresh"
mkdir -p "$fresh"
data=$fresh save_sample_login
read -r dead_origin dead_navi < <(python3 -c '
import socket
socks = [socket.socket() for _ in range(2)]
for s in socks:
    s.bind(("127.0.0.1", 0))
print(" ".join(str(s.getsockname()[1]) for s in socks))')
printf 'community http://127.0.0.1:%s\nmessaging http://127.0.0.1:%s/navi.xml\n' "$dead_origin" "$dead_navi" \
  >"$data/services"
status=0
printf '%s\n' 'view compact' 'tab 聊天' 'quit' |
  LM_SHARED_SERVICES="$data/services" LM_DATA_DIR="$fresh" "$runner" "$app" "$peer" "$messaging" >"$out" 2>"$err" ||
  status=$?
[ "$status" -eq 0 ] || { echo "a run beside a stale services file ended with $status"; failed=1; }
stale="run: the services named in $data/services no longer answer; this app starts its own"
grep -qxF -- "$stale" "$err" || { echo "the runner did not say the services file was stale: $(cat "$err")"; failed=1; }
compact_after 'tab 聊天' | screen_holds 'the chat tab on the services started instead' '红石工程师'
[ ! -e "$data/services" ] || { echo "the services file outlived the services: $(cat "$data/services")"; failed=1; }
finish

# Two runners started at the same moment with one services file: the first
# to look at it starts the services and names them there; the other waits
# for that, then joins them. Both apps are pointed at one messaging service,
# and one data directory alone holds the services' state. The one that
# joined quits first, as it must.
both="$data/both"
mkdir -p "$both/a" "$both/b"
mkfifo "$both/a.in" "$both/b.in"
declare -A runner_pid
for name in a b; do
  LM_SHARED_SERVICES="$both/services" LM_DATA_DIR="$both/$name" "$runner" "$app" "$peer" "$messaging" \
    <"$both/$name.in" >"$both/$name.out" 2>"$both/$name.err" &
  runner_pid[$name]=$!
done
# Each runner starts as its input opens: one right after the other.
exec 5>"$both/a.in" 6>"$both/b.in"
trap 'exec 5>&- 6>&- 2>/dev/null; wait 2>/dev/null || true; rm -rf "$data"' EXIT
# Each runner writes its app's setting once it has joined or started the
# services.
for name in a b; do
  until [ -s "$both/$name/Documents/setting" ]; do
    kill -0 "${runner_pid[$name]}" 2>/dev/null || { echo "runner $name ended: $(cat "$both/$name.err")"; break; }
    sleep 0.1
  done
done
navigation() { sed -n 's/^nav=//p' "$both/$1/Documents/setting" 2>/dev/null; }
if [ -z "$(navigation a)" ] || [ "$(navigation a)" != "$(navigation b)" ]; then
  echo "the two apps were pointed at two messaging services: $(navigation a), $(navigation b)"; failed=1
fi
owners=()
for name in a b; do [ ! -e "$both/$name/messaging-service.db" ] || owners+=("$name"); done
if [ "${#owners[@]}" -ne 1 ]; then
  echo "services started by ${#owners[@]} runners (${owners[*]}), not one"; failed=1
fi
joiner=b
[ "${owners[0]:-a}" = a ] || joiner=a
for name in "$joiner" $([ "$joiner" = a ] && echo b || echo a); do
  [ "$name" = a ] && echo quit >&5 || echo quit >&6
  status=0
  wait "${runner_pid[$name]}" || status=$?
  [ "$status" -eq 0 ] || { echo "runner $name ended with $status: $(cat "$both/$name.err")"; failed=1; }
done
exec 5>&- 6>&-
[ ! -e "$both/services" ] || { echo "the services file outlived its services"; failed=1; }
[ "$failed" -eq 0 ] || cat "$both"/*.out "$both"/*.err
finish

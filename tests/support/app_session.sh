# Shared steps of the piped app sessions (sourced by tests/*/..._session_test.sh).
#
#   source tests/support/app_session.sh
#   run_session <runner> <app> <peer> <command>...   # one command per argument
#   run_messaging_session <runner> <app> <peer> <messaging_peer> <command>...
#                                                    # with the local messaging service too
#   save_sample_login                                # before run_session: start logged in as 10001
#   save_login_of <id> <nickname> <level> <progress> <city>   # ... as another sample user
#   expect '<text the output must hold>'
#   expect_line '<extended regex a line must match>'
#   expect_after '<line>' '<text>'                   # held somewhere after the first line holding <line>
#   expect_absent '<text>'                           # held nowhere in the output
#   screen_after '<command>' [n]                     # the tree printed after the n-th such command line
#   compact_after '<command>' [n]                    # the same for a `view compact` session's screen
#   printed_after '<command>' [n]                    # all the n-th such command printed, to the next
#                                                    # command line: its reply, every screen printed
#                                                    # after it, and the banners that went before one
#                                                    # showed them ("... (gone before the screen settled)")
#   screen_holds / screen_lacks '<what>' '<text>'... # on a screen given on standard input
#   ... | input_has <grep options> <pattern>        # standard input, read whole, holds a match
#   to_chat_with <user>                              # the commands opening steve's chat with <user>
#   finish                                           # prints the output and fails when anything was missing
#   write_service_ports <file>                       # four ports a restarted service can take again
#
# The session's output is in $out, the app's console in $err; $data is its
# data directory, removed on exit.

data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
out="$data/out.txt"
err="$data/err.txt"
failed=0

run_session() {
  local runner=$1 app=$2 peer=$3
  shift 3
  local status=0
  printf '%s\n' "$@" | LM_DATA_DIR="$data" "$runner" "$app" "$peer" >"$out" 2>"$err" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "app exited with $status"; cat "$out" "$err"; exit 1
  fi
}

run_messaging_session() {
  local runner=$1 app=$2 peer=$3 messaging=$4
  shift 4
  local status=0
  printf '%s\n' "$@" | LM_DATA_DIR="$data" "$runner" "$app" "$peer" "$messaging" >"$out" 2>"$err" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "app exited with $status"; cat "$out" "$err"; exit 1
  fi
}

# Writes a ports file (navigation, KMTP, file store and call server ports)
# for a messaging service that a session stops and starts again on the same
# addresses. The ports lie below the kernel's ephemeral range: a free port
# the service took from that range could meanwhile become the local port of
# any connection or the port of any other listener on the machine (tests
# run side by side), and the service could not come back on it. Below it
# only such chosen ports are taken; one that answers now is passed over.
write_service_ports() {
  local low _ chosen=() port
  read -r low _ </proc/sys/net/ipv4/ip_local_port_range
  while ((${#chosen[@]} < 4)); do
    port=$((10000 + (RANDOM * 32768 + RANDOM) % (low - 10000)))
    [[ " ${chosen[*]} " == *" $port "* ]] && continue
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && continue
    chosen+=("$port")
  done
  echo "${chosen[*]}" >"$1"
}

# The saved login of sample user 方块小王子 (10001), restored at launch.
save_sample_login() {
  save_login_of 10001 方块小王子 12 0.35 北京
}

# The saved login of sample user <id> (nickname, level, progress, city),
# with the sample world's messaging id and token, replacing any other.
save_login_of() {
  cat >"$data/UserDefaults.json" <<JSON
{"UserLoginId":$1,"UserNickName":"$2","UserLevel":$3,"UserProcess":$4,"UserAvatar":"",
 "UserAddress":"$5","UserLumora_ID":"u$1","UserLumora_Token":"sample-token-$1"}
JSON
}

expect_line() {
  if ! grep -qE -- "$1" "$out"; then
    echo "missing from the app's output: $1"
    failed=1
  fi
}

expect() {
  if ! grep -qF -- "$1" "$out"; then
    echo "missing from the app's output: $1"
    failed=1
  fi
}

expect_after() {
  local from
  from=$(grep -nF -- "$1" "$out" | head -n 1 | cut -d: -f1)
  if [ -z "$from" ] || ! tail -n "+$from" "$out" | grep -F -- "$2" >/dev/null; then
    echo "missing after '$1': $2"
    failed=1
  fi
}

expect_absent() {
  if grep -qF -- "$1" "$out"; then
    echo "in the app's output, but must not be: $1"
    failed=1
  fi
}

# The `nth` (default first) screen printed after the command line `$1` (its
# tree), on standard output.
screen_after() {
  awk -v command="> $1" -v nth="${2:-1}" '
    $0 == command && ++seen == nth { found = 1; next }
    found && /^==== screen ====$/ { inside = 1 }
    inside { print }
    inside && /^================$/ { exit }' "$out"
}
# The same for a session that said `view compact`: the screen under its
# heading ("==== <name> ====").
compact_after() {
  awk -v command="> $1" -v nth="${2:-1}" '
    $0 == command && ++seen == nth { found = 1; next }
    found && /^==== / { inside = 1 }
    inside { print }
    inside && /^================$/ { exit }' "$out"
}
# All the terminal printed after the `nth` (default first) command line `$1`
# up to the next command line, on standard output: what a command's outcome
# is read from when it may show only for a while (a banner lives 2 s on the
# app's clock, however long the screen after it takes to settle).
printed_after() {
  awk -v command="> $1" -v nth="${2:-1}" '
    found && /^> / { exit }
    found { print }
    $0 == command && ++seen == nth { found = 1 }' "$out"
}
# Fails unless the screen on standard input holds every text given. Both
# also mark the failure in the data directory, so it counts when they run at
# the end of a pipeline (a subshell): `screen_after x | screen_holds ...`.
# Whether standard input, read to its end, holds a line grep finds with the
# options and pattern given (`... | input_has -F 'text'`). A pipe into
# `grep -q` is not the same under pipefail: grep leaves at its first match,
# and a writer still writing dies of SIGPIPE, failing the pipe.
input_has() {
  local text
  text=$(cat)
  grep -q "$@" <<<"$text"
}
screen_holds() {
  local what=$1 shown
  shown=$(cat)
  shift
  for want in "$@"; do
    if ! grep -qF -- "$want" <<<"$shown"; then echo "$what lacks $want"; failed=1; touch "$data/failed"; fi
  done
}
screen_lacks() {
  local what=$1 shown
  shown=$(cat)
  shift
  for unwanted in "$@"; do
    if grep -qF -- "$unwanted" <<<"$shown"; then echo "$what still shows $unwanted"; failed=1; touch "$data/failed"; fi
  done
}

# The commands that open the chat with user `$1` (a friend of steve's) from
# his page in the backpack, one per line.
to_chat_with() {
  printf '%s\n' 'menu' 'tap 我的背包' 'tap 砖友' "tap $1" 'tap 和TA聊天'
}

# Fails when a command of the session found nothing to act on.
expect_every_command_reacted() {
  if grep -qF 'nothing reacted to' "$out"; then
    echo "a command found nothing to tap"; failed=1
  fi
}

finish() {
  if [ "$failed" -ne 0 ] || [ -e "$data/failed" ]; then cat "$out" "$err"; exit 1; fi
}

# A live session: the runner and app run in the background, reading commands
# from a fifo, while the script acts beside them. The runner starts as a
# script's background job, as a supervisor starts it: with SIGINT and SIGQUIT
# ignored (a shell without job control ignores them for such a job); with
# live_signals=default at their defaults instead, as a command started at a
# terminal has them.
#   start_live_session <runner> <app> <peer> <messaging_peer>   # output in $out, console in $err
#   start_pty_session <runner> <app> <peer> <messaging_peer>
#                                      # the same on a pseudo-terminal, as a person at a terminal
#                                      # runs it: what is sent is typed there; $out holds what the
#                                      # terminal shows (the app's output and standard error, the
#                                      # echo of what is typed); the terminal's settings (`stty -g`)
#                                      # before the runner starts and after it ends go to
#                                      # $data/stty.before and $data/stty.after
#   send <command>...                  # one command per argument
#   press <keys>                       # keys typed without a line end ($'\x04': Ctrl-D)
#   await_output '<text>' [n]          # until the output holds the text n times (default 1);
#                                      # fails when the app ended first
#   app_pid                            # the app's process id (the data directory's lock file names it)
#   screen_until '<text>' <rounds> [without]
#                                      # prints `screen` until it holds (or no longer holds) the
#                                      # text; the last screen in $last; false after `rounds`
#   end_live_session                   # ends the input; the runner's exit status in $live_status
#                                      # (on a pseudo-terminal: the end of the input is Ctrl-D
#                                      # once nothing typed waits unread; $out then loses the
#                                      # terminal's carriage returns)
#   live_also=<pid>                    # a process the script started beside the session (a service
#                                      # started again), stopped when the script ends
#   hold_messaging_service             # stops the session's messaging service (SIGSTOP): its
#                                      # connections stay up and nothing is answered until
#   release_messaging_service          # lets it go on (SIGCONT); a script that ends while it is
#                                      # held lets it go first
live_pid=
live_also=
held_service=
live_pty=
start_live_session() {
  local runner=$1 app=$2 peer=$3 messaging=$4
  rm -f "$data/in"
  mkfifo "$data/in"
  local start=()
  [ "${live_signals:-}" != default ] || start=(env --default-signal=INT,QUIT)
  LM_DATA_DIR="$data" "${start[@]}" "$runner" "$app" "$peer" "$messaging" \
    <"$data/in" >"$out" 2>"$err" &
  live_pid=$!
  live_pty=
  end_live_session_on_exit
}

start_pty_session() {
  local runner=$1 app=$2 peer=$3 messaging=$4
  rm -f "$data/in"
  mkfifo "$data/in"
  # The shell around the runner takes a Ctrl-C (a trap, which the runner
  # does not inherit) and goes on to read the settings after it.
  SHELL=$(command -v bash) script -qec "trap : INT; stty -g >'$data/stty.before'
    LM_DATA_DIR='$data' '$runner' '$app' '$peer' '$messaging'
    status=\$?; stty -g >'$data/stty.after'; exit \$status" /dev/null <"$data/in" >"$out" 2>"$err" &
  live_pid=$!
  live_pty=1
  end_live_session_on_exit
}

# A script that stops early still ends the app: its input ends.
end_live_session_on_exit() {
  exec 7>"$data/in"
  trap 'release_messaging_service 2>/dev/null || true
    exec 7>&- 2>/dev/null; [ -z "$live_pid" ] || wait "$live_pid" 2>/dev/null || true
    [ -z "$live_also" ] || { kill "$live_also"; wait "$live_also"; } 2>/dev/null || true; rm -rf "$data"' EXIT
}

send() { printf '%s\n' "$@" >&7; }
press() { printf '%s' "$1" >&7; }

hold_messaging_service() {
  # The runner that started the service and the app (on a pseudo-terminal,
  # under `script` and its shell).
  local runner=$live_pid
  [ -z "$live_pty" ] || runner=$(ps -o ppid= -p "$(app_pid)" | tr -d ' ')
  held_service=$(pgrep -P "$runner" -x messaging_peer)
  [ -n "$held_service" ] || { echo "no messaging service to hold"; exit 1; }
  kill -STOP "$held_service"
}
release_messaging_service() {
  [ -z "$held_service" ] || kill -CONT "$held_service"
  held_service=
}

await_output() {
  local want=$1 n=${2:-1}
  # The text from a file: a long one (a line of 50,000 characters) is more
  # than one argument may hold.
  while [ "$(grep -cF -f <(printf '%s\n' "$want") "$out")" -lt "$n" ]; do
    if ! kill -0 "$live_pid" 2>/dev/null; then
      [ "$(grep -cF -f <(printf '%s\n' "$want") "$out")" -ge "$n" ] && return 0
      echo "the app ended before its output held: $want"; cat "$out" "$err"; exit 1
    fi
    sleep 0.1
  done
}

app_pid() { head -n 1 "$data/app.lock"; }

# Prints the screen (compact view) again until it holds `$1` (or, with `$3`
# "without", no longer holds it), a second of the app's own running between
# two prints, at most `$2` times; the last screen printed is in $last.
last=
screen_until() {
  local want=$1 rounds=$2 mode=${3:-with} printed
  for ((round = 1; round <= rounds; round++)); do
    printed=$(grep -cx '> screen' "$out" || true)
    send 'wait 1' 'screen'
    await_output '> screen' $((printed + 1))
    # The screen is printed whole once the next command line is echoed.
    send 'wait 0'
    await_output '> wait 0' "$((printed + 1))"
    last=$(compact_after 'screen' $((printed + 1)))
    if grep -qF -- "$want" <<<"$last"; then
      [ "$mode" = with ] && return 0
    elif [ "$mode" = without ]; then
      return 0
    fi
  done
  return 1
}

end_live_session() {
  exec 7>&-
  live_status=0
  wait "$live_pid" || live_status=$?
  live_pid=
  if [ -n "$live_pty" ]; then
    tr -d '\r' <"$out" >"$out.lf"
    mv "$out.lf" "$out"
  fi
}

# Two apps on one pair of services, each a live session on a data directory
# of its own ($data/<name>), steered from the script:
#   start_app <name> <runner> <app> <peer> <messaging> <id> <nickname> <level> <progress> <city>
#                                      # logged in as that sample user on its first start (a
#                                      # start again keeps what its directory holds); the first
#                                      # app starts the services, the next ones join them
#   send_to <name> <command>...        # one command per argument
#   app_screen_until <name> '<text>' [rounds]
#                                      # prints that app's `screen` (compact view), a second of
#                                      # its own running between two, until it holds the text;
#                                      # the last screen in $last; false after `rounds` (default 30)
#   app_screen_until_line <name> '<extended regex>' [rounds]
#                                      # the same until a whole line of it matches (a call's
#                                      # running time, whatever it has reached: '[0-9]{2}:[0-9]{2}')
#   end_app <name>                     # ends that app (not the first: its runner runs the
#                                      # services); false when it exited with another status
#                                      # than 0; start_app with the same name starts it again
#                                      # on its data directory
#   end_apps                           # ends every app, the last started first; false when one
#                                      # exited with another status than 0
# An app's output is in $data/<name>.out, its console in $data/<name>.err.
declare -A app_fd app_pids
apps=()
start_app() {
  local name=$1 runner=$2 app=$3 peer=$4 messaging=$5 dir="$data/$1" fd
  shift 5
  mkdir -p "$dir"
  # Started again, an app finds its directory as it left it (its login and
  # its device's identity).
  [ -e "$dir/UserDefaults.json" ] || data=$dir save_login_of "$@"
  rm -f "$data/$name.in"
  mkfifo "$data/$name.in"
  LM_SHARED_SERVICES="$data/services" LM_DATA_DIR="$dir" "$runner" "$app" "$peer" "$messaging" \
    <"$data/$name.in" >"$data/$name.out" 2>"$data/$name.err" &
  app_pids[$name]=$!
  exec {fd}>"$data/$name.in"
  app_fd[$name]=$fd
  [[ " ${apps[*]} " == *" $name "* ]] || apps+=("$name")
  # The first app's runner names the services it started.
  while [ ! -s "$data/services" ]; do
    if ! kill -0 "${app_pids[$name]}" 2>/dev/null; then
      echo "$name: the app ended before the services started"; cat "$data/$name.out" "$data/$name.err"; exit 1
    fi
    sleep 0.1
  done
  trap 'end_apps >/dev/null || true; rm -rf "$data"' EXIT
}

send_to() {
  local name=$1
  shift
  printf '%s\n' "$@" >&"${app_fd[$name]}"
}

app_screen_until() { screen_of_app_until "$1" -F "$2" "${3:-30}"; }
app_screen_until_line() { screen_of_app_until "$1" -xE "$2" "${3:-30}"; }
# app_screen_until's loop: until a line of the screen matches `$3` as grep
# takes it with the options `$2`.
screen_of_app_until() {
  local name=$1 how=$2 want=$3 rounds=$4 round
  for ((round = 1; round <= rounds; round++)); do
    print_app_screen "$name" 1 || return 1
    if grep -q "$how" -- "$want" <<<"$last"; then return 0; fi
  done
  return 1
}
# Prints `name`'s screen (compact view) after `$2` seconds of the app's own
# running (0: at once, after the commands sent before it); it is in $last.
print_app_screen() {
  local name=$1 pause=$2 output="$data/$1.out" printed waited
  printed=$(grep -cx '> screen' "$output" || true)
  waited=$(grep -cx '> wait 0' "$output" || true)
  [ "$pause" -eq 0 ] || send_to "$name" "wait $pause"
  send_to "$name" 'screen' 'wait 0'
  # The screen is printed whole once the next command line is echoed.
  while [ "$(grep -cx '> wait 0' "$output" || true)" -le "$waited" ]; do
    if ! kill -0 "${app_pids[$name]}" 2>/dev/null; then
      echo "$name: the app ended"; cat "$output" "$data/$name.err"; return 1
    fi
    sleep 0.1
  done
  last=$(out=$output compact_after 'screen' $((printed + 1)))
}

end_app() {
  local name=$1 fd=${app_fd[$1]}
  send_to "$name" 'quit'
  exec {fd}>&-
  unset "app_fd[$name]"
  wait "${app_pids[$name]}" || { echo "$name: the app exited with $?"; return 1; }
}

end_apps() {
  local i name fd status=0
  for ((i = ${#apps[@]} - 1; i >= 0; i--)); do
    name=${apps[$i]}
    [ -n "${app_fd[$name]:-}" ] || continue
    send_to "$name" 'quit'
    fd=${app_fd[$name]}
    exec {fd}>&-
    unset "app_fd[$name]"
    wait "${app_pids[$name]}" || { echo "$name: the app exited with $?"; status=1; }
  done
  return $status
}

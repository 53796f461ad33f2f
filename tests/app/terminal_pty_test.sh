#!/usr/bin/env bash
# Runs the app on a pseudo-terminal, as a person at a terminal does, typing
# its commands there, three times over one data directory:
# 1. it prints the compact screen by default: the home tab's title, its
#    numbered controls and tab bar, and no view tree; before the home screen
#    only screens (the launch screen, headed with the app's name), no console
#    line: those are in the data directory's console log. A typed line is
#    shown once, by the terminal's echo. `quit` typed during `wait 600` ends
#    the session at once.
# 2. logged in, the answer of 红石工程师 comes while a line is half typed (his
#    service held until the half line shows): the screen starts on a row of
#    its own and the half line is shown again after it; Backspace and the
#    rest then make the line that runs. Backspace takes back 👍🏽 whole. A
#    typed line reaches a thread's reply bar whole: 1,400 × 截
#    (4,205 bytes, past the 4,095 a terminal's own line editing keeps), then
#    50,000 of them; a line past 60,000 characters is refused in words and
#    types nothing. Ctrl-D during `wait 600` ends the session at once.
# 3. Ctrl-C during `wait 600`, a line half typed (the terminal signals the
#    runner, the app and the services) ends it with one "bye" on a row of its
#    own, the half line not shown again, and nothing else said.
# After each run the terminal has the settings it had before.
#
#   terminal_pty_test.sh <runner> <app> <community_peer> <messaging_peer>
set -euo pipefail
source "$(dirname "$0")/../support/app_session.sh"
runner=$1 app=$2 peer=$3 messaging=$4

# Ends the run once "bye" is out (the test's time limit catches a session
# that goes on), and checks the run's exit status and the terminal's
# settings.
end_run() {
  await_output 'bye'
  end_live_session
  [ "$live_status" -eq 0 ] || { echo "run $1: exit status $live_status"; failed=1; }
  if ! cmp -s "$data/stty.before" "$data/stty.after"; then
    echo "run $1: the terminal's settings changed: $(cat "$data/stty.before") -> $(cat "$data/stty.after")"
    failed=1
  fi
}

start_pty_session "$runner" "$app" "$peer" "$messaging"
await_output '==== 首页 ===='
send 'tab 1'
await_output 'the tab 首页 is shown already'
send 'wait 600'
await_output 'wait 600'
send 'quit'
end_run 1
expect_line '^==== 首页 ====$'
expect_line '^\[[0-9]+\] 首页\*  \[[0-9]+\] 直播  \[[0-9]+\] 聊天  \[[0-9]+\] 社区$'
expect_line '\[[0-9]+\] 登录更精彩'
if grep -qF 'Window (' "$out"; then
  echo "a terminal got the view tree"; failed=1
fi
if grep -qF '==== screen ====' "$out"; then
  echo "a screen without a heading of its own"; failed=1
fi
# Every line before the home screen belongs to a screen.
stray=$(awk '/^==== 首页 ====$/ { exit }
             /^==== .* ====$/ { inside = 1; next }
             /^================$/ { inside = 0; next }
             !inside { print }' "$out")
if [ -n "$stray" ]; then
  echo "lines outside a screen before the home screen:"; echo "$stray"; failed=1
fi
# A line typed on a terminal shows once: the terminal's echo, not repeated
# by the app.
expect_absent '> tab 1'
if [ "$(grep -cxF 'tab 1' "$out")" -ne 1 ]; then
  echo "the typed line shows $(grep -cxF 'tab 1' "$out") times"; failed=1
fi
if ! grep -qxF '多线程调用三方库.' "$data/console.log"; then
  echo "the console log lacks the start-up line"; failed=1
fi
finish

# 截 repeated `$1` times.
jie() { printf '截%.0s' $(seq "$1"); }
save_sample_login
start_pty_session "$runner" "$app" "$peer" "$messaging"
await_output '==== 首页 ===='
send 'tab 聊天' 'tap 红石工程师' 'tap chat_input_textView' 'type 先发这句'
await_output '{先发这句}'
# His answer cannot come before the half line shows.
hold_messaging_service
send 'enter'
press 'type 半句话'
await_output 'type 半句话'
release_messaging_service
await_output '收到：先发这句'
press $'\x7F截\n'
await_output '{半句截}'
send "type e👍🏽"$'\x7F' 'enter'
await_output '收到：半句截e'
# Typed ahead: run in order, each once the screen has settled.
send 'back' 'tab 社区' 'tap 红石\n科技' 'tap 红石中继器延迟详解' 'tap 回复' "type $(jie 1400)" 'clear' \
  "type $(jie 50000)" "type $(jie 60001)" 'type 截'
await_output "{$(jie 50001)}"
send 'wait 600'
await_output 'wait 600'
press $'\x04'
end_run 2
# The row after the screen that brought the answer: the half line again,
# then what Backspace and the rest did to it.
after=$(awk '/收到：先发这句/ { answered = 1 } answered && /^================$/ { getline; print; exit }' "$out")
if [ "$after" != $'type 半句话\b \b\b \b截' ]; then
  echo "after the answer's screen: '$after', not the half line shown again"; failed=1
fi
expect_line '· 收到：半句截e$'
expect "{$(jie 1400)}"
expect "nothing reacted to: type $(jie 195)… (a line takes at most 60000 characters; none of this one was run)"
finish

start_pty_session "$runner" "$app" "$peer" "$messaging"
await_output '==== 首页 ===='
send 'wait 600'
await_output 'wait 600'
press 'tap 半行'
await_output 'tap 半行'
press $'\x03'
end_run 3
if [ "$(grep -cx 'bye' "$out")" -ne 1 ]; then echo "run 3: \"bye\" $(grep -cx 'bye' "$out") times"; failed=1; fi
if [ "$(tail -n 2 "$out")" != $'tap 半行\nbye' ]; then echo "run 3: the half line not left above \"bye\""; failed=1; fi
if grep -E '^run:|line [0-9]+:|Killed|Terminated|Interrupt' "$out"; then echo "run 3: more than bye said"; failed=1; fi
finish

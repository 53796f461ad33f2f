#!/usr/bin/env bash
# Calls between two running apps on one pair of services (pixel's runner
# runs them): steve (方块小王子) calls pixel (像素画家) from their chat, pixel
# answers ("来电话了", 应答) and both screens show the running call; steve's
# 结束 closes the call on both. The second call, the same in every byte of its
# acceptance and its end, connects and ends on both sides as the first did.
# Then steve's app quits right after the end and starts again at once; the
# third call's end, the same bytes as the second's sent just before the quit,
# still closes pixel's call (a new end, not taken for a resend of the last).
# A fourth call comes while pixel's side menu is open: it heads the screen
# and numbers its controls from [1], and pixel's decline leaves the menu as
# it was. A fifth comes while his logout dialog is open: in front of the
# dialog the same way, declined with 结束, it leaves the dialog as it was.
# Then steve's text reaches pixel on his home tab: the chat tab, never
# shown there, counts it at once.
#
# Then a discussion's changes reach its other member through the service's
# notices: steve adds pixel to his 周末建筑队, which comes to pixel's chat
# tab; with steve's app ended, pixel renames it 城堡小队, and steve's app,
# started again, lists it so (his stored title replaced); steve removes
# 苦力怕克星, and pixel's settings of it, open meanwhile, drop his tile at
# once; back in it, pixel's open chat names who went and who took him out
# (neither among pixel's friends: the names the messaging client holds); steve
# removes pixel while pixel's settings of it are open again: they drop pixel's
# own tile, and their 删除并退出 says why nothing came of it; back in it,
# pixel's open chat then says so, naming steve, and offers no settings; a text
# pixel sends there fails, and its failed mark, tapped, says why it fails
# again. Steve invites pixel back, and pixel's open chat offers its settings
# again at once. 苦力怕克星's app, first started after all this (his
# fetch of the discussion refused: he is no member any more), lists it by the
# name the rename notice carried, 城堡小队, with his removal as its last line.
#
# Then steve saves 钻石史蒂夫 and the avatar 3.png and texts creeper:
# 红石工程师, who follows steve, reads the new nickname in his chat tab as it
# comes in front again; creeper, who follows nobody, reads the new nickname
# and avatar in his next run, on steve's row, the chat's title, steve's
# text and steve's tile in the chat's settings, his stored record of steve
# asked again as he connects.
#
# Last, one account is on one device at a time: steve's tablet (a data
# directory of its own, the same account) logs in, and steve's app, put off,
# says "您已下线，重新连接？" over its open screen. Its 确定 puts the tablet off
# in turn; the tablet's 取消 leaves it offline: a text sent there fails, and
# its failed mark, tapped, says why it fails again. Steve's text on his app is
# answered there. The tablet started again is back on (steve's app put off
# once more), the failed text still there; sent again, it is answered.
# A copy of the tablet's data directory (its device's identity too) started
# as a third app of steve's takes the account: the tablet, whose connection
# the copy's took the place of, says "您已下线，重新连接？" rather than staying
# connected and deaf; its 确定 takes the account back.
# A device that was away does not take the account back: the tablet frozen,
# the messaging service killed and started again on its ports, steve taps
# 确定 and is on again; the tablet, running again, reconnects by itself and is
# put off ("您已下线，重新连接？"), while steve's app stays on and its text is
# answered; the tablet's 确定 then takes the account back.
#
# Then a call ends when its user is put off: the tablet, its group list
# open, answers creeper's call; steve's app started again puts it off. The
# tablet's call ends and it asks once (its chat tab and its group list both
# hear it); creeper's call ends as well, within seconds. After 取消 the
# tablet's chat tab reads "您的账号已在其他设备登录。".
# A call ends for the other party whoever he is: steve calls creeper, whom
# the service runs as a scripted callee, and creeper answers in his own app;
# the tablet started again puts steve's app off, and creeper's call ends.
# A call ended so rings nowhere after: creeper calls steve, it rings on the
# tablet, and steve's 确定 takes the account back; the tablet's call and
# creeper's end, and steve's app, pulling what came meanwhile, does not
# ring. Last, a device that is away when its user picks up another: steve
# calls pixel, pixel answers, steve's app dies (its connection gone); the
# tablet's 确定 takes the account, and pixel's call ends.
#
#   calls_between_apps_session_test.sh <runner> <app> <community_peer> <messaging_peer>
set -euo pipefail
source "$(dirname "$0")/../support/app_session.sh"
runner=$1 app=$2 peer=$3 messaging=$4

call_time='[0-9]{2}:[0-9]{2}'
# A check of what an app's own commands just did: its first screen is
# printed at once, after those commands have run; only when that one lacks
# the text do rounds follow, as app_screen_until's (each a second of the
# app's own running and a print). What another app did is waited for with
# app_screen_until: its way to this app takes this app's time.
#   own_screen_until <name> '<text>' [rounds]
#   own_screen_of_app_until <name> <grep options> '<pattern>' [rounds]
own_screen_until() { own_screen_of_app_until "$1" -F "$2" "${3:-30}"; }
own_screen_of_app_until() {
  local name=$1 how=$2 want=$3 rounds=${4:-30}
  print_app_screen "$name" 0 || return 1
  grep -q "$how" -- "$want" <<<"$last" || screen_of_app_until "$name" "$how" "$want" "$rounds"
}
# Whether `name`'s app told `outcome` as the reply to a tap on a failed
# mark: "nothing reacted to: ... (nothing came of it: <outcome>)" when the
# screen stayed as it was, the outcome alone when it changed (the new try's
# row reads another minute when the minute turned since the failed one).
resend_told() {
  local name=$1 outcome=$2
  grep -qxF -e "$outcome" -e "nothing reacted to: tap message_send_fail_status (nothing came of it: $outcome)" \
    "$data/$name.out"
}
# `caller` calls from the chat open on his screen and `callee` answers: the
# call runs on both sides, each showing its time (00:00, 00:01, ...: how far
# it has run when the screen is read depends on the machine's load). What
# fails is said of `what` and sets failed.
call_answered() {
  local caller=$1 callee=$2 what=$3
  send_to "$caller" 'tap chat_setmode_add_btn_normal' 'tap actionbar_call_icon'
  # Ringing on the caller's screen first: the callee's rounds then count from
  # the call, not from what the caller's app had to do before it (start, open
  # the chat).
  own_screen_until "$caller" '正在呼叫中…' || { echo "$what does not ring on $caller's side: $last"; failed=1; return 0; }
  app_screen_until "$callee" '来电话了' || { echo "$what did not reach $callee: $last"; failed=1; return 0; }
  send_to "$callee" 'tap 应答'
  own_screen_of_app_until "$callee" -xE "$call_time" 10 || { echo "$what does not run on $callee's side: $last"; failed=1; }
  app_screen_until_line "$caller" "$call_time" 10 || { echo "$what does not run on $caller's side: $last"; failed=1; }
}
# The messaging service is killed and started again on its ports (its
# scratch folder, left behind, under this session's data folder).
export TMPDIR="$data/tmp"
mkdir -p "$TMPDIR"
export LM_MESSAGING_OPTIONS="--ports-file $data/messaging-ports"
write_service_ports "$data/messaging-ports"
start_steve() { start_app steve "$runner" "$app" "$peer" "$messaging" 10001 方块小王子 12 0.35 北京; }
start_app pixel "$runner" "$app" "$peer" "$messaging" 10004 像素画家 8 0.55 成都
start_steve
mapfile -t to_pixel < <(to_chat_with 像素画家)
mapfile -t to_creeper < <(to_chat_with 苦力怕克星)
send_to pixel 'view compact'
send_to steve 'view compact' "${to_pixel[@]}"
for call in 1 2 3; do
  if [ "$call" -eq 3 ]; then
    end_app steve || failed=1
    start_steve
    send_to steve 'view compact' "${to_pixel[@]}"
  fi
  call_answered steve pixel "call $call"
  [ "$failed" -eq 0 ] || break
  send_to steve 'tap 结束'
  own_screen_until steve 'chat_setmode_add_btn_normal' 10 || { echo "call $call: steve's call screen stays up"; failed=1; }
  app_screen_until pixel '首页' 10 || { echo "call $call: pixel's call screen stays up: $last"; failed=1; }
  [ "$failed" -eq 0 ] || break
done
# A call that comes while pixel's side menu is open is in front of the menu:
# headed as a call, its controls numbered from [1]; declined, it leaves the
# menu with the numbers it had.
if [ "$failed" -eq 0 ]; then
  send_to pixel 'menu'
  own_screen_until pixel '==== 菜单 ====' 10 || { echo "pixel's side menu did not open: $last"; failed=1; }
  send_to steve 'tap chat_setmode_add_btn_normal' 'tap actionbar_call_icon'
  app_screen_until pixel '来电话了' || { echo "pixel was not called over his side menu"; failed=1; }
  screen_holds "pixel's call over his side menu" '==== 砖趣 ====' '[1] 应答' <<<"$last"
  send_to pixel 'tap 结束'
  own_screen_until pixel '==== 菜单 ====' 10 || { echo "pixel's side menu did not come back: $last"; failed=1; }
  screen_holds "pixel's side menu after the call" '[1] 关闭菜单' <<<"$last"
  app_screen_until steve 'chat_setmode_add_btn_normal' 10 || { echo "steve's declined call stays up: $last"; failed=1; }
  send_to pixel 'close'
fi
# A call that comes while pixel's logout dialog is open is in front of the
# dialog: its controls numbered from [1], its 结束 tapped, not refused for
# the dialog; declined, it leaves the dialog as it was, with its numbers.
if [ "$failed" -eq 0 ]; then
  send_to pixel 'menu' 'tap 退出登录'
  own_screen_until pixel '[1] 确定注销  [2] 我点错了' 10 || { echo "pixel's logout dialog did not open: $last"; failed=1; }
  send_to steve 'tap chat_setmode_add_btn_normal' 'tap actionbar_call_icon'
  app_screen_until pixel '来电话了' || { echo "pixel was not called over his logout dialog"; failed=1; }
  screen_holds "pixel's call over his logout dialog" '==== 砖趣 ====' '[1] 应答' <<<"$last"
  screen_lacks "pixel's call over his logout dialog" '确定注销' <<<"$last"
  send_to pixel 'tap 结束'
  own_screen_until pixel '确定注销' 10 || { echo "pixel's logout dialog did not come back: $last"; failed=1; }
  screen_holds "pixel's logout dialog after the call" '[1] 确定注销  [2] 我点错了' <<<"$last"
  screen_lacks "pixel's logout dialog after the call" '来电话了' <<<"$last"
  app_screen_until steve 'chat_setmode_add_btn_normal' 10 || { echo "steve's declined call stays up: $last"; failed=1; }
  send_to pixel 'tap 我点错了'
  if grep -qF 'nothing reacted to: tap 结束' "$data/pixel.out"; then
    echo "pixel's 结束 was refused under his logout dialog"; failed=1
  fi
fi
# A text that reaches pixel on his home tab, his chat tab never shown, counts
# on that tab at once: his two waiting texts, then steve's.
if [ "$failed" -eq 0 ]; then
  own_screen_until pixel '聊天 (2)' 10 || { echo "pixel's home does not count his waiting texts: $last"; failed=1; }
  send_to steve 'tap chat_input_textView' 'type 今晚一起盖城堡' 'enter'
  own_screen_until steve '今晚一起盖城堡' 10 || { echo "steve's text to pixel is not in his chat: $last"; failed=1; }
  app_screen_until pixel '聊天 (3)' 10 || { echo "pixel's home does not count steve's text: $last"; failed=1; }
fi

# 1. Invited: the discussion comes to pixel's chat tab by its name.
send_to pixel 'tab 聊天'
send_to steve 'back' 'back' 'back' 'tab 聊天' 'tap 周末建筑队' 'tap navigator_btn_more' 'tap add_members' 'tap 像素画家' 'tap 确定'
# Each change shows in steve's settings first (the answer to it is awaited
# there): pixel's rounds then count the notice's way to him, not steve's taps.
own_screen_of_app_until steve -E '苦力怕克星  \[[0-9]+\] 像素画家' 10 || { echo "steve's settings do not list 像素画家: $last"; failed=1; }
app_screen_until pixel '周末建筑队' || { echo "pixel's chat tab does not list 周末建筑队: $last"; failed=1; }
# 2. Renamed by pixel while steve's app is not running: steve's list reads
# the new name once his app is back.
end_app steve || failed=1
send_to pixel 'tap 周末建筑队' 'tap navigator_btn_more' 'tap 讨论组名称' 'clear' 'type 城堡小队' 'tap 确定' \
  'back'
own_screen_until pixel '==== 城堡小队 ====' 10 || { echo "pixel's chat is not headed 城堡小队: $last"; failed=1; }
start_steve
send_to steve 'view compact' 'tab 聊天'
renamed=
for _ in 1 2 3 4 5 6 7 8 9 10; do
  app_screen_until steve '城堡小队' 10 || break
  if ! grep -qF '周末建筑队' <<<"$last"; then renamed=1; break; fi
done
[ -n "$renamed" ] || { echo "steve's chat tab does not list 城堡小队 alone: $last"; failed=1; }
# 3. Removed: another member, whom pixel's open settings drop at once, then
# pixel, whose open chat tells him and takes its settings away.
send_to pixel 'tap navigator_btn_more'
own_screen_until pixel '讨论组名称 · 城堡小队' 10 || { echo "pixel's settings did not open: $last"; failed=1; }
screen_holds "pixel's settings" '苦力怕克星' <<<"$last"
screen_holds "pixel's settings" 'add_members' <<<"$last"
send_to steve 'tap 城堡小队' 'tap navigator_btn_more' 'tap delete_members' 'tap 苦力怕克星'
own_screen_of_app_until steve -E '方块小王子  \[[0-9]+\] 红石工程师  \[[0-9]+\] 像素画家$' 10 ||
  { echo "steve's settings keep 苦力怕克星: $last"; failed=1; }
screen_of_app_until pixel -E '方块小王子  \[[0-9]+\] 红石工程师  \[[0-9]+\] 像素画家' 10 ||
  { echo "pixel's open settings keep 苦力怕克星: $last"; failed=1; }
send_to pixel 'back'
own_screen_until pixel '苦力怕克星被方块小王子移出了讨论组' ||
  { echo "pixel's chat does not name who was removed by whom: $last"; failed=1; }
send_to pixel 'tap navigator_btn_more'
own_screen_until pixel '讨论组名称 · 城堡小队' 10 || { echo "pixel's settings did not open again: $last"; failed=1; }
send_to steve 'tap delete_members' 'tap 像素画家'
own_screen_of_app_until steve -E '^\[[0-9]+\] 方块小王子  \[[0-9]+\] 红石工程师$' 10 ||
  { echo "steve's settings keep 像素画家: $last"; failed=1; }
screen_of_app_until pixel -E '^\[[0-9]+\] 方块小王子  \[[0-9]+\] 红石工程师$' 10 ||
  { echo "pixel's open settings keep his own tile: $last"; failed=1; }
screen_lacks "pixel's open settings after his removal" 'add_members' <<<"$last"
send_to pixel 'tap 删除并退出' 'tap 确定' 'back'
own_screen_until pixel '您被方块小王子移出了讨论组' || { echo "pixel's chat does not tell the removal: $last"; failed=1; }
# The leave's answer is awaited work of the tap: its reply, the refusal, was
# printed before the next command ran.
refused='"删除并退出" was refused: you are no longer a member of this discussion'
grep -qxF -- "$refused" "$data/pixel.out" || { echo "pixel's leave after his removal: missing $refused"; failed=1; }
if grep -qF 'navigator_btn_more' <<<"$last"; then echo "pixel's chat still offers its settings: $last"; failed=1; fi
if [ "$failed" -eq 0 ]; then
  send_to pixel 'tap chat_input_textView' 'type 我还在吗' 'enter'
  own_screen_until pixel '<message_send_fail_status>' 10 || { echo "pixel's text after his removal did not fail: $last"; failed=1; }
  send_to pixel 'tap message_send_fail_status'
  own_screen_until pixel '我还在吗' 10 || { echo "pixel's text is gone after its resend: $last"; failed=1; }
  why='"我还在吗" could not be sent again: you are no longer a member of this discussion'
  resend_told pixel "$why" || { echo "pixel's resend after his removal: missing $why"; failed=1; }
fi
# Invited back while his chat is open: it offers its settings again at once.
send_to steve 'tap add_members' 'tap 像素画家' 'tap 确定'
app_screen_until pixel 'navigator_btn_more' ||
  { echo "pixel's chat does not offer its settings once he is invited back: $last"; failed=1; }
# 4. The removed member's first start: the name the rename notice carried.
start_app creeper "$runner" "$app" "$peer" "$messaging" 10003 苦力怕克星 5 0.2 广州
send_to creeper 'view compact' 'tab 聊天'
own_screen_until creeper '您被方块小王子移出了讨论组' ||
  { echo "creeper's chat tab does not list his removal: $last"; failed=1; }
own_screen_until creeper '城堡小队' 10 || { echo "creeper's chat tab does not list 城堡小队: $last"; failed=1; }
# 5. steve saves a new nickname and avatar and texts creeper. redstone, who
# follows him and whose chat tab named him by his old nickname, reads the
# new one once his chat tab comes in front again. creeper, who follows
# nobody and whose app stored steve's old record, finds the new one in his
# next run: on the chat tab's row, the chat's title, steve's message and his
# tile in the chat's settings.
start_app redstone "$runner" "$app" "$peer" "$messaging" 10002 红石工程师 9 0.5 上海
send_to redstone 'view compact' 'tab 聊天'
own_screen_until redstone '方块小王子邀请像素画家加入了讨论组' ||
  { echo "redstone's chat tab does not name steve: $last"; failed=1; }
send_to steve 'menu' 'tap 软件设置' 'tap 昵称' 'tap 方块小王子' 'clear' 'type 钻石史蒂夫' 'tap 保存' 'back' \
  'menu' 'tap 软件设置' 'tap 头像' 'tap 3.png' 'tap 保存' 'back' "${to_creeper[@]}" \
  'tap chat_input_textView' 'type 看我的新名字' 'enter'
own_screen_until steve '看我的新名字' || { echo "steve's text to creeper is not in his chat: $last"; failed=1; }
app_screen_until creeper '看我的新名字' || { echo "creeper did not get steve's text: $last"; failed=1; }
send_to redstone 'tab 首页' 'tab 聊天'
app_screen_until redstone '钻石史蒂夫邀请像素画家加入了讨论组' ||
  { echo "redstone's chat tab keeps steve's old nickname: $last"; failed=1; }
end_app creeper || failed=1
start_app creeper "$runner" "$app" "$peer" "$messaging" 10003 苦力怕克星 5 0.2 广州
send_to creeper 'view compact' 'tab 聊天'
own_screen_until creeper '您被钻石史蒂夫移出了讨论组' ||
  { echo "creeper's chat tab keeps steve's old nickname: $last"; failed=1; }
own_screen_of_app_until creeper -E '<3\.png> · [0-9]+ · 钻石史蒂夫 · .* · 看我的新名字' 10 ||
  { echo "creeper's row of steve's chat: $last"; failed=1; }
screen_lacks "creeper's chat tab" 方块小王子 <<<"$last"
send_to creeper 'tap 钻石史蒂夫'
own_screen_until creeper '==== 钻石史蒂夫 ====' 10 || { echo "creeper's chat with steve is not headed so: $last"; failed=1; }
grep -F 看我的新名字 <<<"$last" | input_has -F '<3.png>' || { echo "steve's text lacks his new avatar: $last"; failed=1; }
screen_lacks "creeper's chat with steve" '<avatar_10001.png>' <<<"$last"
send_to creeper 'tap navigator_btn_more'
own_screen_until creeper '新消息通知' 10 || { echo "creeper's chat settings did not open: $last"; failed=1; }
screen_holds "creeper's chat settings" 钻石史蒂夫 <<<"$last"
screen_lacks "creeper's chat settings" 方块小王子 <<<"$last"
end_app redstone || failed=1
# 6. One account, one device.
mapfile -t to_redstone < <(to_chat_with 红石工程师)
start_tablet() { start_app tablet "$runner" "$app" "$peer" "$messaging" 10001 方块小王子 12 0.35 北京; }
start_tablet
send_to tablet 'view compact' "${to_redstone[@]}"
# The tablet's own screen first: it shows once its login is done, and steve's
# rounds then count from that login, not from the tablet's start.
own_screen_until tablet '==== 红石工程师 ====' 10 || { echo "the tablet's chat did not open: $last"; failed=1; }
app_screen_until steve '您已下线，重新连接？' || { echo "steve's app was not put off by his tablet: $last"; failed=1; }
send_to steve 'tap 确定'
app_screen_until tablet '您已下线，重新连接？' || { echo "steve's 确定 did not put the tablet off: $last"; failed=1; }
send_to tablet 'tap 取消' 'tap chat_input_textView' 'type 平板上的话' 'enter'
own_screen_until tablet '<message_send_fail_status>' 10 || { echo "the tablet's text put off did not fail: $last"; failed=1; }
send_to tablet 'tap message_send_fail_status'
why='"平板上的话" could not be sent again: this account logged in on another device and is offline here'
own_screen_until tablet '<message_send_fail_status>' 10 || { echo "the tablet's text is gone after its resend: $last"; failed=1; }
resend_told tablet "$why" || { echo "the tablet's resend put off: missing $why"; failed=1; }
send_to steve 'back' 'back' "${to_redstone[@]}" 'tap chat_input_textView' 'type 手机上的话' 'enter'
own_screen_until steve '收到：手机上的话' || { echo "steve's text after his 确定 was not answered on his app: $last"; failed=1; }
end_app tablet || failed=1
start_tablet
send_to tablet 'view compact' "${to_redstone[@]}"
own_screen_until tablet '平板上的话' 10 || { echo "the tablet's failed text is gone after its start: $last"; failed=1; }
app_screen_until steve '您已下线，重新连接？' || { echo "the tablet started again did not put steve's app off: $last"; failed=1; }
send_to tablet 'tap message_send_fail_status'
own_screen_until tablet '收到：平板上的话' || { echo "the tablet's text sent again was not answered there: $last"; failed=1; }
# 7. A copied data directory: the copy's login takes the place of the
# tablet's connection (the same client id), and the tablet is told.
end_app tablet || failed=1
cp -a "$data/tablet" "$data/copy"
start_tablet
send_to tablet 'view compact' "${to_redstone[@]}"
own_screen_until tablet '==== 红石工程师 ====' 10 || { echo "the tablet's chat did not open again: $last"; failed=1; }
start_app copy "$runner" "$app" "$peer" "$messaging" 10001 方块小王子 12 0.35 北京
send_to copy 'view compact' "${to_redstone[@]}" 'tap chat_input_textView' 'type 副本上的话' 'enter'
own_screen_until copy '收到：副本上的话' || { echo "the copy's text was not answered there: $last"; failed=1; }
app_screen_until tablet '您已下线，重新连接？' || { echo "the copy did not put the tablet off: $last"; failed=1; }
end_app copy || failed=1
# The tablet's 确定 takes the account back; its text answered shows its
# connection accepted before it goes away (else its reconnection would still
# be that act's).
send_to tablet 'tap 确定' 'tap chat_input_textView' 'type 平板又连上了' 'enter'
own_screen_until tablet '收到：平板又连上了' || { echo "the tablet's 确定 after the copy did not connect: $last"; failed=1; }
# 8. A device that was away: the tablet frozen while the service restarts
# and steve taps 确定; running again, its own reconnection is put off.
tablet_app=$(head -n 1 "$data/tablet/app.lock")
service=$(pgrep -P "${app_pids[pixel]}" -x messaging_peer)
mapfile -d '' -t service_command <"/proc/$service/cmdline"
kill -STOP "$tablet_app"
kill -KILL "$service"
# Its ports are free once it has gone: a killed process closes its sockets
# only after letting its memory go, which takes a while on a busy machine
# (a service started meanwhile cannot listen and ends).
while [ -e "/proc/$service" ] && [ "$(cut -d' ' -f3 "/proc/$service/stat" 2>/dev/null)" != Z ]; do sleep 0.1; done
"${service_command[@]}" >"$data/restarted-out" 2>"$data/restarted-err" &
restarted=$!
trap 'kill -CONT "$tablet_app" 2>/dev/null || true; end_apps >/dev/null || true; kill "$restarted" 2>/dev/null || true; rm -rf "$data"' EXIT
until [ -s "$data/restarted-out" ]; do
  kill -0 "$restarted" 2>/dev/null ||
    { echo "the messaging service did not start again: $(cat "$data/restarted-err")"; exit 1; }
  sleep 0.1
done
send_to steve 'tap 确定' 'tap chat_input_textView' 'type 手机回来了' 'enter'
own_screen_until steve '收到：手机回来了' || { echo "steve's 确定 after the restart did not connect: $last"; failed=1; }
kill -CONT "$tablet_app"
app_screen_until tablet '您已下线，重新连接？' || { echo "the tablet's own reconnection was not put off: $last"; failed=1; }
send_to steve 'tap chat_input_textView' 'type 还是手机' 'enter'
own_screen_until steve '收到：还是手机' || { echo "steve's text after the tablet came back was not answered: $last"; failed=1; }
screen_lacks "steve's app after the tablet came back" '您已下线，重新连接？' <<<"$last"
# The tablet's 确定, a user's act, takes the account back for the next step.
send_to tablet 'tap 确定'
app_screen_until steve '您已下线，重新连接？' || { echo "the tablet's 确定 did not take the account back: $last"; failed=1; }
# 9. A call ends when its user is put off. creeper texts steve's two groups,
# which the tablet lists under 我的群组; with its group list open, the tablet
# answers creeper's call. steve's app, started again, puts the tablet off:
# its call ends and it asks once; creeper's call ends too. After 取消 its
# chat tab says why it is offline.
building='建筑群今晚八点开服，记得上线' redstone_lab='红石研究所本周研究活塞门'
send_to creeper 'back' 'back' 'tap 我的群组' "tap $building" 'tap chat_input_textView' 'type 今晚建筑群见' 'enter' \
  'back' "tap $redstone_lab" 'tap chat_input_textView' 'type 活塞门我来试' 'enter' 'back' 'back' 'tap 钻石史蒂夫'
own_screen_until creeper '==== 钻石史蒂夫 ====' 10 || { echo "creeper's chat with steve did not open: $last"; failed=1; }
send_to tablet 'back' 'back' 'back' 'tab 聊天'
own_screen_until tablet '我的群组' 10 || { echo "the tablet's chat tab lacks steve's groups: $last"; failed=1; }
send_to tablet 'tap 我的群组'
own_screen_until tablet '活塞门我来试' 10 || { echo "the tablet's group list did not open: $last"; failed=1; }
call_answered creeper tablet "creeper's call to the tablet"
end_app steve || failed=1
start_steve
send_to steve 'view compact'
# Steve's home shows once his app's login is done: the tablet's rounds then
# count from that login, not from the app's start.
own_screen_until steve '==== 首页 ====' || { echo "steve's app started again did not show its home: $last"; failed=1; }
app_screen_until tablet '您已下线，重新连接？' || { echo "steve's app started again did not put the tablet off: $last"; failed=1; }
[ "$(grep -c '您已下线，重新连接？' <<<"$last")" -eq 1 ] || { echo "the tablet asks more than once: $last"; failed=1; }
if grep -qxE "$call_time" <<<"$last"; then echo "the tablet's call runs on put off: $last"; failed=1; fi
app_screen_until creeper '==== 钻石史蒂夫 ====' 10 || { echo "creeper's call runs on after the tablet was put off: $last"; failed=1; }
send_to tablet 'tap 取消' 'back'
own_screen_until tablet '您的账号已在其他设备登录。' 10 || { echo "the tablet's chat tab does not say it is put off: $last"; failed=1; }
screen_lacks "the tablet's chat tab after 取消" '您已下线，重新连接？' <<<"$last"
# 10. The other party hears the end, a scripted one too: steve calls creeper,
# whom the service lets ring, and creeper answers in his own app. The tablet,
# started again (its user's act), puts steve's app off: creeper's call ends.
send_to steve "${to_creeper[@]}"
call_answered steve creeper "steve's call to creeper"
end_app tablet || failed=1
start_tablet
send_to tablet 'view compact'
own_screen_until tablet '==== 首页 ====' || { echo "the tablet started again did not show its home: $last"; failed=1; }
app_screen_until steve '您已下线，重新连接？' || { echo "the tablet started again did not put steve's app off: $last"; failed=1; }
app_screen_until creeper '==== 钻石史蒂夫 ====' 10 || { echo "creeper's call runs on after steve was put off: $last"; failed=1; }
# 11. A call ended by a put-off rings nowhere after: creeper calls steve and it
# rings on the tablet; steve's 确定 on his app puts the tablet off, both calls
# end, and steve's app, pulling what came meanwhile, shows creeper's next
# text in its open chat with him, not his ended call.
send_to creeper 'tap chat_setmode_add_btn_normal' 'tap actionbar_call_icon'
app_screen_until tablet '来电话了' || { echo "creeper's call did not reach the tablet: $last"; failed=1; }
send_to steve 'tap 确定'
app_screen_until tablet '您已下线，重新连接？' || { echo "steve's 确定 did not put the tablet off: $last"; failed=1; }
screen_lacks "the tablet put off" '来电话了' <<<"$last"
app_screen_until creeper '==== 钻石史蒂夫 ====' 10 || { echo "creeper's call rings on after the tablet was put off: $last"; failed=1; }
send_to creeper 'tap chat_input_textView' 'type 电话怎么断了' 'enter'
app_screen_until steve '电话怎么断了' || { echo "steve's app does not show creeper's text in their chat: $last"; failed=1; }
screen_lacks "steve's app after taking the account back" '来电话了' <<<"$last"
# 12. A device that is away when its user takes another: steve calls pixel,
# pixel answers, and steve's app dies, its connection gone with it; the
# tablet's 确定 takes the account, and pixel's call ends.
send_to steve 'back' 'back' 'tap 像素画家' 'tap 和TA聊天'
call_answered steve pixel "steve's last call to pixel"
kill -KILL "$(head -n 1 "$data/steve/app.lock")"
steve_fd=${app_fd[steve]}
exec {steve_fd}>&-
unset "app_fd[steve]"
wait "${app_pids[steve]}" 2>/dev/null || true
send_to tablet 'tap 确定'
own_screen_until tablet '==== 首页 ====' 10 || { echo "the tablet's home did not come back: $last"; failed=1; }
screen_lacks "the tablet after its 确定" '您已下线，重新连接？' <<<"$last"
app_screen_until pixel '==== 城堡小队 ====' 10 || { echo "pixel's call runs on after steve's tablet took the account from his app that was away: $last"; failed=1; }
end_apps || failed=1
kill "$restarted" 2>/dev/null || true
wait "$restarted" 2>/dev/null || true
if [ "$failed" -ne 0 ]; then
  for name in steve pixel creeper redstone tablet copy; do echo "--- $name"; cat "$data/$name.out" "$data/$name.err"; done
  exit 1
fi

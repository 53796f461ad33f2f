#!/usr/bin/env bash
# Every screen of a compact session reads right, from a saved login of steve:
#   - each screen is headed by what names it (the chat tab "聊天", a chat
#     its peer, the member picker, settings, search, a thread by its title,
#     the location and photo pickers); none is headed with the app's name
#     but the launch and the call screens;
#   - in every screen printed each [n] stands once (a discussion's settings
#     in delete mode too);
#   - taps whose result the screen does not show say it: the sample link and
#     number opened, the field that took the focus, the camera the device
#     lacks; with an alert open, `back` names the alert's buttons;
#   - captions reach their picture buttons: `tap 免提` turns the speaker on;
#   - a chat's rows read below its navigation bar, a long message only as
#     far as it shows; the location picker marks
#     the chosen place and keeps its numbers;
#   - `help` offers only controls the app has; `more` on a list that loads
#     nothing more leaves it where it is; an empty search says why;
#   - a playing voice does not print the screen again on every frame.
#
#   readable_screens_session_test.sh <runner> <app> <community_peer> <messaging_peer>
set -euo pipefail
source "$(dirname "$0")/../support/app_session.sh"
runner=$1 app=$2 peer=$3 messaging=$4

long=$(printf '长%.0s' $(seq 5000))
save_sample_login
run_messaging_session "$runner" "$app" "$peer" "$messaging" 'view compact' \
  'tab 聊天' 'tap navigator_btn_add' 'back' \
  'tap 周末建筑队' 'tap navigator_btn_more' 'tap delete_members' 'back' 'back' 'tap 红石工程师' \
  'tap www.example.com/redstone' 'tap 13800138000' 'back' 'tap 呼叫' \
  'tap navigator_btn_more' 'back' \
  'tap chat_setmode_add_btn_normal' 'tap 拍照' 'back' 'tap 确定' \
  'tap 位置' 'wait 1' 'screen' 'tap 故宫博物院' 'back' \
  'tap chat_setmode_add_btn_normal' 'tap 语音通话' 'wait 2' 'tap 免提' 'tap 结束' \
  'tap chat_setmode_voice_btn_normal' 'hold 按住通话 2' 'wait 1' 'tap <to_voice_play>' 'wait 3' \
  'tap chat_setmode_key_btn_normal' 'tap chat_setmode_add_btn_normal' 'tap 相册' 'tap 取消' \
  'tap chat_input_textView' "type $long" 'enter' 'wait 2' 'screen' \
  'back' 'tab 首页' 'tap 搜索' 'tap 搜索帖子或砖友' 'type 没有这种东西' 'enter' 'tap 取消' \
  'tap 方块小王子' 'back' 'tab 直播' 'more' \
  'tab 社区' 'tap 红石\n科技' 'tap 红石中继器延迟详解' 'back' \
  'tap sendTalk' 'tap 红石科技' 'tap 帖子标题' 'tap 内容' 'help' 'quit'

# Each screen printed: its heading, then its numbers (one line per screen).
headings=$(grep -E '^==== .* ====$' "$out" | grep -vxF '==== screen ====' || true)
numbers_twice=$(awk '
  /^==== .* ====$/ && $0 != "==== screen ====" { inside = 1; delete seen; next }
  /^================$/ { inside = 0; next }
  inside {
    line = $0
    while (match(line, /\[[0-9]+\]/)) {
      n = substr(line, RSTART, RLENGTH)
      if (n in seen) print "twice: " n " in: " $0
      seen[n] = 1
      line = substr(line, RSTART + RLENGTH)
    }
  }' "$out")
if [ -n "$numbers_twice" ]; then echo "a number stands twice on one screen:"; echo "$numbers_twice"; failed=1; fi

for heading in 聊天 选择联系人 红石工程师 设置 选取位置 照片 搜索 方块小王子 红石中继器延迟详解 发帖; do
  grep -qxF "==== $heading ====" <<<"$headings" || { echo "no screen headed $heading"; failed=1; }
done
# The app's name heads the launch screen (its picture) and the call screen
# (its running time and 结束) only.
untitled=$(awk '/^==== 砖趣 ====$/ { inside = 1; named = 0; next }
                inside && (/\[[0-9]+\] 结束/ || /^<app_start_iphone\.png>$/) { named = 1 }
                inside && /^================$/ { inside = 0; if (!named) print "an untitled screen" }' "$out")
if [ -n "$untitled" ]; then echo "a screen other than the launch and the call is headed 砖趣"; failed=1; fi

# A chat's rows read below its bar: each chat screen starts with the back
# button, also with a 5,000-character message filling it, which prints only
# the lines that show (a few hundred characters).
chat_first=$(awk '/^==== 红石工程师 ====$/ { getline; print }' "$out" | grep -v '返回' || true)
if [ -n "$chat_first" ]; then echo "a chat screen starts above its bar: $chat_first"; failed=1; fi
if awk '/<chat_(from|to)_bg_normal>/ && length($0) > 3000 { found = 1 } END { exit !found }' "$out"; then
  echo "a line prints more than shows of a long message"; failed=1
fi
expect_line '^\[[0-9]+\] <chat_from_bg_normal> · (收到：)?长{20}'

# Taps the screen does not show.
expect_after '> tap www.example.com/redstone' 'opened http://www.example.com/redstone'
expect_after '> tap 呼叫' 'opened tel://13800138000'
expect_line '^nothing reacted to: back \(an alert is open; tap one of its buttons: \[[0-9]+\] 呼叫  \[[0-9]+\] 取消\)$'
expect_after '> tap 拍照' 'message="此设备没有相机"'
expect_line '^nothing reacted to: back \(an alert is open; tap one of its buttons: \[[0-9]+\] 确定\)$'
expect_after '> tap 搜索帖子或砖友' '"搜索帖子或砖友" has the focus'
expect_after '> tap 内容' '"内容" has the focus'
expect_after '> enter' '没有找到你想要的信息,换个条件试试?'

# The call's caption turned the speaker on.
expect_line '^\[[0-9]+\] <voip/mute_btn_normal>  \[[0-9]+\] <voip/speaker_btn_hover>\*$'

# The chosen place is marked and the rows kept their numbers.
before=$(awk '/^> screen$/ { found = 1; next } found && /^================$/ { exit } found' "$out" | grep -F '院' || true)
after=$(awk '/^> tap 故宫博物院$/ { found = 1; next } found && /^================$/ { exit } found' "$out")
grep -qE '^\[[0-9]+\] 故宫博物院 · ✓$' <<<"$after" || { echo "the chosen place is not marked"; failed=1; }
grep -qF -- "${before%% *}" <<<"$(grep -F '故宫博物院' <<<"$after")" ||
  { echo "the chosen place changed its number: $before"; failed=1; }

# A playing voice: at most one screen after the tap and one after the wait.
voice_screens=$(awk '/^> tap <to_voice_play>$/ { found = 1; next }
                     found && /^> tap chat_setmode_key_btn_normal$/ { exit }
                     found && /^==== / { n++ } END { print n + 0 }' "$out")
if [ "$voice_screens" -gt 2 ]; then echo "a playing voice printed $voice_screens screens"; failed=1; fi

# `more` on the live tab: refused, and no screen printed after it.
after_more=$(awk '/^> more$/ { getline; print; getline; print; exit }' "$out")
grep -qE '^nothing reacted to: more \(' <<<"$after_more" || { echo "more did not say why"; failed=1; }
grep -qE '^==== ' <<<"$after_more" && { echo "more moved the list it refused"; failed=1; }

# help names controls the app has.
expect_after '> help' 'hold 按住通话 2'
expect_after '> help' 'toggle 新消息通知'
expect_absent '按住说话'
expect_absent '新消息提醒'
if grep -qF 'nothing reacted to' <(grep -vF 'nothing reacted to: back (an alert is open' "$out" |
                                   grep -vF 'nothing reacted to: more ('); then
  echo "a command found nothing to act on"; failed=1
fi
finish

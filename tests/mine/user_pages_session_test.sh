#!/usr/bin/env bash
# Pipes a session into the app logged in as sample user 10001 (a saved
# login in its data directory, as the launch restores it): opens the user
# centre from the home header's nickname, shows the works, the dynamics and
# the messages, and answers an "@你" reply from the quick-reply bar; checks
# the ring's badge, the reply rows, the user's own threads and the reply's
# success banner; the answer is on the thread's page (查看原帖), counted,
# and the forum's list shown before counts it and leads with the thread.
# He then replies on 苦力怕克星's thread 红石中继器延迟详解, and his centre
# counts both among his dynamics. Then, on the same data directory (the
# community service keeps what it accepted), a rename, and a session as
# 苦力怕克星 (10003), who finds the reply among his messages ("@你") under
# steve's new name, and has no system messages: the empty "系统" list shows
# the empty-list picture alone, without the works' text that the page
# passes for every list. His saved login holds a name and a city he has
# since changed on another device: the community's record of him, in the
# home tab's reply, replaces them, in his user centre and in the saved login
# the next start restores.
set -euo pipefail
source "$(dirname "$0")/../support/app_session.sh"

save_sample_login
run_session "$1" "$2" "$3" 'tab 社区' 'tab 首页' 'tap 方块小王子' 'tap 作品' 'tap 动态' 'tap 消息' \
  'tap 《【公告】砖趣社区新版规，发帖前请先阅读》' 'type 谢谢支持' 'tap 发送' \
  'tap 《【公告】砖趣社区新版规，发帖前请先阅读》' 'tap 查看原帖' 'back' 'back' \
  'tab 社区' 'tap 红石\n科技' 'tap 红石中继器延迟详解' 'tap 回复' 'type 中继器可以串联' 'tap 发送' \
  'back' 'tab 首页' 'tap 方块小王子' 'tap 动态' 'quit'

# The user centre: the ring's badge, the header's counts, the "@你" rows.
expect 'title="lv.12"'
expect 'title="15" text="消息"'
expect 'title="红石工程师  回复你的帖子"'
expect 'text="《【公告】砖趣社区新版规，发帖前请先阅读》"'
# Works: the user's own threads 501 and 504.
expect 'text="【公告】砖趣社区新版规，发帖前请先阅读"'
expect 'text="像素风的天安门广场，求大神指点"'
# Dynamics.
expect 'title="创造了" image=mine_create'
# The quick reply.
expect 'placeholder="回复 红石工程师"'
expect 'text="谢谢支持" editing'
printed_after 'tap 发送' 1 | screen_holds 'the quick reply' 'subtitle="快速回复成功"'
# The answer is a post of its thread, counted (the sample's 58 and one).
screen_after 'tap 查看原帖' | screen_holds 'the thread answered' 'text="回复 59"' 'text="谢谢支持"'
# The forum's list, loaded before the answer, counts it and leads with it.
screen_after 'tab 社区' 2 | grep -A2 -F 'mainSubCell (0,0,375,80)' |
  screen_holds "the forum list after the centre's answer" 'text="【公告】砖趣社区新版规，发帖前请先阅读"'
screen_after 'tab 社区' 2 | screen_holds "the forum list after the centre's answer" 'title="59" image=replys'
# Both replies are among his dynamics, newest first.
screen_after 'tap 方块小王子' 2 | screen_holds 'the centre after the replies' 'title="5" text="动态"'
screen_after 'tap 动态' 2 | grep -F 'text=' | head -n 8 |
  screen_holds 'the dynamics after the replies' 'text="中继器可以串联"' 'text="谢谢支持"'
expect 'bye'
expect_every_command_reacted
finish

# After a rename and a new city on the settings page, opened over the user
# centre, the centre under it shows both at once, headed by the new
# nickname, and so does the home header; the user centre it opens is headed
# by the new nickname.
# Then the quick-reply bar on a compact screen: its field and buttons, and
# no line of the list rows it covers (a row's thread title leaked through
# the field's number).
save_sample_login
run_session "$1" "$2" "$3" 'view compact' 'tap 方块小王子' 'menu' 'tap 软件设置' 'tap 昵称' 'tap 方块小王子' 'clear' \
  'type 方块侠' 'tap 保存' 'tap 所在城市' 'tap 成都' 'back' 'back' 'tap 方块侠' 'wait 2' 'screen' 'tap 消息' \
  'tap 《【公告】砖趣社区新版规，发帖前请先阅读》' 'screen' 'quit'
compact_after 'back' | screen_holds 'the centre under the settings' '==== 方块侠 ====' '成都'
compact_after 'back' | screen_lacks 'the centre under the settings' '==== 方块小王子 ====' '北京'
compact_after 'back' 2 | screen_holds 'the home header after the settings' '] 方块侠' '] 成都'
compact_after 'back' 2 | screen_lacks 'the home header after the settings' '] 北京'
compact_after 'screen' | screen_holds 'the renamed user centre' '==== 方块侠 ===='
# The settings page opens over the side menu, which has no title: the
# page's back button reads as on a phone set to Chinese.
compact_after 'tap 软件设置' | screen_holds 'the settings page' '[1] 返回'
compact_after 'tap 软件设置' | screen_lacks 'the settings page' 'Back'
bar=$(awk '$0 == "> screen" && ++seen == 2 { found = 1; next } found && /^====/ { n++ } found { print } n == 2 { exit }' "$out")
screen_holds 'the quick-reply bar' '取消' '发送' '{回复 红石工程师}' <<<"$bar"
screen_lacks 'the quick-reply bar' '《像素风的天安门广场，求大神指点》' <<<"$bar"
# The messages are the list the user centre opens with: 消息 tapped again
# says so, and is the one command nothing came of.
chosen='nothing reacted to: tap 消息 (nothing came of it: "15 消息" is chosen already)'
expect "$chosen"
if grep -F 'nothing reacted to' "$out" | input_has -vxF -- "$chosen"; then echo "a command found nothing to tap"; failed=1; fi
finish

save_login_of 10003 苦力怕 5 0.1 北京
run_session "$1" "$2" "$3" 'tap 苦力怕克星' 'tap 系统' 'quit'
screen_after 'tap 苦力怕克星' | screen_holds "苦力怕克星's centre" 'title="广州"'
screen_after 'tap 苦力怕克星' | screen_lacks "苦力怕克星's centre" '北京'
input_has -F '"UserNickName":"苦力怕克星"' <"$data/UserDefaults.json" || { echo "the saved nickname is old"; failed=1; }
input_has -F '"UserAddress":"广州"' <"$data/UserDefaults.json" || { echo "the saved city is old"; failed=1; }
# steve's reply on his thread, under steve's name as it is now.
screen_after 'tap 苦力怕克星' | grep -F 'text="消息"' | screen_holds "苦力怕克星's message count" 'title="1" '
screen_after 'tap 苦力怕克星' | screen_holds "苦力怕克星's messages" 'title="方块侠  回复你的帖子"' \
  'text="《红石中继器延迟详解》"' 'text="中继器可以串联"'
expect_after '> tap 系统' 'image=load_empty'
expect_absent '你还没有发布作品'
expect 'bye'
expect_every_command_reacted
finish

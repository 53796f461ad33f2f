#!/usr/bin/env bash
# Pipes a session into the app logged in as sample user 10001 (a saved
# login restored at launch): opens a thread from the community tab and
# reads its post, replies from the quick-reply bar, finds the thread first
# in the forum's list counting the reply, opens the thread again to find
# the reply, opens it once more from its author's works, takes it out of
# the backpack there and replies there too; the page under the author's
# shows that reply as it shows again, counted, and reads the thread
# uncollected; it collects it again there, follows up
# from the toolbar with a photo (its thumbnail named by the photo), follows
# up again and goes back before the page returns by itself (the thread
# shows that reply too, and the list counts both), posts a new thread
# from the community tab, which the forum's list shows first when the page
# goes back, without a pull; replies to a live thread in its starter-only
# view, which counts it, as the live tab does; and saves the nickname
# 钻石史蒂夫 and a photo of his as the avatar. Then a second run on the same
# data directory, with the app's picture cache emptied: the community
# service kept all of it, and its addresses answer: the header, the side
# menu and his centre show the new name and avatar, his centre counts the
# replies among his dynamics and the new thread among his works, the thread
# shows the replies with the picture, still collected, and the forum's list
# the new thread; his dynamics read the follow-up with the photo as its
# text, a reply of 1,001 characters is taken, and a tip on the thread opened
# again from its author's works leaves the page under it tipped too. While a
# community service keeps that state file, a second one started on it is
# refused, naming the first; sixty replies of 50,000 characters and forty
# short ones sent to that service, a third run reads the thread page by
# page, from its first page to its last reply, and a reply from its first
# page counts there. Last, with that state file's header
# overwritten, the runner stops before the app starts, saying why, and
# leaves the file as it was.
set -euo pipefail
source "$(dirname "$0")/../support/app_session.sh"

save_sample_login
run_session "$1" "$2" "$3" 'tab 社区' 'tap 红石\n科技' 'tap 红石中继器延迟详解' \
  'tap 回复' 'type 中继器最多能延迟四刻' 'tap 发送' \
  'back' 'tap 红石中继器延迟详解' 'screen' 'tap 苦力怕克星' 'tap 作品' 'tap 红石中继器延迟详解' \
  'tap collect_selected' 'tap 回复#1' 'type 楼上的页面也能回' 'tap 发送' 'back' 'back' 'tap collect_normal' 'wait 3' \
  'tap reply_icon' 'type 补充一张图' 'tap addImage' 'tap castle.jpg' 'tap 完成' 'tap 发送' 'wait 1.5' \
  'screen' 'tap reply_icon' 'type 发送中返回' 'tap 发送' 'back' 'wait 2' 'screen' \
  'back' 'tap sendTalk' 'tap 红石科技' 'tap 讨论' 'tap 帖子标题' 'type 比较器的两种模式' \
  'tap 内容' 'type 比较模式和减法模式到底有什么区别？' 'tap 发表' 'wait 1.5' 'screen' \
  'tab 直播' 'tap 【直播】极限模式第一百天，今天去打末影龙' 'tap 只看楼主' 'tap 回复' 'type 加油打龙' 'tap 发送' \
  'back' 'menu' 'tap 软件设置' 'tap 昵称' 'tap 方块小王子' 'clear' 'type 钻石史蒂夫' 'tap 保存' \
  'tap 头像' 'tap addImage' 'tap castle.jpg' 'tap 完成' 'tap 保存' 'quit'

# The thread page shows the thread's post.
expect 'text="红石中继器延迟详解。欢迎大家一起讨论。"'
expect 'title="苦力怕克星"'
# The quick reply: sent, and on the page without a reload, counted above
# the posts (the sample thread has 12 replies).
printed_after 'tap 发送' 1 | screen_holds "the quick reply" 'subtitle="回复成功"'
screen_holds "the thread after the reply" 'text="回复 13"' <<<"$(screen_after 'tap 发送' 1)"
# Back on the forum's list, the thread leads it, its row counting the reply.
first_row() { grep -A2 -F 'mainSubCell (0,0,375,80)'; }
screen_holds "the forum list after the quick reply" 'text="红石中继器延迟详解"' <<<"$(screen_after 'back' 1 | first_row)"
screen_holds "the forum list after the quick reply" 'title="13" image=replys' <<<"$(screen_after 'back' 1)"
# Opened again, the thread holds the reply.
expect_after '> screen' 'text="中继器最多能延迟四刻"'
# The thread is in steve's sample backpack: its collect button on the page
# opened again from its author's works takes it out; the page under the
# author's reads so and collects it again.
printed_after 'tap collect_selected' | screen_holds "the thread's uncollect" 'subtitle="取消收藏成功"'
screen_after 'back' 3 | screen_holds "the thread under its author's page" 'background=collect_normal'
# The reply made on the upper page shows on the page under it, counted.
screen_after 'back' 3 | screen_holds "the thread under its author's page" 'text="楼上的页面也能回"' 'text="回复 14"'
screen_after 'back' 3 | screen_lacks "the thread under its author's page" 'background=collect_selected'
printed_after 'tap collect_normal' | screen_holds "the thread collected again" 'subtitle="帖子收藏成功"'
# The follow-up with its photo, back on the thread.
expect 'title="castle.jpg"'
screen_holds 'the follow-up with its photo' 'image=castle.jpg' <<<"$(screen_after 'tap 完成')"
expect 'label="发送成功"'
# The page goes back by itself a second after the post is taken: the
# thread shows the follow-up with its photo.
screen_after 'screen' 2 | screen_holds 'the thread the follow-up went back to' 'text="补充一张图"' '/upload/1.jpg'
# Back from the second follow-up at once: the thread shows it, counted.
screen_holds 'the thread after going back from a follow-up' 'text="发送中返回"' 'text="回复 16"' \
  <<<"$(screen_after 'screen' 3)"
# Back on the list, the row counts both follow-ups.
screen_holds "the forum list after the follow-ups" 'title="16" image=replys' <<<"$(screen_after 'back' 5)"
# The new thread, first in the forum's list with no pull.
expect_after '> tap 发表' 'label="发送成功"'
screen_after 'screen' 4 | screen_holds 'the forum list after the new thread' 'text="比较器的两种模式"' 'text="刚刚"'
# A reply in the starter-only view of a live thread opened from the live
# tab: the page counts it and shows it (steve started the thread), and so
# does the tab when the page goes back.
screen_after 'tap 发送' 5 | screen_holds 'the starter-only view after the reply' 'text="回复 321"' 'text="加油打龙"'
screen_after 'back' 6 | screen_holds 'the live tab after the reply' 'text="【直播】极限模式第一百天，今天去打末影龙"' \
  'title="321"'
screen_after 'back' 6 | screen_lacks 'the live tab after the reply' 'title="320"'
# The profile: the nickname, then the photo uploaded as the avatar.
expect_after '> tap 头像' 'text="钻石史蒂夫"'
printed_after 'tap 保存' 2 | screen_holds 'the settings after the new avatar' 'subtitle="保存信息成功"'
expect 'bye'
expect_every_command_reacted
finish

rm -rf "$data/Caches"
# A reply of 1,001 characters (9 KB as a form).
long_reply=$(printf '中继器可以串联起来延长信号，%.0s' $(seq 77))
run_session "$1" "$2" "$3" 'view compact' 'screen' 'menu' 'tap 钻石史蒂夫' 'tap 动态' 'tap 作品' 'back' \
  'tab 社区' 'tap 红石\n科技' 'screen' 'tap 红石中继器延迟详解' 'tap 回复#5' "type $long_reply" 'tap 发送' \
  'tap 苦力怕克星' 'tap 作品' 'tap 红石中继器延迟详解' 'tap shang_normal' 'tap 必须要' 'back' 'back' 'quit'
# The avatar is the second picture the service took (the follow-up's photo
# the first), loaded from it.
compact_after 'screen' | screen_holds 'the home header of the next run' '<2.jpg>  [3] 钻石史蒂夫'
compact_after 'menu' | screen_holds 'the side menu of the next run' '钻石史蒂夫' '<2.jpg>'
compact_after 'tap 钻石史蒂夫' | screen_holds 'his centre in the next run' '==== 钻石史蒂夫 ====' '<2.jpg>' \
  '8 动态' '3 作品'
# His dynamics read the follow-up with the photo as its text, as the
# thread reads it above its picture.
compact_after 'tap 动态' | screen_holds 'his dynamics in the next run' '《红石中继器延迟详解》 · 补充一张图'
compact_after 'tap 动态' | screen_lacks 'his dynamics in the next run' '/upload/'
compact_after 'tap 作品' | screen_holds 'his works in the next run' '比较器的两种模式'
compact_after 'screen' 2 | screen_holds "the forum's list in the next run" \
  '比较器的两种模式  <2.jpg> 钻石史蒂夫' '红石中继器延迟详解  <avatar_10003.png> 苦力怕克星  <replys> 16'
compact_after 'tap 红石中继器延迟详解' | screen_holds 'the thread in the next run' '回复 16' '中继器最多能延迟四刻' \
  '补充一张图' '<1.jpg>' '发送中返回' '<collect_selected>' '<shang_normal>'
# The long reply is taken, shown (a compact line holds its beginning) and
# counted.
compact_after 'tap 发送' | screen_holds 'the thread after the long reply' '回复 17' \
  '6楼' '中继器可以串联起来延长信号，中继器可以串联起来延长信号，'
printed_after 'tap 发送' | screen_holds 'the thread after the long reply' 'subtitle="回复成功"'
# Tipped on the page opened again from its author's works: the page under
# it takes no second tip.
printed_after 'tap 必须要' | screen_holds 'the thread after the tip' '感谢你的打赏'
compact_after 'back' 3 | screen_holds 'the thread under its author'"'"'s page after the tip' '<shang_selected>'
compact_after 'back' 3 | screen_lacks 'the thread under its author'"'"'s page after the tip' '<shang_normal>'
expect 'bye'
expect_every_command_reacted
finish

state="$data/community-service.db"
mkfifo "$data/community-out"
"$3" --state "$state" >"$data/community-out" 2>"$data/community-err" &
keeper=$!
exec 5<"$data/community-out"
listening=
IFS= read -r -t 30 listening <&5 || true
refusal=0
timeout 30 "$3" --state "$state" >/dev/null 2>"$data/second-err" || refusal=$?
refused="community_peer: cannot use the state file $state: in use by another community service (process $keeper)"
if [ "$refusal" -ne 1 ] || ! grep -qxF -- "$refused" "$data/second-err"; then
  echo "a second service on $state was not refused ($refusal): $(cat "$data/second-err")"; failed=1
fi
# Sixty replies of 50,000 characters to the thread (a page of all of them
# would be 9 MB), then forty short ones, sent to the service as any client
# may send them.
origin=${listening#community peer listening on }
awk 'BEGIN { for (i = 0; i < 50000; i++) printf "中" }' >"$data/filler.txt"
for i in $(seq 60); do
  # "长回帖<i> " and as many 中 (three bytes each) as make 50,000 characters.
  { printf '长回帖%s ' "$i"; head -c $((3 * (50000 - 4 - ${#i}))) "$data/filler.txt"; } >"$data/long-$i.txt"
  printf 'url = "%s"\ndata = "talkId=506&userId=10002"\ndata-urlencode = "replyContext@%s"\nnext\n' \
    "$origin/interface.do?act=replyTalk" "$data/long-$i.txt"
done >"$data/replies.cfg"
for i in $(seq 40); do
  printf 'url = "%s"\ndata = "talkId=506&userId=10002"\ndata-urlencode = "replyContext=短回复%s"\nnext\n' \
    "$origin/interface.do?act=replyTalk" "$i"
done >>"$data/replies.cfg"
sed -i '$d' "$data/replies.cfg"
taken=$(curl -s -K "$data/replies.cfg" | grep -o '"state":"ok"' | wc -l)
[ "$taken" -eq 100 ] || { echo "the service took $taken of the 100 replies"; failed=1; }
kill "$keeper"
wait "$keeper" || true
exec 5<&-
# The thread opens on its first page and reads to its last reply: "下一页"
# to the second page, whose first post shows the part of its 50,000
# characters in sight, "尾页" to the last page, the last reply scrolled
# into view, and back up at the page's top "上一页" to the page of the last
# long replies; then "首页" and a quick reply from the first page.
run_session "$1" "$2" "$3" 'view compact' 'tab 社区' 'tap 红石\n科技' 'tap 红石中继器延迟详解' 'tap 下一页' \
  'tap 尾页' 'scroll 短回复40' 'scroll 上一页' 'tap 上一页' 'tap 首页' 'tap 回复#1' 'type 从第一页回复' 'tap 发送' \
  'tap 尾页' 'scroll 从第一页回复' 'quit'
compact_after 'tap 红石中继器延迟详解' | screen_holds 'the long thread' '第 1/' '下一页' '尾页' \
  '红石中继器延迟详解。欢迎大家一起讨论。'
compact_after 'tap 下一页' | screen_holds "the long thread's second page" '第 2/' '首页' '上一页' '长回帖4 中中中'
compact_after 'tap 尾页' | input_has -E '上一页  \[[0-9]+\] 第 ([0-9]+)/\1 页$' ||
  { echo "the long thread's last page does not say it is the last"; failed=1; }
compact_after 'tap 尾页' | screen_lacks "the long thread's last page" '下一页'
compact_after 'scroll 短回复40' | screen_holds "the long thread's last reply" '短回复40'
compact_after 'tap 上一页' | screen_holds "the page before the last" '长回帖58 中中中' '下一页'
# A quick reply from the first page counts there at once; it is on the last
# page.
compact_after 'tap 发送' | screen_holds 'the first page after a reply from it' '回复 118' '第 1/'
printed_after 'tap 发送' | screen_holds 'the first page after a reply from it' 'subtitle="回复成功"'
compact_after 'scroll 从第一页回复' | screen_holds "the last page after the reply from the first" '从第一页回复'
awk 'length($0) > 8000 { print "a line of " length($0) " bytes: a post prints whole"; exit 1 }' "$out" || failed=1
expect_absent '出错啦,加载失败'
expect 'bye'
expect_every_command_reacted
finish
printf 'not a database' | dd of="$state" bs=16 count=1 conv=notrunc status=none
cp "$state" "$data/damaged"
status=0
printf 'quit\n' | LM_DATA_DIR="$data" "$1" "$2" "$3" >"$out" 2>"$err" || status=$?
[ "$status" -eq 1 ] || { echo "the runner over a damaged state file exited $status"; failed=1; }
for line in 'run: the community service did not start' \
  "community_peer: cannot use the state file $state: not a state file of the community service"; do
  grep -qF -- "$line" "$err" || { echo "the runner did not say: $line"; failed=1; }
done
expect_absent 'bye'
cmp -s "$state" "$data/damaged" || { echo "the damaged state file was changed"; failed=1; }
finish

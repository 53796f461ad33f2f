#!/usr/bin/env bash
# Numbers name the same control while their page is in front, in the running
# app from a saved login of steve; each `tap #n` below uses a number read
# before a change:
#   - the live tab, back from a thread its card opened: its tabs keep their
#     numbers (`tap #7` is still the home tab);
#   - an alert numbers its own buttons from 1; closed, the home page under it
#     reads as before, from [1];
#   - a thread pulled (its page built anew): the author keeps his number;
#     a reply counted in its "回复 n" keeps that count's number; the thread
#     uncollected and replied to on another page of it (the thread again,
#     from its author's works), its collect button keeps its number, which
#     collects it again; and so it does after a login from that button;
#   - a discussion's settings in delete mode: one number per member's mark,
#     beside whose it is; the mark's number removes that member, and once he
#     is gone it is refused rather than passed on;
#   - a thread showing only its author's floors (1楼 and 3楼 of three): the
#     3楼 floor keeps its numbers and its 回复 link, whose number opens the
#     reply to it; no 回复 link takes the number of 2楼's;
#   - the home page's 聊天 tab keeps its number when its unread badge
#     appears (logged out, then in again);
#   - the side menu's first screen numbers from [1], with no number given to
#     the page beside it under its cover;
#   - a chat's rows go by their messages: the first message deleted, the
#     next one takes over its time band, which is new to its row, and keeps
#     its bubble's number; the deleted bubble's number is refused, never
#     handed to the next message; a text's bubble keeps its numbers while
#     the chat loads its older page (`pull`) and scrolls back to it.
#
#   numbers_session_test.sh <runner> <app> <community_peer> <messaging_peer>
set -euo pipefail
source "$(dirname "$0")/../support/app_session.sh"
runner=$1 app=$2 peer=$3 messaging=$4

save_sample_login
five_texts=()
for n in 一 二 三 四 五; do five_texts+=("type 第${n}句" 'enter'); done
run_messaging_session "$runner" "$app" "$peer" "$messaging" 'view compact' \
  'tab 直播' 'tap 热门推荐' 'tap #5' 'back' 'tap #7' \
  'menu' 'tap 退出登录' 'tap #2' \
  'tab 社区' 'tap 红石\n科技' 'tap 红石中继器延迟详解' 'pull' 'tap #6' 'back' 'tap 回复' 'type 顶' 'tap 发送' \
  'tap #6' 'tap 作品' 'tap 红石中继器延迟详解' 'tap collect_selected' 'tap 回复#1' 'type 再顶' 'tap 发送' 'back' 'back' \
  'tap #10' 'back' \
  'tab 聊天' 'tap 周末建筑队' 'tap navigator_btn_more' 'wait 1' 'tap delete_members' 'tap #5' 'wait 1' 'screen' \
  'tap #5' 'back' 'back' \
  'tap 红石工程师' 'hold 今晚上线一起挖矿吗？ 1' 'tap 删除' 'wait 1' 'screen' 'hold #5 1' 'hold #7 1' 'tap 复制' \
  'tap chat_input_textView' "${five_texts[@]}" 'wait until 收到：第五句' 'back' 'tap 红石工程师' 'pull' 'scroll 收到：第五句' 'screen' \
  'back' \
  'tab 社区' 'tap 建筑\n展示' 'tap 像素风的天安门广场，求大神指点' 'tap 只看楼主' 'tap #17' 'tap 取消' 'back' \
  'menu' 'tap 退出登录' 'tap 确定注销' \
  'tab 社区' 'tap 红石\n科技' 'tap 红石中继器延迟详解' 'tap collect_normal' \
  'tap 账号登录' 'tap 用户名' 'type steve' 'tap 密码' 'type 123456' 'tap 立即登录' \
  'back' 'tab 直播' 'tab 首页' 'quit'

# The screen printed after the first (or the `$2`-th) command line `$1` (its
# heading on).
screen_of() { awk -v command="> $1" -v nth="${2:-1}" '$0 == command && ++seen == nth { found = 1; next }
                                                    found && /^==== / { shown = 1 }
                                                    shown { print } shown && /^================$/ { exit }' "$out"; }

# 1. The live tab as it was; #7 its home tab.
live=$(screen_of 'tap 热门推荐')
grep -qE '^\[7\] 首页  \[8\] 直播\*' <<<"$live" || { echo "step 1: the live tab's tabs are not [7] and [8]: $live"; failed=1; }
[ "$(screen_of 'back')" = "$live" ] || { echo "step 1: back on the live tab, the numbers changed:"; screen_of 'back'; failed=1; }
screen_of 'tap #7' | input_has -xF '==== 首页 ====' || { echo "step 1: #7 did not open the home tab"; failed=1; }

# The side menu's first screen: from [1], no gap for the page under its cover.
menu=$(screen_of 'menu')
[ "$(grep -oE '\[[0-9]+\]' <<<"$menu" | tr -d '[]' | tr '\n' ' ')" = "$(seq -s ' ' 1 10) " ] ||
  { echo "the side menu does not number from [1] to [10]:"; echo "$menu"; failed=1; }

# 2. The alert's own numbers; the home page under it as before.
expect_after '> tap 退出登录' '[1] 确定注销  [2] 我点错了'
[ "$(screen_of 'tap #2')" = "$(screen_of 'tap #7')" ] ||
  { echo "step 2: the home page changed its numbers under the alert:"; screen_of 'tap #2'; failed=1; }

# 3. The thread pulled: #6 is still its author.
grep -qxF '[6] 苦力怕克星  [7] 楼主 1楼 2025-12-28 16:20:00.000' <(screen_of 'tap 红石中继器延迟详解') ||
  { echo "step 3: the thread's author is not [6]"; failed=1; }
screen_of 'tap #6' | input_has -xF '==== 苦力怕克星 ====' || { echo "step 3: #6 did not open the author's page"; failed=1; }
# The reply count before and after the reply, under one number.
count_before=$(screen_of 'tap 红石中继器延迟详解' | grep -oE '\[[0-9]+\] 回复 12$')
count_after=$(screen_of 'tap 发送' | grep -oE '\[[0-9]+\] 回复 13$')
[ -n "$count_before" ] && [ "${count_before% 回复 12}" = "${count_after% 回复 13}" ] ||
  { echo "step 3: the reply count read \"$count_before\", then \"$count_after\""; failed=1; }

# The collect button under [10] before and after the other page's changes,
# which collects the thread again.
grep -qF '[10] <collect_selected>*' <(screen_of 'tap 红石中继器延迟详解') ||
  { echo "step 3: the thread's collect button is not [10]"; failed=1; }
printed_after 'tap #10' | screen_holds 'the thread collected by its number' 'subtitle="帖子收藏成功"'
# Logged out, the thread's collect button opens the login; back from it, the
# button reads steve's collected thread under the number it had.
gate=$(screen_of 'tap 红石中继器延迟详解' 3 | grep -oE '\[[0-9]+\] <collect_normal>' || true)
back_in=$(screen_of 'tap 立即登录' | grep -oE '\[[0-9]+\] <collect_selected>' || true)
[ -n "$gate" ] && [ "${gate% <collect_normal>}" = "${back_in% <collect_selected>}" ] ||
  { echo "step 3: the collect button read \"$gate\" logged out, then \"$back_in\" after the login"; failed=1; }

# 4. Delete mode: each mark with its member and number on the grid's row;
# #5 removed 苦力怕克星 and is refused once he is gone.
marks=$(screen_of 'tap delete_members')
grep -qxF '[3] 方块小王子  [4] <delete_member_tip> · 红石工程师  [5] <delete_member_tip> · 苦力怕克星  [2] add_members' <<<"$marks" ||
  { echo "step 4: the marks do not read with their members:"; echo "$marks"; failed=1; }
screen_holds "step 4: after #5" 红石工程师 <<<"$(screen_of 'screen')"
screen_lacks "step 4: after #5" 苦力怕克星 <<<"$(screen_of 'screen')"
expect_line '^nothing reacted to: tap #5 \(\[5\] is not on the screen now\)$'

# 5. Only the author's floors: 3楼 as it was, [14] [15] [16] and its 回复
# [17], which opens the reply to it; 2楼's [13] is given to nothing.
floors=$(screen_of 'tap 只看楼主')
grep -qxF '[14] 方块小王子  [15] 楼主 3楼 2025-12-29 09:15:47.000' <<<"$floors" &&
  grep -qxF '[16] 用的是石英块和平滑石头' <<<"$floors" && grep -qxF '[17] 回复' <<<"$floors" ||
  { echo "step 5: the 3楼 floor changed its numbers:"; echo "$floors"; failed=1; }
screen_lacks "step 5: after 只看楼主" '[13] 回复' <<<"$floors"
screen_lacks "step 5: after 只看楼主" '像素画家' <<<"$floors"
expect_after '> tap #17' '"快速回复" has the focus'

# 7. The chat's first message deleted: the next one shows the time band under
# a number new to it and keeps its avatar [6] and bubble [7]; [5] is refused,
# and held, [7] is still the link's text, which 复制 copies.
deleted=$(screen_of 'screen' 2)
grep -qE '^\[[0-9]{2}\] [0-9]{2}:[0-9]{2}  \[6\] <avatar_10002.png>  \[7\] <chat_from_bg_normal> · 红石电路图发你了' <<<"$deleted" ||
  { echo "step 7: after the delete the next message changed its numbers:"; echo "$deleted"; failed=1; }
screen_lacks "step 7: after the delete" '今晚上线一起挖矿吗？' <<<"$deleted"
expect_line '^nothing reacted to: hold #5 1 \(\[5\] is not on the screen now\)$'
expect_after '> tap 复制' 'copied "红石电路图发你了：www.example.com/redstone 看不懂就打我电话 13800138000"'
# The last answer's bubble keeps its numbers across the older page's load.
answer() { grep -E '· 收到：第五句$'; }
opened=$(screen_of 'tap 红石工程师' 2 | answer) scrolled=$(screen_of 'screen' 3 | answer)
[ -n "$opened" ] && [ "$opened" = "$scrolled" ] ||
  { echo "step 7: 收到：第五句 read \"$opened\" when opened and \"$scrolled\" after the pull"; failed=1; }
# The older page (红石电路图…) came above: the list moved to keep the first
# text of the newest ten at its top.
screen_of 'pull' 2 | input_has -E '\] <chat_to_bg_normal> · 第一句  \[' || { echo "step 7: the pull loaded no older page"; failed=1; }

# 6. The home page's 聊天 tab logged out (the logout shows the home page),
# then with its badge after a login (from a thread).
chat_tab() { grep -oE '\[[0-9]+\] 聊天( \([0-9]+\))?' | head -1; }
out_tab=$(screen_of 'tap 确定注销' | chat_tab) in_tab=$(screen_of 'tab 首页' | chat_tab)
if [[ ! "$out_tab" =~ ^\[([0-9]+)\]\ 聊天$ ]] || [[ "$in_tab" != "[${BASH_REMATCH[1]}] 聊天 ("* ]]; then
  echo "step 6: the 聊天 tab read \"$out_tab\" logged out and \"$in_tab\" with its badge"; failed=1
fi
if grep -F 'nothing reacted to' "$out" | grep -vE '^nothing reacted to: (tap #5|hold #5 1) '; then
  echo "a command found nothing to act on"; failed=1
fi
finish

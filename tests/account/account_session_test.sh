#!/usr/bin/env bash
# Pipes a session into the app against the sample community: log in from
# the home header with an account, open the settings page from the side
# menu, try 红石工程师's nickname (refused: another user holds it) and one
# of 31 characters (refused: longer than a nickname may be), change
# the nickname and the avatar (the home header and the side menu show them
# at once), open the city list, log out. Then, logged out, a thread's
# follow-up button asks for a login; a registration there as 红石工程师 is
# refused, and the page keeps what was typed. Back on the thread after the
# login, the page reads his collected thread as collected, and the home header
# shows him; so does a user's page after a login through its 和TA聊天,
# which offers to unfollow a user he follows. Checks what the screens
# showed and that no password or messaging token reached the output or the
# console.
set -euo pipefail
source "$(dirname "$0")/../support/app_session.sh"

# One character longer than a nickname may be.
long_nickname=$(printf '长%.0s' {1..31})

run_session "$1" "$2" "$3" 'tap 登录更精彩' 'tap 账号登录' 'tap 用户名' 'type steve' 'tap 密码' 'type 123456' \
  'tap 立即登录' 'menu' 'tap 软件设置' 'tap 昵称' 'tap 方块小王子' 'clear' 'type 红石工程师' 'tap 保存' \
  'clear' "type $long_nickname" 'tap 保存' 'clear' 'type 方块小王子二号' 'tap 保存' \
  'tap 头像' 'tap 3.png' 'tap 保存' 'tap 所在城市' 'back' \
  'back' 'menu' 'tap 软件设置' 'tap 退出当前账号' 'tap 确定' \
  'tab 社区' 'tap 红石\n科技' 'tap 红石中继器延迟详解' 'tap reply_icon' \
  'tap 邮箱注册' 'tap 注册邮箱' 'type alex@example.com' 'tap 密码' 'type alex-pass' 'tap 用户昵称' 'type 红石工程师' \
  'tap 注册' 'back' 'tap 账号登录' 'tap 用户名' 'type steve' \
  'tap 密码' 'type 123456' 'tap 立即登录' 'back' 'tab 首页' \
  'menu' 'tap 退出登录' 'tap 确定注销' 'tap 搜索' 'tap 砖友' 'tap 搜索帖子或砖友' 'type 红石' 'enter' \
  'tap 红石工程师' 'tap 和TA聊天' 'tap 账号登录' 'tap 用户名' 'type steve' 'tap 密码' 'type 123456' \
  'tap 立即登录' 'quit'

# After the login, on the home header: level and city.
expect 'title="LV.12"'
expect 'title="北京"'
# The settings page, then the new nickname saved and shown.
expect 'title="个人设置"'
# 红石工程师's nickname is refused; the editor stays with it.
screen_holds "the nickname editor after 红石工程师" 'text="红石工程师" editing' <<<"$(screen_after 'tap 保存' 1)"
printed_after 'tap 保存' 1 | screen_holds "the nickname editor after 红石工程师" 'subtitle="保存信息失败"'
# So is a nickname of 31 characters, one more than a nickname may have.
screen_holds "the nickname editor after 31 characters" "text=\"$long_nickname\" editing" \
  <<<"$(screen_after 'tap 保存' 2)"
printed_after 'tap 保存' 2 | screen_holds "the nickname editor after 31 characters" 'subtitle="保存信息失败"'
printed_after 'tap 保存' 3 | screen_holds "the nickname editor after 方块小王子二号" 'subtitle="保存信息成功"'
expect 'text="方块小王子二号"'
# The new avatar, a stock one, saved from the settings page.
screen_holds "the settings after the new avatar" '/images/iphone/3.png' <<<"$(screen_after 'tap 保存' 4)"
# Back home, the header shows the new nickname and avatar, and so does the
# side menu.
screen_holds "the home header after the changes" 'text="方块小王子二号"' 'ImageView (9,9,42,42) image=http://127.0.0.1:' \
  <<<"$(screen_after 'back' 2)"
screen_holds "the home header after the changes" '/images/iphone/3.png' <<<"$(screen_after 'back' 2 | grep -F '(9,9,42,42)')"
screen_holds "the side menu after the changes" 'Label (70,0,315,20) text="方块小王子二号"' \
  'ImageView (15,5,40,40) image=http://127.0.0.1:' <<<"$(screen_after 'menu' 2)"
screen_holds "the side menu after the changes" '/images/iphone/3.png' <<<"$(screen_after 'menu' 2 | grep -F '(15,5,40,40)')"
# The city list from the settings page.
expect 'title="点击定位"'
expect 'text="GPS定位城市"'
# The logout dialog, then the logged-out header again.
expect 'message="你确定要注销吗？"'
expect 'bye'
if ! screen_after 'tap 确定' | input_has -F 'title="登录更精彩"'; then
  echo "the header does not show the login button after the logout"; failed=1
fi
# Logged in through the thread's follow-up button: the thread (in his
# sample backpack) reads collected, and the home header shows him.
screen_after 'tap reply_icon' | screen_holds 'the follow-up logged out' 'title="账号登录"'
# A registration there as 红石工程师: refused, the page keeps what was typed.
screen_after 'tap 注册' | screen_holds 'the registration as 红石工程师' \
  'text="alex@example.com"' 'text="红石工程师"' 'title="邮箱注册"'
printed_after 'tap 注册' | screen_holds 'the registration as 红石工程师' 'subtitle="注册失败,请使用QQ登录"'
screen_after 'tap 立即登录' 2 | screen_holds 'the thread after the login' 'background=collect_selected'
screen_after 'tab 首页' | screen_holds 'the home header after the login' 'text="方块小王子二号"'
screen_after 'tab 首页' | screen_lacks 'the home header after the login' 'title="登录更精彩"'
# Logged in through 和TA聊天 on 红石工程师's page: back there, the page
# offers to unfollow him, as steve follows him.
screen_after 'tap 和TA聊天' | screen_holds '和TA聊天 logged out' 'title="账号登录"'
screen_after 'tap 立即登录' 3 | screen_holds "红石工程师's page after the login" 'title="移出背包"'
screen_after 'tap 立即登录' 3 | screen_lacks "红石工程师's page after the login" 'title="加入背包"'
expect_every_command_reacted
for secret in 123456 alex-pass sample-token-10001; do
  if grep -qF -- "$secret" "$err" "$out"; then
    echo "a secret reached the output: $secret"; failed=1
  fi
done
finish

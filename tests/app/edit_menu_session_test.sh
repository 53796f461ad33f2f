#!/usr/bin/env bash
# A message's long-press menu in the running app, from a saved login of
# steve, behaves as a phone's: in the chat with 红石工程师 a sent picture's
# menu offers "删除"; a tap elsewhere (the "+" button) hides it and opens the
# panel as it would without the menu; the location picker shows no menu and
# its "删除" is nothing there, so the picture is still in the chat after
# `back`; a refused command names no button of the menu (it holds nothing
# back); the menu's "删除" deletes while it shows.
#
#   edit_menu_session_test.sh <runner> <app> <community_peer> <messaging_peer>
set -euo pipefail
source "$(dirname "$0")/../support/app_session.sh"
runner=$1 app=$2 peer=$3 messaging=$4

save_sample_login
run_messaging_session "$runner" "$app" "$peer" "$messaging" 'view compact' \
  'tab 聊天' 'tap 红石工程师' 'tap chat_setmode_add_btn_normal' 'tap actionbar_picture_icon' 'tap castle.jpg' \
  'wait while (loading)' 'hold castle.jpg 1' 'tap 取消' 'tap chat_setmode_add_btn_normal' 'tap 位置' 'tap 删除' 'back' \
  'hold castle.jpg 1' 'tap 删除' 'screen' 'quit'

compact_after 'hold castle.jpg 1' | screen_holds 'the chat after the long press' 'EditMenu [删除]'
# A refusal while the menu shows is the plain one: the menu holds nothing back.
expect_line '^nothing reacted to: tap 取消 \(nothing on the screen is called "取消"\)$'
# The tap elsewhere went on to the "+" button, and the menu is gone.
compact_after 'tap chat_setmode_add_btn_normal' 2 | screen_holds 'the chat after the tap elsewhere' '语音通话'
compact_after 'tap chat_setmode_add_btn_normal' 2 | screen_lacks 'the chat after the tap elsewhere' 'EditMenu'
compact_after 'tap 位置' | screen_holds 'the location picker' '==== 选取位置 ===='
compact_after 'tap 位置' | screen_lacks 'the location picker' 'EditMenu' '删除'
expect_line '^nothing reacted to: tap 删除 \(nothing on the screen is called "删除"\)$'
compact_after 'back' | screen_holds 'the chat after the picker' '<castle.jpg>'
# The menu's own item, while it shows, deletes.
compact_after 'screen' | screen_lacks 'the chat after 删除 from the menu' 'castle.jpg' 'EditMenu'
finish

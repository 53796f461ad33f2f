// messageCell: the 100-point row of the user pages' message and dynamic
// lists (nib "messageCell", reused under that name). A header button shows
// a 20-point avatar or an activity icon with a title (a name and action
// words), then the event's relative time, the thread's title in 《》 (or a
// system message's text) and, except for system messages, the content.
//
// update() picks a layout from the list kind and message kind:
//   "message" + "reply"      reply layout: avatar, "<userName><action>",
//                            《talkTitle》, cont;
//   "message" + other        system layout: avatar, "系统消息", showText on
//                            up to two lines, the content hidden;
//   "dynamic"                activity layout: icon ("mine_reply" for
//                            "talk_reply", else "mine_create"), the action
//                            words alone, 《talkTitle》, cont;
//   any other list kind      nothing changes.
// Action words by "type": "talk_reply_by_other" "  回复你的帖子",
// "talk_reply" "回复了", "talk_add" "创造了", anything else "  @了你".
//
// A reused row never shows a late avatar of an earlier row: each avatar
// load replaces the row's earlier one, and the activity layout drops any
// load still running.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/core/JsonValue.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

namespace mine {

class messageCell : public platform::TableViewCell {
 public:
  static constexpr const char* kNibName = "messageCell";
  static constexpr double kRowHeight = 100;
  static constexpr double kAvatarSide = 20;

  messageCell() : platform::TableViewCell(Style::Default, kNibName) {}
  std::string className() const override { return "messageCell"; }

  std::weak_ptr<platform::Button> username;
  std::weak_ptr<platform::Label> time;
  std::weak_ptr<platform::Label> message;
  std::weak_ptr<platform::Label> message1;
  std::shared_ptr<platform::ImageView> sysImg;

  void awakeFromNib() override;
  void setSelected(bool selected, bool animated) override;
  // Fills the row from one message item (see the header comment).
  void update(const platform::JsonValue& row, const std::string& listKind, const std::string& messageKind);

  // The action words of an item's "type".
  static std::string actionWords(const std::string& type);

  // Registers the nib "messageCell".
  static void registerNib();
  // A row from the table's reuse pool, else from the nib.
  static std::shared_ptr<messageCell> dequeue(platform::TableView& table);

 private:
  void replyLayout(const platform::JsonValue& row);
  void systemLayout(const platform::JsonValue& row);
  void activityLayout(const platform::JsonValue& row);
  void showThreadTitle(const platform::JsonValue& row);
};

}  // namespace mine

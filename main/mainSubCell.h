// mainSubCell: the compact thread row (80 points high) of the forum lists,
// favourites, works and search: the title, the author (or the forum) with a
// 20-point round avatar (or the forum's icon), the reply count, the time
// since the last reply and the pinned and featured badges, shown when the
// row's "isDing" / "isJing" read as the text "1".
//
// Rows come from the nib "mainSubCell" and are reused, so every fill sets
// the avatar anew: a row without an avatar address shows the placeholder
// and an avatar still loading for an earlier row is dropped.
//
// Thread safety: main thread only.
#pragma once

#include <memory>

#include "platform/core/JsonValue.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

namespace lists {

class mainSubCell : public platform::TableViewCell {
 public:
  static constexpr const char* kNibName = "mainSubCell";
  static constexpr double kRowHeight = 80;
  static constexpr double kAvatarSide = 20;

  mainSubCell() : platform::TableViewCell(Style::Default, kNibName) {}
  std::string className() const override { return "mainSubCell"; }

  std::weak_ptr<platform::Label> title;
  std::weak_ptr<platform::Button> username;
  std::weak_ptr<platform::Button> replys;
  std::weak_ptr<platform::Label> times;
  std::weak_ptr<platform::ImageView> imgJian;
  std::weak_ptr<platform::ImageView> imgJing;

  void awakeFromNib() override;
  // Fills the row from one thread row of a list reply.
  void update(const platform::JsonValue& row);

  // Registers the nib "mainSubCell".
  static void registerNib();
  // A row from the table's reuse pool, else from the nib (a bare row when
  // the nib is not registered).
  static std::shared_ptr<mainSubCell> dequeue(platform::TableView& table);
};

}  // namespace lists

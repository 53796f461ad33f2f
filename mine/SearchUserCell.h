// SearchUserCell: one user of a user search, 80 points high (nib
// "SearchUserCell"): a round avatar with a thin border, the nickname, an
// orange level badge "LV.<level>" and the city as a button title ("未定位"
// unless "addr" is a text; an empty text stays empty). A separator line
// runs along the bottom; a tapped row shows no highlight.
//
// Every update sets all four views, so a reused row keeps nothing of its
// earlier record (an avatar still loading for it is dropped).
//
// Thread safety: main thread only.
#pragma once

#include <memory>

#include "platform/core/JsonValue.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

namespace mine {

class SearchUserCell : public platform::TableViewCell {
 public:
  static constexpr const char* kNibName = "SearchUserCell";
  static constexpr double kRowHeight = 80;

  SearchUserCell() : platform::TableViewCell(Style::Default, kNibName) {}
  std::string className() const override { return "SearchUserCell"; }

  std::weak_ptr<platform::ImageView> userAvatar;
  std::weak_ptr<platform::Label> userNick;
  std::weak_ptr<platform::Label> userLevel;
  std::weak_ptr<platform::Button> userAddr;

  void awakeFromNib() override;
  void setSelected(bool selected, bool animated) override;
  // Fills the row from a user record.
  void update(const platform::JsonValue& user);

  static void registerNib();
  // A row from the table's reuse pool, else from the nib.
  static std::shared_ptr<SearchUserCell> dequeue(platform::TableView& table);
};

}  // namespace mine

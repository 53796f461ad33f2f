// mainTableViewCell: the large row of the home and live lists (220 points
// high): a title, a picture, the author's name with a 20-point round avatar
// and three small buttons. One row class shows both kinds of row; the list
// says which each time it fills a row:
//   live row (section 0):   reply count, live type, "正在直播"/"暂停直播";
//   thread row (other):     reply count with the reply icon, time since the
//                           last reply; the live reply button is hidden.
//
// Rows come from the nib "mainTableViewCell" (its last top-level object) and
// are reused for either kind, so every fill sets the picture and the avatar
// anew: a row without a picture or avatar address shows the placeholder, and
// a picture still loading for an earlier row is dropped.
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

namespace lists {

class mainTableViewCell : public platform::TableViewCell {
 public:
  static constexpr const char* kNibName = "mainTableViewCell";
  static constexpr double kRowHeight = 220;
  static constexpr double kAvatarSide = 20;

  mainTableViewCell() : platform::TableViewCell(Style::Default, kNibName) {}
  std::string className() const override { return "mainTableViewCell"; }

  std::weak_ptr<platform::Label> title;
  std::weak_ptr<platform::ImageView> imageV;
  std::weak_ptr<platform::Button> replys;
  std::weak_ptr<platform::Button> userName;
  std::weak_ptr<platform::Button> liveType;
  std::weak_ptr<platform::Button> liveStatus;

  void awakeFromNib() override;
  // Fills the row from one thread row of a list reply; `section` 0 gives
  // the live-row layout, any other value the thread-row layout.
  void update(const platform::JsonValue& item, int section);

  // Registers the nib "mainTableViewCell" (the row's views and outlets).
  static void registerNib();
  // A row from the table's reuse pool, else from the nib.
  static std::shared_ptr<mainTableViewCell> dequeue(platform::TableView& table);
};

// Loads `url` as `button`'s normal-state image with `placeholder` shown
// until it arrives; a delivered picture is redrawn to `side` x `side`
// points at the screen's scale. An empty or unusable address leaves the
// placeholder (and drops any load still running for the button).
void loadAvatar(const std::shared_ptr<platform::Button>& button, const std::string& url,
                std::shared_ptr<platform::Image> placeholder, double side);

}  // namespace lists

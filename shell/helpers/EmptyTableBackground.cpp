/*
 * Builds a transparent view the size of the table, with the image at its own size placed in it,
 * installs it as the table's background and turns separators off; the text argument is ignored.
 */
#include "platform/ui/ImageView.h"
#include "platform/ui/TableView.h"
#include "shell/ZVUtils.h"

namespace shell {

void ZVUtils::showEmptyTableBackground(const std::shared_ptr<platform::TableView>& tableView,
                                       const std::shared_ptr<platform::Image>& image, const std::string&) {
  using namespace platform;
  if (!tableView) return;
  Rect frame = tableView->frame();
  auto view = std::make_shared<View>(frame);
  view->setBackgroundColor(std::nullopt);
  // A null image gives a zero size, so the empty image view sits at the centre point.
  Size size = image ? image->size() : Size{0, 0};
  double x = (frame.width() - size.width) * 0.5;
  auto header = tableView->tableHeaderView();
  // A visible header moves the picture down by half its height. For a frame 600 high, a header 100
  // high and an image 200 high, y = (600 + 100 - 200) / 2 = 250 instead of 200.
  double y = header && !header->isHidden() ? (frame.height() + header->frame().height() - size.height) * 0.5
                                           : (frame.height() - size.height) * 0.5;
  auto picture = std::make_shared<ImageView>(image);
  picture->setFrame(Rect(x, y, size.width, size.height));
  view->addSubview(picture);
  tableView->setBackgroundView(view);
  tableView->separatorStyle = SeparatorStyle::None;
}

}  // namespace shell

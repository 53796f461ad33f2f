/*
 * Builds the followed-user tile in code and fills it from a user record. makePrototype lays out
 * the ring, the name label and the city button, and keeps weak outlets to them. registerPrototype
 * hands that maker to a grid. update writes into whichever outlets still resolve and stores the
 * id.
 */
#include "backpacker/CollectionCell.h"

#include "mine/UserHeaderParts.h"


namespace backpacker {

using platform::Rect;

void CollectionCell::update(const platform::JsonValue& user) {
  // The outlets are weak because the content view owns the subviews, so a subview that is gone is
  // skipped instead of being kept alive by the tile.
  if (auto ring = roundProgressView.lock()) ring->showUser(user);
  if (auto n = nickname.lock()) n->setText(user.text("nike"));
  if (auto c = locationCity.lock()) c->setTitle(mine::cityTitle(user));
  userId = user.integer("id");
}

std::shared_ptr<CollectionCell> CollectionCell::makePrototype() {
  auto cell = std::make_shared<CollectionCell>(Rect(0, 0, kWidth, kHeight));
  cell->setReuseIdentifier(kReuseIdentifier);
  auto content = cell->contentView();
  auto ring = std::make_shared<shell::MFRoundProgressView>();
  ring->setFrame(Rect(10, 4, 70, 70));
  content->addSubview(ring);
  cell->roundProgressView = ring;
  auto name = std::make_shared<platform::Label>(Rect(0, 78, kWidth, 18));
  name->setFont(platform::Font::system(13));
  name->setTextAlignment(platform::TextAlignment::Center);
  content->addSubview(name);
  cell->nickname = name;
  auto city = platform::Button::make(platform::ButtonType::Custom, Rect(0, 98, kWidth, 16));
  city->titleLabel()->setFont(platform::Font::system(11));
  city->setTitleColor(platform::Color::gray());
  // The city button only displays text and takes no touches of its own.
  city->setUserInteractionEnabled(false);
  content->addSubview(city);
  cell->locationCity = city;
  return cell;
}

void CollectionCell::registerPrototype(platform::CollectionView& grid) {
  grid.registerClass(kReuseIdentifier, [] { return makePrototype(); });
}

}  // namespace backpacker

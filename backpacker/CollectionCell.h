// CollectionCell: one tile of the followed users grid: the user's avatar in
// its level ring with the badge, the nickname and the city ("addr" when it
// is a text, else "未定位"). It remembers the user's id ("id", 0 when
// missing), which the grid reads when the tile is tapped.
//
// Tiles come from the grid's prototype under "CollectionCell" (register it
// with registerPrototype) and are reused: every fill sets all six values.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/core/JsonValue.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Label.h"
#include "shell/pages/MFRoundProgressView.h"

namespace backpacker {

class CollectionCell : public platform::CollectionViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "CollectionCell";
  static constexpr double kWidth = 90;
  static constexpr double kHeight = 120;

  using platform::CollectionViewCell::CollectionViewCell;
  std::string className() const override { return "CollectionCell"; }

  std::weak_ptr<shell::MFRoundProgressView> roundProgressView;
  std::weak_ptr<platform::Label> nickname;
  std::weak_ptr<platform::Button> locationCity;
  std::optional<int64_t> userId;

  // Fills the tile from a user record.
  void update(const platform::JsonValue& user);

  // A tile as the prototype lays it out, outlets connected.
  static std::shared_ptr<CollectionCell> makePrototype();
  // Makes `grid` hand out such tiles under "CollectionCell".
  static void registerPrototype(platform::CollectionView& grid);
};

}  // namespace backpacker

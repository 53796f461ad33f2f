// Banner and Toast: short messages over the screen that go away by
// themselves.
//
// Banner: the drop-down notification banner (title, subtitle, kind) at the
// top of the screen. It carries the newest news: one shows at a time, and a
// new banner takes the place of the one showing at once (a queue would show
// the answer to an earlier tap after the answer to the last one). Each shows
// for kDuration seconds on the main loop's clock (a user tap dismisses it
// sooner), and one that answered an earlier action goes as soon as the
// user's next action brings another screen in front: a banner belongs to
// the screen it answered. What counts as an action is a finger landing or
// the return key pressed (userActs(), called by the input path); what counts as another
// screen is a controller beginning to disappear (screenChanges(), called by
// the controllers). A banner shown by the action itself stays over the
// screen that action leads to. Every banner ever requested is kept in the
// history, so tests and the terminal can tell what the user was told, and
// which of those banners have gone by now (goneSince).
//
// Toast: a short text on a view, shown for its duration; several may show at
// once. Every toast shown is kept in its history the same way.
//
// Thread safety: main thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Overlay.h"

namespace platform {

class View;

enum class BannerKind { Message = 0, Warning = 1, Error = 2, Success = 3 };

struct BannerRecord {
  std::string title;
  std::string subtitle;
  int kind = 0;
  bool operator==(const BannerRecord&) const = default;
};

class Banner : public Overlay {
 public:
  static constexpr double kDuration = 2.0;

  // Shows a banner in place of the one showing, if any; `kind` is kept as
  // given (0 message, 1 warning, 2 error, 3 success).
  static void show(const std::string& title, const std::string& subtitle, int kind);
  // Every banner requested since the last clearHistory(), oldest first.
  static const std::vector<BannerRecord>& history();
  // Of history()'s banners from the `from`-th on, those no longer on screen
  // (gone by their time, a tap, a newer banner or their screen), oldest
  // first.
  static std::vector<BannerRecord> goneSince(size_t from);
  // How a banner reads on the screen: `Banner kind=3 title="操作成功"
  // subtitle="回复成功"`.
  static std::string describe(const BannerRecord& record);
  static void clearHistory();
  // The banner on screen now, if any.
  static std::optional<BannerRecord> current();
  // A user tap on the banner on screen: it goes away.
  static void dismissCurrent();
  // A new user action begins (a finger lands, the return key is pressed):
  // the banner showing now answers an earlier one.
  static void userActs();
  // A controller begins to disappear: a banner that answers an action
  // before the user's latest goes with its screen.
  static void screenChanges();

  std::string kind() const override { return "Banner"; }
  std::string describe() const override;
  const BannerRecord& record() const { return record_; }

  explicit Banner(BannerRecord r) : record_(std::move(r)) {}

 private:
  BannerRecord record_;
  uint64_t timer_ = 0;
  // Shown before the user's latest action began.
  bool fromEarlierAction_ = false;
};

class Toast : public Overlay {
 public:
  static constexpr double kDefaultDuration = 1.5;
  // Shows `text` over `view` for `duration` seconds.
  static std::shared_ptr<Toast> show(const std::shared_ptr<View>& view, const std::string& text,
                                     double duration = kDefaultDuration);
  // Every toast shown since the last clearHistory(), oldest first.
  static const std::vector<std::string>& history();
  // Of history()'s toasts from the `from`-th on, those no longer on screen,
  // oldest first.
  static std::vector<std::string> goneSince(size_t from);
  static void clearHistory();
  // How a toast reads on the screen: `Toast 说话时间太短`.
  static std::string describe(const std::string& text) { return "Toast " + text; }

  std::string kind() const override { return "Toast"; }
  std::string describe() const override { return describe(text_); }
  const std::string& text() const { return text_; }

  explicit Toast(std::string text) : text_(std::move(text)) {}

 private:
  std::string text_;
};

}  // namespace platform

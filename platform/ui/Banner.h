// Banner and Toast: short messages over the screen that go away by
// themselves.
//
// Banner: the drop-down notification banner (title, subtitle, kind) at the
// top of the screen. One shows at a time; later ones wait their turn. Each
// shows for kDuration seconds on the main loop's clock (a user tap
// dismisses it sooner). Every banner ever requested is kept in the history
// so tests can read what the user was told.
//
// Toast: a short text on a view, shown for its duration.
//
// Thread safety: main thread only.
#pragma once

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

  // Shows (or queues) a banner; `kind` is kept as given (0 message,
  // 1 warning, 2 error, 3 success).
  static void show(const std::string& title, const std::string& subtitle, int kind);
  // Every banner requested since the last clearHistory(), oldest first.
  static const std::vector<BannerRecord>& history();
  static void clearHistory();
  // The banner on screen now, if any.
  static std::optional<BannerRecord> current();
  static size_t queued();
  // A user tap on the banner on screen: it goes away and the next shows.
  static void dismissCurrent();

  std::string kind() const override { return "Banner"; }
  std::string describe() const override;
  const BannerRecord& record() const { return record_; }

  explicit Banner(BannerRecord r) : record_(std::move(r)) {}

 private:
  static void showNext();
  BannerRecord record_;
  uint64_t timer_ = 0;
};

class Toast : public Overlay {
 public:
  static constexpr double kDefaultDuration = 1.5;
  // Shows `text` over `view` for `duration` seconds.
  static std::shared_ptr<Toast> show(const std::shared_ptr<View>& view, const std::string& text,
                                     double duration = kDefaultDuration);
  static const std::vector<std::string>& history();
  static void clearHistory();

  std::string kind() const override { return "Toast"; }
  std::string describe() const override { return "Toast " + text_; }
  const std::string& text() const { return text_; }

  explicit Toast(std::string text) : text_(std::move(text)) {}

 private:
  std::string text_;
};

}  // namespace platform

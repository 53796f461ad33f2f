// ShareUtil: opens the share kit's panel with the app's share title and the
// caller's text, image and link, offering QQ, Qzone, WeChat session and
// WeChat timeline in that order. The caller is the kit's delegate and
// learns the outcome (response code 200: shared) from it.
//
// Every call writes the title "砖趣助手" and the link into the kit's default
// share data of the four targets (they stay there until the next call) and
// switches the kit's own toast off, so only the caller's banner shows.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/image/Image.h"
#include "platform/services/ShareKit.h"
#include "platform/ui/ViewController.h"

namespace shell {

inline constexpr const char* kShareTitle = "砖趣助手";

// The kit's identifiers of the four targets, in the panel's order.
const std::vector<std::string>& sharePlatformNames();

class ShareUtil {
 public:
  static void showShare(const std::shared_ptr<platform::ViewController>& presenter, const std::string& text,
                        const std::shared_ptr<platform::Image>& image, const std::string& url,
                        std::weak_ptr<platform::ShareDelegate> delegate);
};

}  // namespace shell

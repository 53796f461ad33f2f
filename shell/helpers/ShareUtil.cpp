/*
 * Sets up the shared share kit and opens its panel. It turns the kit's toast off and writes the
 * app's title and the caller's link into each target's default data. It then presents the panel
 * with the analytics app key, the caller's text and image, and the target list.
 */
#include "shell/helpers/ShareUtil.h"

#include "shell/AppConstants.h"

namespace shell {

// Built once. Its order (QQ, Qzone, WeChat session, WeChat timeline) is the order the panel
// offers.
const std::vector<std::string>& sharePlatformNames() {
  static const std::vector<std::string> names = {platform::kShareToQQ, platform::kShareToQzone,
                                                 platform::kShareToWechatSession, platform::kShareToWechatTimeline};
  return names;
}

void ShareUtil::showShare(const std::shared_ptr<platform::ViewController>& presenter, const std::string& text,
                          const std::shared_ptr<platform::Image>& image, const std::string& url,
                          std::weak_ptr<platform::ShareDelegate> delegate) {
  auto& kit = platform::ShareKit::shared();
  kit.setShowsToastAfterShare(false);
  static const char* const order[] = {platform::kShareToQzone, platform::kShareToQQ, platform::kShareToWechatSession,
                                      platform::kShareToWechatTimeline};
  // Each target's data is written on its own, so this array's order need not match
  // sharePlatformNames.
  for (const char* t : order) kit.defaultData(t).title = kShareTitle;
  for (const char* t : order) kit.defaultData(t).url = url;
  // The delegate is passed as a weak pointer, so the panel does not keep the caller alive.
  kit.presentSharePanel(presenter, analyticsAppKey(), text, image, sharePlatformNames(), std::move(delegate));
}

}  // namespace shell

/*
 * Picks the banner title by kind, with "操作成功" for any kind other than 0, 1 and 2, and hands the
 * kind to the banner unchanged.
 */
#include "platform/ui/Banner.h"
#include "shell/ZVUtils.h"

namespace shell {

void ZVUtils::showNotification(const std::string& message, int kind) {
  const char* title = "操作成功";
  if (kind == 0) title = "消息";
  if (kind == 1) title = "砖趣提示";
  if (kind == 2) title = "出错啦~!";
  platform::Banner::show(title, message, kind);
}

}  // namespace shell

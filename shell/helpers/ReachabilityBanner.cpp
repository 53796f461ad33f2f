/*
 * Starts the shared reachability monitor and installs a handler that logs each status. For an
 * unknown or unreachable network the handler also shows an error banner (kind 2), and for cellular
 * a warning banner (kind 1); Wi-Fi gets only the log line. The monitor is then stopped straight
 * away.
 */
#include "platform/core/Console.h"
#include "platform/services/Reachability.h"
#include "platform/ui/Banner.h"
#include "shell/ZVUtils.h"

namespace shell {

void ZVUtils::startReachabilityMonitor() {
  using platform::ReachabilityStatus;
  auto& monitor = platform::ReachabilityMonitor::shared();
  monitor.startMonitoring();
  monitor.setStatusHandler([](ReachabilityStatus status) {
    switch (status) {
      case ReachabilityStatus::Unknown:
        platform::consoleLog("网络状态:火星");
        // The third argument is the banner kind, as in showNotification: 2 for the error case
        // here, 1 for the cellular warning.
        platform::Banner::show("出错啦~!", "网络状态异常,请检查网络连接", 2);
        break;
      case ReachabilityStatus::NotReachable:
        platform::consoleLog("网络状态:不可用");
        platform::Banner::show("出错啦~!", "网络状态异常,请检查网络连接", 2);
        break;
      case ReachabilityStatus::ViaWWAN:
        platform::consoleLog("网络状态:3G");
        platform::Banner::show("警告!警告!", "你正在使用流量上网,且玩且珍惜吧", 1);
        break;
      case ReachabilityStatus::ViaWiFi:
        platform::consoleLog("网络状态:WIFI");
        break;
    }
  });
  // One report per call: the first report still arrives after the stop.
  monitor.stopMonitoring();
}

}  // namespace shell

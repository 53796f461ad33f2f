/*
 * Turns a service time into a rough age, stepping from seconds to minutes, hours, days, 30-day
 * months and 12-month years.
 */
#include <chrono>
#include <cmath>
#include <cstdio>

#include "platform/core/Clock.h"
#include "platform/core/DateText.h"
#include "shell/ZVUtils.h"

namespace shell {

std::string ZVUtils::integerPartText(double value) {
  // Below 1 (and above -1) the integer part reads as 0, which shows as "1".
  if (!(std::fabs(value) >= 1)) return "1";
  char buf[64];
  // Truncating first stops %.0f from rounding: 2.9 prints "2", not "3".
  std::snprintf(buf, sizeof buf, "%.0f", std::trunc(value));
  return buf;
}

std::string ZVUtils::timeAgoText(const std::string& time) {
  auto date = platform::parseDate(time, platform::kServiceDateFormat);
  if (!date) return "时间格式出错";
  auto now = platform::Clock::shared()->wallNow();
  double t = std::chrono::duration<double>(*date - now).count();
  // t is the date minus now in seconds, so it is negative for a past time. Example: 90000 s ago
  // gives m = 1500, h = 25, d ≈ 1.04, so the result is "1天前".
  if (t > -60) return "刚刚";
  double m = -t / 60;
  if (m < 60) return integerPartText(m) + "分钟前";
  double h = m / 60;
  if (h < 24) return integerPartText(h) + "小时前";
  double d = h / 24;
  if (d < 30) return integerPartText(d) + "天前";
  double n = d / 30;
  if (n < 12) return integerPartText(n) + "月前";
  return integerPartText(n / 12) + "年前";
}

}  // namespace shell

// The thread pages as the lists open them: one thread (`TalkDetail`,
// storyboard "TalkDetail", scene "talkDetail") and a new thread (`SendTalk`,
// storyboard "SendTalk", scene "sendTalk").
//
// The thread-page area registers scenes whose controllers derive from these
// classes; until then the placeholder scenes stand in.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/NavigationController.h"

namespace shell {

// The community service accepted a collect ("toCollect") or an uncollect
// ("cancleCollect") of the logged-in user who sent it. User info: "talkId"
// (int64_t), the thread; "collected" (bool), whether it is in his
// collection now. Posted on the main thread where the "ok" is taken (the
// thread page's collect button, the backpack's swipe); every open page of
// the thread sets its collect button, and the backpack's collected threads
// drop or add it.
inline constexpr const char* kTalkCollectedNotification = "TalkCollectedNotification";

// Posts kTalkCollectedNotification for thread `talkId` (decimal text) once
// the service took a collect or uncollect that user `userId` sent; nothing
// when he is no longer the logged-in user (a logout or another login came
// between) or the id is no decimal number.
void announceTalkCollected(int64_t userId, const std::string& talkId, bool collected);

// The community service accepted a tip ("daShang") of the logged-in user
// who sent it. User info: "talkId" (int64_t), the thread. Posted on the
// main thread where the "ok" is taken (the thread page's tip button); every
// open page of the thread turns its tip button off, since the service takes
// one tip per user and thread.
inline constexpr const char* kTalkTippedNotification = "TalkTippedNotification";

// Posts kTalkTippedNotification for thread `talkId` (decimal text) once the
// service took a tip that user `userId` sent; nothing when he is no longer
// the logged-in user or the id is no decimal number.
void announceTalkTipped(int64_t userId, const std::string& talkId);

class TalkDetail : public platform::ViewController {
 public:
  std::string className() const override { return "TalkDetail"; }

  // The thread id (decimal text) and the address of its server page.
  std::string talkId;
  std::string url;

  // The address of thread `id`'s page: the "talkOne" endpoint followed by
  // "&id=", the id (percent-encoded), "&admin=" and `admin` ("all" or
  // "admin").
  static std::string pageUrl(const std::string& id, const std::string& admin = "all");
  // Makes the page for thread `id` and pushes it (animated) on
  // `navigation`; nothing without one. `title`, the thread's title where
  // the opener knows it (the row's "talkTitle"), becomes the page's title:
  // it names the page for the screen reader, also when the thread fails to
  // load.
  static void showTalkDetailPage(const std::shared_ptr<platform::NavigationController>& navigation,
                                 const std::string& id, const std::string& title = {});
};

class SendTalk : public platform::ViewController {
 public:
  std::string className() const override { return "SendTalk"; }
  // Makes the new-thread page and pushes it (animated) on `navigation`;
  // nothing without one.
  static void showSendTalkPage(const std::shared_ptr<platform::NavigationController>& navigation);
};

}  // namespace shell

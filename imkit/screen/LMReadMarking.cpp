/*
 * Marks a conversation read through a chain of self-scheduled steps, each asking the client to
 * mark up to kStepRows messages at or below upTo_, which extend() only ever raises and each step
 * reads afresh.
 */
#include "imkit/screen/LMReadMarking.h"

#include <algorithm>
#include <utility>

#include "imkit/screen/LMChatClient.h"
#include "platform/core/MainLoop.h"

namespace imkit {

LMReadMarking::LMReadMarking(uint64_t conversationType, std::string targetId, int64_t upToMessageId,
                             std::function<void()> done)
    : conversationType_(conversationType),
      targetId_(std::move(targetId)),
      upTo_(upToMessageId),
      done_(std::move(done)) {}

std::shared_ptr<LMReadMarking> LMReadMarking::start(uint64_t conversationType, std::string targetId,
                                                    int64_t upToMessageId, std::function<void()> done) {
  auto marking =
      std::make_shared<LMReadMarking>(conversationType, std::move(targetId), upToMessageId, std::move(done));
  marking->step(true);
  return marking;
}

void LMReadMarking::extend(int64_t upToMessageId) { upTo_ = std::max(upTo_, upToMessageId); }

void LMReadMarking::step(bool first) {
  const int marked = LMChatClient::shared()->markMessagesReadStep(conversationType_, targetId_, upTo_, kStepRows);
  // A full step may leave more, so the next is scheduled holding the marking strongly; exactly
  // 1000 left takes one more step that marks none and ends. Any other count ends the chain, after
  // which extend() has no effect.
  if (marked == kStepRows) {
    platform::runOnMainAfter(kStepInterval, [self = shared_from_this()] { self->step(false); });
    return;
  }
  finished_ = true;
  if (!first && done_) done_();
}

}  // namespace imkit

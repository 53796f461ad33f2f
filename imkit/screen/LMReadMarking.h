// LMReadMarking: a conversation's messages marked read in bounded steps on
// the main loop, so that opening a conversation with very many unread
// messages shows its screen without waiting for all of them to be marked.
//
// The first step runs within start(): a conversation of up to kStepRows
// unread messages is marked before start() returns, as it was before steps.
// The rest follow one step each kStepInterval, through the shared chat client
// (LMChatClient::markMessagesReadStep), newest first. Every step is a commit
// of its own: after a quit in the middle what was marked stays read, and the
// next open marks the rest. A marking is held by its own pending step, not by
// the screen that started it: it goes on after the screen has gone.
//
// Main thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/Clock.h"

namespace imkit {

class LMReadMarking : public std::enable_shared_from_this<LMReadMarking> {
 public:
  // One step's rows: a few milliseconds of the store's work on a phone, so
  // the main loop stays responsive between steps.
  static constexpr int kStepRows = 1000;
  static constexpr platform::Clock::Duration kStepInterval = std::chrono::milliseconds(1);

  // Marks the conversation's messages with ids up to `upToMessageId` read.
  // `done` (may be empty) runs on the main loop when a later step has marked
  // the last of them or failed; not when start() itself finished the work.
  static std::shared_ptr<LMReadMarking> start(uint64_t conversationType, std::string targetId,
                                              int64_t upToMessageId, std::function<void()> done);

  // Takes in messages up to `upToMessageId` too (a marking not yet finished).
  void extend(int64_t upToMessageId);
  bool finished() const { return finished_; }

  LMReadMarking(uint64_t conversationType, std::string targetId, int64_t upToMessageId,
                std::function<void()> done);

 private:
  // One step; schedules the next while messages are left.
  void step(bool first);

  const uint64_t conversationType_;
  const std::string targetId_;
  int64_t upTo_;
  std::function<void()> done_;
  bool finished_ = false;
};

}  // namespace imkit

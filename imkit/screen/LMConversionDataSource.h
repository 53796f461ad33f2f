// LMConversionDataSource: the messages the chat screen shows, oldest first,
// with one ready-made row for each; it answers the message table, loads
// stored history in pages of 10, decides which rows show their time band,
// and drives the load-more spinner above the first row.
//
// Invariant: row i of chatCellRepository is configured with message i of
// chatDataRepository, and no two stored messages (id above 0) share an id;
// messages that are not stored (id 0) are never taken for one another.
// Rows are made once per message and never reused; row heights come from
// the rows' frames, so a loaded row is neither configured nor measured
// again.
//
// Time bands: row 0 always shows its time; row r hides it when its time
// (sentTime for one's own messages, receivedTime for others') is less than
// 61,000 ms from row r - 1's. Showing or hiding moves the content 35 points
// and changes the row's height by 35; every row is at least 66 high.
//
// Pulling: past -5 points the spinner turns; a drag that ends past -15
// while no load is pending schedules one page of older messages 0.5 s later
// (on the main loop's clock); the next load needs the table back above -5
// first. Chat rooms never page. A scheduled page counts as pending work
// (platform/core/PendingWork.h) until it is loaded or dropped.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "imkit/cells/LMMessageCell.h"
#include "imlib/model/LMMessage.h"
#include "platform/core/MainLoop.h"
#include "platform/ui/TableView.h"

namespace imkit {

class LMChatViewController;
class MessageCellDelegate;
class LMMessageCellHost;

// The cell status notice (KNotificationConversationCellReceiveNotification)
// for message `messageId`: `type` a CONVERSATION_CELL_STATUS_* text, with a
// progress in percent, and the send's answer (`status`) with a finish or a
// failure.
platform::Notification cellStatusNotice(int64_t messageId, const char* type, std::optional<int> progress = std::nullopt,
                                        std::optional<int64_t> status = std::nullopt);

class LMConversionDataSource : public platform::TableViewDataSource, public platform::TableViewDelegate {
 public:
  static constexpr int kPageSize = 10;
  static constexpr int kHeaderTag = 1999;
  static constexpr int64_t kTimeBandGapMs = 61000;
  static constexpr double kMinRowHeight = 66;

  std::shared_ptr<platform::TableView> tableView;
  std::vector<std::shared_ptr<imlib::LMMessage>> chatDataRepository;
  std::vector<std::shared_ptr<LMMessageCell>> chatCellRepository;
  std::string currentTarget;
  uint64_t conversationType = 1;
  std::weak_ptr<LMChatViewController> chatViewController;
  // What the rows report to (the chat screen's roles).
  std::weak_ptr<MessageCellDelegate> actionDelegate;
  std::weak_ptr<LMMessageCellHost> cellHost;
  int portraitStyle = 0;

  // The row for a message's content, made and configured; none for a
  // content that has no row. An own message that reads "sending" or
  // "failed" while this app's send of it is open (LMChatClient::isSending,
  // whichever screen sent it) shows in flight, not failed: its answer is
  // still to come, and reaches the row by the cell status notice.
  std::shared_ptr<LMMessageCell> makeCell(const std::shared_ptr<imlib::LMMessage>& message) const;
  // Adds an older message at the top / a new one at the bottom; false when
  // it is shown already or has no row. Neither reloads the table.
  bool pushOldMessage(const std::shared_ptr<imlib::LMMessage>& message);
  bool addMessage(const std::shared_ptr<imlib::LMMessage>& message);
  // Removes entry `index` from both lists.
  void removeAt(size_t index);
  // Empties both lists.
  void clear();
  // The index of the stored message `messageId` (above 0); none when not
  // shown and for the ids of unstored sends, which name no one message.
  std::optional<size_t> indexOfMessageId(int64_t messageId) const;
  // The row of `message`: by id when it is stored, else this very object.
  std::optional<size_t> indexOfMessage(const imlib::LMMessage& message) const;
  // Keeps the shown message `messageId` in step with a send status (a cell
  // status text): sent after a finish, failed after a failure, sending
  // after a begin. Nothing when it is not shown.
  void keepSendStatus(int64_t messageId, const std::string& type);
  // As keepSendStatus, and shows the status on that message's row alone
  // (no notice is posted: no other row, and nobody awaiting a send's
  // answer, hears of it).
  void showSendStatus(int64_t messageId, const char* type);

  void loadLatestHistoryMessage();
  void loadMoreHistoryMessage();
  // Brings the rows in step with the store, from the oldest stored message
  // shown up (the newest page when none is shown): a stored message not
  // shown takes its place by id, a row whose message the store no longer
  // holds goes. Rows that stay keep their cells, and rows of sends the store
  // did not keep stay where they are. Chat rooms show no stored history and
  // are left as they are. Neither reloads the table nor touches the store;
  // true when a row came or went.
  bool takeStoredMessages();
  bool isHideCellTimeLabel(platform::IndexPath path) const;
  bool isLoading() const { return isLoading_; }

  int numberOfRows(platform::TableView&, int) override;
  std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, platform::IndexPath path) override;
  // A stored message by its id; one not stored names nothing (its row is
  // known by what it shows). A message sent again in place of a failed one
  // stands for the failed one's row (keepRowOf).
  std::string identityForRow(platform::TableView&, platform::IndexPath path) override;
  // What the row of stored message `messageId` stands for ("" for none).
  std::string rowIdentity(int64_t messageId) const;
  // Makes the row of stored message `messageId` stand for `identity` (a
  // failed message's row, its message sent again as this one).
  void keepRowOf(const std::string& identity, int64_t messageId);
  double heightForRow(platform::TableView&, platform::IndexPath path) override;
  void didSelectRow(platform::TableView& table, platform::IndexPath path) override;
  void scrollViewDidScroll(platform::ScrollView& scroll) override;
  void scrollViewWillBeginDragging(platform::ScrollView& scroll) override;
  void scrollViewDidEndDragging(platform::ScrollView& scroll, bool willDecelerate) override;

 private:
  bool insertAt(size_t index, const std::shared_ptr<imlib::LMMessage>& message);
  void scrollToLastRow();
  std::unordered_set<int64_t> storedIds_;
  // Message id -> the row it stands for, when not its own (keepRowOf).
  std::unordered_map<int64_t, std::string> keptRows_;
  bool isLoading_ = false;
  platform::ScopedTimer loadTimer_;
};

}  // namespace imkit

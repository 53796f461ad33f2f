/*
 * Keeps the chat screen's messages and their prebuilt rows in two parallel lists and serves them
 * to the message table. Messages enter through insertAt (via pushOldMessage, addMessage or
 * takeStoredMessages), which refuses a stored id already held in storedIds_ and builds the row
 * with makeCell. Send-status texts flow through showSendStatus into the message and its row. Row
 * heights are settled lazily in heightForRow by moving each row's content by the time band.
 * Dragging past the top schedules loadMoreHistoryMessage on the main loop, and isLoading_ blocks a
 * second load until scrolling returns near the top.
 */
#include "imkit/screen/LMConversionDataSource.h"

#include <algorithm>
#include <cstdlib>
#include <typeinfo>

#include "imkit/cells/LMImageMessageCell.h"
#include "imkit/cells/LMNoticeMessageCells.h"
#include "imkit/cells/LMRichContentMessageCell.h"
#include "imkit/cells/LMTextMessageCell.h"
#include "imkit/cells/LMVoiceMessageCell.h"
#include "imkit/core/LMKitNotifications.h"
#include "imkit/screen/LMChatViewController.h"
#include "imkit/screen/LMChatClient.h"
#include "imlib/model/LMImageMessage.h"
#include "imlib/model/LMLocationMessage.h"
#include "imlib/model/LMNotificationMessages.h"
#include "imlib/model/LMRichContentMessage.h"
#include "imlib/model/LMTextMessage.h"
#include "imlib/model/LMVoiceMessage.h"
#include "platform/core/PendingWork.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Seconds.h"
#include "platform/ui/SimpleControls.h"

namespace imkit {

namespace {

constexpr const char* kReuseIdentifier = "com.lumora.imkit.conversation.cell";
// The height in points that a row grows or shrinks when its time label is shown or hidden.
constexpr double kTimeBand = 35;

// Matches the dynamic type exactly, so a subclass of a listed content type is not taken for that
// type and gets no row.
template <class Content>
bool isExactly(const imlib::LMMessageContent& content) {
  return typeid(content) == typeid(Content);
}

// The time compared between neighbouring rows: an own (sent) message uses sentTime, any other uses
// receivedTime.
int64_t bandTime(const imlib::LMMessage& m) {
  return m.messageDirection == imlib::MessageDirection_SEND ? m.sentTime : m.receivedTime;
}

}  // namespace

// The id and the optional status are widened to long for the notice's userInfo, and progress and
// status are set only when given, so receivers can tell "absent" from zero.
platform::Notification cellStatusNotice(int64_t messageId, const char* type, std::optional<int> progress,
                                        std::optional<int64_t> status) {
  platform::Notification n;
  n.name = KNotificationConversationCellReceiveNotification;
  n.userInfo[kLMKeyMessageID] = static_cast<long>(messageId);
  n.userInfo[kLMKeyNotificationType] = std::string(type);
  if (progress) n.userInfo[kLMKeyProgress] = *progress;
  if (status) n.userInfo[kLMKeyStatus] = static_cast<long>(*status);
  return n;
}

std::shared_ptr<LMMessageCell> LMConversionDataSource::makeCell(
    const std::shared_ptr<imlib::LMMessage>& message) const {
  // A null message or one without content yields no row, and insertAt then refuses it.
  if (!message || !message->content) return nullptr;
  const auto& c = *message->content;
  const bool owner = message->messageDirection == imlib::MessageDirection_SEND;
  std::shared_ptr<LMMessageCell> cell;
  // The first exact match wins; a content type not in this chain leaves cell null.
  if (isExactly<imlib::LMTextMessage>(c))
    cell = LMMessageCell::make<LMTextMessageCell>(owner, kReuseIdentifier);
  else if (isExactly<imlib::LMImageMessage>(c))
    cell = LMMessageCell::make<LMImageMessageCell>(owner, kReuseIdentifier);
  else if (isExactly<imlib::LMVoiceMessage>(c))
    cell = LMMessageCell::make<LMVoiceMessageCell>(owner, kReuseIdentifier);
  else if (isExactly<imlib::LMRichContentMessage>(c))
    cell = LMMessageCell::make<LMRichContentMessageCell>(owner, kReuseIdentifier);
  else if (isExactly<imlib::LMDiscussionNotification>(c))
    cell = LMMessageCell::make<LMNotificationMessageCell>(owner, kReuseIdentifier);
  else if (isExactly<imlib::LMLocationMessage>(c))
    cell = LMMessageCell::make<LMLocationMessageCell>(owner, kReuseIdentifier);
  else if (isExactly<imlib::LMInformationNotificationMessage>(c))
    cell = LMMessageCell::make<LMInformationNotificationMessageCell>(owner, kReuseIdentifier);
  if (!cell) return nullptr;
  cell->configWithMessage(message);
  cell->chatViewController = cellHost;
  cell->actionDelegate = actionDelegate;
  cell->setBackgroundColor(platform::Color::clear());
  cell->setPortraitStyle(portraitStyle);
  cell->selectionStyle = platform::TableViewCell::SelectionStyle::None;
  // A send that is still open should show as in flight even if the stored status reads failed.
  // Hence the begin notice goes only to own, stored messages that LMChatClient reports as still
  // sending.
  const bool unsettled =
      message->sentStatus == imlib::SentStatus_SENDING || message->sentStatus == imlib::SentStatus_FAILED;
  if (owner && unsettled && message->messageId > 0 && LMChatClient::shared()->isSending(message->messageId))
    cell->cellReceiveNotification(cellStatusNotice(message->messageId, CONVERSATION_CELL_STATUS_SEND_BEGIN));
  return cell;
}

bool LMConversionDataSource::insertAt(size_t index, const std::shared_ptr<imlib::LMMessage>& message) {
  if (!message) return false;
  // Only a stored message (id above 0) can be the same message again; the
  // ids of unstored sends (0 not stored by kind, -1 no store, -2 refused by
  // the disk) repeat and each such send is a row of its own.
  const bool stored = message->messageId > 0;
  // The duplicate check runs before makeCell, so a repeated stored message costs no row
  // construction.
  if (stored && storedIds_.count(message->messageId)) return false;
  auto cell = makeCell(message);
  if (!cell) return false;
  // The id is recorded only after a row exists, so a refused content never blocks a later insert
  // of the same id.
  if (stored) storedIds_.insert(message->messageId);
  // Both lists get the same index so that row i keeps matching message i; index must be at most
  // size().
  chatDataRepository.insert(chatDataRepository.begin() + static_cast<std::ptrdiff_t>(index), message);
  chatCellRepository.insert(chatCellRepository.begin() + static_cast<std::ptrdiff_t>(index), cell);
  return true;
}

bool LMConversionDataSource::pushOldMessage(const std::shared_ptr<imlib::LMMessage>& message) {
  return insertAt(0, message);
}

bool LMConversionDataSource::addMessage(const std::shared_ptr<imlib::LMMessage>& message) {
  return insertAt(chatDataRepository.size(), message);
}

// Out-of-range indices are ignored.
void LMConversionDataSource::removeAt(size_t index) {
  if (index >= chatDataRepository.size()) return;
  const int64_t id = chatDataRepository[index]->messageId;
  chatDataRepository.erase(chatDataRepository.begin() + static_cast<std::ptrdiff_t>(index));
  chatCellRepository.erase(chatCellRepository.begin() + static_cast<std::ptrdiff_t>(index));
  // The id leaves storedIds_ only if no other row still carries it, keeping the set equal to the
  // stored ids shown.
  if (id > 0 && !indexOfMessageId(id)) storedIds_.erase(id);
}

void LMConversionDataSource::clear() {
  chatDataRepository.clear();
  chatCellRepository.clear();
  storedIds_.clear();
}

std::optional<size_t> LMConversionDataSource::indexOfMessageId(int64_t messageId) const {
  // Ids 0 and below name no single message, so they are never found.
  if (messageId < 1) return std::nullopt;
  for (size_t i = 0; i < chatDataRepository.size(); ++i)
    if (chatDataRepository[i]->messageId == messageId) return i;
  return std::nullopt;
}

std::optional<size_t> LMConversionDataSource::indexOfMessage(const imlib::LMMessage& message) const {
  // A stored message is found by id even when it is a different object; an unstored one only by
  // pointer identity.
  if (message.messageId > 0) return indexOfMessageId(message.messageId);
  for (size_t i = 0; i < chatDataRepository.size(); ++i)
    if (chatDataRepository[i].get() == &message) return i;
  return std::nullopt;
}

void LMConversionDataSource::keepSendStatus(int64_t messageId, const std::string& type) {
  auto index = indexOfMessageId(messageId);
  if (!index) return;
  auto& message = *chatDataRepository[*index];
  // A type other than these three leaves sentStatus unchanged.
  if (type == CONVERSATION_CELL_STATUS_SEND_FINISH)
    message.sentStatus = imlib::SentStatus_SENT;
  else if (type == CONVERSATION_CELL_STATUS_SEND_FAIL)
    message.sentStatus = imlib::SentStatus_FAILED;
  else if (type == CONVERSATION_CELL_STATUS_SEND_BEGIN)
    message.sentStatus = imlib::SentStatus_SENDING;
}

void LMConversionDataSource::showSendStatus(int64_t messageId, const char* type) {
  auto index = indexOfMessageId(messageId);
  // The lookup comes first so an unshown id neither updates nor notifies. The same index is valid
  // in both lists by the row/message pairing.
  if (!index) return;
  keepSendStatus(messageId, type);
  chatCellRepository[*index]->cellReceiveNotification(cellStatusNotice(messageId, type));
}

void LMConversionDataSource::scrollToLastRow() {
  if (!tableView || chatCellRepository.empty()) return;
  // Row index is size - 1, the newest message, since messages run oldest first.
  tableView->scrollToRow({0, static_cast<int>(chatCellRepository.size()) - 1}, platform::ScrollPosition::Bottom,
                         false);
}

void LMConversionDataSource::loadLatestHistoryMessage() {
  // The screen marks the conversation read in steps (LMReadMarking).
  auto messages = LMChatClient::shared()->peekLatestMessages(conversationType, currentTarget, kPageSize);
  // Each message is pushed to the top in turn, so a page that arrives newest first ends up oldest
  // first.
  for (auto& m : messages) pushOldMessage(m);
  if (tableView) tableView->reloadData();
  scrollToLastRow();
}

void LMConversionDataSource::loadMoreHistoryMessage() {
  if (conversationType == imlib::ConversationType_CHATROOM) return;
  // With nothing shown, -1 is passed as the starting id; otherwise paging continues from the top
  // row's id.
  const int64_t oldest = chatDataRepository.empty() ? -1 : chatDataRepository.front()->messageId;
  auto messages = LMChatClient::shared()->getHistoryMessages(conversationType, currentTarget, oldest, kPageSize);
  for (auto& m : messages) pushOldMessage(m);
  if (!tableView) return;
  tableView->reloadData();
  const auto n = static_cast<int>(messages.size());
  // Scrolling row n to the top keeps the previously first row in view. For example, 10 fetched
  // with 25 rows now shown puts row 10 at the top.
  if (n >= 1 && n < static_cast<int>(chatCellRepository.size()))
    tableView->scrollToRow({0, n}, platform::ScrollPosition::Top, false);
}

bool LMConversionDataSource::takeStoredMessages() {
  if (conversationType == imlib::ConversationType_CHATROOM) return false;
  // For example, shown ids [5, 0, 9] give floor 5; id 0 is an unstored send and is skipped.
  int64_t floor = 0;  // the oldest stored message shown; 0: none
  for (const auto& m : chatDataRepository)
    if (m->messageId > 0 && (floor == 0 || m->messageId < floor)) floor = m->messageId;
  // The store's messages from `floor` up, newest first, read in pages.
  auto client = LMChatClient::shared();
  std::vector<std::shared_ptr<imlib::LMMessage>> stored;
  auto page = client->peekLatestMessages(conversationType, currentTarget, kPageSize);
  for (;;) {
    bool past = false;
    int64_t oldest = 0;
    for (const auto& m : page) {
      if (!m) continue;
      if (m->messageId < floor) {
        past = true;
        break;
      }
      stored.push_back(m);
      oldest = m->messageId;
    }
    // The loop stops when there is no floor (only the newest page is read), or a message below the
    // floor was met. It also stops when the page gave no stored id to page from, or the page was
    // short, meaning the store ran out.
    if (floor == 0 || past || oldest < 1 || page.size() < static_cast<size_t>(kPageSize)) break;
    page = client->getHistoryMessages(conversationType, currentTarget, oldest, kPageSize);
  }
  // The ids the store still holds at or above the floor.
  std::unordered_set<int64_t> held;
  for (const auto& m : stored) held.insert(m->messageId);

  bool changed = false;
  // Deleted elsewhere: every shown stored message is at or above `floor`.
  for (size_t i = chatDataRepository.size(); i-- > 0;) {
    const int64_t id = chatDataRepository[i]->messageId;
    if (id > 0 && !held.count(id)) {
      removeAt(i);
      changed = true;
    }
  }
  // Sent or received elsewhere: before the first shown stored message with
  // a greater id, else last.
  for (auto it = stored.rbegin(); it != stored.rend(); ++it) {
    const auto& m = *it;
    if (storedIds_.count(m->messageId)) continue;
    size_t at = chatDataRepository.size();
    for (size_t i = 0; i < chatDataRepository.size(); ++i)
      if (chatDataRepository[i]->messageId > m->messageId) {
        at = i;
        break;
      }
    // insertAt is evaluated first so that it still runs once changed is already true.
    changed = insertAt(at, m) || changed;
  }
  return changed;
}

bool LMConversionDataSource::isHideCellTimeLabel(platform::IndexPath path) const {
  // Row 0 and out-of-range rows always show their time.
  if (path.row <= 0 || static_cast<size_t>(path.row) >= chatDataRepository.size()) return false;
  const auto& now = *chatDataRepository[static_cast<size_t>(path.row)];
  const auto& before = *chatDataRepository[static_cast<size_t>(path.row) - 1];
  // For example, times 1000 and 60000 ms differ by 59000, below 61000, so the later row hides its
  // label.
  return std::llabs(bandTime(now) - bandTime(before)) < kTimeBandGapMs;
}

int LMConversionDataSource::numberOfRows(platform::TableView&, int) {
  return static_cast<int>(chatCellRepository.size());
}

std::shared_ptr<platform::TableViewCell> LMConversionDataSource::cellForRow(platform::TableView&,
                                                                          platform::IndexPath path) {
  // Rows are the prebuilt cells, handed out as they are; path.row must be in range.
  auto& cell = chatCellRepository[static_cast<size_t>(path.row)];
  cell->selectionStyle = platform::TableViewCell::SelectionStyle::None;
  return cell;
}

std::string LMConversionDataSource::identityForRow(platform::TableView&, platform::IndexPath path) {
  // An out-of-range row has an empty identity, as do unstored messages via rowIdentity.
  if (path.row < 0 || static_cast<size_t>(path.row) >= chatDataRepository.size()) return {};
  return rowIdentity(chatDataRepository[static_cast<size_t>(path.row)]->messageId);
}

std::string LMConversionDataSource::rowIdentity(int64_t messageId) const {
  if (messageId < 1) return {};
  // An identity kept by keepRowOf overrides the default "message <id>" text.
  if (auto kept = keptRows_.find(messageId); kept != keptRows_.end()) return kept->second;
  return "message " + std::to_string(messageId);
}

void LMConversionDataSource::keepRowOf(const std::string& identity, int64_t messageId) {
  // An empty identity or an unstored id is ignored, so no entry is made for either.
  if (!identity.empty() && messageId > 0) keptRows_[messageId] = identity;
}

double LMConversionDataSource::heightForRow(platform::TableView&, platform::IndexPath path) {
  auto& cell = chatCellRepository[static_cast<size_t>(path.row)];
  const bool hide = isHideCellTimeLabel(path);
  const double width = platform::Screen::bounds().width();
  auto content = cell->messageContentView();
  auto label = cell->msgtimeLabel();
  if (content && label) {
    // isShowTimeLabel records the current layout, so each toggle applies the 35-point shift only
    // once however often heights are asked for.
    if (hide && cell->isShowTimeLabel) {
      content->setFrame({0, 0, width, content->frame().height()});
      // For example, a 100-high row that hides its label becomes 65, and the returned height is
      // raised to 66.
      cell->setFrame({0, 0, width, cell->frame().height() - kTimeBand});
      label->setHidden(true);
      cell->isShowTimeLabel = false;
    } else if (!hide && !cell->isShowTimeLabel) {
      content->setFrame({0, kTimeBand, width, content->frame().height()});
      cell->setFrame({0, 0, width, cell->frame().height() + kTimeBand});
      label->setHidden(false);
      cell->isShowTimeLabel = true;
    }
  }
  // The frame height, as adjusted above, is the row height, never less than kMinRowHeight.
  return std::max(cell->frame().height(), kMinRowHeight);
}

void LMConversionDataSource::didSelectRow(platform::TableView& table, platform::IndexPath path) {
  table.deselectRow(path, true);
}

void LMConversionDataSource::scrollViewDidScroll(platform::ScrollView& scroll) {
  auto header = scroll.viewWithTag(kHeaderTag);
  std::shared_ptr<platform::ActivityIndicatorView> spinner;
  // Uses the first activity indicator among the direct subviews of the view tagged kHeaderTag.
  if (header)
    for (auto& v : header->subviews())
      if ((spinner = std::dynamic_pointer_cast<platform::ActivityIndicatorView>(v))) break;
  if (scroll.contentOffset().y < -5) {
    if (spinner) spinner->startAnimating();
  } else {
    if (spinner) spinner->stopAnimating();
    // Only returning above -5 clears isLoading_, which lets a later drag schedule another page.
    isLoading_ = false;
  }
}

void LMConversionDataSource::scrollViewWillBeginDragging(platform::ScrollView&) {
  if (auto screen = chatViewController.lock()) screen->drag4ResetDefaultBottomBarStatus();
}

void LMConversionDataSource::scrollViewDidEndDragging(platform::ScrollView& scroll, bool) {
  // -15 is a deeper pull than the -5 that starts the spinner, so the spinner turns before a load
  // is armed.
  if (scroll.contentOffset().y < -15 && !isLoading_) {
    isLoading_ = true;
    auto loop = platform::MainLoop::shared();
    // The table holds its data source weakly; so does the pending load.
    std::weak_ptr<LMConversionDataSource> weak =
        std::dynamic_pointer_cast<LMConversionDataSource>(tableView ? tableView->dataSource() : nullptr);
    // Whoever waits for a settled screen waits for the page too.
    auto hold = std::make_shared<platform::PendingWork::Hold>(platform::PendingWork::begin());
    // Assigning loadTimer_ replaces any earlier timer held by this object.
    loadTimer_ = platform::ScopedTimer(loop, loop->schedule(platform::seconds(0.5), [weak, hold] {
                                         if (auto self = weak.lock()) self->loadMoreHistoryMessage();
                                         // The hold is shared with the closure, so the pending
                                         // work ends after the page is loaded, or when self is
                                         // gone.
                                         hold->reset();
                                       }));
  }
}

}  // namespace imkit

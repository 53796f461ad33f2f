// The chat screen's sending, send status and message actions.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <typeinfo>
#include <utility>

#include "imkit/cells/LMAttributedLabel.h"
#include "imkit/cells/LMTextMessageCell.h"
#include "imkit/screen/LMChatViewController.h"
#include "imkit/core/LMKitDataCenter.h"
#include "imkit/core/LMKitNotifications.h"
#include "imkit/screen/LMChatRoles.h"
#include "imkit/location/LMLocationPickerMKMapViewDataSource.h"
#include "imkit/location/LMLocationViewController.h"
#include "imkit/screen/LMChatScreens.h"
#include "imkit/screen/LMConversionDataSource.h"
#include "imkit/screen/LMPreviewViewController.h"
#include "imlib/model/LMImageMessage.h"
#include "imlib/model/LMLocationMessage.h"
#include "imlib/model/LMNotificationMessages.h"
#include "imlib/model/LMRichContentMessage.h"
#include "imlib/model/LMTextMessage.h"
#include "imlib/model/LMVoiceMessage.h"
#include "platform/core/Url.h"
#include "platform/image/ImageCodec.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Application.h"
#include "platform/ui/EditMenu.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"

namespace imkit {

namespace {

constexpr const char* kRefused = "您的消息已发出，但是被对方拒收。";

// Send statuses of a message that went out and was refused at the other end:
// by the peer (a refused call), or by a blacklist in a private chat, a
// discussion or a group. The store keeps such a message sent, so the screen
// shows it sent, with the refusal notice under it, as a reopened chat does.
// In a private chat the notice goes to the peer too; anywhere else every
// member would receive it as his own message refused, so it stays on this
// device.
constexpr int64_t kStatusRefused = 405;
constexpr int64_t kStatusRefusedPrivate = 21405;
constexpr int64_t kStatusRefusedInDiscussion = 22405;
constexpr int64_t kStatusRefusedInGroup = 23405;

bool refusedAtTheOtherEnd(int64_t status) {
  return status == kStatusRefused || status == kStatusRefusedPrivate || status == kStatusRefusedInDiscussion ||
         status == kStatusRefusedInGroup;
}
constexpr const char* kNoCamera = "此设备没有相机";

template <class Content>
std::shared_ptr<Content> exactly(const std::shared_ptr<imlib::LMMessageContent>& content) {
  if (!content) return nullptr;
  const imlib::LMMessageContent& c = *content;
  if (typeid(c) != typeid(Content)) return nullptr;
  return std::static_pointer_cast<Content>(content);
}

// `text` with every "tel://" removed, in any letter case.
std::string withoutTelPrefix(const std::string& text) {
  std::string out;
  const std::string low = platform::asciiLowercase(text);
  size_t at = 0;
  while (at < text.size()) {
    if (low.compare(at, 6, "tel://") == 0) {
      at += 6;
      continue;
    }
    out += text[at++];
  }
  return out;
}

void postCellStatus(int64_t messageId, const char* type, std::optional<int> progress = std::nullopt,
                    std::optional<int64_t> status = std::nullopt) {
  platform::NotificationCenter::defaultCenter().post(cellStatusNotice(messageId, type, progress, status));
}

// The cell status a send's final answer `status` shows: a refusal at the
// other end was sent all the same.
const char* answeredStatus(int64_t status) {
  return status == 0 || refusedAtTheOtherEnd(status) ? CONVERSATION_CELL_STATUS_SEND_FINISH
                                                     : CONVERSATION_CELL_STATUS_SEND_FAIL;
}

// The refusal notice of the conversation, kept so that it shows there again
// when a chat of it opens: sent to the peer of a private chat, stored on
// this device alone anywhere else. The message made, or none.
std::shared_ptr<imlib::LMMessage> keepRefusalNotice(uint64_t conversationType, const std::string& target,
                                                    std::shared_ptr<imlib::LMMessageContent> notice) {
  auto client = LMChatClient::shared();
  return conversationType == imlib::ConversationType_PRIVATE
             ? client->sendMessage(conversationType, target, std::move(notice), nullptr)
             : client->insertMessage(conversationType, target, client->getCurrentUserId(), std::move(notice));
}

std::shared_ptr<imlib::LMMessageContent> refusalNotice() {
  return imlib::LMInformationNotificationMessage::notificationWithMessage(kRefused, std::nullopt);
}

// A send's answer that came after the screen that sent it had gone: it is
// the conversation's. The refusal notice is kept as that screen would have
// kept it, and the cell status notice reaches every open chat screen that
// shows the message (its row, and the screen, which takes the notice from
// the store). Main loop.
void answerWithoutScreen(uint64_t conversationType, const std::string& target, int64_t status, int64_t messageId) {
  if (refusedAtTheOtherEnd(status)) keepRefusalNotice(conversationType, target, refusalNotice());
  postCellStatus(messageId, answeredStatus(status), std::nullopt, status);
}

// Late answers of sends (from the client's threads): a send that had
// failed for want of an answer in time was taken after all. It is the
// conversation's, whichever screen sent it: as an answer whose screen has
// gone, it reaches every open chat that shows the message, on the main loop.
class LateSendAnswers : public LMChatLateSendListener {
 public:
  void lateSendMessageStatus(uint64_t conversationType, const std::string& targetId, int64_t status,
                             int64_t messageId) override {
    platform::MainLoop::shared()->post(
        [=] { answerWithoutScreen(conversationType, targetId, status, messageId); });
  }
};

// One send's answers (from the client's threads), moved to the main loop:
// to the screen that sent while it lives, else to the conversation
// (answerWithoutScreen). Held by the client until the send's final answer;
// it holds the screen weakly.
class SendAnswers : public LMChatSendListener {
 public:
  SendAnswers(std::weak_ptr<LMChatViewController> screen, uint64_t conversationType, std::string target)
      : screen_(std::move(screen)), conversationType_(conversationType), target_(std::move(target)) {}

  void responseSendMessageStatus(int64_t status, int64_t messageId) override {
    onMainOr([=](LMChatViewController& s) { s.responseSendMessageStatus(status, messageId); },
             [=, type = conversationType_, target = target_] { answerWithoutScreen(type, target, status, messageId); });
  }
  void responseProgress(int progress, int64_t messageId) override {
    // The same with or without the screen: its rows and every other open
    // chat's hear it.
    platform::MainLoop::shared()->post(
        [=] { postCellStatus(messageId, CONVERSATION_CELL_STATUS_SEND_PROGRESS, progress); });
  }
  void responseError(int code, int64_t messageId) override {
    if (code == 0) return;
    onMainOr([=](LMChatViewController& s) { s.responseError(code, messageId); },
             [=] { postCellStatus(messageId, CONVERSATION_CELL_STATUS_SEND_FAIL, std::nullopt, code); });
  }

 private:
  void onMainOr(std::function<void(LMChatViewController&)> work, std::function<void()> orElse) {
    platform::MainLoop::shared()->post([weak = screen_, work = std::move(work), orElse = std::move(orElse)] {
      if (auto s = weak.lock())
        work(*s);
      else
        orElse();
    });
  }

  std::weak_ptr<LMChatViewController> screen_;
  uint64_t conversationType_;
  std::string target_;
};

std::shared_ptr<platform::Image> imageFromFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) return nullptr;
  return platform::decodeImage(bytes);
}

}  // namespace

void LMChatViewController::setSendingCount(bool sending) {
  sendingCount_ = sending ? std::max(1, sendingCount_) : 0;
  if (!sending) openSendIds_.clear();
}

std::shared_ptr<imlib::LMMessageContent> LMChatViewController::willSendMessage(
    std::shared_ptr<imlib::LMMessageContent> content) {
  return content;
}

bool LMChatViewController::isAllBackspaceChar(const std::optional<std::string>& text) {
  return !text || text->find_first_not_of(' ') == std::string::npos;
}

void LMChatViewController::hearLateSendAnswers() {
  static const auto answers = std::make_shared<LateSendAnswers>();
  LMChatClient::shared()->setLateSendListener(answers);
}

std::shared_ptr<imlib::LMMessage> LMChatViewController::send(std::shared_ptr<imlib::LMMessageContent> content,
                                                             const std::optional<std::string>& sendKey) {
  auto sent = willSendMessage(std::move(content));
  if (!roles_) roles_ = std::make_shared<Roles>(self());
  auto answers = std::make_shared<SendAnswers>(self(), conversationType, currentTarget);
  auto client = LMChatClient::shared();
  auto message = sendKey ? client->sendMessageAgain(conversationType, currentTarget, sent, answers, *sendKey)
                         : client->sendMessage(conversationType, currentTarget, sent, answers);
  if (!message) return nullptr;
  if (message->messageId < 1) {
    // Not stored (no open store, or the disk refused it): the user still sees
    // what was typed, as a failed row of its own. Its id names no one row, so
    // no status reaches it later and it is no open send.
    message->sentStatus = imlib::SentStatus_FAILED;
    if (conversionDataSource_) {
      conversionDataSource_->addMessage(message);
      chatListTableView_->reloadData();
      scrollToLastRow(false);
    }
    return message;
  }
  // A send counts from the moment the client has a message for it.
  ++sendingCount_;
  openSendIds_.push_back(message->messageId);
  if (conversionDataSource_) {
    conversionDataSource_->addMessage(message);
    chatListTableView_->reloadData();
    scrollToLastRow(false);
  }
  postCellStatus(message->messageId, CONVERSATION_CELL_STATUS_SEND_BEGIN);
  return message;
}

void LMChatViewController::endOpenSend(int64_t messageId) {
  auto it = std::find(openSendIds_.begin(), openSendIds_.end(), messageId);
  if (it == openSendIds_.end()) return;
  openSendIds_.erase(it);
  if (--sendingCount_ > 0) return;
  sendingCount_ = 0;
  platform::NotificationCenter::defaultCenter().post(
      KNotificationConversationControllerNomalStatus,
      {{kLMKeyTargetId, currentTarget},
       {kLMKeyConversationType, static_cast<int>(conversationType)},
       {kLMKeyMessageId, static_cast<long>(messageId)}});
}

void LMChatViewController::sendTextMessage() {
  if (isAllBackspaceChar(msgContent)) return;
  send(imlib::LMTextMessage::messageWithContent(msgContent));
  if (msgInputBar_) msgInputBar_->msgColumnTextView->setText("");
}

void LMChatViewController::sendImageMessage(const std::shared_ptr<platform::Image>& image) {
  if (image) sendPicture(image, std::nullopt);
}

void LMChatViewController::sendPicture(const std::shared_ptr<platform::Image>& image,
                                       const std::optional<std::string>& sendKey) {
  auto message = send(imlib::LMImageMessage::messageWithImage(image), sendKey);
  // The name the picture was picked under travels nowhere (the message
  // carries only the thumbnail's pixels): it is kept with the stored
  // message, so that later runs know the picture by it too.
  if (message && message->messageId > 0 && !image->label().empty() &&
      LMChatClient::shared()->setMessageExtra(message->messageId, image->label()))
    message->extra = image->label();
}

void LMChatViewController::sendVoiceMessage(const std::shared_ptr<imlib::LMVoiceMessage>& content) { send(content); }

void LMChatViewController::sendRichContentMessage(const std::shared_ptr<imlib::LMRichContentMessage>& content) {
  send(content);
}

void LMChatViewController::reSendLocationMessage(const std::shared_ptr<imlib::LMLocationMessage>& content) {
  send(content);
}

void LMChatViewController::sendLBSMessage(const std::shared_ptr<platform::Image>& mapImage, double latitude,
                                          double longitude, const std::string& locationName) {
  send(imlib::LMLocationMessage::messageWithLocationImage(mapImage, {latitude, longitude}, locationName));
}

void LMChatViewController::sendMessage(const platform::Notification& notification) {
  auto content = std::any_cast<std::shared_ptr<imlib::LMMessageContent>>(&notification.object);
  if (!content) return;
  if (auto rich = exactly<imlib::LMRichContentMessage>(*content)) sendRichContentMessage(rich);
}

std::optional<size_t> LMChatViewController::findDataIndexFromMessageList(const imlib::LMMessage& message) const {
  if (!conversionDataSource_) return std::nullopt;
  return conversionDataSource_->indexOfMessage(message);
}

void LMChatViewController::resendMessage(const platform::Notification& notification) {
  const auto* m = notification.info<std::shared_ptr<imlib::LMMessage>>(kLMKeyMessage);
  if (!m || !*m) return;
  auto message = *m;
  auto index = findDataIndexFromMessageList(*message);
  if (!index) return;
  // Sent again, a message whose send is still open, or that the service
  // took, would reach the peer twice: its row shows what is true instead.
  switch (LMChatClient::shared()->sendHeld(*message)) {
    case LMChatClient::SendHeld::kOpen:
      conversionDataSource_->showSendStatus(message->messageId, CONVERSATION_CELL_STATUS_SEND_BEGIN);
      return;
    case LMChatClient::SendHeld::kSent:
      conversionDataSource_->showSendStatus(message->messageId, CONVERSATION_CELL_STATUS_SEND_FINISH);
      return;
    case LMChatClient::SendHeld::kNo:
      break;
  }
  // Decide how to send it again before anything is deleted: a failed
  // message without a way back stays as it is.
  std::function<void(const std::optional<std::string>&)> again;
  auto content = message->content;
  if (auto image = exactly<imlib::LMImageMessage>(content)) {
    auto picture = image->imageUrl ? imageFromFile(*image->imageUrl) : nullptr;
    if (!picture) return;
    again = [this, picture](const auto& key) { sendPicture(picture, key); };
  } else if (auto text = exactly<imlib::LMTextMessage>(content)) {
    // The user's typed input is left as it is.
    again = [this, text](const auto& key) {
      send(imlib::LMTextMessage::messageWithContent(text->content.value_or("")), key);
    };
  } else if (exactly<imlib::LMVoiceMessage>(content) || exactly<imlib::LMRichContentMessage>(content) ||
             exactly<imlib::LMLocationMessage>(content)) {
    // Sent as they are (as sendVoiceMessage, sendRichContentMessage and
    // reSendLocationMessage send them).
    again = [this, content](const auto& key) { send(content, key); };
  } else {
    return;
  }
  // The new message is the failed one to the messaging service (its send
  // identity): had the service taken the failed one after all (its answer
  // lost, or still to come), it takes this one without handing it on again,
  // so the peer gets the message once.
  std::optional<std::string> identity;
  if (message->messageId > 0) {
    identity = LMChatClient::shared()->sendKeyOf(message->messageId);
    LMChatClient::shared()->deleteMessages({message->messageId});
  }
  // The new message takes the failed one's row, which a person knows as it
  // was (its numbers), wherever it now stands.
  const std::string row = conversionDataSource_->rowIdentity(message->messageId);
  conversionDataSource_->removeAt(*index);
  const size_t shown = conversionDataSource_->chatDataRepository.size();
  again(identity);
  if (conversionDataSource_->chatDataRepository.size() == shown + 1)
    conversionDataSource_->keepRowOf(row, conversionDataSource_->chatDataRepository.back()->messageId);
  chatListTableView_->reloadData();
}

void LMChatViewController::responseSendMessageStatus(int64_t status, int64_t messageId) {
  if (refusedAtTheOtherEnd(status)) {
    // The notice belongs to the conversation the refused message went to, so
    // that it shows there again when the chat opens.
    auto added = keepRefusalNotice(conversationType, currentTarget, willSendMessage(refusalNotice()));
    if (conversionDataSource_ && added) {
      conversionDataSource_->addMessage(added);
      chatListTableView_->reloadData();
      scrollToLastRow(false);
    }
  }
  // Every open chat showing the message, this one too (takeSendStatus),
  // keeps its status in step.
  postCellStatus(messageId, answeredStatus(status), std::nullopt, status);
  endOpenSend(messageId);
}

void LMChatViewController::takeSendStatus(const platform::Notification& notification) {
  const auto* id = notification.info<long>(kLMKeyMessageID);
  const auto* type = notification.info<std::string>(kLMKeyNotificationType);
  if (!id || !type || !conversionDataSource_ || !conversionDataSource_->indexOfMessageId(*id)) return;
  conversionDataSource_->keepSendStatus(*id, *type);
  // Another screen's send, or one whose screen has gone: a refusal's notice
  // is in the store by now. This screen's own sends add theirs themselves.
  const auto* status = notification.info<long>(kLMKeyStatus);
  const bool own = std::find(openSendIds_.begin(), openSendIds_.end(), *id) != openSendIds_.end();
  if (*type == CONVERSATION_CELL_STATUS_SEND_FINISH && status && refusedAtTheOtherEnd(*status) && !own)
    showStoredMessages();
}

void LMChatViewController::responseError(int code, int64_t messageId) {
  if (code == 0) return;
  postCellStatus(messageId, CONVERSATION_CELL_STATUS_SEND_FAIL, std::nullopt, code);
  // An upload that ended in error ends its send.
  endOpenSend(messageId);
}

// --- the extension panel ---

void LMChatViewController::Roles::imagePickerDidFinish(platform::ImagePickerController& picker,
                                                       const std::shared_ptr<platform::Image>& image) {
  auto s = screen.lock();
  picker.dismissViewController(true);
  if (s) s->sendImageMessage(image);
}

void LMChatViewController::Roles::imagePickerDidCancel(platform::ImagePickerController& picker) {
  picker.dismissViewController(true);
}

void LMChatViewController::openSystemAlbum() {
  auto picker = std::make_shared<platform::ImagePickerController>();
  picker->sourceType = platform::ImagePickerController::Source::PhotoLibrary;
  picker->setDelegate(roles_);
  curPicker_ = picker;
  presentViewController(picker, true);
}

void LMChatViewController::openSystemCamera() {
  // A device without a camera offers no picker: the user is told why
  // nothing opens.
  if (!platform::ImagePickerController::isSourceAvailable(platform::ImagePickerController::Source::Camera)) {
    platform::LegacyAlertView::make("", kNoCamera, {}, "确定")->show();
    return;
  }
  auto picker = std::make_shared<platform::ImagePickerController>();
  picker->sourceType = platform::ImagePickerController::Source::Camera;
  picker->setDelegate(roles_);
  curPicker_ = picker;
  presentViewController(picker, true);
}

void LMChatViewController::openVoipCall() {
  auto nav = navigationController();
  if (!nav) return;
  auto call = LMChatScreens::shared().outgoingCall(currentTarget, std::static_pointer_cast<CallVoIPDelegate>(self()));
  nav->presentViewController(platform::NavigationController::make(call), true);
}

std::shared_ptr<LMLocationPickerViewControllerDataSource> LMChatViewController::locationPickerDataSource() {
  return LMLocationPickerMKMapViewDataSource::make();
}

void LMChatViewController::openLocationPicker() {
  auto nav = navigationController();
  if (!nav) return;
  auto picker = LMLocationPickerViewController::initWithDataSource(locationPickerDataSource());
  picker->delegate = roles_;
  nav->pushViewController(picker, true);
}

void LMChatViewController::locationPickerDidSelectLocation(double latitude, double longitude,
                                                           const std::string& locationName,
                                                           const std::shared_ptr<platform::Image>& mapScreenShot) {
  sendLBSMessage(mapScreenShot, latitude, longitude, locationName);
  if (auto nav = navigationController()) nav->popViewController(true);
}

// --- message actions ---

void LMChatViewController::didTapMessageCell(const std::shared_ptr<imlib::LMMessage>& message) {
  if (messageTapHandler) messageTapHandler(message);
}

void LMChatViewController::messageCellClicked(LMMessageCell& cell, int64_t clickedType, const std::any& extraInfo) {
  if (clickedType == 3) {
    auto message = cell.messageItem();
    auto location = message ? std::dynamic_pointer_cast<imlib::LMLocationMessage>(message->content) : nullptr;
    if (location) openLocation(location->location.latitude, location->location.longitude,
                               location->locationName.value_or(""));
    return;
  }
  if (clickedType != 2) return;
  const auto* info = std::any_cast<LMAttributedLabelClickedTextInfo>(&extraInfo);
  if (!info || !info->text) return;
  const std::string& text = *info->text;
  if (info->textCheckingType == 32 || info->textCheckingType == 256) {
    const std::string url = platform::escapeUrlText(text);
    const std::string scheme = platform::urlScheme(url);
    if (scheme == "tel")
      handleTelString(text);
    else if (!scheme.empty())
      openURL(url);
    else
      openURL("http://" + text);
  } else if (info->textCheckingType == 2048) {
    handleTelString(text);
  }
}

void LMChatViewController::openURL(const std::string& url) { platform::Application::shared().openURL(url); }

void LMChatViewController::handleTelString(const std::string& text) {
  const std::string number = platform::asciiLowercase(text).find("tel://") != std::string::npos ? text : "tel://" + text;
  currentPhoneNumber_ = number;
  auto sheet = platform::ActionSheet::make("电话号码: " + withoutTelPrefix(number), roles_);
  sheet->destructiveButtonIndex = sheet->addButtonWithTitle("呼叫");
  sheet->cancelButtonIndex = sheet->addButtonWithTitle("取消");
  sheet->showInView(view());
}

void LMChatViewController::Roles::actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, int index) {
  auto s = screen.lock();
  if (!s) return;
  if (index == sheet.destructiveButtonIndex && s->currentPhoneNumber_)
    platform::Application::shared().openURL(*s->currentPhoneNumber_);
  s->currentPhoneNumber_.reset();
}

void LMChatViewController::Roles::locationPickerDidSelectLocation(LMLocationPickerViewController&,
                                                                 platform::Coordinate location,
                                                                 const std::optional<std::string>& locationName,
                                                                 const std::shared_ptr<platform::Image>& mapScreenShot) {
  if (auto s = screen.lock())
    s->locationPickerDidSelectLocation(location.latitude, location.longitude, locationName.value_or(""), mapScreenShot);
}

void LMChatViewController::showPopupMenu(const platform::Notification& notification) {
  auto cell = std::any_cast<std::shared_ptr<LMMessageCell>>(&notification.object);
  if (!cell || !*cell) return;
  if (msgInputBar_) msgInputBar_->msgColumnTextView->blockActionMenu = true;
  menuCell_ = *cell;
  auto bubble = (*cell)->bubbleBg();
  auto content = (*cell)->messageContentView();
  platform::Rect target = bubble && content ? content->convertRectTo(bubble->frame(), view().get()) : (*cell)->frame();
  std::weak_ptr<LMChatViewController> weak = self();
  auto act = [weak](void (LMChatViewController::*action)()) {
    return [weak, action] {
      if (auto s = weak.lock()) ((*s).*action)();
    };
  };
  std::vector<platform::MenuItem> items;
  if (std::dynamic_pointer_cast<LMTextMessageCell>(*cell)) items.push_back({"复制", act(&LMChatViewController::copyMessage)});
  items.push_back({"删除", act(&LMChatViewController::deleteMessage)});
  auto menu = platform::MenuController::shared();
  menu->setMenuItems(std::move(items));
  menu->setTargetRect(target, view());
  menu->setMenuVisible(true, true);
}

void LMChatViewController::copyMessage() {
  if (msgInputBar_) msgInputBar_->msgColumnTextView->blockActionMenu = false;
  auto cell = menuCell_.lock();
  auto message = cell ? cell->messageItem() : nullptr;
  auto text = message ? std::dynamic_pointer_cast<imlib::LMTextMessage>(message->content) : nullptr;
  if (text) platform::Pasteboard::general().setString(text->content.value_or(""));
}

void LMChatViewController::deleteMessage() {
  if (msgInputBar_) msgInputBar_->msgColumnTextView->blockActionMenu = false;
  auto cell = menuCell_.lock();
  if (!cell || !conversionDataSource_) return;
  auto message = cell->messageItem();
  if (message && std::dynamic_pointer_cast<imlib::LMVoiceMessage>(message->content))
    platform::NotificationCenter::defaultCenter().post(KNotificationConcersationCellReceiveStopPalyNotification);
  if (message && message->messageId > 0) LMChatClient::shared()->deleteMessages({message->messageId});
  // This very row and its message, whatever their ids.
  auto& cells = conversionDataSource_->chatCellRepository;
  auto it = std::find(cells.begin(), cells.end(), cell);
  if (it != cells.end()) conversionDataSource_->removeAt(static_cast<size_t>(it - cells.begin()));
  chatListTableView_->reloadData();
}

void LMChatViewController::doPreviewPicture(const platform::Notification& notification) {
  auto message = std::any_cast<std::shared_ptr<imlib::LMMessage>>(&notification.object);
  if (message && *message) showPreviewPictureController(*message);
}

void LMChatViewController::showPreviewPictureController(const std::shared_ptr<imlib::LMMessage>& message) {
  auto preview = std::make_shared<LMPreviewViewController>();
  preview->lmMessage = message;
  auto nav = platform::NavigationController::make(preview);
  if (auto own = navigationController()) {
    nav->navigationBar()->backgroundImage = own->navigationBar()->backgroundImage;
  }
  presentViewController(nav, true);
}

void LMChatViewController::didTapUserPortait(const platform::Notification& notification) {
  auto block = LMKitDataCenter::shareData().userPortraitclickBlock();
  if (!block) return;
  auto user = std::any_cast<imlib::LMUserInfo>(&notification.object);
  if (!user) return;
  block(self(), *user);
}

void LMChatViewController::openLocation(double latitude, double longitude, const std::string& locationName) {
  auto nav = navigationController();
  if (!nav) return;
  auto viewer = std::make_shared<LMLocationViewController>();
  viewer->locationName = locationName;
  viewer->location = {latitude, longitude};
  nav->pushViewController(viewer, true);
}

}  // namespace imkit

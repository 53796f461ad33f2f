// The kit's conversation operations: screen factories, sending, groups, chat
// rooms, stored conversations, notification settings and the blacklist. All
// but the factories hand their arguments unchanged to the client.
#include "imkit/screen/LMChatViewController.h"
#include "imkit/core/LMKitNotifications.h"
#include "imkit/kit/LMIMKit.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/NavigationController.h"

namespace imkit {

// Set-up for one kind of chat, copied field by field onto the chat screen by makeChat. The helpers
// below fill it in order: type, target, title, settings, voip. chatViewController fills only the
// first three, so both flags keep their default of true there.
struct LMIMKit::ChatSetUp {
  uint64_t conversationType;
  std::string targetId;
  std::string title;
  // Each kind of chat switches one feature off.
  bool settings = true;
  bool voip = true;
};

namespace {

// Skips an empty completion. Each factory below calls this synchronously once the screen is built,
// so the caller's completion runs before the screen is returned or pushed further.
void complete(const LMIM::Completion& completion) {
  if (completion) completion();
}

// The private chat is the only kind with settings off and VoIP on. The group, discussion and
// customer-service helpers all turn settings on and VoIP off.
LMIMKit::ChatSetUp privateChat(const std::string& id, const std::string& title) {
  return {imlib::ConversationType_PRIVATE, id, title, /*settings=*/false, /*voip=*/true};
}
LMIMKit::ChatSetUp groupChat(const std::string& id, const std::string& title) {
  return {imlib::ConversationType_GROUP, id, title, true, false};
}
LMIMKit::ChatSetUp discussionChat(const std::string& id, const std::string& title) {
  return {imlib::ConversationType_DISCUSSION, id, title, true, false};
}
LMIMKit::ChatSetUp customerServiceChat(const std::string& id, const std::string& title) {
  return {imlib::ConversationType_CUSTOMERSERVICE, id, title, true, false};
}

}  // namespace

// Uses chatMaker_ only when it is set and returns an LMChatViewController. A missing maker, a null
// result or a screen of another class falls back to a plain LMChatViewController, so a custom
// maker's screen is dropped in those cases. The set-up is then written onto whichever screen
// results.
LMIM::Screen LMIMKit::makeChat(const ChatSetUp& setUp) {
  auto screen = chatMaker_ ? std::dynamic_pointer_cast<LMChatViewController>(chatMaker_()) : nullptr;
  if (!screen) screen = std::make_shared<LMChatViewController>();
  screen->currentTarget = setUp.targetId;
  // The 64-bit conversation type is narrowed to unsigned to fit the screen's field.
  screen->conversationType = static_cast<unsigned>(setUp.conversationType);
  screen->currentTargetName = setUp.title;
  screen->enableSettings = setUp.settings;
  screen->enableVoIP = setUp.voip;
  return screen;
}

// Without a presenter, or with a presenter outside a navigation controller, the screen is not
// shown anywhere. The launch methods still run their completion afterwards.
void LMIMKit::push(const Screen& presenter, const Screen& screen) {
  if (!presenter) return;
  if (auto nav = presenter->navigationController()) nav->pushViewController(screen, true);
}

// Sends a fresh hand-shake content to the customer-service account with no send delegate and no
// context. The returned message is not kept.
void LMIMKit::sendHandShake(const std::string& accountId) {
  client_->sendMessage(imlib::ConversationType_CUSTOMERSERVICE, accountId,
                       std::make_shared<imlib::LMHandShakeMessage>(), nullptr, nullptr);
}

std::shared_ptr<imlib::LMMessage> LMIMKit::send(uint64_t conversationType, const std::string& targetId,
                                                std::shared_ptr<imlib::LMMessageContent> content,
                                                std::shared_ptr<imlib::LMSendMessageDelegate> delegate,
                                                imlib::LMContext object) {
  return client_->sendMessage(conversationType, targetId, std::move(content), std::move(delegate),
                              std::move(object));
}

// The static cast holds because makeChat only ever returns an LMChatViewController. Settings and
// VoIP stay on here, whatever the conversation type, and the portrait style is set after the
// screen is built.
std::shared_ptr<platform::ViewController> LMIMKit::chatViewController(const LMChatScreenOptions& options) {
  auto screen = std::static_pointer_cast<LMChatViewController>(
      makeChat({options.conversationType, options.currentTarget, options.currentTargetName}));
  screen->portraitStyle = options.portraitStyle;
  return screen;
}

// A list maker's screen is taken as it is, of any class. Only an unset maker or a null screen
// falls back to LMBasicViewController.
LMIM::Screen LMIMKit::createConversationList(Completion completion) {
  Screen list = listMaker_ ? listMaker_() : nullptr;
  if (!list) list = std::make_shared<LMBasicViewController>();
  complete(completion);
  return list;
}

void LMIMKit::launchConversationList(const Screen& presenter, Completion completion) {
  // An empty completion goes to the inner call, so the caller's completion runs once, after the
  // push.
  push(presenter, createConversationList({}));
  complete(completion);
}

LMIM::Screen LMIMKit::createPrivateChat(const std::string& userId, const std::string& title, Completion completion) {
  auto screen = makeChat(privateChat(userId, title));
  complete(completion);
  return screen;
}

void LMIMKit::launchPrivateChat(const Screen& presenter, const std::string& userId, const std::string& title,
                                Completion completion) {
  push(presenter, makeChat(privateChat(userId, title)));
  complete(completion);
}

LMIM::Screen LMIMKit::createGroupChat(const std::string& groupId, const std::string& title, Completion completion) {
  auto screen = makeChat(groupChat(groupId, title));
  complete(completion);
  return screen;
}

void LMIMKit::launchGroupChat(const Screen& presenter, const std::string& groupId, const std::string& title,
                              Completion completion) {
  push(presenter, makeChat(groupChat(groupId, title)));
  complete(completion);
}

LMIM::Screen LMIMKit::createDiscussionChat(const std::string& discussionId, const std::string& title,
                                           Completion completion) {
  auto screen = makeChat(discussionChat(discussionId, title));
  complete(completion);
  return screen;
}

LMIM::Screen LMIMKit::createCustomerService(const std::string& accountId, const std::string& title,
                                            Completion completion) {
  auto screen = makeChat(customerServiceChat(accountId, title));
  // The hand-shake goes out as soon as the screen is made, before it is shown and before the
  // completion runs.
  sendHandShake(accountId);
  complete(completion);
  return screen;
}

void LMIMKit::launchCustomerServiceChat(const Screen& presenter, const std::string& accountId,
                                        const std::string& title, Completion completion) {
  push(presenter, makeChat(customerServiceChat(accountId, title)));
  // The hand-shake is sent even when push showed nothing because there was no presenter.
  sendHandShake(accountId);
  complete(completion);
}

void LMIMKit::syncGroups(const std::vector<imlib::LMGroup>& groups, LMDoneCallback completion,
                         LMCodeCallback error) {
  // Like the other pass-throughs below, the callbacks reach the client unchanged and run on
  // whatever thread the client calls them.
  client_->syncGroups(groups, std::move(completion), std::move(error));
}

void LMIMKit::joinGroup(const std::string& groupId, const std::string& groupName, LMDoneCallback completion,
                        LMCodeCallback error) {
  client_->joinGroup(groupId, groupName, std::move(completion), std::move(error));
}

void LMIMKit::quitGroup(const std::string& groupId, LMDoneCallback completion, LMCodeCallback error) {
  client_->quitGroup(groupId, std::move(completion), std::move(error));
}

void LMIMKit::joinChatRoom(const std::string& chatRoomId, int messageCount, LMDoneCallback completion,
                           LMCodeCallback error) {
  client_->joinChatRoom(chatRoomId, messageCount, std::move(completion), std::move(error));
}

void LMIMKit::quitChatRoom(const std::string& chatRoomId, LMDoneCallback completion,
                           LMCodeCallback error) {
  client_->quitChatRoom(chatRoomId, std::move(completion), std::move(error));
}

std::vector<std::shared_ptr<imlib::LMConversation>> LMIMKit::getConversationList(
    const std::vector<uint64_t>& conversationTypes) {
  return client_->getConversationList(conversationTypes);
}

bool LMIMKit::removeConversation(uint64_t conversationType, const std::string& targetId) {
  // ConverationDidClearNotification is posted, with no object and on the calling thread, only
  // after a successful removal. A failure returns false silently, and clearMessages and
  // clearConversations post nothing.
  if (!client_->removeConversation(conversationType, targetId)) return false;
  platform::NotificationCenter::defaultCenter().post(ConverationDidClearNotification);
  return true;
}

bool LMIMKit::clearMessages(uint64_t conversationType, const std::string& targetId) {
  return client_->clearMessages(conversationType, targetId);
}

bool LMIMKit::setConversationToTop(uint64_t conversationType, const std::string& targetId, bool isTop) {
  return client_->setConversationToTop(conversationType, targetId, isTop);
}

bool LMIMKit::clearConversations(const std::vector<uint64_t>& conversationTypes) {
  return client_->clearConversations(conversationTypes);
}

void LMIMKit::getConversationNotificationStatus(uint64_t conversationType, const std::string& targetId,
                                                LMStatusCallback completion, LMCodeCallback error) {
  client_->getConversationNotificationStatus(conversationType, targetId, std::move(completion), std::move(error));
}

void LMIMKit::setConversationNotificationStatus(uint64_t conversationType, const std::string& targetId,
                                                bool isBlocked, LMStatusCallback completion,
                                                LMCodeCallback error) {
  client_->setConversationNotificationStatus(conversationType, targetId, isBlocked, std::move(completion),
                                             std::move(error));
}

void LMIMKit::setConversationNotificationQuietHours(const std::string& startTime, int spanMins,
                                                    LMDoneCallback completion, LMCodeCallback error) {
  client_->setConversationNotificationQuietHours(startTime, spanMins, std::move(completion), std::move(error));
}

void LMIMKit::removeConversationNotificationQuietHours(LMDoneCallback completion,
                                                       LMCodeCallback error) {
  client_->removeConversationNotificationQuietHours(std::move(completion), std::move(error));
}

void LMIMKit::getConversationNotificationQuietHours(LMQuietHoursCallback completion,
                                                    LMCodeCallback error) {
  client_->getConversationNotificationQuietHours(std::move(completion), std::move(error));
}

void LMIMKit::addToBlacklist(const std::string& userId, LMDoneCallback completion,
                             LMCodeCallback error) {
  client_->addToBlacklist(userId, std::move(completion), std::move(error));
}

void LMIMKit::removeFromBlacklist(const std::string& userId, LMDoneCallback completion,
                                  LMCodeCallback error) {
  client_->removeFromBlacklist(userId, std::move(completion), std::move(error));
}

void LMIMKit::getBlacklistStatus(const std::string& userId, LMStatusCallback completion,
                                 LMCodeCallback error) {
  client_->getBlacklistStatus(userId, std::move(completion), std::move(error));
}

void LMIMKit::getBlacklist(LMIdListCallback completion, LMCodeCallback error) {
  client_->getBlacklist(std::move(completion), std::move(error));
}

}  // namespace imkit

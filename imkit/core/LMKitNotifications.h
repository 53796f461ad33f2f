// The chat kit's named notifications and their user-info keys. Observers
// match on these exact texts (spelling included), so they are fixed here
// once and every poster and observer uses the constants.
//
// Who posts what, with which object and on which thread:
//   LMDidReceiveMessageNotification       the kit's receive fan-out, for each
//       received message whose content is announced; object the LMMessage,
//       user info {"left": int, messages still to come in the batch}; on the
//       messaging network thread (observers move screen work to the main loop)
//   KConnectionStateChangeNotification    the kit on a connection status;
//       object the status (int); main loop
//   LMUserNameKnownNotification          the data centre, when the messaging
//       client brought a name for a user that no provider named
//       (LMKitDataCenter::clientUserName), and when a user's record changed
//       (LMKitDataCenter::userInfoChanged: the service named him anew, or
//       the app's provider answers him anew); object the user id
//       (std::string); main loop. Rows, cells, titles and tiles that show a
//       user's name or portrait ask for him again.
//   LMSignedInUserChangedNotification    the data centre, when the app
//       describes the signed-in user anew (LMIM::setSignedInUser: a login, a
//       logout, a saved nickname or avatar); no object; main loop. The chat
//       screen's own rows and the settings screen's tile of the user show
//       LMKitDataCenter::mainUser() again.
//   ConverationDidClearNotification       the kit after a conversation was
//       removed from the store, and after a logout (none of the account's
//       conversations is to be shown); no object; the caller's thread
//   KNotificationClearConversationMessage the chat settings screen after
//       clearing a conversation's messages; object the cleared conversation
//       as std::pair<std::string, unsigned> {targetId, conversationType}
//   LMSettingChangeRefusedNotification    the chat settings screen, when the
//       service refused a change made there or could not be asked (a switch
//       set back, a discussion not left); user info {"Control": std::string,
//       the control's title, "ConversationType": int, "Status": long, the
//       answer's code}; main loop
//   KNotificaitonDidPreviewPiecture       a message row's picture tap; object
//       the row's LMMessage
//   KNotificationConversationMessageContentLongPressed  a row's long press
//       beginning; object the row
//   KNotificationChatOnClickUserPortrait  a row's portrait tap; object the
//       sender's LMUserInfo (none while unknown)
//   KNotificaitonReSendMessage            handed to the chat screen by a row's
//       failed mark; user info {"message": LMMessage}
//   KNotificationConversationCellReceiveNotification  the chat screen's send
//       progress (a send's answer that came after its screen had gone is
//       posted all the same, for every open chat screen showing the
//       message; their rows and screens follow it); user info {"MessageID": long, "NotificationType": one of
//       the four cell status texts, "Progress": int with the progress text,
//       "Status": long, the send's answer (0, or the library's or the
//       server's code), with the finish and failure texts}; main loop
//   KNotificationConversationControllerNomalStatus    the chat screen after a
//       send status; user info {"TargetId", "ConversationType": int,
//       "MessageId": long}; posted on the main loop
//   KNotificationConcersationCellReceiveStopPalyNotification  stops voice
//       playback in the rows; no object
//   LMIMKitSendMessageNotification        the app asks the open chat screen to
//       send the object (an LMMessageContent)
#pragma once

namespace imkit {

inline constexpr const char* LMDidReceiveMessageNotification = "LMDidReceiveMessageNotification";
inline constexpr const char* KConnectionStateChangeNotification = "KConnectionStateChangeNotification";
inline constexpr const char* LMUserNameKnownNotification = "LMUserNameKnownNotification";
inline constexpr const char* LMSignedInUserChangedNotification = "LMSignedInUserChangedNotification";
inline constexpr const char* ConverationDidClearNotification = "ConverationDidClearNotification";
inline constexpr const char* KNotificationClearConversationMessage = "KNotificationClearConversationMessage";
inline constexpr const char* LMSettingChangeRefusedNotification = "LMSettingChangeRefusedNotification";
inline constexpr const char* KNotificaitonDidPreviewPiecture = "KNotificaitonDidPreviewPiecture";
inline constexpr const char* KNotificationConversationMessageContentLongPressed =
    "KNotificationConversationMessageContentLongPressed";
inline constexpr const char* KNotificationChatOnClickUserPortrait = "KNotificationChatOnClickUserPortrait";
inline constexpr const char* KNotificaitonReSendMessage = "KNotificaitonReSendMessage";
inline constexpr const char* KNotificationConversationCellReceiveNotification =
    "KNotificationConversationCellReceiveNotification";
inline constexpr const char* KNotificationConversationControllerNomalStatus =
    "KNotificationConversationControllerNomalStatus";
inline constexpr const char* KNotificationConcersationCellReceiveStopPalyNotification =
    "KNotificationConcersationCellReceiveStopPalyNotification";
inline constexpr const char* LMIMKitSendMessageNotification = "LMIMKitSendMessageNotification";

// User-info keys.
inline constexpr const char* kLMKeyLeft = "left";
inline constexpr const char* kLMKeyMessage = "message";
inline constexpr const char* kLMKeyMessageID = "MessageID";
inline constexpr const char* kLMKeyNotificationType = "NotificationType";
inline constexpr const char* kLMKeyProgress = "Progress";
inline constexpr const char* kLMKeyStatus = "Status";
inline constexpr const char* kLMKeyTargetId = "TargetId";
inline constexpr const char* kLMKeyConversationType = "ConversationType";
inline constexpr const char* kLMKeyMessageId = "MessageId";
inline constexpr const char* kLMKeyControl = "Control";

// The four values of "NotificationType".
inline constexpr const char* CONVERSATION_CELL_STATUS_SEND_BEGIN = "CONVERSATION_CELL_STATUS_SEND_BEGIN";
inline constexpr const char* CONVERSATION_CELL_STATUS_SEND_PROGRESS = "CONVERSATION_CELL_STATUS_SEND_PROGRESS";
inline constexpr const char* CONVERSATION_CELL_STATUS_SEND_FINISH = "CONVERSATION_CELL_STATUS_SEND_FINISH";
inline constexpr const char* CONVERSATION_CELL_STATUS_SEND_FAIL = "CONVERSATION_CELL_STATUS_SEND_FAIL";

// The kit's own local notifications carry {"key1": "9999"}; a scheduled
// notification is the kit's when its "key1" reads as the number 9999.
inline constexpr const char* kLMLocalNotificationMarkerKey = "key1";
inline constexpr int kLMLocalNotificationMarker = 9999;

}  // namespace imkit

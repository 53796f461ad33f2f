// LMIM: the chat kit's facade as the app shell, the login page and the chat
// tab call it: set-up with the messaging app key, the user-info and friend
// providers, connecting with a messaging token, the total unread count, the
// push device token, disconnecting at logout, and the app's chat screen for
// one conversation (makeChatViewController).
//
// Which kit stands behind the facade is chosen once per process through a
// factory (setFactory), before the first sharedLMIM(): the app's entry picks
// the real kit or the scriptable one (imkit/fake); callers never name it.
// With no factory set, the shared instance is an offline kit that connects
// nowhere (every connect reports kLMIMErrorUnavailable) and counts 0 unread.
//
// Callbacks: connect's success and error callbacks always run on the main
// loop, later than the call that started the connect.
//
// Thread safety: sharedLMIM(), setFactory() and the class-level operations
// may be called from any thread; a kit's own operations are thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imkit/facade/LMIMProviders.h"

namespace platform {
class ViewController;
}

namespace imkit {

// The conversation a chat screen shows and how: what the caller sets on the
// app's chat screen before pushing it.
struct LMChatScreenOptions {
  // 0: portraits with rounded corners; 1: round portraits.
  int portraitStyle = 0;
  // The other party's messaging user id (the conversation's target id).
  std::string currentTarget;
  // The screen's navigation title.
  std::string currentTargetName;
  // Conversation type: 1 private, 2 discussion, 3 group, 4 chat room,
  // 5 customer service.
  unsigned conversationType = 1;
};

// Status code of a connect that no messaging service could take.
inline constexpr int kLMIMErrorUnavailable = 30001;

class LMIM {
 public:
  using Bytes = std::vector<uint8_t>;
  using ConnectSuccess = std::function<void(const std::string& userId)>;
  using ConnectError = std::function<void(int status)>;
  using Factory = std::function<std::shared_ptr<LMIM>()>;

  virtual ~LMIM() = default;

  // The shared kit, made by the factory on first use; never none.
  static std::shared_ptr<LMIM> sharedLMIM();
  // Chooses the kit behind the facade; also drops the current shared
  // instance, so the next sharedLMIM() makes a new one (tests use this to
  // start from a fresh kit). An empty factory restores the offline kit.
  static void setFactory(Factory factory);

  // --- class-level operations (forwarded to the shared kit) ---
  // Sets up the messaging client with the app key and, when given, the push
  // device token. Once per launch.
  static void initWithAppKey(const std::string& appKey, const std::optional<Bytes>& deviceToken);
  // Keeps the provider of user records (held weakly); the flag is unused.
  static void setUserInfoFetcherWithDelegate(std::weak_ptr<LMIMUserInfoFetcherDelegagte> delegate,
                                             bool isCacheUserInfo);
  // Keeps the provider of the friend list (held weakly).
  static void setFriendsFetcherWithDelegate(std::weak_ptr<LMIMFriendsFetcherDelegate> delegate);
  // Connects with the messaging token; exactly one callback runs, on the
  // main loop: success with the messaging user id, or error with a status.
  static void connectWithToken(const std::string& token, ConnectSuccess completion, ConnectError error);
  // The app's chat screen for the conversation in `options`, not yet
  // pushed; never none. Main thread only.
  static std::shared_ptr<platform::ViewController> makeChatViewController(const LMChatScreenOptions& options);

  // --- the kit's own operations ---
  // Total unread messages over all conversations.
  virtual int64_t getTotalUnreadCount() = 0;
  // Passes the push device token to the messaging client.
  virtual void setDeviceToken(const Bytes& token) = 0;
  // Leaves the messaging service: no more chats or notifications arrive for
  // the user who was connected. Harmless when not connected.
  virtual void disconnect() = 0;

 protected:
  virtual void setUp(const std::string& appKey, const std::optional<Bytes>& deviceToken) = 0;
  virtual void setUserInfoFetcher(std::weak_ptr<LMIMUserInfoFetcherDelegagte> delegate, bool isCacheUserInfo) = 0;
  virtual void setFriendsFetcher(std::weak_ptr<LMIMFriendsFetcherDelegate> delegate) = 0;
  virtual void connect(const std::string& token, ConnectSuccess completion, ConnectError error) = 0;
  // The kit's chat screen. By default a placeholder page titled with the
  // target's name (LMChatPlaceholder.h), until a kit has chat screens.
  virtual std::shared_ptr<platform::ViewController> chatViewController(const LMChatScreenOptions& options);
};

}  // namespace imkit

// Listener interfaces: how the client core and its commands answer the
// callers of the flat entry points (the facade implements them as bridges).
//
// A listener given to an entry point must stay alive until it is answered.
// Texts passed in are NUL-terminated UTF-8 and belong to the caller for the
// duration of the call.
//
// Thread safety: listeners are called on the thread that produced the answer:
// the network thread for server answers and connection events, the media
// transfer threads for media progress, the caller's thread for immediate
// failures of an entry point.
#pragma once

#include <cstdint>

#include "protocol-stack/lmsdk/Records.h"

namespace lmsdk {

class ConnectAckListener {
 public:
  virtual ~ConnectAckListener() = default;
  // 0 with the user id, or a failure code with the failure's text.
  virtual void OnResponse(int32_t code, const char* text) = 0;
};

class UserInfoListener {
 public:
  virtual ~UserInfoListener() = default;
  virtual void OnResponse(const char* userId, const char* name, const char* portraitUrl) = 0;
  virtual void OnError(int32_t code) = 0;
};

class MessageListener {
 public:
  virtual ~MessageListener() = default;
  // One received message and how many of its batch follow.
  virtual void OnReceive(CMessageInfo* message, int32_t left) = 0;
};

// The answer of a sent message (LucloudClient::SendMessage) is told once its
// outcome is committed to the store file the message was sent from, and
// only while that file is the open one: the file is held (CMessageStore::
// HoldFile) until the call returns, so the store's Open and Close wait for
// it. The listener must not open or close the store (log in or out)
// itself, and a sender must not hold a lock the listener takes across
// SendMessage, which holds the file for a moment too. Once that file has
// closed (a logout), before the answer or between its commit and its turn,
// the listener hears kStatusStoreClosed instead: the row id may name
// another user's message.
class PublishAckListener {
 public:
  virtual ~PublishAckListener() = default;
  // 0 success, else the server's or the client's code.
  virtual void OnResponse(int32_t status) = 0;
};

// Hears the answer to a sent message that came after its send had been
// given up for want of it in time (its PublishAckListener heard
// kStatusAckTimeout), on the connection the message went out on, and that
// counts as sent: by the call the stored message `messageId` of the store
// file `file` (CMessageStore::Generation) is committed sent. A late answer
// that refuses the message changes nothing (the message stays failed) and
// is not told; nor is one whose store file has closed (a logout) by its
// turn, whether before its commit or after it: it is told only while that
// file is the open one, and the store's Open and Close wait until the call
// returns (the listener must not open or close the store itself).
class LateSendListener {
 public:
  virtual ~LateSendListener() = default;
  virtual void OnLateResponse(int64_t messageId, int32_t status, int32_t conversationType,
                              const char* targetId, uint64_t file) = 0;
};

class BizAckListener {
 public:
  virtual ~BizAckListener() = default;
  // With status 0, value is the answer.
  virtual void OnResponse(int32_t status, int32_t value) = 0;
};

class BlacklistInfoListener {
 public:
  virtual ~BlacklistInfoListener() = default;
  // User ids separated by "\n".
  virtual void OnResponse(const char* userIds) = 0;
  virtual void OnError(int32_t code) = 0;
};

class PushSettingListener {
 public:
  virtual ~PushSettingListener() = default;
  virtual void OnResponse(const char* startTime, int32_t spanMinutes) = 0;
  virtual void OnError(int32_t code) = 0;
};

class CreateDiscussionListener {
 public:
  virtual ~CreateDiscussionListener() = default;
  virtual void OnResponse(const char* discussionId) = 0;
  virtual void OnError(int32_t code) = 0;
};

class DiscussionInfoListener {
 public:
  virtual ~DiscussionInfoListener() = default;
  virtual void OnResponse(const StoredGroupInfo& info) = 0;
  virtual void OnError(int32_t code) = 0;
};

class ImageListener {
 public:
  virtual ~ImageListener() = default;
  virtual void OnProgress(int32_t percent) = 0;
  // Status 0 with the file's URL or local path, else a failure code and text.
  virtual void OnComplete(int32_t status, const char* text) = 0;
};

class ExceptionListener {
 public:
  virtual ~ExceptionListener() = default;
  // A connection status code of the core.
  virtual void OnException(int32_t code, const char* text) = 0;
};

class EnvironmentChangeNotifyListener {
 public:
  virtual ~EnvironmentChangeNotifyListener() = default;
  virtual void OnResponse(int32_t code, const char* attachment) = 0;
};

}  // namespace lmsdk

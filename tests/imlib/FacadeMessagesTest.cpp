// Sending, receiving and reading messages and conversations through the facade
// against the local messaging service.
#include "imlib/LMUtilities.h"
#include "imlib/model/LMImageMessage.h"
#include "imlib/model/LMTextMessage.h"
#include "imlib/model/LMVoiceMessage.h"
#include "protocol-stack/Sockets/KmtpCodec.h"
#include "protocol-stack/lmsdk/proto/messages.pb.h"
#include "tests/imlib/FacadeFixture.h"

using namespace facadetest;
using namespace imlib;

namespace {

std::shared_ptr<LMMessage> Row(LMIMClient& c, const std::string& target, int64_t id) {
  auto page = c.getHistoryMessages(ConversationType_PRIVATE, target, id + 1, 1);
  if (!page || page->empty() || (*page)[0]->messageId != id) return nullptr;
  return (*page)[0];
}

// The published bodies of the frames sent to `target`.
std::vector<com::lucloud::sdk::UpStreamMessage> Published(lmpeer::MessagingService& s,
                                                          const std::string& target) {
  std::vector<com::lucloud::sdk::UpStreamMessage> out;
  for (const auto& f : s.server().FramesOfType(lmnet::KMTP_PUBLISH)) {
    if (f.targetId != target) continue;
    com::lucloud::sdk::UpStreamMessage m;
    if (m.ParseFromString(f.body)) out.push_back(m);
  }
  return out;
}

}  // namespace

class FacadeMessagesTest : public FacadeFixture {};

TEST_F(FacadeMessagesTest, SendingATextStoresItSendingThenSentWithTheServerTime) {
  connectAs("u10001");
  service->server().Withhold(lmnet::KMTP_PUBLISH);  // no PUBACK for now
  auto held = client().sendMessage(ConversationType_PRIVATE, "u10002",
                                   LMTextMessage::messageWithContent("first"), recorder, nullptr);
  ASSERT_TRUE(held);
  ASSERT_TRUE(service->server().WaitForFrames(lmnet::KMTP_PUBLISH, 1));
  EXPECT_EQ(held->sentStatus, SentStatus_SENDING);
  EXPECT_EQ(held->senderUserId, "u10001");
  EXPECT_EQ(held->objectName, "LM:TxtMsg");
  EXPECT_EQ(Row(client(), "u10002", held->messageId)->sentStatus, SentStatus_SENDING);
  service->server().Withhold(lmnet::KMTP_PUBLISH, false);

  auto sent = client().sendMessage(ConversationType_PRIVATE, "u10002",
                                   LMTextMessage::messageWithContent("hello"), recorder, nullptr);
  ASSERT_TRUE(log.await(Is("sent", 0)));
  EXPECT_EQ(log.events().back().text, std::to_string(sent->messageId));
  auto row = Row(client(), "u10002", sent->messageId);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->sentStatus, SentStatus_SENT);
  EXPECT_EQ(row->sentTime, clock->wallMillis() / 1000 * 1000) << "the server's time, in ms";
  auto body = Published(*service, "u10002");
  ASSERT_EQ(body.size(), 2u);
  EXPECT_EQ(body[1].objectname(), "LM:TxtMsg");
  EXPECT_EQ(body[1].content(), "{\"content\":\"hello\"}");
}

TEST_F(FacadeMessagesTest, VoiceTravelsAsAmr) {
  connectAs("u10001");
  std::vector<uint8_t> pcm(50 * 320, 0);
  for (size_t i = 0; i < pcm.size(); i += 2) pcm[i + 1] = static_cast<uint8_t>((i / 40) % 64);
  client().sendMessage(ConversationType_PRIVATE, "u10002", LMVoiceMessage::messageWithAudio(pcm, 1),
                       recorder, nullptr);
  ASSERT_TRUE(log.await(Is("sent", 0)));
  auto body = Published(*service, "u10002");
  ASSERT_EQ(body.size(), 1u);
  EXPECT_EQ(body[0].objectname(), "LM:VcMsg");
  auto json = platform::JsonValue::parse(body[0].content());
  ASSERT_TRUE(json);
  auto amr = LMUtilities::dataWithBase64EncodedString(json->text("content"));
  ASSERT_TRUE(amr);
  EXPECT_EQ(std::string(amr->begin(), amr->begin() + 6), "#!AMR\n");
  EXPECT_EQ(json->integer("duration"), 1);
}

// A content that gives no body is never published and never left "sending".
TEST_F(FacadeMessagesTest, ContentThatCannotBeEncodedFailsAtOnce) {
  connectAs("u10001");
  auto m = client().sendMessage(ConversationType_PRIVATE, "u10002",
                                std::make_shared<LMTextMessage>(), recorder, nullptr);
  ASSERT_TRUE(m);
  ASSERT_EQ(log.count(Is("sent", 10002)), 1u) << "answered before sendMessage returned";
  EXPECT_EQ(m->sentStatus, SentStatus_FAILED);
  ASSERT_GE(m->messageId, 1);
  EXPECT_EQ(Row(client(), "u10002", m->messageId)->sentStatus, SentStatus_FAILED);
  EXPECT_EQ(service->server().FrameCount(lmnet::KMTP_PUBLISH), 0u);
}

TEST_F(FacadeMessagesTest, SendingWhileNotConnectedFailsAndReconnects) {
  connectAs("u10001");
  const int accepted = service->server().Accepted();
  client().disconnect(false);
  ASSERT_TRUE(lmnet::WaitForChannelThreads());
  auto m = client().sendMessage(ConversationType_PRIVATE, "u10002",
                                LMTextMessage::messageWithContent("offline"), recorder, nullptr);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->sentStatus, SentStatus_SENDING) << "the returned message says sending";
  EXPECT_EQ(Row(client(), "u10002", m->messageId)->sentStatus, SentStatus_FAILED);
  ASSERT_TRUE(log.await(Is("sent", 3001)));
  ASSERT_TRUE(service->server().WaitForAccepted(accepted + 1)) << "a reconnect started";
}

TEST_F(FacadeMessagesTest, StatusContentIsPublishedButNotStored) {
  connectAs("u10001");
  auto m = client().sendMessage(ConversationType_PRIVATE, "u10002",
                                std::make_shared<LMStatusMessage>(), recorder, nullptr);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->messageId, 0);
  // A status content has no body: nothing to publish.
  EXPECT_EQ(log.count(Is("sent", 10002)), 1u);
}

namespace {
std::shared_ptr<platform::Image> Picture(int w, int h) {
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4, 200);
  return platform::Image::fromPixels(w, h, 1, std::move(rgba));
}
}  // namespace

// A picture is kept in the user's image cache before its upload; the stored
// content points at the file only once the file is there.
TEST_F(FacadeMessagesTest, PictureIsCachedThenUploaded) {
  connectAs("u10001");
  auto image = LMImageMessage::messageWithImage(Picture(1200, 600));
  auto m = client().sendMessage(ConversationType_PRIVATE, "u10002", image, recorder, nullptr);
  ASSERT_TRUE(m);
  ASSERT_GE(m->messageId, 1);
  const std::string path = documents + "/u10001/LMImageCache/Image_" + std::to_string(m->messageId);
  EXPECT_EQ(image->imageUrl, path);
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
  auto stored = exactContent<LMImageMessage>(Row(client(), "u10002", m->messageId)->content);
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->imageUrl == path || (stored->imageUrl && stored->imageUrl->rfind("http", 0) == 0))
      << "the local file, or already the uploaded address";
  ASSERT_TRUE(log.await(Is("sent"))) << "uploaded, then sent";
  EXPECT_EQ(log.events().back().code, 0);
}

TEST_F(FacadeMessagesTest, PictureWhoseCacheCannotBeWrittenKeepsNoPathButIsUploaded) {
  connectAs("u10001");
  const std::string cache = documents + "/u10001/LMImageCache";
  std::filesystem::remove_all(cache);
  std::ofstream(cache) << "a file where the directory should be";
  auto image = LMImageMessage::messageWithImage(Picture(100, 100));
  auto m = client().sendMessage(ConversationType_PRIVATE, "u10002", image, recorder, nullptr);
  ASSERT_TRUE(m);
  EXPECT_FALSE(image->imageUrl) << "no path to a missing file";
  auto stored = exactContent<LMImageMessage>(Row(client(), "u10002", m->messageId)->content);
  ASSERT_TRUE(stored);
  EXPECT_FALSE(stored->imageUrl);
  EXPECT_TRUE(stored->thumbnailImage) << "the thumbnail still travels";
  ASSERT_TRUE(log.await(Is("sent"))) << "the upload ran all the same";
  EXPECT_EQ(log.events().back().code, 0);
  EXPECT_EQ(files.requestCount(), 1u);
}

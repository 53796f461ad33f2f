// Pictures through the facade, the local messaging service and the file store:
// the upload before the publish, a refused upload, and media downloads.
#include <fstream>
#include <sstream>

#include "imlib/client/LMBridgeKeeper.h"
#include "imlib/model/LMImageMessage.h"
#include "imlib/model/LMTextMessage.h"
#include "platform/image/ImageCodec.h"
#include "protocol-stack/Sockets/KmtpCodec.h"
#include "protocol-stack/Sockets/media/Updown.h"
#include "protocol-stack/lmsdk/proto/messages.pb.h"
#include "tests/imlib/FacadeFixture.h"

using namespace facadetest;
using namespace imlib;

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::shared_ptr<LMImageMessage> StoredPicture(LMIMClient& c, const std::string& target, int64_t id) {
  auto page = c.getHistoryMessages(ConversationType_PRIVATE, target, id + 1, 1);
  if (!page || page->empty() || (*page)[0]->messageId != id) return nullptr;
  return exactContent<LMImageMessage>((*page)[0]->content);
}

int64_t StoredStatus(LMIMClient& c, const std::string& target, int64_t id) {
  auto page = c.getHistoryMessages(ConversationType_PRIVATE, target, id + 1, 1);
  return page && !page->empty() ? static_cast<int64_t>((*page)[0]->sentStatus) : -1;
}

}  // namespace

class FacadeMediaTest : public FacadeFixture {};

// Cache file, token, upload, address, then the publish with the address.
TEST_F(FacadeMediaTest, PictureIsUploadedThenPublishedWithItsAddress) {
  connectAs("u10001");
  auto image = LMImageMessage::messageWithImage(Picture(1200, 600));
  auto m = client().sendMessage(ConversationType_PRIVATE, "u10002", image, recorder, nullptr);
  ASSERT_TRUE(m);
  ASSERT_GE(m->messageId, 1);
  const std::string cached = documents + "/u10001/LMImageCache/Image_" + std::to_string(m->messageId);
  EXPECT_TRUE(std::filesystem::is_regular_file(cached)) << "kept before the upload starts";

  ASSERT_TRUE(log.await(Is("sent")));
  EXPECT_EQ(log.events().back().code, 0);
  EXPECT_EQ(log.events().back().text, std::to_string(m->messageId));
  EXPECT_EQ(log.count(Is("send-error")), 0u);
  EXPECT_GE(log.count(Is("progress")), 1u);

  // The upload: one request with the service's token, a JPEG fitted into
  // 960 x 960.
  const auto uploads = files.requests();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].status, 200);
  EXPECT_FALSE(uploads[0].token.empty());
  const auto bytes = files.file(uploads[0].key);
  ASSERT_TRUE(bytes);
  auto sent = platform::decodeImage(std::vector<uint8_t>(bytes->begin(), bytes->end()));
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->pixelWidth(), 960);
  EXPECT_EQ(bytes->substr(0, 2), "\xFF\xD8");
  const std::string address = files.urlOf(uploads[0].key);

  // On the wire: token, address, then the publish carrying the address.
  std::vector<std::string> order;
  std::string published;
  for (const auto& f : service->server().Frames()) {
    if (f.topic == "qnTkn" || f.topic == "qnUrl") order.push_back(f.topic);
    if (f.type == lmnet::KMTP_PUBLISH && f.targetId == "u10002") {
      com::lucloud::sdk::UpStreamMessage body;
      ASSERT_TRUE(body.ParseFromString(f.body));
      EXPECT_EQ(body.objectname(), "LM:ImgMsg");
      published = body.content();
      order.push_back("publish");
    }
  }
  EXPECT_EQ(order, (std::vector<std::string>{"qnTkn", "qnUrl", "publish"}));
  auto json = platform::JsonValue::parse(published);
  ASSERT_TRUE(json);
  EXPECT_EQ(json->text("imageUri"), address);
  EXPECT_FALSE(json->text("content").empty()) << "the thumbnail travels too";

  auto stored = StoredPicture(client(), "u10002", m->messageId);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->imageUrl, address);
  EXPECT_EQ(StoredStatus(client(), "u10002", m->messageId), SentStatus_SENT);
}

// A refused upload reaches the delegate with the store's code; nothing is
// published and the stored picture keeps its local file and is not left
// "sending".
TEST_F(FacadeMediaTest, RefusedUploadReportsItsCodeAndPublishesNothing) {
  connectAs("u10001");
  files.setStatus(413, "Request Entity Too Large");
  auto image = LMImageMessage::messageWithImage(Picture(200, 100));
  auto m = client().sendMessage(ConversationType_PRIVATE, "u10002", image, recorder, nullptr);
  ASSERT_TRUE(m);
  ASSERT_TRUE(log.await(Is("send-error")));
  EXPECT_EQ(log.events().back().code, 413);
  EXPECT_EQ(log.events().back().text, std::to_string(m->messageId));
  EXPECT_EQ(log.count(Is("sent")), 0u);
  EXPECT_EQ(service->server().FrameCount(lmnet::KMTP_PUBLISH), 0u);
  auto stored = StoredPicture(client(), "u10002", m->messageId);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->imageUrl,
            documents + "/u10001/LMImageCache/Image_" + std::to_string(m->messageId));
  EXPECT_EQ(StoredStatus(client(), "u10002", m->messageId), SentStatus_FAILED);
}

// A picture whose upload ends after its sender logged out and the next user
// logged in belongs to the logged-out user's store: it marks nothing of the
// next user's (his message of the same id keeps its text and its sent
// status), goes out under no connection of his, and no screen hears of it.
TEST_F(FacadeMediaTest, AnUploadEndingAfterTheNextUsersLoginLeavesHimAlone) {
  connectAs("u10001");
  const size_t bridges = LMBridgeKeeper::shared().liveBridges();
  files.setPace(512);  // bytes a second of virtual time: the upload waits
  auto picture = client().sendMessage(ConversationType_PRIVATE, "u10002",
                                      LMImageMessage::messageWithImage(Picture(200, 100)),
                                      recorder, nullptr);
  ASSERT_TRUE(picture);
  ASSERT_GE(picture->messageId, 1);
  ASSERT_TRUE(log.await(Is("progress", 1))) << "the upload is under way";

  client().logout();
  connectAs("u10002");
  // His messages, up to one with the picture's id in his store.
  std::shared_ptr<LMMessage> his;
  for (size_t sent = log.count(Is("sent", 0)); !his || his->messageId < picture->messageId;) {
    his = client().sendMessage(ConversationType_PRIVATE, "u10001",
                               LMTextMessage::messageWithContent("你好"), recorder, nullptr);
    ASSERT_TRUE(his);
    ASSERT_GE(his->messageId, 1);
    ASSERT_TRUE(log.await(Is("sent", 0), ++sent));
  }
  ASSERT_EQ(his->messageId, picture->messageId) << "the same row id in the next user's store";
  const size_t heard = log.events().size();

  // The upload ends: its transfer is over (the bridge count alone may read
  // "ended" too soon: a query of the first connect may still have been live
  // when it was taken, and ended at the logout).
  const auto ended = [&] {
    return lmnet::WaitForTransferThreads(std::chrono::milliseconds(0)) &&
           LMBridgeKeeper::shared().liveBridges() <= bridges;
  };
  for (int second = 0; second < 600 && !ended(); ++second) {
    clock->advance(std::chrono::seconds(1));
    loop->runUntil(ended, std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(ended());
  EXPECT_EQ(files.requestCount(), 1u);
  EXPECT_EQ(log.events().size(), heard) << "a screen heard of the picture: "
                                        << log.events().back().kind;
  auto page = client().getHistoryMessages(ConversationType_PRIVATE, "u10001", his->messageId + 1, 1);
  ASSERT_TRUE(page);
  ASSERT_EQ(page->size(), 1u);
  EXPECT_EQ((*page)[0]->messageId, his->messageId);
  EXPECT_EQ((*page)[0]->sentStatus, SentStatus_SENT);
  auto text = exactContent<LMTextMessage>((*page)[0]->content);
  ASSERT_TRUE(text) << "his message became a picture";
  EXPECT_EQ(text->content.value_or(""), "你好");
  for (const auto& f : service->server().Frames()) {
    EXPECT_NE(f.topic, "qnUrl") << "the picture's address was asked for";
    if (f.type == lmnet::KMTP_PUBLISH) {
      com::lucloud::sdk::UpStreamMessage body;
      ASSERT_TRUE(body.ParseFromString(f.body));
      EXPECT_NE(body.objectname(), "LM:ImgMsg") << "the picture went out";
    }
  }
}

// A reconnection is no logout: its connect opens the same user's store again,
// which stays the file the picture was saved in (the same generation). A
// picture whose upload is under way across it ends as any send that began on
// a connection since lost: its address is asked on none, it is failed in its
// row (not left "sending", which only a file closed for good would leave it),
// and its screen is told.
TEST_F(FacadeMediaTest, APictureUploadingAcrossAReconnectionEndsFailedAndTold) {
  connectAs("u10001");
  const size_t bridges = LMBridgeKeeper::shared().liveBridges();
  files.setPace(64);  // bytes a second of virtual time: the upload outlasts the reconnection
  auto picture =
      client().sendMessage(ConversationType_PRIVATE, "u10002",
                           LMImageMessage::messageWithImage(Picture(200, 100)), recorder, nullptr);
  ASSERT_TRUE(picture);
  ASSERT_GE(picture->messageId, 1);
  ASSERT_TRUE(log.await(Is("progress", 1))) << "the upload is under way";

  const int accepted = service->server().Accepted();
  const int dropped = service->ConnectionOf("u10001");
  ASSERT_TRUE(service->DropUser("u10001"));
  // The channel connects again by itself.
  const auto reconnected = [&] {
    const int now = service->ConnectionOf("u10001");
    return now != 0 && now != dropped;
  };
  for (int step = 0; step < 300 && !reconnected(); ++step) {
    clock->advance(std::chrono::milliseconds(100));
    loop->runUntil(reconnected, std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(reconnected());
  EXPECT_EQ(service->server().Accepted(), accepted + 1);

  // The upload moves on the test's clock: time goes on until the screen is
  // told. (A count of live bridges alone could read "ended" too soon: one of
  // the connect's own may still be live when the count is taken.)
  const auto told = [&] { return log.count(Is("send-error")) >= 1; };
  for (int second = 0; second < 600 && !told(); ++second) {
    clock->advance(std::chrono::seconds(1));
    loop->runUntil(told, std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(told()) << "no screen was told of the picture";
  EXPECT_EQ(log.events().back().code, 3001);
  EXPECT_EQ(log.events().back().text, std::to_string(picture->messageId));
  EXPECT_TRUE(loop->runUntil([&] { return LMBridgeKeeper::shared().liveBridges() <= bridges; },
                             std::chrono::seconds(10)))
      << "the picture's bridge outlived its end";
  EXPECT_EQ(StoredStatus(client(), "u10002", picture->messageId), SentStatus_FAILED);
  for (const auto& f : service->server().Frames()) {
    EXPECT_NE(f.topic, "qnUrl") << "the picture's address was asked for";
    EXPECT_NE(f.type, lmnet::KMTP_PUBLISH) << "the picture went out";
  }
}

TEST_F(FacadeMediaTest, DownloadsEndInALocalFileOrTheirCode) {
  connectAs("u10001");
  const std::string bytes = "\xFF\xD8\xFF" + std::string(5000, 'p');
  files.put("image/jpeg/LM-photo", bytes);
  struct Case {
    const char* what;
    std::optional<std::string> url;
    int code;  // 0: a file with the bytes
  } cases[] = {
      {"stored file", files.urlOf("image/jpeg/LM-photo"), 0},
      {"missing file", files.urlOf("image/jpeg/LM-none"), 404},
      {"no address", std::nullopt, 10002},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    client().downloadMedia(ConversationType_PRIVATE, "u10002", 1, c.url, recorder, nullptr);
    ASSERT_TRUE(log.await([](const Event& e) {
      return e.kind == "download-ok" || e.kind == "download-error";
    }));
    const Event last = log.events().back();
    if (c.code != 0) {
      EXPECT_EQ(last.kind, "download-error");
      EXPECT_EQ(last.code, c.code);
      continue;
    }
    ASSERT_EQ(last.kind, "download-ok");
    EXPECT_EQ(last.text.rfind(documents + "/u10001/", 0), 0u) << last.text;
    EXPECT_EQ(ReadFile(last.text), bytes);
  }
}

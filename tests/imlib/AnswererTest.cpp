// The answering client of local runs, logged in as redstone beside steve's
// facade: each private text steve sends him comes back as "收到：" + the
// text, quotes and all; a voice recording gets no answer.
#include <optional>

#include "imlib/model/LMTextMessage.h"
#include "imlib/model/LMVoiceMessage.h"
#include "testpeers/messaging/answerer/Answerer.h"
#include "tests/imlib/FacadeFixture.h"

using namespace facadetest;
using namespace imlib;

class AnswererTest : public FacadeFixture {
 protected:
  void TearDown() override {
    redstone.reset();
    FacadeFixture::TearDown();
  }
  std::optional<testpeers::Answerer> redstone;
  lmtest::TempDir redstoneDir;
};

TEST_F(AnswererTest, PrivateTextsAreAnsweredWithTheTextAndRecordingsAreNot) {
  connectAs("u10001");
  redstone.emplace(navi.url(), tokenOf("u10002"), redstoneDir.str());
  ASSERT_TRUE(redstone->start());

  std::vector<uint8_t> pcm(50 * 320, 0);
  client().sendMessage(ConversationType_PRIVATE, "u10002", LMVoiceMessage::messageWithAudio(pcm, 1), recorder,
                       nullptr);
  client().sendMessage(ConversationType_PRIVATE, "u10002", LMTextMessage::messageWithContent("他说\"好\"\\n"),
                       recorder, nullptr);
  ASSERT_TRUE(log.await(Is("sent", 0), 2));
  // Answers go out in the order the texts came, so an answer to the
  // recording would have come first. redstone's first pull may still be on
  // its way when steve sends: then it brings the recording (and maybe the
  // text), and a pull paces its deliveries on the clock, so virtual time
  // has to move for the text to reach him.
  ASSERT_TRUE(awaitAdvancing(Is("received"), 1));
  const auto got = recorder->received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]->targetId, "u10002");
  auto text = exactContent<LMTextMessage>(got[0]->content);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->content, "收到：他说\"好\"\\n");
}

// The datagram layout: the writer's growth, string lengths, and a reader
// that never runs past the datagram.
#include <gtest/gtest.h>

#include "protocol-stack/Voip/VoipPacket.h"

using namespace lmvoip;

TEST(VoipPacketTest, WriterGrowsByWhatDoesNotFitPlusSlack) {
  VoipPacketWriter w;
  EXPECT_EQ(w.capacity(), 2048u);
  std::string block(2000, 'a');
  w.PutRaw(block.data(), block.size());
  EXPECT_EQ(w.capacity(), 2048u) << "fits";
  w.PutRaw(block.data(), 48);
  EXPECT_EQ(w.capacity(), 2048u) << "exactly full";
  w.PutRaw("b", 1);
  EXPECT_EQ(w.capacity(), 2048u + 1 + 1024);
  w.PutRaw(block.data(), 1000);
  EXPECT_EQ(w.capacity(), 3073u) << "1023 free: 1000 fit";
  w.PutRaw(block.data(), 100);
  EXPECT_EQ(w.capacity(), 3073u + 100 + 1024);
  EXPECT_EQ(w.size(), 2048u + 1 + 1000 + 100);
  EXPECT_EQ(w.bytes().substr(2048, 2), "ba") << "contents kept across growth";
}

TEST(VoipPacketTest, StringsAreBigEndianLengthPrefixed) {
  struct Case {
    size_t length;
    std::string head;
  } cases[] = {{0, std::string("\x00\x00", 2)}, {3, std::string("\x00\x03", 2)}, {300, "\x01\x2C"},
               {65535, "\xFF\xFF"}};
  for (const auto& c : cases) {
    VoipPacketWriter w;
    ASSERT_TRUE(w.PutString(std::string(c.length, 'x')));
    EXPECT_EQ(w.size(), 2 + c.length);
    EXPECT_EQ(std::string(w.bytes().substr(0, 2)), c.head) << c.length;
  }
  VoipPacketWriter w;
  w.PutU32(0);
  EXPECT_FALSE(w.PutString(std::string(65536, 'x'))) << "a length that does not fit is refused, not cut";
  EXPECT_EQ(w.size(), 4u) << "nothing written";
  w.PutU32(0x010203C8);
  EXPECT_EQ(std::string(w.bytes().substr(4)), "\x01\x02\x03\xC8");
}

TEST(VoipPacketTest, ReaderStaysWithinTheDatagram) {
  const std::string reply = std::string("\x00\x00\x00\xC8", 4) + std::string("\x00\x02", 2) + "s1" +
                            std::string("\x00\x00", 2) + std::string("\x00\x09", 2) + "127.0.0.1" +
                            std::string("\x00\x05", 2) + "40";  // says 5, holds 2
  VoipPacketReader r(reply.data(), reply.size());
  EXPECT_EQ(r.GetU32(), 200u);
  EXPECT_EQ(r.GetString(), "s1");
  EXPECT_EQ(r.GetString(), std::nullopt) << "length 0: absent";
  EXPECT_EQ(r.GetString(), "127.0.0.1");
  EXPECT_EQ(r.GetString(), std::nullopt) << "overrun: absent";
  EXPECT_EQ(r.remaining(), 0u);
  EXPECT_EQ(r.GetString(), std::nullopt) << "at the end";
  EXPECT_EQ(r.GetU32(), std::nullopt);

  for (std::string bytes : {std::string(""), std::string("\x00\xC8", 2), std::string("\x00\x00\x00", 3)}) {
    VoipPacketReader shortReply(bytes.data(), bytes.size());
    EXPECT_EQ(shortReply.GetU32(), std::nullopt) << bytes.size();
  }
  const std::string oneByte("\x00\x00\x00\xC8\x05", 5);
  VoipPacketReader half(oneByte.data(), oneByte.size());
  half.GetU32();
  EXPECT_EQ(half.GetString(), std::nullopt) << "half a length field";
}

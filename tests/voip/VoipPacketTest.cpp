// The datagram layout: the writer's growth, string lengths, and a reader
// that never runs past the datagram; the UDP endpoint's close.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "protocol-stack/Voip/UdpEndpoint.h"
#include "protocol-stack/Voip/VoipPacket.h"

using namespace lmvoip;

// Every write that overflows the free space grows capacity by that write's full length plus 1024.
// At 550, 2048 used and 2048 held, one byte gives 3073; at 554, 3049 used, 24 free, 100 bytes
// gives 3073 + 100 + 1024 = 4197, not the 76 that overflow.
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

// Each string is a two-byte big-endian length, then its bytes; 300 is 0x012C, so its head is 0x01
// 0x2C.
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
  // 65536 needs 17 bits, one more than the prefix holds.
  EXPECT_FALSE(w.PutString(std::string(65536, 'x'))) << "a length that does not fit is refused, not cut";
  EXPECT_EQ(w.size(), 4u) << "nothing written";
  // Integers are also written most significant byte first.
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
  // The overrunning read still leaves the reader at the end, as the zero remaining shows.
  EXPECT_EQ(r.GetString(), std::nullopt) << "overrun: absent";
  EXPECT_EQ(r.remaining(), 0u);
  EXPECT_EQ(r.GetString(), std::nullopt) << "at the end";
  EXPECT_EQ(r.GetU32(), std::nullopt);

  // Zero, two and three bytes all fall short of the four a u32 needs.
  for (std::string bytes : {std::string(""), std::string("\x00\xC8", 2), std::string("\x00\x00\x00", 3)}) {
    VoipPacketReader shortReply(bytes.data(), bytes.size());
    EXPECT_EQ(shortReply.GetU32(), std::nullopt) << bytes.size();
  }
  // A full u32, then one byte of a two-byte length field.
  const std::string oneByte("\x00\x00\x00\xC8\x05", 5);
  VoipPacketReader half(oneByte.data(), oneByte.size());
  half.GetU32();
  EXPECT_EQ(half.GetString(), std::nullopt) << "half a length field";
}

// A UDP port free a moment ago (the endpoint binds with address reuse).
int FreeUdpPort() {
  // Binding to port 0 lets the kernel choose; the port is read back, then released for the
  // endpoint.
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// Close() from another thread ends a receive at once, however far off its
// deadline (on the real clock the wait has no other reason to look again).
TEST(UdpEndpointTest, CloseWakesAWaitingReceive) {
  // The real clock replaces the shared one for this test only, so the one-hour deadline is real
  // time.
  const auto saved = platform::Clock::shared();
  platform::Clock::setShared(std::make_shared<platform::RealClock>());
  {
    UdpEndpoint endpoint;
    ASSERT_EQ(endpoint.Open(FreeUdpPort()), 0);
    std::string error;
    std::optional<std::string> received;
    std::thread receiver([&] {
      received = endpoint.ReceiveFrom("127.0.0.1", 9, platform::Clock::shared()->now() + std::chrono::hours(1), error);
    });
    // Nothing orders Close against the start of the wait, so either order must give this result.
    endpoint.Close();
    receiver.join();
    EXPECT_FALSE(received);
    EXPECT_EQ(error, "socket closed");
  }
  platform::Clock::setShared(saved);
}

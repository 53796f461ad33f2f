// KMTP frames: golden bytes written out by hand, the streaming reader under
// random splits, and hostile or corrupt input.
#include <gtest/gtest.h>

#include <random>

#include "protocol-stack/Sockets/InputBuffer.h"
#include "protocol-stack/Sockets/KmtpCodec.h"
#include "protocol-stack/Sockets/KmtpPackage.h"
#include "protocol-stack/Sockets/KmtpReader.h"
#include "protocol-stack/Sockets/SocketUtils.h"
#include "protocol-stack/lmsdk/Md5.h"

using namespace lmnet;
using Bytes = std::vector<uint8_t>;

namespace {

// Copies the whole written frame, header included, so the cases compare byte values rather than
// pointers.
Bytes FrameOf(const CKmtpPackage& p) { return Bytes(p.GetData(), p.GetData() + p.GetLength()); }

// Unmasks a copy of bytes [from, end) with the mask table, written out here
// so the test does not rely on the codec's own mask routine.
Bytes Unmasked(const Bytes& frame, size_t from) {
  Bytes out(frame.begin() + static_cast<long>(from), frame.end());
  // The mask index restarts at 0 at `from`, so `from` must be the first payload byte: 3 for a
  // one-byte length, 4 for a two-byte one.
  for (size_t i = 0; i < out.size(); ++i) out[i] ^= kKmtpMask[i % 8];
  return out;
}

Bytes Str(const std::string& s) {
  // The count goes first as two big-endian bytes: "pm" becomes 00 02 'p' 'm'.
  Bytes b = {static_cast<uint8_t>(s.size() >> 8), static_cast<uint8_t>(s.size() & 0xFF)};
  b.insert(b.end(), s.begin(), s.end());
  return b;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace

// Each byte carries seven bits, low group first, and 0x80 marks that another byte follows. For
// 200, the low seven bits 0x48 with the flag give 0xC8, then 200 >> 7 = 1.
TEST(KmtpGolden, RemainingLengthEncodings) {
  struct Case {
    uint32_t value;
    Bytes bytes;
  } cases[] = {
      {0, {0x00}},
      {127, {0x7F}},
      {128, {0x80, 0x01}},
      {200, {0xC8, 0x01}},
      {16383, {0xFF, 0x7F}},
      {16384, {0x80, 0x80, 0x01}},
      {2097152, {0x80, 0x80, 0x80, 0x01}},
      {268435455, {0xFF, 0xFF, 0xFF, 0x7F}},
  };
  for (const auto& c : cases) {
    // Five bytes of room, although the largest value in the table needs only four.
    uint8_t out[5];
    int n = EncodeRemainingLength(c.value, out);
    EXPECT_EQ(Bytes(out, out + n), c.bytes) << c.value;
  }
}

// Byte 1 of each frame is the header byte XORed with every length byte. For QUERYCON, 0x70 ^ 0x02
// = 0x72. For PINGREQ, whose length is 0, it repeats 0xC0.
TEST(KmtpGolden, FixedFramesByteForByte) {
  // Mask entries 0 and 1 are 0x5A and 0x3C.
  struct Case {
    const char* name;
    Bytes frame;
    Bytes want;
  } cases[] = {
      {"PINGREQ", Bytes(kKmtpPingReq, kKmtpPingReq + 3), {0xC0, 0xC0, 0x00}},
      {"QUERYCON 0x1234", FrameOf(CKmtpSimpleAck(KMTP_QUERYCON, 0x1234)),
       {0x70, 0x72, 0x02, 0x12 ^ 0x5A, 0x34 ^ 0x3C}},
      {"DISCONNECT 2", FrameOf(CKmtpSimpleAck(KMTP_DISCONNECT, 2)), {0xE0, 0xE2, 0x02, 0x5A, 0x3E}},
      {"PUBACK 1", FrameOf(CKmtpPublishAck(1)), {0x40, 0x42, 0x02, 0x5A, 0x3D}},
      {"PUBACK data", FrameOf(CKmtpPublishAck(0x0102, "\x7f", 1)),
       {0x40, 0x43, 0x03, 0x01 ^ 0x5A, 0x02 ^ 0x3C, 0x7F ^ 0xA7}},
      {"PUBACK null data", FrameOf(CKmtpPublishAck(1, nullptr, 5)), {0x40, 0x42, 0x02, 0x5A, 0x3D}},
  };
  // The null-data case shows that a null pointer with a nonzero count writes only the id, giving
  // the same bytes as PUBACK 1.
  for (const auto& c : cases) EXPECT_EQ(c.frame, c.want) << c.name;
}

TEST(KmtpGolden, PublishHeadTagAndFields) {
  // 8 tag + (2+2 "pm") + (2+2 "u1") + 2 id + 182 body = 200 payload bytes.
  std::string body(182, 'b');
  CKmtpPublish publish(7, body.data(), body.size(), "pm", "u1", 1, nullptr);
  Bytes frame = FrameOf(publish);
  ASSERT_EQ(frame.size(), 4u + 200u);
  // 0x32 is type 3 with qos 1 in bits 1–2. The checksum is 0x32 ^ 0xC8 ^ 0x01 = 0xFB. Two length
  // bytes encode 200, so the payload starts at byte 4.
  EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 4), (Bytes{0x32, 0xFB, 0xC8, 0x01}));

  Bytes payload = Unmasked(frame, 4);
  Bytes rest = Cat({Str("pm"), Str("u1"), {0x00, 0x07}, Bytes(body.begin(), body.end())});
  EXPECT_EQ(Bytes(payload.begin() + 8, payload.end()), rest);
  std::string hex = lmsdk::Md5(rest.data(), rest.size()).HexDigest();
  // The 8-byte tag is characters 16 to 23 of the MD5 hex digest of everything after it, taken over
  // the unmasked bytes.
  EXPECT_EQ(std::string(payload.begin(), payload.begin() + 8), hex.substr(16, 8));

  // A QUERY has the same layout under type 5; qos above 3 is written as 0.
  CKmtpQuery query(9, nullptr, 0, "", "", 7, nullptr);
  Bytes q = FrameOf(query);
  EXPECT_EQ(q[0], 0x50);
  // 14 payload bytes need one length byte, so the head is 3 bytes here and unmasking starts at
  // index 3.
  Bytes qp = Unmasked(q, 3);
  ASSERT_EQ(qp.size(), 8u + 2 + 2 + 2);
  EXPECT_EQ(Bytes(qp.begin() + 8, qp.end()), (Bytes{0x00, 0x00, 0x00, 0x00, 0x00, 0x09}));
}

TEST(KmtpGolden, ConnectWithAndWithoutOptionalTexts) {
  // Cleared so the version string is "iOS--1.4.6". The device text goes between the two dashes, as
  // the Apple-iPhone case shows.
  SetDevInfoText("");
  Bytes full = FrameOf(CKmtpConnect("W", "c", "u", "p", 2, true));
  Bytes wantFull = Cat({Str("Lucloud"), {0x03, 0xE4, 0x0A, 0x00}, Str("c"), Str("W"),
                        Str("iOS--1.4.6"), Str("u"), Str("p")});
  // 37 = 9 protocol name + 4 fixed bytes + 3 client id + 3 will topic + 12 version + 3 user + 3
  // password, which fits one length byte.
  ASSERT_EQ(wantFull.size(), 0x25u);
  EXPECT_EQ(Bytes(full.begin(), full.begin() + 3), (Bytes{0x14, 0x14 ^ 0x25, 0x25}));
  EXPECT_EQ(Unmasked(full, 3), wantFull);
  // An automatic reconnection: the same bytes but for flags bit 0, which
  // moves no other field.
  Bytes resumed = FrameOf(CKmtpConnect("W", "c", "u", "p", 2, true, true));
  // Index 10 is the flags byte: 9 bytes of counted protocol name, then the version byte.
  wantFull[Str("Lucloud").size() + 1] = 0xE5;
  EXPECT_EQ(Unmasked(resumed, 3), wantFull);

  // With no will, user or password, the flags byte is 0 and only the client id follows the fixed
  // bytes. Qos 0 leaves the header at 0x10.
  Bytes bare = FrameOf(CKmtpConnect("", "dev", "", "", 0, false));
  Bytes wantBare = Cat({Str("Lucloud"), {0x03, 0x00, 0x0A, 0x00}, Str("dev")});
  EXPECT_EQ(bare[0], 0x10);
  EXPECT_EQ(Unmasked(bare, 3), wantBare);

  SetDevInfoText("Apple-iPhone");
  // An empty client id is still written, as a zero count.
  Bytes info = FrameOf(CKmtpConnect("W", "", "", "", 1, false));
  EXPECT_EQ(Unmasked(info, 3),
            Cat({Str("Lucloud"), {0x03, 0x06, 0x0A, 0x00}, Str(""), Str("W"),
                 Str("iOS-Apple-iPhone-1.4.6")}));
  SetDevInfoText(std::string(300, 'x'));
  // With 300 characters of device text, "iOS-" + text + "-1.4.6" would be 310 bytes;
  // MakeVersionStr cuts it to 127.
  EXPECT_EQ(MakeVersionStr().size(), 127u);
  // Reset so later tests in the same process build the version string without device text.
  SetDevInfoText("");
}

namespace {

// Wraps ReadKmtpPackage around a 20480-byte InputBuffer. It feeds bytes in socket-sized pieces and
// records every packet, payload copy, failure and reported id for the tests to check.
struct Reader {
  InputBuffer input{20480};
  // Borrow payloads where they lie (as the connection does); each payload is
  // copied into `payloads` at once, before the buffer changes.
  bool borrow = false;
  std::vector<std::unique_ptr<KmtpRecvPackage>> packets;
  std::vector<Bytes> payloads;
  size_t borrowed = 0;
  std::vector<KmtpRead> failures;
  std::vector<uint16_t> reportedIds;

  // Feeds bytes as a socket would: at most what fits, reading between writes.
  void Feed(const uint8_t* bytes, size_t n) {
    while (n > 0) {
      // Taking at most Free() bytes mimics a socket read limited by buffer space. A payload larger
      // than the buffer gets through only because Drain frees space between writes.
      size_t take = std::min(n, input.Free());
      // An ASSERT in a void function returns from Feed only; the test goes on with whatever was
      // recorded.
      ASSERT_GT(take, 0u) << "reader left the buffer full";
      ASSERT_TRUE(input.Write(bytes, take));
      bytes += take;
      n -= take;
      Drain();
    }
  }
  void Feed(const Bytes& b) { Feed(b.data(), b.size()); }
  void Drain() {
    for (;;) {
      std::unique_ptr<KmtpRecvPackage> p;
      std::optional<uint16_t> id;
      // The id is filled only for a partial acknowledgement whose id bytes have arrived, so it is
      // recorded even when no packet comes.
      KmtpRead r = ReadKmtpPackage(input, p, id, borrow);
      if (id) reportedIds.push_back(*id);
      if (r == KmtpRead::kPacket) {
        payloads.emplace_back(p->bytes(), p->bytes() + p->length);
        // A non-null view marks a borrowed payload. The random-split test expects none without
        // borrowing and some with it.
        if (p->view != nullptr) ++borrowed;
        packets.push_back(std::move(p));
        continue;
      }
      // Any result other than a packet or incomplete ends the drain. Each bad frame is therefore
      // recorded once and never re-read in a loop.
      if (r != KmtpRead::kIncomplete) failures.push_back(r);
      return;
    }
  }
};

Bytes ServerFrame(int type, int qos, const Bytes& payload) {
  // Builds the header byte from type and qos and frames the payload with BuildFrame; the tests
  // read these frames back with the same reader.
  return BuildFrame(MakeHeader(type, qos), payload.data(), payload.size());
}

}  // namespace

TEST(KmtpReader, OneByteAtATimeYieldsThePacketOnItsLastByte) {
  // The first two of the eight payload bytes are the id, 5.
  Bytes frame = ServerFrame(KMTP_PUBACK, 0, {0x00, 0x05, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00});
  Reader r;
  for (size_t i = 0; i < frame.size(); ++i) {
    r.Feed(&frame[i], 1);
    // Only the last byte completes the packet. Each earlier byte leaves the reader incomplete
    // without any failure.
    EXPECT_EQ(r.packets.size(), i + 1 == frame.size() ? 1u : 0u) << "after byte " << i;
  }
  EXPECT_EQ(r.packets[0]->type, KMTP_PUBACK);
  EXPECT_EQ(r.packets[0]->length, 8u);
  EXPECT_TRUE(r.failures.empty());
}

TEST(KmtpReader, TwoFramesAndTheStartOfAThird) {
  Bytes a = ServerFrame(KMTP_PINGRESP, 0, {});
  Bytes b = ServerFrame(KMTP_PUBLISH, 1, Bytes(300, 0xAB));
  Bytes c = ServerFrame(KMTP_QUERYACK, 0, {0x00, 0x01, 0, 0, 0, 0, 0x00, 0x00, 0x41});
  Reader r;
  // Only 2 bytes of c arrive, which is not even its whole head.
  r.Feed(Cat({a, b, Bytes(c.begin(), c.begin() + 2)}));
  ASSERT_EQ(r.packets.size(), 2u);
  EXPECT_EQ(r.packets[0]->type, KMTP_PINGRESP);
  EXPECT_EQ(r.packets[0]->length, 0u);
  EXPECT_EQ(r.packets[0]->payload, nullptr);
  EXPECT_EQ(r.packets[1]->qos, 1);
  EXPECT_EQ(Bytes(r.packets[1]->payload.get(), r.packets[1]->payload.get() + 300), Bytes(300, 0xAB));
  // A copied payload has one zero byte just past its 300 bytes.
  EXPECT_EQ(r.packets[1]->payload[300], 0);
  EXPECT_EQ(r.input.Queued(), 2u);  // an incomplete head stays buffered
  r.Feed(Bytes(c.begin() + 2, c.end()));
  ASSERT_EQ(r.packets.size(), 3u);
  EXPECT_EQ(r.packets[2]->type, KMTP_QUERYACK);
  EXPECT_EQ(r.packets[2]->payload[8], 0x41);
}

TEST(KmtpReader, BadChecksumDropsEverythingBufferedThenRecovers) {
  Bytes bad = ServerFrame(KMTP_PUBACK, 0, {0, 1, 0, 0, 0, 0, 0, 0});
  // Flipping one bit of byte 1 breaks the checksum while the length bytes still parse.
  bad[1] ^= 0x01;
  Bytes good = ServerFrame(KMTP_PINGRESP, 0, {});
  Reader r;
  r.Feed(Cat({bad, good}));
  EXPECT_TRUE(r.packets.empty());
  // On a bad checksum the reader drops everything buffered, including the good frame queued behind
  // it. Only a later feed yields packets again.
  EXPECT_EQ(r.failures, std::vector<KmtpRead>{KmtpRead::kChecksum});
  EXPECT_EQ(r.input.Queued(), 0u);
  r.Feed(good);
  ASSERT_EQ(r.packets.size(), 1u);
  EXPECT_EQ(r.packets[0]->type, KMTP_PINGRESP);
}

TEST(KmtpReader, HostileLengthsAreRefusedWithoutAllocating) {
  struct Case {
    const char* name;
    Bytes head;  // header, checksum computed below, length bytes
  } cases[] = {
      {"five length bytes", {0x30, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
      {"largest 4-byte length", {0x30, 0, 0xFF, 0xFF, 0xFF, 0x7F}},
      {"just above the bound", {0x30, 0, 0x81, 0x80, 0x80, 0x04}},
  };
  // 0x81 0x80 0x80 0x04 encodes 1 + 4·2^21 = 8,388,609, one above the bound by the case name. Each
  // case must fail with kBadLength and leave nothing queued, the 64 trailing bytes included.
  for (auto c : cases) {
    uint8_t sum = c.head[0];
    // The checksum covers byte 0 and every length byte from index 2 on, skipping the checksum slot
    // itself.
    for (size_t i = 2; i < c.head.size(); ++i) sum ^= c.head[i];
    c.head[1] = sum;
    Reader r;
    r.Feed(Cat({c.head, Bytes(64, 0x11)}));
    EXPECT_TRUE(r.packets.empty()) << c.name;
    EXPECT_EQ(r.failures, std::vector<KmtpRead>{KmtpRead::kBadLength}) << c.name;
    EXPECT_EQ(r.input.Queued(), 0u) << c.name;
  }
  // The bound itself is accepted (head only; the payload stays pending).
  uint8_t len[5];
  // The bound itself passes. The reader keeps a pending packet of that length while none of its
  // payload has arrived.
  int n = EncodeRemainingLength(kKmtpMaxPayload, len);
  Bytes head = {0x30, CalcChecksum(0x30, len, static_cast<size_t>(n))};
  head.insert(head.end(), len, len + n);
  Reader r;
  r.Feed(head);
  EXPECT_TRUE(r.failures.empty());
  ASSERT_NE(r.input.Pending(), nullptr);
  EXPECT_EQ(r.input.Pending()->length, kKmtpMaxPayload);
}

TEST(KmtpReader, PartialAckReportsIdZeroLikeAnyOther) {
  Bytes ack = ServerFrame(KMTP_QUERYACK, 0, {0x00, 0x00, 0, 0, 0, 9, 0, 0});
  Reader r;
  r.Feed(Bytes(ack.begin(), ack.begin() + 5));
  // The first 5 bytes are the 3-byte head plus both id bytes, so the id 0 is reported like any
  // other.
  EXPECT_EQ(r.reportedIds, std::vector<uint16_t>{0});
  r.Feed(Bytes(ack.begin() + 5, ack.end()));
  // The completed packet reports no id, so the list keeps its single entry.
  EXPECT_EQ(r.reportedIds, std::vector<uint16_t>{0}) << "a whole packet reports no id";
  ASSERT_EQ(r.packets.size(), 1u);
}

TEST(KmtpReader, PartialAckReportsItsIdOnlyWhenTwoBytesCameFirst) {
  Bytes ack = ServerFrame(KMTP_PUBACK, 0, {0x12, 0x34, 0, 0, 0, 9, 0, 0});
  struct Case {
    size_t firstCut;
    std::vector<uint16_t> ids;
  } cases[] = {
      {3, {}},         // head only
      {4, {}},         // one payload byte
      {5, {0x1234}},   // two payload bytes
      {9, {0x1234}},   // more, still partial
  };
  // A cut of 5 is the head plus both id bytes. Cuts 3 and 4 feed the rest one byte at a time and
  // report nothing, so an id comes only when the first read of the head already finds both id
  // bytes.
  for (const auto& c : cases) {
    Reader r;
    r.Feed(Bytes(ack.begin(), ack.begin() + static_cast<long>(c.firstCut)));
    for (size_t i = c.firstCut; i < ack.size(); ++i) r.Feed(&ack[i], 1);
    EXPECT_EQ(r.reportedIds, c.ids) << "first cut " << c.firstCut;
    EXPECT_EQ(r.packets.size(), 1u);
  }
}

TEST(KmtpReader, RandomSplitsOfAMixedStreamGiveBackEveryPacketCopiedOrBorrowed) {
  // 50 runs in all: 25 seeds, each once with copied payloads and once with borrowed ones.
  for (bool borrow : {false, true})
  for (unsigned seed = 1; seed <= 25; ++seed) {
    std::mt19937 rng(seed);
    struct Sent {
      int type, qos;
      Bytes payload;
    };
    std::vector<Sent> sent;
    Bytes stream;
    const int types[] = {KMTP_CONNACK, KMTP_PUBLISH, KMTP_PUBACK, KMTP_QUERYACK, KMTP_PINGRESP,
                         KMTP_DISCONNECT};
    for (int i = 0; i < 60; ++i) {
      Sent s{types[rng() % 6], static_cast<int>(rng() % 3), {}};
      // One payload in five is up to 59,999 bytes, larger than the 20480-byte buffer. Such a
      // packet must be read while only part of it is buffered.
      size_t size = rng() % 5 == 0 ? rng() % 60000 : rng() % 300;
      s.payload.resize(size);
      for (auto& b : s.payload) b = static_cast<uint8_t>(rng());
      Bytes frame = ServerFrame(s.type, s.qos, s.payload);
      stream.insert(stream.end(), frame.begin(), frame.end());
      sent.push_back(std::move(s));
    }
    Reader r;
    r.borrow = borrow;
    size_t at = 0;
    while (at < stream.size()) {
      // Chunks are either 1–7 bytes or up to 30000, so splits fall inside heads, length bytes and
      // payloads.
      size_t n = std::min<size_t>(stream.size() - at, 1 + rng() % (rng() % 2 ? 7 : 30000));
      r.Feed(stream.data() + at, n);
      at += n;
    }
    ASSERT_TRUE(r.failures.empty()) << "seed " << seed;
    ASSERT_EQ(r.packets.size(), sent.size()) << "seed " << seed;
    for (size_t i = 0; i < sent.size(); ++i) {
      const auto& p = *r.packets[i];
      ASSERT_EQ(p.type, sent[i].type) << "seed " << seed << " packet " << i;
      ASSERT_EQ(p.qos, sent[i].qos);
      ASSERT_EQ(p.length, sent[i].payload.size());
      ASSERT_EQ(r.payloads[i], sent[i].payload) << "seed " << seed << " packet " << i;
      // Only copied payloads carry the trailing zero; a borrowed one lies inside the buffer.
      if (p.length > 0 && !borrow) {
        EXPECT_EQ(p.payload[p.length], 0);
      }
    }
    EXPECT_EQ(r.input.Queued(), 0u);
    // Without borrowing nothing is borrowed; with it, at least the small
    // payloads that arrived whole were.
    if (borrow) EXPECT_GT(r.borrowed, 0u) << "seed " << seed;
    else EXPECT_EQ(r.borrowed, 0u);
  }
}

TEST(KmtpPackageLimit, PayloadAboveTheLimitIsNeverBuilt) {
  // 8 tag + (2+2 "pm") + (2+2 "u1") + 2 id = 18 bytes before the body.
  const size_t largest = kKmtpMaxPayload - 18;
  EXPECT_TRUE(KmtpPublishFits(2, 2, largest));
  EXPECT_FALSE(KmtpPublishFits(2, 2, largest + 1));
  // A size_t sum would wrap with SIZE_MAX; the check must still say that it does not fit.
  EXPECT_FALSE(KmtpPublishFits(0, 0, SIZE_MAX)) << "no wrap-around of the sum";

  std::string body(largest + 1, 'b');
  CKmtpPublish over(7, body.data(), body.size(), "pm", "u1", 1, nullptr);
  // An oversized packet is not sealed and has length 0, so nothing can be sent.
  EXPECT_FALSE(over.Sealed());
  EXPECT_EQ(over.GetLength(), 0u);
  CKmtpQuery query(7, body.data(), body.size(), "pm", "u1", 1, nullptr);
  EXPECT_FALSE(query.Sealed());
  EXPECT_EQ(query.GetLength(), 0u);
  // 2 id bytes plus kKmtpMaxPayload data bytes exceed the bound by 2.
  std::string ackData(kKmtpMaxPayload, 'd');  // + 2 id bytes
  CKmtpPublishAck ack(1, ackData.data(), ackData.size());
  EXPECT_FALSE(ack.Sealed());
  EXPECT_EQ(ack.GetLength(), 0u);

  body.pop_back();
  CKmtpPublish fits(7, body.data(), body.size(), "pm", "u1", 1, nullptr);
  ASSERT_TRUE(fits.Sealed());
  Bytes frame = FrameOf(fits);
  // 6 = header, checksum and four length bytes. Any length of 2,097,152 or more needs four bytes,
  // as the encoding table shows.
  ASSERT_EQ(frame.size(), 6u + kKmtpMaxPayload);
  Reader r;
  // The frame is far larger than the 20480-byte buffer, yet it is read as one packet.
  r.Feed(frame);
  ASSERT_EQ(r.packets.size(), 1u) << "the largest packet is readable";
  EXPECT_EQ(r.packets[0]->length, kKmtpMaxPayload);
  EXPECT_TRUE(r.failures.empty());
}

TEST(CKmtpReader, FieldsNeverReadPastThePayload) {
  Bytes payload = Cat({{0x00, 0x2A}, {0, 0, 1, 0}, Str("topic"), {0x00, 0x00}, {0x00, 0x09, 'x'}});
  // The bytes 00 2A read as 42. Then 00 00 01 00 reads as 256, big-endian.
  CKmtpReader r(payload.data(), static_cast<uint32_t>(payload.size()));
  EXPECT_EQ(r.ReadU16(), 42);
  EXPECT_EQ(r.ReadU32(), 256u);
  EXPECT_EQ(r.GetUtf8String(), "topic");
  // A zero count consumes its two bytes but yields no text.
  EXPECT_EQ(r.GetUtf8String(), std::nullopt);  // count 0: no text, count consumed
  EXPECT_FALSE(r.Overrun());
  // A count of 9 with one byte left sets the overrun and leaves nothing remaining. Every later
  // read yields nothing or 0.
  EXPECT_EQ(r.GetUtf8String(), std::nullopt);  // count 9 runs past the end
  EXPECT_TRUE(r.Overrun());
  EXPECT_EQ(r.Remaining(), 0u);
  EXPECT_EQ(r.GetUtf8String(), std::nullopt);
  EXPECT_EQ(r.ReadU32(), 0u);
}

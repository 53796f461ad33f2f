// Throughput of KMTP frame encoding and of decoding, each beside a plain
// memcpy of the same bytes in the same pieces. Encoding builds PUBLISH frames
// (payload assembly, MD5 tag, mask, framing); decoding writes the stream into
// the connection's input buffer in 16 KiB reads (as the socket does) and cuts
// every frame out of it with its payload unmasked, ready for the dispatcher
// (as the connection reads them: a payload in one piece is borrowed).
// The memcpy side copies the same bytes once, in the same 16 KiB pieces.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/BenchMode.h"
#include "platform/core/Clock.h"
#include "protocol-stack/Sockets/InputBuffer.h"
#include "protocol-stack/Sockets/KmtpCodec.h"
#include "protocol-stack/Sockets/KmtpPackage.h"
#include "protocol-stack/Sockets/KmtpReader.h"

namespace {

platform::RealClock g_clock;

// Rounds of the four loops; each loop's best round counts. The loops take
// turns within a round, so that load from elsewhere on the machine weighs on
// a loop and its memcpy alike.
const int kRounds = benchmode::Size(15, 1);

template <class F>
double Seconds(F&& f) {
  auto start = g_clock.now();
  f();
  return std::chrono::duration<double>(g_clock.now() - start).count();
}

volatile uint64_t g_sink = 0;

}  // namespace

int main() {
  constexpr size_t kPayload = 4096;
  const int kFrames = benchmode::Size(20000, 100);
  constexpr size_t kRead = 16384;
  std::vector<uint8_t> body(kPayload, 0x5A);

  // Encode: build PUBLISH frames (payload assembly, MD5 tag, mask, framing).
  size_t encoded = 0;
  auto encode = [&] {
    encoded = 0;
    for (int i = 0; i < kFrames; ++i) {
      lmnet::CKmtpPublish p(static_cast<uint16_t>(i), body.data(), body.size(), "ppMsgP", "user-1", 1,
                            nullptr);
      encoded += p.GetLength();
      g_sink = g_sink + p.GetData()[p.GetLength() - 1];
    }
  };

  // A stream of server frames to decode.
  std::vector<uint8_t> stream;
  for (int i = 0; i < kFrames; ++i) {
    auto f = lmnet::BuildFrame(lmnet::MakeHeader(lmnet::KMTP_PUBLISH, 1), body.data(), body.size());
    stream.insert(stream.end(), f.begin(), f.end());
  }

  size_t packets = 0;
  auto decode = [&] {
    packets = 0;
    lmnet::InputBuffer input(20480);
    size_t at = 0;
    while (at < stream.size()) {
      size_t n = std::min({kRead, stream.size() - at, input.Free()});
      input.Write(stream.data() + at, n);
      at += n;
      for (;;) {
        std::unique_ptr<lmnet::KmtpRecvPackage> p;
        std::optional<uint16_t> id;
        if (lmnet::ReadKmtpPackage(input, p, id, true) != lmnet::KmtpRead::kPacket) break;
        g_sink = g_sink + p->bytes()[0];
        ++packets;
      }
    }
  };
  // memcpy of the same bytes in the same pieces (into a receive-sized buffer).
  std::vector<uint8_t> target(kRead);
  auto copyStream = [&](size_t bytes) {
    for (size_t at = 0; at < bytes; at += kRead) {
      size_t n = std::min(kRead, bytes - at);
      std::memcpy(target.data(), stream.data() + at % stream.size(), n);
      g_sink = g_sink + target[n - 1];
    }
  };
  encode();  // sizes the encode side's memcpy
  double encodeSeconds = 1e9, decodeSeconds = 1e9, copyEncodeSeconds = 1e9,
         copyDecodeSeconds = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    encodeSeconds = std::min(encodeSeconds, Seconds(encode));
    copyEncodeSeconds = std::min(copyEncodeSeconds, Seconds([&] { copyStream(encoded); }));
    decodeSeconds = std::min(decodeSeconds, Seconds(decode));
    copyDecodeSeconds = std::min(copyDecodeSeconds, Seconds([&] { copyStream(stream.size()); }));
  }
  if (packets != static_cast<size_t>(kFrames)) {
    std::fprintf(stderr, "decoded %zu of %d frames\n", packets, kFrames);
    return 1;
  }

  auto mbps = [](size_t bytes, double s) { return static_cast<double>(bytes) / s / 1e6; };
  std::printf("BENCH kmtp_encode_throughput %.1f MB/s\n", mbps(encoded, encodeSeconds));
  std::printf("BENCH kmtp_decode_throughput %.1f MB/s\n", mbps(stream.size(), decodeSeconds));
  std::printf("BENCH kmtp_memcpy_throughput %.1f MB/s\n", mbps(stream.size(), copyDecodeSeconds));
  std::printf("BENCH kmtp_encode_vs_memcpy %.3f ratio\n", copyEncodeSeconds / encodeSeconds);
  std::printf("BENCH kmtp_decode_vs_memcpy %.3f ratio\n", copyDecodeSeconds / decodeSeconds);
  return 0;
}

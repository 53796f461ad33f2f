// Digests and hexadecimal text against published test vectors.
#include "platform/core/Digest.h"

#include <gtest/gtest.h>

namespace {

// Each case feeds the text to sha256Hex and compares against the expected lowercase digest,
// including the empty string.
TEST(DigestTest, Sha256AndHexMatchTheStandardVectors) {
  struct Case {
    std::string text;
    std::string sha256;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::sha256Hex(c.text), c.sha256) << c.text;

  // The length 4 must be given explicitly, since the text starts with a zero byte; each byte
  // becomes two lowercase digits, so 0xA5 gives "a5".
  EXPECT_EQ(platform::hexLower(std::string_view("\x00\x0F\xA5\xFF", 4)), "000fa5ff");
  EXPECT_EQ(platform::hexLower(std::string_view()), "");
  // The 'x' fill shows that writeHexLower overwrote all four slots, two characters per input byte.
  char out[4] = {'x', 'x', 'x', 'x'};
  const uint8_t two[] = {0xAB, 0x01};
  platform::writeHexLower(two, out);
  EXPECT_EQ(std::string(out, 4), "ab01");
}

}  // namespace

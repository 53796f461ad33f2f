// Records crossing the listener interfaces: the owned buffer and the slots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "protocol-stack/lmsdk/DataBuffer.h"
#include "protocol-stack/lmsdk/Records.h"

using namespace lmsdk;

// A default buffer has no storage at all; after Set with a length of zero it holds just the
// terminator, so Data() is not null.
TEST(CDataBuffer, SetCopiesAndTerminates) {
  CDataBuffer b;
  EXPECT_EQ(b.Data(), nullptr);
  EXPECT_EQ(b.Length(), 0u);

  b.Set("hello");
  EXPECT_STREQ(b.Data(), "hello");
  EXPECT_EQ(b.Length(), 5u);

  b.Set(static_cast<const char*>(nullptr));  // no text: unchanged
  EXPECT_STREQ(b.Data(), "hello");

  b.Set("xyz", 0);
  ASSERT_NE(b.Data(), nullptr);
  EXPECT_EQ(b.Length(), 0u);
  EXPECT_EQ(b.Data()[0], '\0');

  // The copy goes by the given length, not by strlen, so the embedded zero byte is kept and a
  // terminator is added at index 3.
  const char bytes[] = {'a', '\0', 'b'};
  b.Set(bytes, 3);
  EXPECT_EQ(b.Length(), 3u);
  EXPECT_EQ(std::memcmp(b.Data(), bytes, 3), 0);
  EXPECT_EQ(b.Data()[3], '\0');
}

TEST(CDataBuffer, CopiesAreIndependent) {
  CMessageInfo a;
  a.content.Set("{\"content\":\"hi\"}");
  CMessageInfo b = a;
  a.content.Set("changed");
  EXPECT_STREQ(b.content.Data(), "{\"content\":\"hi\"}");
  EXPECT_EQ(b.extra.Data(), nullptr);
}

TEST(TargetEntry, LayoutCutsAndOrder) {
  TargetEntry full = TargetEntry::Make(std::string(70, 'g'), "Group name");
  EXPECT_EQ(std::strlen(full.id), 63u);
  EXPECT_EQ(full.id[63], '\0');
  // The name is read at byte offset 64, right after the 64-byte id slot that holds up to 63
  // characters and its terminator.
  const char* raw = reinterpret_cast<const char*>(&full);
  EXPECT_STREQ(raw + 64, "Group name");

  TargetEntry longName = TargetEntry::Make("g", std::string(300, 'n'));
  EXPECT_EQ(std::strlen(longName.name), 255u);

  // Ordering compares ids as text, so g20 sorts before g3.
  std::vector<TargetEntry> list = {TargetEntry::Make("g3"), TargetEntry::Make("g1"),
                                   TargetEntry::Make("g20")};
  std::sort(list.begin(), list.end());
  EXPECT_STREQ(list[0].id, "g1");
  EXPECT_STREQ(list[1].id, "g20");
  EXPECT_STREQ(list[2].id, "g3");
}

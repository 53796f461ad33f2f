// Reading the conversation list and a page of history on a store of 10,000
// and of 100,000 messages (50 conversations, the newest few messages of each
// unread), with the ratio of the two; and SQLite's peak heap while querying
// beside the size of the file: the heap is capped by the page cache (2000
// pages), not by the amount of stored data.
#include <sqlite3.h>

#include <filesystem>

#include "bench/store/BenchSupport.h"
#include "protocol-stack/lmsdk/store/CMessageStore.h"

namespace {

// Messages are spread round-robin by i % kConversations, so 10,000 messages give 200 per
// conversation and 100,000 give 2,000.
constexpr int kConversations = 50;
// Unread messages are added after the read pass, so both stores end with 50 × 5 = 250 unread
// whatever their size.
constexpr int kUnreadPerConversation = 5;
// Repetitions of each timed query. Repetition r reads conversation r % 50, so the reads rotate
// through the conversations.
const int kReps = benchmode::Size(300, 1);

// Medians in microseconds and sizes in bytes for one store. They are kept as double so main can
// divide the large store's figures by the small one's.
struct Figures {
  double listMicros;
  double firstPageMicros;
  double olderPageMicros;
  double heapBytes;
  double fileBytes;
};

// Inserts `total` messages in batches of 1,000, reads the first page of every conversation, then
// adds the unread ones. It stops with false at the first insert or read that fails.
bool Fill(lmsdk::CMessageStore& store, int total) {
  std::vector<lmsdk::NewMessage> batch;
  // Any id below 1 counts as a failed insert. The batch is cleared only after a batch that fully
  // succeeded.
  auto flush = [&] {
    for (int64_t id : store.InsertMessages(batch)) {
      if (id < 1) return false;
    }
    batch.clear();
    return true;
  };
  for (int i = 0; i < total; ++i) {
    lmsdk::NewMessage m;
    m.target = "peer" + std::to_string(i % kConversations);
    m.objectName = "LM:TxtMsg";
    m.senderId = m.target;
    m.content = "{\"content\":\"message " + std::to_string(i) + "\"}";
    // Send times rise by 1 ms per message, so their order follows i.
    m.sendTime = 1767225600000 + i;
    batch.push_back(std::move(m));
    // For example, a total of 2,500 gives two full flushes here and 500 messages in the final
    // flush after the loop.
    if (batch.size() == 1000 && !flush()) return false;
  }
  if (!flush()) return false;
  // Everything read once, then a few new messages in every conversation.
  lmsdk::CDataBuffer out;
  for (int c = 0; c < kConversations; ++c) {
    const std::string target = "peer" + std::to_string(c);
    if (!store.GetPagedMessage(target.c_str(), 1, -1, 20, out)) return false;
    for (int u = 0; u < kUnreadPerConversation; ++u) {
      const std::string content = "unread " + std::to_string(u);
      // The unread send times start 100,000,000 ms after the fill's base. They stay later than the
      // fill's last message even at 100,000 messages (base + 99,999), so they are the newest of
      // each conversation.
      if (store.InsertMessage(target.c_str(), 1, "LM:TxtMsg", target.c_str(), content.c_str(),
                              nullptr, 1, 0, 30, 0, 1767325600000 + u) < 1) {
        return false;
      }
    }
  }
  return true;
}

// Creates base/user, opens and fills a fresh store, then times kReps rounds of the three queries
// and keeps their medians. It also records SQLite's heap peak and the on-disk size.
bool Measure(const std::string& base, const char* user, int total, Figures& figures) {
  std::filesystem::create_directories(std::filesystem::path(base) / user);
  lmsdk::CMessageStore store;
  if (!store.Open(base.c_str(), user) || !Fill(store, total)) return false;

  // The four conversation types, passed with the count 4.
  const int32_t types[] = {1, 2, 3, 5};
  lmsdk::CDataBuffer out;
  // A nonzero flag resets SQLite's high-water mark to the current usage. The peak read with flag 0
  // below therefore covers only the queries, not the fill.
  sqlite3_memory_highwater(1);
  std::vector<double> list, first, older;
  for (int r = 0; r < kReps; ++r) {
    const std::string target = "peer" + std::to_string(r % kConversations);
    list.push_back(storebench::SecondsOf([&] { store.GetConversationList(types, 4, out); }));
    first.push_back(storebench::SecondsOf(
        [&] { store.GetPagedMessage(target.c_str(), 1, -1, 20, out); }));
    // A page from the middle of the conversation's history.
    older.push_back(storebench::SecondsOf(
        [&] { store.GetPagedMessage(target.c_str(), 1, total / 2, 20, out); }));
  }
  // Medians in seconds are scaled by 1e6 to microseconds.
  figures.listMicros = storebench::Median(list) * 1e6;
  figures.firstPageMicros = storebench::Median(first) * 1e6;
  figures.olderPageMicros = storebench::Median(older) * 1e6;
  figures.heapBytes = static_cast<double>(sqlite3_memory_highwater(0));
  // The store's database file "storage" sits in the user's directory.
  const auto file = std::filesystem::path(base) / user / "storage";
  figures.fileBytes = 0;
  // The error_code overload turns a missing "-wal" file into a set `ec`, so that part is skipped
  // and nothing is thrown.
  for (const std::string& part : {file.string(), file.string() + "-wal"}) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(part, ec);
    if (!ec) figures.fileBytes += static_cast<double>(size);
  }
  return true;
}

}  // namespace

// Both stores live under one scratch directory. Any failure exits with 1 before anything is
// printed.
int main() {
  storebench::ScratchDir dir;
  Figures small{}, large{};
  if (!Measure(dir.str(), "small", benchmode::Size(10000, 100), small) ||
      !Measure(dir.str(), "large", benchmode::Size(100000, 200), large)) {
    return 1;
  }
  storebench::Print("store_conversation_list_10k", small.listMicros, "us");
  storebench::Print("store_conversation_list_100k", large.listMicros, "us");
  // Each ratio is the 100k figure over the 10k figure: 120 us against 100 us prints 1.2.
  storebench::Print("store_conversation_list_100k_vs_10k", large.listMicros / small.listMicros, "ratio");
  storebench::Print("store_first_page_10k", small.firstPageMicros, "us");
  storebench::Print("store_first_page_100k", large.firstPageMicros, "us");
  storebench::Print("store_first_page_100k_vs_10k", large.firstPageMicros / small.firstPageMicros, "ratio");
  storebench::Print("store_history_page_10k", small.olderPageMicros, "us");
  storebench::Print("store_history_page_100k", large.olderPageMicros, "us");
  storebench::Print("store_history_page_100k_vs_10k", large.olderPageMicros / small.olderPageMicros, "ratio");
  storebench::Print("store_query_heap_peak_10k", small.heapBytes, "bytes");
  storebench::Print("store_query_heap_peak_100k", large.heapBytes, "bytes");
  storebench::Print("store_file_size_10k", small.fileBytes, "bytes");
  storebench::Print("store_file_size_100k", large.fileBytes, "bytes");
  return 0;
}

// Storing a sync batch of 1,000 received messages, against the raw limit of
// the same file: the same rows inserted with one prepared statement in one
// transaction. Both run on files of the same layout, settings and size.
#include <filesystem>

#include "bench/store/BenchSupport.h"
#include "protocol-stack/lmsdk/store/CMessageStore.h"
#include "protocol-stack/lmsdk/store/SqliteConnection.h"
#include "protocol-stack/lmsdk/store/SqliteTransaction.h"

namespace {

constexpr int kBatch = 1000;
const int kRounds = benchmode::Size(15, 1);
// Targets are assigned round-robin, so each batch spreads 1,000 messages over 20 conversations, 50
// each.
constexpr int kConversations = 20;

// Content carries round and index, and send times rise by one per message across rounds (round 2,
// message 5 gets base + 2005), so no two messages of the run repeat.
std::vector<lmsdk::NewMessage> MakeBatch(int round) {
  std::vector<lmsdk::NewMessage> batch(kBatch);
  for (int i = 0; i < kBatch; ++i) {
    lmsdk::NewMessage& m = batch[static_cast<size_t>(i)];
    m.target = "peer" + std::to_string(i % kConversations);
    m.objectName = "LM:TxtMsg";
    m.senderId = m.target;
    m.content = "{\"content\":\"message " + std::to_string(round) + "-" + std::to_string(i) +
                " with a typical length of text\"}";
    m.sendTime = 1767225600000 + round * kBatch + i;
  }
  return batch;
}

// One transaction and one prepared statement, reset and rebound per row, with receive and send
// time both set to sendTime; returns false at the first failed step without committing.
bool InsertRaw(lmsdk::SqliteConnection& db, const std::vector<lmsdk::NewMessage>& batch) {
  lmsdk::SqliteTransaction transaction(db);
  lmsdk::SqliteStatement st = db.prepare(
      "INSERT INTO LMT_MESSAGE(target_id,category_id,clazz_name,sender_id,content,"
      "message_direction,read_status,send_status,receive_time,send_time,extra_column1,"
      "extra_column4) VALUES(?,?,?,?,?,?,?,?,?,?,?,?)");
  for (const lmsdk::NewMessage& m : batch) {
    st.reset();
    st.bindText(1, m.target);
    st.bindInt(2, m.category);
    st.bindText(3, m.objectName);
    st.bindText(4, m.senderId);
    st.bindText(5, *m.content);
    st.bindInt(6, m.direction);
    st.bindInt(7, 0);
    st.bindInt(8, m.sendStatus);
    st.bindInt64(9, m.sendTime);
    st.bindInt64(10, m.sendTime);
    st.bindInt(11, 0);
    st.bindNull(12);
    if (st.step() != SQLITE_DONE) return false;
  }
  return transaction.commit() == SQLITE_OK;
}

}  // namespace

int main() {
  storebench::ScratchDir dir;
  for (const char* user : {"sync", "raw"}) std::filesystem::create_directories(dir.path() / user);
  lmsdk::CMessageStore store;
  if (!store.Open(dir.str().c_str(), "sync")) return 1;
  {
    // Same layout, indexes and settings for the raw file.
    lmsdk::CMessageStore maker;
    if (!maker.Open(dir.str().c_str(), "raw")) return 1;
  }
  lmsdk::SqliteConnection raw;
  if (raw.open(dir.str() + "/raw/storage") != SQLITE_OK) return 1;
  // The raw connection doesn't open through the store, so its settings are applied here by hand.
  if (raw.exec("PRAGMA temp_store = MEMORY;PRAGMA cache_size = 2000;PRAGMA journal_mode = WAL;"
               "PRAGMA synchronous = NORMAL;") != SQLITE_OK) {
    return 1;
  }

  std::vector<double> syncRates, rawRates;
  for (int round = 0; round < kRounds; ++round) {
    const std::vector<lmsdk::NewMessage> batch = MakeBatch(round);
    bool ok = true;
    // Both sides insert the same batch, each into its own file; an id below 1 or a failed raw step
    // ends the run with status 1.
    const double syncSeconds = storebench::SecondsOf([&] {
      for (int64_t id : store.InsertMessages(batch)) ok = ok && id > 0;
    });
    const double rawSeconds = storebench::SecondsOf([&] { ok = ok && InsertRaw(raw, batch); });
    if (!ok) return 1;
    syncRates.push_back(kBatch / syncSeconds);
    rawRates.push_back(kBatch / rawSeconds);
  }
  // Medians of the per-round rates; a ratio of 1.0 means the store matches the raw limit.
  const double sync = storebench::Median(syncRates);
  const double limit = storebench::Median(rawRates);
  storebench::Print("store_sync_batch_1000_rate", sync, "msg/s");
  storebench::Print("store_raw_insert_1000_rate", limit, "msg/s");
  storebench::Print("store_sync_vs_raw_ratio", sync / limit, "ratio");
  return 0;
}

/*
 * Keeps a typed key-value map in memory and mirrors it to one JSON file. The constructor loads the
 * file once, tightening the directory and file modes and moving aside a file it cannot use; after
 * that the map is what readers see, and every setter or removal rewrites the whole file under the
 * store's mutex through a temporary file renamed into place. Readers take the same mutex and
 * convert between the stored kinds on the way out. One shared store is created lazily by
 * standard() and swapped by resetStandard().
 */
#include "platform/core/UserDefaults.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

#include "platform/core/Bundle.h"
#include "platform/core/Base64.h"
#include "platform/core/Console.h"
#include "platform/core/JsonValue.h"

namespace platform {

namespace {

constexpr const char* kFileName = "UserDefaults.json";
constexpr const char* kUnreadableSuffix = ".unreadable";
// Converts a stored double for integer(): NaN gives 0, values at or beyond the int64 range clamp
// to its ends, anything else truncates toward zero (-2.7 gives -2). The upper literal rounds to
// 2^63 as a double, so ">=" catches every value the cast could not hold.
int64_t saturatedInt64(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);
}

// Guards only g_standard; each store has its own mutex_ for its values.
std::mutex g_standardMutex;
std::shared_ptr<UserDefaults> g_standard;

// Numbers temporary files so concurrent writes in one process get distinct names.
std::atomic<uint64_t> g_tempCounter{0};

}  // namespace

UserDefaults::UserDefaults(std::filesystem::path directory)
    : directory_(std::move(directory)), file_(directory_ / kFileName) {
  // Runs before the object can be shared, so load() takes no lock.
  load();
}

std::shared_ptr<UserDefaults> UserDefaults::standard() {
  std::lock_guard lock(g_standardMutex);
  // Created on the first call under the lock, so concurrent first callers get the same store.
  if (!g_standard) g_standard = std::make_shared<UserDefaults>(dataDirectory());
  return g_standard;
}

void UserDefaults::resetStandard(const std::filesystem::path& directory) {
  // Built before taking the lock because construction reads the file; callers still holding the
  // old pointer keep using the old store.
  auto store = std::make_shared<UserDefaults>(directory.empty() ? dataDirectory() : directory);
  std::lock_guard lock(g_standardMutex);
  g_standard = std::move(store);
}

void UserDefaults::load() {
  std::error_code ec;
  // The store holds the saved login and the messaging token: its directory
  // and file are the owner's alone from the moment they are used, whatever
  // mode they were found with.
  if (std::filesystem::is_directory(directory_, ec))
    std::filesystem::permissions(directory_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ec);
  // No file means an empty store, not an error; the directory mode above is applied either way.
  if (!std::filesystem::exists(file_, ec)) return;
  std::filesystem::permissions(file_,
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::replace, ec);

  std::ifstream in(file_, std::ios::binary);
  std::stringstream buffer;
  if (in) buffer << in.rdbuf();
  std::string text = buffer.str();
  rapidjson::Document doc;
  std::string why;
  // `in` fails when the file could not be opened; the other reasons come from the parse or from a
  // document that is not an object.
  if (!in) why = "cannot be read";
  else if (parseJsonDocument(doc, text, true, &why) && !doc.IsObject()) why = "not a JSON object";
  if (!why.empty()) {
    keepUnreadableAside(why);
    return;
  }
  // IsInt64 is checked before IsNumber, so 3 stays an integer while 3.5, or a number past the
  // int64 range, becomes a double. Objects are read as data or date by their key; base64 that does
  // not decode, arrays, null and other shapes leave the key out.
  for (auto it = doc.MemberBegin(); it != doc.MemberEnd(); ++it) {
    std::string key(it->name.GetString(), it->name.GetStringLength());
    const auto& v = it->value;
    if (v.IsBool()) values_[key] = v.GetBool();
    else if (v.IsInt64()) values_[key] = v.GetInt64();
    else if (v.IsNumber()) values_[key] = v.GetDouble();
    else if (v.IsString()) values_[key] = std::string(v.GetString(), v.GetStringLength());
    else if (v.IsObject() && v.HasMember("data") && v["data"].IsString()) {
      if (auto d = base64Decode({v["data"].GetString(), v["data"].GetStringLength()}))
        values_[key] = std::move(*d);
    } else if (v.IsObject() && v.HasMember("date") && v["date"].IsInt64()) {
      values_[key] = DateValue{v["date"].GetInt64()};
    }
  }
}

void UserDefaults::keepUnreadableAside(const std::string& why) {
  // Renamed, never overwritten: the next change writes a new file, and what
  // the old one held (a saved login) may still be recovered by hand.
  std::error_code ec;
  // Tries "UserDefaults.json.unreadable", then ".unreadable.2" up to ".unreadable.999", skipping
  // names already taken; a rename error ends the search and the second message is logged instead.
  for (int n = 1; n < 1000; ++n) {
    auto aside = file_;
    aside += n == 1 ? std::string(kUnreadableSuffix)
                    : std::string(kUnreadableSuffix) + "." + std::to_string(n);
    if (std::filesystem::exists(aside, ec)) continue;
    std::filesystem::rename(file_, aside, ec);
    if (ec) break;
    consoleLog("UserDefaults: unreadable store (" + why + ") kept as " + aside.string());
    return;
  }
  consoleLog("UserDefaults: unreadable store (" + why + ") could not be kept aside: " +
             file_.string());
}

void UserDefaults::writeLocked() {
  rapidjson::StringBuffer buffer;
  // kWriteNanAndInfFlag lets a stored NaN or infinite double be written instead of making the
  // writer fail partway through the object.
  rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>,
                    rapidjson::CrtAllocator, rapidjson::kWriteNanAndInfFlag>
      w(buffer);
  w.StartObject();
  // values_ is a std::map, so keys are written sorted, not in the order they were set.
  for (const auto& [key, value] : values_) {
    w.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, int64_t>) w.Int64(v);
          else if constexpr (std::is_same_v<T, double>) w.Double(v);
          else if constexpr (std::is_same_v<T, bool>) w.Bool(v);
          else if constexpr (std::is_same_v<T, std::string>)
            w.String(v.data(), static_cast<rapidjson::SizeType>(v.size()));
          else if constexpr (std::is_same_v<T, Data>) {
            w.StartObject();
            w.Key("data");
            std::string b = base64Encode(v);
            w.String(b.data(), static_cast<rapidjson::SizeType>(b.size()));
            w.EndObject();
          } else {
            w.StartObject();
            w.Key("date");
            w.Int64(v.millis);
            w.EndObject();
          }
        },
        value);
  }
  w.EndObject();

  // Cleared first so every early return below leaves lastWriteSucceeded() false; the values in
  // memory stay changed either way.
  lastWriteOk_ = false;
  std::error_code ec;
  // create_directories returns true only when it made the directory, so only a new one gets 0700
  // here; an existing one was set by load().
  if (std::filesystem::create_directories(directory_, ec))
    std::filesystem::permissions(directory_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ec);
  auto temp = file_;
  temp += ".tmp." + std::to_string(::getpid()) + "." + std::to_string(++g_tempCounter);
  // O_EXCL refuses an existing file, so a leftover temporary is never written through, and the
  // 0600 mode applies to a file this call created.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    consoleLog("UserDefaults: cannot write " + file_.string() + ": " + std::strerror(errno));
    return;
  }
  ::fchmod(fd, 0600);  // whatever the umask
  const char* data = buffer.GetString();
  size_t left = buffer.GetSize();
  bool ok = true;
  // Loops because write may take fewer bytes than asked; EINTR retries, while any other error or a
  // zero-byte write gives up.
  while (left > 0) {
    ssize_t n = ::write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    data += n;
    left -= static_cast<size_t>(n);
  }
  // fsync before the rename so the new name never points at contents not yet on disk; a close
  // error also counts as a failure.
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(temp.c_str(), file_.c_str()) != 0) ok = false;
  // On any failure the temporary is unlinked, so a failed write leaves no extra file beside the
  // store.
  if (!ok) {
    consoleLog("UserDefaults: cannot write " + file_.string() + ": " + std::strerror(errno));
    ::unlink(temp.c_str());
    return;
  }
  lastWriteOk_ = true;
}

void UserDefaults::set(const std::string& key, Value value) {
  // The lock is held through writeLocked, so writes are serialized and each file written matches a
  // state the map was in.
  std::lock_guard lock(mutex_);
  values_[key] = std::move(value);
  writeLocked();
}

void UserDefaults::setInteger(const std::string& key, int64_t value) { set(key, value); }
void UserDefaults::setDouble(const std::string& key, double value) { set(key, value); }
void UserDefaults::setBool(const std::string& key, bool value) { set(key, value); }
void UserDefaults::setString(const std::string& key, const std::string& value) { set(key, value); }
void UserDefaults::setData(const std::string& key, const Data& value) { set(key, value); }
// Stored as whole milliseconds since the epoch; duration_cast truncates toward zero, so finer
// precision is lost.
void UserDefaults::setDate(const std::string& key, Date value) {
  set(key, DateValue{std::chrono::duration_cast<std::chrono::milliseconds>(
                         value.time_since_epoch())
                         .count()});
}

void UserDefaults::remove(const std::string& key) {
  std::lock_guard lock(mutex_);
  // Removing a missing key writes nothing and leaves lastWriteOk_ as it was.
  if (values_.erase(key) > 0) writeLocked();
}

bool UserDefaults::exists(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return values_.count(key) > 0;
}

UserDefaults::Kind UserDefaults::kind(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return Kind::Missing;
  // The indices follow the order of the Value variant (int64, double, bool, string, Data,
  // DateValue); reordering the variant changes what each case means.
  switch (it->second.index()) {
    case 0: return Kind::Integer;
    case 1: return Kind::Double;
    case 2: return Kind::Bool;
    case 3: return Kind::String;
    case 4: return Kind::Data;
    default: return Kind::Date;
  }
}

int64_t UserDefaults::integer(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return 0;
  const Value& v = it->second;
  if (auto p = std::get_if<int64_t>(&v)) return *p;
  if (auto p = std::get_if<double>(&v)) return saturatedInt64(*p);
  if (auto p = std::get_if<bool>(&v)) return *p ? 1 : 0;
  // A string parseDecimalInteger does not accept reads as 0, as do Data and dates.
  if (auto p = std::get_if<std::string>(&v)) return parseDecimalInteger(*p).value_or(0);
  return 0;
}

double UserDefaults::doubleValue(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return 0.0;
  const Value& v = it->second;
  if (auto p = std::get_if<int64_t>(&v)) return static_cast<double>(*p);
  if (auto p = std::get_if<double>(&v)) return *p;
  if (auto p = std::get_if<bool>(&v)) return *p ? 1.0 : 0.0;
  // A string parseDecimalNumber does not accept reads as 0.0, as do Data and dates.
  if (auto p = std::get_if<std::string>(&v)) return parseDecimalNumber(*p).value_or(0.0);
  return 0.0;
}

bool UserDefaults::boolean(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return false;
  const Value& v = it->second;
  if (auto p = std::get_if<int64_t>(&v)) return *p != 0;
  if (auto p = std::get_if<double>(&v)) return *p != 0.0;
  if (auto p = std::get_if<bool>(&v)) return *p;
  // textTruth decides for strings; Data and dates read false.
  if (auto p = std::get_if<std::string>(&v)) return textTruth(*p);
  return false;
}

std::optional<std::string> UserDefaults::string(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  const Value& v = it->second;
  if (auto p = std::get_if<std::string>(&v)) return *p;
  if (auto p = std::get_if<int64_t>(&v)) return std::to_string(*p);
  // Bools, Data and dates give nothing rather than text.
  if (auto p = std::get_if<double>(&v)) return doubleText(*p);
  return std::nullopt;
}

std::optional<UserDefaults::Data> UserDefaults::data(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  if (auto p = std::get_if<Data>(&it->second)) return *p;
  return std::nullopt;
}

std::optional<UserDefaults::Date> UserDefaults::date(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  // Rebuilt from the stored milliseconds, so a date reads back equal to the one set only to the
  // millisecond.
  if (auto p = std::get_if<DateValue>(&it->second))
    return Date(std::chrono::milliseconds(p->millis));
  return std::nullopt;
}

bool UserDefaults::lastWriteSucceeded() const {
  std::lock_guard lock(mutex_);
  return lastWriteOk_;
}

}  // namespace platform

// UserDefaults: the app's small persistent key-value settings.
//
// Values are typed: integer, double, bool, string, data (bytes) and date.
// Every change is written at once to one JSON file, "UserDefaults.json" in the
// store's directory: to a temporary file with mode 0600 first, then renamed
// over the old one, so a crash leaves either the old or the new file, and the
// file is readable by its owner only (it holds the messaging token). Opening a
// store makes an existing directory 0700 and file 0600 as well. A new store on
// the same directory reads back what an earlier one wrote.
//
// Reading converts between the number kinds the way pages expect: integer()
// of a double cuts toward zero, of a bool gives 0/1, of a string that is a
// decimal number gives its value; doubleValue() and boolean() likewise;
// string() gives a string, or a number's decimal text. A missing key reads as
// 0, 0.0, false or nothing. data() and date() give only values stored as
// such.
//
// standard() is the process-wide store in platform::dataDirectory(); tests
// call resetStandard(dir) to give it a fresh directory.
//
// Thread safety: every method may be called from any thread; each change is
// written before the setter returns.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace platform {

class UserDefaults {
 public:
  using Data = std::vector<uint8_t>;
  using Date = std::chrono::system_clock::time_point;  // stored to the millisecond
  enum class Kind { Missing, Integer, Double, Bool, String, Data, Date };

  // Reads <directory>/UserDefaults.json when it exists. A file that cannot be
  // read as a store (not a JSON object, nested too deep, unreadable) is
  // renamed aside to "UserDefaults.json.unreadable" (".2", ".3"... when that
  // name is taken), logged once, and the store starts empty.
  explicit UserDefaults(std::filesystem::path directory);
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  static std::shared_ptr<UserDefaults> standard();
  // Replaces the process-wide store with one on `directory` (or, when empty,
  // on dataDirectory() as it is now).
  static void resetStandard(const std::filesystem::path& directory = {});

  void setInteger(const std::string& key, int64_t value);
  void setDouble(const std::string& key, double value);
  void setBool(const std::string& key, bool value);
  void setString(const std::string& key, const std::string& value);
  void setData(const std::string& key, const Data& value);
  void setDate(const std::string& key, Date value);
  void remove(const std::string& key);

  bool exists(const std::string& key) const;
  Kind kind(const std::string& key) const;
  int64_t integer(const std::string& key) const;
  double doubleValue(const std::string& key) const;
  bool boolean(const std::string& key) const;
  std::optional<std::string> string(const std::string& key) const;
  std::optional<Data> data(const std::string& key) const;
  std::optional<Date> date(const std::string& key) const;

  const std::filesystem::path& filePath() const { return file_; }
  // False when the last write to the file failed (the value is kept in memory).
  bool lastWriteSucceeded() const;

 private:
  struct DateValue {
    int64_t millis;
  };
  using Value = std::variant<int64_t, double, bool, std::string, Data, DateValue>;

  void set(const std::string& key, Value value);
  void load();
  void keepUnreadableAside(const std::string& why);
  void writeLocked();

  std::filesystem::path directory_;
  std::filesystem::path file_;
  mutable std::mutex mutex_;
  std::map<std::string, Value> values_;
  bool lastWriteOk_ = true;
};

}  // namespace platform

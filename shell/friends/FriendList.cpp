/*
 * Keeps the chat kit's friend directory as one immutable snapshot behind a mutex. Readers copy the
 * shared pointer under the lock, then read or copy from that snapshot without holding it. replace
 * swaps in a whole new snapshot and reports which ids now answer differently. loadFriendList fills
 * the directory from FollowedUsers for the logged-in user, and reloadOnFollowChanges ties that
 * load to follow changes. A load that ends for a user who is no longer logged in, or that ends
 * without rows, leaves the snapshot as it was.
 */
#include "shell/friends/FriendList.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "platform/core/Console.h"
#include "shell/AppConstants.h"
#include "shell/friends/FollowedUsers.h"
#include "shell/ZVUtils.h"

namespace shell {

namespace {

using Directory = FriendList::Directory;

// The lock guards only the pointer. A Directory is never changed once it is made, so a reader
// holding an older snapshot still sees a list and map that belong together.
struct Store {
  std::mutex mutex;
  std::shared_ptr<const Directory> current = std::make_shared<Directory>();
};

Store& store() {
  static Store s;
  return s;
}

// Copying the shared_ptr under the lock keeps this snapshot alive even if replace swaps it out a
// moment later.
std::shared_ptr<const Directory> snapshot() {
  std::lock_guard lock(store().mutex);
  return store().current;
}

}  // namespace

FriendList::Directory FriendList::directory() { return *snapshot(); }

std::vector<imlib::LMUserInfo> FriendList::imUserInfoList() { return snapshot()->list; }

std::map<std::string, std::string> FriendList::imFriendMap() { return snapshot()->map; }

std::optional<imlib::LMUserInfo> FriendList::userInfo(const std::string& userId) {
  auto d = snapshot();
  for (const auto& entry : d->list)
    if (entry.userId() == userId) return entry;
  return std::nullopt;
}

std::optional<std::string> FriendList::accountId(const std::string& userId) {
  auto d = snapshot();
  auto it = d->map.find(userId);
  if (it == d->map.end()) return std::nullopt;
  return it->second;
}

namespace {

// The entry userInfo answers for each id: the first of that id.
std::map<std::string, const imlib::LMUserInfo*> firstEntries(const Directory& d) {
  std::map<std::string, const imlib::LMUserInfo*> first;
  // emplace keeps the first entry of a repeated id, as userInfo does: for list [a "X", a "Y"], id
  // a maps to the entry named "X".
  for (const auto& entry : d.list) first.emplace(entry.userId(), &entry);
  return first;
}

}  // namespace

std::vector<std::string> FriendList::replace(std::vector<imlib::LMUserInfo> list,
                                             std::map<std::string, std::string> map) {
  auto next = std::make_shared<const Directory>(Directory{std::move(list), std::move(map)});
  std::shared_ptr<const Directory> old;  // released outside the lock
  {
    std::lock_guard lock(store().mutex);
    old = std::exchange(store().current, next);
  }
  auto before = firstEntries(*old);
  auto after = firstEntries(*next);
  std::vector<std::string> changed;
  // An id counts as changed when it is new or when its first entry compares unequal; the next loop
  // adds the ids that are gone. Example: before {a, b}, after {b renamed, c} gives [b, c, a],
  // sorted to [a, b, c].
  for (const auto& [id, entry] : after) {
    auto it = before.find(id);
    if (it == before.end() || !(*it->second == *entry)) changed.push_back(id);
  }
  for (const auto& [id, entry] : before)
    if (!after.count(id)) changed.push_back(id);
  std::sort(changed.begin(), changed.end());
  return changed;
}

void FriendList::reset() { replace({}, {}); }

platform::ObserverToken FriendList::reloadOnFollowChanges() {
  return platform::NotificationCenter::defaultCenter().addObserver(
      kFollowedUsersChangedNotification, [](const platform::Notification&) { ZVUtils::loadFriendList(); });
}

void ZVUtils::loadFriendList() {
  // While logged out (appUserId 0), no request is sent.
  if (appUserId == 0) return;
  const int64_t requestedFor = appUserId;
  FollowedUsers::load(
      requestedFor,
      [requestedFor](const platform::JsonValue&, FollowedUsers::Rows rows) {
        // The directory belongs to the user it was asked for.
        if (appUserId != requestedFor || !rows) return;
        std::vector<imlib::LMUserInfo> list;
        std::map<std::string, std::string> map;
        for (const auto& row : *rows) {
          imlib::LMUserInfo info;
          // The messaging id is the row's "name". In the map, a later row with the same name
          // overwrites the account id, while userInfo still answers with the first entry.
          info.setUserId(row.text("name"));
          info.setName(row.text("nike"));
          info.setPortraitUri(row.text("headImg"));
          list.push_back(std::move(info));
          map[row.text("name")] = row.text("id");
        }
        auto changed = FriendList::replace(std::move(list), std::move(map));
        // Posts only when some id answers differently, so a reload that matches the current
        // directory stays silent.
        if (!changed.empty())
          platform::NotificationCenter::defaultCenter().post(kFriendDirectoryChangedNotification, {},
                                                             std::move(changed));
      },
      [](const platform::HttpError& error) { platform::consoleLog("Error: " + error.description); });
}

}  // namespace shell

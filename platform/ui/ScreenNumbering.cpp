#include "platform/ui/ScreenNumbering.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <optional>

namespace platform {

namespace {

// Whether two weak pointers name the same object (both may have expired).
bool sameOwner(const std::weak_ptr<void>& a, const std::weak_ptr<void>& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

std::vector<std::string> partsOf(const std::string& look) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t end; (end = look.find(ScreenNumbering::kPartEnd, start)) != std::string::npos; start = end + 1)
    parts.push_back(look.substr(start, end - start));
  std::sort(parts.begin(), parts.end());
  return parts;
}

// Whether a row that showed `before` and shows `now` changed only part of
// it: at least half of all the parts of both are in both.
bool mostlyAsBefore(const std::string& before, const std::string& now) {
  auto a = partsOf(before), b = partsOf(now);
  std::vector<std::string> both;
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(both));
  const size_t all = a.size() + b.size() - both.size();
  return all > 0 && both.size() * 2 >= all;
}

}  // namespace

void ScreenNumbering::enter(const std::shared_ptr<void>& owner) {
  ++reading_;
  givenNow_.clear();
  std::weak_ptr<void> wanted = owner;
  pages_.remove_if([&](const Page& p) { return p.owner.expired() && !sameOwner(p.owner, wanted); });
  page_ = nullptr;
  for (auto& p : pages_)
    if (sameOwner(p.owner, wanted)) page_ = &p;
  if (!page_) {
    pages_.push_back({});
    page_ = &pages_.back();
    page_->owner = wanted;
  }
  std::erase_if(page_->numbers, [](const auto& entry) { return entry.second.anchor.expired(); });
  std::erase_if(page_->lists, [](const auto& entry) { return entry.second.list.expired(); });
}

int ScreenNumbering::next(const Key& key, const std::shared_ptr<void>& anchor) {
  auto& entry = page_->numbers[key];
  entry = {anchor, ++page_->last};
  return entry.number;
}

int ScreenNumbering::give(const std::shared_ptr<void>& anchor, const std::string& place, const std::string& where) {
  if (!page_) enter(nullptr);
  const Key key{anchor.get(), place};
  // A number stays with the object it was given to, not with its address.
  if (auto it = page_->numbers.find(key); it != page_->numbers.end() && it->second.anchor.lock() == anchor) {
    givenNow_.insert(it->second.number);
    if (!where.empty()) page_->places[where] = {key, it->second.number};
    return it->second.number;
  }
  int number = 0;
  if (!where.empty()) {
    // A view that took the place of one showing the same: the one it
    // replaced is off the screen now, and its number passes on.
    if (auto it = page_->places.find(where); it != page_->places.end() && !givenNow_.count(it->second.number)) {
      const Taken& before = it->second;
      if (auto old = page_->numbers.find(before.key);
          old != page_->numbers.end() && old->second.number == before.number)
        page_->numbers.erase(old);
      number = before.number;
      page_->numbers[key] = {anchor, number};
    }
  }
  if (number == 0) number = next(key, anchor);
  givenNow_.insert(number);
  if (!where.empty()) page_->places[where] = {key, number};
  return number;
}

std::vector<long long> ScreenNumbering::rowTokens(const std::shared_ptr<void>& list, long rowCount,
                                                  const std::vector<RowSeen>& seen) {
  if (!page_) enter(nullptr);
  ListRows& rows = page_->lists[list.get()];
  if (!sameOwner(rows.list, list)) rows = ListRows{list, {}, rows.nextToken};
  auto& known = rows.rows;

  // Rows that show what no other row shows, in this reading and before:
  // the offsets they moved by.
  std::map<std::string, std::vector<size_t>> seenByLook, knownByLook;
  for (size_t i = 0; i < seen.size(); ++i) seenByLook[seen[i].look].push_back(i);
  for (size_t k = 0; k < known.size(); ++k) knownByLook[known[k].look].push_back(k);
  std::map<long, int> votes;
  for (const auto& [look, at] : seenByLook)
    if (auto it = knownByLook.find(look); at.size() == 1 && it != knownByLook.end() && it->second.size() == 1)
      ++votes[seen[at.front()].index - known[it->second.front()].index];
  // Rows moved together when at least two agree; the smaller move wins a tie.
  std::optional<long> moved;
  int best = 1;
  for (const auto& [offset, count] : votes)
    if (offset != 0 && (count > best || (count == best && moved && std::labs(offset) < std::labs(*moved)))) {
      moved = offset;
      best = count;
    }

  std::vector<long long> tokens(seen.size(), 0);
  std::vector<bool> taken(known.size(), false);
  std::vector<long> offsetOf(seen.size(), 0);
  // First the rows that moved with the others, then those that stayed.
  for (std::optional<long> offset : {moved, std::optional<long>(0)}) {
    if (!offset) continue;
    for (size_t i = 0; i < seen.size(); ++i) {
      if (tokens[i] != 0) continue;
      auto it = knownByLook.find(seen[i].look);
      if (it == knownByLook.end()) continue;
      for (size_t k : it->second)
        if (!taken[k] && seen[i].index - known[k].index == *offset) {
          tokens[i] = known[k].token;
          taken[k] = true;
          offsetOf[i] = *offset;
          break;
        }
    }
  }

  // A row that changed part of what it shows where it stood, among rows
  // that stayed, in a list as long as before.
  const bool othersStayed = std::any_of(seen.begin(), seen.end(), [&](const RowSeen& r) {
    size_t i = &r - seen.data();
    return tokens[i] != 0 && offsetOf[i] == 0;
  });
  if (othersStayed && rowCount == rows.lastCount)
    for (size_t i = 0; i < seen.size(); ++i) {
      if (tokens[i] != 0) continue;
      for (size_t k = 0; k < known.size(); ++k) {
        const KnownRow& was = known[k];
        if (taken[k] || was.index != seen[i].index || was.seenAt != rows.lastReading) continue;
        if (seenByLook.count(was.look) || !mostlyAsBefore(was.look, seen[i].look)) break;
        tokens[i] = was.token;
        taken[k] = true;
        break;
      }
    }

  for (size_t i = 0; i < seen.size(); ++i) {
    if (tokens[i] == 0) {
      tokens[i] = rows.nextToken++;
      known.push_back({tokens[i], seen[i].index, seen[i].look, reading_});
      continue;
    }
    for (auto& row : known)
      if (row.token == tokens[i]) row = {tokens[i], seen[i].index, seen[i].look, reading_};
  }
  rows.lastReading = reading_;
  rows.lastCount = rowCount;
  return tokens;
}

}  // namespace platform

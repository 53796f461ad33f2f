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
// it: no more than half of its parts (of the more it had before or has now)
// went or came in their place.
bool mostlyAsBefore(const std::string& before, const std::string& now) {
  auto a = partsOf(before), b = partsOf(now);
  std::vector<std::string> both;
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(both));
  return !both.empty() && both.size() * 2 >= std::max(a.size(), b.size());
}

}  // namespace

void ScreenNumbering::enter(const std::shared_ptr<void>& owner) {
  // A reading not shown gave nothing for good.
  if (onlyShown_) now_ = kept_;
  ++now_.reading;
  givenNow_.clear();
  std::weak_ptr<void> wanted = owner;
  auto& pages = now_.pages;
  pages.remove_if([&](const Page& p) { return p.owner.expired() && !sameOwner(p.owner, wanted); });
  page_ = nullptr;
  for (auto& p : pages)
    if (sameOwner(p.owner, wanted)) page_ = &p;
  if (!page_) {
    pages.push_back({});
    page_ = &pages.back();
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

int ScreenNumbering::give(const std::shared_ptr<void>& anchor, const std::string& place, const std::string& where,
                          const std::string& alone) {
  if (!page_) enter(nullptr);
  const Key key{anchor.get(), place};
  auto remember = [&](int number) {
    givenNow_.insert(number);
    if (!where.empty()) page_->places[where] = {key, number};
    if (!alone.empty()) page_->alone[alone] = {key, number};
    return number;
  };
  // A number stays with the object it was given to, not with its address.
  if (auto it = page_->numbers.find(key); it != page_->numbers.end() && it->second.anchor.lock() == anchor)
    return remember(it->second.number);
  // A view built anew for one that is off the screen now: the one that
  // stood at its place showing the same, else the one that alone showed
  // what it alone shows (a grid's add button after a member went). Its
  // number passes on.
  for (const auto& [by, known] : {std::pair{&where, &page_->places}, std::pair{&alone, &page_->alone}}) {
    if (by->empty()) continue;
    auto it = known->find(*by);
    if (it == known->end() || givenNow_.count(it->second.number)) continue;
    const Taken before = it->second;
    auto old = page_->numbers.find(before.key);
    if (old != page_->numbers.end() && old->second.number == before.number) {
      if (!old->second.anchor.expired() && old->second.anchor.lock() != anchor && by == &alone) continue;
      page_->numbers.erase(old);
    }
    page_->numbers[key] = {anchor, before.number};
    return remember(before.number);
  }
  return remember(next(key, anchor));
}

std::vector<long long> ScreenNumbering::rowTokens(const std::shared_ptr<void>& list, long rowCount,
                                                  const std::vector<RowSeen>& seen, std::pair<double, double> scrolledTo,
                                                  const Listed& listed) {
  if (!page_) enter(nullptr);
  ListRows& rows = page_->lists[list.get()];
  if (!sameOwner(rows.list, list)) rows = ListRows{list, {}, {}, rows.nextToken};

  // Rows by what they stand for; a name two rows in sight give (which the
  // list promises never to do) names neither.
  std::map<std::string, int> named;
  for (const auto& row : seen)
    if (!row.identity.empty()) ++named[row.identity];
  // An identity gone from the list leaves its numbers to nothing; should it
  // come back, its row is a new one. Those in sight are in the list; only
  // the others are looked for, so a reading costs nothing per row out of
  // sight until a row it knew went out of sight.
  std::set<std::string> outOfSight;
  for (const auto& [identity, token] : rows.identified)
    if (!named.count(identity)) outOfSight.insert(identity);
  if (!outOfSight.empty()) {
    const auto stay = listed ? listed(outOfSight) : std::set<std::string>();
    std::erase_if(rows.identified,
                  [&](const auto& entry) { return outOfSight.count(entry.first) && !stay.count(entry.first); });
  }
  std::vector<long long> tokens(seen.size(), 0);
  std::vector<RowSeen> unnamed;
  std::vector<size_t> unnamedAt;
  for (size_t i = 0; i < seen.size(); ++i) {
    if (seen[i].identity.empty() || named[seen[i].identity] != 1) {
      unnamed.push_back(seen[i]);
      unnamedAt.push_back(i);
      continue;
    }
    auto [it, fresh] = rows.identified.emplace(seen[i].identity, 0);
    if (fresh) it->second = rows.nextToken++;
    tokens[i] = it->second;
  }
  const auto byLook = tokensByLook(rows, rowCount, unnamed, scrolledTo);
  for (size_t k = 0; k < byLook.size(); ++k) tokens[unnamedAt[k]] = byLook[k];
  rows.lastReading = now_.reading;
  rows.lastCount = rowCount;
  rows.lastOffset = scrolledTo;
  return tokens;
}

std::vector<long long> ScreenNumbering::tokensByLook(ListRows& rows, long rowCount, const std::vector<RowSeen>& seen,
                                                     std::pair<double, double> scrolledTo) {
  auto& known = rows.rows;
  auto seenLast = [&](size_t k) { return rows.lastReading >= 0 && known[k].seenAt == rows.lastReading; };
  std::vector<long long> tokens(seen.size(), 0);
  std::vector<bool> taken(known.size(), false);
  std::vector<long> offsetOf(seen.size(), 0);  // how far a known row moved since it was seen
  auto match = [&](size_t i, size_t k) {
    tokens[i] = known[k].token;
    taken[k] = true;
    offsetOf[i] = seen[i].index - known[k].index;
  };

  std::map<std::string, std::vector<size_t>> seenByLook, knownByLook;
  for (size_t i = 0; i < seen.size(); ++i) seenByLook[seen[i].look].push_back(i);
  for (size_t k = 0; k < known.size(); ++k) knownByLook[known[k].look].push_back(k);

  // Rows that show what no other row shows, now and before, and how far
  // each moved.
  std::vector<std::pair<size_t, size_t>> unique;
  std::map<long, int> votes;
  for (const auto& [look, at] : seenByLook)
    if (auto it = knownByLook.find(look); at.size() == 1 && it != knownByLook.end() && it->second.size() == 1) {
      unique.emplace_back(at.front(), it->second.front());
      ++votes[seen[at.front()].index - known[it->second.front()].index];
    }
  // Such a row is the row it was wherever it went, when it was in sight
  // just before (it moved in sight: pinned to the top, rows gone above it),
  // stayed at its index, or moved with another such row.
  for (auto [i, k] : unique) {
    const long offset = seen[i].index - known[k].index;
    if (seenLast(k) || offset == 0 || votes[offset] >= 2) match(i, k);
  }
  // The offset most rows moved by (rows came or went above them).
  std::optional<long> moved;
  int best = 1;
  for (const auto& [offset, count] : votes)
    if (offset != 0 && (count > best || (count == best && moved && std::labs(offset) < std::labs(*moved)))) {
      moved = offset;
      best = count;
    }

  // The rows in reading order; a row not known yet by its look alone moved
  // as the nearest known row above or below it did, else not at all, else
  // as most rows did. Rows that look alike are told apart by nothing else:
  // when more or fewer show a look than at the list's last reading, one of
  // them came or went, and any of them could be taken for it.
  std::vector<size_t> order(seen.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return seen[a].index < seen[b].index; });
  auto offsetsNear = [&](size_t at) {
    std::vector<long> offsets;
    for (size_t j = at; j-- > 0;)
      if (tokens[order[j]] != 0) {
        offsets.push_back(offsetOf[order[j]]);
        break;
      }
    for (size_t j = at + 1; j < order.size(); ++j)
      if (tokens[order[j]] != 0) {
        offsets.push_back(offsetOf[order[j]]);
        break;
      }
    offsets.push_back(0);
    if (moved) offsets.push_back(*moved);
    return offsets;
  };
  auto alikeCame = [&](const std::string& look, const std::vector<size_t>& knownAlike) {
    const size_t now = seenByLook[look].size();
    if (now == 1 && knownAlike.size() == 1) return false;
    return now != static_cast<size_t>(std::count_if(knownAlike.begin(), knownAlike.end(), seenLast));
  };
  for (size_t at = 0; at < order.size(); ++at) {
    const size_t i = order[at];
    auto it = knownByLook.find(seen[i].look);
    if (tokens[i] != 0 || it == knownByLook.end() || alikeCame(seen[i].look, it->second)) continue;
    for (long offset : offsetsNear(at)) {
      for (size_t k : it->second)
        if (!taken[k] && seen[i].index - known[k].index == offset) {
          match(i, k);
          break;
        }
      if (tokens[i] != 0) break;
    }
  }

  // A row that changed part of what it shows: a row in sight just before
  // whose look no row shows now, where the rows near it say it is, or, in a
  // list as long as before and not scrolled, wherever it moved (a pinned
  // conversation that shows "取消" for "置顶"); only when it could be taken
  // for no other such row, nor another row for it (a message deleted, the
  // next one showing its time band).
  const bool still = rowCount == rows.lastCount && scrolledTo == rows.lastOffset;
  auto couldBe = [&](size_t i, size_t k) {
    return tokens[i] == 0 && !taken[k] && seenLast(k) && !seenByLook.count(known[k].look) &&
           mostlyAsBefore(known[k].look, seen[i].look);
  };
  std::vector<int> seenCouldBe(seen.size(), 0), knownCouldBe(known.size(), 0);
  for (size_t i = 0; i < seen.size(); ++i)
    for (size_t k = 0; k < known.size(); ++k)
      if (couldBe(i, k)) {
        ++seenCouldBe[i];
        ++knownCouldBe[k];
      }
  struct Candidate {
    size_t i, k;
    bool inPlace;
    size_t distance;
  };
  std::vector<Candidate> candidates;
  for (size_t at = 0; at < order.size(); ++at) {
    const size_t i = order[at];
    if (tokens[i] != 0 || seenCouldBe[i] != 1) continue;
    const auto offsets = offsetsNear(at);
    for (size_t k = 0; k < known.size(); ++k) {
      if (!couldBe(i, k) || knownCouldBe[k] != 1) continue;
      const bool inPlace = std::find(offsets.begin(), offsets.end(), seen[i].index - known[k].index) != offsets.end();
      if (inPlace || still)
        candidates.push_back({i, k, inPlace, static_cast<size_t>(std::labs(seen[i].index - known[k].index))});
    }
  }
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    return a.inPlace != b.inPlace ? a.inPlace : a.distance < b.distance;
  });
  for (const auto& c : candidates)
    if (tokens[c.i] == 0 && !taken[c.k]) match(c.i, c.k);

  for (size_t i = 0; i < seen.size(); ++i) {
    if (tokens[i] == 0) {
      tokens[i] = rows.nextToken++;
      known.push_back({tokens[i], seen[i].index, seen[i].look, now_.reading});
      continue;
    }
    for (auto& row : known)
      if (row.token == tokens[i]) row = {tokens[i], seen[i].index, seen[i].look, now_.reading};
  }
  return tokens;
}

}  // namespace platform

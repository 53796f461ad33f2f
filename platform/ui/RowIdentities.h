// RowIdentities: what the rows in view of a list (a table's rows, a grid's
// items) stand for, as the list's data source names them
// (TableViewDataSource::identityForRow, CollectionViewDataSource::
// identityForItem). Only rows in view are asked and kept, so a list of any
// length costs one name per row on screen and nothing per row off it; a
// reader that follows rows out of view asks for them itself (listedAmong),
// paying per row only then.
//
// Thread safety: main thread only, as the list that owns it.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace platform {

template <class Path>
class RowIdentities {
 public:
  // The list counted its rows anew: every row in view is to be asked again.
  void forget() { shown_.clear(); }

  // The rows in view now: the names of rows that left are dropped, each row
  // that came (or that the list counted anew) is named by `ask(path)`.
  template <class Ask>
  void follow(const std::vector<Path>& inView, Ask&& ask) {
    std::map<Path, std::string> now;
    for (const auto& p : inView) {
      auto it = shown_.find(p);
      now.emplace(p, it != shown_.end() ? std::move(it->second) : ask(p));
    }
    shown_ = std::move(now);
  }

  // What the row at `p` stands for while it is in view; "" when it names
  // nothing or is out of view.
  std::string of(const Path& p) const {
    auto it = shown_.find(p);
    return it == shown_.end() ? std::string() : it->second;
  }

  // Which of `names` some row of the list stands for: rows in view by their
  // kept names, each other row by `ask(path)`, walking `sections` sections
  // of `rowsIn(section)` rows in order and stopping once every name is found.
  template <class RowsIn, class Ask>
  std::set<std::string> listedAmong(std::set<std::string> names, int sections, RowsIn&& rowsIn, Ask&& ask) const {
    std::set<std::string> found;
    for (int s = 0; s < sections && !names.empty(); ++s)
      for (int r = 0, rows = rowsIn(s); r < rows && !names.empty(); ++r) {
        const Path p{s, r};
        auto it = shown_.find(p);
        auto name = names.find(it != shown_.end() ? it->second : ask(p));
        if (name != names.end()) found.insert(names.extract(name));
      }
    return found;
  }

 private:
  std::map<Path, std::string> shown_;
};

}  // namespace platform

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
#include <memory>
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

  // The rows in view of `list` now: the names of rows that left are
  // dropped, each row that came (or that the list counted anew) is named by
  // `(source->*name)(list, path)`; none without a source.
  template <class List, class Source>
  void follow(const std::vector<Path>& inView, List& list, const std::shared_ptr<Source>& source,
              std::string (Source::*name)(List&, Path)) {
    std::map<Path, std::string> now;
    for (const auto& p : inView) {
      auto it = shown_.find(p);
      if (it != shown_.end())
        now.emplace(p, std::move(it->second));
      else
        now.emplace(p, source ? ((*source).*name)(list, p) : std::string());
    }
    shown_ = std::move(now);
  }

  // What the row at `p` stands for while it is in view; "" when it names
  // nothing or is out of view.
  std::string of(const Path& p) const {
    auto it = shown_.find(p);
    return it == shown_.end() ? std::string() : it->second;
  }

  // Which of `names` some row of `list` stands for: rows in view by their
  // kept names, each other row by `(source->*name)(list, path)`, walking
  // the list's sections of `(list.*rowsIn)(section)` rows in order and
  // stopping once every name is found; none without a source.
  template <class List, class Source>
  std::set<std::string> listedAmong(std::set<std::string> names, List& list, const std::shared_ptr<Source>& source,
                                    int (List::*rowsIn)(int) const,
                                    std::string (Source::*name)(List&, Path)) const {
    std::set<std::string> found;
    if (!source) return found;
    for (int s = 0, sections = list.numberOfSections(); s < sections && !names.empty(); ++s)
      for (int r = 0, rows = (list.*rowsIn)(s); r < rows && !names.empty(); ++r) {
        const Path p{s, r};
        auto it = shown_.find(p);
        auto named = names.find(it != shown_.end() ? it->second : ((*source).*name)(list, p));
        if (named != names.end()) found.insert(names.extract(named));
      }
    return found;
  }

 private:
  std::map<Path, std::string> shown_;
};

}  // namespace platform

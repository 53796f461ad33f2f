// CellReuse: the reuse pool of a list's cells (table rows, collection
// items): per reuse identifier, a maker (a registered class or the first
// cell of a nib) and the cells put back for reuse. A dequeue hands out the
// last cell put back, after its prepareForReuse(), else a new one from the
// identifier's maker, stamped with the identifier; none without a maker.
//
// Thread safety: main thread only, as the list that owns it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Storyboard.h"

namespace platform {

template <class Cell>
class CellReuse {
 public:
  using Factory = std::function<std::shared_ptr<Cell>()>;

  void registerClass(const std::string& reuseIdentifier, Factory factory) {
    factories_[reuseIdentifier] = std::move(factory);
  }
  void registerNib(const std::string& nibName, const std::string& reuseIdentifier) {
    factories_[reuseIdentifier] = [nibName]() -> std::shared_ptr<Cell> {
      for (auto& v : Nib::load(nibName))
        if (auto c = std::dynamic_pointer_cast<Cell>(v)) return c;
      return nullptr;
    };
  }

  std::shared_ptr<Cell> dequeue(const std::string& reuseIdentifier) {
    auto& pool = pool_[reuseIdentifier];
    if (!pool.empty()) {
      auto cell = pool.back();
      pool.pop_back();
      cell->prepareForReuse();
      return cell;
    }
    auto it = factories_.find(reuseIdentifier);
    if (it == factories_.end() || !it->second) return nullptr;
    auto cell = it->second();
    if (cell) cell->setReuseIdentifier(reuseIdentifier);
    return cell;
  }

  // Puts `cell` back for reuse; a cell without an identifier is let go.
  void enqueue(const std::shared_ptr<Cell>& cell) {
    if (!cell->reuseIdentifier().empty()) pool_[cell->reuseIdentifier()].push_back(cell);
  }

  size_t pooledCount(const std::string& reuseIdentifier) const {
    auto it = pool_.find(reuseIdentifier);
    return it == pool_.end() ? 0 : it->second.size();
  }

 private:
  std::map<std::string, Factory> factories_;
  std::map<std::string, std::vector<std::shared_ptr<Cell>>> pool_;
};

}  // namespace platform

// How pages get a row cell: from the table's reuse pool under the row's
// identifier, else from a fresh copy of the row's nib, whose last top-level
// object is the cell.
//
// Thread safety: main thread only.
#pragma once

#include <any>
#include <memory>
#include <string>

#include "platform/ui/Storyboard.h"
#include "platform/ui/TableView.h"

namespace platform {

// A pooled cell of class T under `identifier`; else the last top-level
// object of nib `nibName` (loaded with `owner`) when it is a T; else none.
template <class T>
std::shared_ptr<T> dequeueOrLoadCell(TableView& table, const std::string& identifier, const std::string& nibName,
                                     const std::any& owner = {}) {
  if (auto cell = std::dynamic_pointer_cast<T>(table.dequeueReusableCell(identifier))) return cell;
  auto views = Nib::load(nibName, owner);
  return views.empty() ? nullptr : std::dynamic_pointer_cast<T>(views.back());
}

}  // namespace platform

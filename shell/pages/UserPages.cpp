/*
 * The user centre page comes from the registered maker held in a function-local static. When no
 * maker is set, or the maker returns null, a placeholder page stands in, so make() never returns
 * null.
 */
#include "shell/pages/UserPages.h"

#include "shell/pages/PlaceholderPage.h"

namespace shell {

namespace {

mineTableViewController::Maker& maker() {
  static mineTableViewController::Maker m;
  return m;
}

}  // namespace

std::shared_ptr<mineTableViewController> mineTableViewController::make() {
  std::shared_ptr<mineTableViewController> page = maker() ? maker()() : nullptr;
  if (!page) page = std::make_shared<PlaceholderPage<mineTableViewController>>("个人中心");
  return page;
}

void mineTableViewController::setMaker(Maker m) { maker() = std::move(m); }

}  // namespace shell

/*
 * Makes city list pages through one settable maker kept in a function-local static, else a titled
 * placeholder page.
 */
#include "main/cityListViewController.h"

#include "shell/pages/PlaceholderPage.h"

namespace lists {

namespace {

constexpr const char* kTitle = "城市列表";

cityListViewController::Maker& maker() {
  static cityListViewController::Maker m;
  return m;
}

}  // namespace

std::shared_ptr<cityListViewController> cityListViewController::make() {
  // An empty maker, or one that returns null, falls through to the placeholder.
  if (maker())
    if (auto page = maker()()) return page;
  return std::make_shared<shell::PlaceholderPage<cityListViewController>>(kTitle);
}

void cityListViewController::setMaker(Maker m) { maker() = std::move(m); }

}  // namespace lists

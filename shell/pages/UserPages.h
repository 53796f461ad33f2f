// The user centre as the side menu makes it: `mineTableViewController`,
// made with its plain initialiser. Its area sets the maker; until then a
// placeholder page stands in. (Another user's page and the backpack are made
// through PageOpeners; the search page comes from its storyboard scene.)
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <memory>

#include "platform/ui/ViewController.h"

namespace shell {

class mineTableViewController : public platform::ViewController {
 public:
  std::string className() const override { return "mineTableViewController"; }

  using Maker = std::function<std::shared_ptr<mineTableViewController>()>;
  // A new user centre page; never none.
  static std::shared_ptr<mineTableViewController> make();
  static void setMaker(Maker maker);
};

}  // namespace shell

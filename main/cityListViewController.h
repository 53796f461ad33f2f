// cityListViewController: the city list as the home header opens it (made
// by plain creation, told whom to report the chosen city to), and
// CityProtocol, the listener it reports to. The page itself belongs to the
// account work; until its maker is set, a placeholder page stands in.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/ViewController.h"

namespace lists {

// Told by the city list of the user's city. The list itself sends the city
// to the service and, on its "ok", makes it the session's and the saved
// one; the opener only shows it.
class CityProtocol {
 public:
  virtual ~CityProtocol() = default;
  // A city chosen in the list or found by location, shown at once.
  virtual void onSelectCity(const std::string& city) = 0;
  // The service refused (or never got) the city last chosen and still holds
  // `kept`, the session's city: the opener shows that one again.
  virtual void onCityRefused(const std::string& kept) { onSelectCity(kept); }
};

class cityListViewController : public platform::ViewController {
 public:
  std::string className() const override { return "cityListViewController"; }

  std::weak_ptr<CityProtocol> Delegate;

  using Maker = std::function<std::shared_ptr<cityListViewController>()>;
  // A new city list page; never none.
  static std::shared_ptr<cityListViewController> make();
  // An empty maker restores the placeholder.
  static void setMaker(Maker maker);
};

}  // namespace lists

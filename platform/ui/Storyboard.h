// Storyboard and Nib: the registry that stands in for the app's interface
// files. A storyboard scene is a factory, registered under (storyboard name,
// identifier), that builds the controller (whose loadView/viewDidLoad build
// its views and outlets); instantiating it sets the controller's storyboard
// origin and then calls awakeFromNib(). A nib is a factory of top-level
// views (given the owner, to connect its outlets); loading it calls
// awakeFromNib() on every view it built, subviews first.
//
// Missing names give none, so callers can treat an absent page as "nothing
// to show".
//
// Thread safety: registration may happen from any thread before use; the
// factories run on the caller's (main) thread.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace platform {

class Storyboard {
 public:
  using Factory = std::function<std::shared_ptr<ViewController>()>;

  static void registerScene(const std::string& storyboard, const std::string& identifier, Factory factory);
  static void setInitialScene(const std::string& storyboard, const std::string& identifier);
  static void unregisterAll();
  static bool hasScene(const std::string& storyboard, const std::string& identifier);

  // None when nothing is registered under that storyboard name.
  static std::shared_ptr<Storyboard> named(const std::string& name);
  const std::string& name() const { return name_; }
  // None when the identifier is unknown.
  std::shared_ptr<ViewController> instantiateViewController(const std::string& identifier) const;
  std::shared_ptr<ViewController> instantiateInitialViewController() const;

  // One-step form of named(storyboard)->instantiateViewController(identifier).
  static std::shared_ptr<ViewController> instantiate(const std::string& storyboard, const std::string& identifier);
  template <class T>
  static std::shared_ptr<T> instantiateAs(const std::string& storyboard, const std::string& identifier) {
    return std::dynamic_pointer_cast<T>(instantiate(storyboard, identifier));
  }

  explicit Storyboard(std::string name) : name_(std::move(name)) {}

 private:
  std::string name_;
};

class Nib {
 public:
  using Factory = std::function<std::vector<std::shared_ptr<View>>(const std::any& owner)>;

  static void registerNib(const std::string& name, Factory factory);
  static bool exists(const std::string& name);
  static void unregisterAll();
  // The nib's top-level views (empty when there is no such nib).
  static std::vector<std::shared_ptr<View>> load(const std::string& name, const std::any& owner = {});
};

}  // namespace platform
